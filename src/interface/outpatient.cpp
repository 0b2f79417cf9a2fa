// The outpatient road with the insurance centre: the pre-settlement of a
// charge bill by bill, its settlement with the settlement and check records
// and the print data, and the reversal of a settled charge.
//
// Centre first, database after: the centre is asked before anything is
// written, and every hospital write follows the centre's acceptance.  When a
// write fails after the centre accepted, the reply is already in the
// business log and the operator is told which serial the centre settled.
#include "MdlTAVRTB.h"
#include "completion.h"
#include "settlementrecord.h"
#include "transactions.h"

#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/messages.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/callclaims.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "shared/texthelpers.h"

#include <QDate>
#include <QHash>
#include <optional>
#include <vector>

namespace kv {
namespace {

const QString kCentreTitle = QStringLiteral("医保提示");
const QString kSettleTitle = QStringLiteral("MdlTAVRYB/门诊结算_TAVRYB");
const QString kReverseTitle = QStringLiteral("MdlTAVRYB/门诊结算冲销_TAVRYB");
const QString kNoInsurancePayment = QStringLiteral("没有使用个人帐户或医保基金结算，可以不向医保交易");

// The 21 fields the host hands over per fee line (the outpatient-line
// recordset carries them under the same names, plus 付数 and 规格).
const char* const kBillFields[21] = {
    "费别", "No", "实际票号", "结算时间", "病人ID", "收费类别", "收据费目", "计算单位", "开单人", "收费细目ID", "数量",
    "单价", "实收金额", "统筹金额", "保险支付大类ID", "是否医保", "保险编码", "摘要", "是否急诊", "开单部门ID", "执行部门ID",
};

// What the outpatient road keeps between the calls of one charge on this
// thread, apart from the shared module state.
struct PendingCharge {
    std::vector<int> billOfRow;  // bill index of each row of grs门诊明细
    QString registered;          // serial of this charge's registration; empty when it failed
    QStringList uploaded;        // detail lines the centre accepted for the current serial
    bool presettled = false;     // a last bill pre-settled and not yet settled
    QString serial;              // the serial that was pre-settled
    Currency presettledTotal;    // the centre's total of that pre-settlement
};
thread_local PendingCharge tCharge;

struct BillSequence {
    int count = 0;
    int index = 0;
    bool last() const { return index == count; }
};

int partNumber(const QString& part) {
    bool ok = false;
    const double v = part.trimmed().toDouble(&ok);
    return ok ? int(v) : 0;
}

// 票据序号串: "count|index"; empty means a charge of one bill.
BillSequence readSequence(QString& strAdvance) {
    if (strAdvance.isEmpty()) strAdvance = QStringLiteral("1|1");
    const QStringList parts = strAdvance.split(QLatin1Char('|'));
    if (parts.size() < 2)
        throw Error(QStringLiteral("票据序号串格式错误：\"%1\"").arg(strAdvance), err::SubscriptOutOfRange);
    return {partNumber(parts.at(0)), partNumber(parts.at(1))};
}

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

struct CentreReply {
    bool ok = false;
    bool unreadable = false;  // the status is no number: whether the centre did it is unknown
    QString data;     // cut at its first zero character and trimmed
    QString message;  // likewise
};

// One five-string call and its reply; a call that moves money goes under
// its write-ahead intent.
CentreReply callCentre(const QString& type, const QString& input, CentreCall fn, journal::Intent* intent = nullptr) {
    if (intent)
        CallCentreTraced(*intent, fn, type, [&] { return input; });
    else
        CallCentreBuffers(fn, type, input);
    CentreReply r;
    try {
        r.ok = centre::isSuccess(gstr返回标志);
    } catch (const kv::Error&) {
        r.unreadable = true;
    }
    r.data = centre::truncZero(gstr返回数据).trimmed();
    r.message = centre::truncZero(gstr返回信息).trimmed();
    return r;
}

// The reply of a call that changes nothing at the centre: an unreadable
// status is an error like any other.
CentreReply readable(CentreReply r) {
    if (r.unreadable)
        throw Error(QStringLiteral("医保中心返回的交易状态不是数值：\"%1\"").arg(centre::truncZero(gstr返回标志).trimmed()),
                    err::TypeMismatch);
    return r;
}

// A settlement or reversal whose status cannot be read: the centre may have
// done it.  The operator and the business log are told.
void reportUnknown(const QString& what, const QString& serial) {
    const QString status = centre::truncZero(gstr返回标志).trimmed();
    journal::note(QStringLiteral("门诊%1应答无法识别：流水号=%2|状态=%3").arg(what, serial, status));
    ui::MsgBox(QStringLiteral("医保中心的门诊%1应答无法识别（流水号：%2，状态：%3），是否已%1不明，请与医保中心核对。")
                   .arg(what, serial, status),
               ui::vbCritical, kCentreTitle);
}

// The five amounts of a settlement reply, checked to be decimal numbers.
QStringList checkedAmounts(const QString& data) {
    const QStringList f = centre::fields(data);
    if (f.size() < 5)
        throw Error(QStringLiteral("医保中心的返回数据不足5项：\"%1\"").arg(data), err::SubscriptOutOfRange);
    QStringList amounts;
    for (int i = 0; i < 5; ++i) amounts << settlement::CallArg::CentreAmount(f.at(i)).written();
    return amounts;
}

// Insurance type code of the detail line by the catalogue's 类别.
QString insuranceTypeCode(const QString& kind) {
    static const std::pair<const char*, const char*> codes[] = {
        {"5", "1"}, {"6", "2"}, {"7", "21"}, {"J", "3"}, {"E", "4"},  {"R", "5"},  {"G", "18"},
        {"H", "6"}, {"F", "7"}, {"L", "8"},  {"K", "9"}, {"C", "10"}, {"D", "11"},
    };
    for (const auto& [k, code] : codes)
        if (kind == QLatin1String(k)) return QString::fromLatin1(code);
    return QStringLiteral("20");
}

RecordsetPtr& lines() {
    if (!grs门诊明细) grs门诊明细 = Recordset::create();
    if (grs门诊明细->fieldCount() == 0) Build门诊明细(*grs门诊明细);
    if (!grs门诊明细->isOpen()) Build门诊明细(*grs门诊明细);
    return grs门诊明细;
}

void clearLines() {
    RecordsetPtr& rs = lines();
    rs->close();
    Build门诊明细(*rs);
    tCharge.billOfRow.clear();
}

// Drops the rows an earlier call for the same bill collected (a retry).
void dropBill(int index) {
    RecordsetPtr& rs = lines();
    if (std::find(tCharge.billOfRow.begin(), tCharge.billOfRow.end(), index) == tCharge.billOfRow.end()) return;
    std::vector<std::vector<Variant>> kept;
    std::vector<int> keptBills;
    long row = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext(), ++row) {
        const int bill = row < long(tCharge.billOfRow.size()) ? tCharge.billOfRow[row] : 0;
        if (bill == index) continue;
        std::vector<Variant> values;
        for (int i = 0; i < rs->fieldCount(); ++i) values.push_back(rs->value(i));
        kept.push_back(std::move(values));
        keptBills.push_back(bill);
    }
    clearLines();
    for (auto& values : kept) rs->appendRow(std::move(values));
    tCharge.billOfRow = std::move(keptBills);
}

// A field's position, for reading the rows by position; a missing field
// raises the recordset's own error.
int fieldAt(const Recordset& r, const QString& name) {
    const int at = r.fieldIndex(name);
    if (at < 0) r.value(name);
    return at;
}

void addBillLines(Recordset& detail, int index) {
    RecordsetPtr& rs = lines();
    // The fields are looked up once per bill, then copied by position.
    std::vector<std::pair<int, int>> columns;  // (detail, collected)
    for (const char* f : kBillFields) {
        const QString name = QString::fromUtf8(f);
        columns.emplace_back(fieldAt(detail, name), rs->fieldIndex(name));
    }
    if (detail.recordCount() > 0) detail.moveFirst();
    while (!detail.eof()) {
        rs->addNew();
        for (const auto& [from, to] : columns) rs->setValue(to, Variant(StoredText(detail.value(from))));
        rs->update();
        tCharge.billOfRow.push_back(index);
        detail.moveNext();
    }
}

// Registration of the visit at the centre (first bill).  False after the
// centre's refusal message.
bool registerVisit(Recordset& detail, std::int16_t intInsure) {
    if (detail.recordCount() > 0 && (detail.bof() || detail.eof())) detail.moveFirst();
    RecordsetPtr who = OpenRecordByPara(
        QStringLiteral("Select A.医保号 As 个人编号, B.名称 As 科室名称 From 病人信息 A, 部门表 B "
                       "Where A.病人ID = [1] And A.险类 = [2] And B.ID = [3]"),
        QStringLiteral("医保接口"), Variant(StoredText(detail.value(QStringLiteral("病人ID")))), Variant(int(intInsure)),
        Variant(StoredText(detail.value(QStringLiteral("开单部门ID")))));
    if (!who || who->recordCount() == 0)
        throw Error(QStringLiteral("找不到病人的医保号或开单科室"), err::NoCurrentRecord);
    who->moveFirst();

    const int visit = gint就诊类型;
    const QString treatment = (visit == 1 || visit == 2) ? QStringLiteral("1")
                              : visit == 3               ? QStringLiteral("4")
                              : visit == 4               ? QStringLiteral("2")
                                                         : QStringLiteral("0");
    QString diseaseCode = QStringLiteral("1"), diseaseName = QStringLiteral("上呼吸道感染");
    if (visit == 3) {
        const QStringList parts = gstr慢病病种.split(QLatin1Char('|'));
        diseaseCode = parts.value(0);
        diseaseName = TruncZero(parts.value(1));
    }
    const QStringList input{gstr医院编码,
                            QString(),
                            treatment,
                            StoredText(who->value(QStringLiteral("个人编号"))),
                            diseaseCode,
                            diseaseName,
                            CentreText(StoredText(who->value(QStringLiteral("科室名称"))), "科室"),
                            CentreText(StoredText(detail.value(QStringLiteral("开单人"))), "医生"),
                            QStringLiteral("1"),
                            today(),
                            today(),
                            CentreText(gUserInfo.姓名, "操作员"),
                            CentreText(gUserInfo.姓名, "操作员")};
    journal::Intent intent;
    intent.what = QStringLiteral("门诊登记");
    intent.patient = detail.value(QStringLiteral("病人ID")).isNothing() ? 0 : detail.value(QStringLiteral("病人ID")).toLong();
    if (!journal::start(intent)) return false;
    // An unreadable status leaves the intent open, naming the serial the
    // reply carried: the visit may be registered.
    const CentreReply r = readable(
        callCentre(QString::number(visit), input.join(QLatin1Char('|')), &centre::Client::of_registertreat, &intent));
    if (!r.ok) {
        journal::complete(intent, QStringLiteral("拒绝：") + r.message);
        ui::MsgBox(QStringLiteral("登记失败:") + r.message, ui::vbInformation, kCentreTitle);
        return false;
    }
    gstr就诊流水号 = r.data;
    journal::recorded(intent, QStringLiteral("已登记：流水号=") + r.data);
    return true;
}

// The detail lines of every collected row, and the hospital total.
Variant::Array detailLines(Currency& total) {
    RecordsetPtr& rs = lines();
    Variant::Array out;
    total = Currency();
    const QString date = today();
    // The collected rows' fields are looked up once per upload, then read
    // by position; so are the catalogue rows' (one statement, one layout).
    const int itemIdAt = fieldAt(*rs, QStringLiteral("收费细目ID")), amountAt = fieldAt(*rs, QStringLiteral("实收金额")),
              doctorAt = fieldAt(*rs, QStringLiteral("开单人")), priceAt = fieldAt(*rs, QStringLiteral("单价")),
              quantityAt = fieldAt(*rs, QStringLiteral("数量"));
    struct ItemColumns {
        int kind = -1, code = -1, name = -1, unit = -1, strength = -1;
    };
    std::optional<ItemColumns> itemColumns;
    // Each catalogue item is read once per upload, however often it repeats.
    QHash<QString, RecordsetPtr> catalogue;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString itemId = StoredText(rs->value(itemIdAt));
        RecordsetPtr& item = catalogue[itemId];
        if (!item) {
            item = OpenRecordByPara(QStringLiteral("Select 编码, 名称, 类别, 计算单位, 规格 From 收费项目目录 Where ID = [1]"),
                                    QStringLiteral("医保接口"), Variant(itemId));
            if (!item || item->recordCount() == 0) {
                catalogue.remove(itemId);
                throw Error(QStringLiteral("收费项目目录中没有收费细目[%1]").arg(itemId), err::NoCurrentRecord);
            }
        }
        item->moveFirst();
        if (!itemColumns)
            itemColumns = ItemColumns{fieldAt(*item, QStringLiteral("类别")), fieldAt(*item, QStringLiteral("编码")),
                                      fieldAt(*item, QStringLiteral("名称")), fieldAt(*item, QStringLiteral("计算单位")),
                                      fieldAt(*item, QStringLiteral("规格"))};
        const ItemColumns& ic = *itemColumns;
        const QString kind = StoredText(item->value(ic.kind));
        const QString code = CentreText(StoredText(item->value(ic.code)), "项目编码");
        const QString name = CentreText(StoredText(item->value(ic.name)), "项目名称");
        const QString amount = StoredText(rs->value(amountAt));
        const auto money = Currency::parse(amount);
        if (!money) throw Error(QStringLiteral("实收金额不是数值：\"%1\"").arg(amount), err::TypeMismatch);
        total += *money;
        const bool drug = kind == QLatin1String("5") || kind == QLatin1String("6") || kind == QLatin1String("7");
        const QStringList line{gstr医院编码,
                               gstr就诊流水号,
                               CentreText(gUserInfo.姓名, "操作员"),
                               date,
                               CentreText(StoredText(rs->value(doctorAt)), "医生"),
                               code,
                               name,
                               name,
                               QStringLiteral("甲类"),
                               insuranceTypeCode(kind),
                               QString(),
                               CentreText(StoredText(item->value(ic.unit)), "单位"),
                               CentreText(StoredText(item->value(ic.strength)), "规格"),
                               drug ? QStringLiteral("0") : QStringLiteral("1"),
                               StoredText(rs->value(priceAt)),
                               StoredText(rs->value(quantityAt)),
                               amount,
                               code};
        out.emplace_back(line.join(QLatin1Char('|')));
    }
    out.emplace_back();  // the trailing empty element
    return out;
}

