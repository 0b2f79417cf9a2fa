/*
 * Edits one insurance centre of a class: a new one, or an existing one looked up by its number.
 * load reads the centre, or proposes the next number, and keeps the row as read. IsValid checks
 * the boxes, and SaveData runs the insert or update procedure through RunSave, which compares the
 * stored row against that read. After a save, the class window's centre combo gets the new entry
 * and its details are refilled.
 */
#include "centreeditor.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bandrules.h"
#include "classwindow.h"
#include "platform/core/vb.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "savechecks.h"

namespace kv::classes {

namespace {
// Shown both by the number box's own check and by IsValid.
const QString kNumberMessage = QStringLiteral("中心序号只能是大于0的整数。");
}  // namespace

frm医保类别中心::frm医保类别中心(QWidget* parent) : EditorBase(parent) {
    setObjectName(QStringLiteral("frm医保类别中心"));
    setWindowTitle(QStringLiteral("医保中心编辑"));
    setFixedSize(px(6000), px(2160));
    auto* fra = new QGroupBox(QStringLiteral("医保中心"), this);
    fra->setObjectName(QStringLiteral("fra中心"));
    fra->setGeometry(px(150), px(120), px(4350), px(1860));
    auto* icon = new QLabel(fra);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    icon->setGeometry(px(180), px(360), px(600), px(600));
    // Box 0 is the number, box 1 the code, box 2 the name; box 0 is the only one carrying the
    // number message.
    addBox(fra, {QStringLiteral("中心序号(&S)"), 5, true, false, false, kNumberMessage}, 900, 2160, 360, 1000);
    addBox(fra, {QStringLiteral("中心编码(&D)"), 6, false, false}, 900, 2160, 800, 1200);
    addBox(fra, {QStringLiteral("中心名称(&N)"), 20, false, true}, 900, 2160, 1240, 2000);
    cmdOK_ = addButton(QStringLiteral("cmdOK"), QStringLiteral("确定(&O)"), 4710, 210);
    cmdCancel_ = addButton(QStringLiteral("cmdCancel"), QStringLiteral("取消(&C)"), 4710, 660);
    cmdHelp_ = addButton(QStringLiteral("cmdHelp"), QStringLiteral("帮助(&H)"), 4710, 1560);
    setTabOrder(txtEdit(0), txtEdit(1));
    setTabOrder(txtEdit(1), txtEdit(2));
    setTabOrder(txtEdit(2), cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setTabOrder(cmdCancel_, cmdHelp_);
    wireButtons();
}

bool frm医保类别中心::编辑保险中心(long lng险类, const QString& str序号) {
    dialogs::svc::Owned<frm医保类别中心> owned(new frm医保类别中心);
    frm医保类别中心& dlg = *owned;
    // Stays false unless a save sets it, so closing without saving returns false.
    dlg.result_ = false;
    {
        // The centre is read for the window that asked for the editor.
        const ui::WorkInProgress work(frm医保类别::instance());
        // A centre that can no longer be read returns false without showing the dialog.
        if (!dlg.load(lng险类, str序号)) return false;
    }
    ui::execModal(dlg);
    return owned && dlg.result_;
}

bool frm医保类别中心::load(long lng险类, const QString& str序号) {
    lng险类_ = lng险类;
    str序号_ = str序号;
    if (!str序号.isEmpty()) {
        gstrSQL = QStringLiteral("Select 名称,编码 From 保险中心目录  Where 序号=") + SqlNumber(str序号) +
                  QStringLiteral(" and 险类=") + QString::number(lng险类);
        // The row as read is what the save may write over.
        loadSql_ = gstrSQL;
        loaded_ = LoadedRows::read(loadSql_, windowTitle(), {});
        // The centre is gone (deleted, or never under this class): load fails.
        if (loaded_.empty()) return false;
        setBoxText(0, str序号);
        showLoaded();
        // An existing centre's number cannot be changed, so its box is disabled; IsValid then
        // skips the number check.
        lblEdit(0)->setEnabled(false);
        txtEdit(0)->setEnabled(false);
    } else {
        const long n = long(vb::Val(gobjDatabase->GetMax(QStringLiteral("保险中心目录"), QStringLiteral("序号"), 5,
                                                         QStringLiteral(" where 险类=") + QString::number(lng险类))));
        // When no number comes back at least 1, the box shows "0", which IsValid refuses until the
        // operator types a positive number.
        setBoxText(0, n >= 1 ? QString::number(n) : QStringLiteral("0"));
    }
    return true;
}

void frm医保类别中心::showLoaded() {
    // Fields as the statement reads them: 名称,编码.
    setBoxText(1, StoredText(loaded_.value(0, 1)));
    setBoxText(2, StoredText(loaded_.value(0, 0)));
}

bool frm医保类别中心::IsValid() {
    for (int i = 0; i < 3; ++i)
        if (!boxIsValid(i, true)) return false;
    if (txtEdit(0)->isEnabled()) {
        const QString t = boxText(0).trimmed();
        // Only digits and greater than 0: "0" and "-3" are both refused here.
        if (!ui::isDigits(t) || vb::Val(t) <= 0) {
            showWarning(kNumberMessage, 0, true);
            return false;
        }
    }
    return true;
}

bool frm医保类别中心::SaveData() {
    const bool adding = str序号_.isEmpty();
    // A new centre takes the typed number; an existing one keeps the number it was opened with.
    const long number = long(vb::Val(adding ? boxText(0) : str序号_));
    const QString call =
        QStringLiteral("%1(%2,%3,'%4','%5')")
            .arg(adding ? QStringLiteral("kv_保险中心目录_Insert") : QStringLiteral("kv_保险中心目录_Update"),
                 QString::number(lng险类_), QString::number(number), Quoted(boxText(1)), Quoted(boxText(2)));
    // The class (and the centre changed) as the dialog read them, checked
    // and written in one unit.
    SaveOwner owner{lng险类_};
    if (!adding) {
        owner.centre = number;
        // The caption reads code.name, the same form as the combo entries.
        owner.centreCaption = StoredText(loaded_.value(0, 1)) + u'.' + StoredText(loaded_.value(0, 0));
    }
    QString gone;
    switch (RunSave(owner, loaded_, windowTitle(), gone, [&] {
        gstrSQL = call;
        ExecuteProcedure(call, windowTitle());
    })) {
    case SaveCheck::Saved:
        break;
    case SaveCheck::Gone:
        CloseOnGoneOwner(*this, gone);
        return false;
    case SaveCheck::Changed:
        // The centre as it stands now, for the operator to edit again.
        TellChanged(this, QStringLiteral("医保中心[") + owner.centreCaption + u']');
        withErrCenter([&] {
            // Rereading makes the next save compare against the row as it now stands rather than
            // the row first read.
            loaded_ = LoadedRows::read(loadSql_, windowTitle(), {});
            if (!loaded_.empty()) showLoaded();
        });
        return false;
    case SaveCheck::Failed:
        return false;
    }
    if (frm医保类别* w = frm医保类别::instance()) {
        QComboBox* combo = w->cmb中心();
        // A changed centre's old entry is removed before the new text is added, so the combo never
        // lists it twice.
        if (!adding && combo->currentIndex() >= 0) combo->removeItem(combo->currentIndex());
        combo->addItem(boxText(1) + u'.' + boxText(2), qlonglong(number));
        // Choosing the entry runs the window's centre selection.
        combo->setCurrentIndex(combo->count() - 1);
        w->FillDetail();
    }
    return true;
}

}  // namespace kv::classes
