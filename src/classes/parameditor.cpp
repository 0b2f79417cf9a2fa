#include "parameditor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "bandrules.h"
#include "classwindow.h"
#include "editorbase.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "savechecks.h"

namespace kv::classes {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kNoClass = QStringLiteral("没有选择医保类别，不能增加或修改参数。");
constexpr int kNameBytes = 50;    // 保险参数.参数名
constexpr int kValueBytes = 500;  // 保险参数.参数值

// The class and centre the parameter belongs to: those the class window
// shows.  No class shown: none (nothing may be written).
struct Owner {
    int cls = 0;
    int centre = -1;  // -1: no centre chosen (the parameter's centre is Null)
};

// The rows of a parameter name in a class, as an added parameter's save
// checks them.
const QString kParameterRows =
    QStringLiteral("select 中心,参数值,序号 from 保险参数 where 险类=[1] and 参数名=[2] order by 中心");

std::optional<Owner> owner() {
    frm医保类别* w = frm医保类别::instance();
    if (!w || w->selectedClassIndex() < 0) return std::nullopt;
    return Owner{w->selectedClass(), w->chosenCentre()};
}

// A stored centre other than the one shown: a parameter name belongs to one
// centre of its class (a row without a centre belongs to every centre).
bool heldElsewhere(const Variant& storedCentre, const Owner& o) {
    return !storedCentre.isNothing() && storedCentre.toLong() != o.centre;
}

// "编码.名称" of a centre of the class, as the centre list shows it; the
// number alone when the centre is not listed.
QString centreCaption(int cls, const Variant& centre, const QString& title) {
    RecordsetPtr rs = OpenRecordByPara(QStringLiteral("select 编码,名称 from 保险中心目录 where 险类=[1] and 序号=[2]"),
                                       title, cls, centre);
    if (rs->eof()) return centre.toText();
    return StoredText(rs->value(QStringLiteral("编码"))) + u'.' + StoredText(rs->value(QStringLiteral("名称")));
}

}  // namespace

