// This desk's test call, upload or clearing of a stay while another desk's
// fee upload of the stay stands: the other desk is a process of its own on
// the same host file, its batch taken by the scheme and answered late; this
// desk drives its windows as its operator does.  The other desk's claim
// refuses this desk before it sends (a test call is asked about first);
// once the other desk's attempt has ended this desk's call goes through,
// and no line ends marked while the scheme lost it unless an entry says so.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

using ruralscheme::frm工具;

const QString kKey = QStringLiteral("10061");  // patient 1006 stay 1, 住院号 20260006
constexpr int kAnswerMs = 3000;                // the scheme answers each 404 this late

class TestClientDesks : public SimulatedRuralTest {
protected:
    void SetUp() override {
        SimulatedRuralTest::SetUp();
        onSharedHostFile();
        ASSERT_NO_FATAL_FAILURE(useTestClientFolder(feeCallsTree()));
        db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (1006, 20260006, '一千零六');\n"
                          "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (1006, 1, '2026-02-01');"));
    }
    void TearDown() override {
        if (other_ > 0) {
            ::kill(other_, SIGKILL);
            ::waitpid(other_, nullptr, 0);
        }
        SimulatedRuralTest::TearDown();
    }

    // The other desk uploads the stay's unsent lines: a process of its own,
    // forked from this one, with its own connection to the file.  Both
    // processes poll the event dispatcher's wake-up descriptor they share
    // since the fork, and either may take the other's wake-up: both keep a
    // timer ticking while the other desk runs, so neither waits on it.
    void startOtherDeskUpload() {
        ticking_.start(10);
        other_ = ::fork();
        ASSERT_GE(other_, 0);
        if (other_ == 0) {
            gcnOracle = host->openDesk();
            SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
            bool ok = false;
            try {
                ok = ruralscheme::G_UPcostrecord(1006, 1);
            } catch (...) {
            }
            std::_Exit(ok ? 0 : 1);
        }
    }
    // The other desk's exit status once its upload has ended (-1: not in time).
    int otherDeskEnded() {
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(other_, &status, WNOHANG) == other_; }, 30000);
        if (ended) other_ = 0;
        ticking_.stop();
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    QString businessLog() {
        QFile log(businesslog::dayFile(businesslog::today()));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    QStringList marked() { return rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=1006 AND 是否上传=1 ORDER BY ID")); }
    QStringList held() {
        QStringList ids;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.feeDetails(kKey); })) ids << d.detailId;
        ids.sort();
        return ids;
    }
    // The operator's request: the node clicked in the tree, then the
    // inpatient number typed and Enter (405), or a detail pasted (404).
    void prepare(frm工具& w, int code) {
        QTreeWidgetItem* node = w.node(QStringLiteral("K%1").arg(code));
        ASSERT_NE(node, nullptr);
        w.tv()->scrollToItem(node);
        QTest::mouseClick(w.tv()->viewport(), Qt::LeftButton, {}, w.tv()->visualItemRect(node).center());
        ASSERT_EQ(w.code(), QString::number(code));
        if (code == 405) {
            click(w.txt住院号());
            typeText(w.txt住院号(), u8("20260006"));
            QTest::keyClick(w.txt住院号(), Qt::Key_Return);
            ASSERT_TRUE(w.txtMain()->toPlainText().contains(u8("<hospId>10061</hospId>")));
            return;
        }
        QApplication::clipboard()->setText(
            u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params>\n<list>\n  <bean>\n    <hospId>10061</hospId>\n"
               "    <detailId>77</detailId>\n    <mediId>201</mediId>\n    <mediName>阿莫西林胶囊</mediName>\n"
               "    <price>18.5</price>\n    <num>2</num>\n    <amount>37</amount>\n"
               "    <happenDate>2026-01-06 09:30:00</happenDate>\n  </bean>\n</list>\n</params>"));
        click(w.txtMain());
        QTest::keyClick(w.txtMain(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.txtMain(), Qt::Key_V, Qt::ControlModifier);
    }

    pid_t other_ = 0;
    QTimer ticking_;
};

