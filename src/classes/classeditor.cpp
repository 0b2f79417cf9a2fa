/*
 * Edits one insurance class in a fixed-size dialog. The static entry point builds the dialog,
 * loads the class row for a given number or proposes a new number above 900, runs the dialog
 * modally and reports whether the class was saved. IsValid and SaveData are the EditorBase
 * overrides that check and write the input. SaveData turns the boxes into stored-procedure calls:
 * an insert runs in its own unit of work, and an update runs through saveChecked against the row
 * kept in loaded_. It then patches the matching item in the class window's list, and a conflicting
 * save re-reads the row with the same loadSql_ statement.
 */
#include "classeditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bandrules.h"
#include "classwindow.h"
#include "platform/ui/listview.h"
#include "platform/core/vb.h"
#include "platform/ui/keyascii.h"
#include "shared/dialogs/dlgservices.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"
#include "platform/hostdb/unitofwork.h"
#include "savechecks.h"

namespace kv::classes {

namespace {
// Shown by the number box, and by IsValid when the number is not digits or is not above 900.
const QString kNumberMessage = QStringLiteral("序号只能是大于900的整数。");
}  // namespace

frm医保类别编辑::frm医保类别编辑(QWidget* parent) : EditorBase(parent) {
    setObjectName(QStringLiteral("frm医保类别编辑"));
    setWindowTitle(QStringLiteral("医保类别编辑"));
    setFixedSize(px(6300), px(3840));
    // Boxes are indexed 0 to 3 in the order added: 0 is the number, 1 the name, 2 the description
    // and 3 the hospital code. showLoaded, IsValid, SaveData and updateClassList all use these
    // indexes.
    addBox(this, {QStringLiteral("医保序号(&S)"), 3, true, false, false, kNumberMessage}, 240, 1440, 240, 900);
    addBox(this, {QStringLiteral("医保名称(&N)"), 20, false, true}, 240, 1440, 660, 2880);
    // The description takes several lines.
    addBox(this, {QStringLiteral("应用说明(&E)"), 100, false, true, true}, 240, 1440, 1080, 2880, 840);
    addBox(this, {QStringLiteral("医院编号(&B)"), 30, false, false}, 240, 1440, 2040, 2880);
    chk中心_ = new QCheckBox(QStringLiteral("具有多个医保中心(&R)"), this);
    chk中心_->setObjectName(QStringLiteral("chk中心"));
    chk中心_->setGeometry(px(1440), px(2520), px(2880), px(300));
    chk禁止_ = new QCheckBox(QStringLiteral("本系统中禁止使用(&S)"), this);
    chk禁止_->setObjectName(QStringLiteral("chk禁止"));
    chk禁止_->setGeometry(px(1440), px(2880), px(2880), px(300));
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(px(4560), px(120), px(30), px(3600));
    cmdOK_ = addButton(QStringLiteral("cmdOK"), QStringLiteral("确定(&O)"), 4860, 240);
    cmdCancel_ = addButton(QStringLiteral("cmdCancel"), QStringLiteral("取消(&C)"), 4860, 690);
    cmdHelp_ = addButton(QStringLiteral("cmdHelp"), QStringLiteral("帮助(&H)"), 4860, 3240);
    setTabOrder(txtEdit(0), txtEdit(1));
    setTabOrder(txtEdit(1), txtEdit(2));
    setTabOrder(txtEdit(2), txtEdit(3));
    setTabOrder(txtEdit(3), chk中心_);
    setTabOrder(chk中心_, chk禁止_);
    setTabOrder(chk禁止_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setTabOrder(cmdCancel_, cmdHelp_);
    wireButtons();
}

// Returns false without showing the dialog when an existing class cannot be read. Otherwise the
// result counts only when owned still holds the dialog after the modal run and result_ has been
// set true.
bool frm医保类别编辑::编辑医保类别(const QString& str序号) {
    dialogs::svc::Owned<frm医保类别编辑> owned(new frm医保类别编辑);
    frm医保类别编辑& dlg = *owned;
    dlg.result_ = false;
    {
        // The class is read for the window that asked for the editor.
        const ui::WorkInProgress work(frm医保类别::instance());
        // The block closes before execModal, so the busy state covers only the read and not the
        // time the operator spends in the dialog.
        if (!dlg.load(str序号)) return false;
    }
    ui::execModal(dlg);
    return owned && dlg.result_;
}

bool frm医保类别编辑::load(const QString& str序号) {
    str序号_ = str序号;
    if (!str序号.isEmpty()) {
        gstrSQL = QStringLiteral("Select 序号,名称,说明,医院编码,具有中心,是否禁止") +
                  QStringLiteral(" From 保险类别  Where 序号=") + SqlNumber(str序号);
        // The row as read is what the save may write over.
        loadSql_ = gstrSQL;
        loaded_ = LoadedRows::read(loadSql_, windowTitle(), {});
        // With no row for the number, load fails and the caller returns false before the dialog is
        // shown.
        if (loaded_.empty()) return false;
        showLoaded();
        // The number and the several-centres flag are fixed for an existing class. The update call
        // in SaveData carries no centres value, so the check box could change nothing.
        lblEdit(0)->setEnabled(false);
        txtEdit(0)->setEnabled(false);
        chk中心_->setEnabled(false);
    } else {
        const QString next = gobjDatabase->GetMax(QStringLiteral("保险类别"), QStringLiteral("序号"), 3);
        // The proposal is never below 901. If GetMax gives 12, Val yields 12 < 901 and the box
        // shows 901; if it gives 905, 905 is shown.
        setBoxText(0, vb::Val(next) < 901 ? QStringLiteral("901") : next);
    }
    return true;
}

void frm医保类别编辑::showLoaded() {
    // Fields as the statement reads them: 序号,名称,说明,医院编码,具有中心,是否禁止.
    setBoxText(0, loaded_.value(0, 0).toText());
    setBoxText(1, StoredText(loaded_.value(0, 1)));
    setBoxText(2, StoredText(loaded_.value(0, 2)));
    setBoxText(3, StoredText(loaded_.value(0, 3)));
    // NVL maps a null flag to 0, so only a stored 1 checks the box.
    chk中心_->setChecked(NVL(loaded_.value(0, 4), QStringLiteral("0")) == QLatin1String("1"));
    chk禁止_->setChecked(NVL(loaded_.value(0, 5), QStringLiteral("0")) == QLatin1String("1"));
}

// Every box first passes boxIsValid, with true for the number and the name only (i < 2). The range
// check applies only while the number box is enabled, which is for a new class. Example: 900
// fails, 9a1 fails isDigits, 901 passes.
bool frm医保类别编辑::IsValid() {
    for (int i = 0; i < 4; ++i)
        if (!boxIsValid(i, i < 2)) return false;
    if (txtEdit(0)->isEnabled()) {
        const QString t = boxText(0).trimmed();
        if (!ui::isDigits(t) || vb::Val(t) <= 900) {
            showWarning(kNumberMessage, 0, true);
            return false;
        }
    }
    return true;
}

bool frm医保类别编辑::SaveData() {
    const QString name = Quoted(boxText(1));
    const QString note = Quoted(boxText(2));
    const QString code = Quoted(boxText(3));
    const int centres = chk中心_->isChecked() ? 1 : 0;
    const int barred = chk禁止_->isChecked() ? 1 : 0;
    const bool adding = str序号_.isEmpty();
    // A new class takes its number from the box; an existing class takes it from str序号_, since its
    // box is disabled. Example: a box holding 905 gives Insert(905,...).
    const int number = adding ? int(vb::Val(boxText(0))) : int(vb::Val(str序号_));
    std::vector<QString> calls;
    if (adding) {
        calls.push_back(QStringLiteral("kv_保险类别_Insert(%1,'%2','%3','%4',%5,%6)")
                            .arg(QString::number(number), name, note, code, QString::number(centres),
                                 QString::number(barred)));
        // A class without several centres also gets one centre row carrying the class name,
        // inserted in the same unit of work as the class.
        if (!centres)
            calls.push_back(
                QStringLiteral("kv_保险中心目录_Insert(%1,0,'1','%2')").arg(QString::number(number), name));
    } else {
        calls.push_back(QStringLiteral("kv_保险类别_Update(%1,'%2','%3','%4',%5)")
                            .arg(QString::number(number), name, note, code, QString::number(barred)));
    }
    // The class and its default centre are written together or not at all.
    const auto write = [&] {
        for (const QString& call : calls) {
            // gstrSQL follows the call being run, as it follows the statements of the reads.
            gstrSQL = call;
            ExecuteProcedure(call, windowTitle());
        }
    };
    // A new class has no read row to compare with, so it is written directly in a unit of work,
    // and anything but Committed means no save. An existing class is written only after
    // saveChecked has matched it against loaded_.
    if (adding) {
        if (inUnitOfWork([&] {
                write();
                return true;
            }) != UnitEnd::Committed)
            return false;
    } else if (!saveChecked(number, write)) {
        return false;
    }
    // The data is saved: an error while the list is brought up to date is
    // shown, and the class counts as saved.
    try {
        updateClassList(number);
    } catch (const kv::Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
    }
    return true;
}

// Saved returns true. Gone hands the dialog and the text RunSave left in gone to CloseOnGoneOwner.
// Changed tells the operator and re-reads the class. Failed returns false, and so does any other
// result.
bool frm医保类别编辑::saveChecked(int number, const std::function<void()>& write) {
    QString gone;
    switch (RunSave(SaveOwner{number}, loaded_, windowTitle(), gone, write)) {
    case SaveCheck::Saved:
        return true;
    case SaveCheck::Gone:
        CloseOnGoneOwner(*this, gone);
        return false;
    case SaveCheck::Changed:
        // The class as it stands now, for the operator to edit again.
        TellChanged(this, QStringLiteral("医保类别[") + QString::number(number) + u']');
        withErrCenter([&] {
            // If the re-read fails, loaded_ keeps the row read before. If the class no longer
            // exists, the boxes keep the operator's input.
            loaded_ = LoadedRows::read(loadSql_, windowTitle(), {});
            if (!loaded_.empty()) showLoaded();
        });
        return false;
    case SaveCheck::Failed:
        break;
    }
    return false;
}

void frm医保类别编辑::updateClassList(int number) {
    frm医保类别* w = frm医保类别::instance();
    if (!w) return;
    ListView* list = w->lvwKind_S();
    int index = -1;
    if (str序号_.isEmpty()) {
        // A new item gets the key K plus the number, the form Fill类别 uses, so selectedClass reads
        // the number back: K905 gives 905. Its text is set below.
        index = list->add(QStringLiteral("K%1").arg(number), QStringLiteral(" "), QStringLiteral("Common"));
        list->select(index);
    } else {
        // For an existing class, the item rewritten is the list's current selection.
        index = list->selectedIndex();
    }
    if (index < 0) return;
    const QString key = list->key(index);
    // Columns follow kColumns: 0 name, 1 number, 2 hospital code, 3 description.
    list->setText(index, 0, boxText(1));
    list->setText(index, 1, boxText(0));
    list->setText(index, 2, boxText(3));
    list->setText(index, 3, boxText(2));
    // Tag 1 tells ItemClick the class has several centres. A barred class is drawn ghosted, as in
    // Fill类别.
    list->setTag(index, chk中心_->isChecked() ? 1 : 0);
    list->setGhosted(index, chk禁止_->isChecked());
    list->resort();
    // resort can move the item, so it is found again by key before it is selected and scrolled
    // into view.
    index = list->indexOfKey(key);
    list->select(index);
    list->ensureVisible(index);
}

}  // namespace kv::classes
