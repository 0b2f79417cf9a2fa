#pragma once
// What the class window's editors check before they write.  Several desks
// maintain one class: while an editor is open another desk may delete the
// class, the centre or the insured group it writes under, or save the rows
// it is about to write over.  A save runs as one unit of work: it checks
// (locking what it reads) and writes only when everything is as its editor
// read it.  Nothing is asked inside the unit: an error rolls it back before
// the error centre asks, and 重试 runs it again from its check.
// A class, centre or group that is gone, or that is no longer as the window
// listed it, closes the editor with the message and refreshes the class
// window; rows another desk saved are refused with the message and the
// editor reloads them.
#include <QString>
#include <functional>

#include "shared/loadedrows.h"

namespace kv::ui {
class FormDialog;
}

namespace kv::classes {

// The class, centre and insured group a save writes under, as the window
// listed them: each is known by its number and what the list showed of it,
// so one renamed, or deleted and created again under its number, is not
// taken for it.
struct SaveOwner {
    long cls = 0;
    long centre = -1;       // -1: under no centre
    QString centreCaption{};  // "编码.名称" as the window listed it ("": not listed, the number alone counts)
    long group = 0;         // 0: under no insured group
    QString groupName{};    // 名称 as listed
    QString className{};    // 名称 as listed ("": not listed, the number alone counts)
    // Whether the centre counts only as listed; an editor of the centre
    // itself checks its number here and its texts with the rows it read.
    bool centreAsListed = true;
};

// The caption the class window's centre list gives centre `centre` ("" when
// the window is not open or does not list it).
QString ListedCentre(long centre);

// The name the class window's list gives class `cls` ("" when the window is
// not open or does not list it).
QString ListedClass(long cls);

// The class and centre as the class window lists them.
SaveOwner ListedOwner(long cls, long centre = -1);

// Inside the caller's unit of work: "" when the class, centre and group are
// all still there as listed (number, 编码 and 名称), otherwise the message
// naming the first one that is not: deleted when its number is gone
// ("医保中心[02.xi]已被其他操作员删除，请刷新后重试。"), changed when its
// number is there but not as listed, renamed or deleted and made again
// ("医保中心[02.xi]已被其他操作员修改，请刷新后重试。").
// Centre 0 of a class without several centres is the class's own: it stands
// with the class.
// `asked`: the owner is what a delete's question was about (NotAsAsked).
QString GoneOwner(const SaveOwner& owner, const QString& title, bool asked = false);

// Inside a delete's unit of work, the class (and the centre, when given) its
// question was about, checked as GoneOwner checks an editor's, except that
// the texts the question was about are compared whatever they are (the
// class's 名称, the centre's "编码.名称"), the centre is the one the window
// listed even where it would be the class's own, and the centre is named by
// its 编码 alone: "医保类别[903]已被其他操作员删除，请刷新后重试。" when its
// number is gone, "医保中心[02]已被其他操作员修改，请刷新后重试。" when it is
// there under its number but not as listed.
QString NotAsAsked(const SaveOwner& asked, const QString& title);

// Inside a class delete's unit of work: "" when no desk's remote call about
// the class stands, otherwise the refusal "医保类别[903]正由其他操作员上传
// 对码，请稍后再试。".  The calls about a class are claimed while they
// stand (shared/trace/callclaims.h): an item's match of the class (family
// 项目匹配, key "<险类>|<收费细目ID>") and the class's disease-match batch
// (family 病种对码, key "<险类>").  A claim whose desk is gone counts as
// none and is removed with the unit.
QString ClassClaimed(long cls, const QString& title);

// Runs the save as one unit of work under the error centre: the checks,
// then `write` (its statements raise; none of them asks), then the commit.
// Saved: committed.  Gone: the class, centre or group is gone or not as
// listed, the message is in `gone`.  Changed: `rows` are
// no longer as read.  Failed: a statement failed and the error centre gave
// up.  In every case but Saved nothing is written, and the unit is rolled
// back before anything is shown or asked.
enum class SaveCheck { Saved, Gone, Changed, Failed };
SaveCheck RunSave(const SaveOwner& owner, const LoadedRows& rows, const QString& title, QString& gone,
                  const std::function<void()>& write);

// Tells the operator that what `editor` writes under is gone (or no longer
// as listed), closes it
// (nothing is asked: nothing of it can be saved) and refreshes the class
// window; the close and the refresh come once the save that found it, which
// holds the editor, has ended.
void CloseOnGoneOwner(ui::FormDialog& editor, const QString& message);

// Tells the operator that what the class window listed is gone (an editor
// that found nothing to open) and refreshes the window.
void TellGone(const QString& message);

// Tells the operator that another desk saved what `editor` would write over.
void TellChanged(QWidget* editor, const QString& what);

}  // namespace kv::classes
