// The supplementary insured admission (both windows) and the inpatient
// picker it opens.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QInputMethodEvent>
#include <QTimer>
#include <optional>

#include "accounts/frm医保帐户补入院.h"
#include "accounts/frm医保病人选择.h"
#include "interface/MdlTAVRTB.h"
#include "interface/frmIdentifyTAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "support/first_write_connection.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"
#include "support/text_arrival.h"
#include "admission_fixture.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm医保帐户补入院;
using accounts::frm医保病人选择;
using kv::frmIdentifyTAVRYB;

TEST_F(AdmissionTest, ThePatientBoxFindsByIdInpatientNumberOrName) {
    const struct {
        const char* typed;
        long patient;  // 0: not found
    } cases[] = {
        {"A1001", 1001},     {"-1001", 1001},   {"1001", 0},      {"+2026x", 0},  {"A1e3", 0},
        {"O'Neil", 0},       {"+20260001", 1001}, {"B20260001", 1001}, {"张三", 1001}, {"A1002", 0},
        {"a1001", 1001},  // typed key by key: upper case
    };
    for (const auto& c : cases) {
        auto d = dialog();
        ui->clear();
        enter(*d, u8(c.typed));
        EXPECT_EQ(d->patientId(), c.patient) << c.typed;
        if (c.patient) {
            EXPECT_EQ(d->stayId(), 1) << c.typed;
            EXPECT_EQ(d->box(u8("txt病人ID"))->text(), QString::number(c.patient));
            EXPECT_EQ(d->box(u8("txt姓名"))->text(), u8("张三"));
            EXPECT_EQ(d->box(u8("txt诊断"))->text(), u8("急性阑尾炎"));
            EXPECT_EQ(d->box(u8("txt科室"))->text(), u8("内科"));
            EXPECT_EQ(d->box(u8("txt护理"))->text(), u8("二级护理"));
            EXPECT_EQ(d->box(u8("txt预交余额"))->text(), u8("500.00"));
            EXPECT_EQ(d->cob住院次数()->currentText(), u8("1次"));
            EXPECT_FALSE(d->cob住院次数()->isEnabled());
            EXPECT_TRUE(ui->shown().empty()) << c.typed;
        } else {
            EXPECT_EQ(ui->prompts(), QStringList{u8("没有发现该病人的住院信息,或者已经登记成功,请重新输入！")}) << c.typed;
            EXPECT_EQ(d->box(u8("txt病人ID"))->text(), QString()) << c.typed;
        }
    }
}

TEST_F(AdmissionTest, VerificationAndItsRefusals) {
    auto d = dialog();
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    enter(*d, u8("A1001"));
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    stub.identity.clear();
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), (QStringList{u8("请先确定等补办入院登记的病人。"), u8("请先验证该病人是否可以进行医保入院。"),
                                          u8("该病人身份验证失败。")}));
    EXPECT_TRUE(d->insuranceNo().isEmpty());

    // The card filed another patient: the window switches to his stay.
    stub.identity = identity("YB1005", "孙七", 1005);
    stub.filedPatient = 1005;
    QTest::keyClick(d.get(), Qt::Key_F12);
    EXPECT_EQ(d->patientId(), 1005);
    EXPECT_EQ(d->stayId(), 1);
    EXPECT_EQ(d->insuranceNo(), u8("YB1005"));
    EXPECT_EQ(d->box(u8("txt医保号"))->text(), u8("YB1005"));
    EXPECT_EQ(d->box(u8("txt科室"))->text(), u8("外科"));
    EXPECT_EQ(d->box(u8("txt病人ID"))->text(), u8("1005"));
}

// 登记 before a patient is found: the real message box, answered with Enter,
// and the focus back in the patient box.
TEST_F(AdmissionTest, RegistrationWithoutAPatientAtTheRealMessageBox) {
    auto d = dialog();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    ui::ServiceGuard real(nullptr);
    const auto box = kv::test::pressOnNextModal(Qt::Key_Return);
    QTimer guard;  // the test never blocks on a box left open
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    guard.start(5000);
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(box->text, u8("请先确定等补办入院登记的病人。"));
    EXPECT_EQ(d->focusWidget(), d->box(u8("txt病人ID")));
}

TEST_F(AdmissionTest, RegistrationCallsTheProcedureAndTellsByClass) {
    const struct {
        std::int16_t cls;
        const char* message;
    } cases[] = {
        {697, "病人张三补办医保入院成功！"},
        {900, "病人张三补办医保入院成功！"},
        {901, "病人张三补办医保入院成功！\r\n病人费用明细中医保数据已经按医保规则重算。"},
    };
    for (const auto& c : cases) {
        exec("UPDATE 病案主页 SET 险类=NULL WHERE 病人ID=1001");
        QLineEdit quick;
        auto d = dialog(false, c.cls);
        d->setQuickSearchBox(&quick);
        enter(*d, u8("A1001"));
        stub.identity = identity("YB1001", "张三", 1001);
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        comlib::traceSink().clear();
        ui->clear();
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        EXPECT_EQ(ui->prompts(), QStringList{u8(c.message)}) << c.cls;
        EXPECT_EQ(quick.text(), u8("20260001"));
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), c.cls);
        bool called = false;
        for (const auto& e : comlib::traceSink().statements())
            called |= e.statement == u8("kv_病案主页_补办医保入院(1001,1,%1,'急性阑尾炎')").arg(c.cls);
        EXPECT_TRUE(called) << c.cls;
    }
}

