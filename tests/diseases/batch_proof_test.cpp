// What closes a change-upload batch of 修改上传 whose outcome is not known:
// a service that went away after reading the batch leaves it listed, one
// that was never there closes it as not sent; and a batch whose desk is
// gone is closed by its proof at the next reading of the business log once
// another desk sent its entries, even when that desk's upload ended while
// the batch was still inside its desk's grace.
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "diseases/batchproof.h"
#include "diseases/frm保险病种对码.h"
#include "diseases_fixture.h"
#include "interface/startup.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "support/forked_desk.h"
#include "support/gone_after_one_request.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"

namespace kv::test {
namespace {

using diseases::frm保险病种对码;

class BatchProofTest : public DiseasesTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<SharedHostFile>(false, QStringLiteral("10.20"), serverClock());
        return host->first;
    }
    void TearDown() override {
        otherDesk.end();
        DiseasesTest::TearDown();
    }
    // The change-upload batches listed as open (at start-up, by kvhost intents).
    static QStringList listed() {
        QStringList out;
        for (const journal::Intent& i : journal::rescan())
            if (diseases::IsChangeBatch(i)) out << i.what + u':' + i.details;
        return out;
    }
    static QString businessLog() {
        QFile f(businesslog::dayFile(businesslog::today()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList logLeft(int klass = 697) {
        return rows(QStringLiteral("SELECT HisID FROM 医保对照日志 WHERE 险类=%1 ORDER BY HisID").arg(klass));
    }
    // This desk's own 修改上传 of `klass` on its window.
    void upload(int klass = 697) {
        frm保险病种对码 desk(nullptr, klass);
        desk.uploadChanges();
    }

    std::unique_ptr<SharedHostFile> host;
    ForkedDesk otherDesk;
};

// The service reads a batch and goes away before it answers (the transport
// sends the batch again and that connection is refused): the batch is
// listed with the failure as its reply, and its entries stay to be sent.
// Only a service never reached closes the batch as not sent.
TEST_F(BatchProofTest, ABatchTheServiceReadIsListedEvenWhenTheResendIsRefused) {
    const struct {
        const char* what;
        bool serviceReadsIt;
        QStringList listed;
        const char* closedAs;  // the completion the log holds, "" none
    } cases[] = {
        {"the service read the batch, then the resend was refused", true,
         {QStringLiteral("农合病种对码上传:1001,1002,1003")}, ""},
        {"the first connection refused", false, {}, "|农合病种对码上传|未发送："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const TempSettings ownLog;  // a business log of the row's own
        journal::forget();
        logMatches(3);
        GoneAfterOneRequest service;
        ASSERT_NE(service.port(), 0);
        QString address = service.address();
        if (!c.serviceReadsIt) {
            ruralsim::RuralService gone;  // its port is closed once it is gone
            address = gone.address().toString();
        }
        gstr医院编码 = QStringLiteral("HOSP001");
        auto client = std::make_shared<soap::HttpClient>(address);
        client->setTimeout(5000);
        SetSoapClient(client);
        upload();
        SetSoapClient(nullptr);
        EXPECT_EQ(service.requestsRead(), c.serviceReadsIt ? 1 : 0);
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(logLeft(), (QStringList{"1001", "1002", "1003"}));
        const QString log = businessLog();
        if (c.serviceReadsIt) {
            EXPECT_TRUE(log.contains(QStringLiteral("医保交易应答|"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("医保交易完成|"))) << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.closedAs))) << log.toStdString();
        }
        // As a new process reads the business log.
        journal::forget();
        EXPECT_EQ(listed(), c.listed);
    }
}

// The other desk's 修改上传 times out and the operator answers 取消; within
// that desk's grace this desk's 修改上传 sends every entry of the class (or,
// in the last row, another class's entries for the same diseases, which
// stay logged in the first rows).  The end of this desk's run cannot close the other
// desk's batch yet (it is in flight to every other process while its desk
// runs); once that desk is gone, the next reading of the business log
// closes it by its proof — a start-up, or the listing of kvhost intents
// with the host database — and lists it where its entries are still there.
TEST_F(BatchProofTest, ABatchSentByAnotherDeskWithinItsGraceIsClosedAtTheNextReading) {
    enum class Reader { StartUp, Listing };
    const struct {
        const char* what;
        int thisDeskUploads;  // the class of this desk's 修改上传
        Reader reader;
        bool listedAfter;
    } cases[] = {
        {"its entries sent here, read at start-up", 697, Reader::StartUp, false},
        {"its entries sent here, read by the listing", 697, Reader::Listing, false},
        {"another class sent here, read at start-up", 901, Reader::StartUp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const TempSettings ownLog;
        journal::forget();
        logMatches(3);
        logMatches(3, "INSERT", 1, 901);
        ConnectedRuralService connected;

        // The other desk, a process of its own on its own connection.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        ASSERT_TRUE(otherDesk.start([&] {
            ::close(done[0]);
            gcnOracle = host->openDesk(1000);
            SetSoapClient(std::make_shared<StandingCall>(
                std::make_shared<soap::HttpClient>(connected.service.address().toString()),
                [](const QString&, int) {
                    throw kv::Error(QStringLiteral("Web 服务调用超时（time out，30000 毫秒）"), soap::err::Transport);
                }));
            comlib::setErrPolicy([](const kv::Error&) { return 0; });  // 取消
            upload();
            const char one = 1;
            (void)!::write(done[1], &one, 1);
        }));
        ::close(done[1]);
        pollfd p{done[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the other desk's upload did not end";
        ::close(done[0]);
        const QString before = businessLog();
        ASSERT_TRUE(before.contains(QStringLiteral("|农合病种对码上传|流水号=|Web 服务调用超时"))) << before.toStdString();
        ASSERT_FALSE(before.contains(QStringLiteral("医保交易完成|"))) << before.toStdString();

        // Within its grace, this desk's upload.
        upload(c.thisDeskUploads);
        EXPECT_EQ(logLeft(c.thisDeskUploads), QStringList{});
        EXPECT_EQ(logLeft(c.thisDeskUploads == 697 ? 901 : 697).size(), 3);
        EXPECT_EQ(journal::openNaming(QStringLiteral("1001,1002,1003")).size(), 1u);
        EXPECT_TRUE(listed().isEmpty()) << listed().join(u'\n').toStdString();  // in flight yet

        ASSERT_TRUE(otherDesk.end());
        journal::forget();
        ui->clear();
        if (c.reader == Reader::StartUp) {
            journal::report(journal::rescanAll());
        } else {
            const ConnectionPtr listing = host->openDesk();
            const journal::Findings found = ListOpenEntries(listing);
            EXPECT_TRUE(std::none_of(found.open.begin(), found.open.end(),
                                     [](const journal::Intent& i) { return !i.closable.isEmpty(); }));
        }
        const QStringList told = ui->prompts().filter(QStringLiteral("农合病种对码上传"));
        EXPECT_EQ(listed().size(), c.listedAfter ? 1u : 0u) << listed().join(u'\n').toStdString();
        const QString log = businessLog();
        EXPECT_EQ(log.contains(QStringLiteral("|农合病种对码上传|") + diseases::BatchSettledOutcome()), !c.listedAfter)
            << log.toStdString();
        if (c.reader == Reader::StartUp) {
            EXPECT_EQ(told.size(), c.listedAfter ? 1 : 0) << told.join(u'\n').toStdString();
        }
        // Read again as a new process would: the same.
        journal::forget();
        EXPECT_EQ(listed().size(), c.listedAfter ? 1u : 0u);
    }
}

// A batch left open by a desk that is gone, naming hospital disease 1001.
// While the disease stands, its remedy is the next 修改上传, which sends the
// entry and settles the batch.  Once the disease is deleted (its log entry
// left), no 修改上传 reads the entry, so none sends it: the remedy leads with
// the close by hand, and the batch stays listed after an upload.
TEST_F(BatchProofTest, ABatchNamingADeletedHospitalDiseaseIsClosedByHand) {
    const struct {
        const char* what;
        bool deleted;
    } cases[] = {
        {"its disease still there", false},
        {"its disease deleted since", true},
    };
    const QString byHand = QStringLiteral("kvhost intents --close");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const TempSettings ownLog;
        journal::forget();
        logMatches(1);
        WriteLog(QStringLiteral("医保交易意图|gone-1|农合病种对码上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|"
                                "时间=2026-03-10 09:00:00|明细ID=1001|险类=697"));
        if (c.deleted) db->execute(QStringLiteral("DELETE FROM 疾病编码目录 WHERE ID=1001"));
        std::vector<journal::Intent> open = journal::rescan();
        ASSERT_EQ(open.size(), 1u);
        const QString remedy = journal::remedy(open[0]);
        EXPECT_EQ(remedy.startsWith(QStringLiteral("这批病种对码中的疾病（疾病ID 1001）已从疾病编码目录删除，修改上传不会再发送它")),
                  c.deleted)
            << remedy.toStdString();
        EXPECT_EQ(remedy.contains(byHand), c.deleted) << remedy.toStdString();

        ConnectedRuralService connected;
        upload();
        EXPECT_EQ(listed(), c.deleted ? QStringList{QStringLiteral("农合病种对码上传:1001")} : QStringList{});
    }
}

}  // namespace
}  // namespace kv::test