// Uploads the lines the centre does not hold yet for this serial (all of
// them the first time; after a retried last bill only what is new), and
// remembers what it accepted.
void uploadNewLines(centre::Client& client, const Variant::Array& all) {
    QStringList held = tCharge.uploaded;
    Variant::Array toSend;
    QStringList sent;
    for (const Variant& line : all) {
        if (line.isEmpty()) continue;
        const QString text = line.toText();
        if (const qsizetype at = held.indexOf(text); at >= 0) {
            held.removeAt(at);
            continue;
        }
        toSend.push_back(line);
        sent << text;
    }
    if (toSend.empty()) return;
    toSend.emplace_back();  // the trailing empty element
    gstr交易类型 = QStringLiteral("1");
    Variant status, data, message;
    client.of_insertfor_vb(gstr交易类型, Variant(std::move(toSend)), status, data, message);
    bool numeric = false;
    const int accepted = centre::truncZero(data.toText()).trimmed().toInt(&numeric);
    bool ok = false;
    try {
        ok = centre::isSuccess(status.toText());
    } catch (const kv::Error&) {
        ok = false;  // the upload's outcome is only used to avoid sending lines twice
    }
    if (!numeric || !ok) return;
    for (int i = 0; i < accepted && i < sent.size(); ++i) tCharge.uploaded << sent.at(i);
}

