// A stay whose details another machine's call may have changed at the
// scheme waits there too.  Machine 1 clears the stay (the clearing window's
// 405 or the test client's, timed out) or stores details with the test
// client's 404; machine 2, with a settings store and business log of its
// own, is refused the stay's upload in the real box answered by a key,
// naming the serial, machine 1 and its entry, and sends nothing.  Once the
// stay is cleared again, at either machine, machine 2 uploads it, and
// machine 1's log holds the entry as closed.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/core/process.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/journal.h"
#include "support/other_machine.h"

namespace kv::test {
namespace {

using ruralscheme::frm工具;

class UploadElsewhere : public StayFeesTest {
protected:
    void useScheme(int timeoutMs = 0) {
        auto client = std::make_shared<soap::HttpClient>(rural.address().toString());
        if (timeoutMs > 0) client->setTimeout(timeoutMs);
        SetSoapClient(client);
    }
    // The clearing window's 405 of the stay: the boxes it showed.
    QStringList clearInWindow() {
        ui->clear();
        ruralscheme::frm清空明细 w;
        w.Text1()->setText(u8("300012"));
        QTest::keyClick(w.Text1(), Qt::Key_Return);
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        return ui->prompts();
    }
    // The test client's call of `code` for the stay, the operator answering
    // its question with 是.
    void testClient(int code) {
        frm工具 w;
        w.show();
        if (code == 405) {
            w.clickNode(u8("K405"));
            w.txt住院号()->setText(u8("300012"));
            QTest::keyClick(w.txt住院号(), Qt::Key_Return);
        } else {
            w.clickNode(u8("K404"));
            QApplication::clipboard()->setText(
                u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params>\n<list>\n       <bean>\n"
                   "           <hospId>1210</hospId>\n           <detailId>1</detailId>\n"
                   "           <mediId>201</mediId>\n           <mediName>阿莫西林胶囊</mediName>\n"
                   "           <price>18.5</price>\n           <num>2</num>\n           <amount>37</amount>\n"
                   "           <happenDate>2026-01-06 09:30:00</happenDate>\n       </bean>\n</list>\n</params>"));
            w.txtMain()->setFocus();
            QTest::keyClick(w.txtMain(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w.txtMain(), Qt::Key_V, Qt::ControlModifier);
        }
        ui->clear();
        ui->answer(ui::vbYes);
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    }
    // The stay's upload in the real boxes, answered by Enter: whether it
    // went, and the boxes' words.
    bool uploadInRealBoxes(QStringList& words) {
        RealBoxes boxes;
        const bool sent = ruralscheme::G_UPcostrecord(12, 10);
        QApplication::processEvents();
        words = boxes.prompts();
        return sent;
    }
    // The stay's in-doubt record: entry, call, serial, log folder.
    QStringList recordOfStay() {
        const QStringList r = rows(u8("SELECT 业务日志项,交易,流水号,日志 FROM 医保交易待核 WHERE 病人ID=12 AND 主页ID=10"));
        return r.size() == 1 ? r[0].split(u'|') : QStringList{QString::number(r.size())};
    }

    OtherMachine machine2;
};

TEST_F(UploadElsewhere, AnotherMachinesCallInDoubtHoldsTheUploadUntilTheStayIsClearedAgain) {
    enum class Call { ClearingWindow, TestClient405, TestClient404 };
    const struct {
        const char* name;
        Call call;
        bool clearedAtMachine2;
        const char* words;  // %1 machine, %2 entry
    } cases[] = {
        {"clearing window's 405 timed out, cleared again at machine 1", Call::ClearingWindow, false,
         "该次住院的上传明细清空（流水号：1210）结果未知，农合可能已经删除了这些明细（工作站 %1 的业务日志项 %2）。"
         "请先再次清空上传明细，再上传费用。"},
        {"clearing window's 405 timed out, cleared again at machine 2", Call::ClearingWindow, true,
         "该次住院的上传明细清空（流水号：1210）结果未知，农合可能已经删除了这些明细（工作站 %1 的业务日志项 %2）。"
         "请先再次清空上传明细，再上传费用。"},
        {"test client's 405 timed out, cleared again at machine 1", Call::TestClient405, false,
         "该次住院的上传明细清空（流水号：1210）结果未知，农合可能已经删除了这些明细（工作站 %1 的业务日志项 %2）。"
         "请先再次清空上传明细，再上传费用。"},
        {"test client's 405 timed out, cleared again at machine 2", Call::TestClient405, true,
         "该次住院的上传明细清空（流水号：1210）结果未知，农合可能已经删除了这些明细（工作站 %1 的业务日志项 %2）。"
         "请先再次清空上传明细，再上传费用。"},
        {"test client's 404 stored, cleared again at machine 2", Call::TestClient404, true,
         "该次住院的测试上传（流水号：1210）尚未了结，农合可能保存了上传标记以外的明细（工作站 %1 的业务日志项 %2）。"
         "请先再次清空上传明细，再上传费用。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();  // machine 1's log, of this case only
        rural.clearSwitches();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
        useScheme();
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));

        // Machine 1's call, its outcome left open.
        if (c.call != Call::TestClient404) {
            rural.setSwitch(u8("405"), u8("delay"), 5000);
            useScheme(300);
        }
        if (c.call == Call::ClearingWindow) {
            const QStringList told = clearInWindow();
            ASSERT_FALSE(told.isEmpty());
            EXPECT_TRUE(told.last().contains(u8("请再次清空"))) << told.last().toStdString();
        } else {
            testClient(c.call == Call::TestClient405 ? 405 : 404);
        }
        rural.clearSwitches();
        useScheme();
        const QStringList record = recordOfStay();
        ASSERT_EQ(record.size(), 4) << record.join(u'|').toStdString();
        EXPECT_EQ(record[2], u8("1210"));

        // Machine 2 is refused the upload and sends nothing.
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE ID=9003"));  // a line that would go
        const long uploadsBefore = calls(404);
        QStringList words;
        EXPECT_FALSE(machine2.on([&] { return uploadInRealBoxes(words); }));
        EXPECT_EQ(words, QStringList{u8(c.words).arg(currentProcess().host, record[0])});
        EXPECT_EQ(calls(404), uploadsBefore);

        // Cleared again, at one machine or the other: machine 2 uploads.
        const QStringList cleared =
            c.clearedAtMachine2 ? machine2.on([&] { return clearInWindow(); }) : clearInWindow();
        EXPECT_EQ(cleared.value(0), u8("明细删除成功，你可以重新上传了！")) << cleared.join(u'\n').toStdString();
        EXPECT_TRUE(machine2.on([&] { return uploadInRealBoxes(words); }));
        EXPECT_TRUE(words.isEmpty()) << words.join(u'\n').toStdString();
        EXPECT_EQ(marks(), QStringList({u8("1"), u8("1"), u8("1")}));
        EXPECT_GT(calls(404), uploadsBefore);

        // Machine 1 reads its own log against the records at its next
        // upload: its entry is closed there, and no record is left.
        EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        for (const journal::Intent& open : journal::rescan()) EXPECT_NE(open.id, record[0]);
        EXPECT_EQ(rows(u8("SELECT COUNT(*) FROM 医保交易待核")), QStringList{u8("0")});
    }
}

}  // namespace
}  // namespace kv::test