// 登记 whose hospital side was given up after the centre registered the
// stay: the next 登记 writes it from the reply the business log recorded,
// without calling the centre again, and closes the entry.
TEST_F(AdmissionTest, AGivenUpRegistrationIsCompletedByTheNextRegistrationWithoutTheCentre) {
    exec("UPDATE 病案主页 SET 险类=NULL WHERE 病人ID=1001");
    exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");  // the number the centre knows
    auto d = dialog();
    enter(*d, u8("A1001"));
    stub.identity = identity("YB1001", "张三", 1001);
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    stub.forward = true;
    gint就诊类型 = 4;
    exec("CREATE TRIGGER stay_locked BEFORE UPDATE OF 险类 ON 病案主页 BEGIN SELECT RAISE(ABORT, '病案已封存'); END");
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    ASSERT_FALSE(ui->prompts().isEmpty());
    EXPECT_TRUE(ui->prompts().last().startsWith(u8("医保中心已完成入院登记（流水号："))) << ui->prompts().last().toStdString();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(journal::rescan().size(), 1u);

    exec("DROP TRIGGER stay_locked");
    const QString calls = centre::simulatorControl({u8("calls")});
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(centre::simulatorControl({u8("calls")}), calls);
    const QStringList told = ui->prompts();
    ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(u8("医保中心已于"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(u8("），现补写医院的记录，未再次调用医保中心。"))) << told[0].toStdString();
    EXPECT_EQ(told[1], u8("病人张三补办医保入院成功！"));
    EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), 697);
    EXPECT_FALSE(scalar("SELECT HIS流水号 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=1").isNothing());
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(AdmissionTest, RefusedRegistrationRollsTheStayBack) {
    auto d = dialog();
    enter(*d, u8("A1001"));
    stub.identity = identity("YB1001", "张三", 1001);
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    stub.comeIn = false;
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_TRUE(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(AdmissionTest, EditableDiagnosisWhenTheClassAllowsIt) {
    stub.capability18 = true;
    auto d = dialog();
    enter(*d, u8("A1001"));
    QLineEdit* diagnosis = d->box(u8("txt诊断"));
    EXPECT_FALSE(diagnosis->isReadOnly());
    stub.identity = identity("YB1001", "张三", 1001);
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    diagnosis->setText(QString());
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList{u8("请填写入院诊断。")});
    diagnosis->setText(u8("阑尾炎术后"));
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), 697);
}

// The stored diagnosis is shown whole and goes back as stored; an apostrophe
// the operator types is refused.
TEST_F(AdmissionTest, AStoredDiagnosisWithAnApostropheGoesBackWhole) {
    exec("UPDATE 诊断情况 SET 描述信息='O''Brien综合征' WHERE 病人ID=1001 AND 主页ID=1 AND 诊断类型=1");
    stub.capability18 = true;
    auto d = dialog();
    enter(*d, u8("A1001"));
    QLineEdit* diagnosis = d->box(u8("txt诊断"));
    EXPECT_EQ(diagnosis->text(), u8("O'Brien综合征"));
    stub.identity = identity("YB1001", "张三", 1001);
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    ui->clear();
    diagnosis->setText(u8("O'Brien综合征术后"));
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts().value(0), u8("入院诊断所输入内容含有非法字符(')。"));
    EXPECT_TRUE(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").isNull());
    diagnosis->setText(u8("O'Brien综合征"));
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), 697);
}

// A diagnosis given by every way text arrives: typed, it stops at 100
// characters and is registered; otherwise it is taken whole and 确定 refuses
// it with the length message, nothing registered.
TEST_F(AdmissionTest, ADiagnosisOverItsLimitIsNeverCutHoweverItArrives) {
    const QString long120 = QString(120, u'd');
    for (const auto& [route, how] : arrivals()) {
        SCOPED_TRACE(route);
        exec("UPDATE 病案主页 SET 险类=NULL WHERE 病人ID=1001 AND 主页ID=1");
        stub.capability18 = true;
        auto d = dialog();
        enter(*d, u8("A1001"));
        QLineEdit* diagnosis = d->box(u8("txt诊断"));
        stub.identity = identity("YB1001", "张三", 1001);
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        diagnosis->setFocus();
        diagnosis->selectAll();
        QTest::keyClick(diagnosis, Qt::Key_Delete);
        arrive(diagnosis, how, long120);
        ui->clear();
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        if (how == Arrival::Keys) {
            EXPECT_EQ(diagnosis->text(), long120.left(100));
            EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), 697);
        } else {
            EXPECT_EQ(diagnosis->text(), long120);
            EXPECT_EQ(ui->prompts().value(0), u8("入院诊断所输入内容不能超过100个字符或50个汉字。"));
            EXPECT_TRUE(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").isNull());
        }
    }
}

