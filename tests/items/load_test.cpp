// frmLoad: the catalogue query at opening and at each start, against the
// simulated centre's journal of calls.
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "items/frmLoad.h"
#include "items_fixture.h"
#include "platform/centre/centre.h"

using namespace kv;
using kv::test::waitUntil;
using kv::items::frmLoad;
using kv::test::u8;

namespace {

// Points the centre calls at a simulated centre kept in a file under a fresh temporary folder,
// empties that centre's journal of calls, and reads the journal back keeping only the item-query
// lines, so each test counts exactly the catalogue queries that frmLoad sends. The tests drive
// frmLoad from inside its dialog handler, show it, and compare query counts taken after opening,
// after 中断 and after 开始. They also read the flag and rowset that the upload entry hands the
// dialog, and check that Esc or the close box close it only once 中断 has enabled 退出.
class LoadTest : public kv::test::ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        centre::useSimulatedCentre(centreDir.filePath(QStringLiteral("centre.db")), true);
        centre::simulatorControl({QStringLiteral("calls"), QStringLiteral("clear")});
    }
    QStringList calls() {
        QStringList out;
        // The journal comes back as newline-separated lines; other calls are dropped so they never
        // shift the counts below.
        for (const QString& line : centre::simulatorControl({QStringLiteral("calls")}).split(u'\n'))
            if (line.startsWith(QLatin1String("of_mitem_query"))) out << line;
        return out;
    }
    QTemporaryDir centreDir;
};

TEST_F(LoadTest, OpeningQueriesOnceAndEachStartOnceMore) {
    // The journal line of the first query, tab-separated as the simulator writes it.
    const QString expected = u8("of_mitem_query\t2\t0\t>to_date('20120101','yyyymmdd')\t<to_date('20120327','yyyymmdd')");
    int before = -1, afterOpen = -1, afterStart = -1;
    bool exitBeforeCut = true;
    // Runs when the download action opens frmLoad; the trigger below returns only after this
    // handler does.
    ui->dialog(QStringLiteral("frmLoad"), [&](QDialog& d) {
        auto& load = static_cast<frmLoad&>(d);
        before = int(calls().size());
        load.show();
        waitUntil([&] { return int(calls().size()) > before; });
        afterOpen = int(calls().size());
        EXPECT_EQ(load.Command1()->text(), u8("中断"));
        // Read before the first 中断, since 退出 is enabled only afterwards; checked false below.
        exitBeforeCut = load.Command2()->isEnabled();
        load.Command1()->click();  // 中断
        EXPECT_TRUE(load.bCut);
        EXPECT_EQ(load.Command1()->text(), u8("开始"));
        EXPECT_TRUE(load.Command2()->isEnabled());
        load.Command1()->click();  // 开始
        // Read with no wait, so the count reaching 2 shows that 开始 sends its query before the
        // click returns.
        afterStart = int(calls().size());
        EXPECT_FALSE(load.bCut);
        EXPECT_EQ(load.Command1()->text(), u8("中断"));
        EXPECT_FALSE(load.Command2()->isEnabled());
        load.Command1()->click();  // 中断
        kv::test::saveScreenshot(&load, QStringLiteral("items_frmLoad"));
        load.Command2()->click();  // 退出
        return load.result();
    });
    open();
    gUserInfo.用户名 = QStringLiteral("KVHIS");
    w->action(u8("药品目录下载"))->trigger();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(afterStart, 2);
    EXPECT_FALSE(exitBeforeCut);
    ASSERT_FALSE(calls().isEmpty());
    EXPECT_EQ(calls().first(), expected);
}

TEST_F(LoadTest, TheUploadEntrySetsFlagAndRowsWhichChangeNothing) {
    exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 大类ID, 项目编码, 项目名称, 是否医保, 要求审批) Values "
            "(201, 697, 1, 'XY0001', 'a', 1, NULL)"));
    QString flag;
    long rows = -1;
    ui->dialog(QStringLiteral("frmLoad"), [&](QDialog& d) {
        auto& load = static_cast<frmLoad&>(d);
        flag = load.flag;
        // -1 stands for a dialog given no rowset, so a null one fails the check for 1.
        rows = load.rs ? load.rs->recordCount() : -1;
        load.show();
        waitUntil([&] { return !calls().empty(); });
        return int(QDialog::Rejected);
    });
    open();
    // Answers Yes to the confirmation; its count of 1 matches the single row inserted above.
    ui->answer(ui::vbYes, u8("即将上传1条记录"));
    w->upPp();
    EXPECT_EQ(flag, u8("上传目录匹配"));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(calls().size(), 1);
}

// Esc and the close box act as 退出 does, and only while 退出 can be
// pressed: before 中断 the window stays; after it each of them closes it.
TEST_F(LoadTest, EscAndTheCloseBoxLeaveOnlyWhileExitIsEnabled) {
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "close box");
        frmLoad load;
        load.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&load));
        // The timer stops once the opening query has run, so the first leave() meets the dialog
        // before 中断.
        waitUntil([&] { return !load.Timer1()->isActive(); });
        const auto leave = [&] {
            if (esc) QTest::keyClick(load.focusWidget() ? load.focusWidget() : &load, Qt::Key_Escape);
            else kv::test::closeFromWindowSystem(&load);
        };
        leave();
        EXPECT_TRUE(load.isVisible());
        load.Command1()->click();  // 中断
        ASSERT_TRUE(load.Command2()->isEnabled());
        leave();
        EXPECT_FALSE(load.isVisible());
        EXPECT_EQ(load.result(), int(QDialog::Rejected));
    }
}

}  // namespace
