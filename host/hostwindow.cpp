/*
 * Implements the host's main window: a patient table left-joined to one 险类's insurance accounts, a
 * time-stamped log, a desk toolbar, a 维护 menu and a 农合 menu, all driving the component passed in
 * by reference. Each desk action goes through run(). run() takes the selected patient and calls a
 * lambda that writes host records through hostschema, calls component members in host order and
 * logs each result. It then refreshes the table. InitInsure runs only in start(), which the desk
 * actions do not call themselves. cardPatient_ holds the patient whose card was last read, and
 * outpatient charging checks it.
 */
#include "hostwindow.h"

#include "fee_details.h"
#include "rural_support.h"
#include "interface/iclsI_TAVRYB.h"
#include "platform/core/error.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/host_writes.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"

#include <QHeaderView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>
#include <QToolBar>

namespace kv::host {
namespace {

// Used in the window title and as the caption of the "select a patient first" message boxes.
const QString kTitle = QStringLiteral("医院信息系统（模拟）");
// Passed to CodeMan as the database user name.
const QString kDbUser = QStringLiteral("KVHIS");

// The maintenance modules by number; 1602 has no window.
const std::pair<int, const char*> kModules[] = {
    {1600, "医保类别"}, {1601, "保险项目"}, {1602, "（无窗口）"}, {1603, "保险项目"},
    {1604, "医保帐户"}, {1605, "医保结算"}, {1606, "保险病种"}, {1607, "医保工具"},
};

// The rural scheme's windows of the 农合 menu: support action, item text and
// what it is given (none, the selected patient, the patient's latest stay,
// the patient's 住院号).
enum class RuralArgs { None, Identify, Stay, InpatientNumber };
// Each entry's action is both the key that rural() looks it up by and the action sent to
// callSupport; objectName names the menu's QAction; args chooses what rural() collects before the
// call.
struct RuralItem {
    const char* objectName;
    const char* action;
    const char* text;
    RuralArgs args;
};
// The 农合 menu lists these entries in array order. Each item is enabled only when supportActions()
// offers its action.
const RuralItem kRuralItems[] = {
    {"actRuralDownload", "download", "疾病目录下载", RuralArgs::None},
    {"actRuralIdentify", "identify", "身份验证", RuralArgs::Identify},
    {"actRuralDischarge", "discharge", "出院类别", RuralArgs::Stay},
    {"actRuralUpload", "upload", "费用上传", RuralArgs::Stay},
    {"actRuralClear", "clear", "清空上传明细", RuralArgs::InpatientNumber},
};

// A member call that answered False (or nothing), as the status bar names it.
QString refused(const QString& member) { return QStringLiteral("%1 未成功").arg(member); }

// Booleans appear in the log as True or False.
QString yesNo(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
QString quoted(const QString& s) { return u'"' + s + u'"'; }

// A null cell shows blank, a date shows as yyyy-MM-dd, and any other value shows as its text.
QString cell(const Variant& v) {
    if (v.isNothing()) return QString();
    if (v.isDate()) return v.asDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toText();
}

// A patient with no account row for this 险类 gets Nothing from the left join and shows 无帐户. States
// 0 and 1 get labels; any other state shows its raw text.
QString accountState(const Variant& v) {
    if (v.isNothing()) return QStringLiteral("无帐户");
    switch (v.toLong()) {
    case 0: return QStringLiteral("0 未住院");
    case 1: return QStringLiteral("1 在院");
    default: return v.toText();
    }
}

// "统筹支付;12.5;0|医保帐户;3;0" → "统筹支付 12.5，医保帐户 3".
QString settlementMethods(const QString& text) {
    // Only the first two ';' fields of each method (name and amount) are kept; a missing field
    // comes back empty from value() and does not throw.
    QStringList parts;
    for (const QString& method : text.split(u'|', Qt::SkipEmptyParts)) {
        const QStringList f = method.split(u';');
        parts << f.value(0) + u' ' + f.value(1);
    }
    return parts.join(QStringLiteral("，"));
}

}  // namespace

// Builds the widgets, toolbar and menus, then fills the patient table. The component is not
// initialized here; that happens in start().
HostWindow::HostWindow(_clsI_TAVRYB& component, ConnectionPtr connection, std::int16_t insure, QWidget* parent)
    : QMainWindow(parent), component_(component), connection_(std::move(connection)), insure_(insure) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("%1 - 险类 %2").arg(kTitle).arg(insure_));