// A second patient shows only his own rows: the diagnosis, balance and stay
// of the first are gone, and the registration sends an empty diagnosis.
TEST_F(AdmissionTest, ASecondPatientKeepsNothingOfTheFirst) {
    exec("DELETE FROM 诊断情况 WHERE 病人ID=1005");
    exec("UPDATE 病案主页 SET 入院科室ID=999 WHERE 病人ID=1005");  // no stay row the window can show
    auto d = dialog();
    enter(*d, u8("A1001"));
    ASSERT_EQ(d->box(u8("txt诊断"))->text(), u8("急性阑尾炎"));
    ASSERT_EQ(d->box(u8("txt预交余额"))->text(), u8("500.00"));
    enter(*d, u8("A1005"));  // over the first patient's number, selected whole
    ASSERT_EQ(d->patientId(), 1005) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(d->box(u8("txt姓名"))->text(), u8("孙七"));
    for (const char* name : {"txt诊断", "txt费用余额", "txt预交余额", "txt科室", "txt护理", "txt床号", "txt入院时间"})
        EXPECT_EQ(d->box(u8(name))->text(), QString()) << name;
    saveScreenshot(d.get(), QStringLiteral("frm医保帐户补入院_second_patient"));
    stub.identity = identity("YB1005", "孙七", 1005);
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    comlib::traceSink().clear();
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList{u8("病人孙七补办医保入院成功！")});
    QStringList calls;
    for (const auto& e : comlib::traceSink().statements())
        if (e.statement.startsWith(u8("kv_病案主页_补办医保入院"))) calls << e.statement;
    EXPECT_EQ(calls, QStringList{u8("kv_病案主页_补办医保入院(1005,1,697,'')")});
}

// The whole road with the class itself: the card read on the simulated
// centre in the card dialog, the patient filed, the stay registered.
TEST_F(AdmissionTest, EndToEndForTheDemoPatient) {
    stub.forward = true;
    exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
    centre::simulatorControl({QStringLiteral("card"), QStringLiteral("0101000001")});
    accounts::frm医保帐户::ShowForm(nullptr, 697);
    auto* w = accounts::frm医保帐户::instance();
    bool cardDialog = false;
    ui->dialog("frm医保帐户补入院", [&](QDialog& dd) {
        auto& d = shownAs<frm医保帐户补入院>(dd);
        enter(d, u8("A1001"));
        ui->dialog("frmIdentifyTAVRYB", [&](QDialog& cd) {
            auto& card = shownAs<frmIdentifyTAVRYB>(cd);
            cardDialog = true;
            QTest::mouseClick(card.Com_读卡(), Qt::LeftButton);
            EXPECT_EQ(card.Comb_就诊类型()->currentText(), u8("4-普通住院"));
            QTest::mouseClick(card.Com_确定(), Qt::LeftButton);
            return card.result();
        });
        QTest::keyClick(&d, Qt::Key_F12);
        EXPECT_EQ(d.patientId(), 1001);
        EXPECT_EQ(d.box(u8("txt病人ID"))->text(), u8("1001"));
        EXPECT_EQ(d.box(u8("txt医保号"))->text(), u8("0101000001"));
        EXPECT_EQ(d.box(u8("txt姓名"))->text(), u8("张三"));
        EXPECT_EQ(d.box(u8("txt性别"))->text(), u8("男"));
        EXPECT_EQ(d.box(u8("txt出生日期"))->text(), u8("1980-05-12"));
        EXPECT_EQ(d.box(u8("txt身份证号"))->text(), u8("350203198005120014"));
        EXPECT_EQ(d.insuranceNo(), u8("0101000001"));
        saveScreenshot(&d, QStringLiteral("frm医保帐户补入院"));
        QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
        return d.result();
    });
    w->action(u8("bc"))->trigger();
    EXPECT_TRUE(cardDialog);
    EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), 697);
    EXPECT_GT(scalar("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697").toLong(), 0);
    EXPECT_FALSE(scalar("SELECT HIS流水号 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=1 AND 险类=697").isNothing());
    EXPECT_EQ(w->Txt_查住院号()->text(), u8("20260001"));
    w->close();
}

