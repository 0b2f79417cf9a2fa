// The host's 农合 menu: the rural scheme's windows opened through the
// component's support entry, on the demo database with the simulated
// rural-scheme service handed in; and `kvhost demo rural`.
#include "component.h"
#include "hostwindow.h"
#include "rural_link.h"
#include "rural_support.h"

#include "interface/iclsI_TAVRYB.h"
#include "platform/hostschema/schema.h"
#include "platform/ruralsim/service.h"
#include "support/test_support.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace kv;
using test::u8;

namespace {

// Drives the host window's 农合 menu on a fresh demo database in a temporary folder, with the
// simulated rural-scheme service started by a RuralLink for 险类 697. Each test queues scripted
// answers, inputs or dialog handlers on `ui` before triggering a menu action, because the scripted
// handlers run while the action's modal windows are open. The test then checks the outcome against
// the database through value(), against the simulator's state through service(), and against the
// window's log. The last test calls the support entry directly to check how it refuses calls.
class RuralMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostschema::registerAll();
        ASSERT_TRUE(dir.isValid());
        connection = host::openHostDatabase(dir.filePath(QStringLiteral("host.db")));
        component = host::createComponent();
        // The link is built and its simulator started before the window exists, so the window's
        // start() runs with the service already handed in; 697 is the same 险类 every query below
        // filters on.
        link = std::make_unique<host::RuralLink>(connection, 697);
        link->startSimulator(QString());
        link->handInStored();
        window = std::make_unique<host::HostWindow>(*component, connection);
        window->show();
        ASSERT_TRUE(window->start()) << window->logText().toStdString();
    }
    // The window holds a reference to the component, so it is destroyed before the component's
    // windows are closed. The link goes last because service() dereferences its simulator.
    void TearDown() override {
        window.reset();
        if (component) component->CloseWindows();
        link.reset();
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromUtf8(name)); }
    // Turns the first column of the first row into text so that tests can compare it with
    // literals: a count query yields "5", an empty result "(no row)" and a Nothing value "(null)".
    QString value(const QString& sql) {
        RecordsetPtr rs = connection->openRecordset(sql);
        if (rs->recordCount() == 0) return QStringLiteral("(no row)");
        rs->moveFirst();
        return rs->value(0).isNothing() ? QStringLiteral("(null)") : rs->value(0).toText();
    }
    ruralsim::RuralService& service() { return *link->simulator(); }

    // These are declared first, so they are constructed before, and destroyed after, every other
    // member of the fixture.
    test::TempSettings settings;
    test::ScriptedUi ui;
    QTemporaryDir dir;
    ConnectionPtr connection;
    std::unique_ptr<_clsI_TAVRYB> component;
    std::unique_ptr<host::RuralLink> link;
    std::unique_ptr<host::HostWindow> window;
};

TEST_F(RuralMenuTest, MenuOffersTheWindowsTheComponentSupports) {
    auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuRural"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), u8("农合"));
    QStringList offered;
    // Keeps only the first space-separated word of each support line, the action name that the
    // items' third column is matched against.
    for (const QString& line : host::supportActions()) offered << line.section(u' ', 0, 0);
    const struct {
        const char* name;
        const char* text;
        const char* action;
    } items[] = {{"actRuralDownload", "疾病目录下载", "download"},
                 {"actRuralIdentify", "身份验证", "identify"},
                 {"actRuralDischarge", "出院类别", "discharge"},
                 {"actRuralUpload", "费用上传", "upload"},
                 {"actRuralClear", "清空上传明细", "clear"}};
    // The menu must hold exactly these five actions in this order; each one is enabled only if its
    // action name is offered.
    ASSERT_EQ(menu->actions().size(), 5);
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->actions().at(i);
        EXPECT_EQ(a->objectName(), QString::fromUtf8(items[i].name));
        EXPECT_EQ(a->text(), u8(items[i].text));
        EXPECT_EQ(a->isEnabled(), offered.contains(QString::fromUtf8(items[i].action))) << items[i].action;
    }
    // The offered names come back in alphabetical order, not in the menu's order.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("clear"), QStringLiteral("discharge"), QStringLiteral("download"),
                                    QStringLiteral("identify"), QStringLiteral("upload")}));
    menu->popup(window->mapToGlobal(QPoint(60, 20)));
    EXPECT_FALSE(test::saveScreenshot(menu, QStringLiteral("host_rural_menu")).isEmpty());
    menu->hide();
}

