// A refusal of a request the transport sent more than once proves nothing:
// the simulated scheme carries out the test client's 405, its answer is
// lost, Qt sends the POST again and the scheme answers "没有相关明细" (the
// details are already gone).  The entry stays listed, the stay's upload is
// refused until the stay is cleared, and the operator is told the scheme may
// have acted; so too when the scheme is killed mid-call.  And the fee
// upload's refusal for a stay with a listed test or clearing entry holds
// while that entry's desk is still inside its reply grace.
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"

namespace kv::test {
namespace {

using ruralscheme::frm工具;

class TestClientResend : public StayFeesTest {
protected:
    static QString businessLog() {
        QFile f(businesslog::dayFile(businesslog::today()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The stay's three lines uploaded and marked sent, the scheme holding them.
    void uploaded() {
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        ASSERT_EQ(held(), 3u);
    }
    // The clearing window's 清空 of 流水号 1210.
    void clearStay() {
        ruralscheme::frm清空明细 clearing;
        clearing.Text2()->setText(u8("1210"));
        ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
        clearing.withdraw();
    }
};

TEST_F(TestClientResend, ARefusalOfAResentRequestLeavesTheEntryListedAndTheUploadRefused) {
    const QString mayHaveActed = u8("农合可能已经删除了这些明细");
    struct Case {
        const char* name;
        const char* switched;  // the scheme's behaviour for 405 ("unreachable": no service at all)
        long requests;         // 405 requests the scheme read
        std::size_t held;      // details the scheme holds afterwards (3 uploaded)
        bool listed;           // the clearing entry stays open
        const char* closedAs;  // the completion the business log holds ("" none)
    };
    const Case cases[] = {
        {"carried out, its answer lost, the resend answered 没有相关明细", "lost", 2, 0, true, ""},
        {"carried out, the scheme killed before it answers", "killed", 1, 0, true, ""},
        {"refused at once", "false", 1, 3, false, "|农合明细清空|拒绝：模拟故障"},
        {"the first connection refused", "unreachable", 0, 3, false, "|农合明细清空|未发送："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.clearSwitches();
        ASSERT_NO_FATAL_FAILURE(uploaded());
        const bool unreachable = QLatin1String(c.switched) == QLatin1String("unreachable");
        if (unreachable) {
            QTcpServer probe;  // a port nothing listens on once the probe is gone
            probe.listen(QHostAddress::LocalHost);
            const quint16 closed = probe.serverPort();
            probe.close();
            SetSoapClient(std::make_shared<soap::HttpClient>(QStringLiteral("http://127.0.0.1:%1/ncms").arg(closed)));
        } else {
            rural.setSwitch(u8("405"), u8(c.switched));
        }
        const long before = calls(405);

        frm工具 w;
        w.show();
        w.clickNode(u8("K405"));
        w.txt住院号()->setText(u8("300012"));
        QTest::keyClick(w.txt住院号(), Qt::Key_Return);
        ui->clear();
        ui->answer(ui::vbYes);  // the stay's marked lines: go on
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        const QStringList told = ui->prompts();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told[0].contains(u8("业务405将删除"))) << told[0].toStdString();
        // Told the scheme may have acted, and what to do, where it may have.
        const QString after = told.mid(1).join(u'\n');
        EXPECT_EQ(after.contains(mayHaveActed) && after.contains(u8("请再次清空")), c.listed) << after.toStdString();
        if (QLatin1String(c.switched) == QLatin1String("lost")) {
            EXPECT_TRUE(after.contains(u8("没有相关明细"))) << after.toStdString();
        }
        if (QLatin1String(c.switched) == QLatin1String("killed")) {
            ASSERT_TRUE(rural.restart());
        }
        EXPECT_EQ(calls(405), before + c.requests);
        EXPECT_EQ(held(), c.held);
        EXPECT_EQ(marks(), (QStringList{u8("1"), u8("1"), u8("1")}));  // the window writes nothing to them

        const QString log = businessLog();
        if (*c.closedAs) {
            EXPECT_TRUE(log.contains(u8(c.closedAs))) << log.toStdString();
        } else {
            EXPECT_FALSE(log.contains(u8("|农合明细清空|拒绝"))) << log.toStdString();
        }
        journal::forget();  // as a new process reads the log
        const std::vector<journal::Intent> open = journal::rescan();
        ASSERT_EQ(open.size(), c.listed ? 1u : 0u);
        if (!c.listed) continue;
        EXPECT_EQ(open[0].what, u8("农合明细清空"));
        EXPECT_EQ(open[0].serial, u8("1210"));

        // The stay's upload is refused, sending nothing, until it is cleared.
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        const long uploads = calls(404);
        ui->clear();
        EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
        EXPECT_EQ(ui->prompts(), QStringList{u8("该次住院的上传明细清空（流水号：1210）结果未知，农合可能已经删除了这些明细。"
                                                 "请先再次清空上传明细，再上传费用。")});
        EXPECT_EQ(calls(404), uploads);
        // Cleared ("没有相关明细": the stay holds nothing there, which is the
        // clearing's goal), the entry is settled and the upload sends the lines.
        ui->clear();
        clearStay();
        EXPECT_TRUE(ui->prompts().contains(u8("明细删除成功，你可以重新上传了！"))) << ui->prompts().join(u'\n').toStdString();
        EXPECT_TRUE(journal::rescan().empty());
        EXPECT_EQ(marks(), (QStringList{u8("0"), u8("0"), u8("0")}));
        EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        EXPECT_EQ(held(), 3u);
    }
}

// The clearing window's own 405 whose answer is lost: the resend is answered
// "没有相关明细", and the stay is cleared all the same (its goal is a stay
// the scheme holds nothing of), the marks reset and the entry closed.
TEST_F(TestClientResend, AClearingWhoseResendIsAnsweredNothingToRemoveIsCleared) {
    ASSERT_NO_FATAL_FAILURE(uploaded());
    rural.setSwitch(u8("405"), u8("lost"));
    const long before = calls(405);
    ui->clear();
    clearStay();
    EXPECT_EQ(calls(405), before + 2);
    EXPECT_TRUE(ui->prompts().contains(u8("明细删除成功，你可以重新上传了！"))) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(marks(), (QStringList{u8("0"), u8("0"), u8("0")}));
    journal::forget();
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_TRUE(businessLog().contains(u8("|农合明细清空|已清空"))) << businessLog().toStdString();
}

// Another desk's test-client call or clearing of stay 12/10, answered
// `secondsAgo`, from a machine whose process cannot be looked at from here.
void otherDeskCall(const QString& what, int secondsAgo) {
    const QString at =
        QDateTime::currentDateTime().addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    WriteLog(u8("医保交易意图|other-1|%1|结帐ID=0|病人ID=12|主页ID=10|流水号=1210|金额=|时间=%2|主机=另一台|进程=4242|"
                "进程启动=1")
                 .arg(what, at));
    WriteLog(u8("医保交易应答|other-1|%1|流水号=1210|status=true；时间=%2").arg(what, at));
}

// The other desk's call has returned and left its entry open (nothing its
// desk writes after the answer closes it: only a clearing does).  Inside its
// reply grace as after it, this desk's upload of the stay is refused and
// sends nothing.
TEST_F(TestClientResend, TheUploadWaitsForAnotherDesksTestOrClearingEntryInItsReplyGrace) {
    const struct {
        const char* name;
        const char* what;
        int secondsAgo;
        const char* told;
    } cases[] = {
        {"a 404 answered a moment ago", "农合测试上传", 1, "该次住院的测试上传（流水号：1210）尚未了结"},
        {"a 405 answered a moment ago", "农合明细清空", 1, "该次住院的上传明细清空（流水号：1210）结果未知"},
        {"a 404 answered past the grace", "农合测试上传", journal::kReplyGraceSeconds + 5,
         "该次住院的测试上传（流水号：1210）尚未了结"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
        journal::forget();
        otherDeskCall(u8(c.what), c.secondsAgo);
        const long before = calls(404);
        ui->clear();
        EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
        ASSERT_EQ(ui->prompts().size(), 1);
        EXPECT_TRUE(ui->prompts()[0].startsWith(u8(c.told))) << ui->prompts()[0].toStdString();
        EXPECT_EQ(calls(404), before);
        EXPECT_EQ(marks(), (QStringList{u8("0"), u8("0"), u8("0")}));
        EXPECT_EQ(held(), 0u);
    }
}

}  // namespace
}  // namespace kv::test
