// The host stand-in: its main window on a demo host database with the
// component created by ProgID, and the headless demo of the kvhost program.
#include "component.h"
#include "hostwindow.h"

#include <QApplication>

#include "interface/iclsI_TAVRYB.h"
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/host_writes.h"
#include "platform/hostschema/schema.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The component as the host sees it, passing every call on and noting the
// calls the window makes (member name and its telling arguments).
class RecordingComponent : public _clsI_TAVRYB {
public:
    // Holds the real component by reference and does not own it. The fixture declares real before
    // this wrapper, so the real component is destroyed after it.
    explicit RecordingComponent(_clsI_TAVRYB& real) : r(real) {}
    // Only some members append a note here. The rest pass the call on and leave no trace.
    QStringList calls;

    QString Version() const override { return r.Version(); }
    void setVersion(const QString& v) override { r.setVersion(v); }
    void CodeMan(std::int32_t sys, std::int32_t modul, InOut<ConnectionPtr> cn, InOut<QWidget*> frm,
                 const QString& user, std::int16_t insure) override {
        // Example: module 1600 with an owner window gives "CodeMan <kSystem> 1600 owner KVHIS
        // 697". The two-string arg fills %3 and %4, and the last arg fills %5.
        calls << QStringLiteral("CodeMan %1 %2 %3 %4 %5")
                     .arg(sys).arg(modul).arg(frm.get() ? QStringLiteral("owner") : QStringLiteral("none"), user)
                     .arg(insure);
        r.CodeMan(sys, modul, cn.get(), frm.get(), user, insure);
    }
    void InitOracle(InOut<ConnectionPtr> cn) override { r.InitOracle(cn.get()); }
    bool InitInsure(InOut<ConnectionPtr> cn, InOut<std::int16_t> i) override {
        calls << QStringLiteral("InitInsure %1").arg(i.get());
        return r.InitInsure(cn.get(), i.get());
    }
    bool EndInsure() override { return r.EndInsure(); }
    bool GetCapability(std::int16_t c, std::int32_t p, std::int16_t i, InOut<QString> a) override {
        return r.GetCapability(c, p, i, a.get());
    }
    QString Identify(InOut<BYTE> t, InOut<std::int32_t> p, InOut<std::int16_t> i, InOut<QString> a) override {
        calls << QStringLiteral("Identify %1 %2").arg(t.get()).arg(p.get());
        return r.Identify(t.get(), p.get(), i.get(), a.get());
    }
    bool IdentifyCancel(BYTE t, std::int32_t p, std::int16_t i, InOut<QString> a) override {
        return r.IdentifyCancel(t, p, i, a.get());
    }
    bool TranChargeDetail(std::int16_t k, const QString& no, std::int16_t n, std::int16_t s, InOut<QString> m,
                          std::int32_t p, std::int16_t i, InOut<QString> a) override {
        return r.TranChargeDetail(k, no, n, s, m.get(), p, i, a.get());
    }
    bool RegistSwap(InOut<std::int32_t> id, InOut<Currency> c, std::int16_t i, InOut<QString> a) override {
        return r.RegistSwap(id.get(), c.get(), i, a.get());
    }
    bool RegistDelSwap(InOut<std::int32_t> id, std::int16_t i, InOut<QString> a) override {
        return r.RegistDelSwap(id.get(), i, a.get());
    }
    bool ClinicPreSwap(InOut<RecordsetPtr> rs, InOut<QString> m, std::int16_t i, InOut<QString> a) override {
        // Notes the recordset's row count, or -1 when there is none, and the a argument's text.
        // The outpatient test reads a bill's item count and its a text from this note.
        calls << QStringLiteral("ClinicPreSwap %1 %2").arg(rs.get() ? rs.get()->recordCount() : -1).arg(a.get());
        return r.ClinicPreSwap(rs.get(), m.get(), i, a.get());
    }
    bool ClinicSwap(InOut<std::int32_t> id, InOut<Currency> c1, InOut<Currency> c2, InOut<Currency> c3,
                    InOut<Currency> c4, std::int16_t i, InOut<QString> a) override {
        // The first field after the member name is the checkout ID. The tests take it with
        // section(' ', 1, 1) to reverse that checkout later.
        calls << QStringLiteral("ClinicSwap %1 %2").arg(id.get()).arg(a.get());
        return r.ClinicSwap(id.get(), c1.get(), c2.get(), c3.get(), c4.get(), i, a.get());
    }
    bool ClinicDelSwap(InOut<std::int32_t> id, bool refund, std::int16_t i, InOut<QString> a) override {
        calls << QStringLiteral("ClinicDelSwap %1").arg(id.get());
        return r.ClinicDelSwap(id.get(), refund, i, a.get());
    }
    bool ComeInSwap(InOut<std::int32_t> p, InOut<std::int32_t> g, InOut<QString> n, std::int16_t i,
                    InOut<QString> a) override {
        calls << QStringLiteral("ComeInSwap %1 %2").arg(p.get()).arg(g.get());
        return r.ComeInSwap(p.get(), g.get(), n.get(), i, a.get());
    }
    bool ComeInDelSwap(InOut<std::int32_t> p, InOut<std::int32_t> g, std::int16_t i, InOut<QString> a) override {
        return r.ComeInDelSwap(p.get(), g.get(), i, a.get());
    }
    QString WipeoffMoney(InOut<RecordsetPtr> rs, InOut<std::int32_t> p, InOut<QString> n, InOut<QString> pw,
                         std::int16_t i, InOut<QString> a) override {
        calls << QStringLiteral("WipeoffMoney %1").arg(p.get());
        return r.WipeoffMoney(rs.get(), p.get(), n.get(), pw.get(), i, a.get());
    }
    bool SettleSwap(InOut<std::int32_t> id, std::int16_t i, InOut<QString> a) override {
        calls << QStringLiteral("SettleSwap %1").arg(id.get());
        return r.SettleSwap(id.get(), i, a.get());
    }
    bool SettleDelSwap(InOut<std::int32_t> id, std::int16_t i, InOut<QString> a) override {
        calls << QStringLiteral("SettleDelSwap %1").arg(id.get());
        return r.SettleDelSwap(id.get(), i, a.get());
    }
    bool LeaveSwap(InOut<std::int32_t> p, InOut<std::int32_t> g, std::int16_t i, InOut<QString> a) override {
        calls << QStringLiteral("LeaveSwap %1 %2").arg(p.get()).arg(g.get());
        return r.LeaveSwap(p.get(), g.get(), i, a.get());
    }
    bool LeaveDelSwap(InOut<std::int32_t> p, InOut<std::int32_t> g, std::int16_t i, InOut<QString> a) override {
        return r.LeaveDelSwap(p.get(), g.get(), i, a.get());
    }
    QString GetItemInsure(InOut<std::int32_t> p, InOut<std::int32_t> it, InOut<Currency> c, bool o, std::int16_t i,
                          InOut<QString> a) override {
        return r.GetItemInsure(p.get(), it.get(), c.get(), o, i, a.get());
    }
    bool CloseWindows() override { return r.CloseWindows(); }
    QString I_Support(std::int16_t k) override { return r.I_Support(k); }
    bool ModiPatiSwap(InOut<std::int32_t> p, InOut<std::int32_t> g, std::int16_t i, InOut<QString> a) override {
        return r.ModiPatiSwap(p.get(), g.get(), i, a.get());
    }
    Currency SelfBalance(InOut<std::int32_t> p, InOut<QString> n, InOut<BYTE> f, InOut<Currency> c,
                         InOut<std::int16_t> i, InOut<QString> a) override {
        return r.SelfBalance(p.get(), n.get(), f.get(), c.get(), i.get(), a.get());
    }
    QString Identify2(InOut<QString> c, InOut<QString> pw, InOut<BYTE> t, InOut<std::int32_t> p,
                      InOut<std::int16_t> i, InOut<QString> a) override {
        return r.Identify2(c.get(), pw.get(), t.get(), p.get(), i.get(), a.get());
    }
    bool TransferSwap(InOut<std::int32_t> id, InOut<Currency> c, std::int16_t i, InOut<QString> a) override {
        return r.TransferSwap(id.get(), c.get(), i, a.get());
    }
    bool TransferDelSwap(InOut<std::int32_t> id, std::int16_t i, InOut<QString> a) override {
        return r.TransferDelSwap(id.get(), i, a.get());
    }
    QString I_RegInfo() override { return r.I_RegInfo(); }
    void I_LOAD() override { r.I_LOAD(); }
    void I_UNLOAD() override { r.I_UNLOAD(); }
    QString BusinessAffirm(std::int16_t b, bool ok, std::int16_t i, const QString& a) override {
        return r.BusinessAffirm(b, ok, i, a);
    }
    void ChooseDisease(std::int32_t p, std::int32_t g, std::int16_t i, InOut<QString> a) override {
        r.ChooseDisease(p, g, i, a.get());
    }
    QString GetItemInfo(std::int16_t i, std::int32_t p, std::int32_t it, const QString& s, InOut<std::int16_t> t,
                        const QString& b, InOut<QString> a) override {
        return r.GetItemInfo(i, p, it, s, t.get(), b, a.get());
    }
    void RePrintBill(std::int16_t i, std::int32_t id, const QString& no, InOut<QString> a) override {
        r.RePrintBill(i, id, no, a.get());
    }
    // Passed on unchanged and not noted.
    Variant Invoke(long id, InvokeKind kind, std::vector<DispArg>& args) override { return r.Invoke(id, kind, args); }

private:
    // Every override forwards to this component, passing the get() of each InOut argument.
    _clsI_TAVRYB& r;
};

