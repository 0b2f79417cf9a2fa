/*
 * Carries out the simulated centre's business calls against its SQLite store: reading the card,
 * chronic-disease approval, visit registration, fee-line upload, settlement with preview and
 * reversal, discharge upload and cancellation, print data and item queries. Each call checks its
 * input step by step and returns the first refusal as a Reply or ArrayReply with a message; it
 * writes to the store only after every check has passed. A visit starts open and then becomes
 * settled, later perhaps reversed, or becomes cancelled. takeKnobs reads and spends the fault
 * knobs that the control commands store.
 */
#include "engine.h"

#include "rule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kvsim {
namespace {

namespace msg {
// Refusal messages shared by several calls; the few refusals used only once are written where they
// are used.
const char* NoCard = "读卡器中没有医保卡";
const char* Frozen = "该卡已冻结，不能办理医保业务";
const char* UnknownPerson = "无此参保人员信息";
const char* InHospital = "该参保人员已在院，不能重复办理入院登记";
const char* UnknownSerial = "无此就诊流水号";
const char* NoLines = "该就诊没有上传费用明细，不能结算";
const char* AlreadySettled = "该就诊已经结算";
const char* NotSettled = "该就诊尚未结算，不能冲销";
const char* AlreadyReversed = "该结算已经冲销";
const char* Cancelled = "该住院登记已撤销";
const char* LinesUploaded = "该住院已上传费用明细，不能撤销入院登记";
const char* NoDischarge = "该住院未上传出院信息，不能结算";
const char* BadDate = "日期格式错误";
const char* DischargeEarly = "出院日期早于入院日期";
const char* NoApproval = "该参保人员没有慢病审批记录";
const char* NotApproved = "该慢病未经审批";
const char* BadType = "交易类型错误";
const char* BadInput = "入参格式错误";
const char* NoHospital = "医院编码不能为空";
const char* NotInpatient = "该流水号不是住院登记";
const char* CardMismatch = "医保号与登记信息不符";
const char* BadLine = "费用明细格式错误";
const char* BadLineAmount = "费用明细金额格式错误";
const char* BadCondition = "查询条件格式错误";
}  // namespace msg

// A refusal sets only the status and the message, so its data stays empty; ok() leaves the status
// at Reply's default.
Reply refused(const std::string& message) {
    Reply r;
    r.status = StatusRefused;
    r.message = message;
    return r;
}

Reply ok(const std::string& data, const std::string& message) {
    Reply r;
    r.data = data;
    r.message = message;
    return r;
}

// An array refusal is marked by the result -1, while a successful array reply puts its line count
// in result.
ArrayReply refusedArray(const std::string& message) {
    ArrayReply r;
    r.result = -1;
    r.message = message;
    return r;
}

struct Person {
    std::string no, idno, name, unit, category, region;
    Amount balance = 0;
    bool frozen = false;
};

// Looks a person up by number, giving nullopt when no row matches.
std::optional<Person> findPerson(Store& store, const std::string& no) {
    Statement q(store.db(), "select no, idno, name, unit, category, balance, region, frozen from person where no=?");
    q.bind(1, no);
    if (!q.step()) return std::nullopt;
    Person p;
    p.no = q.text(0);
    p.idno = q.text(1);
    p.name = q.text(2);
    p.unit = q.text(3);
    p.category = q.text(4);
    p.balance = q.integer(5);
    p.region = q.text(6);
    p.frozen = q.integer(7) != 0;
    return p;
}

void setBalance(Store& store, const std::string& no, Amount balance) {
    Statement q(store.db(), "update person set balance=? where no=?");
    q.bind(1, balance).bind(2, no).run();
}

struct Visit {
    std::string serial, hospital, no, state, regDate, admitDate, dischargeDate, dischargeDept, diseaseName;
    int type = 0;
};

// A visit is found only under the hospital that registered it: the right serial with another
// hospital code gives nullopt.
std::optional<Visit> findVisit(Store& store, const std::string& hospital, const std::string& serial) {
    Statement q(store.db(), "select serial, hospital, no, state, reg_date, admit_date, discharge_date,"
                            " discharge_dept, disease_name, type from visit where serial=? and hospital=?");
    q.bind(1, serial).bind(2, hospital);
    if (!q.step()) return std::nullopt;
    Visit v;
    v.serial = q.text(0);
    v.hospital = q.text(1);
    v.no = q.text(2);
    v.state = q.text(3);
    v.regDate = q.text(4);
    v.admitDate = q.text(5);
    v.dischargeDate = q.text(6);
    v.dischargeDept = q.text(7);
    v.diseaseName = q.text(8);
    v.type = int(q.integer(9));
    return v;
}

// Updates by serial alone; every caller passes a serial it has just found under its hospital.
void setState(Store& store, const std::string& serial, const std::string& state) {
    Statement q(store.db(), "update visit set state=? where serial=?");
    q.bind(1, state).bind(2, serial).run();
}

// Refusal for a visit that is no longer open, or nullopt.
std::optional<std::string> notOpen(const Visit& v) {
    if (v.state == "settled") return msg::AlreadySettled;
    if (v.state == "reversed") return msg::AlreadyReversed;
    if (v.state == "cancelled") return msg::Cancelled;
    return std::nullopt;
}

// Gives each uploaded line's type code and amount in upload order, which is the input settle() is
// given.
std::vector<FeeLine> feeLines(Store& store, const std::string& serial) {
    Statement q(store.db(), "select type_code, amount from line where serial=? order by id");
    q.bind(1, serial);
    std::vector<FeeLine> out;
    while (q.step()) out.push_back({int(q.integer(0)), q.integer(1)});
    return out;
}

// Reads a serial's stored settlement. With no row it returns a default-built Figures, sets *found
// false and leaves *reversed untouched; either pointer may be null.
Figures storedFigures(Store& store, const std::string& serial, bool* found = nullptr, bool* reversed = nullptr) {
    Statement q(store.db(), "select total, pooled, account, civil, serious, cash, balance_after, reversed"
                            " from settlement where serial=?");
    q.bind(1, serial);
    Figures f;
    const bool has = q.step();
    if (found) *found = has;
    if (has) {
        f = {q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.integer(5), q.integer(6)};
        if (reversed) *reversed = q.integer(7) != 0;
    }
    return f;
}

}  // namespace

