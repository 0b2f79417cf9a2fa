/*
 * Registers after the fact, as insured, an inpatient stay of the hospital's records, through the
 * insurance interface in Members(). The operator types or picks a patient in txt病人ID_, and lookUp
 * resolves it. Find住院 finds the stay, Fill住院次数 lists the patient's stays, and Fill病人信息 fills every
 * display box; it also keeps the stay's 险类 and its 就诊登记记录 rows as LoadedRows. verify reads the
 * card and stores the 医保号 that registerAdmission requires. registerAdmission then checks that the
 * stay is still as read, and runs ComeInSwap together with a JoinHostSide that checks again and
 * calls the registering procedure. twin_ changes the lookup order, the patient-box prefix and
 * whether another stay can be chosen.
 */
#include "frm医保帐户补入院.h"

#include <QComboBox>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "accountactions.h"
#include "accountsql.h"
#include "classmembers.h"
#include "frm医保病人选择.h"
#include "platform/core/vb.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/globals.h"
#include "shared/loadedrows.h"
#include "shared/texthelpers.h"
#include "interface/hostside.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::accounts {

using dialogs::svc::px;

namespace {

// This is the background of display-only boxes, and of the diagnosis box when the 险类 does not
// allow editing it.
const QColor kDisplayBack(0xEE, 0xEE, 0xEE);
// The same number limits typing in the diagnosis box and is the length registerAdmission checks
// with StrIsValid.
constexpr int kDiagnosisBytes = 100;

void Info(const QString& text, QWidget* parent) { ui::MsgBox(text, ui::vbInformation, gstrSysName, parent); }

// A field of the current row as text; "" for Null.
QString Field(const RecordsetPtr& rs, const char* name) {
    return StoredText(rs->value(QString::fromUtf8(name)));
}

// A Null amount is shown as 0.00.
QString Money(const Variant& v) {
    return vb::Format(v.isNothing() ? Variant(0) : v, QStringLiteral("0.00"));
}

// The failing-statement convention of the dialog: the error centre, then the
// error log when the operator gives up.
template <class F>
bool Step(F&& f) {
    // Callers take a false result as a failed read: Find住院 reports no stay, and Fill住院次数 leaves
    // the list empty.
    ErrHandling how;
    how.saveErrLog = true;
    return withErrCenter(std::forward<F>(f), how);
}

}  // namespace