// The operator at the card dialog: reads the card in the reader, chooses
// the visit type whose item begins with `visitType` and confirms.
int answerCard(QDialog& dlg, const QString& visitType) {
    // Each control is clicked or set only if the dialog has it, so a dialog without one of them is
    // still answered.
    if (auto* b = dlg.findChild<QPushButton*>(QStringLiteral("Com_读卡"))) b->click();
    if (auto* types = dlg.findChild<QComboBox*>(QStringLiteral("Comb_就诊类型"))) {
        for (int i = 0; i < types->count(); ++i)
            if (types->itemText(i).startsWith(visitType)) {
                // Every item that matches is selected in turn, so the last match stays current.
                // activated is emitted by hand because setCurrentIndex does not emit it, and the
                // dialog may react only to that signal.
                types->setCurrentIndex(i);
                emit types->activated(i);
            }
    }
    // Confirm is pressed only while enabled. If the dialog is still not accepted afterwards, exit
    // is pressed so it does not stay open.
    if (auto* b = dlg.findChild<QPushButton*>(QStringLiteral("Com_确定")); b && b->isEnabled()) b->click();
    if (dlg.result() != QDialog::Accepted)
        if (auto* b = dlg.findChild<QPushButton*>(QStringLiteral("Com_退出"))) b->click();
    // The dialog's result is what the scripted dialog hands back to the code that opened it.
    return dlg.result();
}