    patients_ = new QTableWidget(this);
    patients_->setObjectName(QStringLiteral("patients"));
    // The eight columns match the eight columns that refreshPatients selects.
    patients_->setColumnCount(8);
    patients_->setHorizontalHeaderLabels({QStringLiteral("病人ID"), QStringLiteral("姓名"), QStringLiteral("性别"),
                                          QStringLiteral("年龄"), QStringLiteral("医疗付款方式"),
                                          QStringLiteral("医保号"), QStringLiteral("帐户余额"),
                                          QStringLiteral("帐户状态")});
    patients_->setSelectionBehavior(QAbstractItemView::SelectRows);
    patients_->setSelectionMode(QAbstractItemView::SingleSelection);
    patients_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    patients_->verticalHeader()->hide();
    patients_->horizontalHeader()->setStretchLastSection(true);

    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(patients_);
    split->addWidget(log_);
    // Gives the log pane, not the patient table, the extra height when the window is resized.
    split->setStretchFactor(1, 1);
    setCentralWidget(split);

    auto* desk = addToolBar(QStringLiteral("业务"));
    desk->setObjectName(QStringLiteral("desk"));
    // Connects a toolbar action to a member slot and gives it an object name, so the action can be
    // found by name.
    auto add = [&](const char* name, const QString& text, void (HostWindow::*slot)()) {
        QAction* a = desk->addAction(text, this, slot);
        a->setObjectName(QString::fromUtf8(name));
    };
    add("actIdentify", QStringLiteral("读卡"), &HostWindow::identify);
    add("actClinic", QStringLiteral("门诊收费"), &HostWindow::outpatientCharge);
    add("actClinicDel", QStringLiteral("门诊冲销"), &HostWindow::outpatientReverse);
    add("actStay", QStringLiteral("住院"), &HostWindow::inpatientStay);
    add("actStayDel", QStringLiteral("住院冲销"), &HostWindow::inpatientReverse);
    desk->addSeparator();
    desk->addAction(QStringLiteral("刷新"), this, &HostWindow::refreshPatients)->setObjectName(QStringLiteral("actRefresh"));

    QMenu* menu = menuBar()->addMenu(QStringLiteral("维护"));
    menu->setObjectName(QStringLiteral("mnuMaintenance"));
    for (const auto& [module, name] : kModules) {
        QAction* a = menu->addAction(QStringLiteral("%1 %2").arg(module).arg(QString::fromUtf8(name)),
                                     this, [this, module = module] { maintenance(module); });
        a->setObjectName(QStringLiteral("actModule%1").arg(module));
    }

    QMenu* ruralMenu = menuBar()->addMenu(QStringLiteral("农合"));
    ruralMenu->setObjectName(QStringLiteral("mnuRural"));
    QStringList offered;
    // The first blank-separated word of each support line is taken as the action name. If
    // supportActions throws, the error is logged and offered stays empty, so every 农合 item is
    // disabled but the window still opens.
    try {
        for (const QString& line : supportActions()) offered << line.section(u' ', 0, 0);
    } catch (const Error& e) {
        log(QStringLiteral("错误 %1：%2").arg(e.number()).arg(e.description()));
    }
    for (const RuralItem& item : kRuralItems) {
        const QString action = QString::fromLatin1(item.action);
        QAction* a = ruralMenu->addAction(QString::fromUtf8(item.text), this, [this, action] { rural(action); });
        a->setObjectName(QString::fromLatin1(item.objectName));
        // An action the component does not offer stays disabled.
        a->setEnabled(offered.contains(action));
    }

    statusBar()->showMessage(QStringLiteral("选择病人，再选择业务"));
    resize(960, 640);
    // Nothing is selected yet, so selectedPatient gives 0 and the first row ends up selected,
    // unless a patient has ID 0.
    refreshPatients();
}