frm医保帐户补入院::frm医保帐户补入院(bool twin, QWidget* parent) : ui::FormDialog(parent), twin_(twin) {
    // objectName is passed to ShowHelp, so each variant asks for help under its own name.
    setObjectName(twin ? QStringLiteral("frm医保帐户补入院1") : QStringLiteral("frm医保帐户补入院"));
    setWindowTitle(QStringLiteral("病人补办医保入院登记"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* main = new QVBoxLayout(this);
    auto* stay = new QGroupBox(QStringLiteral("【住院信息】"), this);
    stay->setObjectName(QStringLiteral("fra住院信息"));
    auto* basic = new QGroupBox(QStringLiteral("【基本信息】"), this);
    basic->setObjectName(QStringLiteral("fra基本信息"));
    auto* money = new QGroupBox(QStringLiteral("【费用信息】"), this);
    money->setObjectName(QStringLiteral("fra费用信息"));
    // Each group gets its own grid here. addBox casts group->layout() to QGridLayout, so this has
    // to run before any addBox.
    for (QGroupBox* g : {stay, basic, money}) {
        auto* grid = new QGridLayout(g);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        main->addWidget(g);
    }

    txt病人ID_ = addBox(stay, "txt病人ID", "病人ID", 0, 0);
    addBox(stay, "txt姓名", "姓名", 0, 1);
    addBox(stay, "txt性别", "性别", 0, 2);
    addBox(stay, "txt年龄", "年龄", 0, 3);
    addBox(stay, "txt费别", "费别", 1, 0);
    addBox(stay, "txt住院号", "住院号", 1, 1);
    addBox(stay, "txt医保号", "医保号", 1, 2);
    cob住院次数_ = new QComboBox(stay);
    cob住院次数_->setObjectName(QStringLiteral("cob住院次数"));
    cob住院次数_->setEnabled(false);
    // Column 7 is the box column of logical column 3 (3 * 2 + 1), so the stay list sits where a
    // fourth box would in row 1.
    static_cast<QGridLayout*>(stay->layout())->addWidget(cob住院次数_, 1, 7);
    addBox(stay, "txt入院时间", "入院时间", 2, 0);
    addBox(stay, "txt科室", "科室", 2, 1);
    addBox(stay, "txt床号", "床号", 2, 2);
    addBox(stay, "txt护理", "护理", 2, 3);
    // A span of 3 becomes 5 grid columns, so the diagnosis box covers column 1 through column 7.
    txt诊断_ = addBox(stay, "txt诊断", "入院诊断", 3, 0, 3);
    ui::setTextRule(txt诊断_, {.limit = kDiagnosisBytes});  // a longer text is refused by the save's check
    cmdYB_ = new QPushButton(QStringLiteral("验证(&V)"), stay);
    cmdYB_->setObjectName(QStringLiteral("cmdYB"));
    cmdYB_->setToolTip(QStringLiteral("热键:F12(医保病人验证)"));
    static_cast<QGridLayout*>(stay->layout())->addWidget(cmdYB_, 3, 7);

    const char* const basics[][2] = {
        {"txt医疗付款", "医疗付款"}, {"txt出生日期", "出生日期"}, {"txt出生地点", "出生地点"},
        {"txt身份证号", "身份证号"}, {"txt身份", "身份"},         {"txt职业", "职业"},
        {"txt民族", "民族"},         {"txt国籍", "国籍"},         {"txt学历", "学历"},
        {"txt婚姻状况", "婚姻状况"}, {"txt家庭地址", "家庭地址"}, {"txt家庭电话", "家庭电话"},
        {"txt户口邮编", "户口邮编"}, {"txt联系人姓名", "联系人姓名"}, {"txt联系人关系", "联系人关系"},
        {"txt联系人地址", "联系人地址"}, {"txt联系人电话", "联系人电话"}, {"txt工作单位", "工作单位"},
        {"txt单位电话", "单位电话"}, {"txt单位邮编", "单位邮编"}, {"txt单位开户行", "单位开户行"},
        {"txt单位帐号", "单位帐号"}};
    // Three boxes per row: entry i goes to row i / 3 and column i % 3. For example, entry 4
    // (txt身份) lands in row 1, column 1.
    for (int i = 0; i < int(std::size(basics)); ++i) addBox(basic, basics[i][0], basics[i][1], i / 3, i % 3);
    addBox(money, "txt费用余额", "未结费用", 0, 0);
    addBox(money, "txt预交余额", "预交余额", 0, 1);
    addBox(money, "txt担保额", "担保额", 0, 2);
    addBox(money, "txt担保人", "担保人", 0, 3);

    auto* buttons = new QHBoxLayout;
    cmdOK_ = new QPushButton(QStringLiteral("登记(&X)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdHelp_ = new QPushButton(QStringLiteral("帮助(&H)"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdHelp_);
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    main->addLayout(buttons);
    // With no default button, Enter never registers or verifies by itself.
    for (QPushButton* b : {cmdYB_, cmdOK_, cmdHelp_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Every box but the patient box shows data only.
    for (QLineEdit* b : findChildren<QLineEdit*>()) {
        if (b == txt病人ID_) continue;
        b->setReadOnly(true);
        QPalette p = b->palette();
        p.setColor(QPalette::Base, kDisplayBack);
        b->setPalette(p);
    }

    connect(cmdYB_, &QPushButton::clicked, this, &frm医保帐户补入院::verify);
    connect(cmdOK_, &QPushButton::clicked, this, &frm医保帐户补入院::registerAdmission);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
    });
    // Any edit of the patient box drops the resolved patient and stay, so the next Enter looks the
    // patient up again. writePatientBox sets locked_ so it can show the resolved id without this
    // reset.
    connect(txt病人ID_, &QLineEdit::textChanged, this, [this] {
        if (locked_) return;
        mlng病人ID_ = 0;
        mlng主页ID_ = 0;
    });
    // activated fires only on the operator's choice. Fill住院次数 calls chooseStay itself for the
    // first item.
    connect(cob住院次数_, &QComboBox::activated, this, &frm医保帐户补入院::chooseStay);
    txt病人ID_->installEventFilter(this);

    // Loading.
    mlng病人ID_ = 0;
    mlng主页ID_ = 0;
    if (twin_) {
        box(QStringLiteral("txt医保号"))->clear();
        mstr医保号_.clear();
    }
    txt病人ID_->setFocus();
}

frm医保帐户补入院::~frm医保帐户补入院() = default;

// quickSearch receives the registered stay's 住院号 after a success, in the non-twin variant only.
void frm医保帐户补入院::ShowAdmission(QWidget* owner, std::int16_t 险类, bool twin, QLineEdit* quickSearch) {
    dialogs::svc::Owned<frm医保帐户补入院> dlg(new frm医保帐户补入院(twin, owner));
    dlg->mint险类 = 险类;
    dlg->setQuickSearchBox(quickSearch);
    ui::execModal(*dlg);
}

QLineEdit* frm医保帐户补入院::addBox(QGroupBox* group, const char* name, const char* label, int row, int column,
                                    int span) {
    auto* grid = static_cast<QGridLayout*>(group->layout());
    auto* l = new QLabel(QString::fromUtf8(label), group);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* b = new QLineEdit(group);
    b->setObjectName(QString::fromUtf8(name));
    b->setMinimumWidth(px(1800));
    grid->addWidget(l, row, column * 2);
    // A span of 1 keeps one grid column; a larger span n covers 2n - 1 columns, taking in the
    // label/box pairs to its right.
    grid->addWidget(b, row, column * 2 + 1, 1, span == 1 ? 1 : span * 2 - 1);
    l->setBuddy(b);
    return b;
}

// Looks a box up by the object name that addBox gave it.
QLineEdit* frm医保帐户补入院::box(const QString& name) const { return findChild<QLineEdit*>(name); }

void frm医保帐户补入院::writePatientBox(const QString& text) {
    // locked_ keeps the textChanged handler from clearing mlng病人ID_ and mlng主页ID_ while the
    // resolved id is written.
    locked_ = true;
    txt病人ID_->setText(text);
    locked_ = false;
}

bool frm医保帐户补入院::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txt病人ID_ && e->type() == QEvent::FocusIn) dialogs::svc::selectAll(txt病人ID_);
    if (watched != txt病人ID_ || e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        enterPatientBox();
        return true;
    }
    const QString typed = k->text();
    // Keys without exactly one printable character pass on to the box unchanged.
    if (typed.size() != 1 || !typed[0].isPrint()) return false;
    // When the box is empty or wholly selected and the entry starts with a non-digit, the typing
    // limit is set to 15. A leading digit leaves the current rule alone.
    const bool emptyOrAll = txt病人ID_->text().isEmpty() || txt病人ID_->selectedText() == txt病人ID_->text();
    if (emptyOrAll && !(typed[0] >= u'0' && typed[0] <= u'9') && ui::typingLimit(txt病人ID_) != 15)
        ui::setTextRule(txt病人ID_, {.limit = 15, .lengthChecked = false});
    // Letters are inserted upper-cased and the original event is swallowed. For example, typing
    // "a" inserts "A".
    const QString upper = typed.toUpper();
    if (upper != typed) {
        txt病人ID_->insert(upper);
        return true;
    }
    return false;
}

void frm医保帐户补入院::keyPressEvent(QKeyEvent* e) {
    // F12 runs the same check as the 验证 button, matching its tooltip.
    if (e->key() == Qt::Key_F12) {
        verify();
        return;
    }
    ui::FormDialog::keyPressEvent(e);  // Esc closes as 取消 does
}

void frm医保帐户补入院::enterPatientBox() {
    // An empty box opens the patient picker; a cancelled pick leaves everything as it was. The
    // chosen id gets the prefix "-" in the twin variant and "A" otherwise, so a chosen 123 becomes
    // "A123" or "-123".
    if (txt病人ID_->text().trimmed().isEmpty()) {
        long chosen = 0;
        if (!frm医保病人选择::Get病人(chosen)) return;
        txt病人ID_->setText((twin_ ? QStringLiteral("-") : QStringLiteral("A")) + QString::number(chosen));
    }
    // A lookup runs when no patient is resolved or the box's value differs from the resolved id.
    // Otherwise focus goes to 验证 until a 医保号 is stored, then to 登记.
    if (long(vb::Val(txt病人ID_->text())) != mlng病人ID_ || mlng病人ID_ < 1) {
        lookUp();
        return;
    }
    (mstr医保号_.isEmpty() ? cmdYB_ : cmdOK_)->setFocus();
}

void frm医保帐户补入院::lookUp() {
    const ui::WorkInProgress work(this);
    // The twin variant finds the stay first, because TwinStayListSql needs the mlng病人ID_ that
    // Find住院 sets. Its Fill住院次数 then picks the first listed stay through chooseStay and fills the
    // boxes again. The other variant lists stays from the box text before the search.
    if (twin_) {
        if (Find住院()) {
            Fill病人信息();
            Fill住院次数();
            cmdYB_->setFocus();
            return;
        }
    } else {
        Fill住院次数();
        if (Find住院()) {
            Fill病人信息();
            cmdYB_->setFocus();
            return;
        }
    }
    // The same message follows a failed statement and a search that found no row.
    Info(QStringLiteral("没有发现该病人的住院信息,或者已经登记成功,请重新输入！"), this);
    txt病人ID_->clear();
    txt病人ID_->setFocus();
}

bool frm医保帐户补入院::Find住院() {
    const QString sql = StaySearchSql(ReadPatientBox(txt病人ID_->text()), twin_);
    bool found = false;
    const bool done = Step([&] {
        gstrSQL = sql;
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        // Without a row, the ids keep their values and found stays false.
        if (rs->recordCount() == 0) return;
        rs->moveFirst();
        mlng病人ID_ = long(rs->value(0).toLong());
        mlng主页ID_ = long(rs->value(1).toLong());
        found = true;
    });
    return done && found;
}

void frm医保帐户补入院::Fill住院次数() {
    const ui::WorkInProgress work(this);
    RecordsetPtr rs;
    const bool read = Step([&] {
        if (twin_) {
            gstrSQL = TwinStayListSql(mlng病人ID_);
            OpenRecord(rs, QString());
        } else {
            CreateServiceComponents();
            gobjDatabase->OpenRecordset(rs, StayListSql(ReadPatientBox(txt病人ID_->text())),
                                        QStringLiteral("获取住院次数"));
        }
    });
    // The refill emits no signal from the list. The twin variant calls chooseStay explicitly
    // afterwards.
    const QSignalBlocker block(cob住院次数_);
    cob住院次数_->clear();
    if (read && rs && rs->recordCount() > 0) {
        rs->moveFirst();
        while (!rs->eof()) {
            const Variant v = rs->value(QStringLiteral("主页id"));
            // A Null 主页id is listed as stay 0.
            const long stay = v.isNothing() ? 0 : long(v.toLong());
            // Labels read "第3次" (twin) or "3次" for stay 3. The item data holds the number that
            // chooseStay reads back.
            cob住院次数_->addItem(twin_ ? QStringLiteral("第%1次").arg(stay) : QStringLiteral("%1次").arg(stay),
                                 QVariant::fromValue<qlonglong>(stay));
            rs->moveNext();
        }
    }
    if (twin_) {
        cob住院次数_->setEnabled(cob住院次数_->count() > 0);
        if (cob住院次数_->count() > 0) {
            cob住院次数_->setCurrentIndex(0);
            chooseStay(0);  // the first item's Click: the newest stay
        }
    } else {
        if (cob住院次数_->count() > 0) cob住院次数_->setCurrentIndex(0);
        // The non-twin list only shows the first stay and can never be changed by the operator.
        cob住院次数_->setEnabled(false);
    }
}

void frm医保帐户补入院::chooseStay(int index) {
    // Only the twin variant follows the list; an index of -1 is ignored.
    if (!twin_ || index < 0) return;
    mlng主页ID_ = long(cob住院次数_->itemData(index).toLongLong());
    Fill病人信息();
}

void frm医保帐户补入院::Fill病人信息() {
    const ui::WorkInProgress work(this);
    auto set = [this](const char* name, const QString& text) { box(QString::fromUtf8(name))->setText(text); };
    // Nothing of the patient shown before stays: a row this patient lacks
    // leaves its boxes empty, and an empty diagnosis is what is sent.
    const QLineEdit* insuranceNo = box(QStringLiteral("txt医保号"));
    for (QLineEdit* b : findChildren<QLineEdit*>())
        if (b != txt病人ID_ && b != insuranceNo) b->clear();
    stored诊断_.clear();
    patientName_.clear();
    // Emptied before the read, so a failed Step leaves no rows of a previous stay behind for
    // registerAdmission's checks.
    stay_ = LoadedRows();
    registrations_ = LoadedRows();
    Step([&] {
        // The stay as found: registered only while no other desk has made
        // it insured or registered it with the centre meanwhile (a
        // registration the host's own admission wrote leaves the class).
        stay_ = LoadedRows::read(QStringLiteral("select 险类 from 病案主页 where 病人ID=[1] and 主页ID=[2]"),
                                 windowTitle(), {Variant(mlng病人ID_), Variant(mlng主页ID_)});
        registrations_ = LoadedRows::read(
            QStringLiteral("select 险类,HIS流水号 from 就诊登记记录 where 病人ID=[1] and 主页ID=[2] order by 险类"),
            windowTitle(), {Variant(mlng病人ID_), Variant(mlng主页ID_)});
        gstrSQL = QStringLiteral("Select * From 病人信息 Where 病人ID=") + QString::number(mlng病人ID_);
        RecordsetPtr rs;
        OpenRecord(rs, windowTitle());
        // Anything but exactly one patient row ends the fill here; the stay rows read above are
        // kept.
        if (rs->recordCount() != 1) return;
        rs->moveFirst();
        // The plain id is written, so the box's value now equals mlng病人ID_ and the next Enter
        // moves focus instead of searching again.
        writePatientBox(QString::number(mlng病人ID_));
        patientName_ = rs->value(QStringLiteral("姓名")).toText();
        set("txt姓名", patientName_);
        const char* const same[][2] = {
            {"txt住院号", "住院号"},       {"txt性别", "性别"},           {"txt年龄", "年龄"},
            {"txt费别", "费别"},           {"txt医疗付款", "医疗付款方式"}, {"txt国籍", "国籍"},
            {"txt民族", "民族"},           {"txt学历", "学历"},           {"txt婚姻状况", "婚姻状况"},
            {"txt职业", "职业"},           {"txt身份", "身份"},           {"txt身份证号", "身份证号"},
            {"txt出生地点", "出生地点"},   {"txt家庭地址", "家庭地址"},   {"txt家庭电话", "家庭电话"},
            {"txt户口邮编", "户口邮编"},   {"txt联系人姓名", "联系人姓名"}, {"txt联系人关系", "联系人关系"},
            {"txt联系人地址", "联系人地址"}, {"txt联系人电话", "联系人电话"}, {"txt工作单位", "工作单位"},
            {"txt单位电话", "单位电话"},   {"txt单位邮编", "单位邮编"},   {"txt单位开户行", "单位开户行"},
            {"txt单位帐号", "单位帐号"},   {"txt担保人", "担保人"}};
        for (const auto& f : same) set(f[0], Field(rs, f[1]));
        const Variant born = rs->value(QStringLiteral("出生日期"));
        set("txt出生日期", born.isNothing() ? QString() : vb::Format(born, QStringLiteral("yyyy-MM-dd")));
        const Variant guarantee = rs->value(QStringLiteral("担保额"));
        set("txt担保额", guarantee.isNothing() ? QString() : Money(guarantee));

        gstrSQL = QStringLiteral("Select * From 病人余额 Where 性质=1 And 病人ID=") + QString::number(mlng病人ID_);
        OpenRecord(rs, windowTitle());
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            set("txt费用余额", Money(rs->value(QStringLiteral("费用余额"))));
            set("txt预交余额", Money(rs->value(QStringLiteral("预交余额"))));
        }
        // In the non-twin variant every fill forgets the verified 医保号, so verify must run again
        // for the new stay.
        if (!twin_) {
            box(QStringLiteral("txt医保号"))->clear();
            mstr医保号_.clear();
        }

        // The (+) outer join on 护理等级 keeps a stay that has no care grade; it shows "无".
        gstrSQL = QStringLiteral("Select A.入院日期,A.出院病床,b.名称 as 入院科室,C.名称 as 护理等级") +
                  QStringLiteral(" From 病案主页 A,部门表 B,护理等级 C") + QStringLiteral(" Where A.病人ID=") +
                  QString::number(mlng病人ID_) + QStringLiteral(" And A.主页ID=") + QString::number(mlng主页ID_) +
                  QStringLiteral("       and A.入院科室ID=B.ID and A.护理等级ID=C.序号(+) ");
        OpenRecord(rs, windowTitle());
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            set("txt科室", Field(rs, "入院科室"));
            const Variant care = rs->value(QStringLiteral("护理等级"));
            set("txt护理", care.isNothing() ? QStringLiteral("无") : care.toText());
            set("txt床号", Field(rs, "出院病床"));
            const Variant in = rs->value(QStringLiteral("入院日期"));
            set("txt入院时间", in.isNothing() ? QString() : vb::Format(in, QStringLiteral("yyyy-MM-dd HH:mm")));
        }

        // Only 诊断类型=1 is read, and only its first row is shown.
        gstrSQL = QStringLiteral("Select 描述信息") + QStringLiteral(" From 诊断情况") + QStringLiteral(" Where 病人ID=") +
                  QString::number(mlng病人ID_) + QStringLiteral(" And 主页ID=") + QString::number(mlng主页ID_) +
                  QStringLiteral(" and 诊断类型=1 ");
        OpenRecord(rs, windowTitle());
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            // Shown whole, also when longer than the box takes for typing.
            stored诊断_ = StoredText(rs->value(QStringLiteral("描述信息")));
            txt诊断_->setText(stored诊断_);
        }

        // Capability 18 of the current 险类 decides whether the diagnosis can be edited. An editable
        // box takes the patient box's background.
        const bool editable = Members().GetCapability(18, mint险类);
        txt诊断_->setReadOnly(!editable);
        QPalette p = txt诊断_->palette();
        p.setColor(QPalette::Base, editable ? txt病人ID_->palette().color(QPalette::Base) : kDisplayBack);
        txt诊断_->setPalette(p);
    });
}