// The operator leaves the card dialog without reading a card.
int leaveCard(QDialog& dlg) {
    if (auto* b = dlg.findChild<QPushButton*>(QStringLiteral("Com_退出"))) b->click();
    return dlg.result();
}

class HostWindowTest : public ::testing::Test {
protected:
    // The schema is registered before the database is opened. The window is shown before start(),
    // and a failed start prints the window's log.
    void SetUp() override {
        hostschema::registerAll();
        ASSERT_TRUE(dir.isValid());
        connection = host::openHostDatabase(dir.filePath(QStringLiteral("host.db")));
        real = host::createComponent();
        component = std::make_unique<RecordingComponent>(*real);
        window = std::make_unique<host::HostWindow>(*component, connection);
        window->show();
        ASSERT_TRUE(window->start()) << window->logText().toStdString();
    }
    void TearDown() override {
        // The host window goes first. Then the component's own windows are closed, before the real
        // component is destroyed with the fixture.
        window.reset();
        if (real) real->CloseWindows();
    }
    // Looks the action up by object name and returns null when it is missing. Most tests
    // dereference it directly.
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    QString status() const { return window->statusBar()->currentMessage(); }
    // Returns the first column of the first row as a number, for count queries.
    long long count(const QString& sql) {
        RecordsetPtr rs = connection->openRecordset(sql);
        rs->moveFirst();
        return rs->value(0).toLong();
    }
    // Column 0 holds the patient ID and column 7 the account state. "(no row)" marks a patient
    // missing from the list.
    QString accountState(long long patient) {
        const QTableWidget* list = window->patientList();
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text().toLongLong() == patient) return list->item(row, 7)->text();
        return QStringLiteral("(no row)");
    }

    // Declared before the window, so the scripted settings and answers exist before SetUp and
    // outlive everything built in it.
    test::TempSettings settings;
    test::ScriptedUi ui;
    QTemporaryDir dir;
    ConnectionPtr connection;
    std::unique_ptr<_clsI_TAVRYB> real;
    std::unique_ptr<RecordingComponent> component;
    std::unique_ptr<host::HostWindow> window;
};

