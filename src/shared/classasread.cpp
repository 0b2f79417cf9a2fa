/*
 * Checks that an insurance class is still stored as a window read it. The class's number is tested
 * first. Only when a 名称 was read is it read again and compared, so "deleted" and "changed" stay
 * distinct refusals.
 */
#include "classasread.h"

#include "database.h"
#include "loadedrows.h"
#include "texthelpers.h"

namespace kv {

namespace {

const QString kClassName = QStringLiteral("select 名称 from 保险类别 where 序号=[1]");

}  // namespace

QString ClassNotAsRead(long cls, const std::optional<QString>& name, const QString& title) {
    const QString named = QStringLiteral("医保类别[") + QString::number(cls) + u']';
    const std::vector<Variant> key{Variant(qlonglong(cls))};
    // A number that is gone outranks a changed 名称. With no name given, existence alone decides.
    if (!StillExists(kClassName, title, key)) return DeletedByOtherDesk(named);
    if (!name) return QString();
    RecordsetPtr rs = OpenRecordByParaList(kClassName, title, key);
    return !rs->eof() && StoredText(rs->value(0)) == *name ? QString() : ChangedByOtherDesk(named);
}

std::optional<QString> ReadClassName(long cls, const QString& title) {
    RecordsetPtr rs = OpenRecordByParaList(kClassName, title, {Variant(qlonglong(cls))});
    if (rs->eof()) return std::nullopt;
    return StoredText(rs->value(0));
}

}  // namespace kv