// Reads "N HEX" for the rawbytes fault: a decimal field number, one blank, then an even number of
// hex digits in either case. "3 0aFF" gives field 3 with the bytes 0x0A and 0xFF. A missing or
// leading blank, a non-digit in the number, empty or odd-length hex, or any non-hex character (a
// second blank included) gives nullopt.
std::optional<RawField> parseRawField(const std::string& value) {
    const std::size_t blank = value.find(' ');
    if (blank == std::string::npos || blank == 0) return std::nullopt;
    RawField r;
    for (std::size_t i = 0; i < blank; ++i) {
        if (value[i] < '0' || value[i] > '9') return std::nullopt;
        r.field = r.field * 10 + std::size_t(value[i] - '0');
    }
    const std::string hex = value.substr(blank + 1);
    if (hex.empty() || hex.size() % 2) return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        r.bytes += char(hi * 16 + lo);
    }
    return r;
}

// Gathers the knobs set for this call and those set for every call, in the order they were set, so
// a later knob of the same kind overrides an earlier one. Each applied knob with a positive count
// is spent by one and deleted when it reaches zero. A shift knob outside settling, like an unknown
// kind, is neither applied nor spent, so it waits for a call that settles.
Knobs takeKnobs(Store& store, const std::string& call, bool settling) {
    Knobs k;
    std::vector<std::int64_t> used;
    {
        Statement q(store.db(), "select rowid, kind, value, times from knob where call=? or call='*' order by rowid");
        q.bind(1, call);
        while (q.step()) {
            const std::string kind = q.text(1), value = q.text(2);
            if (kind == "shift" && !settling) continue;
            // short without a value cuts the reply to 3 fields, and a negative value to 0; refuse
            // without text uses a standard refusal; drop without a count drops 1; a shift that
            // does not parse shifts by 0.
            if (kind == "unavailable") k.unavailable = true;
            else if (kind == "badstatus") k.badStatus = true;
            else if (kind == "short") k.shortReply = value.empty() ? 3 : std::size_t(std::max(0, std::atoi(value.c_str())));
            else if (kind == "trailing") k.trailing = true;
            else if (kind == "badamount") k.badAmount = true;
            else if (kind == "buffer") k.buffer = true;
            else if (kind == "refuse") k.refuse = value.empty() ? std::string("医保中心拒绝交易") : value;
            else if (kind == "drop") k.drop = value.empty() ? 1 : std::atoi(value.c_str());
            else if (kind == "shift") k.shift = parseAmount(value).value_or(0);
            else if (kind == "exit") k.exit = true;
            else if (kind == "hang") k.hang = true;
            else if (kind == "rawbytes") k.raw = parseRawField(value);
            else continue;
            // Rowids are only collected here and their counts are decremented after the select has
            // finished stepping.
            if (q.integer(3) > 0) used.push_back(q.integer(0));
        }
    }
    for (std::int64_t id : used) {
        Statement u(store.db(), "update knob set times=times-1 where rowid=?");
        u.bind(1, id).run();
    }
    // Removes every knob whose count has just reached zero, so it fires no more.
    store.exec("delete from knob where times=0");
    return k;
}

