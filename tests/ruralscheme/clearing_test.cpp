// Clearing a stay's uploaded fee details at the simulated service and the
// sent flags of its fee lines.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "platform/settings/registry.h"
#include "ruralscheme_fixture.h"
#include "support/text_arrival.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"

#include <QTemporaryDir>
#include <memory>

namespace kv::test {
namespace {

using ruralscheme::frm清空明细;

class ClearingTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useDemoHospital();
        // Patient 12 stay 10 and patient 121 stay 0 share the 流水号 "1210".
        db->execScript(u8(
            "INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (12, 300012, '十二'), (121, 300121, '一二一');\n"
            "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (12, 9, '2026-01-01'), (12, 10, '2026-02-01'), "
            "(121, 0, '2026-01-01');\n"
            "INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 病人ID, 主页ID, 是否上传) VALUES "
            "(9101, 'T1', 1, 2, 1, 12, 10, 1), (9102, 'T1', 2, 2, 1, 12, 10, NULL), (9103, 'T2', 1, 2, 1, 121, 0, 1), "
            "(9104, 'T3', 1, 2, 1, 12, 9, 1);"));
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        for (const char* id : {"0", "1"})
            rural.withState([&](ruralsim::State& s) {
                s.putFeeDetail({u8("1210"), u8(id), u8("M1"), u8("药"), u8("1"), u8("1"), u8("1"), u8("2026-02-02")});
            });
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        RuralSchemeTest::TearDown();
    }
    void enter(frm清空明细& w, const char* typed) {
        w.Text1()->setText(u8(typed));
        QTest::keyClick(w.Text1(), Qt::Key_Return);
    }
    // The clearings the business log holds open.
    static std::vector<journal::Intent> openClearings() {
        std::vector<journal::Intent> out;
        for (const journal::Intent& i : journal::rescan())
            if (i.what == u8("农合明细清空")) out.push_back(i);
        return out;
    }
    QStringList flags() { return rows(u8("SELECT ID, 是否上传 FROM 住院费用记录 WHERE ID > 9100 ORDER BY ID")); }
    std::size_t simulated() { return rural.withState([](ruralsim::State& s) { return s.feeDetails(u8("1210")).size(); }); }
    ruralsim::RuralService rural;
};

TEST_F(ClearingTest, LookupMessages) {
    frm清空明细 w;
    struct Case { const char* typed; const char* message; };
    const Case cases[] = {{"12a", "住院号应该是个数字吧？ "}, {"99999999", "找不到这个病人"}};
    for (const Case& c : cases) {
        ui->clear();
        enter(w, c.typed);
        EXPECT_EQ(ui->prompts(), QStringList({u8(c.message)})) << c.typed;
        EXPECT_EQ(w.Text1()->selectedText(), u8(c.typed));
    }
    ui->clear();
    enter(w, "300012");  // the latest of stays 9 and 10
    EXPECT_TRUE(ui->prompts().isEmpty());
    EXPECT_EQ(w.Text2()->text(), u8("1210"));
    EXPECT_EQ(w.Label3()->text(), u8("姓名：十二"));
    w.show();
    saveScreenshot(&w, QStringLiteral("frm清空明细"));
}

// The looked-up stay 12/10 spells the 流水号 "1210" with stay 121/0: both
// lose their details at the scheme and both are reset; patient 12's other
// stay keeps its flags.
TEST_F(ClearingTest, ClearsTheStaysOfTheKeyOnly) {
    frm清空明细 w;
    enter(w, "300012");
    ui->answer(ui::vbYes, u8("农合将同时删除"));
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList({u8("农合将同时删除以下住院的明细：十二（病人ID 12，主页ID 10）、"
                                             "一二一（病人ID 121，主页ID 0），是否继续？"),
                                          u8("明细删除成功，你可以重新上传了！")}));
    EXPECT_EQ(simulated(), 0u);
    EXPECT_EQ(rural.journal().back().request, ruralscheme::ClearRequest(u8("1210")));
    EXPECT_EQ(flags(), QStringList({u8("9101|NULL"), u8("9102|NULL"), u8("9103|NULL"), u8("9104|1")}));

    // Nothing left at the service: reset again all the same.
    db->execute(u8("DELETE FROM 病案主页 WHERE 病人ID=121"));
    db->execute(u8("UPDATE 住院费用记录 SET 是否上传=1 WHERE ID=9101"));
    ui->clear();
    w.withdraw();
    EXPECT_EQ(ui->prompts(), QStringList({u8("明细删除成功，你可以重新上传了！")}));
    EXPECT_EQ(flags()[0], u8("9101|NULL"));
}