bool HostWindow::start() {
    std::int16_t insure = insure_;
    // InitInsure takes the 险类 by reference, so a copy is passed and insure_ is left unchanged
    // whatever the component writes back.
    const bool ok = component_.InitInsure(connection_, insure);
    log(QStringLiteral("InitInsure(cn, %1) = %2").arg(insure_).arg(yesNo(ok)));
    if (ok)
        log(QStringLiteral("%1，版本 %2").arg(component_.I_RegInfo(), component_.Version()));
    return ok;
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // The component's windows close first; when one refuses (edits pending,
    // work running) the host stays open with it, as a host does.
    if (!component_.CloseWindows()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void HostWindow::refreshPatients() {
    // Remembers the selected patient so that the selection survives the table being refilled.
    const long long keep = selectedPatient();
    RecordsetPtr rs = connection_->openRecordset(
        QStringLiteral("Select A.病人ID, A.姓名, A.性别, A.年龄, A.医疗付款方式, B.医保号, B.帐户余额, B.当前状态 "
                       "From 病人信息 A Left Join 保险帐户 B On B.病人ID = A.病人ID And B.险类 = ? "
                       "Order By A.病人ID"),
        {{QStringLiteral("PAR0"), ado::adVarNumeric, 5, Variant(int(insure_))}});
    patients_->setRowCount(0);
    // moveFirst is called only when there are records.
    if (rs->recordCount() > 0) rs->moveFirst();
    for (int row = 0; !rs->eof(); rs->moveNext(), ++row) {
        patients_->insertRow(row);
        // The first seven columns go through cell(); the account state in column 7 goes through
        // accountState() to get its label.
        for (int col = 0; col < 7; ++col) patients_->setItem(row, col, new QTableWidgetItem(cell(rs->value(col))));
        patients_->setItem(row, 7, new QTableWidgetItem(accountState(rs->value(7))));
    }
    patients_->resizeColumnsToContents();
    // Selects the kept patient again, or the first row if that patient is no longer listed.
    selectPatient(keep);
}

long long HostWindow::selectedPatient() const {
    const int row = patients_->currentRow();
    // Returns 0 when nothing is selected; run() and rural() treat 0 as "no patient".
    if (row < 0 || !patients_->item(row, 0)) return 0;
    return patients_->item(row, 0)->text().toLongLong();
}

void HostWindow::selectPatient(long long patientId) {
    for (int row = 0; row < patients_->rowCount(); ++row)
        if (patients_->item(row, 0)->text().toLongLong() == patientId) {
            patients_->selectRow(row);
            return;
        }
    // Falls back to the first row when the ID is not found; an empty table leaves nothing
    // selected.
    if (patients_->rowCount() > 0) patients_->selectRow(0);
}

QString HostWindow::logText() const { return log_->toPlainText(); }

void HostWindow::reportError(const Error& e, const QString& title) {
    log(QStringLiteral("错误 %1：%2").arg(e.number()).arg(e.description()));
    ui::MsgBox(e.description(), ui::vbCritical, title, this);
}

void HostWindow::log(const QString& line) {
    log_->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + line);
}

SqliteConnection& HostWindow::database() {
    // The hostschema writers need the embedded SqliteConnection. Any other connection type throws
    // Error 5, which run() catches and reports.
    auto* db = dynamic_cast<SqliteConnection*>(connection_.get());
    if (!db) throw Error(QStringLiteral("主机库不是内嵌数据库，不能写收费记录"), 5);
    return *db;
}

// With no patient selected, a message is shown and the action never runs. Otherwise the action
// returns an empty string on success or a reason on failure. A thrown Error is logged, shown in a
// message box and used as the reason. The table is refreshed in both cases, so writes made before
// a failure show up.
void HostWindow::run(const QString& title, const std::function<QString(long long)>& action) {
    const long long patient = selectedPatient();
    if (patient == 0) {
        ui::MsgBox(QStringLiteral("请先选择病人。"), ui::vbExclamation, kTitle, this);
        return;
    }
    log(QStringLiteral("== %1：病人 %2").arg(title).arg(patient));
    statusBar()->showMessage(title);
    QString failed;
    try {
        failed = action(patient);
    } catch (const Error& e) {
        reportError(e, title);
        failed = e.description();
    }
    refreshPatients();
    if (failed.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("%1 完成").arg(title));
    } else {
        log(QStringLiteral("%1 未完成：%2").arg(title, failed));
        statusBar()->showMessage(QStringLiteral("%1 未完成：%2").arg(title, failed));
    }
}

