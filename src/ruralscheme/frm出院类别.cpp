/*
 * A dialog that records the discharge visit category, the trauma flag and the insurance disease of
 * one stay, named by 病人ID and 主页id. load fills the four categories, lists the diseases mapped from
 * the stay's diagnoses, shows whether the patient has left, and then restores earlier choices from
 * the shared globals. A disease picked by search, by the list or by the full picker goes into
 * gstr病种ID and gstr诊断, which the identity window also writes. confirm checks the choice, stores it
 * with Update农合信息 and closes. blnCancel_ and written_ tell the caller how the dialog ended.
 */
#include "frm出院类别.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "frmDS.h"
#include "interface/MdlTAVRTB.h"
#include "platform/core/error.h"
#include "platform/ui/messages.h"
#include "platform/ui/selectionkeeper.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/dialogs/stayhelpers.h"
#include "shared/globals.h"
#include "shared/params.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

// Each thread has its own copy. runConfirm writes the category here, and load uses it to preselect
// the combo.
thread_local std::int16_t gint就诊类别 = 0;
// load copies this into Text2_, whose invoice frame stays hidden.
thread_local QString gstr发票号;

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString kCaption = QStringLiteral("出院类别选择");

// Red text marks a disease taken from a list or the picker; black marks a search term.
void colour(QLineEdit* box, bool red) {
    QPalette p = box->palette();
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    box->setPalette(p);
}

}  // namespace