// The reader holds a person number in the store's meta. The checks run in order: no card, unknown
// person, frozen card. The reply joins number, ID number, name, unit, category, balance and region
// with |.
Reply readCard(Store& store) {
    const std::string no = store.meta("reader");
    if (no.empty()) return refused(msg::NoCard);
    const auto p = findPerson(store, no);
    if (!p) return refused(msg::UnknownPerson);
    if (p->frozen) return refused(msg::Frozen);
    return ok(join({p->no, p->idno, p->name, p->unit, p->category, formatAmount(p->balance), p->region}, "|"),
              "读卡成功");
}

// Only type 3 is served. The person number is the first |-field, trimmed, and the reply carries
// that person's approval with the lowest code.
Reply approve(Store& store, const std::string& type, const std::string& input) {
    if (type != "3") return refused(msg::BadType);
    const auto f = split(input, '|');
    const auto p = findPerson(store, trim(f[0]));
    if (!p) return refused(msg::UnknownPerson);
    if (p->frozen) return refused(msg::Frozen);
    Statement q(store.db(), "select approval_no, approved, code, name from approval where no=? order by code");
    q.bind(1, p->no);
    if (!q.step()) return refused(msg::NoApproval);
    return ok(join({p->no, q.text(0), q.text(1), q.text(2), q.text(3)}, "|"), "慢病审批通过");
}