// Tells the operator that the centre holds a settlement (or reversal) the
// hospital could not record, and leaves a line in the business log.
void reportHalfDone(const QString& what, const QString& serial, const kv::Error& e) {
    const QString text = QStringLiteral("医保中心已完成门诊%1（流水号：%2），但医院的结算记录写入失败：%3\r\n"
                                        "再次%1该结帐单时将按医保中心的应答补写医院的记录，不会再次调用医保中心。")
                             .arg(what, serial, e.description());
    journal::note(QStringLiteral("门诊%1后写入失败：%2|%3").arg(what, serial, e.description()));
    ui::MsgBox(text, ui::vbCritical, gstrSysName);
}

// The hospital's side of a settlement the centre accepted: the check row
// when the centre settled another amount than it pre-settled, and the
// settlement record, in one unit under the error centre (重试 runs the
// unit again, never the call).  False when given up: the operator is told
// what the centre holds, and the intent stays open for the next settlement
// of the checkout to complete.  The unit first looks for the record of
// `call` (this desk's own intent, or the accepted call it completes):
// another desk may have completed the call from the trace meanwhile, while
// this desk waited on a lock or a question; nothing is written then and the
// outcome goes to `meanwhile`.  The claim is released with the unit, or
// before the error centre asks.  Completing, a check row an earlier
// attempt wrote stands and is not written again.
bool writeSettlement(long long checkout, int insure, long long patient, const QString& serial, const QString& remark,
                     const QString& data, Currency presettled, QString& strAdvance, const journal::Intent& call,
                     bool completing, completion::CallClaim& claim, QString& meanwhile) {
    bool written = false;
    const bool ok = withErrCenter(
        [&] {
            checkedAmounts(data);
            settlement::SettledValues v =
                settlement::Settled(1, checkout, insure, patient, centre::fields(data), serial, remark);
            v.医疗类别 = gint就诊类型;
            v.校正 = settlement::AmountsDiffer(v.reply.value(0), presettled);
            const settlement::RecordArgs record = settlement::SettledRecord(v);  // checks every amount
            UnitOfWork unit(gcnOracle);
            meanwhile = completion::WrittenMeanwhile(call);
            if (meanwhile.isEmpty()) {
                if (v.校正) {
                    bool checkWritten = false;
                    if (completing) {
                        RecordsetPtr held = OpenRecordByPara(
                            QStringLiteral("Select Count(*) From 医保核对表 Where 结帐ID = [1]"),
                            QStringLiteral("医保接口"), Variant(checkout));
                        held->moveFirst();
                        checkWritten = held->value(0).toLong() > 0;
                    }
                    strAdvance = settlement::核对串(v.reply.value(1));
                    if (!checkWritten) settlement::WriteCheckRecord(checkout, strAdvance, kSettleTitle);
                }
                settlement::WriteSettlementRecord(record, kSettleTitle);
            }
            claim.releaseInUnit();
            unit.commit();
            claim.released();
            written = meanwhile.isEmpty();
        },
        {.saveErrLog = true, .rollback = false,
         .beforeGiveUp = [&](const kv::Error& e) { reportHalfDone(QStringLiteral("结算"), serial, e); },
         .beforeAsk = [&] { claim.release(); }});
    return ok && written;
}

