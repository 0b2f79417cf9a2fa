#include "state.h"

#include "platform/core/error.h"
#include "platform/core/process.h"

#include <QDateTime>
#include <sqlite3.h>

namespace kv::ruralsim {

namespace {

// Code for every state failure other than a database held by another connection.
constexpr long kStateError = 5410;

// IF NOT EXISTS lets an existing file keep its data. persons, catalogue and fee_details fill seq
// themselves from max+1, while received_catalogue and journal use AUTOINCREMENT.
const char* const kTables = R"(
CREATE TABLE IF NOT EXISTS persons (personId TEXT PRIMARY KEY, familyId TEXT, mediNum TEXT, holderName TEXT,
  name TEXT, idCard TEXT, sex TEXT, address TEXT, status TEXT, seq INTEGER);
CREATE TABLE IF NOT EXISTS catalogue (diseaseId TEXT PRIMARY KEY, diseaseName TEXT, pinyinCode TEXT, seq INTEGER);
CREATE TABLE IF NOT EXISTS received_catalogue (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, name TEXT, nhCode TEXT);
CREATE TABLE IF NOT EXISTS disease_matches (hicd10 TEXT PRIMARY KEY, orgCode TEXT, hicdName TEXT, icdCode TEXT);
CREATE TABLE IF NOT EXISTS item_matches (type TEXT, id TEXT, name TEXT, nhCode TEXT, PRIMARY KEY (type, id));
CREATE TABLE IF NOT EXISTS stays (hospId TEXT PRIMARY KEY, hospCode TEXT, mediNum TEXT, personId TEXT, name TEXT,
  beginDate TEXT, state TEXT, settlements INTEGER);
CREATE TABLE IF NOT EXISTS fee_details (hospId TEXT, detailId TEXT, mediId TEXT, mediName TEXT, price TEXT, num TEXT,
  amount TEXT, happenDate TEXT, seq INTEGER, PRIMARY KEY (hospId, detailId));
CREATE TABLE IF NOT EXISTS journal (seq INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT, method TEXT, code INTEGER,
  version TEXT, hospitalCode TEXT, hospitalCode2 TEXT, regionCode TEXT, request TEXT, wellFormed INTEGER,
  outcome TEXT);
CREATE TABLE IF NOT EXISTS switches (target TEXT PRIMARY KEY, kind TEXT, delayMs INTEGER);
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT);
)";

// Another connection held the file past the wait.
bool heldElsewhere(sqlite3* db) {
    // The mask keeps the primary result code, so an extended busy or locked code still counts.
    const int code = sqlite3_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// `what` is the SQL text or "step", followed by SQLite's own message.
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw Error(QStringLiteral("模拟农合服务状态错误（%1）：%2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))),
                heldElsewhere(db) ? kStateLocked : kStateError, QStringLiteral("ruralsim"));
}

// Prepares and binds in the constructor; the destructor finalizes the statement, including when
// step throws.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql, const QVariantList& binds) : db_(db) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK) fail(db, sql);
        // Parameters are 1-based. A null QVariant binds NULL, Int and LongLong bind integers, and
        // everything else binds its toString text.
        for (int i = 0; i < binds.size(); ++i) {
            const QVariant& v = binds[i];
            int rc;
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt_, i + 1);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                rc = sqlite3_bind_int64(stmt_, i + 1, v.toLongLong());
            } else {
                const QByteArray b = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the text, since `b` dies at the end of this
                // branch.
                rc = sqlite3_bind_text(stmt_, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) fail(db, sql);
        }
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    // Returns true per row and false at the end. Any other result, such as a constraint violation,
    // throws.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, QStringLiteral("step"));
    }
    // NULL columns come back as null QStrings, which read as empty. journal() relies on that for a
    // missing code.
    QStringList row() const {
        QStringList r;
        const int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            r << (t ? QString::fromUtf8(t, sqlite3_column_bytes(stmt_, i)) : QString());
        }
        return r;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Expects the nine columns in kPersonColumns order; seq is not selected.
