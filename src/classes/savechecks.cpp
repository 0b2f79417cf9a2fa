#include "savechecks.h"

#include <QComboBox>

#include "classwindow.h"
#include "platform/ui/listview.h"
#include "platform/ui/formbase.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::classes {

QString ListedCentre(long centre) {
    frm医保类别* w = frm医保类别::instance();
    if (!w) return QString();
    QComboBox* combo = w->cmb中心();
    const int i = combo->findData(qlonglong(centre));
    return i < 0 ? QString() : combo->itemText(i);
}

QString ListedClass(long cls) {
    frm医保类别* w = frm医保类别::instance();
    if (!w) return QString();
    ListView* list = w->lvwKind_S();
    const int i = list->indexOfKey(QStringLiteral("K") + QString::number(cls));
    return i < 0 ? QString() : list->text(i);
}

SaveOwner ListedOwner(long cls, long centre) {
    SaveOwner owner{cls, centre, centre >= 0 ? ListedCentre(centre) : QString()};
    owner.className = ListedClass(cls);
    return owner;
}

namespace {

// Inside the caller's transaction: the texts of the row `statement` finds,
// locked, as the window shows them (StoredText), each as a list; nothing
// when the row is gone.
std::optional<QStringList> storedRow(const QString& statement, const QString& title, const std::vector<Variant>& values) {
    if (!StillExists(statement, title, values)) return std::nullopt;
    RecordsetPtr rs = OpenRecordByParaList(statement, title, values);
    QStringList texts;
    for (int f = 0; f < rs->fieldCount(); ++f) texts << StoredText(rs->value(f));
    return texts;
}

}  // namespace

QString GoneOwner(const SaveOwner& o, const QString& title) {
    const Variant cls(qlonglong(o.cls));
    const QString className = QStringLiteral("医保类别[") + QString::number(o.cls) + u']';
    const auto clsRow =
        storedRow(QStringLiteral("select 名称,nvl(具有中心,0) from 保险类别 where 序号=[1]"), title, {cls});
    if (!clsRow) return DeletedByOtherDesk(className);
    if (!o.className.isEmpty() && clsRow->value(0) != o.className) return ChangedByOtherDesk(className);
    if (o.centre >= 0 && !(o.centre == 0 && clsRow->value(1) != QLatin1String("1"))) {
        // Centre 0 of a class without several centres is the class's own.
        const auto row = storedRow(QStringLiteral("select 编码,名称 from 保险中心目录 where 险类=[1] and 序号=[2]"),
                                   title, {cls, Variant(qlonglong(o.centre))});
        const QString caption = QStringLiteral("医保中心[") +
                                (o.centreCaption.isEmpty() ? QString::number(o.centre) : o.centreCaption) + u']';
        if (!row) return DeletedByOtherDesk(caption);
        if (o.centreAsListed && !o.centreCaption.isEmpty() && row->join(u'.') != o.centreCaption)
            return ChangedByOtherDesk(caption);
    }
    if (o.group > 0) {
        const auto row = storedRow(QStringLiteral("select 名称 from 保险人群 where 险类=[1] and 序号=[2]"), title,
                                   {cls, Variant(qlonglong(o.group))});
        const QString caption = QStringLiteral("保险人群[") + o.groupName + u']';
        if (!row) return DeletedByOtherDesk(caption);
        if (!o.groupName.isEmpty() && row->value(0) != o.groupName) return ChangedByOtherDesk(caption);
    }
    return QString();
}

QString NotAsAsked(const SaveOwner& asked, const QString& title) {
    const Variant cls(qlonglong(asked.cls));
    const QString classWhat = QStringLiteral("医保类别[") + QString::number(asked.cls) + u']';
    const auto clsRow = storedRow(QStringLiteral("select 名称 from 保险类别 where 序号=[1]"), title, {cls});
    if (!clsRow) return DeletedByOtherDesk(classWhat);
    if (clsRow->value(0) != asked.className) return ChangedByOtherDesk(classWhat);
    if (asked.centre < 0) return QString();
    const auto row = storedRow(QStringLiteral("select 编码,名称 from 保险中心目录 where 险类=[1] and 序号=[2]"), title,
                               {cls, Variant(qlonglong(asked.centre))});
    // The centre is named by its 编码 as the window listed it.
    const QString listed = asked.centreCaption;
    const QString code = row && listed.startsWith(row->value(0) + u'.') ? row->value(0) : listed.section(u'.', 0, 0);
    const QString centreWhat = QStringLiteral("医保中心[") + code + u']';
    if (!row) return DeletedByOtherDesk(centreWhat);
    if (row->join(u'.') != listed) return ChangedByOtherDesk(centreWhat);
    return QString();
}

SaveCheck RunSave(const SaveOwner& owner, const LoadedRows& rows, const QString& title, QString& gone,
                  const std::function<void()>& write) {
    const UnitEnd end = inUnitOfWork([&] {
        gone = GoneOwner(owner, title);
        if (!gone.isEmpty() || !rows.unchanged(title)) return false;
        write();
        return true;
    });
    switch (end) {
    case UnitEnd::Committed:
        return SaveCheck::Saved;
    case UnitEnd::Refused:
        return gone.isEmpty() ? SaveCheck::Changed : SaveCheck::Gone;
    case UnitEnd::GaveUp:
        break;
    }
    return SaveCheck::Failed;
}

void CloseOnGoneOwner(ui::FormDialog& editor, const QString& message) {
    ui::MsgBox(message, ui::vbExclamation, gstrSysName, &editor);
    // The save that found it holds the editor: it closes once that has ended.
    ui::WorkInProgress::atEnd(&editor, [&editor] {
        editor.reject();
        if (frm医保类别* w = frm医保类别::instance()) w->Fill类别();
    });
}

void TellGone(const QString& message) {
    frm医保类别* w = frm医保类别::instance();
    ui::MsgBox(message, ui::vbExclamation, gstrSysName, w);
    if (w) w->Fill类别();
}

void TellChanged(QWidget* editor, const QString& what) {
    ui::MsgBox(ChangedByOtherDesk(what), ui::vbExclamation, gstrSysName, editor);
}

}  // namespace kv::classes