TEST_F(RuralMenuTest, DownloadStoresTheServicesCatalogueWithTheHostWindowAsOwner) {
    const QString served = QStringLiteral("select count(distinct 编码) from 保险病种 where 险类=697 and 编码 in "
                                          "('A01','J00','J01','K35','I10')");
    // The catalogue must not already be complete, otherwise the "5" checked after the download
    // would prove nothing.
    ASSERT_NE(value(served), QStringLiteral("5"));
    QWidget* owner = nullptr;
    // The handler runs when the named dialog opens. It records the dialog's parent and presses
    // download, and its return value becomes the dialog's result.
    ui->dialog(u8("frm保险病种目录"), [&](QDialog& dlg) {
        owner = dlg.parentWidget();
        dlg.findChild<QPushButton*>(QStringLiteral("cmdDown"))->click();
        test::saveScreenshot(&dlg, QStringLiteral("host_rural_download"));
        return 0;
    });
    action("actRuralDownload")->trigger();
    EXPECT_EQ(owner, window.get());
    EXPECT_EQ(value(served), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("select 名称 from 保险病种 where 险类=697 and 编码='A01'")), u8("伤寒"));
    // The download's support call is logged with an empty reply.
    EXPECT_TRUE(window->logText().contains(u8("kvSupport(download) = \"\""))) << window->logText().toStdString();
}

TEST_F(RuralMenuTest, DischargeCategoryIsWrittenForTheSelectedPatientsLatestStay) {
    // The discharge category is written to this patient's stay 主页ID=1, as the queries below and
    // the logged "discharge 1002 1" show.
    window->selectPatient(1002);
    ui->dialog(u8("frm出院类别"), [](QDialog& dlg) {
        auto* list = dlg.findChild<QListWidget*>(QStringLiteral("List1"));
        list->setCurrentRow(0);
        emit list->itemDoubleClicked(list->item(0));
        dlg.findChild<QComboBox*>(QStringLiteral("cmb就诊类别"))->setCurrentIndex(1);
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return 0;
    });
    action("actRuralDischarge")->trigger();
    EXPECT_EQ(value(QStringLiteral("select 备用字段1 from 农合基本信息 where 病人ID=1002 and 主页ID=1")), u8("24"));
    EXPECT_EQ(value(QStringLiteral("select 备用字段2 from 农合基本信息 where 病人ID=1002 and 主页ID=1")),
              u8("0|2|原发性高血压"));
    EXPECT_TRUE(window->logText().contains(u8("discharge 1002 1"))) << window->logText().toStdString();
}

TEST_F(RuralMenuTest, ClearingEmptiesTheServicesStayAndResetsTheSentFlags) {
    // This seeds one fee detail under the key "10021" in the simulator and marks the host's lines
    // for the stay as sent, so that clearing has something to empty on both sides.
    service().withState([](ruralsim::State& s) {
        s.putFeeDetail({QStringLiteral("10021"), QStringLiteral("0"), QStringLiteral("109"), u8("床位费"),
                        QStringLiteral("30"), QStringLiteral("5"), QStringLiteral("150"), QStringLiteral("2026-01-01")});
    });
    connection->execute(QStringLiteral("update 住院费用记录 set 是否上传=1 where 病人ID=1002 and 主页ID=1"));
    window->selectPatient(1002);
    // A queued OK answers the message box that the clear raises; its prompt text is checked
    // afterwards.
    ui->answer(ui::vbOK);
    ui->dialog(u8("frm清空明细"), [](QDialog& dlg) {
        auto* box = dlg.findChild<QLineEdit*>(QStringLiteral("Text1"));
        EXPECT_EQ(box->text(), QStringLiteral("20260002"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Pressing Enter in the prefilled Text1 looks up the stay and fills Text2 with "10021",
        // the key the seeded detail was stored under.
        QCoreApplication::sendEvent(box, &enter);
        EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("Text2"))->text(), QStringLiteral("10021"));
        dlg.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        return 0;
    });
    action("actRuralClear")->trigger();
    EXPECT_TRUE(ui->prompts().contains(u8("明细删除成功，你可以重新上传了！"))) << ui->prompts().join(u'|').toStdString();
    EXPECT_EQ(service().withState([](ruralsim::State& s) { return s.feeDetails(QStringLiteral("10021")).size(); }), 0u);
    EXPECT_EQ(value(QStringLiteral("select count(*) from 住院费用记录 where 病人ID=1002 and 主页ID=1 and 是否上传=1")),
              QStringLiteral("0"));
}