// Every answer to the clearing, with the stay's lines 9101 (sent) and 9102
// (never sent) and two details at the scheme: what the marks and the scheme
// hold after it, what the operator is told and what stays open in the
// business log.  An open clearing is settled by the next clearing.
TEST_F(ClearingTest, EveryAnswerIsTracedAndAnUnknownOneStaysOpenUntilTheNextClearing) {
    const QString unknown = u8("农合可能已经删除了这些明细，已记入业务日志；费用明细的上传标记没有改变，请再次清空");
    struct Case {
        const char* kind;     // the scheme's switch for 405 ("" none; "nothing": no details held)
        const char* told;     // what the operator is told begins with, or holds
        bool reset;           // the marks reset
        std::size_t held;     // details the scheme holds after it
        bool open;            // the clearing left open
    };
    const Case cases[] = {
        {"", "明细删除成功，你可以重新上传了！", true, 0, false},
        {"nothing", "明细删除成功，你可以重新上传了！", true, 0, false},  // 没有相关明细
        {"false", "明细删除失败：\r\n模拟故障", false, 2, false},
        {"refuse", "明细删除失败：\r\n模拟拒绝", false, 2, false},
        {"fault", "模拟服务故障", false, 2, false},
        {"delay", "time out", false, 0, true},
        {"nonxml", "农合返回的不是有效的XML。", false, 2, true},
        {"stopped", "", false, 2, true},
    };
    db->execute(u8("DELETE FROM 病案主页 WHERE 病人ID=121"));  // stay 12/10 alone spells "1210" here
    const soap::ClientPtr plain = std::make_shared<soap::HttpClient>(rural.address().toString());
    auto hurried = std::make_shared<soap::HttpClient>(rural.address().toString());
    hurried->setTimeout(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        freshBusinessLog();
        rural.clearSwitches();
        rural.withState([](ruralsim::State& s) {
            s.reset();
            for (const char* id : {"0", "1"})
                s.putFeeDetail({u8("1210"), u8(id), u8("M1"), u8("药"), u8("1"), u8("1"), u8("1"), u8("2026-02-02")});
        });
        if (QLatin1String(c.kind) == QLatin1String("nothing")) rural.reset();
        else if (*c.kind) rural.setSwitch(u8("405"), u8(c.kind), 5000);
        SetSoapClient(QLatin1String(c.kind) == QLatin1String("delay") ? soap::ClientPtr(hurried) : plain);
        db->execute(u8("UPDATE 住院费用记录 SET 是否上传=1 WHERE ID=9101"));
        ui->clear();

        frm清空明细 w;
        enter(w, "300012");
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        ASSERT_EQ(ui->prompts().size(), 1);
        const QString told = ui->prompts()[0];
        EXPECT_TRUE(told.contains(u8(c.told))) << told.toStdString();
        EXPECT_EQ(told.contains(unknown), c.open) << told.toStdString();
        EXPECT_EQ(flags(), c.reset ? QStringList({u8("9101|NULL"), u8("9102|NULL"), u8("9103|1"), u8("9104|1")})
                                   : QStringList({u8("9101|1"), u8("9102|NULL"), u8("9103|1"), u8("9104|1")}));
        EXPECT_TRUE(waitUntil([&] { return simulated() == c.held; })) << simulated();
        std::vector<journal::Intent> open = openClearings();
        ASSERT_EQ(open.size(), c.open ? 1u : 0u);
        if (!c.open) continue;
        EXPECT_EQ(open[0].patient, 12);
        EXPECT_EQ(open[0].stay, 10);
        EXPECT_EQ(open[0].serial, u8("1210"));
        EXPECT_TRUE(journal::describe(open[0]).contains(u8("农合明细清空：病人ID 12，主页ID 10，流水号 1210")))
            << journal::describe(open[0]).toStdString();
        EXPECT_TRUE(journal::remedy(open[0]).contains(u8("再次清空"))) << journal::remedy(open[0]).toStdString();

        // The next clearing the scheme answers settles it.
        rural.clearSwitches();
        SetSoapClient(plain);
        ui->clear();
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        EXPECT_EQ(ui->prompts(), QStringList({u8("明细删除成功，你可以重新上传了！")}));
        EXPECT_EQ(flags()[0], u8("9101|NULL"));
        EXPECT_EQ(simulated(), 0u);
        EXPECT_TRUE(openClearings().empty());
    }
}