void frm医保帐户补入院::verify() {
    if (mlng病人ID_ == 0) {
        Info(QStringLiteral("请先确定等补办入院登记的病人。"), this);
        txt病人ID_->setFocus();
        return;
    }
    // The card's reading and the stay it finds hold the window.
    const ui::WorkInProgress work(this);
    // If the interface cannot start, verify returns without a message and nothing changes.
    if (!Members().InitInsure(mint险类)) return;
    std::int32_t patient = std::int32_t(mlng病人ID_);
    // patient is passed as a variable and read back afterwards; a nonzero value replaces
    // mlng病人ID_.
    const QString identity = Members().Identify(1, patient, mint险类);
    if (identity.isEmpty()) {
        Info(QStringLiteral("该病人身份验证失败。"), this);
        cmdYB_->setFocus();
        return;
    }
    const QStringList fields = identity.split(u';');
    if (patient != 0) mlng病人ID_ = patient;
    // With fewer than 9 fields nothing is shown, and the stored 医保号 stays as it was.
    if (fields.size() < 9) return;
    // Fields counted from 0: 1 个人编号, 3 姓名, 4 性别, 5 出生日期, 6 身份证号,
    // 8 the patient the card was filed to.
    const long filed = long(vb::Val(fields[8]));
    // If the card belongs to another patient, the box becomes "-" plus that id and the stay is
    // reloaded. For example, filed 456 while the box shows 123 gives "-456".
    if (filed != long(vb::Val(txt病人ID_->text()))) {
        txt病人ID_->setText(QStringLiteral("-") + QString::number(filed));
        Find住院();
        Fill病人信息();
    }
    // Written after any reload, because Fill病人信息 clears the display boxes and, outside the twin
    // variant, mstr医保号_ as well.
    box(QStringLiteral("txt医保号"))->setText(fields[1]);
    mstr医保号_ = fields[1];
    box(QStringLiteral("txt姓名"))->setText(fields[3]);
    box(QStringLiteral("txt性别"))->setText(fields[4]);
    box(QStringLiteral("txt出生日期"))->setText(fields[5]);
    box(QStringLiteral("txt身份证号"))->setText(fields[6]);
    cmdOK_->setFocus();
}