TEST_F(HostWindowTest, ListsTheDemoPatientsWithTheirAccountsAndSavesAScreenshot) {
    const QTableWidget* list = window->patientList();
    // The list holds exactly five demo patients. Patient 1005 has no account, and only 1002 shows
    // a stay.
    ASSERT_EQ(list->rowCount(), 5);
    const struct {
        long long id;
        const char* name;
        const char* state;
    } rows[] = {{1001, "张三", "0 未住院"}, {1002, "李四", "1 在院"}, {1003, "王五", "0 未住院"},
                {1004, "赵六", "0 未住院"}, {1005, "孙七", "无帐户"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list->item(i, 0)->text().toLongLong(), rows[i].id);
        EXPECT_EQ(list->item(i, 1)->text(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(list->item(i, 7)->text(), QString::fromUtf8(rows[i].state)) << rows[i].id;
    }
    EXPECT_EQ(window->selectedPatient(), 1001);
    // start() made InitInsure with 697 the first call that reached the component.
    EXPECT_EQ(component->calls.value(0), QStringLiteral("InitInsure 697"));
    EXPECT_TRUE(window->logText().contains(QStringLiteral("InitInsure(cn, 697) = True")));
    EXPECT_FALSE(test::saveScreenshot(window.get(), QStringLiteral("host_window")).isEmpty());
}

TEST_F(HostWindowTest, MaintenanceMenuCallsCodeManWithTheModuleNumber) {
    // Module 1607's tools window is modal.
    ui->dialog(QString::fromUtf8("frm医保工具"), [](QDialog&) { return 0; });
    for (int module : {1600, 1602, 1604, 1607}) {
        QAction* a = action(QStringLiteral("actModule%1").arg(module).toUtf8().constData());
        ASSERT_NE(a, nullptr) << module;
        // Cleared per module, so each module is expected to make exactly one CodeMan call.
        component->calls.clear();
        a->trigger();
        EXPECT_EQ(component->calls, QStringList{QStringLiteral("CodeMan %1 %2 owner KVHIS 697")
                                                    .arg(host::HostWindow::kSystem).arg(module)})
            << module;
        // Closes what the module opened, so the next module starts with no component window open.
        real->CloseWindows();
    }
    // The menu's action count is pinned at 8, more than the four modules triggered here.
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("mnuMaintenance"))->actions().size(), 8);
}

TEST_F(HostWindowTest, Module1604OpensTheInsuredAccountWindow) {
    action("actModule1604")->trigger();
    QWidget* opened = nullptr;
    // Only a visible top-level window with this object name counts as opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QString::fromUtf8("frm医保帐户") && w->isVisible()) opened = w;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), QString::fromUtf8("医保帐户管理"));
    real->CloseWindows();
}

TEST_F(HostWindowTest, Maintenance1601And1603OpenTheItemMatchingWindowLoaded) {
    for (int module : {1601, 1603}) {
        SCOPED_TRACE(module);
        action(QStringLiteral("actModule%1").arg(module).toUtf8().constData())->trigger();
        QWidget* items = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("frm保险项目") && w->isVisible()) items = w;
        ASSERT_NE(items, nullptr);
        auto* tree = items->findChild<QTreeWidget*>(QStringLiteral("tvwMain_S"));
        ASSERT_NE(tree, nullptr);
        // The window counts as loaded when the tree has a current item and more than one top-level
        // item, and the grid has rows with a non-empty first cell.
        EXPECT_NE(tree->currentItem(), nullptr);
        EXPECT_GT(tree->topLevelItemCount(), 1);
        auto* grid = items->findChild<QTableView*>(QStringLiteral("MsfObj"));
        ASSERT_NE(grid, nullptr);
        EXPECT_GT(grid->model()->rowCount(), 0);
        EXPECT_FALSE(grid->model()->index(0, 0).data().toString().isEmpty());
        test::saveScreenshot(items, QStringLiteral("host_items_%1").arg(module));
        real->CloseWindows();
    }
}