// Stores the print lines from `next` on, in one unit (one wait for the write
// lock, not one per line); a retry after a failed line stores the lines
// again from where the failed unit began, without asking the centre again
// or storing a line twice.
void storePrintLines(long long checkout, long long patient, Variant& printed, std::size_t& next) {
    if (!printed.isArray()) {
        centre::Client client;
        client.of_mz_print(gstr医院编码, gstr就诊流水号, printed);
    }
    if (!printed.isArray()) throw Error(QStringLiteral("医保中心没有返回打印数据"), err::TypeMismatch);
    const Variant::Array& all = printed.toArray();
    // One statement for every charge (the checkout and patient are bound, so
    // the host keeps it prepared); its parameters are built once per charge.
    static const QString sql = [] {
        QString text = QStringLiteral("insert into tvqx_门诊结算数据 values (?,?");
        for (int i = 0; i < 19; ++i) text += QStringLiteral(",?");
        return text + QLatin1Char(')');
    }();
    std::vector<Parameter> params;
    params.reserve(21);
    params.push_back(Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(checkout)});
    params.push_back(Parameter{QStringLiteral("PAR1"), ado::adVarNumeric, 18, Variant(patient)});
    for (int i = 0; i < 19; ++i)
        params.push_back(Parameter{QStringLiteral("PAR%1").arg(i + 2), ado::adVarChar, 0, Variant()});
    const std::size_t from = next;
    UnitOfWork unit(gcnOracle);
    struct Undone {  // a failed unit stored none of its lines
        std::size_t& next;
        std::size_t from;
        const UnitOfWork& unit;
        ~Undone() {
            if (unit.isOpen()) next = from;
        }
    } undone{next, from, unit};
    for (; next < all.size(); ++next) {
        const QString line = all[next].toText();
        if (line.count(u'|') < 18)
            throw Error(QStringLiteral("打印数据不足19项：\"%1\"").arg(line), err::SubscriptOutOfRange);
        // The first 19 fields, taken from the line as they stand.
        std::size_t i = 0;
        for (const QStringView field : QStringView(line).tokenize(u'|')) {
            if (i == 19) break;
            Parameter& p = params[i++ + 2];
            p.size = int(field.size());
            p.value = Variant(field.toString());
        }
        gcnOracle->execute(sql, params);
    }
    unit.commit();
}

}  // namespace

