// The window's controls, its opening and its keys; the query, the choices
// and OK are in frmIdentifyMORQD_actions.cpp.
#include "frmIdentifyMORQD.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "frmDS.h"
#include "interface/MdlTAVRTB.h"
#include "platform/comlib/comlib.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/params.h"
#include "shared/texthelpers.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

namespace {

// Joins the lines of the SQL texts built in open.
const QString CRLF = QStringLiteral("\r\n");
// The same limit cuts the card number that open fills in from 保险帐户.
constexpr int kCardNoLength = 20;  // what the operator may type in the card number box

// Look-up boxes: this back colour while they have the focus.
const QColor kFocusColour(0xD7, 0xEB, 0xFF);

// The boxes of the person's data: name, label, left and top in the frame
// (twips), width.
struct PersonBox {
    const char* name;
    const char* label;
    int left, top, width;
    // Amount boxes are right-aligned and start at 0.00.
    bool amount;
};
// These are the left edges of the three box columns. Each label starts 1380 twips left of its box
// and is 1320 wide, so it ends 60 before the box: at kCol1 the label spans 60 to 1380.
constexpr int kCol1 = 1440, kCol2 = 5040, kCol3 = 7920;
// Rows are 420 twips apart, starting at top 300. buildPersonFrame makes every box read-only, so
// only code fills them.
const PersonBox kPersonBoxes[] = {
    {"txt医疗证号", "医疗证号", kCol1, 300, 2220, false},
    {"txt姓名", "姓    名", kCol2, 300, 1500, false},
    {"txt性别", "性    别", kCol3, 300, 1500, false},
    {"txt身份证号", "身份证号", kCol1, 720, 2220, false},
    {"txt个人编号", "个人编号", kCol2, 720, 1500, false},
    {"txt家庭编号", "家庭编号", kCol3, 720, 1500, false},
    {"txt户主姓名", "户主姓名", kCol1, 1140, 2220, false},
    {"txt停用标识", "停用标识", kCol2, 1140, 1500, false},
    {"txt出生日期", "住院状态", kCol3, 1140, 1500, false},
    {"txt联系地址", "联系地址", kCol1, 1560, 5100, false},
    {"txt农合医疗卡号", "农合医疗卡号", kCol3, 1560, 1500, false},
    {"txt门诊帐户余额", "门诊帐户余额", kCol1, 1980, 2220, true},
    {"txt本年门诊费用", "本年门诊费用", kCol2, 1980, 1500, true},
    {"txt累计门诊可报", "累计门诊可报", kCol3, 1980, 1500, true},
    {"txt累计门诊补偿", "累计门诊补偿", kCol1, 2400, 2220, true},
    {"txt累计住院补偿", "累计住院补偿", kCol2, 2400, 1500, true},
    {"txt累计住院可报", "累计住院可报", kCol3, 2400, 1500, true},
};
// Both frames share this width. arrange adds 120 twips on each side, giving a window 9840 wide.
constexpr int kFrameWidth = 9600;

// Boxes where Enter moves the focus on as Tab does.
const char* const kEnterMovesOn[] = {"cmb就诊类别",    "txt医疗证号",    "txt姓名",        "txt性别",
                                     "txt身份证号",    "txt联系地址",    "txt农合医疗卡号", "txt门诊帐户余额",
                                     "txt本年门诊费用", "txt累计门诊可报", "txt累计门诊补偿", "txt累计住院补偿",
                                     "txt累计住院可报"};

// The main Return key and the keypad's Enter count alike.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// lng病人ID seeds the window's patient ID and is overwritten with it afterwards, whether OK filed
// someone or the window was cancelled. intInsure is passed on but never changed.
QString frmIdentifyMORQD::GetIdentify(std::uint8_t bytType, int& intInsure, long& lng病人ID) {
    frmIdentifyMORQD w;
    w.open(bytType, intInsure, lng病人ID);
    ui::execModal(w);
    lng病人ID = w.patientId();
    return w.identity();
}

// Reads from the recordset's current row to its end and leaves it at eof; a null recordset just
// empties the box. For example, a row (21, 普通住院) becomes 21--普通住院.
void frmIdentifyMORQD::bindcb(QComboBox* cb, const RecordsetPtr& rs) {
    cb->clear();
    if (!rs) return;
    for (; !rs->eof(); rs->moveNext())
        cb->addItem(StoredText(rs->value(0)) + QStringLiteral("--") + StoredText(rs->value(1)));
}

// build must run before arrange, which places everything from the geometry of the two frames and
// the buttons.
frmIdentifyMORQD::frmIdentifyMORQD(QWidget* parent)
    : ui::FormDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmIdentifyMORQD"));
    setWindowTitle(QStringLiteral("身份验证"));
    build();
    setupGrid();
    arrange();
}