std::int32_t HostWindow::askCheckout(long long patient, int kind, const QString& title) {
    // Offers the newest settlement record of the given kind with a positive 发生费用金额 as the default,
    // ordered by 结算时间 and then 记录ID, both descending.
    RecordsetPtr rs = connection_->openRecordset(
        QStringLiteral("Select 记录ID From 保险结算记录 Where 病人ID = ? And 险类 = ? And 性质 = ? "
                       "And 发生费用金额 > 0 Order By 结算时间 Desc, 记录ID Desc"),
        {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(patient)},
         {QStringLiteral("PAR1"), ado::adVarNumeric, 5, Variant(int(insure_))},
         {QStringLiteral("PAR2"), ado::adVarNumeric, 2, Variant(kind)}});
    QString offered;
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        offered = rs->value(0).toText();
    }
    const QString text = ui::InputBox(QStringLiteral("冲销哪一张结帐单？（结帐ID）"), title, offered, this).trimmed();
    bool ok = false;
    const std::int32_t id = text.toInt(&ok);
    // Empty input returns 0 with no message. Input such as "12a" or "-3" shows the message and
    // also returns 0, which callers report as 没有选结帐单.
    if (!text.isEmpty() && (!ok || id <= 0))
        ui::MsgBox(QStringLiteral("结帐ID 应是正整数。"), ui::vbExclamation, title, this);
    return ok && id > 0 ? id : 0;
}

// 读卡: the outpatient desk identifies the patient; the component's card
// dialog opens.
void HostWindow::identify() {
    run(QStringLiteral("读卡"), [this](long long patient) { return readCard(patient); });
}

QString HostWindow::identifyAt(std::uint8_t type, long long patient, std::int32_t& id) {
    // id is passed in and out. Identify may return a different patient ID, and the log records the
    // change. Type 0 is used at the outpatient desk and type 1 at admission.
    id = std::int32_t(patient);
    std::int16_t insure = insure_;
    QString advance;
    const QString info = component_.Identify(type, id, insure, advance);
    log(QStringLiteral("Identify(%1, %2, %3, \"\") = %4").arg(int(type)).arg(patient).arg(insure_).arg(quoted(info)));
    if (id != patient) log(QStringLiteral("  病人ID → %1").arg(id));
    return info;
}

QString HostWindow::readCard(long long patient) {
    std::int32_t id = 0;
    // An empty identity string means the component refused.
    if (identifyAt(0, patient, id).isEmpty()) return refused(QStringLiteral("Identify"));
    // Stores the ID that Identify handed back, which may not be the selected patient;
    // outpatientCharge compares it with the patient being charged.
    cardPatient_ = id;
    return QString();
}