// ---------------------------------------------------------------------------
bool 门诊预结算_TAVRYB(RecordsetPtr& rsDetail, QString& str结算方式, std::int16_t intInsure, QString& strAdvance) {
    gbln返回扩展 = false;
    std::optional<BillSequence> seq = withErrCenterValue([&] { return readSequence(strAdvance); });
    if (!seq) return false;
    if (!rsDetail) {
        ui::MsgBox(QStringLiteral("没有收到本张单据的费用明细。"), ui::vbExclamation, gstrSysName);
        return false;
    }
    Recordset& detail = *rsDetail;
    // A charge collected again is no longer pre-settled, whatever this call
    // then answers: a failed last bill leaves nothing to settle.
    tCharge.presettled = false;

    if (seq->index == 1) {
        gdbl预结算金额 = 0;
        gdbl医院总额 = 0;
        tCharge.registered.clear();
        if (detail.recordCount() > 0) {
            detail.moveFirst();
            const Variant& who = detail.value(QStringLiteral("病人ID"));
            if (!who.isNothing()) journal::report(journal::openFor(0, who.toLong(), 0));
        }
        const std::optional<bool> registered = withErrCenterValue([&] { return registerVisit(detail, intInsure); });
        if (!registered || !*registered) return false;
        tCharge.registered = gstr就诊流水号;
        clearLines();
        tCharge.uploaded.clear();
    } else if (tCharge.registered.isEmpty()) {
        ui::MsgBox(QStringLiteral("本次收费的医保登记没有成功，不能继续处理后续单据，请重新收费。"), ui::vbExclamation,
                   gstrSysName);
        return false;
    }

    if (!withErrCenter([&] {
            dropBill(seq->index);
            addBillLines(detail, seq->index);
        }))
        return false;
    if (!seq->last()) return true;

    // Last bill: upload every collected line, then pre-settle.
    Currency hospitalTotal;
    std::optional<Variant::Array> upload = withErrCenterValue([&] { return detailLines(hospitalTotal); });
    if (!upload) return false;
    gdbl医院总额 = hospitalTotal.toDouble();

    std::optional<CentreReply> reply = withErrCenterValue([&] {
        centre::Client client;
        uploadNewLines(client, *upload);
        const QString input = QStringList{gstr医院编码, gstr就诊流水号, gUserInfo.姓名}.join(QLatin1Char('|'));
        WriteLog(input);
        return readable(callCentre(QStringLiteral("2"), input, &centre::Client::of_balancefee));
    });
    if (!reply) return false;
    if (!reply->ok) {
        ui::MsgBox(QStringLiteral("预结算失败：") + reply->message, ui::vbCritical, kCentreTitle);
        return false;
    }

    std::optional<QStringList> amounts = withErrCenterValue([&] {
        QStringList a = checkedAmounts(reply->data);
        if (!Currency::parse(a.at(0)))
            throw Error(QStringLiteral("医保中心的预结算总额超出范围：\"%1\"").arg(a.at(0)), err::Overflow);
        return a;
    });
    if (!amounts) return false;
    const Currency centreTotal = *Currency::parse(amounts->at(0));
    if (centreTotal.format(2) != hospitalTotal.format(2)) {
        ui::MsgBox(QStringLiteral("门诊预结算失败！\r\n医院发票总额为： %1 元\r\n医保发票总额为： %2 元\r\n请检测数据！")
                       .arg(hospitalTotal.format(2), centreTotal.format(2)),
                   ui::vbCritical, gstrSysName);
        return false;
    }

    str结算方式 = QStringLiteral("统筹支付;%1;0|医保帐户;%2;0|公务员补偿;%3;0|大病补助;%4;0")
                      .arg(amounts->at(1), amounts->at(2), amounts->at(3), amounts->at(4));
    gdbl预结算金额 = centreTotal.toDouble();
    tCharge.presettled = true;
    tCharge.serial = gstr就诊流水号;
    tCharge.presettledTotal = centreTotal;
    return true;
}

// ---------------------------------------------------------------------------
namespace {
// `done`: the accepted settlement of the checkout whose hospital side is to
// be completed (ReportOpenCalls found it).
bool settleCheckout(std::int32_t& lng结帐ID, QString& str医保号, std::int16_t intInsure, QString& strAdvance,
                    std::int32_t& lng病人ID, const std::optional<completion::Recorded>& done);
}  // namespace

bool 门诊结算_TAVRYB(std::int32_t& lng结帐ID, Currency&, Currency&, Currency&, Currency&, std::int16_t intInsure,
                    QString& strAdvance) {
    // Another desk's open call on the checkout is told before anything else.
    const std::optional<completion::Recorded> done =
        completion::ReportOpenCalls(QStringLiteral("门诊结算"), lng结帐ID, 0, 0);
    // The checkout's patient insured in the class; errors reach the host.
    RecordsetPtr who = OpenRecordByPara(
        QStringLiteral("Select B.病人ID, B.卡号, B.医保号 From 病人预交记录 A, 保险帐户 B "
                       "Where A.结帐ID = [1] And A.病人ID = B.病人ID And B.险类 = [2]"),
        QStringLiteral("医保接口"), Variant(lng结帐ID), Variant(int(intInsure)));
    if (!who || who->recordCount() == 0) {
        ui::MsgBox(kNoInsurancePayment, ui::vbExclamation, gstrSysName);
        return true;
    }
    who->moveFirst();
    std::int32_t patient = std::int32_t(who->value(QStringLiteral("病人ID")).toLong());
    const Variant& number = who->value(QStringLiteral("医保号"));
    QString remark = TruncZero((number.isNothing() ? who->value(QStringLiteral("卡号")) : number).toText());
    return settleCheckout(lng结帐ID, remark, intInsure, strAdvance, patient, done);
}