void frm医保帐户补入院::stayTakenMeanwhile() {
    Info(ChangedByOtherDesk(QStringLiteral("病人[") + patientName_ + QStringLiteral("]第") +
                            QString::number(mlng主页ID_) + QStringLiteral("次住院")),
         this);
    forgetStay();
}

bool frm医保帐户补入院::stayAsFound() const {
    // Both row sets are compared with what Fill病人信息 read; windowTitle() is the caption the reads
    // pass on.
    return stay_.unchanged(windowTitle()) && registrations_.unchanged(windowTitle());
}

void frm医保帐户补入院::forgetStay() {
    // The stay is no longer one to register: the operator looks the patient
    // up again.
    txt病人ID_->clear();
    box(QStringLiteral("txt医保号"))->clear();
    mstr医保号_.clear();
    stay_ = LoadedRows();
    registrations_ = LoadedRows();
    txt病人ID_->setFocus();
}

void frm医保帐户补入院::registerAdmission() {
    if (mlng病人ID_ == 0) {
        Info(QStringLiteral("请先确定等补办入院登记的病人。"), this);
        txt病人ID_->setFocus();
        return;
    }
    // value(0, 0) is the stay's 险类. A non-Null value means the stay is already marked insured.
    if (!stay_.empty() && !stay_.value(0, 0).isNothing()) {
        // Marked insured in the hospital's records but never registered
        // with the centre: no retry of the registration can pass.
        Info(QStringLiteral("病人[") + patientName_ + QStringLiteral("]第") + QString::number(mlng主页ID_) +
                 QStringLiteral("次住院已标记为医保病人，但没有医保入院登记，不能补办医保入院。\r\n"
                                "请先将该病人在HIS系统中由医保病人转为普通病人，再补办医保入院。"),
             this);
        return;
    }
    if (mstr医保号_.isEmpty()) {
        Info(QStringLiteral("请先验证该病人是否可以进行医保入院。"), this);
        cmdYB_->setFocus();
        return;
    }
    // A diagnosis is required only while the box is editable.
    if (!txt诊断_->isReadOnly() && txt诊断_->text().isEmpty()) {
        Info(QStringLiteral("请填写入院诊断。"), this);
        txt诊断_->setFocus();
        return;
    }
    // The registration holds the window; it closes once registered.
    const ui::WorkInProgress holding(this);
    CreateServiceComponents();
    // Only what the operator typed is checked; the stored diagnosis left as
    // it was goes back whole, whatever its length.
    const bool asStored = !stored诊断_.isEmpty() && txt诊断_->text() == stored诊断_;
    if (!asStored && !gobjCommFun->StrIsValid(txt诊断_->text(), kDiagnosisBytes, txt诊断_, QStringLiteral("入院诊断")))
        return;

    // These are copies for ComeInSwap, which takes them as variables.
    std::int32_t patient = std::int32_t(mlng病人ID_);
    std::int32_t page = std::int32_t(mlng主页ID_);
    QString insuranceNo = mstr医保号_;
    try {
        ErrHandling how;
        how.saveErrLog = true;
        // Before the centre is called: the stay is still as found (another
        // desk may have registered it meanwhile).  Checked in a unit of its
        // own; nothing is asked or shown while it is open.
        bool asFound = false;
        if (!withErrCenter(
                [&] {
                    UnitOfWork check(gcnOracle);
                    asFound = stayAsFound();
                },
                how))
            return;
        if (!asFound) {
            stayTakenMeanwhile();
            return;
        }
        if (!Members().InitInsure(mint险类)) return;
        // The stay is marked in the road's own unit after the centre accepted,
        // checked again there, with the road's writes: all or nothing, and
        // the road's completion follows its commit.  The road's claim before
        // its call compares the stay with what this window read, as the
        // check above did: another desk's registration committed since is
        // refused before the centre is called.
        const QString diagnosis = txt诊断_->text();
        const JoinHostSide joined(
            [&]() -> QString {
                if (!stay_.unchanged(windowTitle()))
                    return ChangedByOtherDesk(QStringLiteral("病人[") + box(QStringLiteral("txt姓名"))->text() +
                                              QStringLiteral("]第") + QString::number(mlng主页ID_) +
                                              QStringLiteral("次住院"));
                gstrSQL = SupplementAdmissionCall(mlng病人ID_, mlng主页ID_, mint险类, diagnosis);
                ExecuteProcedure(gstrSQL, windowTitle());
                return QString();
            },
            [&] { return stayAsFound(); });
        // True without this window's writes (another desk wrote the
        // registration) is no success here either.
        if (!Members().ComeInSwap(patient, page, insuranceNo, mint险类) || !joined.refusal().isEmpty()) {
            // The road has told what the centre holds; the stay is no
            // longer one to register here.
            if (!joined.refusal().isEmpty()) forgetStay();
            return;
        }
    } catch (const kv::Error& e) {
        ShowError(e.description(), this);
        return;
    }
    QString message = QStringLiteral("病人") + box(QStringLiteral("txt姓名"))->text() + QStringLiteral("补办医保入院成功！");
    // Only a 险类 above 900 adds the note on recalculated fee details.
    if (mint险类 > 900) message += QStringLiteral("\r\n病人费用明细中医保数据已经按医保规则重算。");
    Info(message, this);
    // Only the non-twin variant passes the registered stay's 住院号 to the caller's quick-search box.
    if (!twin_ && quickSearch_) quickSearch_->setText(box(QStringLiteral("txt住院号"))->text());
    // accept is handed to WorkInProgress::atEnd rather than called while holding is still alive.
    ui::WorkInProgress::atEnd(this, [this] { accept(); });
}

}  // namespace kv::accounts
