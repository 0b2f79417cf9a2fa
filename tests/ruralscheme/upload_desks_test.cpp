// The fee upload with a second desk on the same host database file: the
// other desk writes while a batch's call stands, and a clearing of the stay
// that runs between the scheme's acceptance of a batch and its marks.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"

#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {
namespace {

const QString kKey = QStringLiteral("20071");  // patient 2007 stay 1

class UploadDesks : public SimulatedRuralTest {
protected:
    void SetUp() override {
        SimulatedRuralTest::SetUp();
        // This desk's connection is one of two on a file.
        onSharedHostFile();
        other = host->openDesk(1000);
        freshBusinessLog();
        db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (2007, 302007, '丙');\n"
                          "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (2007, 1, '2026-02-01');"));
        addFeeLines(2007, 1, 7201, 35);  // two batches
    }
    void TearDown() override {
        SimulatedRuralTest::TearDown();
        other.reset();
    }
    soap::ClientPtr direct() { return std::make_shared<soap::HttpClient>(rural.address().toString()); }
    // An upload whose desk is killed as soon as the scheme has taken its
    // batch, before the lines are marked.
    void uploadKilledOnceTaken() {
        SetSoapClient(std::make_shared<StandingCall>(direct(), StandingCall::During{},
                                                     [](const QString&, int) { KilledHere(); }));
        ruralscheme::G_UPcostrecord(2007, 1);
    }
    QStringList marked() {
        return rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=2007 AND 是否上传=1 ORDER BY ID"));
    }
    QStringList held() {
        QStringList ids;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.feeDetails(kKey); })) ids << d.detailId;
        ids.sort();
        return ids;
    }
    // The other desk clears the stay as the clearing window does, on its own
    // connection: the stamp moved, the scheme's 405, the marks reset and the
    // stamp moved again.
    void otherDeskClears() {
        OtherDeskWrites(*other, u8("INSERT INTO 农合清空记录 (病人ID,主页ID,次数) VALUES (2007,1,1)"),
                        u8("Kv_医保对照日志_Update(697,'INSERT','病种对码',1,1)"));
        direct()->ncmsAction(QStringLiteral("v1.00"), gstr医院编码, gstr医院编码, gstr区域代码, Variant(405),
                             ruralscheme::ClearRequest(kKey));
        OtherDeskWrites(*other, u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=2007 AND 主页ID=1"),
                        u8("Kv_医保对照日志_Update(697,'INSERT','病种对码',2,2)"));
        other->execute(u8("UPDATE 农合清空记录 SET 次数=次数+1 WHERE 病人ID=2007 AND 主页ID=1"));
    }
    std::shared_ptr<SqliteConnection> other;
};

// No transaction stands while the scheme answers a batch: the other desk's
// plain statement and procedure call go through within its busy wait.
TEST_F(UploadDesks, TheOtherDeskWritesWhileEachBatchsCallStands) {
    int during = 0;
    SetSoapClient(std::make_shared<StandingCall>(direct(), [&](const QString&, int call) {
        ++during;
        OtherDeskWrites(*other, u8("UPDATE 病人信息 SET 姓名=姓名 WHERE 病人ID=2007"),
                        u8("Kv_医保对照日志_Update(697,'INSERT','病种对码',%1,1)").arg(call));
    }));
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(2007, 1));
    EXPECT_EQ(during, 2);
    EXPECT_EQ(marked().size(), 35);
    EXPECT_EQ(held().size(), 35);
}

// Desk A's first batch is accepted; before A marks it, desk B clears the
// stay (stamp, 405, reset).  A's marking is refused and the batch sent
// again: every line ends held by the scheme and marked, none marked and
// gone.
TEST_F(UploadDesks, AClearingBetweenAcceptanceAndMarksEndsWithEveryLineHeldOrUnmarked) {
    bool cleared = false;
    SetSoapClient(std::make_shared<StandingCall>(direct(), StandingCall::During{}, [&](const QString&, int call) {
        if (call == 1) {
            otherDeskClears();
            cleared = true;
        }
    }));
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(2007, 1));
    ASSERT_TRUE(cleared);
    EXPECT_EQ(calls(404), 3);  // the first batch twice, then the second
    const QStringList marks = marked(), kept = held();
    for (const QString& id : marks) EXPECT_TRUE(kept.contains(id)) << id.toStdString() << " marked but not held";
    EXPECT_EQ(marks.size(), 35);
    for (const journal::Intent& i : journal::rescan()) ADD_FAILURE() << journal::describe(i).toStdString();
}