TEST_F(RuralMenuTest, IdentityFilesTheVerifiedPersonAndRecordsTheOutpatientVisit) {
    // With no current cell, no patient is selected, so identification files a new person. The two
    // queued inputs answer the visit type and age prompts, in that order.
    window->patientList()->setCurrentCell(-1, -1);  // a person the host does not know yet
    ui->input(QStringLiteral("0"));                 // 门诊
    ui->input(QStringLiteral("30"));                // the new outpatient's age
    ui->dialog(u8("frmIdentifyMORQD"), [](QDialog& dlg) {
        dlg.findChild<QLineEdit*>(QStringLiteral("txt输入姓名"))->setText(u8("刘小明"));
        auto* cert = dlg.findChild<QLineEdit*>(QStringLiteral("txt输入医疗证号"));
        cert->setText(QStringLiteral("NH0001"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(cert, &enter);
        dlg.findChild<QLineEdit*>(QStringLiteral("txt诊断名称"))->setText(u8("头痛"));
        test::saveScreenshot(&dlg, QStringLiteral("host_rural_identify"));
        dlg.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        // Returning the dialog's own result tells the menu whether OK accepted the verification.
        return dlg.result();
    });
    action("actRuralIdentify")->trigger();
    const QString patient = value(u8("select 病人ID from 保险帐户 where 险类=697 and 医保号='NH000103'"));
    ASSERT_NE(patient, QStringLiteral("(no row)"));
    EXPECT_EQ(value(u8("select 姓名 from 病人信息 where 病人ID=") + patient), u8("刘小明"));
    EXPECT_EQ(value(u8("select 医疗证号 from 农合基本信息 where 主页ID=0 and 病人ID=") + patient), u8("NH0001"));
    EXPECT_TRUE(window->logText().contains(u8("identify 0 0"))) << window->logText().toStdString();
    // The new patient's ID appears between semicolons in the logged reply.
    EXPECT_TRUE(window->logText().contains(u8(";") + patient + u8(";"))) << window->logText().toStdString();
}

TEST_F(RuralMenuTest, UploadSendsTheSelectedPatientsUnsentLinesAndMarksThem) {
    window->selectPatient(1001);
    // One Yes answers each 尚未对码 prompt, for the four uncoded items named in the trailing comment,
    // so that the upload goes on past them.
    for (int i = 0; i < 4; ++i) ui->answer(ui::vbYes, u8("尚未对码"));  // 109, 108, 204, 301
    ui->dialog(u8("Gfrm_UPcostrecord"), [](QDialog& dlg) {
        auto* start = dlg.findChild<QTimer*>(QStringLiteral("Timer1"));
        // The upload is started by Timer1, so the handler waits for the timer to stop before
        // letting the dialog close.
        EXPECT_TRUE(test::waitUntil([&] { return !start->isActive(); }));
        return dlg.result();
    });
    action("actRuralUpload")->trigger();
    // All six of the patient's unsent lines reach the service under "10011" and are marked 是否上传=1
    // in the host.
    EXPECT_EQ(service().withState([](ruralsim::State& s) { return s.feeDetails(QStringLiteral("10011")).size(); }), 6u);
    EXPECT_EQ(value(QStringLiteral("select count(*) from 住院费用记录 where 病人ID=1001 and 主页ID=1 and 是否上传=1")),
              QStringLiteral("6"));
    EXPECT_TRUE(window->logText().contains(u8("kvSupport(upload) = \"True\""))) << window->logText().toStdString();
}

TEST_F(RuralMenuTest, StayActionsNeedAPatientWithAStay) {
    // Both the selection and the current cell are cleared, because either one could still name a
    // patient.
    window->patientList()->clearSelection();
    window->patientList()->setCurrentCell(-1, -1);
    action("actRuralDischarge")->trigger();
    EXPECT_EQ(ui->last()->message.prompt, u8("请先选择病人。"));
    window->selectPatient(1003);  // an outpatient without a stay
    action("actRuralDischarge")->trigger();
    EXPECT_EQ(ui->last()->message.prompt, u8("病人没有住院记录。"));
}

// These calls bypass the menu.
TEST_F(RuralMenuTest, SupportEntryRefusesUnknownActionsBadArgumentsAndAnUnstartedThread) {
    const host::SupportReply unknown = host::callSupport(QStringLiteral("nothing"), {});
    EXPECT_EQ(unknown.status, host::SupportReply::UnknownAction);
    // "12a" is not a numeric 病人ID, so the call is refused with a message that names the field.
    const host::SupportReply bad = host::callSupport(QStringLiteral("discharge"), {QStringLiteral("12a"), QStringLiteral("1")});
    EXPECT_EQ(bad.status, host::SupportReply::Refused);
    EXPECT_TRUE(bad.text.contains(u8("病人ID"))) << bad.text.toStdString();
    host::SupportReply fresh;
    // The call runs on a thread that was never initialised. Joining before the checks ensures that
    // `fresh` has been written.
    std::thread([&] { fresh = host::callSupport(QStringLiteral("clear"), {QStringLiteral("1")}); }).join();
    EXPECT_EQ(fresh.status, host::SupportReply::Refused);
    EXPECT_TRUE(fresh.text.contains(QStringLiteral("InitInsure"))) << fresh.text.toStdString();
}

}  // namespace