Person toPerson(const QStringList& r) {
    return Person{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]};
}
const QString kPersonColumns =
    QStringLiteral("personId, familyId, mediNum, holderName, name, idCard, sex, address, status");

}  // namespace

State::State(const QString& path, int busyTimeoutMs) {
    // The state holds names and identity-card numbers: a new file is the owner's only.
    createOwnerOnly(path);
    // An empty path gives a private in-memory database, which the seeded check below always finds
    // empty.
    const QByteArray file = path.isEmpty() ? QByteArrayLiteral(":memory:") : path.toUtf8();
    // FULLMUTEX serializes use of the connection from several threads.
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, so its message is read before it is closed.
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(QStringLiteral("模拟农合服务状态文件无法打开：%1 %2").arg(path, why), kStateError,
                    QStringLiteral("ruralsim"));
    }
    // A second process (kvhost rural …) may write while the service reads.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // A throwing constructor never runs the destructor, so the handle is closed here before
    // rethrowing.
    try {
        createTables();
        // Only the absence of the meta row triggers seeding; an existing seeded file keeps its
        // contents.
        if (query(QStringLiteral("select value from meta where name='seeded'")).empty()) reset();
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

State::~State() { sqlite3_close(db_); }

// Runs the statement to completion and discards any rows it yields.
void State::exec(const QString& sql, const QVariantList& binds) {
    Stmt s(db_, sql, binds);
    while (s.step()) {
    }
}

std::vector<QStringList> State::query(const QString& sql, const QVariantList& binds) {
    Stmt s(db_, sql, binds);
    std::vector<QStringList> rows;
    while (s.step()) rows.push_back(s.row());
    return rows;
}

void State::createTables() {
    char* msg = nullptr;
    // sqlite3_exec runs every statement of the multi-statement script, which a single prepare
    // would not.
    if (sqlite3_exec(db_, kTables, nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString why = QString::fromUtf8(msg ? msg : "");
        sqlite3_free(msg);
        throw Error(QStringLiteral("模拟农合服务状态表无法建立：%1").arg(why),
                    heldElsewhere(db_) ? kStateLocked : kStateError, QStringLiteral("ruralsim"));
    }
}

// Journal, switches and meta are cleared too. Because it opens its own transaction, calling it
// between begin() and commit() fails, as SQLite does not nest begin.
void State::reset() {
    exec(QStringLiteral("begin"));
    try {
        for (const char* t : {"persons", "catalogue", "received_catalogue", "disease_matches", "item_matches", "stays",
                              "fee_details", "journal", "switches", "meta"})
            exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        seed();
        exec(QStringLiteral("insert into meta values ('seeded', '1')"));
        exec(QStringLiteral("commit"));
    } catch (const Error&) {
        exec(QStringLiteral("rollback"));
        throw;
    }
}

void State::seed() {
    // The demo database's insured persons, each on a certificate of their
    // own (certificate = 卡号, personId = 医保号), and one family of three
    // on the certificate NH0001 for a query answered by several persons.
    const std::vector<Person> persons{
        {"YB1001", "DW0101", "K1001", "张三", "张三", "110101198104120011", "1", "东城区和平里1号", "1"},
        {"YB1002", "DW0201", "K1002", "李四", "李四", "110101196401200031", "1", "西城区新街口5号", "1"},
        {"YB1003", "DW0102", "K1003", "王五", "王五", "110101199007010022", "2", "朝阳区望京7号", "1"},
        {"YB1004", "DW0201", "K1004", "赵六", "赵六", "110101196802110051", "1", "海淀区中关村9号", "0"},
        {"NH000101", "F0001", "NH0001", "刘大山", "刘大山", "430101196502030013", "1", "沅岚县城关镇东街3号", "1"},
        {"NH000102", "F0001", "NH0001", "刘大山", "陈桂花", "430101196708150026", "2", "沅岚县城关镇东街3号", "1"},
        {"NH000103", "F0001", "NH0001", "刘大山", "刘小明", "430101199501200035", "1", "沅岚县城关镇东街3号", "1"},
    };
    // Inserted in list order, so seq runs 1 to 7.
    for (const Person& p : persons) addPerson(p);
    setCatalogue({{"A01", "伤寒", "SH"},
                  {"J00", "急性鼻咽炎", "JXBYY"},
                  {"J01", "急性鼻窦炎", "JXBDY"},
                  {"K35", "急性阑尾炎", "JXLWY"},
                  {"I10", "原发性高血压", "YFXGXY"}});
}

void State::addPerson(const Person& p) {
    // seq is max+1 computed while any old row still exists. Replacing YB1001 among seven rows
    // gives it seq 8, which moves it to the end.
    exec(QStringLiteral("insert or replace into persons values (?,?,?,?,?,?,?,?,?, "
                        "(select coalesce(max(seq),0)+1 from persons))"),
         {p.personId, p.familyId, p.mediNum, p.holderName, p.name, p.idCard, p.sex, p.address, p.status});
}

std::vector<Person> State::persons() {
    std::vector<Person> out;
    for (const auto& r : query(QStringLiteral("select %1 from persons order by seq").arg(kPersonColumns)))
        out.push_back(toPerson(r));
    return out;
}

// The certificate must match exactly after trimming, while the name is a substring filter on the
// person's own name. NH0001 with "刘" yields 刘大山 and 刘小明 but not 陈桂花.
std::vector<Person> State::findPersons(const QString& mediNum, const QString& name) {
    std::vector<Person> out;
    const QString wanted = name.trimmed();
    for (const auto& r : query(QStringLiteral("select %1 from persons where mediNum=? order by seq").arg(kPersonColumns),
                               {mediNum.trimmed()})) {
        Person p = toPerson(r);
        if (wanted.isEmpty() || p.name.contains(wanted)) out.push_back(std::move(p));
    }
    return out;
}

// Replaces the whole catalogue with seq counting from 1. A duplicate diseaseId keeps its last
// entry, at that entry's later seq.
void State::setCatalogue(const std::vector<CatalogueEntry>& entries) {
    exec(QStringLiteral("delete from catalogue"));
    int seq = 0;
    for (const auto& e : entries)
        exec(QStringLiteral("insert or replace into catalogue values (?,?,?,?)"),
             {e.diseaseId, e.diseaseName, e.pinyinCode, ++seq});
}

std::vector<CatalogueEntry> State::catalogue() {
    std::vector<CatalogueEntry> out;
    for (const auto& r : query(QStringLiteral("select diseaseId, diseaseName, pinyinCode from catalogue order by seq")))
        out.push_back({r[0], r[1], r[2]});
    return out;
}

void State::addReceivedDisease(const ReceivedDisease& d) {
    // Appends without deduplication; the autoincrement seq keeps arrival order.
    exec(QStringLiteral("insert into received_catalogue (id, name, nhCode) values (?,?,?)"), {d.id, d.name, d.nhCode});
}

std::vector<ReceivedDisease> State::receivedCatalogue() {
    std::vector<ReceivedDisease> out;
    for (const auto& r : query(QStringLiteral("select id, name, nhCode from received_catalogue order by seq")))
        out.push_back({r[0], r[1], r[2]});
    return out;
}

void State::setDiseaseMatch(const DiseaseMatch& m) {
    exec(QStringLiteral("insert or replace into disease_matches values (?,?,?,?)"),
         {m.hicd10, m.orgCode, m.hicdName, m.icdCode});
}

// The existence check comes first, because the delete alone does not tell whether a row was there.
bool State::removeDiseaseMatch(const QString& hicd10) {
    const bool had = !query(QStringLiteral("select 1 from disease_matches where hicd10=?"), {hicd10}).empty();
    exec(QStringLiteral("delete from disease_matches where hicd10=?"), {hicd10});
    return had;
}

std::vector<DiseaseMatch> State::diseaseMatches() {
    std::vector<DiseaseMatch> out;
    // orgCode is selected first to follow the field order of DiseaseMatch.
    for (const auto& r :
         query(QStringLiteral("select orgCode, hicd10, hicdName, icdCode from disease_matches order by hicd10")))
        out.push_back({r[0], r[1], r[2], r[3]});
    return out;
}

void State::setItemMatch(const ItemMatch& m) {
    exec(QStringLiteral("insert or replace into item_matches values (?,?,?,?)"), {m.type, m.id, m.name, m.nhCode});
}

bool State::removeItemMatch(const QString& type, const QString& id) {
    const bool had = !query(QStringLiteral("select 1 from item_matches where type=? and id=?"), {type, id}).empty();
    exec(QStringLiteral("delete from item_matches where type=? and id=?"), {type, id});
    return had;
}

std::vector<ItemMatch> State::itemMatches() {
    std::vector<ItemMatch> out;
    for (const auto& r : query(QStringLiteral("select type, id, name, nhCode from item_matches order by type, id")))
        out.push_back({r[0], r[1], r[2], r[3]});
    return out;
}

namespace {
Stay toStay(const QStringList& r) {
    // A NULL settlements column reads as empty, and toInt turns that into 0.
    return Stay{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7].toInt()};
}
const QString kStayColumns =
    QStringLiteral("hospId, hospCode, mediNum, personId, name, beginDate, state, settlements");
}  // namespace

std::optional<Stay> State::stay(const QString& hospId) {
    const auto rows = query(QStringLiteral("select %1 from stays where hospId=?").arg(kStayColumns), {hospId});
    if (rows.empty()) return std::nullopt;
    return toStay(rows.front());
}

std::vector<Stay> State::stays() {
    std::vector<Stay> out;
    for (const auto& r : query(QStringLiteral("select %1 from stays order by hospId").arg(kStayColumns)))
        out.push_back(toStay(r));
    return out;
}

// The whole row for a hospId is replaced, including state and settlements.
void State::putStay(const Stay& s) {
    exec(QStringLiteral("insert or replace into stays values (?,?,?,?,?,?,?,?)"),
         {s.hospId, s.hospCode, s.mediNum, s.personId, s.name, s.beginDate, s.state, s.settlements});
}

bool State::removeStay(const QString& hospId) {
    const bool had = stay(hospId).has_value();
    exec(QStringLiteral("delete from stays where hospId=?"), {hospId});
    return had;
}

void State::putFeeDetail(const FeeDetail& d) {
    // Keyed by (hospId, detailId); a resent detail replaces the old one and moves to the end of
    // the order.
    exec(QStringLiteral("insert or replace into fee_details values (?,?,?,?,?,?,?,?, "
                        "(select coalesce(max(seq),0)+1 from fee_details))"),
         {d.hospId, d.detailId, d.mediId, d.mediName, d.price, d.num, d.amount, d.happenDate});
}

int State::removeFeeDetails(const QString& hospId, const QString& detailId) {
    // detailId "all", trimmed and in any case (e.g. " ALL "), removes every detail of the stay.
    // Otherwise the trimmed detailId must match; hospId is used untrimmed.
    const bool all = detailId.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
    const QString where = all ? QStringLiteral("hospId=?") : QStringLiteral("hospId=? and detailId=?");
    const QVariantList binds = all ? QVariantList{hospId} : QVariantList{hospId, detailId.trimmed()};
    // count(*) always yields exactly one row, taken before the delete as the number removed.
    const int n = query(QStringLiteral("select count(*) from fee_details where ") + where, binds).front()[0].toInt();
    exec(QStringLiteral("delete from fee_details where ") + where, binds);
    return n;
}

std::vector<FeeDetail> State::feeDetails(const QString& hospId) {
    std::vector<FeeDetail> out;
    const QString sql = QStringLiteral(
        "select hospId, detailId, mediId, mediName, price, num, amount, happenDate from fee_details%1 order by seq");
    // An empty hospId lists the details of every stay.
    const auto rows = hospId.isEmpty() ? query(sql.arg(QString()))
                                       : query(sql.arg(QStringLiteral(" where hospId=?")), {hospId});
    for (const auto& r : rows) out.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]});
    return out;
}