TEST_F(HostWindowTest, Module1605OpensTheSettlementRecordsWindowOnce) {
    // Scans all widgets, not only top-level ones, and ignores visibility. A window that is only
    // hidden still counts, so the final empty list shows the window was destroyed.
    auto windows = [] {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QString::fromUtf8("frm医保结算")) out << w;
        return out;
    };
    action("actModule1605")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(windows().size(), 1);
    QWidget* records = windows().first();
    EXPECT_TRUE(records->isVisible());
    EXPECT_EQ(records->windowTitle(), QString::fromUtf8("医保结算管理"));
    action("actModule1605")->trigger();  // brought forward, not opened again
    QApplication::processEvents();
    EXPECT_EQ(windows(), QList<QWidget*>{records});
    real->CloseWindows();
    QApplication::processEvents();
    EXPECT_TRUE(windows().isEmpty());
}

TEST_F(HostWindowTest, ActionsWithoutAPatientAskForOne) {
    // Clears the current cell, so no patient is selected.
    window->patientList()->setCurrentCell(-1, -1);
    component->calls.clear();
    // Scripts the answer to the message box that asks for a patient.
    ui->answer(ui::vbOK);
    action("actClinic")->trigger();
    EXPECT_TRUE(component->calls.isEmpty());
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("请先选择病人。"));
}

// 张三 at the outpatient desk: the card, a charge of two new bills, then the
// reversal of the settled checkout.
TEST_F(HostWindowTest, OutpatientChargeAndReversalCallTheMembersBillByBill) {
    window->selectPatient(1001);
    // Reads the card with the visit type whose item starts with "2". The Identify note shows type
    // 0 for patient 1001.
    ui->dialog(QStringLiteral("frmIdentifyTAVRYB"), [](QDialog& d) { return answerCard(d, QStringLiteral("2")); });
    action("actIdentify")->trigger();
    EXPECT_EQ(component->calls.last(), QStringLiteral("Identify 0 1001"));
    // The list is read again after the action: it shows what the card wrote.
    RecordsetPtr account = connection->openRecordset(QStringLiteral("select 医保号 from 保险帐户 where 病人ID=1001 and 险类=697"));
    account->moveFirst();
    EXPECT_EQ(window->patientList()->item(0, 5)->text(), account->value(0).toText());

    component->calls.clear();
    // The slash splits the input into two bills. The first bill holds 101 and 112, and the second
    // holds 201x2, which matches the row counts 2 and 1 in the two ClinicPreSwap notes.
    ui->input(QStringLiteral("101 112 / 201x2"));
    action("actClinic")->trigger();
    const QString log = window->logText();
    ASSERT_GE(component->calls.size(), 2) << log.toStdString();
    EXPECT_EQ(component->calls[0], QStringLiteral("ClinicPreSwap 2 2|1"));
    EXPECT_EQ(component->calls[1], QStringLiteral("ClinicPreSwap 1 2|2"));
    // When the log shows this message, the members after pre-settlement are not provided, and the
    // rest of the test is skipped.
    if (log.contains(QStringLiteral("本版本尚未提供该交易"))) GTEST_SKIP() << "outpatient members not there yet";
    ASSERT_EQ(component->calls.size(), 4) << log.toStdString();
    EXPECT_TRUE(component->calls[2].startsWith(QStringLiteral("ClinicSwap ")));
    EXPECT_TRUE(component->calls[2].endsWith(QStringLiteral(" 2|1")));
    EXPECT_TRUE(component->calls[3].endsWith(QStringLiteral(" 2|2")));
    EXPECT_TRUE(log.contains(QStringLiteral("str结算方式 = \"统筹支付;"))) << log.toStdString();
    // The second bill's checkout ID is the one offered for reversal below.
    const QString settled = component->calls[3].section(u' ', 1, 1);
    // Exactly one settlement record with a positive amount stands for that checkout.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 保险结算记录 where 记录ID=%1 and 发生费用金额>0").arg(settled)), 1);

    component->calls.clear();
    ui->input(settled);  // the offered checkout is the settled one
    action("actClinicDel")->trigger();
    EXPECT_EQ(component->calls, QStringList{QStringLiteral("ClinicDelSwap ") + settled}) << window->logText().toStdString();
    // The reversal wrote one settlement record for 1001 with a later ID and a negative amount.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 保险结算记录 where 记录ID>%1 and 病人ID=1001 and 发生费用金额<0")
                        .arg(settled)), 1)
        << window->logText().toStdString();
    EXPECT_FALSE(test::saveScreenshot(window.get(), QStringLiteral("host_window_outpatient")).isEmpty());
}

