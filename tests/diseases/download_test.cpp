// The catalogue download against the simulated rural-scheme service.
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "diseases/frm保险病种目录.h"
#include "diseases_fixture.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "shared/webservice.h"

namespace kv::test {
namespace {

using diseases::frm保险病种目录;

// SetUp aims the SOAP client at this fixture's own simulated service and builds the download
// dialog for class 697; TearDown destroys the dialog before clearing the client and running the
// base TearDown.
class DownloadTest : public DiseasesTest {
protected:
    void SetUp() override {
        DiseasesTest::SetUp();
        gstr医院编码 = QStringLiteral("HOSP001");
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        d = std::make_unique<frm保险病种目录>(nullptr, 697);
    }
    void TearDown() override {
        d.reset();
        SetSoapClient(nullptr);
        DiseasesTest::TearDown();
    }
    // Replaces what the simulated service hands out, so the next download() receives exactly these
    // entries.
    void serve(std::vector<ruralsim::CatalogueEntry> entries) {
        rural.withState([&](ruralsim::State& s) { s.setCatalogue(entries); });
    }
    ruralsim::RuralService rural;
    std::unique_ptr<frm保险病种目录> d;
};

TEST_F(DownloadTest, ThreeEntriesGetFreshIdsInOrder) {
    // The seeded maximum ID is 21, so the entries take 22, 23 and 24 in the order served.
    // Apostrophes are dropped from names and short codes but kept in the code B'02. At entry i of
    // n the status shows i/(n-1), which here gives 0, 50 and 100 %.
    serve({{"S01", u8("伤寒"), "SH"}, {"B'02", u8("奥'氏病"), "A'SB"}, {"C03", u8("霍乱"), "HL"}});
    QStringList shown;
    d->setEntryHook([&](int) { shown << d->LabStatus()->text(); });
    d->download();
    EXPECT_EQ(shown, (QStringList{"0.00 %", "50.00 %", "100.00 %"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ID,险类,编码,名称,简码,类别 FROM 保险病种 WHERE ID>21 ORDER BY ID")),
              (QStringList{u8("22|697|S01|伤寒|SH|0"), u8("23|697|B'02|奥氏病|ASB|0"), u8("24|697|C03|霍乱|HL|0")}));
    EXPECT_EQ(d->labBar()->width(), d->pbrBar()->width());
    EXPECT_TRUE(d->cmdDown()->isVisibleTo(d.get()));
    EXPECT_TRUE(d->cmdCancel()->isEnabled());
    EXPECT_FALSE(saveScreenshot(d.get(), QStringLiteral("frm保险病种目录")).isEmpty());

    // A rerun passes every entry again: the known codes are updated.
    serve({{"S01", u8("伤寒病"), "SHB"}});
    // The second run finds S01 already stored for class 697 and updates it in place, keeping ID 22
    // and adding no row.
    d->download();
    EXPECT_EQ(rows(QStringLiteral("SELECT ID,名称 FROM 保险病种 WHERE 编码='S01' AND 险类=697 ORDER BY ID")),
              (QStringList{u8("22|伤寒病")}));
    EXPECT_EQ(d->LabStatus()->text(), QStringLiteral("100.00 %"));
}

TEST_F(DownloadTest, StopKeepsWhatWasStored) {
    // stop() at entry 3 asks its question, which is answered OK. Entries 0 to 2 (D1 to D3) stay
    // stored and D4 never is; the status stays at 3/(5-1) = 75 % and the bar shrinks to width 0.
    serve({{"D1", "a", "A"}, {"D2", "b", "B"}, {"D3", "c", "C"}, {"D4", "d", "D"}, {"D5", "e", "E"}});
    d->setEntryHook([&](int i) {
        if (i == 3) d->stop();
    });
    ui->answer(ui::vbOK);
    d->download();
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消诊疗项目下载吗！")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE 编码 LIKE 'D%' ORDER BY ID")),
              (QStringList{"D1", "D2", "D3"}));
    EXPECT_EQ(d->labBar()->width(), 0);
    EXPECT_EQ(d->LabStatus()->text(), QStringLiteral("75.00 %"));
    EXPECT_TRUE(d->cmdDown()->isVisibleTo(d.get()));
}

// While the download runs, no way of closing the window takes it off the
// screen or ends the run; the stop button does, after its question (a real
// box answered by a key).
TEST_F(DownloadTest, NoCloseWhileDownloadingOnlyTheStopButtonEndsTheRun) {
    // Eight entries leave room for one close attempt per entry; indexes beyond the last attempt do
    // nothing in the hook.
    std::vector<ruralsim::CatalogueEntry> entries;
    for (int i = 1; i <= 8; ++i)
        entries.push_back({QStringLiteral("E%1").arg(i), QStringLiteral("e%1").arg(i), QStringLiteral("E")});
    serve(entries);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    QPointer<QWidget> alive(d.get());
    const std::vector<CloseAttempt> attempts = closeAttempts([&] { return d.get(); });
    QStringList closedBy;
    // If an attempt deleted the dialog, it is recorded and the unique_ptr lets go of it, so
    // TearDown does not delete it a second time.
    d->setEntryHook([&](int i) {
        if (i >= int(attempts.size())) return;
        attempts[std::size_t(i)].second();
        if (!alive || !d->isVisible()) closedBy << QString::fromUtf8(attempts[std::size_t(i)].first);
        if (!alive) (void)d.release();  // unloading deleted it
    });
    d->download();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(closedBy.isEmpty()) << closedBy.join(u',').toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE 编码 LIKE 'E%'")).size(), 8);

    // From here the stop's question is a real message box, which pressOnNextModal answers with the
    // space key.
    ui::ServiceGuard realBoxes(nullptr);
    std::shared_ptr<ModalAnswer> answer;
    // Emptying the E rows lets the second run's stored codes be counted on their own.
    db->execScript(QStringLiteral("DELETE FROM 保险病种 WHERE 编码 LIKE 'E%'"));
    d->setEntryHook([&](int i) {
        if (i != 3) return;
        QTest::mouseClick(d->cmdStop(), Qt::LeftButton);
        answer = pressOnNextModal(Qt::Key_Space, u8("确定"));
    });
    d->download();
    ASSERT_TRUE(answer && answer->answered);
    EXPECT_EQ(answer->text, u8("确认取消诊疗项目下载吗！"));
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE 编码 LIKE 'E%' ORDER BY ID")),
              (QStringList{"E1", "E2", "E3"}));
    EXPECT_TRUE(d->isVisible());
}