qint64 State::addJournal(const JournalEntry& e) {
    // An entry without a time is stamped with the current local time, to milliseconds.
    const QString at = e.at.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                      : e.at;
    exec(QStringLiteral("insert into journal (at, method, code, version, hospitalCode, hospitalCode2, regionCode, "
                        "request, wellFormed, outcome) values (?,?,?,?,?,?,?,?,?,?)"),
         {at, e.method, e.code < 0 ? QVariant() : QVariant(e.code), e.version, e.hospitalCode, e.hospitalCode2,
          e.regionCode, e.request, e.wellFormed ? 1 : 0, e.outcome});
    // journal.seq is an INTEGER PRIMARY KEY, so the last rowid is the new entry's seq.
    return sqlite3_last_insert_rowid(db_);
}

std::vector<JournalEntry> State::journal() {
    std::vector<JournalEntry> out;
    for (const auto& r : query(QStringLiteral("select seq, at, method, code, version, hospitalCode, hospitalCode2, "
                                              "regionCode, request, wellFormed, outcome from journal order by seq"))) {
        JournalEntry e;
        e.seq = r[0].toLongLong();
        e.at = r[1];
        e.method = r[2];
        // A NULL code arrives as empty text.
        e.code = r[3].isEmpty() ? -1 : r[3].toInt();
        e.version = r[4];
        e.hospitalCode = r[5];
        e.hospitalCode2 = r[6];
        e.regionCode = r[7];
        e.request = r[8];
        e.wellFormed = r[9] == QLatin1String("1");
        e.outcome = r[10];
        out.push_back(std::move(e));
    }
    return out;
}