// A clearing that has moved the stamp but not yet cleared (its 405 still
// to come): A's marks are refused as well and the batch goes again.
TEST_F(UploadDesks, AClearingThatStampedOnlyStillRefusesTheMarks) {
    SetSoapClient(std::make_shared<StandingCall>(direct(), StandingCall::During{}, [&](const QString&, int call) {
        if (call == 1) OtherDeskWrites(*other, u8("INSERT INTO 农合清空记录 (病人ID,主页ID,次数) VALUES (2007,1,1)"),
                                       u8("Kv_医保对照日志_Update(697,'INSERT','病种对码',1,1)"));
    }));
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(2007, 1));
    EXPECT_EQ(calls(404), 3);
    EXPECT_EQ(marked().size(), 35);
}

// A host killed between the scheme's acceptance of a batch and its marks:
// the batch is listed with its remedy; the lines stay unsent.
TEST_F(UploadDesks, KilledBetweenAcceptanceAndMarksIsListed) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(uploadKilledOnceTaken(), ::testing::ExitedWithCode(137), "");
    EXPECT_TRUE(marked().isEmpty());
    journal::forget();
    const std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].what, u8("农合费用上传"));
    EXPECT_TRUE(journal::remedy(open[0]).contains(u8("重新发送")));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A batch of a desk killed between the scheme's acceptance and its marks