Reply registerVisit(Store& store, const std::string& type, const std::string& input) {
    // Types 1 to 4 are accepted, and only type 4 is an inpatient stay. The input needs at least 13
    // |-fields: 0 hospital, 2 treatment, 3 person, 4 diagnosis code, 5 its name, 6 department, 7
    // doctor, 9 registration date, 10 a second date that is only checked for format when given,
    // and 12 operator.
    if (type != "1" && type != "2" && type != "3" && type != "4") return refused(msg::BadType);
    const auto f = split(input, '|');
    if (f.size() < 13) return refused(msg::BadInput);
    if (f[0].empty()) return refused(msg::NoHospital);
    const auto p = findPerson(store, f[3]);
    if (!p) return refused(msg::UnknownPerson);
    if (p->frozen) return refused(msg::Frozen);
    if (!isDate(f[9]) || (!f[10].empty() && !isDate(f[10]))) return refused(msg::BadDate);
    if (type == "4") {
        // A person may have only one open inpatient stay; open outpatient visits do not block a
        // new one.
        Statement q(store.db(), "select 1 from visit where no=? and type=4 and state='open'");
        q.bind(1, p->no);
        if (q.step()) return refused(msg::InHospital);
    }
    if (type == "3") {
        // Type 3 needs an approval that pairs the person with the diagnosis code in field 4.
        Statement q(store.db(), "select 1 from approval where no=? and code=?");
        q.bind(1, p->no).bind(2, f[4]);
        if (!q.step()) return refused(msg::NotApproved);
    }
    const std::int64_t seq = store.nextNumber("serial");
    char serial[32];
    // One counter numbers every type, with the prefix ZY for stays and MZ otherwise: the value 42
    // gives ZY00000042 or MZ00000042. A stay's admission date starts as its registration date.
    std::snprintf(serial, sizeof serial, "%s%08lld", type == "4" ? "ZY" : "MZ", static_cast<long long>(seq));
    Statement q(store.db(), "insert into visit(serial, hospital, no, type, treatment, diag_code, diag_name, dept,"
                            " doctor, reg_date, operator, state, admit_date, seq)"
                            " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'open', ?, ?)");
    q.bind(1, std::string(serial)).bind(2, f[0]).bind(3, p->no).bind(4, std::atoi(type.c_str())).bind(5, f[2])
        .bind(6, f[4]).bind(7, f[5]).bind(8, f[6]).bind(9, f[7]).bind(10, f[9])
        .bind(11, f[12]).bind(12, type == "4" ? f[9] : std::string()).bind(13, seq).run();
    return ok(serial, "登记成功");
}

namespace {

// A stay's line is known by its bill and line number (field 17): the same
// line sent again with the same amount is accepted without being counted
// twice.  An outpatient line carries its item code there, which does not
// tell two lines apart, so outpatient lines are never merged.
std::string lineKey(const Visit& v, const std::vector<std::string>& f) { return v.type == 4 ? f[17] : std::string(); }

// Only a stay line with the same serial, key and amount counts as held; the same key with another
// amount is stored as a further line.
bool heldAlready(Store& store, const Visit& v, const std::vector<std::string>& f, Amount amount) {
    const std::string key = lineKey(v, f);
    if (key.empty()) return false;
    Statement q(store.db(), "select 1 from line where serial=? and line_key=? and amount=?");
    q.bind(1, f[1]).bind(2, key).bind(3, amount);
    return q.step();
}

}  // namespace