void State::setSwitch(const Switch& s) {
    // An unknown kind is refused before anything is written.
    if (!kSwitchKinds.contains(s.kind))
        throw Error(QStringLiteral("未知的故障开关：%1").arg(s.kind), kStateError, QStringLiteral("ruralsim"));
    // One switch per target; setting a target again replaces its kind and delay.
    exec(QStringLiteral("insert or replace into switches values (?,?,?)"), {s.target, s.kind, s.delayMs});
}

void State::clearSwitch(const QString& target) {
    // An empty target removes every switch.
    if (target.isEmpty())
        exec(QStringLiteral("delete from switches"));
    else
        exec(QStringLiteral("delete from switches where target=?"), {target});
}

std::vector<Switch> State::switches() {
    std::vector<Switch> out;
    for (const auto& r : query(QStringLiteral("select target, kind, delayMs from switches order by target")))
        out.push_back({r[0], r[1], r[2].toInt()});
    return out;
}

// The first match wins. For ncmsAction with code 123 and switches on both "123" and "ncmsAction",
// the "123" switch applies. A code below 0 checks only the method and "*".
std::optional<Switch> State::switchFor(const QString& method, int code) {
    QStringList targets;
    if (code >= 0) targets << QString::number(code);
    targets << method << QStringLiteral("*");
    for (const QString& t : targets) {
        const auto rows = query(QStringLiteral("select target, kind, delayMs from switches where target=?"), {t});
        if (!rows.empty()) return Switch{rows[0][0], rows[0][1], rows[0][2].toInt()};
    }
    return std::nullopt;
}

}  // namespace kv::ruralsim