TEST_F(TestClientDesks, ACallWhileAnotherDesksUploadBatchStandsIsRefusedAndGoesThroughAfter) {
    const QString busy = u8("病人[一千零六]第1次住院的费用明细正由其他操作员上传或清空，请稍后再试。");
    enum class Act { Test405, Test404, Upload, Clearing };
    struct Case {
        const char* name;
        Act act;
        int markedBefore;  // lines an earlier upload marked (the other desk's batch carries 4 more)
    };
    const Case cases[] = {
        {"the test client's 405, nothing marked yet", Act::Test405, 0},
        {"the test client's 405, lines marked and more uploading", Act::Test405, 3},
        {"the test client's 404", Act::Test404, 3},
        {"this desk's upload", Act::Upload, 3},
        {"this desk's clearing", Act::Clearing, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.clearSwitches();
        rural.reset();
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID=1006"));
        exec(u8("DELETE FROM 农合清空记录"));
        if (c.markedBefore > 0) {
            addFeeLines(1006, 1, 8001, c.markedBefore);
            ASSERT_TRUE(ruralscheme::G_UPcostrecord(1006, 1));
            ASSERT_EQ(marked().size(), c.markedBefore);
        }
        addFeeLines(1006, 1, 8101, 4);
        rural.setSwitch(u8("404"), u8("delay"), kAnswerMs);
        const long cleared = calls(405), uploads = calls(404);
        const QString batchWritten = u8("|农合费用上传|结帐ID=0|病人ID=1006|主页ID=1|");
        const qsizetype batches = businessLog().count(batchWritten);

        startOtherDeskUpload();
        // The other desk has claimed the stay, written its batch ahead, and
        // its call stands.
        ASSERT_TRUE(waitUntil([&] { return businessLog().count(batchWritten) > batches; }, 10000));
        frm工具 w;
        ruralscheme::frm清空明细 clearing;
        const auto act = [&] {
            ui->clear();
            switch (c.act) {
            case Act::Test405:
            case Act::Test404:
                ui->answer(ui::vbYes);
                click(w.findChild<QWidget*>(u8("Command1")));
                break;
            case Act::Upload: ruralscheme::G_UPcostrecord(1006, 1); break;
            case Act::Clearing:
                clearing.Text1()->setText(u8("20260006"));
                QTest::keyClick(clearing.Text1(), Qt::Key_Return);
                click(clearing.findChild<QWidget*>(u8("Command1")));
                break;
            }
            return ui->prompts();
        };
        if (c.act == Act::Test405 || c.act == Act::Test404) {
            w.show();
            QApplication::setActiveWindow(&w);
            prepare(w, c.act == Act::Test405 ? 405 : 404);
        }
        const QStringList told = act();
        // Refused before its call, naming the stay; a test call is asked first.
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.last(), busy) << told.join(u'\n').toStdString();
        if (c.act == Act::Test405 || c.act == Act::Test404) {
            ASSERT_EQ(told.size(), 2);
            EXPECT_TRUE(told[0].contains(u8("尚未确认上传的 4 条明细"))) << told[0].toStdString();
            EXPECT_EQ(told[0].contains(u8("已上传的 3 条明细")), c.markedBefore == 3) << told[0].toStdString();
        } else {
            EXPECT_EQ(told.size(), 1);
        }
        EXPECT_EQ(calls(405), cleared);
        ASSERT_EQ(otherDeskEnded(), 0);
        // The other desk's batch was sent once, held and marked.
        EXPECT_EQ(calls(404) - uploads, 1);
        for (const QString& id : {u8("8101"), u8("8102"), u8("8103"), u8("8104")}) {
            EXPECT_TRUE(marked().contains(id)) << id.toStdString();
            EXPECT_TRUE(held().contains(id)) << id.toStdString();
        }
        journal::forget();
        EXPECT_TRUE(journal::rescan().empty());  // the refused call was not sent

        // The other desk's attempt has ended: this desk's goes through.
        rural.clearSwitches();
        const QStringList after = act();
        switch (c.act) {
        case Act::Test405: EXPECT_EQ(calls(405), cleared + 1); break;
        case Act::Test404: EXPECT_TRUE(held().contains(u8("77"))); break;
        case Act::Upload: EXPECT_EQ(calls(404) - uploads, 1); break;  // nothing left to send
        case Act::Clearing:
            EXPECT_EQ(calls(405), cleared + 1);
            EXPECT_EQ(after, QStringList{u8("明细删除成功，你可以重新上传了！")});
            break;
        }
        EXPECT_FALSE(after.contains(busy)) << after.join(u'\n').toStdString();
        // Every line marked sent is held by the scheme, or an entry of the
        // stay is listed (the test client's own call, until the stay is cleared).
        journal::forget();
        const std::vector<journal::Intent> listed = journal::rescan();
        const QStringList kept = held();
        for (const QString& id : marked())
            if (!kept.contains(id)) {
                EXPECT_FALSE(listed.empty()) << id.toStdString() << " marked, lost and not listed";
            }
        const bool testCall = c.act == Act::Test405 || c.act == Act::Test404;
        EXPECT_EQ(listed.size(), testCall ? 1u : 0u);
        for (const journal::Intent& i : listed) {
            EXPECT_EQ(i.what, c.act == Act::Test405 ? u8("农合明细清空") : u8("农合测试上传"))
                << journal::describe(i).toStdString();
            EXPECT_EQ(i.serial, kKey);
        }
        EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The question names the stays the request concerns when 调用 is pressed.
// While it stands another desk uploads a stay the request also names (a
// second bean's, or one the typed 住院号's 流水号 spells as well).  On 是 the
// claim's unit finds that stay concerned now: nothing goes, and the question
// is asked again naming it.  On 是 again the call goes once, and every line
// of the named stays ends held by the scheme or unmarked, or an entry of its
// stay is listed.
TEST_F(TestClientDesks, AStayUploadedWhileTheQuestionStandsIsAskedAboutAgain) {
    db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (2004, 20262004, '甲四');\n"
                      "INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (2005, 20262005, '甲五');\n"
                      "INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (2006, 20262006, '甲六');\n"
                      "INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (200, 20260200, '乙百');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (2004, 1, '2026-02-01');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (2005, 1, '2026-02-01');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (2006, 1, '2026-02-01');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (200, 61, '2026-02-01');"));
    struct Stay {
        long patient, stay;
        QString key, name;
    };
    // 2006's 流水号 "20061" spells patient 200's stay 61 as well.
    const Stay stay2004{2004, 1, u8("20041"), u8("甲四")}, stay2005{2005, 1, u8("20051"), u8("甲五")},
        stay2006{2006, 1, u8("20061"), u8("甲六")}, spelledAlike{200, 61, u8("20061"), u8("乙百")};
    struct Case {
        const char* name;
        int code;
        bool typed;  // the request built from the first stay's 住院号 (else pasted, one bean per stay)
        Stay first;  // uploaded before 调用 is pressed
        Stay other;  // the stay the other desk uploads while the question stands
    };
    const Case cases[] = {
        {"405 naming two stays", 405, false, stay2004, stay2005},
        {"404 naming two stays", 404, false, stay2004, stay2005},
        {"405 of a typed 住院号 whose 流水号 spells another patient's stay", 405, true, stay2006, spelledAlike},
    };
    const auto pasted = [](int code, const QStringList& keys) {
        QString beans;
        for (const QString& k : keys)
            beans += u8("  <bean>\n    <hospId>%1</hospId>\n").arg(k) +
                     (code == 405 ? u8("    <detailId>all</detailId>\n")
                                  : u8("    <detailId>77</detailId>\n    <mediId>201</mediId>\n"
                                       "    <mediName>阿莫西林胶囊</mediName>\n    <price>18.5</price>\n    <num>2</num>\n"
                                       "    <amount>37</amount>\n    <happenDate>2026-01-06 09:30:00</happenDate>\n")) +
                     u8("  </bean>\n");
        return u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params>\n<list>\n") + beans + u8("</list>\n</params>");
    };
    const auto heldOf = [&](const QString& key) {
        QStringList ids;
        for (const auto& d : rural.withState([&](ruralsim::State& s) { return s.feeDetails(key); })) ids << d.detailId;
        return ids;
    };
    const std::shared_ptr<SqliteConnection> otherConnection = host->openDesk();
    const auto markedOf = [&](const Stay& st) {
        return rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=%1 AND 主页ID=%2 AND 是否上传=1 ORDER BY ID")
                        .arg(st.patient)
                        .arg(st.stay));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.clearSwitches();
        rural.reset();
        exec(u8("DELETE FROM 住院费用记录 WHERE 病人ID IN (2004, 2005, 2006, 200)"));
        exec(u8("DELETE FROM 农合清空记录"));
        // The first stay's three lines are uploaded; the other stay's four are not yet.
        const Stay& first = c.first;
        addFeeLines(int(first.patient), int(first.stay), 8201, 3);
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(first.patient, first.stay));
        addFeeLines(int(c.other.patient), int(c.other.stay), 8301, 4);

        frm工具 w;
        w.show();
        QApplication::setActiveWindow(&w);
        QTreeWidgetItem* node = w.node(QStringLiteral("K%1").arg(c.code));
        ASSERT_NE(node, nullptr);
        w.tv()->scrollToItem(node);
        QTest::mouseClick(w.tv()->viewport(), Qt::LeftButton, {}, w.tv()->visualItemRect(node).center());
        if (c.typed) {
            click(w.txt住院号());
            typeText(w.txt住院号(), u8("20262006"));
            QTest::keyClick(w.txt住院号(), Qt::Key_Return);
            ASSERT_TRUE(w.txtMain()->toPlainText().contains(u8("<hospId>20061</hospId>")));
        } else {
            QApplication::clipboard()->setText(pasted(c.code, {first.key, c.other.key}));
            click(w.txtMain());
            QTest::keyClick(w.txtMain(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w.txtMain(), Qt::Key_V, Qt::ControlModifier);
        }
        const long before = calls(c.code);
        ui->clear();
        ui->answer(ui::vbYes).answer(ui::vbYes);
        // The other desk uploads on its own connection to the file.
        int otherDesk = -1;
        long otherDeskCalls = 0;
        {
            StandingBox standing(*ui, u8("业务%1将").arg(c.code), [&] {
                if (otherDesk >= 0) return;
                const ConnectionPtr mine = gcnOracle;
                gcnOracle = otherConnection;
                const long uploads = calls(404);
                otherDesk = ruralscheme::G_UPcostrecord(c.other.patient, c.other.stay) ? 1 : 0;
                otherDeskCalls = calls(404) - uploads;
                gcnOracle = mine;
            });
            click(w.findChild<QWidget*>(u8("Command1")));
            EXPECT_EQ(standing.times(), 2);
        }
        ASSERT_EQ(otherDesk, 1);
        EXPECT_EQ(markedOf(c.other).size(), 4);  // the other desk's upload went through

        // Asked first about the first stay alone, then again with the stay
        // uploaded meanwhile.
        const QStringList told = ui->prompts();
        ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
        const QString named1 = first.name + u8("（病人ID %1，主页ID %2，流水号 %3）已上传的 3 条明细")
                                                .arg(first.patient)
                                                .arg(first.stay)
                                                .arg(first.key);
        const QString named2 = c.other.name + u8("（病人ID %1，主页ID %2，流水号 %3）已上传的 4 条明细")
                                                  .arg(c.other.patient)
                                                  .arg(c.other.stay)
                                                  .arg(c.other.key);
        EXPECT_TRUE(told[0].contains(named1)) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(c.other.name)) << told[0].toStdString();
        EXPECT_TRUE(told[1].contains(named1) && told[1].contains(named2)) << told[1].toStdString();
        EXPECT_EQ(otherDeskCalls, 1);
        EXPECT_EQ(calls(c.code), before + 1 + (c.code == 404 ? otherDeskCalls : 0));

        // Every line of the named stays held or unmarked, or an entry of its
        // stay listed; and here both stays are listed, each with its 流水号.
        journal::forget();
        const std::vector<journal::Intent> listed = journal::rescan();
        for (const Stay& st : {first, c.other}) {
            const bool entry = std::any_of(listed.begin(), listed.end(), [&](const journal::Intent& i) {
                return i.patient == st.patient && i.stay == st.stay && i.serial == st.key &&
                       i.what == (c.code == 405 ? u8("农合明细清空") : u8("农合测试上传"));
            });
            EXPECT_TRUE(entry) << st.patient << " not listed";
            const QStringList kept = heldOf(st.key);
            for (const QString& id : markedOf(st))
                if (!kept.contains(id)) {
                    EXPECT_TRUE(entry) << id.toStdString() << " marked, lost and not listed";
                }
        }
        EXPECT_EQ(listed.size(), 2u);
        EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());
    }
}

}  // namespace
}  // namespace kv::test