// 门诊收费: the patient's open outpatient bills (or new ones the cashier
// enters), pre-settled bill by bill, checked out and settled bill by bill.
void HostWindow::outpatientCharge() {
    run(QStringLiteral("门诊收费"), [this](long long patient) -> QString {
        // The component settles the card read at the desk: without one
        // nothing is written.
        if (cardPatient_ != patient) {
            if (ui::MsgBox(QStringLiteral("病人 %1 本次还没有读卡，门诊收费前要先读卡。现在读卡吗？").arg(patient),
                           ui::vbQuestion | ui::vbYesNo, QStringLiteral("门诊收费"), this) != ui::vbYes)
                return QStringLiteral("没有读卡");
            const QString failed = readCard(patient);
            if (!failed.isEmpty()) return failed;
            // Charging stops if the card that was read belongs to another patient.
            if (cardPatient_ != patient) return QStringLiteral("读到的卡不是病人 %1 的").arg(patient);
        }
        QStringList bills;
        // Open bills are the patient's valid outpatient lines that have not been checked out yet
        // (结帐ID is null).
        RecordsetPtr open = connection_->openRecordset(
            QStringLiteral("Select Distinct NO From 门诊费用记录 Where 病人ID = ? And 记录性质 = 1 And 记录状态 = 1 "
                           "And 结帐ID Is Null Order By NO"),
            {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(patient)}});
        if (open->recordCount() > 0) open->moveFirst();
        for (; !open->eof(); open->moveNext()) bills << open->value(0).toText();
        if (bills.isEmpty()) {
            const QString entered = ui::InputBox(
                QStringLiteral("病人没有未收费的单据。输入新单据的收费项目（项目ID[x数量][@单价]，以空格分开；单据之间以 / 分开）："),
                QStringLiteral("门诊收费"), QStringLiteral("101 112 / 201x2"), this);
            // Each '/'-separated group becomes one new bill; parsing stops at the first bad group
            // by throwing Error 5 to run().
            for (const QString& group : entered.split(u'/', Qt::SkipEmptyParts)) {
                QString why;
                const auto items = parseFeeItems(group, why);
                if (!items) throw Error(why, 5);
                const hostschema::Bill bill = hostschema::writeOutpatientBill(database(), patient, *items);
                log(QStringLiteral("[收费] 单据 %1，%2 行，%3 元").arg(bill.no).arg(bill.lineIds.size()).arg(bill.total.format(2)));
                bills << bill.no;
            }
            // Input made only of blanks or slashes leaves no bills.
            if (bills.isEmpty()) return QStringLiteral("没有收费项目");
        }
        const int count = int(bills.size());
        // Gives "count|position": for three bills the strings are "3|1", "3|2" and "3|3", the same
        // as in the demo script.
        auto sequence = [count](int i) { return QStringLiteral("%1|%2").arg(count).arg(i + 1); };

        // The same methods string is passed by reference to every ClinicPreSwap call, so after the
        // loop it holds whatever the last call left.
        QString methods;
        for (int i = 0; i < count; ++i) {
            RecordsetPtr detail = openOutpatientBillDetail(*connection_, patient, bills[i]);
            // A fresh advance string is built for each call because the component may overwrite
            // it.
            QString advance = sequence(i);
            const bool ok = component_.ClinicPreSwap(detail, methods, insure_, advance);
            log(QStringLiteral("ClinicPreSwap(单据 %1：%2 行, str结算方式, %3, \"%4\") = %5")
                    .arg(bills[i]).arg(detail ? detail->recordCount() : 0).arg(insure_).arg(sequence(i), yesNo(ok)));
            if (!ok) return refused(QStringLiteral("ClinicPreSwap（单据 %1）").arg(bills[i]));
        }
        log(QStringLiteral("  str结算方式 = %1").arg(quoted(methods)));
        if (!methods.isEmpty()) log(QStringLiteral("  医保支付：%1").arg(settlementMethods(methods)));

        // The insurance funds of the pre-settlement pay the bills in turn; the rest is cash.
        std::vector<hostschema::Payment> insurance = hostschema::paymentsOfMethods(methods);
        for (int i = 0; i < count; ++i) {
            // The detail is reopened to add up the bill's 实收金额, which is the total this bill's
            // checkout must cover.
            RecordsetPtr detail = openOutpatientBillDetail(*connection_, patient, bills[i]);
            Currency total;
            if (detail->recordCount() > 0) detail->moveFirst();
            for (; !detail->eof(); detail->moveNext()) total += detail->value(QStringLiteral("实收金额")).toCurrency();
            // Each bill gets its own checkout, and ClinicSwap is then called with that checkout's
            // ID.
            std::int32_t checkout = std::int32_t(hostschema::checkOutOutpatientBills(
                database(), {bills[i]}, hostschema::chargePayments(insurance, total, true)));
            log(QStringLiteral("[结帐] 单据 %1，结帐ID %2，%3 元").arg(bills[i]).arg(checkout).arg(total.format(2)));
            // Output values filled in by ClinicSwap; they are only logged.
            Currency account, fund, ownAll, ownFirst;
            QString advance = sequence(i);
            const bool ok = component_.ClinicSwap(checkout, account, fund, ownAll, ownFirst, insure_, advance);
            log(QStringLiteral("ClinicSwap(%1, …, %2, \"%3\") = %4  个帐 %5 基金 %6 全自付 %7 先自付 %8%9")
                    .arg(checkout).arg(insure_).arg(sequence(i), yesNo(ok), account.format(2), fund.format(2),
                                                    ownAll.format(2), ownFirst.format(2))
                    .arg(advance.isEmpty() ? QString() : QStringLiteral("  strAdvance=") + quoted(advance)));
            // Stops at the first refused bill; bills checked out and settled before it are not
            // undone here.
            if (!ok) return refused(QStringLiteral("ClinicSwap（结帐ID %1）").arg(checkout));
        }
        return QString();
    });
}