frm出院类别::frm出院类别(QWidget* parent)
    : ui::FormDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frm出院类别"));
    setWindowTitle(kCaption);
    // All sizes and positions are given in the units that px converts.
    setFixedSize(px(4320), px(4800));
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);

    auto* frame1 = new QGroupBox(QStringLiteral("出院就诊类别"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(px(120), px(60), px(4080), px(780));
    auto* lab = new QLabel(QStringLiteral("就诊类别"), frame1);
    lab->setObjectName(QStringLiteral("lab出院类别"));
    lab->move(px(180), px(360));
    cmb_ = new QComboBox(frame1);
    cmb_->setObjectName(QStringLiteral("cmb就诊类别"));
    cmb_->setGeometry(px(1140), px(300), px(2760), px(360));

    auto* frame2 = new QGroupBox(QStringLiteral("特殊补偿类别"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame2->setGeometry(px(120), px(900), px(4080), px(720));
    Option1_ = new QRadioButton(QStringLiteral("正常"), frame2);
    Option1_->setObjectName(QStringLiteral("Option1"));
    Option1_->setGeometry(px(480), px(300), px(1200), px(300));
    Option1_->setChecked(true);
    Option2_ = new QRadioButton(QStringLiteral("外伤"), frame2);
    Option2_->setObjectName(QStringLiteral("Option2"));
    Option2_->setGeometry(px(2160), px(300), px(1200), px(300));

    auto* frame3 = new QGroupBox(QStringLiteral("疾病诊断"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    frame3->setGeometry(px(120), px(1680), px(4080), px(780));
    Text1_ = new QLineEdit(frame3);
    Text1_->setObjectName(QStringLiteral("Text1"));
    Text1_->setFont(font);
    Text1_->setGeometry(px(120), px(300), px(3360), px(360));
    Command1_ = new QPushButton(QStringLiteral("…"), frame3);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command1_->setAutoDefault(false);
    Command1_->setGeometry(px(3540), px(300), px(420), px(360));

    auto* frame4 = new QGroupBox(QStringLiteral("发票号"), this);
    frame4->setObjectName(QStringLiteral("Frame4"));
    frame4->setGeometry(px(120), px(2520), px(4080), px(720));
    Text2_ = new QLineEdit(frame4);
    Text2_->setObjectName(QStringLiteral("Text2"));
    Text2_->setGeometry(px(120), px(280), px(3840), px(360));
    frame4->hide();

    Label1_ = new QLabel(this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    Label1_->setFont(font);
    Label1_->setStyleSheet(QStringLiteral("color: #800000"));
    Label1_->setGeometry(px(240), px(3420), px(3840), px(360));

    List1_ = new QListWidget(this);
    List1_->setObjectName(QStringLiteral("List1"));
    List1_->setFont(font);
    List1_->setGeometry(px(240), px(2340), px(3360), px(1800));
    List1_->hide();
    ui::keepSelection(List1_);

    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(1320), px(4260), px(1335), px(400));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAutoDefault(false);
    cmdCancel_->setGeometry(px(2820), px(4260), px(1335), px(400));
    // Enter and the other dialog keys typed in Text1_ and List1_ are caught by eventFilter first.
    cmdOK_->setFocus();

    connect(cmdOK_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(Command1_, &QPushButton::clicked, this, [this] { pickDiagnosis(); });
    connect(List1_, &QListWidget::itemDoubleClicked, this, [this] { selDe(); });
    // Any change of the text by the operator (a key, an input method, a
    // paste, a drop, an undo) makes it a search term again: the chosen
    // disease is forgotten.  The dialog's own setText is no such change.
    connect(Text1_, &QLineEdit::textEdited, this, [this] {
        gstr病种ID.clear();
        gstr诊断.clear();
        colour(Text1_, false);
    });
    Text1_->installEventFilter(this);
    List1_->installEventFilter(this);
}

// 病人ID and 主页id go into SQL only as whole numbers.
bool frm出院类别::stayKey(long& patient, long& stay) const {
    static const QRegularExpression whole(QStringLiteral("^\\d+$"));
    if (!whole.match(病人ID).hasMatch() || !whole.match(主页id).hasMatch()) return false;
    patient = 病人ID.toLong();
    stay = 主页id.toLong();
    return true;
}

void frm出院类别::showChoice() {
    // The text turns red only when a disease name is held.
    Text1_->setText(gstr诊断);
    colour(Text1_, !gstr诊断.isEmpty());
}

void frm出院类别::load() {
    const ui::WorkInProgress work(this);
    colour(Text1_, false);
    cmb_->clear();
    // Each entry carries its category code as item data, and the code is what confirm stores.
    const std::pair<const char*, int> categories[] = {
        {"普通住院", 21}, {"单病种住院", 24}, {"住院分娩顺产", 22}, {"住院分娩剖腹产", 23}};
    for (const auto& [text, code] : categories) cmb_->addItem(QString::fromUtf8(text), code);
    cmb_->setCurrentIndex(0);
    long patient = 0, stay = 0;
    // With a non-numeric stay key, the disease list and discharge label are skipped and only the
    // stored choices are restored.
    if (stayKey(patient, stay)) {
        try {
            RecordsetPtr rs;
            OpenRecord(rs, kCaption,
                       QStringLiteral("Select a.id,a.名称") + CRLF +
                           QStringLiteral("From 病人诊断记录  t,疾病病种对应 c,保险病种 a") + CRLF +
                           QStringLiteral("Where t.诊断类型 In (3, 13) And t.疾病id Is Not Null") + CRLF +
                           QStringLiteral("      And c.险类=697 And c.疾病id=t.疾病id And a.险类=697") + CRLF +
                           QStringLiteral("      And c.病种id=a.Id And t.病人id=%1 And t.主页id=%2").arg(QString::number(patient), QString::number(stay)));
            // The list is replaced only when rows come back. Its entries read "id--name", which
            // selDe splits again.
            if (rs && rs->recordCount() > 0) {
                List1_->clear();
                for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                    List1_->addItem(rs->value(0).toText() + QStringLiteral("--") + rs->value(1).toText());
            }
            const QString out = GetSQLValue(
                QStringLiteral("select nvl(t.出院日期,to_date('1900-01-01','yyyy-mm-dd')) xx from 病案主页 t where "
                               "t.病人id=%1 and t.主页id=%2")
                    .arg(QString::number(patient), QString::number(stay)));
            // A null discharge date comes back as 1900-01-01 and shows "未出院!". A real date clears
            // the label, and an empty result leaves it unchanged.
            if (!out.isEmpty()) Label1_->setText(out.startsWith(QStringLiteral("1900-01-01")) ? QStringLiteral("未出院!") : QString());
        } catch (const Error& e) {
            ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        }
    }
    Text2_->setText(gstr发票号);
    // A stored category that matches no code leaves the first entry selected. For example, 22
    // selects "住院分娩顺产".
    for (int i = 0; i < cmb_->count(); ++i)
        if (cmb_->itemData(i).toInt() == gint就诊类别) {
            cmb_->setCurrentIndex(i);
            break;
        }
    (gint外伤 != 0 ? Option2_ : Option1_)->setChecked(true);
    // An earlier choice is shown only when its ID is held.
    if (!gstr病种ID.isEmpty()) showChoice();
}

void frm出院类别::selDe() {
    // The highlighted entry; none highlighted takes nothing.
    if (const QModelIndex item = ui::highlightedIndex(List1_); item.isValid()) {
        const QString text = item.data().toString();
        // The entry is cut at its first "--": "15--A" gives ID "15" and name "A".
        const int at = text.indexOf(QStringLiteral("--"));
        gstr病种ID = text.left(at);
        gstr诊断 = text.mid(at + 2);
        showChoice();
    }
    List1_->hide();
}

void frm出院类别::searchDiagnosis() {
    QString term = Text1_->text();
    // A blank term clears the chosen disease instead of searching.
    if (term.trimmed().isEmpty()) {
        gstr病种ID.clear();
        gstr诊断.clear();
        colour(Text1_, false);
        return;
    }
    // Quotes are doubled so the term stays inside the SQL string literal, and it is trimmed and
    // upper-cased before it is inserted.
    term = term.replace(u'\'', QStringLiteral("''")).trimmed().toUpper();
    try {
        RecordsetPtr rs;
        OpenRecord(rs, kCaption,
                   QStringLiteral("select t.id,t.编码,t.名称") + CRLF + QStringLiteral("from 保险病种 t") + CRLF +
                       QStringLiteral("Where (t.名称 Like '%") + term + QStringLiteral("%' Or t.编码") + CRLF +
                       QStringLiteral("      Like '%") + term + QStringLiteral("%' Or t.简码") + CRLF +
                       QStringLiteral("      Like '%") + term + QStringLiteral("%'      ) and 险类=%1").arg(gintInsure));
        // Exactly one match is taken directly from columns 0 and 2. Several matches go to frmDS,
        // and the globals are shown as frmDS leaves them.
        const long n = rs ? rs->recordCount() : 0;
        if (n == 0) {
            ui::MsgBox(QStringLiteral("没有这个疾病病种"), ui::vbInformation, QStringLiteral("提示"), this);
        } else if (n == 1) {
            rs->moveFirst();
            gstr病种ID = rs->value(0).toText();
            gstr诊断 = rs->value(2).toText();
            showChoice();
        } else {
            bool all = false;
            frmDS::showMe(rs, all);
            showChoice();
        }
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
    }
}

void frm出院类别::pickDiagnosis() {
    try {
        // The full list of the insurance class is opened with all set to true.
        gstrSQL = QStringLiteral("select t.id,t.编码,t.名称 from 保险病种 t where t.险类=%1").arg(gintInsure);
        RecordsetPtr rs;
        OpenRecord(rs, kCaption);
        bool all = true;
        frmDS::showMe(rs, all);
        showChoice();
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
    }
}

void frm出院类别::confirm() {
    blnCancel_ = false;
    // Category and trauma flag reach the globals before any check, so even a refused OK changes
    // them.
    gint就诊类别 = static_cast<std::int16_t>(cmb_->currentData().toInt());
    gint外伤 = Option1_->isChecked() ? 0 : 1;
    if (gstr病种ID.isEmpty() || gstr诊断.isEmpty()) {
        ui::MsgBox(QStringLiteral("请输入疾病诊断?"), ui::vbCritical, QStringLiteral("提示"), this);
        return;
    }
    long patient = 0, stay = 0;
    if (!stayKey(patient, stay)) {
        ui::MsgBox(QStringLiteral("病人ID或主页ID不是整数，出院类别未保存。"), ui::vbCritical, QStringLiteral("提示"), this);
        return;
    }
    try {
        // Nothing is written unless the stay has a 农合基本信息 row.
        const QString n = GetSQLValue(
            QStringLiteral("select count(*) from 农合基本信息 where 病人id=%1 and 主页id=%2").arg(QString::number(patient), QString::number(stay)));
        if (n.toLong() == 0) {
            ui::MsgBox(QStringLiteral("该次住院没有农合基本信息，出院类别未保存。"), ui::vbInformation,
                       QStringLiteral("提示"), this);
            return;
        }
        // The second value joins trauma flag, ID and name with '|', for example "1|15|A". written_
        // is set only after the update succeeds.
        Update农合信息(patient, stay, QString::number(gint就诊类别),
                     QString::number(gint外伤) + u'|' + gstr病种ID + u'|' + gstr诊断);
        written_ = true;
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    close();
}

void frm出院类别::cancel() {
    // Cancel only marks the dialog as cancelled; the globals keep what has been chosen so far.
    blnCancel_ = true;
    close();
}

bool frm出院类别::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == Text1_) {
            // Handled keys are consumed so they go no further. Enter in Text1_ searches, Escape
            // hides the list, and Down moves into the list when it is visible.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                searchDiagnosis();
                return true;
            }
            if (key == Qt::Key_Escape) {
                List1_->hide();
                return true;
            }
            if (key == Qt::Key_Down && List1_->isVisible()) {
                List1_->setFocus();
                return true;
            }
        } else if (watched == List1_) {
            // In the list, Enter takes the highlighted entry and Escape hides the list.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                selDe();
                return true;
            }
            if (key == Qt::Key_Escape) {
                List1_->hide();
                return true;
            }
        }
    }
    // Focus on Text1_ shows the list when it has entries. Leaving Text1_ hides the list unless
    // focus went into it, and leaving the list always hides it.
    if (watched == Text1_ && event->type() == QEvent::FocusIn && List1_->count() > 0) List1_->show();
    if (watched == Text1_ && event->type() == QEvent::FocusOut && !List1_->hasFocus()) List1_->hide();
    if (watched == List1_ && event->type() == QEvent::FocusOut) List1_->hide();
    return QDialog::eventFilter(watched, event);
}

}  // namespace kv::ruralscheme