// stays listed until every line it carried is marked sent; the end of any
// upload of the stay (another desk's, here this one's) closes it then, also
// one that finds nothing left to send.  Another stay's batch stays listed.
TEST_F(UploadDesks, AKilledDesksBatchIsClosedOnceItsLinesAreMarked) {
    GTEST_FLAG_SET(death_test_style, "fast");
    db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (2008, 302008, '丁');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (2008, 1, '2026-02-01');"));
    addFeeLines(2008, 1, 7301, 3);
    // The lines of stay 2007 as a desk read them before any was sent.
    const auto unsent = [&] {
        return db->openRecordset(
            u8("SELECT 0 是否上传, a.病人ID, a.主页ID, a.ID 项目id, a.收费细目ID, '药' 收费名称, a.标准单价 价格,"
               " a.数次 数量, a.实收金额 金额, '内科' 开单部门, a.开单人 医生, '2026-02-03' 发生时间, a.计算单位, a.NO,"
               " a.序号 FROM 住院费用记录 a WHERE a.病人ID=2007 ORDER BY a.ID"));
    };
    // A desk killed once the scheme took its first batch of the stay: its
    // own upload, or the lines it had read handed over.
    const auto killedUploading = [&](long patient, RecordsetPtr handedOver) {
        SetSoapClient(std::make_shared<StandingCall>(direct(), StandingCall::During{},
                                                     [](const QString&, int) { KilledHere(); }));
        ruralscheme::Gfrm_UPcostrecord w;
        w.rs明细 = handedOver;
        w.bln中途结帐 = handedOver != nullptr;
        w.G_UPcostrecord(patient, 1);
    };
    const struct {
        const char* name;
        bool markedFirst;  // another desk uploaded the lines after this desk read them
    } cases[] = {
        {"the lines sent and marked by the next upload", false},
        {"the lines marked before: the desk sends none of them", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID IN (2007,2008)"));
        SetSoapClient(direct());
        RecordsetPtr readEarlier;
        if (c.markedFirst) {
            readEarlier = unsent();
            ASSERT_TRUE(ruralscheme::G_UPcostrecord(2007, 1));
            ASSERT_EQ(marked().size(), 35);
            ASSERT_TRUE(journal::rescan().empty());
        }
        if (c.markedFirst) {
            // Its claim's unit reads the lines again: all were sent and
            // marked meanwhile, so nothing goes out and nothing is open.
            const long before = calls(404);
            killedUploading(2007, readEarlier);
            EXPECT_EQ(calls(404), before);
        } else {
            EXPECT_EXIT(killedUploading(2007, readEarlier), ::testing::ExitedWithCode(137), "");
        }
        EXPECT_EXIT(killedUploading(2008, nullptr), ::testing::ExitedWithCode(137), "");
        journal::forget();
        ASSERT_EQ(journal::rescan().size(), c.markedFirst ? 1u : 2u);

        SetSoapClient(direct());
        const long before = calls(404);
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(2007, 1));
        EXPECT_EQ(calls(404) - before, c.markedFirst ? 0 : 2);
        EXPECT_EQ(marked().size(), 35);
        const std::vector<journal::Intent> open = journal::rescan();
        ASSERT_EQ(open.size(), 1u);  // the untouched stay's batch
        EXPECT_EQ(open[0].patient, 2008);
        EXPECT_EQ(open[0].what, u8("农合费用上传"));
        // Seen afresh by another process, too.
        journal::forget();
        EXPECT_EQ(journal::rescan().size(), 1u);
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

const QString kBusy = QStringLiteral("病人[丙]第1次住院的费用明细正由其他操作员上传或清空，请稍后再试。");

// While this desk's clearing or test call of the stay stands at the scheme,
// the other desk's upload and clearing of the stay are refused before they
// send, naming the stay; once this desk's attempt has ended the other
// desk's upload goes through.  Each desk works on its own connection.
TEST_F(UploadDesks, AnotherDeskIsRefusedWhileThisDesksCallOfTheStayStands) {
    ASSERT_NO_FATAL_FAILURE(useTestClientFolder(feeCallsTree()));
    enum class First { Clearing, Test405, Test404 };
    const struct {
        const char* name;
        First first;
        int code;
    } cases[] = {
        {"the clearing's 405", First::Clearing, 405},
        {"the test client's 405", First::Test405, 405},
        {"the test client's 404", First::Test404, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=2007"));
        QStringList told;
        long uploadsDuring = -1, clearingsDuring = -1;
        bool otherUploaded = true;
        // The other desk, while this desk's call stands: its upload and its
        // clearing of the stay.
        const auto otherDesk = [&] {
            const ConnectionPtr mine = gcnOracle;
            gcnOracle = other;
            const long uploads = calls(404), clearings = calls(405);
            ui->clear();
            otherUploaded = ruralscheme::G_UPcostrecord(2007, 1);
            ruralscheme::frm清空明细 clearing;
            clearing.Text1()->setText(u8("302007"));
            clearing.lookup();
            clearing.withdraw();
            told = ui->prompts();
            uploadsDuring = calls(404) - uploads;
            clearingsDuring = calls(405) - clearings;
            gcnOracle = mine;
        };
        SetSoapClient(std::make_shared<StandingCall>(direct(), [&](const QString&, int call) {
            if (call == 1) otherDesk();
        }));
        if (c.first == First::Clearing) {
            ruralscheme::frm清空明细 w;
            w.Text1()->setText(u8("302007"));
            QTest::keyClick(w.Text1(), Qt::Key_Return);
            QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        } else {
            ruralscheme::frm工具 w;
            w.clickNode(QStringLiteral("K%1").arg(c.code));
            if (c.code == 405) {
                w.txt住院号()->setText(u8("302007"));
                QTest::keyClick(w.txt住院号(), Qt::Key_Return);
            } else {
                w.txtMain()->setPlainText(
                    u8("<params><list><bean><hospId>20071</hospId><detailId>77</detailId><mediId>201</mediId>"
                       "</bean></list></params>"));
            }
            ASSERT_TRUE(w.txtMain()->toPlainText().contains(u8("<hospId>20071</hospId>")));
            QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        }
        EXPECT_EQ(told, (QStringList{kBusy, kBusy})) << told.join(u'\n').toStdString();
        EXPECT_FALSE(otherUploaded);
        EXPECT_EQ(uploadsDuring, 0);
        EXPECT_EQ(clearingsDuring, 0);
        EXPECT_TRUE(marked().isEmpty());
        EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());

        // This desk's attempt has ended: the other desk's upload goes, once
        // the stay is cleared where the test client's 404 is listed (the
        // scheme keys the detail it stored by the stay's 流水号).  A 405 of
        // a stay the scheme holds nothing of is refused and changes nothing.
        gcnOracle = other;
        SetSoapClient(direct());
        if (c.first == First::Test404) {
            ui->clear();
            EXPECT_FALSE(ruralscheme::G_UPcostrecord(2007, 1));
            EXPECT_TRUE(ui->prompts().value(0).endsWith(u8("请先再次清空上传明细，再上传费用。")))
                << ui->prompts().join(u'\n').toStdString();
            EXPECT_TRUE(marked().isEmpty());
            ruralscheme::frm清空明细 clearing;
            clearing.Text1()->setText(u8("302007"));
            clearing.lookup();
            clearing.withdraw();
        }
        const bool uploaded = ruralscheme::G_UPcostrecord(2007, 1);
        gcnOracle = db;
        EXPECT_TRUE(uploaded);
        EXPECT_EQ(marked().size(), 35);
    }
}

// A desk whose lines were read before another desk sent them (handed over,
// or read before the other desk's batch was marked) sends only what is
// still unsent: each line goes to the scheme once.
TEST_F(UploadDesks, LinesAnotherDeskSentMeanwhileAreNotSentAgain) {
    const auto readNow = [&] {
        return db->openRecordset(
            u8("SELECT 0 是否上传, a.病人ID, a.主页ID, a.ID 项目id, a.收费细目ID, '药' 收费名称, a.标准单价 价格,"
               " a.数次 数量, a.实收金额 金额, '内科' 开单部门, a.开单人 医生, '2026-02-03' 发生时间, a.计算单位, a.NO,"
               " a.序号 FROM 住院费用记录 a WHERE a.病人ID=2007 ORDER BY a.ID"));
    };
    const struct {
        const char* name;
        bool secondBatchRefused;  // the other desk's upload ended after its first batch
        long expectedCalls;       // 404 calls of this desk's upload
    } cases[] = {
        {"every line sent meanwhile", false, 0},
        {"the first batch sent meanwhile", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        rural.clearSwitches();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=2007"));
        RecordsetPtr readEarlier = readNow();
        // The other desk uploads.
        SetSoapClient(std::make_shared<StandingCall>(direct(), [&](const QString&, int call) {
            if (call == 2 && c.secondBatchRefused) rural.setSwitch(u8("404"), u8("false"));
        }));
        gcnOracle = other;
        ruralscheme::G_UPcostrecord(2007, 1);
        gcnOracle = db;
        rural.clearSwitches();
        ASSERT_EQ(marked().size(), c.secondBatchRefused ? 30 : 35);

        SetSoapClient(direct());
        const long before = calls(404);
        ruralscheme::Gfrm_UPcostrecord w;
        w.rs明细 = readEarlier;
        w.bln中途结帐 = true;
        EXPECT_TRUE(w.G_UPcostrecord(2007, 1));
        EXPECT_EQ(calls(404) - before, c.expectedCalls);
        EXPECT_EQ(marked().size(), 35);
        EXPECT_EQ(held().size(), 35);
        // The scheme received each line once.
        long beans = 0;
        for (const auto& e : rural.journal())
            if (e.code == 404 && e.outcome.startsWith(u8("true"))) beans += e.request.count(u8("<bean>"));
        EXPECT_EQ(beans, 35);
        EXPECT_TRUE(journal::rescan().empty());
    }
}

// A desk killed with its batch taken by the scheme leaves the batch listed;
// a clearing of the stay at another desk then settles it (the scheme holds
// none of its details afterwards): nothing is listed.
TEST_F(UploadDesks, AClearingClosesTheStaysOpenBatches) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(uploadKilledOnceTaken(), ::testing::ExitedWithCode(137), "");
    journal::forget();
    ASSERT_EQ(journal::rescan().size(), 1u);
    ASSERT_EQ(held().size(), 30u);

    SetSoapClient(direct());
    gcnOracle = other;
    ruralscheme::frm清空明细 clearing;
    clearing.Text1()->setText(u8("302007"));
    clearing.lookup();
    ui->clear();
    clearing.withdraw();
    gcnOracle = db;
    EXPECT_EQ(ui->prompts(), QStringList{u8("明细删除成功，你可以重新上传了！")});
    EXPECT_TRUE(held().isEmpty());
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_TRUE(journal::rescan().empty());
    journal::forget();
    EXPECT_TRUE(journal::rescan().empty());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Another desk of its own: a process forked while this desk is idle, with
// its own connection to the file, that waits until told and then uploads
// stay 2007 and ends.  Both processes poll the event dispatcher's wake-up
// descriptor they share since the fork, and either may take the other's
// wake-up: a timer keeps ticking in both while the other desk runs.
class WaitingDesk {
public:
    WaitingDesk(const SharedHostFile& host, const QString& address) {
        ticking_.start(10);
        if (::pipe(go_) != 0) return;
        pid_ = ::fork();
        if (pid_ != 0) return;
        char c = 0;
        if (::read(go_[0], &c, 1) != 1) std::_Exit(2);
        gcnOracle = host.openDesk();
        SetSoapClient(std::make_shared<soap::HttpClient>(address));
        bool ok = false;
        try {
            ok = ruralscheme::G_UPcostrecord(2007, 1);
        } catch (...) {
        }
        std::_Exit(ok ? 0 : 1);
    }
    ~WaitingDesk() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(go_[0]);
        ::close(go_[1]);
    }
    bool started() const { return pid_ > 0; }
    // Tells it to upload; its exit status once it has ended (-1: not in time).
    int upload() {
        const char c = 1;
        if (::write(go_[1], &c, 1) != 1) return -1;
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 30000);
        if (ended) pid_ = 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    QTimer ticking_;
    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// The scheme took this desk's first batch, but its marks cannot be written
// (another program holds them, for this desk's connection alone) and the
// error centre's question stands.  Meanwhile the other desk uploads the
// stay, or does not.  The operator answers 取消: a batch whose lines are all
// marked by then was written by the other desk, and is told so and settled;
// otherwise it is told as not recorded and stays listed.
TEST_F(UploadDesks, MarksGivenUpAfterAnotherDeskMarkedTheBatchAreToldSo) {
    const struct {
        const char* name;
        bool otherDeskUploads;
        const char* told;
        std::size_t listed;
        int marked;
    } cases[] = {
        {"the other desk marked every line meanwhile", true, "这批明细已由其他操作员上传并记下，本次没有写入。", 0, 35},
        {"nobody marked them", false, "农合已收到这批明细，但医院没有记下，已记入业务日志，下次上传时补记。", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=2007"));
        SetSoapClient(direct());
        WaitingDesk otherDesk(*host, rural.address().toString());
        ASSERT_TRUE(otherDesk.started());
        db->execScript(u8("Create Temp Trigger 费用_locked Before Update On main.住院费用记录 Begin Select "
                          "Raise(Abort, 'ORA-00054: resource busy'); End"));
        int asked = 0, otherEnded = -1;
        comlib::setErrPolicy([&](const kv::Error&) {
            if (++asked == 1 && c.otherDeskUploads) otherEnded = otherDesk.upload();
            return 0;  // 取消
        });
        QStringList told;
        {
            RealBoxes boxes(Qt::Key_Return);
            EXPECT_FALSE(ruralscheme::G_UPcostrecord(2007, 1));
            told = boxes.prompts();
        }
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        db->execScript(u8("Drop Trigger temp.费用_locked"));
        EXPECT_EQ(asked, 1);
        if (c.otherDeskUploads) EXPECT_EQ(otherEnded, 0);
        EXPECT_EQ(told, QStringList{u8(c.told)});
        EXPECT_EQ(marked().size(), c.marked);
        EXPECT_EQ(held().size(), c.otherDeskUploads ? 35 : 30);
        journal::forget();
        const std::vector<journal::Intent> open = journal::rescan();
        ASSERT_EQ(open.size(), c.listed);
        for (const journal::Intent& i : open) EXPECT_EQ(i.what, u8("农合费用上传"));
        EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());
    }
}

}  // namespace
}  // namespace kv::test