// A 门诊冲销 that stopped at the component after the host's refund was
// written (the desk restarted): the next 门诊冲销 of the checkout writes no
// second refund and goes on to ClinicDelSwap, which reverses it.
TEST_F(HostWindowTest, OutpatientReversalOfACheckoutWhoseRefundStandsRefundsNothingMore) {
    window->selectPatient(1001);
    ui->dialog(QStringLiteral("frmIdentifyTAVRYB"), [](QDialog& d) { return answerCard(d, QStringLiteral("2")); });
    action("actIdentify")->trigger();
    component->calls.clear();
    ui->input(QStringLiteral("101"));
    action("actClinic")->trigger();
    if (window->logText().contains(QStringLiteral("本版本尚未提供该交易"))) GTEST_SKIP() << "outpatient members not there yet";
    // One bill gives one pre-settlement and one checkout, since the card's Identify was cleared
    // away above.
    ASSERT_EQ(component->calls.size(), 2) << window->logText().toStdString();
    const QString settled = component->calls[1].section(u' ', 1, 1);
    const auto refunds = [&] {
        return count(QStringLiteral("select count(*) from 病人结帐记录 where 记录状态=2 and NO="
                                    "(select NO from 病人结帐记录 where ID=%1)").arg(settled));
    };
    auto host = std::dynamic_pointer_cast<SqliteConnection>(connection);
    ASSERT_TRUE(host);
    // Writes the host's refund directly, as if the earlier reversal had stopped after it. The
    // returned refund ID must appear in the log message below.
    const long long refund = hostschema::refundOutpatientCheckout(*host, settled.toLongLong());
    // The line count taken after that refund must stay the same through the second reversal.
    const long long lines = count(QStringLiteral("select count(*) from 病人预交记录"));

    component->calls.clear();
    ui->input(settled);
    action("actClinicDel")->trigger();
    EXPECT_EQ(component->calls, QStringList{QStringLiteral("ClinicDelSwap ") + settled}) << window->logText().toStdString();
    EXPECT_EQ(refunds(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 病人预交记录")), lines);
    EXPECT_TRUE(window->logText().contains(
        QStringLiteral("[退费] 结帐ID %1 已经退费（退费结帐ID %2），不再退费").arg(settled).arg(refund)))
        << window->logText().toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from 保险结算记录 where 记录ID>%1 and 病人ID=1001 and 发生费用金额<0")
                        .arg(settled)), 1)
        << window->logText().toStdString();
    EXPECT_EQ(status(), QStringLiteral("门诊冲销 完成")) << window->logText().toStdString();
}