// 门诊冲销: the host refunds a checkout, then the component reverses it.
// A checkout whose refund stands (a 门诊冲销 that stopped at the component)
// is not refunded again: the component's reversal completes or reverses.
void HostWindow::outpatientReverse() {
    run(QStringLiteral("门诊冲销"), [this](long long patient) -> QString {
        // Kind 1 selects outpatient settlement records.
        std::int32_t checkout = askCheckout(patient, 1, QStringLiteral("门诊冲销"));
        if (checkout == 0) return QStringLiteral("没有选结帐单");
        // A nonzero result is the ID of a refund that already exists, so the checkout is passed
        // straight on to ClinicDelSwap.
        if (const long long standing = hostschema::standingRefund(database(), checkout)) {
            log(QStringLiteral("[退费] 结帐ID %1 已经退费（退费结帐ID %2），不再退费").arg(checkout).arg(standing));
        } else {
            const long long refund = hostschema::refundOutpatientCheckout(database(), checkout);
            log(QStringLiteral("[退费] 结帐ID %1 退费，退费结帐ID %2").arg(checkout).arg(refund));
        }
        QString advance;
        const bool ok = component_.ClinicDelSwap(checkout, true, insure_, advance);
        log(QStringLiteral("ClinicDelSwap(%1, True, %2) = %3").arg(checkout).arg(insure_).arg(yesNo(ok)));
        return ok ? QString() : refused(QStringLiteral("ClinicDelSwap"));
    });
}

// 住院: identification at the admission desk, admission, fee lines, a
// virtual settlement, discharge and the settlement of the stay.
void HostWindow::inpatientStay() {
    run(QStringLiteral("住院"), [this](long long patient) -> QString {
        std::int32_t id = 0;
        const QString info = identifyAt(1, patient, id);
        if (info.isEmpty()) return refused(QStringLiteral("Identify"));

        // The stay number returned here is used for ComeInSwap, LeaveSwap, discharge and checkout
        // of the same stay.
        std::int32_t page = hostschema::admitPatient(database(), patient);
        log(QStringLiteral("[入院] 第 %1 次住院").arg(page));
        std::int32_t pati = std::int32_t(patient);
        QString number;
        QString advance;
        // number starts empty; whatever ComeInSwap leaves in it is passed on to WipeoffMoney.
        bool ok = component_.ComeInSwap(pati, page, number, insure_, advance);
        log(QStringLiteral("ComeInSwap(%1, %2, \"\", %3) = %4").arg(patient).arg(page).arg(insure_).arg(yesNo(ok)));
        if (!ok) return refused(QStringLiteral("ComeInSwap"));

        const QString entered = ui::InputBox(QStringLiteral("住院记帐：收费项目（项目ID[x数量][@单价]，以空格分开）"),
                                             QStringLiteral("住院"), QStringLiteral("106 109x3"), this);
        // Blank input writes no fees; the virtual settlement still runs on the lines that already
        // exist.
        if (!entered.trimmed().isEmpty()) {
            QString why;
            const auto items = parseFeeItems(entered, why);
            if (!items) throw Error(why, 5);
            const hostschema::Bill bill = hostschema::writeInpatientFees(database(), patient, page, *items);
            log(QStringLiteral("[记帐] 单据 %1，%2 行，%3 元").arg(bill.no).arg(bill.lineIds.size()).arg(bill.total.format(2)));
        }

        // Includes the fee lines of every stay of this patient, not only the current one.
        RecordsetPtr lines = openInpatientFeeLines(*connection_, patient);
        QString password;
        advance.clear();
        // WipeoffMoney's result is logged and used as the payment methods below; it is not
        // checked, so discharge goes ahead either way.
        const QString virtualResult = component_.WipeoffMoney(lines, pati, number, password, insure_, advance);
        log(QStringLiteral("WipeoffMoney(%1 行, %2, \"\", \"\", %3) = %4")
                .arg(lines ? lines->recordCount() : 0).arg(patient).arg(insure_).arg(quoted(virtualResult)));

        hostschema::dischargePatient(database(), patient, page);
        log(QStringLiteral("[出院] 第 %1 次住院").arg(page));
        advance.clear();
        ok = component_.LeaveSwap(pati, page, insure_, advance);
        log(QStringLiteral("LeaveSwap(%1, %2, %3) = %4").arg(patient).arg(page).arg(insure_).arg(yesNo(ok)));
        if (!ok) return refused(QStringLiteral("LeaveSwap"));

        // The insurance funds of the virtual settlement and the rest in cash.
        std::vector<hostschema::Payment> insurance = hostschema::paymentsOfMethods(virtualResult);
        const auto payments =
            hostschema::chargePayments(insurance, hostschema::stayAmountDue(database(), patient, page), false);
        std::int32_t checkout = std::int32_t(hostschema::checkOutStay(database(), patient, page, payments));
        log(QStringLiteral("[结帐] 结帐ID %1").arg(checkout));
        advance.clear();
        ok = component_.SettleSwap(checkout, insure_, advance);
        log(QStringLiteral("SettleSwap(%1, %2) = %3").arg(checkout).arg(insure_).arg(yesNo(ok)));
        return ok ? QString() : refused(QStringLiteral("SettleSwap"));
    });
}