TEST_F(ClearingTest, ATypedKeyAsksForEveryStayItSpells) {
    frm清空明细 w;
    w.Text2()->setText(u8("1210"));  // 12 + 10 and 121 + 0
    ui->answer(ui::vbNo, u8("农合将同时删除"));
    w.withdraw();
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts()[0].startsWith(u8("农合将同时删除以下住院的明细："))) << ui->prompts()[0].toStdString();
    EXPECT_EQ(simulated(), 2u);
    EXPECT_EQ(flags(), QStringList({u8("9101|1"), u8("9102|NULL"), u8("9103|1"), u8("9104|1")}));

    ui->clear();
    w.Text2()->setText(u8("1299"));  // no stay
    w.withdraw();
    EXPECT_EQ(ui->prompts(), QStringList({u8("流水号没有对应的住院记录，请先按住院号查找。")}));

    ui->clear();
    w.Text2()->setText(u8("129"));  // only patient 12 stay 9
    ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
    w.withdraw();
    EXPECT_EQ(ui->prompts(), QStringList({u8("流水号129不是按住院号查到的住院，它是十二（病人ID 12，主页ID 9）的住院。"
                                             "是否删除这次住院已经上传的明细？"),
                                          u8("明细删除成功，你可以重新上传了！")}));
    EXPECT_EQ(flags()[3], u8("9104|NULL"));

    // Without a client the failure is shown and nothing changes.
    SetSoapClient(nullptr);
    db->execute(u8("UPDATE 住院费用记录 SET 是否上传=1 WHERE ID=9104"));
    ui->clear();
    ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
    w.withdraw();
    ASSERT_EQ(ui->prompts().size(), 2);
    EXPECT_EQ(flags()[3], u8("9104|1"));
}

// The 流水号 as the operator gives it, typed, pasted or through the input
// method: blanks around it and full-width digits are the number they show;
// anything else is refused with a word.
TEST_F(ClearingTest, TheSerialNumberIsTheNumberItShows) {
    const struct {
        const char* given;
        kv::test::Arrival how;
        const char* said;  // the first box 清空 shows
    } cases[] = {
        {" 129 ", kv::test::Arrival::CtrlV, "流水号129不是按住院号查到的住院"},
        {"129\t", kv::test::Arrival::CtrlV, "流水号129不是按住院号查到的住院"},
        {"１２９", kv::test::Arrival::CtrlV, "流水号129不是按住院号查到的住院"},
        {"１２９", kv::test::Arrival::InputMethod, "流水号129不是按住院号查到的住院"},
        {"　129", kv::test::Arrival::InputMethod, "流水号129不是按住院号查到的住院"},
        {"12a", kv::test::Arrival::Keys, "流水号只能是数字。"},
        {"1 29", kv::test::Arrival::CtrlV, "流水号只能是数字。"},
        {"12.9", kv::test::Arrival::CtrlV, "流水号只能是数字。"},
        {"  ", kv::test::Arrival::CtrlV, nullptr},
    };
    frm清空明细 w;
    w.show();
    QApplication::setActiveWindow(&w);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.given + "] " + std::to_string(int(c.how)));
        ui->clear();
        w.Text2()->clear();
        QTest::mouseClick(w.Text2(), Qt::LeftButton);
        kv::test::arrive(w.Text2(), c.how, u8(c.given));
        if (c.said && QByteArray(c.said).contains("129")) ui->answer(ui::vbNo, u8("不是按住院号查到的住院"));
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        if (!c.said) {
            EXPECT_TRUE(ui->prompts().isEmpty());
        } else {
            ASSERT_EQ(ui->prompts().size(), 1);
            EXPECT_TRUE(ui->prompts()[0].startsWith(u8(c.said))) << ui->prompts()[0].toStdString();
        }
        EXPECT_EQ(flags()[3], u8("9104|1"));  // asked and answered No: nothing cleared
    }
}