frm参数::frm参数(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm参数"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(px(4800), px(1800));
    auto* l2 = new QLabel(QStringLiteral("参数名："), this);
    l2->setObjectName(QStringLiteral("Label2"));
    l2->move(px(240), px(300));
    l2->adjustSize();
    text2_ = new QLineEdit(this);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setGeometry(px(1200), px(240), px(3300), px(300));
    auto* l1 = new QLabel(QStringLiteral("参数值："), this);
    l1->setObjectName(QStringLiteral("Label1"));
    l1->move(px(240), px(780));
    l1->adjustSize();
    text1_ = new QLineEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(px(1200), px(720), px(3300), px(300));
    command1_ = new QPushButton(QStringLiteral("增加(&A)"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(px(3300), px(1200), px(1200), px(350));
    command1_->setDefault(true);
    connect(command1_, &QPushButton::clicked, this, &frm参数::save);
}

void frm参数::applyMode() {
    if (md == 1) {
        setWindowTitle(QStringLiteral("实时参数增加"));
        command1_->setText(QStringLiteral("增加(&A)"));
        text2_->setReadOnly(false);
    } else {
        text2_->setReadOnly(true);
        command1_->setText(QStringLiteral("修改(&C)"));
        setWindowTitle(QStringLiteral("实时参数修改"));
    }
}

LoadedRows frm参数::ReadStored(int cls, int centre, const QString& name, const QString& title) {
    return LoadedRows::read(
        QStringLiteral("select 参数值 from 保险参数 where 险类=[1] and (中心=[2] or 中心 is null) and 参数名=[3]"), title,
        {Variant(long(cls)), Variant(long(centre)), Variant(name)});
}

void frm参数::Show(int mode, const QString& name, const QString& value, bool keepStoredValue, LoadedRows stored) {
    if (!owner()) {
        ui::MsgBox(kNoClass, ui::vbInformation, kTitle, frm医保类别::instance());
        return;
    }
    dialogs::svc::Owned<frm参数> owned(new frm参数);
    frm参数& dlg = *owned;
    dlg.md = mode;
    dlg.applyMode();
    if (mode != 1) {
        dlg.text2_->setText(name);
        dlg.text1_->setText(value);
    }
    dlg.keepStoredValue_ = keepStoredValue;
    dlg.kept_ = std::move(stored);
    if (keepStoredValue) dlg.text1_->setEchoMode(QLineEdit::Password);
    ui::execModal(dlg);
}

void frm参数::save() {
    // The look-up, the questions and the save hold the dialog; it closes once
    // they have ended.
    const ui::WorkInProgress work(this);
    // An added name is looked up, asked about and written as it is saved:
    // trimmed. A modified parameter keeps its stored name, blanks included,
    // so that the row changed is the row shown.
    const bool adding = md == 1;
    const QString name = adding ? text2_->text().trimmed() : text2_->text();
    if (name.trimmed().isEmpty()) {
        ui::MsgBox(QStringLiteral("参数名不能为空!"), ui::vbInformation, kTitle, this);
        return;
    }
    const std::optional<Owner> shown = owner();
    if (!shown) {
        ui::MsgBox(kNoClass, ui::vbInformation, kTitle, this);
        return;
    }
    const Owner o = *shown;
    // Longer than the column holds: the plain length message, not the
    // database's refusal.
    CreateServiceComponents();
    if (adding && !gobjCommFun->StrLenIsValid(name, kNameBytes, text2_, QStringLiteral("参数名"))) return;
    if (!gobjCommFun->StrLenIsValid(text1_->text().trimmed(), kValueBytes, text1_, QStringLiteral("参数值"))) return;
    // Database errors go to the error centre; the window stays as it was.
    QString number;
    QString value = text1_->text().trimmed();
    LoadedRows read = kept_;  // what the save may write over
    bool proceed = false;
    withErrCenter([&] {
        // An added name is written over only as its lookup found it.
        if (adding)
            read = LoadedRows::read(kParameterRows, windowTitle(), {Variant(long(o.cls)), Variant(name)});
        // The name is looked up in the whole class: another centre's
        // parameter of that name is never overwritten.
        gstrSQL = QStringLiteral("select * from 保险参数 where 参数名='") + Quoted(name) +
                  QStringLiteral("' and 险类=") + QString::number(o.cls);
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, windowTitle());
        if (!rs->eof() && heldElsewhere(rs->value(QStringLiteral("中心")), o)) {
            ui::MsgBox(QStringLiteral("参数[") + name + QStringLiteral("]属于医保中心“") +
                           centreCaption(o.cls, rs->value(QStringLiteral("中心")), windowTitle()) +
                           QStringLiteral("”，不能在当前中心保存。"),
                       ui::vbInformation, kTitle, this);
            text2_->setFocus();
            text2_->selectAll();
            return;
        }
        if (!rs->eof()) {
            if (adding) {
                const int answer = ui::MsgBox(QStringLiteral("参数[") + name +
                                                  QStringLiteral("]已经存在，你是要修改它吗?"),
                                              ui::vbYesNo | ui::vbInformation, kTitle, this);
                if (answer != ui::vbYes) {
                    ui::MsgBox(QStringLiteral("请重新输入一个参数名"), ui::vbInformation, kTitle, this);
                    text2_->setFocus();
                    text2_->selectAll();
                    return;
                }
            }
            number = NVL(rs->value(QStringLiteral("序号")), QStringLiteral("0"));
            if (keepStoredValue_ && value.isEmpty()) value = StoredText(rs->value(QStringLiteral("参数值"))).trimmed();
        } else {
            // A new parameter is listed last: the class's highest number + 1.
            gstrSQL = QStringLiteral("select nvl(max(序号),0)+1 from 保险参数 where 险类=") + QString::number(o.cls);
            OpenRecord(rs, windowTitle());
            number = NVL(rs->value(0), QStringLiteral("1"));
        }
        proceed = true;
    });
    if (!proceed) return;
    // The class and centre, and the parameter as read, checked and written
    // in one unit.
    QString gone;
    switch (RunSave(SaveOwner{o.cls, o.centre, ListedCentre(o.centre)}, read, windowTitle(), gone, [&] {
        gstrSQL = QStringLiteral("kv_保险参数_Insert(%1,%2,'%3','%4',%5)")
                      .arg(QString::number(o.cls),
                           o.centre >= 0 ? QString::number(o.centre) : QStringLiteral("NULL"), Quoted(name),
                           Quoted(value), number);
        ExecuteProcedure(gstrSQL, windowTitle());
    })) {
    case SaveCheck::Saved:
        break;
    case SaveCheck::Gone:
        CloseOnGoneOwner(*this, gone);
        return;
    case SaveCheck::Changed:
        refused(name, o.cls, o.centre);
        return;
    case SaveCheck::Failed:
        return;
    }
    withErrCenter([&] {
        if (frm医保类别* w = frm医保类别::instance()) w->Fill参数();
    });
    ui::WorkInProgress::atEnd(this, [this] { accept(); });
}

void frm参数::refused(const QString& name, int cls, int centre) {
    // Deleted while it was being modified: nothing left to modify here.
    bool deleted = false;
    withErrCenter([&] {
        deleted = md != 1 && OpenRecordByPara(QStringLiteral("select 参数值 from 保险参数 where 险类=[1] and 参数名=[2]"),
                                              windowTitle(), long(cls), name)
                                 ->eof();
    });
    const QString what = QStringLiteral("参数[") + name + u']';
    frm医保类别* w = frm医保类别::instance();
    if (deleted) {
        ui::MsgBox(DeletedByOtherDesk(what), ui::vbExclamation, gstrSysName, this);
        ui::WorkInProgress::atEnd(this, [this] { reject(); });
    } else {
        TellChanged(this, what);
        if (md != 1) {
            // The value as it stands now, for the operator to change again.
            withErrCenter([&] {
                kept_ = ReadStored(cls, centre, name, windowTitle());
                if (!keepStoredValue_) text1_->setText(kept_.empty() ? QString() : StoredText(kept_.value(0, 0)));
            });
        }
    }
    if (w) withErrCenter([&] { w->Fill参数(); });
}

}  // namespace kv::classes