// Runs in two passes. Every line is parsed and its own visit checked first, so one bad line
// refuses the whole batch before anything is stored. Empty or absent slots are skipped and not
// counted, so 第n条 counts non-empty lines only. Fields used: 0 hospital, 1 serial, 5 code, 6 name,
// 9 type code, 14 price, 15 quantity, 16 amount, and 17 the line key for stays.
Reply upload(Store& store, const std::string& type, const std::vector<std::optional<std::string>>& lines, int drop) {
    if (type != "1") return refused(msg::BadType);
    struct Parsed {
        std::vector<std::string> f;
        Amount amount;
        std::string text;
        Visit visit;
    };
    std::vector<Parsed> batch;
    int n = 0;
    for (const auto& slot : lines) {
        if (!slot || slot->empty()) continue;
        ++n;
        auto f = split(*slot, '|');
        if (f.size() < 18) return refused(std::string(msg::BadLine) + "：第" + std::to_string(n) + "条");
        const auto amount = parseAmount(f[16]);
        if (!amount) return refused(std::string(msg::BadLineAmount) + "：第" + std::to_string(n) + "条");
        const auto v = findVisit(store, f[0], f[1]);
        if (!v) return refused(msg::UnknownSerial);
        if (const auto why = notOpen(*v)) return refused(*why);
        batch.push_back({std::move(f), *amount, *slot, *v});
    }
    // The drop fault discards lines from the end after validation: drop 2 of 5 lines stores the
    // first 3.
    for (int k = 0; k < drop && !batch.empty(); ++k) batch.pop_back();
    for (const Parsed& p : batch) {
        if (heldAlready(store, p.visit, p.f, p.amount)) continue;
        Statement q(store.db(), "insert into line(serial, code, name, type_code, price, quantity, amount, text, line_key)"
                                " values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(1, p.f[1]).bind(2, p.f[5]).bind(3, p.f[6]).bind(4, std::atoi(p.f[9].c_str()))
            .bind(5, p.f[14]).bind(6, p.f[15]).bind(7, p.amount).bind(8, p.text).bind(9, lineKey(p.visit, p.f)).run();
    }
    // The count includes lines skipped as already held, so a resent batch reports the same number
    // as the first sending.
    return ok(std::to_string(batch.size()), "上传成功" + std::to_string(batch.size()) + "条");
}

// Type 2 previews, 1 settles and -1 reverses. The input needs at least 3 |-fields, with the
// hospital in 0 and the serial, trimmed, in 1.
Reply balanceFee(Store& store, const std::string& type, const std::string& input, Amount shift) {
    if (type != "2" && type != "1" && type != "-1") return refused(msg::BadType);
    const auto f = split(input, '|');
    if (f.size() < 3) return refused(msg::BadInput);
    if (f[0].empty()) return refused(msg::NoHospital);
    const auto v = findVisit(store, f[0], trim(f[1]));
    if (!v) return refused(msg::UnknownSerial);
    const auto p = findPerson(store, v->no);
    if (!p) return refused(msg::UnknownPerson);

    if (type == "-1") {
        if (v->state == "open") return refused(msg::NotSettled);
        if (v->state == "reversed") return refused(msg::AlreadyReversed);
        if (v->state == "cancelled") return refused(msg::Cancelled);
        // Only a settled visit gets here. Reversal gives the account share back: the new balance
        // is the current balance plus the stored account payment, so 500 and 300 give 800. The
        // other stored figures are answered unchanged.
        Figures s = storedFigures(store, v->serial);
        s.balanceAfter = p->balance + s.account;
        setBalance(store, p->no, s.balanceAfter);
        Statement q(store.db(), "update settlement set reversed=1 where serial=?");
        q.bind(1, v->serial).run();
        setState(store, v->serial, "reversed");
        return ok(replyOf(s), "冲销成功");
    }

    if (const auto why = notOpen(*v)) return refused(*why);
    const auto lines = feeLines(store, v->serial);
    if (lines.empty()) return refused(msg::NoLines);
    // Only the final settlement of a stay needs its discharge; a preview does not.
    if (type == "1" && v->type == 4 && v->dischargeDate.empty()) return refused(msg::NoDischarge);
    Figures fig = settle(v->type, p->category, lines, p->balance);
    // A preview answers the computed figures and writes nothing.
    if (type == "2") return ok(replyOf(fig), "预结算成功");

    // The shift fault changes only the stored and answered total and pooled share. The balance
    // written is still the one settle() computed.
    fig.total += shift;
    fig.pooled += shift;
    setBalance(store, p->no, fig.balanceAfter);
    // insert or replace keeps one settlement row per serial.
    Statement q(store.db(), "insert or replace into settlement(serial, total, pooled, account, civil, serious,"
                            " cash, balance_after, reversed) values (?, ?, ?, ?, ?, ?, ?, ?, 0)");
    q.bind(1, v->serial).bind(2, fig.total).bind(3, fig.pooled).bind(4, fig.account).bind(5, fig.civil)
        .bind(6, fig.serious).bind(7, fig.cash).bind(8, fig.balanceAfter).run();
    setState(store, v->serial, "settled");
    return ok(replyOf(fig), "结算成功");
}

// Type 4 uploads a stay's discharge and -1 cancels its registration. Both need a hospital, a
// serial and the person number in field 3 to match the stay. A settled stay gets its own refusal
// when cancelling.
Reply updateTreat(Store& store, const std::string& type, const std::string& input) {
    if (type != "4" && type != "-1") return refused(msg::BadType);
    const auto f = split(input, '|');
    if (f.size() < 4) return refused(msg::BadInput);
    if (f[0].empty()) return refused(msg::NoHospital);
    const auto v = findVisit(store, f[0], trim(f[1]));
    if (!v) return refused(msg::UnknownSerial);
    if (v->type != 4) return refused(msg::NotInpatient);
    if (const auto why = notOpen(*v)) {
        if (type == "-1" && v->state == "settled") return refused("该住院已经结算，不能撤销入院登记");
        return refused(*why);
    }
    if (trim(f[3]) != v->no) return refused(msg::CardMismatch);

    if (type == "-1") {
        // Cancelling is refused once any fee line is held for the stay.
        if (!feeLines(store, v->serial).empty()) return refused(msg::LinesUploaded);
        setState(store, v->serial, "cancelled");
        return ok(v->serial, "入院登记已撤销");
    }

    if (f.size() < 13) return refused(msg::BadInput);
    const std::string admit = f[9], discharge = f[10];
    if (!isDate(admit) || !isDate(discharge)) return refused(msg::BadDate);
    // yyyyMMdd texts compare in date order, and a discharge on the day of admission is allowed.
    if (discharge < admit) return refused(msg::DischargeEarly);
    // Fields 4 disease id, 5 disease name, 6 discharge department and 8 bed are stored; the
    // admission date from field 9 replaces the one set at registration.
    Statement q(store.db(), "update visit set admit_date=?, discharge_date=?, disease_id=?, disease_name=?,"
                            " discharge_dept=?, bed=? where serial=?");
    q.bind(1, admit).bind(2, discharge).bind(3, f[4]).bind(4, f[5]).bind(5, f[6]).bind(6, f[8])
        .bind(7, v->serial).run();
    return ok(v->serial, "出院信息已上传");
}

// Gives one line per fee line. Each line repeats the hospital, serial and person, the fee line's
// own code, name, price, quantity and amount, and the whole settlement's figures, and ends with
// the registration date. The type is not checked, and a reversed settlement still prints because
// its row remains. A settlement with no lines answers result 0 rather than a refusal.
ArrayReply outpatientPrint(Store& store, const std::string& hospital, const std::string& serial) {
    const auto v = findVisit(store, hospital, trim(serial));
    if (!v) return refusedArray(msg::UnknownSerial);
    bool found = false;
    const Figures s = storedFigures(store, v->serial, &found);
    if (!found) return refusedArray("该就诊尚未结算，没有打印数据");
    const auto p = findPerson(store, v->no);
    if (!p) return refusedArray(msg::UnknownPerson);
    ArrayReply r;
    Statement q(store.db(), "select code, name, price, quantity, amount from line where serial=? order by id");
    q.bind(1, v->serial);
    while (q.step()) {
        r.lines.push_back(join({hospital, v->serial, p->no, p->name, p->category, p->unit, q.text(0), q.text(1),
                                q.text(2), q.text(3), formatAmount(q.integer(4)), formatAmount(s.total),
                                formatAmount(s.pooled), formatAmount(s.account), formatAmount(s.civil),
                                formatAmount(s.serious), formatAmount(s.cash), formatAmount(s.balanceAfter),
                                v->regDate}, "|"));
    }
    r.result = int(r.lines.size());
    r.message = "打印数据" + std::to_string(r.result) + "行";
    return r;
}

// Days from admission to discharge ("yyyyMMdd" texts); at least 1, as a
// stay is billed by the day.
int stayDays(const std::string& from, const std::string& to) {
    // days() counts days from a fixed origin by treating March as the first month, which puts the
    // leap day at the end of the year; a text shorter than 8 characters counts as 0. From 20240228
    // to 20240301 gives 2.
    auto days = [](const std::string& d) -> long {
        if (d.size() < 8) return 0;
        int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
        // Days from the civil date (proleptic Gregorian).
        y -= m <= 2;
        const long era = (y >= 0 ? y : y - 399) / 400;
        const long yoe = y - era * 400;
        const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    const long n = days(to) - days(from);
    // A stay that ends on its first day, or a range that runs backwards, counts as 1 day.
    return n < 1 ? 1 : int(n);
}

// Gives a single summary line: stay, person, dates, discharge department and disease name, then
// the seven figures, the stay's days, and as the last field the balance plus the account share.
ArrayReply inpatientPrint(Store& store, const std::string& hospital, const std::string& serial) {
    const auto v = findVisit(store, hospital, trim(serial));
    if (!v) return refusedArray(msg::UnknownSerial);
    if (v->type != 4) return refusedArray(msg::NotInpatient);
    bool found = false;
    const Figures s = storedFigures(store, v->serial, &found);
    if (!found) return refusedArray("该住院尚未结算，没有打印数据");
    const auto p = findPerson(store, v->no);
    if (!p) return refusedArray(msg::UnknownPerson);
    ArrayReply r;
    r.lines.push_back(join({hospital, v->serial, p->no, p->name, p->category, p->unit, v->admitDate,
                            v->dischargeDate, v->dischargeDept, v->diseaseName, formatAmount(s.total),
                            formatAmount(s.pooled), formatAmount(s.account), formatAmount(s.civil),
                            formatAmount(s.serious), formatAmount(s.cash), formatAmount(s.balanceAfter),
                            std::to_string(stayDays(v->admitDate, v->dischargeDate)),
                            formatAmount(s.balanceAfter + s.account)}, "|"));
    r.result = 1;
    r.message = "打印数据1行";
    return r;
}

namespace {

// ">to_date('20120101','yyyymmdd')" -> operator ">" and date "20120101".
bool parseCondition(const std::string& text, std::string& op, std::string& date) {
    // Takes the leading run of <, > and = characters, which must form one of five operators, so =>
    // is refused. The date is the 8 characters after the first quote, and a missing quote is
    // refused.
    const std::string t = trim(text);
    std::size_t i = 0;
    while (i < t.size() && (t[i] == '<' || t[i] == '>' || t[i] == '=')) ++i;
    op = t.substr(0, i);
    if (op != "<" && op != "<=" && op != ">" && op != ">=" && op != "=") return false;
    const auto q = t.find('\'', i);
    if (q == std::string::npos) return false;
    date = t.substr(q + 1, 8);
    return isDate(date);
}

// Only the five operators that parseCondition accepts reach here, so the last case is =.
bool compare(const std::string& a, const std::string& op, const std::string& b) {
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    return a == b;
}

}  // namespace

// kind 2 keeps only drugs, kind 1 only other items, and any other kind keeps both. An item is kept
// only when its change date meets both conditions, so the two together bound a date range. Items
// come in code order.
ArrayReply itemQuery(Store& store, const std::string& kind, const std::string& mode,
                     const std::string& from, const std::string& to) {
    std::string op1, d1, op2, d2;
    if (!parseCondition(from, op1, d1) || !parseCondition(to, op2, d2)) return refusedArray(msg::BadCondition);
    ArrayReply r;
    Statement q(store.db(), "select code, name, type_code, unit, packing, price, changed, drug from item order by code");
    while (q.step()) {
        const std::string changed = q.text(6);
        const bool drug = q.integer(7) != 0;
        if (kind == "2" && !drug) continue;
        if (kind == "1" && drug) continue;
        if (!compare(changed, op1, d1) || !compare(changed, op2, d2)) continue;
        r.lines.push_back(join({q.text(0), q.text(1), std::to_string(q.integer(2)), q.text(3), q.text(4),
                                formatAmount(q.integer(5)), changed}, "|"));
    }
    r.result = int(r.lines.size());
    r.message = "共" + std::to_string(r.result) + "条";
    return r;
}

}  // namespace kvsim