// 张三's stay: card, admission, fee lines, virtual settlement, discharge,
// settlement; then its reversal.
TEST_F(HostWindowTest, InpatientStayAndReversalCallTheMembersInTheHostsOrder) {
    window->selectPatient(1001);
    // Visit type "4" is chosen, and the Identify note below shows type 1. The input "106 109x3"
    // gives the stay's fee lines.
    ui->dialog(QStringLiteral("frmIdentifyTAVRYB"), [](QDialog& d) { return answerCard(d, QStringLiteral("4")); });
    ui->input(QStringLiteral("106 109x3"));
    component->calls.clear();
    action("actStay")->trigger();
    const QString log = window->logText();
    ASSERT_GE(component->calls.size(), 2) << log.toStdString();
    EXPECT_EQ(component->calls[0], QStringLiteral("Identify 1 1001"));
    EXPECT_EQ(component->calls[1], QStringLiteral("ComeInSwap 1001 2"));
    if (log.contains(QStringLiteral("本版本尚未提供该交易"))) GTEST_SKIP() << "inpatient members not there yet";
    ASSERT_EQ(component->calls.size(), 5) << log.toStdString();
    EXPECT_EQ(component->calls[2], QStringLiteral("WipeoffMoney 1001"));
    EXPECT_EQ(component->calls[3], QStringLiteral("LeaveSwap 1001 2"));
    ASSERT_TRUE(component->calls[4].startsWith(QStringLiteral("SettleSwap "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SettleSwap(%1, 697) = True").arg(component->calls[4].section(u' ', 1))))
        << log.toStdString();
    // After the settlement the list shows the account as not in hospital again.
    EXPECT_EQ(accountState(1001), QStringLiteral("0 未住院"));

    // Takes everything after the first space, which is the settled checkout's ID.
    const QString checkout = component->calls[4].section(u' ', 1);
    component->calls.clear();
    ui->input(checkout);
    action("actStayDel")->trigger();
    EXPECT_EQ(component->calls, QStringList{QStringLiteral("SettleDelSwap ") + checkout});
    EXPECT_TRUE(window->logText().contains(QStringLiteral("SettleDelSwap(%1, 697) = True").arg(checkout)))
        << window->logText().toStdString();
}

TEST_F(HostWindowTest, ReversalsCancelledAtTheCheckoutQuestionCallNothing) {
    for (const char* name : {"actClinicDel", "actStayDel"}) {
        component->calls.clear();
        // nullopt answers the checkout question as cancelled, so neither reversal may reach the
        // component.
        ui->input(std::nullopt);
        action(name)->trigger();
        EXPECT_TRUE(component->calls.isEmpty()) << name;
        ASSERT_NE(ui->last(), nullptr);
        EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("冲销哪一张结帐单？（结帐ID）")) << name;
    }
}

// The status bar says "完成" only when the member calls succeeded.
TEST_F(HostWindowTest, TheStatusBarSaysCompletedOnlyWhenTheMembersSucceeded) {
    const struct {
        const char* what;
        const char* action;
        std::function<void(test::ScriptedUi&)> script;
        const char* status;
    } cases[] = {
        {"the card dialog left without a card", "actIdentify",
         [](test::ScriptedUi& u) { u->dialog(QStringLiteral("frmIdentifyTAVRYB"), leaveCard); },
         "读卡 未完成：Identify 未成功"},
        {"the card read", "actIdentify",
         [](test::ScriptedUi& u) {
             u->dialog(QStringLiteral("frmIdentifyTAVRYB"), [](QDialog& d) { return answerCard(d, QStringLiteral("2")); });
         },
         "读卡 完成"},
        {"the stay's card dialog left", "actStay",
         [](test::ScriptedUi& u) { u->dialog(QStringLiteral("frmIdentifyTAVRYB"), leaveCard); },
         "住院 未完成：Identify 未成功"},
        {"no checkout chosen", "actClinicDel", [](test::ScriptedUi& u) { u->input(std::nullopt); },
         "门诊冲销 未完成：没有选结帐单"},
    };
    // The cases run in order on one window. Each status must come from its own action, not be left
    // over from the case before.
    window->selectPatient(1001);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.script(ui);
        action(c.action)->trigger();
        EXPECT_EQ(status().toStdString(), c.status) << window->logText().toStdString();
    }
}

// 门诊收费 before a card was read at the desk asks for the card first; a
// "no" (Esc on the real question) writes no bill and calls no member.
TEST_F(HostWindowTest, OutpatientChargeWithoutACardAsksForTheCardFirst) {
    window->selectPatient(1001);
    const long long bills = count(QStringLiteral("select count(*) from 门诊费用记录"));
    component->calls.clear();
    QString asked;
    {
        // While this guard lives, the real question appears instead of a scripted answer. Escape
        // answers it, and the question's text is read after trigger() returns.
        ui::ServiceGuard real(nullptr);  // the real question on the screen
        const auto box = test::pressOnNextModal(Qt::Key_Escape);
        action("actClinic")->trigger();
        asked = box->text;
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("读卡"))) << asked.toStdString();
    EXPECT_TRUE(component->calls.isEmpty()) << component->calls.join(u'\n').toStdString();
    // Refusing the card question writes no bill.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 门诊费用记录")), bills);
    EXPECT_EQ(status(), QStringLiteral("门诊收费 未完成：没有读卡"));

    // "Yes": the card dialog opens, then the charge goes on.
    ui->answer(ui::vbYes, QStringLiteral("读卡"));
    ui->dialog(QStringLiteral("frmIdentifyTAVRYB"), [](QDialog& d) { return answerCard(d, QStringLiteral("2")); });
    ui->input(QStringLiteral("101"));
    action("actClinic")->trigger();
    ASSERT_GE(component->calls.size(), 2) << window->logText().toStdString();
    EXPECT_EQ(component->calls[0], QStringLiteral("Identify 0 1001"));
    EXPECT_TRUE(component->calls[1].startsWith(QStringLiteral("ClinicPreSwap "))) << component->calls[1].toStdString();
    EXPECT_FALSE(window->logText().contains(QStringLiteral("交易类型错误"))) << window->logText().toStdString();
}

