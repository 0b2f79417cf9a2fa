/*
 * Checks run around an editor's save, and the reactions to their outcome. RunSave opens a unit of
 * work and asks GoneOwner whether the class, centre and group saved against still stand as the
 * class window listed them. It then checks that the loaded rows are unchanged, and only then calls
 * the writer; its result is Saved, Gone, Changed or Failed. The Listed helpers read captions from
 * the class window, giving empty text when the window or the item is absent.
 */
#include "savechecks.h"

#include <QComboBox>

#include "classwindow.h"
#include "platform/ui/listview.h"
#include "platform/ui/formbase.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/trace/callclaims.h"
#include "shared/classasread.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::classes {

QString ListedCentre(long centre) {
    frm医保类别* w = frm医保类别::instance();
    if (!w) return QString();
    QComboBox* combo = w->cmb中心();
    // Centres are found by their item data, the centre number. An unlisted centre gives empty
    // text, and GoneOwner then names the centre by its number.
    const int i = combo->findData(qlonglong(centre));
    return i < 0 ? QString() : combo->itemText(i);
}

QString ListedClass(long cls) {
    frm医保类别* w = frm医保类别::instance();
    if (!w) return QString();
    ListView* list = w->lvwKind_S();
    // Class items are keyed "K" plus the class number, e.g. class 12 is "K12".
    const int i = list->indexOfKey(QStringLiteral("K") + QString::number(cls));
    return i < 0 ? QString() : list->text(i);
}

SaveOwner ListedOwner(long cls, long centre) {
    // A negative centre means none was chosen, so it gets no caption.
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
    // Each field is read in select order, so value(0) is the first selected column.
    for (int f = 0; f < rs->fieldCount(); ++f) texts << StoredText(rs->value(f));
    return texts;
}

}  // namespace

QString GoneOwner(const SaveOwner& o, const QString& title, bool asked) {
    // ClassNotAsRead gets the listed name only when asked or when the window listed one; otherwise
    // it gets nullopt.
    const Variant cls(qlonglong(o.cls));
    // The class by its number and, where the window listed it, its 名称.
    if (QString gone = ClassNotAsRead(o.cls, asked || !o.className.isEmpty() ? std::optional(o.className) : std::nullopt,
                                      title);
        !gone.isEmpty())
        return gone;
    const auto hasCentres = [&] {
        const auto row = storedRow(QStringLiteral("select nvl(具有中心,0) from 保险类别 where 序号=[1]"), title, {cls});
        // With nvl, a null 具有中心 reads as "0". Only "1" counts as having centres, and a missing
        // class row counts as none.
        return row && row->value(0) == QLatin1String("1");
    };
    // Centre 0 of a class without several centres is the class's own; a
    // delete's centre is one the window listed.
    if (o.centre >= 0 && (asked || o.centre != 0 || hasCentres())) {
        const auto row = storedRow(QStringLiteral("select 编码,名称 from 保险中心目录 where 险类=[1] and 序号=[2]"),
                                   title, {cls, Variant(qlonglong(o.centre))});
        const QString& listed = o.centreCaption;
        QString named = listed.isEmpty() ? QString::number(o.centre) : listed;
        if (asked)  // by its 编码 as the window listed it
            named = row && listed.startsWith(row->value(0) + u'.') ? row->value(0) : listed.section(u'.', 0, 0);
        const QString caption = QStringLiteral("医保中心[") + named + u']';
        if (!row) return DeletedByOtherDesk(caption);
        // The stored 编码 and 名称, joined by a dot, must equal the listed caption, so a rename on
        // another desk shows as a change. This is skipped when no listed caption is to be
        // compared, unless asked.
        if ((asked || (o.centreAsListed && !listed.isEmpty())) && row->join(u'.') != listed)
            return ChangedByOtherDesk(caption);
    }
    // Only positive group numbers are checked, and a name is compared only when one was given.
    if (o.group > 0) {
        const auto row = storedRow(QStringLiteral("select 名称 from 保险人群 where 险类=[1] and 序号=[2]"), title,
                                   {cls, Variant(qlonglong(o.group))});
        const QString caption = QStringLiteral("保险人群[") + o.groupName + u']';
        if (!row) return DeletedByOtherDesk(caption);
        if (!o.groupName.isEmpty() && row->value(0) != o.groupName) return ChangedByOtherDesk(caption);
    }
    return QString();
}