// The error centre asks over an idle window (下载 shown, 关闭 usable); a
// retry returns the window to its running state until the run ends.
TEST_F(DownloadTest, TheErrorBoxComesOverAnIdleWindowAndARetryRunsAgain) {
    serve({{"R1", "a", "A"}, {"R2", "b", "B"}});
    d->show();
    // The first run starts without a client and so fails into the error policy. The policy checks
    // the idle state, restores the client and returns 1; the retry that follows stores both
    // entries while the hook sees the running state.
    const auto client = gobjSoapClient;
    SetSoapClient(nullptr);
    bool idleAtTheBox = false;
    comlib::setErrPolicy([&](const kv::Error&) {
        idleAtTheBox = d->cmdDown()->isVisible() && !d->cmdStop()->isVisible() && d->cmdCancel()->isEnabled();
        SetSoapClient(client);
        return 1;
    });
    bool runningAfterRetry = false;
    d->setEntryHook([&](int) {
        runningAfterRetry = !d->cmdDown()->isVisible() && d->cmdStop()->isVisible() && d->cmdStop()->isEnabled() &&
                            !d->cmdCancel()->isEnabled();
    });
    d->download();
    EXPECT_TRUE(idleAtTheBox);
    EXPECT_TRUE(runningAfterRetry);
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE 编码 LIKE 'R%' ORDER BY ID")), (QStringList{"R1", "R2"}));
    EXPECT_TRUE(d->cmdDown()->isVisible());
    EXPECT_TRUE(d->cmdCancel()->isEnabled());
}

TEST_F(DownloadTest, AnEmptyCatalogueOrNoClientStoresNothing) {
    // An empty catalogue leaves the status at its reading message. The second run, with no client,
    // reports exactly one error, and the six seeded rows show that nothing was stored.
    serve({});
    d->download();
    EXPECT_EQ(d->LabStatus()->text(), u8("正在读取数据..."));
    SetSoapClient(nullptr);
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error&) {
        ++asked;
        return 0;
    });
    d->download();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 保险病种")), QStringList{"6"});
    EXPECT_TRUE(d->cmdCancel()->isEnabled());
}

TEST_F(DownloadTest, FortyThousandEntriesAreAllStored) {
    std::vector<ruralsim::CatalogueEntry> entries;
    entries.reserve(40000);
    for (int i = 0; i < 40000; ++i)
        entries.push_back({QStringLiteral("X%1").arg(i), QStringLiteral("病%1").arg(i), QStringLiteral("B%1").arg(i)});
    serve(entries);
    d->download();
    // Forty thousand entries after the seeded maximum of 21 end at ID 40021.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*),MAX(ID) FROM 保险病种 WHERE 编码 LIKE 'X%'")),
              QStringList{"40000|40021"});
}

}  // namespace
}  // namespace kv::test
