/*
 * Builds and reads the "|" and "||" joined strings. Each field is made safe through
 * FullWidthSeparators, so splitItems can step through the parts by the fixed field count.
 */
#include "correctionstrings.h"

#include "shared/texthelpers.h"

namespace kv::correction {

QString fieldText(const QString& value, QStringView separators) {
    return FullWidthSeparators(value, separators);
}

QString joinItem(const QStringList& fields) {
    QStringList safe;
    safe.reserve(fields.size());
    for (const QString& f : fields) safe << fieldText(f);
    return safe.join(u'|');
}

QString joinItems(const QStringList& items) {
    return items.join(QStringLiteral("||"));
}

std::vector<QStringList> splitItems(const QString& text, int fields) {
    std::vector<QStringList> out;
    if (text.isEmpty() || fields < 1) return out;
    const QStringList parts = text.split(u'|');
    // Fields of one item, then the empty text between the two bars of "||".
    for (qsizetype i = 0; i < parts.size(); i += fields + 1) {
        QStringList item = parts.mid(i, fields);
        while (item.size() < fields) item << QString();
        out.push_back(item);
    }
    return out;
}

bool itemNames(const QStringList& item, int i, const QStringList& stored, const QString& name) {
    if (i >= 0 && i < stored.size()) return stored[i] == name;
    // Without a stored name, the first field is compared with the name's safe form, the form
    // joinItem wrote.
    return item.value(0) == fieldText(name);
}

QString itemName(const QStringList& item, int i, const QStringList& stored) {
    return stored.value(i, item.value(0));
}

std::optional<QString> separatorRefusal(const QStringList& methods) {
    for (const QString& m : methods)
        if (m.contains(u'|'))
            return QStringLiteral("结算方式[") + m + QStringLiteral("]的名称含有“|”，不能校正，请先修改结算方式名称。");
    return std::nullopt;
}

}  // namespace kv::correction