// 住院冲销: the component reverses an inpatient settlement.
void HostWindow::inpatientReverse() {
    run(QStringLiteral("住院冲销"), [this](long long patient) -> QString {
        // Kind 2 selects inpatient settlement records.
        std::int32_t checkout = askCheckout(patient, 2, QStringLiteral("住院冲销"));
        if (checkout == 0) return QStringLiteral("没有选结帐单");
        QString advance;
        const bool ok = component_.SettleDelSwap(checkout, insure_, advance);
        log(QStringLiteral("SettleDelSwap(%1, %2) = %3").arg(checkout).arg(insure_).arg(yesNo(ok)));
        return ok ? QString() : refused(QStringLiteral("SettleDelSwap"));
    });
}

// 维护: the component's maintenance window of the module number.
void HostWindow::maintenance(int module) {
    log(QStringLiteral("== 维护 %1").arg(module));
    try {
        // CodeMan takes its owner window by reference, so a local pointer is passed.
        QWidget* owner = this;
        component_.CodeMan(kSystem, module, connection_, owner, kDbUser, insure_);
        // Forms::count() reports how many component windows are open after the call.
        log(QStringLiteral("CodeMan(%1, %2, cn, 主窗口, \"%3\", %4)：部件窗口 %5 个")
                .arg(kSystem).arg(module).arg(kDbUser).arg(insure_).arg(ui::Forms::count()));
    } catch (const Error& e) {
        reportError(e, QStringLiteral("维护"));
    }
    // The table is refreshed because maintenance may change the accounts it shows.
    refreshPatients();
}

// 农合: the rural-scheme window of the action, for the selected patient.
void HostWindow::rural(const QString& action) {
    const RuralItem* item = nullptr;
    // Finds the menu entry for the action; an unknown action does nothing.
    for (const RuralItem& i : kRuralItems)
        if (action == QLatin1String(i.action)) item = &i;
    if (!item) return;
    const QString title = QString::fromUtf8(item->text);
    const long long patient = selectedPatient();
    QStringList args;
    // Identification needs no selected patient; with none selected, the patient argument is 0.
    if (item->args == RuralArgs::Identify) {
        const QString mode = ui::InputBox(QStringLiteral("就诊方式（0 门诊，1 住院，2 仅验证身份）："), title,
                                          QStringLiteral("0"), this).trimmed();
        // An empty mode cancels the call.
        if (mode.isEmpty()) return;
        args << mode << QString::number(patient);
    } else if (item->args != RuralArgs::None) {
        if (patient == 0) {
            ui::MsgBox(QStringLiteral("请先选择病人。"), ui::vbExclamation, kTitle, this);
            return;
        }
        const bool stay = item->args == RuralArgs::Stay;
        const QString value =
            stay ? latestStayOf(*connection_, patient) : inpatientNumberOf(*connection_, patient);
        if (value.isEmpty()) {
            ui::MsgBox(stay ? QStringLiteral("病人没有住院记录。") : QStringLiteral("病人没有住院号。"),
                       ui::vbExclamation, title, this);
            return;
        }
        // A Stay item gets the patient ID and the latest stay; an InpatientNumber item gets only
        // the 住院号.
        if (stay) args << QString::number(patient);
        args << value;
    }
    log(QStringLiteral("== 农合 %1：%2 %3").arg(title, action, args.join(u' ')));
    try {
        const SupportReply reply = callSupport(action, args, this);
        if (reply.status == SupportReply::Done)
            log(QStringLiteral("kvSupport(%1) = %2").arg(action, quoted(reply.text)));
        else {
            // Any status other than Done is logged with its numeric status and shown to the
            // operator.
            log(QStringLiteral("kvSupport(%1) 未执行（%2）：%3").arg(action).arg(reply.status).arg(reply.text));
            ui::MsgBox(reply.text, ui::vbExclamation, title, this);
        }
    } catch (const Error& e) {
        reportError(e, title);
    }
    // The table is refreshed because a rural action such as identification can file a patient or
    // account.
    refreshPatients();
}

}  // namespace kv::host
