/*
 * Keeps the account window's per-thread state and the settings behind it. CheckInitInsure runs the
 * insurance class's start-up through the class members and caches the result per class, so each
 * class starts at most once per thread. ValidStoredFields reads the stored extra identity fields
 * and keeps only the names that the chooser query still returns.
 */
#include "accountstate.h"

#include "accountsql.h"
#include "classmembers.h"
#include "platform/settings/registry.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::accounts {

AccountWindowState& WindowState() {
    // Because the state is thread_local, each calling thread gets its own copy, created on its
    // first call and kept for the thread's life.
    thread_local AccountWindowState state;
    return state;
}

bool CheckInitInsure(std::int16_t intInsure) {
    auto& cache = WindowState().mcol初始化;
    const auto it = cache.find(intInsure);
    if (it != cache.end()) return it->second;
    bool ok = false;
    try {
        ok = Members().InitInsure(intInsure);
    } catch (const kv::Error&) {
        ok = false;
    }
    cache[intInsure] = ok;
    return ok;
}

QString FieldsSection() {
    return QStringLiteral("私有模块\\") + gstrDbUser + u'\\' + ProductName() + QStringLiteral("\\frm医保帐户");
}

QString ReadStoredFields() {
    return registry::GetSetting(QStringLiteral("KAVLOR"), FieldsSection(), QStringLiteral("补充字段"), QString());
}

void SaveStoredFields(const QString& value) {
    registry::SaveSetting(QStringLiteral("KAVLOR"), FieldsSection(), QStringLiteral("补充字段"), value);
}

QStringList OfferedColumns() {
    RecordsetPtr rs;
    OpenRecord(rs, QStringLiteral("自定义身份信息"), ChooserColumnsSql({}));
    QStringList names;
    if (rs->recordCount() > 0) rs->moveFirst();
    while (!rs->eof()) {
        names << rs->value(0).toText();
        rs->moveNext();
    }
    return names;
}

QStringList ValidStoredFields() {
    const QStringList stored = StoredFieldNames(ReadStoredFields());
    // When nothing is stored, the chooser query is not run at all.
    if (stored.isEmpty()) return {};
    const QStringList offered = OfferedColumns();
    QStringList out;
    // Stored order is kept, and names that are not offered or are repeated are dropped. For
    // example, stored a,x,a with offered a,b gives just a.
    for (const QString& n : stored)
        if (offered.contains(n) && !out.contains(n)) out << n;
    return out;
}

}  // namespace kv::accounts
