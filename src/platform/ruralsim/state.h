#pragma once
// The simulated rural-scheme service's state: the scheme's persons, the
// disease catalogue it serves and the one it received, disease and item
// matches, stays, fee details, the failure switches and the journal of every
// call.  Kept in SQLite: in memory for tests, in a file of its own for
// kvhost (never the host's database).  Not thread-safe: the service guards it.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

struct sqlite3;

namespace kv::ruralsim {

struct Person {
    QString personId, familyId, mediNum, holderName, name, idCard, sex, address, status;
};

struct CatalogueEntry {
    QString diseaseId, diseaseName, pinyinCode;
};

// A row of the whole-catalogue upload (business 126) as received.
struct ReceivedDisease {
    QString id, name, nhCode;
};

struct DiseaseMatch {
    QString orgCode, hicd10, hicdName, icdCode;
};

struct ItemMatch {
    QString type, id, name, nhCode;
};

struct Stay {
    QString hospId, hospCode, mediNum, personId, name, beginDate;
    QString state;          // 登记 (registered), 已结算 (virtually settled)
    int settlements = 0;    // virtual settlements answered (402)
};

struct FeeDetail {
    QString hospId, detailId, mediId, mediName, price, num, amount, happenDate;
};

struct JournalEntry {
    qint64 seq = 0;
    QString at;             // yyyy-MM-dd HH:mm:ss.zzz
    QString method;
    int code = -1;          // business code of ncmsAction, -1 for the other methods
    QString version;        // ncmsAction only
    QString hospitalCode, hospitalCode2, regionCode;
    QString request;        // the request text exactly as received
    bool wellFormed = false;
    QString outcome;        // what the service answered (status and detail, or the switch)
};

// How the service misbehaves for a target: a business code ("123"), a
// method name ("uploadDiseaseMatch") or "*" (every call).
struct Switch {
    QString target;
    QString kind;           // see kSwitchKinds
    int delayMs = 0;        // kind "delay"
};

// status "false", status "FALSE", an empty status, no status element, a
// detail without 成功, a SOAP fault, an answer later than the client waits,
// a result that is not XML, the connection closed without an answer; and,
// once each (the switch goes as it fires): the call carried out and its
// answer lost (the connection closed: a client's resend is answered
// afresh), the call carried out and the service killed before it answers
// (nothing listens until RuralService::restart()).
inline const QStringList kSwitchKinds{QStringLiteral("false"),   QStringLiteral("FALSE"), QStringLiteral("empty"),
                                      QStringLiteral("missing"), QStringLiteral("refuse"), QStringLiteral("fault"),
                                      QStringLiteral("delay"),   QStringLiteral("nonxml"), QStringLiteral("stopped"),
                                      QStringLiteral("lost"),    QStringLiteral("killed")};

// How long a statement waits for another connection's lock on the state
// file: as long as a desk's statement waits for another desk's on the host's.
inline constexpr int kBusyTimeoutMs = 5000;
// The error number of a statement that met the state file held by another
// connection (its write lock) past that wait; every other failure of the
// state is numbered kv's 5410.
inline constexpr long kStateLocked = 5411;

class State {
public:
    // "" keeps the state in memory; a path opens (creating and seeding) that
    // file, each statement waiting `busyTimeoutMs` for another connection's
    // lock.
    explicit State(const QString& path = QString(), int busyTimeoutMs = kBusyTimeoutMs);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Empties everything (journal and switches included) and seeds the demo data.
    void reset();

    // One call's changes as a unit.
    void begin() { exec(QStringLiteral("begin immediate")); }
    void commit() { exec(QStringLiteral("commit")); }
    void rollback() { exec(QStringLiteral("rollback")); }

    void addPerson(const Person& p);
    std::vector<Person> persons();
    // Persons of a certificate; a non-blank name keeps those whose name contains it.
    std::vector<Person> findPersons(const QString& mediNum, const QString& name);

    void setCatalogue(const std::vector<CatalogueEntry>& entries);
    std::vector<CatalogueEntry> catalogue();

    void addReceivedDisease(const ReceivedDisease& d);
    std::vector<ReceivedDisease> receivedCatalogue();

    void setDiseaseMatch(const DiseaseMatch& m);
    bool removeDiseaseMatch(const QString& hicd10);
    std::vector<DiseaseMatch> diseaseMatches();

    void setItemMatch(const ItemMatch& m);
    bool removeItemMatch(const QString& type, const QString& id);
    std::vector<ItemMatch> itemMatches();

    std::optional<Stay> stay(const QString& hospId);
    std::vector<Stay> stays();
    void putStay(const Stay& s);
    bool removeStay(const QString& hospId);

    void putFeeDetail(const FeeDetail& d);
    // detailId "all" removes every detail of the stay; returns how many went.
    int removeFeeDetails(const QString& hospId, const QString& detailId);
    std::vector<FeeDetail> feeDetails(const QString& hospId = QString());

    qint64 addJournal(const JournalEntry& e);
    std::vector<JournalEntry> journal();

    void setSwitch(const Switch& s);
    void clearSwitch(const QString& target);   // "" clears every switch
    std::vector<Switch> switches();
    // The switch of a call: its business code's, else its method's, else "*".
    std::optional<Switch> switchFor(const QString& method, int code);

private:
    void exec(const QString& sql, const QVariantList& binds = {});
    std::vector<QStringList> query(const QString& sql, const QVariantList& binds = {});
    void createTables();
    void seed();

    sqlite3* db_ = nullptr;
};

}  // namespace kv::ruralsim