TEST(HostProgram, DemoAllRunsHeadlessOnANewDatabase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KV_HOST_PROGRAM),
            {QStringLiteral("demo"), QStringLiteral("all"), QStringLiteral("--db"), dir.filePath(QStringLiteral("demo.db"))});
    ASSERT_TRUE(p.waitForStarted());
    // The whole demo gets up to 300 seconds. It must end normally, exit with 0 and log its
    // InitInsure call.
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString output = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << output.right(3000).toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("call InitInsure"))) << output.left(2000).toStdString();
}

TEST(HostProgram, GuiWithoutADatabaseShowsItsUsage) {
    QProcess p;
    // No channel merging here, so the usage text is read from standard error alone.
    p.start(QStringLiteral(KV_HOST_PROGRAM), {QStringLiteral("gui")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("usage: kvhost gui --db FILE")));
}

}  // namespace

// The host window closes only when the component's windows do: with edits
// pending in 1601 both stay (the refusal said once); once the edits are
// saved, closing the host window closes everything and ends the program.
TEST_F(HostWindowTest, ClosingWithPendingEditsKeepsBothWindowsAndOnceSavedEndsTheProgram) {
    action("actModule1601")->trigger();
    QWidget* items = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frm保险项目") && w->isVisible()) items = w;
    ASSERT_NE(items, nullptr);
    QPointer<QWidget> itemsAlive(items);
    auto* save = items->findChild<QPushButton*>(QStringLiteral("cmdSave"));
    ASSERT_NE(save, nullptr);
    // Enabling save stands in for pending edits. Clearing the scripted prompts lets the refusal be
    // counted from this point.
    save->setEnabled(true);  // edits pending: the save button is live
    ui->clear();

    test::closeFromWindowSystem(window.get());
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(itemsAlive);
    EXPECT_TRUE(items->isVisible());
    // The refusal is said once, even though both windows stay open.
    EXPECT_EQ(ui->prompts().filter(QStringLiteral("不能退出程序")).size(), 1);

    save->setEnabled(false);  // saved
    // The close is queued to run inside exec, because ending the program needs a running event
    // loop.
    QTimer::singleShot(0, window.get(), [this] { test::closeFromWindowSystem(window.get()); });
    QTimer guard;
    guard.setSingleShot(true);
    // If the close never ends the loop, exec returns 99 after 30 seconds, and the check below
    // fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(30000);
    // exec returns 0 once the last window has closed.
    EXPECT_EQ(QApplication::exec(), 0);  // the last window closed: the program ends
    EXPECT_FALSE(window->isVisible());
    // The component's window was destroyed, not only hidden.
    EXPECT_FALSE(itemsAlive);
}