// A business log that cannot take the clearing's lines: the operator is
// told the rural kind by its own name.
TEST_F(ClearingTest, ALogThatCannotBeWrittenNamesTheRuralKind) {
    struct Case {
        const char* lost;  // the lines the full disk takes
        const char* told;  // the box that says so begins with this
        bool sent;         // the clearing went to the scheme
    };
    const Case cases[] = {
        {"医保交易意图|", "业务日志无法写入，农合明细清空没有执行：", false},
        {"医保交易完成|", "农合明细清空（流水号：129）已处理，但业务日志无法写入：", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lost);
        freshBusinessLog();
        const QByteArray lost = u8(c.lost).toUtf8();
        businesslog::setDiskLimit([&](const QByteArray& e) { return e.startsWith(lost) ? qsizetype(0) : e.size(); });
        ui->clear();
        const std::size_t before = rural.journal().size();
        frm清空明细 w;
        w.Text2()->setText(u8("129"));  // patient 12 stay 9
        ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
        w.withdraw();
        businesslog::setDiskLimit({});
        ASSERT_GT(ui->prompts().size(), 1);  // the question names the typed stay first
        EXPECT_TRUE(ui->prompts()[1].startsWith(u8(c.told))) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(rural.journal().size(), before + (c.sent ? 1 : 0));
    }
}

// A 流水号 typed over the looked-up one: the window names the stay it would
// clear (Label3 and a question, 否 the default) and sends nothing unless
// the operator says 是; then the typed stay is cleared, not the looked-up one.
TEST_F(ClearingTest, ATypedKeyNamesItsStayAndAsksBeforeClearingIt) {
    db->execScript(u8("INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 病人ID, 主页ID, 是否上传) VALUES "
                      "(9105, 'T4', 1, 2, 1, 1004, 1, 1), (9106, 'T5', 1, 2, 1, 1002, 1, 1);"));
    frm清空明细 w;
    w.show();
    enter(w, "20260004");  // 赵六, stay 1
    ASSERT_EQ(w.Text2()->text(), u8("10041"));
    ASSERT_EQ(w.Label3()->text(), u8("姓名：赵六"));
    w.Text2()->clear();
    QTest::keyClicks(w.Text2(), u8("10021"));  // 李四's stay 1
    const std::size_t sent = rural.journal().size();
    const QString question = u8("流水号10021不是按住院号查到的住院，它是李四（病人ID 1002，主页ID 1）的住院。"
                                "是否删除这次住院已经上传的明细？");
    {
        // The box as the operator sees it: Enter takes its default, 否.
        ui::ServiceGuard real(nullptr);
        const auto box = pressOnNextModal(Qt::Key_Return);
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return box->answered; }));
        EXPECT_EQ(box->text, question);
    }
    EXPECT_EQ(w.Label3()->text(), u8("姓名：李四"));
    EXPECT_EQ(rural.journal().size(), sent);
    EXPECT_EQ(rows(u8("SELECT ID, 是否上传 FROM 住院费用记录 WHERE ID IN (9105, 9106) ORDER BY ID")),
              QStringList({u8("9105|1"), u8("9106|1")}));

    ui->clear();
    ui->answer(ui::vbYes, question);
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList({question, u8("明细删除成功，你可以重新上传了！")}));
    EXPECT_EQ(rural.journal().back().request, ruralscheme::ClearRequest(u8("10021")));
    EXPECT_EQ(rows(u8("SELECT ID, 是否上传 FROM 住院费用记录 WHERE ID IN (9105, 9106) ORDER BY ID")),
              QStringList({u8("9105|1"), u8("9106|NULL")}));

    // The looked-up 流水号 again: no question.
    ui->clear();
    w.Text2()->setText(u8("10041"));
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList({u8("明细删除成功，你可以重新上传了！")}));
}

}  // namespace
}  // namespace kv::test