bool 门诊结算_TAVRYB(std::int32_t& lng结帐ID, Currency&, QString& str医保号, std::int16_t intInsure,
                    QString& strAdvance, std::int32_t& lng病人ID) {
    const std::optional<completion::Recorded> done =
        completion::ReportOpenCalls(QStringLiteral("门诊结算"), lng结帐ID, 0, 0);
    return settleCheckout(lng结帐ID, str医保号, intInsure, strAdvance, lng病人ID, done);
}

namespace {
// Whether the checkout holds a settlement record (or a bill's placeholder)
// that is not reversed: a checkout is settled once.
bool settledAlready(long long checkout) {
    RecordsetPtr held = OpenRecordByPara(
        QStringLiteral("Select Count(*) From 保险结算记录 A Where A.性质 = 1 And A.记录ID = [1] "
                       "And (A.发生费用金额 Is Null Or A.发生费用金额 > 0) And Not Exists ("
                       "Select 1 From 保险结算记录 B Where B.性质 = 1 And Nvl(B.支付顺序号, '0') = Nvl(A.支付顺序号, '0') "
                       "And B.发生费用金额 Is Not Null And B.发生费用金额 <= 0)"),
        QStringLiteral("医保接口"), Variant(checkout));
    if (!held || held->recordCount() == 0) return false;
    held->moveFirst();
    return held->value(0).toLong() > 0;
}

bool settleCheckout(std::int32_t& lng结帐ID, QString& str医保号, std::int16_t intInsure, QString& strAdvance,
                    std::int32_t& lng病人ID, const std::optional<completion::Recorded>& done) {
    const long long patient = lng病人ID;
    const QString remark = str医保号;
    gbln返回扩展 = false;

    std::optional<BillSequence> seq = withErrCenterValue([&] { return readSequence(strAdvance); });
    if (!seq) return false;
    strAdvance.clear();

    // A checkout is settled once: a record that is not reversed refuses any
    // further settlement of it before the centre is asked.
    if (settledAlready(lng结帐ID)) {
        ui::MsgBox(QStringLiteral("门诊结算失败：该结帐单已经进行过医保结算，不能重复结算。"), ui::vbExclamation,
                   gstrSysName);
        return false;
    }
    // The centre settled the checkout earlier and its hospital side was
    // given up: it is written now from the recorded reply.
    if (done) {
        const long long settledFor = done->intent.patient != 0 ? done->intent.patient : patient;
        completion::CallClaim claim;
        if (claim.take(lng结帐ID, 0, 0) != callclaims::Outcome::Claimed) return false;
        QString meanwhile;
        const bool written = writeSettlement(lng结帐ID, intInsure, settledFor, done->intent.serial, remark, done->data,
                                             Currency::parse(done->intent.amounts).value_or(Currency()), strAdvance,
                                             done->intent, true, claim, meanwhile);
        // Written meanwhile by another desk: the checkout stands settled as
        // the centre settled it (unless the entry was closed by hand).
        if (!meanwhile.isEmpty()) return completion::CompletedElsewhere(*done, meanwhile);
        if (!written) return false;
        completion::Completed(*done);
        return true;
    }
    if (tCharge.registered.isEmpty() || tCharge.registered != gstr就诊流水号) {
        // The charge's registration succeeded and an admission on this
        // thread has since put its own serial in its place.
        const bool replaced = !tCharge.registered.isEmpty();
        ui::MsgBox(replaced ? QStringLiteral("门诊结算失败：本次收费的医保登记已被其后的入院登记替换（门诊流水号：%1），"
                                             "请重新预结算后再结算。")
                                  .arg(tCharge.registered)
                            : QStringLiteral("门诊结算失败：本次收费没有完成医保登记，请重新预结算后再结算。"),
                   ui::vbExclamation, gstrSysName);
        return false;
    }

    if (!seq->last()) {
        return withErrCenter([&] {
            // Each record is dated by its own write: a bill written after
            // midnight of 31 December belongs to the new year.
            settlement::WriteSettlementRecord(
                settlement::PlaceholderRecord(lng结帐ID, intInsure, patient, gstr就诊流水号, remark),
                kSettleTitle);
        });
    }

    if (!tCharge.presettled || tCharge.serial != gstr就诊流水号) {
        ui::MsgBox(QStringLiteral("门诊结算失败：本次收费没有完成医保预结算，请重新预结算后再结算。"), ui::vbExclamation,
                   gstrSysName);
        return false;
    }

    // The checkout is claimed for the call, checked again in the claim's
    // unit: another desk may have settled it since the read above.
    completion::CallClaim claim;
    if (claim.take(lng结帐ID, 0, 0, [&] { return !settledAlready(lng结帐ID); },
                   QStringLiteral("门诊结算失败：该结帐单已经进行过医保结算，不能重复结算。")) !=
        callclaims::Outcome::Claimed)
        return false;

    const QString serial = gstr就诊流水号;
    journal::Intent intent;
    intent.what = QStringLiteral("门诊结算");
    intent.checkout = lng结帐ID;
    intent.patient = patient;
    intent.serial = serial;
    intent.amounts = tCharge.presettledTotal.format(2);
    if (!claim.start(intent)) return false;
    // A 重试 after the error centre asked claims the checkout again, checked
    // as above: another desk may have settled it while the question stood.
    std::optional<std::optional<CentreReply>> called = withErrCenterValue(
        [&]() -> std::optional<CentreReply> {
            if (!claim.retake()) return std::nullopt;
            const QString input = QStringList{gstr医院编码, serial, gUserInfo.姓名}.join(QLatin1Char('|'));
            return callCentre(QStringLiteral("1"), input, &centre::Client::of_balancefee, &intent);
        },
        {.beforeAsk = [&] { claim.release(); }});
    // Closed when the call was not sent, else open: it may have reached the centre.
    if (!called) return false;
    // A 重试 refused: the checkout stands settled when another desk wrote
    // this very call's record meanwhile.
    if (!*called) {
        if (claim.doneElsewhere()) tCharge.presettled = false;
        return claim.doneElsewhere();
    }
    std::optional<CentreReply>& reply = *called;
    if (reply->unreadable) {
        claim.release();
        reportUnknown(QStringLiteral("结算"), serial);
        return false;
    }
    if (!reply->ok) {
        claim.release();
        journal::complete(intent, QStringLiteral("拒绝：") + reply->message);
        ui::MsgBox(QStringLiteral("门诊结算失败:") + reply->message, ui::vbCritical, kCentreTitle);
        return false;
    }
    // The centre has settled: the charge is no longer pending, and its reply
    // is kept before anything is written on the hospital side (a log that
    // cannot be written does not stop the hospital's writes).
    tCharge.presettled = false;
    journal::logAccepted(QStringLiteral("门诊结算：结帐ID=%1|流水号=%2|%3")
                             .arg(QString::number(lng结帐ID), serial, reply->data),
                         serial, [&] { claim.release(); });

    QString meanwhile;
    const bool written = writeSettlement(lng结帐ID, intInsure, patient, serial, remark, reply->data,
                                         tCharge.presettledTotal, strAdvance, intent, false, claim, meanwhile);
    if (!meanwhile.isEmpty()) {
        return completion::WrittenElsewhere(intent, meanwhile);
    }
    if (!written) return false;
    journal::recorded(intent);

    gstrHospId.clear();
    gstr结算附加.clear();
    clearLines();

    // The print data does not change the result.
    Variant printed;
    std::size_t nextLine = 0;
    withErrCenter([&] { storePrintLines(lng结帐ID, patient, printed, nextLine); });
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
bool 门诊结算冲销_TAVRYB(std::int32_t& lngStlID, bool, std::int16_t intInsure, QString&) {
    // Another desk's open call on the checkout is told before anything else.
    completion::ReportOpenCalls(QStringLiteral("门诊冲销"), lngStlID, 0, 0);
    // Neither the payment lookup nor the reads below catch errors: they reach the host.
    RecordsetPtr pay = OpenRecordByPara(
        QStringLiteral("Select 病人ID, 冲预交, 结算方式 From 病人预交记录 Where 结帐ID = [1]"),
        QStringLiteral("门诊退费"), Variant(lngStlID));
    if (!pay || pay->recordCount() == 0) {
        ui::MsgBox(kNoInsurancePayment, ui::vbExclamation, gstrSysName);
        return true;
    }
    gbln返回扩展 = false;

    // The checkout the reversal record belongs to: the newest checkout of the
    // bills of this one (the refund's, when the host has refunded them).
    RecordsetPtr checkouts = OpenRecordByPara(
        QStringLiteral("Select Distinct A.结帐ID From 病人费用记录 A, 病人费用记录 B "
                       "Where A.NO = B.NO And A.记录性质 = B.记录性质 And B.结帐ID = [1] And A.结帐ID Is Not Null "
                       "Order By A.结帐ID Desc"),
        kReverseTitle, Variant(lngStlID));
    if (!checkouts || checkouts->recordCount() == 0)
        throw Error(QStringLiteral("结帐单[%1]没有费用记录").arg(lngStlID), err::NoCurrentRecord);
    checkouts->moveFirst();
    const long long recordCheckout = checkouts->value(0).toLong();
    Variant::Array related;
    for (; !checkouts->eof(); checkouts->moveNext()) related.push_back(checkouts->value(0));
    related.push_back(Variant(lngStlID));

    // The original outpatient settlement of the checkout: a settled record
    // before a placeholder, never a reversal (a negative or zero total).
    grsTmp = OpenRecordByPara(
        QStringLiteral("Select * From 保险结算记录 Where 记录ID = [1] And 性质 = 1 "
                       "And (发生费用金额 Is Null Or 发生费用金额 > 0) "
                       "Order By Case When 发生费用金额 Is Null Then 1 Else 0 End, 结算时间"),
        kReverseTitle, Variant(lngStlID));
    if (!grsTmp || grsTmp->recordCount() == 0)
        throw Error(QStringLiteral("结帐单[%1]没有医保结算记录").arg(lngStlID), err::NoCurrentRecord);
    grsTmp->moveFirst();
    const Variant storedSerial = grsTmp->value(QStringLiteral("支付顺序号"));
    const bool settled = !StoredText(grsTmp->value(QStringLiteral("发生费用金额"))).isEmpty();

    // Whether the checkout's settlement is reversed already (the record of
    // the reversal belongs to one of the related checkouts).
    const auto reversedAlready = [&] {
        QStringList markers;
        for (std::size_t i = 0; i < related.size(); ++i) markers << QStringLiteral("[2]");
        RecordsetPtr reversals = OpenRecordByPara(
            QStringLiteral("Select Count(*) From 保险结算记录 Where 性质 = 1 And 记录ID In (%1) "
                           "And Nvl(支付顺序号, '0') = [1] And 发生费用金额 Is Not Null And 发生费用金额 <= 0")
                .arg(markers.join(QLatin1Char(','))),
            kReverseTitle, Variant(StoredText(storedSerial, QStringLiteral("0"))), Variant(related));
        if (!reversals || reversals->recordCount() == 0) return false;
        reversals->moveFirst();
        return reversals->value(0).toLong() > 0;
    };
    const QString reversedText = QStringLiteral("该结帐单的医保结算已经冲销，不能再次冲销。");
    if (reversedAlready()) {
        ui::MsgBox(reversedText, ui::vbExclamation, gstrSysName);
        return false;
    }

    const long long patient = grsTmp->value(QStringLiteral("病人ID")).isNothing()
                                  ? 0
                                  : grsTmp->value(QStringLiteral("病人ID")).toLong();
    // The reversal record, from the settlement as read: another call on this
    // thread may read into grsTmp while this one waits at a question.  Its
    // year is taken by the write itself, on each attempt.
    const settlement::RecordArgs record = settlement::OutpatientReversalRecord(recordCheckout, intInsure, patient, *grsTmp);
    QString serial;
    journal::Intent intent;
    // The centre reversed the checkout earlier and its hospital side was
    // given up: it is written now, without calling the centre again.
    std::optional<completion::Recorded> done;
    // The centre refused because it reversed the checkout already, for a
    // call whose reply never reached this hospital: written on the
    // operator's word.
    completion::AlreadyDone onWord;
    completion::CallClaim claim;
    if (settled) {
        if (storedSerial.isNothing())
            throw Error(QStringLiteral("结帐单[%1]的医保结算记录没有支付顺序号").arg(lngStlID), err::TypeMismatch);
        serial = TruncZero(storedSerial.toText());
        done = completion::AcceptedCall(QStringLiteral("门诊冲销"), lngStlID, 0, 0, serial);
        // The checkout is claimed for the call (or its completion), checked
        // again in the claim's unit.
        // A completion's unit looks for its record itself.
        if (claim.take(lngStlID, 0, 0, [&] { return done.has_value() || !reversedAlready(); }, reversedText) !=
            callclaims::Outcome::Claimed)
            return false;
    }
    if (settled && !done) {
        intent.what = QStringLiteral("门诊冲销");
        intent.checkout = lngStlID;
        intent.patient = patient;
        intent.serial = serial;
        intent.amounts = StoredText(grsTmp->value(QStringLiteral("发生费用金额")));
        if (!claim.start(intent)) return false;
        const QString input = QStringList{gstr医院编码, serial, gUserInfo.姓名}.join(QLatin1Char('|'));
        const CentreReply r = callCentre(QStringLiteral("-1"), input, &centre::Client::of_balancefee, &intent);
        if (r.unreadable) {
            claim.release();
            reportUnknown(QStringLiteral("冲销"), serial);
            return false;
        }
        if (!r.ok) {
            claim.release();
            journal::complete(intent, QStringLiteral("拒绝：") + r.message);
            onWord = completion::AskAlreadyDone(QStringLiteral("门诊冲销"), lngStlID, 0, 0, serial, r.message);
            if (onWord.word == completion::OperatorWord::NotAsked)
                ui::MsgBox(QStringLiteral("门诊冲销失败:") + r.message, ui::vbCritical, kCentreTitle);
            if (onWord.word != completion::OperatorWord::Yes) return false;
        } else {
            journal::logAccepted(
                QStringLiteral("门诊冲销：结帐ID=%1|流水号=%2|%3").arg(QString::number(lngStlID), serial, r.data),
                serial, [&] { claim.release(); });
        }
    }
    // The call whose record is written: the one completed, the one the
    // operator confirmed, or this desk's own.
    const journal::Intent& call = done                                          ? done->intent
                                  : onWord.word == completion::OperatorWord::Yes ? onWord.entry
                                                                                 : intent;

    // The unit first looks again whether another desk has written the
    // reversal since the reads above (while this desk waited on a lock or a
    // question, another desk may have completed the call from the trace).
    QString meanwhile;
    const auto writeReversal = [&] {
        UnitOfWork unit(gcnOracle);
        if (settled) meanwhile = completion::WrittenMeanwhile(call);
        if (meanwhile.isEmpty()) settlement::WriteSettlementRecord(record, kSettleTitle);
        claim.releaseInUnit();
        unit.commit();
        claim.released();
    };
    if (!settled) {
        writeReversal();  // no centre call: an error reaches the host
        return true;
    }
    // The centre has reversed: the record goes under the error centre, whose
    // 重试 writes it again; given up, the operator is told what the centre
    // holds and the intent stays open for the next reversal to complete.
    if (!withErrCenter(writeReversal,
                       {.saveErrLog = true, .rollback = false,
                        .beforeGiveUp = [&](const kv::Error& e) { reportHalfDone(QStringLiteral("冲销"), serial, e); },
                        .beforeAsk = [&] { claim.release(); }}))
        return false;
    // Written meanwhile by another desk: the checkout stands reversed.
    if (!meanwhile.isEmpty()) {
        return done ? completion::CompletedElsewhere(*done, meanwhile) : completion::WrittenElsewhere(call, meanwhile);
    }
    if (done) {
        completion::Completed(*done);
    } else {
        if (onWord.word == completion::OperatorWord::Yes)
            completion::CompletedOnWord(onWord);
        else
            journal::recorded(intent);
        ui::MsgBox(QStringLiteral("冲销成功！"), ui::vbInformation, gstrSysName);
    }
    return true;
}

}  // namespace kv