// The asked form checks centre 0 too, and always compares the centre's caption.
QString NotAsAsked(const SaveOwner& asked, const QString& title) { return GoneOwner(asked, title, true); }

QString ClassClaimed(long cls, const QString& title) {
    const QString itemFamily = QString::fromUtf8(callclaims::kItemMatch),
                  batchFamily = QString::fromUtf8(callclaims::kDiseaseMatch);
    const QString number = QString::number(cls);
    // The claim rows of the class's objects; each is judged by the claims'
    // own rule (a dead one is removed there).
    RecordsetPtr rs = OpenRecordByParaList(
        QStringLiteral("select 对象类别,对象 from ") + QString::fromUtf8(callclaims::kTable) +
            QStringLiteral(" where (对象类别=[1] and 对象 like [2]) or (对象类别=[3] and 对象=[4])"),
        title, {Variant(itemFamily), Variant(number + QStringLiteral("|%")), Variant(batchFamily), Variant(number)});
    // Item-match objects begin with the class number and a bar, e.g. "12|…". Disease-match objects
    // are the bare number. All rows are read before any is judged, and the first claim held
    // elsewhere refuses.
    std::vector<callclaims::Object> objects;
    if (rs->recordCount() > 0) rs->moveFirst();
    for (; !rs->eof(); rs->moveNext()) objects.push_back({StoredText(rs->value(0)), StoredText(rs->value(1))});
    for (const callclaims::Object& object : objects)
        if (callclaims::heldElsewhere(object))
            return QStringLiteral("医保类别[") + number + QStringLiteral("]正由其他操作员上传对码，请稍后再试。");
    return QString();
}

SaveCheck RunSave(const SaveOwner& owner, const LoadedRows& rows, const QString& title, QString& gone,
                  const std::function<void()>& write) {
    const UnitEnd end = inUnitOfWork([&] {
        gone = GoneOwner(owner, title);
        // Returning false ends the unit refused, so nothing is written when an owner is gone or a
        // loaded row has changed.
        if (!gone.isEmpty() || !rows.unchanged(title)) return false;
        write();
        return true;
    });
    switch (end) {
    case UnitEnd::Committed:
        return SaveCheck::Saved;
    case UnitEnd::Refused:
        // A refusal that left a gone message is Gone; an empty message means the loaded rows
        // changed.
        return gone.isEmpty() ? SaveCheck::Changed : SaveCheck::Gone;
    case UnitEnd::GaveUp:
        break;
    }
    // GaveUp falls through to Failed.
    return SaveCheck::Failed;
}

void CloseOnGoneOwner(ui::FormDialog& editor, const QString& message) {
    ui::MsgBox(message, ui::vbExclamation, gstrSysName, &editor);
    // The save that found it holds the editor: it closes once that has ended.
    ui::WorkInProgress::atEnd(&editor, [&editor] {
        // The editor is rejected first, and then the class list is refilled so it shows what
        // remains.
        editor.reject();
        if (frm医保类别* w = frm医保类别::instance()) w->Fill类别();
    });
}

void TellGone(const QString& message) {
    frm医保类别* w = frm医保类别::instance();
    ui::MsgBox(message, ui::vbExclamation, gstrSysName, w);
    // The message's parent is the class window, or none when that window is closed. The class list
    // is refilled only when the window exists.
    if (w) w->Fill类别();
}

void TellChanged(QWidget* editor, const QString& what) {
    ui::MsgBox(ChangedByOtherDesk(what), ui::vbExclamation, gstrSysName, editor);
}

}  // namespace kv::classes