TEST_F(AdmissionTest, TheTwinChoosesAnyStayAndKeepsTheVerification) {
    // 张三 gets a second, older ordinary stay.
    exec("INSERT INTO 病案主页 (病人ID, 主页ID, 病人类型, 入院日期, 入院科室ID, 当前病区id, 护理等级ID) "
         "VALUES (1001, 2, '普通病人', '2026-05-18 08:00:00', 21, 21, 1)");
    exec("UPDATE 病人信息 SET 住院次数=2 WHERE 病人ID=1001");
    auto d = dialog(true);
    EXPECT_EQ(d->objectName(), u8("frm医保帐户补入院1"));
    enter(*d, u8("-1001"));
    EXPECT_EQ(d->patientId(), 1001);
    EXPECT_EQ(d->stayId(), 2);  // the newest stay, selected first
    EXPECT_TRUE(d->cob住院次数()->isEnabled());
    EXPECT_EQ(d->cob住院次数()->itemText(0), u8("第2次"));
    EXPECT_EQ(d->cob住院次数()->itemText(1), u8("第1次"));
    EXPECT_EQ(d->box(u8("txt科室"))->text(), u8("外科"));
    stub.identity = identity("YB1001", "张三", 1001);
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    // Choosing the other stay refills the window and keeps the verification.
    d->cob住院次数()->setCurrentIndex(1);
    emit d->cob住院次数()->activated(1);
    EXPECT_EQ(d->stayId(), 1);
    EXPECT_EQ(d->box(u8("txt科室"))->text(), u8("内科"));
    EXPECT_EQ(d->insuranceNo(), u8("YB1001"));
    QLineEdit quick;
    d->setQuickSearchBox(&quick);
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(quick.text(), QString());  // the twin writes nothing back
    EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").toLong(), 697);
    EXPECT_TRUE(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=2").isNull());
}

TEST_F(AdmissionTest, EscClosesBothWindows) {
    for (bool twin : {false, true}) {
        auto d = dialog(twin);
        QTest::keyClick(d.get(), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible()) << twin;
    }
}

TEST_F(AdmissionTest, EmptyBoxOpensThePickerAndTakesItsPatient) {
    for (bool twin : {false, true}) {
        ui->dialog("frm医保病人选择", [](QDialog& dd) {
            auto& p = shownAs<frm医保病人选择>(dd);
            emit p.mshPati()->DblClick();
            return p.result() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        auto d = dialog(twin);
        QTest::keyClick(d->box(u8("txt病人ID")), Qt::Key_Return);
        EXPECT_EQ(d->patientId(), 1001) << twin;
        EXPECT_EQ(d->box(u8("txt病人ID"))->text(), u8("1001"));
    }
}

// ---------------------------------------------------------------------------

// The picker opens with the focus in the patient list and puts it back there
// each time it is activated again.
TEST_F(AdmissionTest, PickerActivationFocusesThePatientList) {
    ui->dialog("frm医保病人选择", [](QDialog& dd) {
        auto& p = shownAs<frm医保病人选择>(dd);
        p.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&p));
        EXPECT_EQ(QApplication::focusWidget(), p.mshPati());
        // The operator goes back to the ward list, to another window, and returns.
        QTest::keyClick(p.mshPati(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), p.mshDept());
        QWidget other;
        other.show();
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
        p.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&p));
        EXPECT_EQ(QApplication::focusWidget(), p.mshPati());
        QTest::keyClick(&p, Qt::Key_Escape);
        return int(QDialog::Rejected);
    });
    long chosen = 0;
    EXPECT_FALSE(frm医保病人选择::Get病人(chosen));
}