void frmIdentifyMORQD::build() {
    QFont big(QStringLiteral("宋体"));
    big.setPointSize(12);
    big.setBold(true);
    auto label = [](QWidget* parent, const QString& text, int left, int top) {
        auto* lb = new QLabel(text, parent);
        lb->move(px(left), px(top));
        return lb;
    };

    fra身份信息_ = new QGroupBox(QStringLiteral("身份信息"), this);
    fra身份信息_->setObjectName(QStringLiteral("fra身份信息"));
    fra身份信息_->setGeometry(px(120), px(60), px(kFrameWidth), px(2220));
    // Each look-up label sits at top 390 and its 3000-by-420 box at top 300. The filter gives the
    // box its focus colour and its Enter handling.
    auto lookupBox = [&](const char* name, const QString& caption, int left, int boxLeft) {
        QLabel* lb = label(fra身份信息_, caption, left, 390);
        auto* box = new QLineEdit(fra身份信息_);
        lb->setBuddy(box);  // the access key reaches the box, shown underlined
        box->setObjectName(QString::fromUtf8(name));
        box->setFont(big);
        box->setGeometry(px(boxLeft), px(300), px(3000), px(420));
        box->installEventFilter(this);
        return box;
    };
    txt输入姓名_ = lookupBox("txt输入姓名", QStringLiteral("输入姓名(&N)"), 180, 1320);
    txt输入医疗证号_ = lookupBox("txt输入医疗证号", QStringLiteral("新农合证号(&D)"), 4560, 6060);
    ui::setTextRule(txt输入医疗证号_, {.limit = kCardNoLength, .lengthChecked = false});

    label(fra身份信息_, QStringLiteral("就诊类别"), 180, 900);
    cmb就诊类别_ = new QComboBox(fra身份信息_);
    cmb就诊类别_->setObjectName(QStringLiteral("cmb就诊类别"));
    cmb就诊类别_->setGeometry(px(1320), px(840), px(2700), px(345));
    // The combo gets its filter here because buildPersonFrame reaches the names in kEnterMovesOn
    // through box(), which finds only line edits and would skip the combo.
    cmb就诊类别_->installEventFilter(this);
    label(fra身份信息_, QStringLiteral("是否外伤"), 4560, 900);
    Option1_0_ = new QRadioButton(QStringLiteral("正常"), fra身份信息_);
    Option1_0_->setObjectName(QStringLiteral("Option1_0"));
    Option1_0_->setGeometry(px(6060), px(870), px(900), px(300));
    // Normal is the preset choice. The two buttons share the frame, so choosing one clears the
    // other.
    Option1_0_->setChecked(true);
    Option1_1_ = new QRadioButton(QStringLiteral("外伤"), fra身份信息_);
    Option1_1_->setObjectName(QStringLiteral("Option1_1"));
    Option1_1_->setGeometry(px(7260), px(870), px(900), px(300));

    QLabel* diagnosisLabel = label(fra身份信息_, QStringLiteral("诊断名称(&O)"), 180, 1380);
    txt诊断名称_ = new QLineEdit(fra身份信息_);
    diagnosisLabel->setBuddy(txt诊断名称_);
    txt诊断名称_->setObjectName(QStringLiteral("txt诊断名称"));
    txt诊断名称_->setGeometry(px(1320), px(1320), px(4200), px(345));
    // The filter handles the diagnosis box's focus, double-click and keys.
    txt诊断名称_->installEventFilter(this);
    cmd病种_ = new QPushButton(QStringLiteral("…"), fra身份信息_);
    cmd病种_->setObjectName(QStringLiteral("cmd病种"));
    cmd病种_->setAutoDefault(false);
    cmd病种_->setGeometry(px(5550), px(1320), px(360), px(345));
    lbzd_ = new QLabel(QStringLiteral("诊断:"), fra身份信息_);
    lbzd_->setObjectName(QStringLiteral("lbzd"));
    lbzd_->setGeometry(px(6060), px(1350), px(3360), px(300));
    lbzd_->setStyleSheet(QStringLiteral("color: #0000C0"));

    Check2_ = new QCheckBox(QStringLiteral("在所有病种中查找诊断"), fra身份信息_);
    Check2_->setObjectName(QStringLiteral("Check2"));
    Check2_->setGeometry(px(1320), px(1800), px(2700), px(300));
    Check1_ = new QCheckBox(QStringLiteral("绑定其他账户"), fra身份信息_);
    Check1_->setObjectName(QStringLiteral("Check1"));
    Check1_->setGeometry(px(6060), px(1800), px(2000), px(300));
    // open shows this box only for the account-binding setting on an inpatient opening with a
    // patient on file.
    Check1_->hide();

    buildPersonFrame();

    // The answers' grid is read-only and hidden; arrange gives it Frame1's rectangle.
    vsfSick_ = new ui::FlexGrid(this);
    vsfSick_->setObjectName(QStringLiteral("vsfSick"));
    vsfSick_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vsfSick_->hide();

    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setAutoDefault(false);
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAutoDefault(false);
    cmdMore_ = new QPushButton(QStringLiteral("更多(&M)"), this);
    cmdMore_->setObjectName(QStringLiteral("cmdMore"));
    cmdMore_->setAutoDefault(false);
    // No click handler is connected to 更多 here.
    cmdMore_->hide();

    setTabOrder(txt输入姓名_, txt输入医疗证号_);
    setTabOrder(txt输入医疗证号_, txt诊断名称_);
    setTabOrder(txt诊断名称_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    // The visit kind comes last in the tab order, after Cancel.
    setTabOrder(cmdCancel_, cmb就诊类别_);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // Esc acts as Cancel, which rejects the window.
    setEscapeButton(cmdCancel_);
    connect(cmd病种_, &QPushButton::clicked, this, [this] { listDiseases(); });
    connect(Check1_, &QCheckBox::clicked, this, [this] { bindClicked(); });
    connect(Check2_, &QCheckBox::clicked, this, [this] { allDiseasesClicked(); });
    connect(vsfSick_, &ui::FlexGrid::DblClick, this, [this] { chooseRow(vsfSick_->Row()); });
    // Enter (13) in the grid takes its current row, as a double-click does.
    connect(vsfSick_, &ui::FlexGrid::KeyDown, this, [this](int& keyCode, int) {
        if (keyCode == 13) chooseRow(vsfSick_->Row());
    });
}

void frmIdentifyMORQD::buildPersonFrame() {
    Frame1_ = new QGroupBox(QStringLiteral("基本信息"), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    // Only sized here; arrange places it under the input frame.
    Frame1_->resize(px(kFrameWidth), px(2940));
    for (const PersonBox& b : kPersonBoxes) {
        auto* lb = new QLabel(QString::fromUtf8(b.label), Frame1_);
        lb->setGeometry(px(b.left - 1380), px(b.top + 45), px(1320), px(270));
        lb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* box = new QLineEdit(Frame1_);
        box->setObjectName(QString::fromUtf8(b.name));
        box->setGeometry(px(b.left), px(b.top), px(b.width), px(345));
        box->setReadOnly(true);
        if (b.amount) {
            box->setAlignment(Qt::AlignRight);
            box->setText(QStringLiteral("0.00"));
        }
    }
    // 停用标识 also starts at 0.00 but, not being an amount, stays left-aligned.
    box("txt停用标识")->setText(QStringLiteral("0.00"));
    // The read-only data boxes get the filter too, so Enter steps through them. A name that is not
    // a line edit finds nothing and is skipped.
    for (const char* name : kEnterMovesOn)
        if (QLineEdit* b = box(name)) b->installEventFilter(this);
}

QLineEdit* frmIdentifyMORQD::box(const char* name) const {
    // Searches all descendants, including the boxes of both frames, and returns null when no line
    // edit has the name.
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void frmIdentifyMORQD::setupGrid() {
    // Leaves only the header row, dropping the answers of an earlier opening; open calls it again
    // for that reason.
    vsfSick_->setRows(1);
    vsfSick_->setCols(8);
    vsfSick_->setFixedRows(1);
    vsfSick_->setFixedCols(1);
    const char* const headings[] = {"", "医疗证号", "户主姓名", "姓名", "身份证号", "性别", "状态", "联系地址"};
    // Column 0 is the narrow fixed column; the other seven hold one answer's fields.
    const int widths[] = {255, 1500, 1000, 800, 1500, 800, 700, 2000};
    for (int c = 0; c < 8; ++c) {
        vsfSick_->setTextMatrix(0, c, QString::fromUtf8(headings[c]));
        vsfSick_->setColWidth(c, widths[c]);
    }
}

// Frame1 20 twips under the input frame, the buttons 50 twips under Frame1,
// the grid over Frame1.
void frmIdentifyMORQD::arrange() {
    // QRect::bottom() and right() are one short of the edge, hence the +1 throughout.
    const QRect top = fra身份信息_->geometry();
    Frame1_->move(top.left(), top.bottom() + 1 + px(20));
    const QRect frame = Frame1_->geometry();
    vsfSick_->setGeometry(frame);
    const int buttonTop = frame.bottom() + 1 + px(50);
    // Both buttons line up with Frame1's right edge R. OK spans R-2760 to R-1545 and Cancel spans
    // R-1215 to R, leaving 330 twips between them. 更多 sits at the left edge.
    cmdOK_->setGeometry(frame.right() + 1 - px(2760), buttonTop, px(1215), px(390));
    cmdCancel_->setGeometry(frame.right() + 1 - px(1215), buttonTop, px(1215), px(390));
    cmdMore_->setGeometry(frame.left(), buttonTop, px(1215), px(390));
    // The window's outer height is 500 twips below the buttons; the client
    // area leaves the caption's share of it.
    setFixedSize(top.right() + 1 + px(120), cmdOK_->geometry().bottom() + 1 + px(180));
}

void frmIdentifyMORQD::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Skipped until build has made the widgets. Running arrange again yields the same geometry, so
    // any resize its setFixedSize causes settles at once.
    if (Frame1_ && cmdOK_) arrange();
}

void frmIdentifyMORQD::open(std::uint8_t bytType, int intInsure, long lng病人ID) {
    // Every opening starts with no identity, so a cancel returns an empty string.
    result_.clear();
    // 0 and 1 keep their meaning; 2 and above act as identification only.
    mode_ = bytType <= 1 ? int(bytType) : 2;
    patientId_ = lng病人ID;
    // The disease globals are reset so that an earlier opening's choice is not carried over.
    glng病种ID = 0;
    gstr慢病病种.clear();
    const QString id = QString::number(lng病人ID);

    patientRow_.reset();
    Check1_->setChecked(false);
    Check1_->hide();
    // The bind box needs the 账号绑定 setting, an inpatient opening and a patient. It shows only when
    // that patient's 病人信息 row is read; a failed read leaves it hidden.
    if (!GetInsurePara(QStringLiteral("账号绑定")).isEmpty() && mode_ == 1 && lng病人ID != 0) {
        try {
            OpenRecord(patientRow_, windowTitle(), QStringLiteral("select * from 病人信息 where 病人id=") + id);
        } catch (const Error&) {
            patientRow_.reset();
        }
        Check1_->setVisible(!IsRecEmpty(patientRow_));
    }

    cmb就诊类别_->clear();
    // Outpatient offers three visit kinds and inpatient four. Identification only has none, and
    // the combo is disabled.
    if (mode_ == 0)
        cmb就诊类别_->addItems({QStringLiteral("11.家庭帐户"), QStringLiteral("12.慢病门诊"), QStringLiteral("15.门诊统筹")});
    else if (mode_ == 1)
        cmb就诊类别_->addItems({QStringLiteral("21.普通住院"), QStringLiteral("22.正常分娩住院"),
                                QStringLiteral("23.异常分娩"), QStringLiteral("24.单病种住院")});
    cmb就诊类别_->setEnabled(cmb就诊类别_->count() > 0);
    if (cmb就诊类别_->count() > 0) cmb就诊类别_->setCurrentIndex(0);

    lbzd_->setText(QStringLiteral("诊断:"));
    if (lng病人ID != 0) {
        QString sql;
        // Outpatient shows today's diagnoses of type 1 or 11, newest first. Inpatient shows the
        // distinct disease names of type 3 or 13 on the patient's highest 主页id, joined by
        // wm_concat into one value. Identification only runs no query, and the label stays 诊断:.
        if (mode_ == 0)
            sql = QStringList{QStringLiteral("select t.诊断描述"), QStringLiteral("from 病人诊断记录 t"),
                              QStringLiteral("where t.病人id=") + id + QStringLiteral(" and t.诊断类型 in(1,11)"),
                              QStringLiteral("      and to_char(t.记录日期,'yyyy-mm-dd')=to_char(sysdate,'yyyy-mm-dd')"),
                              QStringLiteral("order by t.记录日期 desc")}
                      .join(CRLF);
        else if (mode_ == 1)
            sql = QStringList{QStringLiteral("select wm_concat(x) x"), QStringLiteral("from("),
                              QStringLiteral("Select distinct z.名称 x"),
                              QStringLiteral("  From 病人诊断记录 t,疾病编码目录 z,"),
                              QStringLiteral("  (select max(病人id) 病人id,max(主页id) 主页id from 病案主页 where 病人id=") +
                                  id + QStringLiteral(") U"),
                              QStringLiteral(" Where t.诊断类型 In (3, 13)"),
                              QStringLiteral("   And t.病人id=U.病人id  and t.主页id=u.主页id"),
                              QStringLiteral("   and t.疾病id=z.id)")}
                      .join(CRLF);
        if (!sql.isEmpty()) lbzd_->setText(QStringLiteral("诊断:") + GetSQLValue(sql));
        // For a known patient the name box is filled from 病人信息.
        txt输入姓名_->setText(GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=") + id));
    }
    // This is the only use of intInsure. The card number found is cut to 20 characters, like typed
    // input. This step needs a positive ID, where the checks above need only a non-zero one.
    if (!GetInsurePara(QStringLiteral("自动填证件号")).isEmpty() && lng病人ID > 0)
        ui::setLimitedText(txt输入医疗证号_,
                           GetSQLValue(QStringLiteral("Select 卡号 From 保险帐户 Where 险类=") +
                                       QString::number(intInsure) + QStringLiteral(" And 病人id=") + id),
                           kCardNoLength);
    // A non-empty 所有病种 setting ticks the box and sets allDiseases_ together.
    allDiseases_ = !GetInsurePara(QStringLiteral("所有病种")).isEmpty();
    Check2_->setChecked(allDiseases_);
    setupGrid();
    txt输入姓名_->setFocus();
}

void frmIdentifyMORQD::cancel() {
    // result_ stays as open cleared it, so GetIdentify returns an empty string.
    reject();
}

bool frmIdentifyMORQD::eventFilter(QObject* watched, QEvent* event) {
    // The two look-up boxes take kFocusColour while they have the focus and turn white when they
    // lose it.
    const bool lookup = watched == txt输入姓名_ || watched == txt输入医疗证号_;
    if (lookup && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        auto* edit = static_cast<QLineEdit*>(watched);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, event->type() == QEvent::FocusIn ? kFocusColour : QColor(Qt::white));
        edit->setPalette(p);
    }
    // The diagnosis box's focus and double-click are passed on, and the event then goes its normal
    // way.
    if (watched == txt诊断名称_) {
        if (event->type() == QEvent::FocusIn) diagnosisFocused();
        if (event->type() == QEvent::MouseButtonDblClick) diagnosisDoubleClicked();
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == txt诊断名称_) {
        // Enter in the diagnosis box searches the diseases and is eaten.
        if (isEnter(key->key())) {
            searchDiseases();
            return true;
        }
        // Every other key goes to diagnosisKey as a character code: Backspace gives 8, a key
        // without text gives 0, and otherwise its first character is used, so typing a gives 97.
        // The key then still reaches the box, so the text changes as usual.
        const int ascii = key->key() == Qt::Key_Backspace ? 8 : key->text().isEmpty() ? 0 : key->text().at(0).unicode();
        diagnosisKey(ascii);
        return QDialog::eventFilter(watched, event);
    }
    // Keys other than Enter pass through in every other widget.
    if (!isEnter(key->key())) return QDialog::eventFilter(watched, event);
    // Enter in the name box moves to the card number box; Enter there runs the identity query.
    if (watched == txt输入姓名_) {
        txt输入医疗证号_->setFocus();
        return true;
    }
    if (watched == txt输入医疗证号_) {
        ReadCard();
        return true;
    }
    // In the other filtered widgets, Enter becomes a Tab (key 9) pressed from that widget, which
    // moves the focus on. Enter is eaten even when gobjCommFun is null, and then the focus stays
    // put.
    if (gobjCommFun) {
        static_cast<QWidget*>(watched)->setFocus();
        gobjCommFun->PressKey(9);
    }
    return true;
}

}  // namespace kv::ruralscheme
