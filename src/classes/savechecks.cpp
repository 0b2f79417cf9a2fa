#include "savechecks.h"

#include <QComboBox>

#include "classwindow.h"
#include "platform/ui/formbase.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::classes {

QString ListedCentre(long centre) {
    frm医保类别* w = frm医保类别::instance();
    if (!w) return QString();
    QComboBox* combo = w->cmb中心();
    const int i = combo->findData(qlonglong(centre));
    return i < 0 ? QString() : combo->itemText(i);
}

QString GoneOwner(const SaveOwner& o, const QString& title) {
    const Variant cls(qlonglong(o.cls));
    if (!StillExists(QStringLiteral("select 序号 from 保险类别 where 序号=[1]"), title, {cls}))
        return DeletedByOtherDesk(QStringLiteral("医保类别[") + QString::number(o.cls) + u']');
    if (o.centre >= 0) {
        const Variant centre(qlonglong(o.centre));
        const bool there =
            StillExists(QStringLiteral("select 序号 from 保险中心目录 where 险类=[1] and 序号=[2]"), title, {cls, centre}) ||
            (o.centre == 0 &&
             StillExists(QStringLiteral("select 序号 from 保险类别 where 序号=[1] and nvl(具有中心,0)<>1"), title, {cls}));
        if (!there) {
            const QString caption = o.centreCaption.isEmpty() ? QString::number(o.centre) : o.centreCaption;
            return DeletedByOtherDesk(QStringLiteral("医保中心[") + caption + u']');
        }
    }
    if (o.group > 0 &&
        !StillExists(QStringLiteral("select 序号 from 保险人群 where 险类=[1] and 序号=[2]"), title,
                     {cls, Variant(qlonglong(o.group))}))
        return DeletedByOtherDesk(QStringLiteral("保险人群[") + o.groupName + u']');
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

void TellChanged(QWidget* editor, const QString& what) {
    ui::MsgBox(ChangedByOtherDesk(what), ui::vbExclamation, gstrSysName, editor);
}

}  // namespace kv::classes