TEST_F(AdmissionTest, PickerWardsPatientsArrowsAndCancel) {
    ui->dialog("frm医保病人选择", [this](QDialog& dd) {
        auto& p = shownAs<frm医保病人选择>(dd);
        ui::FlexGrid* wards = p.mshDept();
        ui::FlexGrid* patients = p.mshPati();
        EXPECT_EQ(wards->Rows(), 3);
        EXPECT_EQ(wards->TextMatrix(1, 1), u8("内科"));
        EXPECT_EQ(wards->TextMatrix(2, 1), u8("外科"));
        EXPECT_EQ(patients->TextMatrix(1, 0), u8("1001"));  // 1002 is insured
        EXPECT_EQ(patients->Rows(), 2);
        p.moveWard(-1);  // Left on the first ward keeps it
        EXPECT_EQ(wards->Row(), 1);
        p.moveWard(+1);
        EXPECT_EQ(wards->Row(), 2);
        EXPECT_EQ(patients->TextMatrix(1, 0), u8("1005"));
        p.moveWard(+1);  // Right on the last ward keeps it
        EXPECT_EQ(wards->Row(), 2);
        EXPECT_EQ(patients->TextMatrix(1, 2), u8("孙七"));
        saveScreenshot(&p, QStringLiteral("frm医保病人选择"));
        QTest::mouseClick(p.cmdCanc(), Qt::LeftButton);
        return p.result() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    long chosen = 77;
    EXPECT_FALSE(frm医保病人选择::Get病人(chosen));
    EXPECT_EQ(chosen, 77);

    ui->dialog("frm医保病人选择", [](QDialog& dd) {
        auto& p = shownAs<frm医保病人选择>(dd);
        p.moveWard(+1);
        QTest::mouseClick(p.cmdOK(), Qt::LeftButton);
        return p.result() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_TRUE(frm医保病人选择::Get病人(chosen));
    EXPECT_EQ(chosen, 1005);

    // No ward with current inpatients: one empty row; 确定 does nothing.
    exec("UPDATE 病案主页 SET 出院日期='2026-05-19 00:00:00'");
    ui->dialog("frm医保病人选择", [](QDialog& dd) {
        auto& p = shownAs<frm医保病人选择>(dd);
        EXPECT_EQ(p.mshDept()->Rows(), 2);
        EXPECT_EQ(p.mshDept()->TextMatrix(1, 0), QString());
        QTest::mouseClick(p.cmdOK(), Qt::LeftButton);
        EXPECT_TRUE(p.isVisible());
        QTest::mouseClick(p.cmdCanc(), Qt::LeftButton);
        return p.result() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_FALSE(frm医保病人选择::Get病人(chosen));
    EXPECT_EQ(chosen, 1005);
}

// A stored diagnosis the operator leaves as it is goes back as stored,
// whatever its length, in a read-only box and in an editable one; a text he
// types is measured as the host measures it (GBK bytes).
TEST_F(AdmissionTest, AStoredDiagnosisIsNeverRefusedForItsLength) {
    const QString over = u8("入院诊断所输入内容不能超过100个字符或50个汉字。");
    const QString cjk50 = QString(50, QChar(0x75C5));  // 病
    const struct {
        const char* what;
        QString stored;
        bool editable;
        QString typed;  // committed by the input method over the whole text; null = untouched
        bool registered;
    } cases[] = {
        {"50 CJK", cjk50, false, {}, true},
        {"51 CJK", QString(51, QChar(0x75C5)), false, {}, true},
        {"100 CJK", QString(100, QChar(0x75C5)), false, {}, true},
        {"101 ASCII", QString(101, u'x'), false, {}, true},
        {"51 CJK, editable", QString(51, QChar(0x75C5)), true, {}, true},
        {"101 ASCII, editable", QString(101, u'x'), true, {}, true},
        {"typed 50 CJK", u8("急性阑尾炎"), true, cjk50, true},
        {"typed 51 CJK", u8("急性阑尾炎"), true, QString(51, QChar(0x75C5)), false},
        {"typed over a stored 51", QString(51, QChar(0x75C5)), true, QString(51, QChar(0x708E)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("UPDATE 病案主页 SET 险类=NULL WHERE 病人ID=1001");
        db->execNative(u8("UPDATE 诊断情况 SET 描述信息=? WHERE 病人ID=1001 AND 主页ID=1 AND 诊断类型=1"), {c.stored});
        stub.capability18 = c.editable;
        auto d = dialog();
        enter(*d, u8("A1001"));
        QLineEdit* diagnosis = d->box(u8("txt诊断"));
        EXPECT_EQ(diagnosis->text(), c.stored);
        EXPECT_EQ(diagnosis->isReadOnly(), !c.editable);
        stub.identity = identity("YB1001", "张三", 1001);
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        if (!c.typed.isNull()) {
            kv::test::click(diagnosis);
            diagnosis->selectAll();
            QInputMethodEvent commit;
            commit.setCommitString(c.typed);
            QApplication::sendEvent(diagnosis, &commit);
            ASSERT_EQ(diagnosis->text(), c.typed);
        }
        comlib::traceSink().clear();
        ui->clear();
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        const QString sent = c.typed.isNull() ? c.stored : c.typed;
        bool called = false;
        for (const auto& e : comlib::traceSink().statements())
            called |= e.statement == u8("kv_病案主页_补办医保入院(1001,1,697,'%1')").arg(sent);
        EXPECT_EQ(called, c.registered);
        EXPECT_EQ(ui->prompts().value(0), c.registered ? u8("病人张三补办医保入院成功！") : over);
        EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=1").isNull(), !c.registered);
    }
}

namespace {

// Two desks: the other desk (a second connection to the same database)
// registers the stay while this desk's window holds it verified.
using AdmissionDesksTest = TwoDesks<AdmissionTest>;

}  // namespace

TEST_F(AdmissionDesksTest, AStayAnotherDeskRegisteredIsNotRegisteredAgain) {
    const QString taken = u8("病人[孙七]第1次住院已被其他操作员修改，请刷新后重试。");
    const struct {
        const char* what;
        bool twin;
        const char* otherDesk;  // "" = nothing
        const char* cardHolder = "孙七";  // the name the card gives
    } cases[] = {
        {"nobody else", false, ""},
        {"registered by the other desk", false, "kv_病案主页_补办医保入院(1005,1,697,'x')"},
        {"twin, nobody else", true, ""},
        {"twin, registered by the other desk", true, "kv_病案主页_补办医保入院(1005,1,697,'x')"},
        {"registered and undone by the other desk", false,
         "kv_病案主页_补办医保入院(1005,1,697,'x');KV_病案主页_撤消医保入院(1005,1)"},
        // The refusal names the hospital's patient, not the card's holder.
        {"registered by the other desk, the card naming another", false, "kv_病案主页_补办医保入院(1005,1,697,'x')",
         "孙七七"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        auto d = dialog(c.twin);
        enter(*d, u8("A1005"));
        ASSERT_EQ(d->patientId(), 1005);
        stub.identity = identity("YB1005", c.cardHolder, 1005);
        stub.comeInCalls = 0;
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        ASSERT_EQ(d->insuranceNo(), u8("YB1005"));
        for (const QString& call : u8(c.otherDesk).split(u';', Qt::SkipEmptyParts)) other->executeProcedure(call);
        const Variant before = scalar("SELECT 险类||病人类型 FROM 病案主页 WHERE 病人ID=1005 AND 主页ID=1");
        comlib::traceSink().clear();
        ui->clear();
        const bool refused = QByteArray(c.what).contains("registered by");
        {
            // The refusal on the real box, answered by Enter.
            std::optional<RealBoxes> real;
            if (refused) real.emplace(Qt::Key_Return);
            QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
            if (real) {
                EXPECT_EQ(real->prompts(), QStringList{taken});
            }
        }
        bool marked = false;
        for (const auto& e : comlib::traceSink().statements()) marked |= e.statement.startsWith(u8("kv_病案主页_补办医保入院"));
        EXPECT_EQ(marked, !refused);
        EXPECT_EQ(stub.comeInCalls, refused ? 0 : 1);  // nothing sent to the centre when refused
        EXPECT_EQ(d->isVisible(), refused);
        EXPECT_EQ(db->transactionLevel(), 0);
        if (refused) {
            // The other desk's registration stands; the window holds no stay.
            EXPECT_EQ(scalar("SELECT 险类||病人类型 FROM 病案主页 WHERE 病人ID=1005 AND 主页ID=1"), before);
            EXPECT_EQ(d->patientId(), 0);
            EXPECT_TRUE(d->insuranceNo().isEmpty());
        } else {
            EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1005 AND 主页ID=1").toLong(), 697);
        }
        d.reset();
        TearDown();
    }
}

// A stay marked insured in the hospital's records without a registration
// with the centre (found by the patient's name): 确定 tells the operator
// which stay it is and what to do; nothing is asked, marked or sent.
TEST_F(AdmissionDesksTest, AStayMarkedInsuredWithoutARegistrationIsExplained) {
    exec(u8("UPDATE 病案主页 SET 险类=697, 病人类型='医保病人' WHERE 病人ID=1005 AND 主页ID=1"));
    auto d = dialog(false);
    enter(*d, u8("孙七"));
    ASSERT_EQ(d->patientId(), 1005);
    stub.identity = identity("YB1005", "孙七", 1005);
    stub.comeInCalls = 0;
    QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
    comlib::traceSink().clear();
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'\n').toStdString();
    const QString told = ui->prompts()[0];
    EXPECT_TRUE(told.startsWith(u8("病人[孙七]第1次住院已标记为医保病人，但没有医保入院登记"))) << told.toStdString();
    EXPECT_TRUE(told.contains(u8("转为普通病人"))) << told.toStdString();
    EXPECT_FALSE(told.contains(u8("ORA-"))) << told.toStdString();
    EXPECT_FALSE(told.contains(u8("重试"))) << told.toStdString();
    for (const auto& e : comlib::traceSink().statements())
        EXPECT_FALSE(e.statement.startsWith(u8("kv_病案主页_补办医保入院"))) << e.statement.toStdString();
    EXPECT_EQ(stub.comeInCalls, 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// While the registration's centre call stands (a slow or hung centre), the
// window holds no transaction: the other desk's plain statement and
// procedure call go through within its busy wait, whether the centre then
// accepts or refuses.
TEST_F(AdmissionDesksTest, TheOtherDeskWritesWhileTheRegistrationsCallStands) {
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        SetUp();
        auto d = dialog();
        enter(*d, u8("A1005"));
        stub.identity = identity("YB1005", "孙七", 1005);
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        int during = 0;
        stub.comeIn = accepted;
        stub.during = [&] {
            ++during;
            EXPECT_EQ(db->transactionLevel(), 0);
            OtherDeskWrites(*other, u8("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"),
                            u8("kv_保险帐户_更新信息(1001,697,'病种ID','0')"));
        };
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        stub.during = {};
        EXPECT_EQ(during, 1);
        EXPECT_EQ(scalar("SELECT 险类 FROM 病案主页 WHERE 病人ID=1005 AND 主页ID=1").isNull(), !accepted);
        EXPECT_EQ(db->transactionLevel(), 0);
        d.reset();
        TearDown();
    }
}

// Another desk's registration of the stay whose outcome is not known: 确定
// tells it first, and while that warning stands the window holds no
// transaction, so the other desk's plain statement and procedure call go
// through within its busy wait.
TEST_F(AdmissionDesksTest, TheOtherDeskWritesWhileTheOpenCallsWarningStands) {
    for (const bool twin : {false, true}) {
        SCOPED_TRACE(twin ? "twin" : "window");
        SetUp();
        stub.forward = false;
        auto d = dialog(twin);
        enter(*d, u8("A1005"));
        ASSERT_EQ(d->patientId(), 1005);
        stub.identity = identity("YB1005", "孙七", 1005);
        QTest::mouseClick(d->cmdYB(), Qt::LeftButton);
        ASSERT_EQ(d->insuranceNo(), u8("YB1005"));
        EXPECT_TRUE(journal::rescan().empty());  // this desk has read the log
        const QString id = twin ? u8("adw2") : u8("adw1");
        {
            const QString time =
                QDateTime::currentDateTime().addSecs(-30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QDir().mkpath(businesslog::folder());
            QFile f(businesslog::dayFile(businesslog::today()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
            f.write(u8("医保交易意图|%1|入院登记|结帐ID=0|病人ID=1005|主页ID=1|流水号=ZY%1|金额=|时间=%2|"
                       "主机=另一台电脑|进程=4242|进程启动=1\r\n医保交易应答|%1|入院登记|流水号=ZY%1|出错：连接中断\r\n")
                        .arg(id, time)
                        .toUtf8());
        }
        stub.forward = true;  // the class itself tells the open call
        int during = 0;
        {
            StandingBox standing(*ui, u8("发现未完成的医保交易"), [&] {
                ++during;
                EXPECT_EQ(db->transactionLevel(), 0);
                OtherDeskWrites(*other, u8("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"),
                                u8("kv_保险帐户_更新信息(1001,697,'病种ID','0')"));
            });
            ui->clear();
            QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        }
        EXPECT_EQ(during, 1) << ui->prompts().join(u'\n').toStdString();
        ASSERT_FALSE(ui->prompts().isEmpty());
        EXPECT_TRUE(ui->prompts()[0].startsWith(u8("发现未完成的医保交易"))) << ui->prompts()[0].toStdString();
        EXPECT_TRUE(ui->prompts()[0].contains(u8("ZY") + id)) << ui->prompts()[0].toStdString();
        EXPECT_EQ(db->transactionLevel(), 0);
        journal::Intent told;
        told.id = id;
        told.what = u8("入院登记");
        journal::complete(told, u8("测试已核对"));
        d.reset();
        TearDown();
    }
}

// Another desk's call on the stay stands (its live claim): 登记 is refused
// before its call, naming the stay, and marks nothing; once that attempt
// has ended it goes through.
TEST_F(AdmissionRoadTest, RegistrationIsRefusedBeforeItsCallWhileAnotherDesksCallOnTheStayStands) {
    auto d = verifiedZhang();
    exec(u8("INSERT INTO 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) VALUES "
            "('住院','1001|1','ward-pc',4242,'1','%1','other')")
             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    const QString calls = centre::simulatorControl({u8("calls")});
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList{u8("病人[张三]第1次住院正由其他操作员办理医保业务，请稍后再试。")});
    EXPECT_EQ(centre::simulatorControl({u8("calls")}), calls);
    EXPECT_TRUE(stayClass().isNull());
    EXPECT_TRUE(d->isVisible());

    exec(u8("DELETE FROM 医保调用占用 WHERE 令牌='other'"));
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList{u8("病人张三补办医保入院成功！")});
    EXPECT_EQ(stayClass().toLong(), 697);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 医保调用占用"), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// 登记's hospital write fails after the centre registered; while its
// question stands another desk completes the registration from the trace
// and then reverts the stay (the centre cancels it).  This desk's 重试
// writes nothing back, says what the hospital now holds, and nothing is
// listed.  Without the revert, the 重试 says the other desk wrote it.
TEST_F(AdmissionRoadTest, ALateRetryWritesBackNothingAnotherDeskCompletedMeanwhile) {
    for (const bool reverted : {true, false}) {
        SCOPED_TRACE(reverted ? "completed and reverted" : "completed");
        if (!reverted) {
            TearDown();
            SetUp();
        }
        auto d = verifiedZhang();
        exec("CREATE TRIGGER stay_locked BEFORE UPDATE OF 险类 ON 病案主页 BEGIN SELECT RAISE(ABORT, '病案已封存'); END");
        QString serial;
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error&) {
            if (++asked > 1) return 0;
            exec("DROP TRIGGER stay_locked");
            serial = otherDeskRegisters(reverted);
            return 1;  // 重试
        });
        ui->clear();
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        EXPECT_EQ(asked, 1);
        ASSERT_FALSE(serial.isEmpty());
        const QString told =
            reverted ? u8("医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，该登记此后已被撤销或更换，本次没有写入。\r\n"
                          "医院现在没有该次住院的医保登记。")
                           .arg(serial)
                     : u8("医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，本次没有写入。").arg(serial);
        EXPECT_EQ(ui->prompts().last(), told) << ui->prompts().join(u'\n').toStdString();
        EXPECT_FALSE(ui->prompts().contains(u8("病人张三补办医保入院成功！")));
        EXPECT_TRUE(stayClass().isNull());
        EXPECT_EQ(registrations(), reverted ? 0 : 1);
        EXPECT_TRUE(journal::rescan().empty());
        EXPECT_EQ(count("SELECT COUNT(*) FROM 医保调用占用"), 0);
        EXPECT_EQ(db->transactionLevel(), 0);
        d.reset();
    }
}

// The retry's word at the real message box, answered by a key.
TEST_F(AdmissionRoadTest, TheRetrysWordAtTheRealMessageBox) {
    auto d = verifiedZhang();
    exec("CREATE TRIGGER stay_locked BEFORE UPDATE OF 险类 ON 病案主页 BEGIN SELECT RAISE(ABORT, '病案已封存'); END");
    QString serial;
    comlib::setErrPolicy([&](const kv::Error&) {
        if (!serial.isEmpty()) return 0;
        exec("DROP TRIGGER stay_locked");
        const JoinHostSide none{JoinedWrites{}};
        std::int32_t patient = 1001, page = 1;
        QString no, advance;
        {
            const ui::ServiceGuard scripted(&*ui);
            EXPECT_TRUE(cls.ComeInSwap(patient, page, no, 697, advance));
        }
        serial = scalar("SELECT HIS流水号 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=1").toText();
        return 1;
    });
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    RealBoxes real(Qt::Key_Return);
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    ASSERT_FALSE(serial.isEmpty());
    EXPECT_EQ(real.prompts(),
              QStringList{u8("医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，本次没有写入。").arg(serial)});
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(journal::rescan().empty());
}

namespace {

// 补充 → 登记 at a desk of its own on a host file shared with another desk
// (`other`): this desk's statements wait briefly for another desk's lock,
// and the test can act at its first write after the centre's acceptance.
class AdmissionLockTest : public TwoDesks<AdmissionRoadTest> {
protected:
    void SetUp() override {
        TwoDesks<AdmissionRoadTest>::SetUp();
        desk = std::make_shared<FirstWriteConnection>(host->openDesk(300));
        cn = desk;
        std::int16_t insure = 697;
        ASSERT_TRUE(cls.InitInsure(cn, insure));
    }
    void TearDown() override {
        if (other && other->transactionLevel() > 0) other->rollbackTrans();
        gcnOracle.reset();
        cn.reset();
        desk.reset();
        TwoDesks<AdmissionRoadTest>::TearDown();
    }
    // The other desk holds the write lock from this desk's first write after
    // its next centre call (right after the acceptance) until the test
    // releases it.
    void lockAtFirstWriteAfterTheCall() {
        const auto made = [] {
            return centre::simulatorControl({u8("calls")}).split(u'\n', Qt::SkipEmptyParts).size();
        };
        const qsizetype calls = made();
        desk->afterClaim = true;  // the stay's claim before the call is no such write
        desk->armedWhen = [made, calls] { return made() > calls; };
        desk->atFirstWrite = [this] {
            other->beginTrans();
            other->execute(u8("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=1001"));
        };
    }
    std::shared_ptr<FirstWriteConnection> desk;
};

}  // namespace

// The centre accepts 登记 and the lock is taken at the hospital's very first
// write after it, so that write fails before it has looked at anything.
// While the error centre's question stands (past the reply's grace: the call
// is no longer in flight to another desk) another desk completes this
// registration from the trace and then cancels the stay.  The 重试 looks
// first: it writes nothing back, the stay stays ordinary, the entry is not
// closed a second time, and the operator is told.
TEST_F(AdmissionLockTest, ARetryAfterALockAtTheFirstWriteLooksFirstAndWritesBackNothing) {
    auto d = verifiedZhang();
    lockAtFirstWriteAfterTheCall();
    QString serial;
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error& e) {
        if (++asked > 1) return 0;
        EXPECT_TRUE(e.description().contains(u8("ORA-00054"))) << e.description().toStdString();
        other->commitTrans();  // the lock goes; the question still stands
        serial = otherDeskRegisters(true);
        return 1;  // 重试
    });
    ui->clear();
    QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(serial.isEmpty());
    EXPECT_EQ(ui->prompts().last(),
              u8("医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，该登记此后已被撤销或更换，本次没有写入。\r\n"
                 "医院现在没有该次住院的医保登记。")
                  .arg(serial))
        << ui->prompts().join(u'\n').toStdString();
    EXPECT_FALSE(ui->prompts().contains(u8("病人张三补办医保入院成功！")));
    // The stay is ordinary: no registration, no insured class, the account out.
    EXPECT_EQ(registrations(), 0);
    EXPECT_TRUE(stayClass().isNull());
    EXPECT_EQ(count("SELECT 当前状态 FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697"), 0);
    // One completion of the registration: the other desk's.
    const QString log = businessLog();
    const QRegularExpression completion(u8("医保交易完成\\|[^|]+\\|入院登记\\|([^\r]*)\r\n"));
    QStringList outcomes;
    for (auto m = completion.globalMatch(log); m.hasNext();) outcomes << m.next().captured(1);
    EXPECT_EQ(outcomes, QStringList{u8("已按应答补写：流水号=") + serial}) << log.toStdString();
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM 医保调用占用"), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
    d.reset();
}
