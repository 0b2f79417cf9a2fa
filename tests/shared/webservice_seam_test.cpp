// The way the web-service client comes in: handed in per thread by the host,
// replaced, cleared; and what each kind of failure of the service looks like
// to a caller of the business call, against the simulated rural service.
#include "shared/webservice.h"

#include "platform/core/error.h"
#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "platform/soap/loopback_service.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "support/test_support.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace kv;
using ruralsim::RuralService;

namespace {

// Each test gets temporary settings, a log folder registered as the business log's folder, its own
// simulated service, and a fixed log date, so the log file name is known before any call.
class Seam : public ::testing::Test {
protected:
    test::TempSettings settings;
    QTemporaryDir logDir;
    RuralService rural;
    // The request every upload sends: one list row whose name field carries non-ASCII text, so
    // every test also exercises the text encoding on the way to the service.
    const QString input = MakeXML("type^id^name^NHCode", "5^101^阿莫西林胶囊^N01", true);
    // Sentinel reply text: a failing call must leave it as it is, which each failure path checks.
    QString output = QStringLiteral("unchanged");

    void SetUp() override {
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), logDir.path());
        // The pinned date gives the log file its name, the one that log() and upload() open or
        // delete.
        businesslog::setDateSource([] { return QDate(2026, 12, 14); });
        gstr医院编码 = QStringLiteral("HOSP001");
        gstr区域代码 = QStringLiteral("100000");
    }
    void TearDown() override {
        // Clearing the client keeps a client handed in by one test from being seen by the next
        // test run on the same thread.
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        businesslog::setDateSource({});
    }
    // The default time-out of 30000 ms is what every call gets unless a case asks for a shorter
    // one.
    static soap::ClientPtr clientFor(const QUrl& address, int timeoutMs = 30000) {
        auto c = std::make_shared<soap::HttpClient>(address.toString());
        c->setTimeout(timeoutMs);
        return c;
    }
    // The whole text of the day's log, or an empty string when no file was written, so "nothing
    // logged" and "empty log" compare the same.
    QString log() const {
        QFile f(logDir.filePath(QStringLiteral("2026-12-14.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The log expected when a call fails after its first two entries: the heading with code 123
    // and its label, then the input label and the input itself, each ended by CR LF.
    QString firstTwoEntries() const {
        return QStringLiteral("执行业务:123  上传匹配\r\n入参:\r\n") + input + QStringLiteral("\r\n");
    }
    // Business 123 as the item-matching save sends it: its result, or the
    // error it raised (number and text).
    struct Outcome {
        bool raised = false;
        long number = 0;
        QString text;
        bool result = false;
    };
    // Runs business 123 from a clean state. It deletes the day's log and resets the sentinel, so
    // each step of a loop sees only its own log and reply. An Error thrown is caught and recorded,
    // not allowed to fail the test.
    Outcome upload() {
        QFile::remove(logDir.filePath(QStringLiteral("2026-12-14.log")));
        output = QStringLiteral("unchanged");
        Outcome o;
        try {
            o.result = ExecuteBusiness(123, input, output, QStringLiteral("上传匹配"));
        } catch (const Error& e) {
            o.raised = true;
            o.number = e.number();
            o.text = e.description();
        }
        return o;
    }
};

// Returns a local port with no listener: the probe listens on a free port and closes it when it
// goes out of scope, so a later connect to that port is refused.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

// Hands in no client, then one for rural, then one for another service, then none again. Each step
// checks whether the call raised and which service's journal grew.
TEST_F(Seam, TheClientHandedInDecidesWhereCallsGo) {
    RuralService other;
    struct Step { const char* what; soap::ClientPtr client; bool raised; RuralService* reached; };
    const Step steps[] = {
        {"nothing handed in", nullptr, true, nullptr},
        {"handed in", clientFor(rural.address()), false, &rural},
        {"replaced by another", clientFor(other.address()), false, &other},
        {"cleared", nullptr, true, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Journal sizes taken before the call, so growth of exactly one shows which service the
        // call reached.
        const std::size_t before[] = {rural.journal().size(), other.journal().size()};
        SetSoapClient(s.client);
        const Outcome o = upload();
        EXPECT_EQ(o.raised, s.raised) << o.text.toStdString();
        const std::size_t after[] = {rural.journal().size(), other.journal().size()};
        // The service expected to be reached must grow by 1 and the other by 0; with no client,
        // neither grows.
        EXPECT_EQ(after[0] - before[0], s.reached == &rural ? 1u : 0u);
        EXPECT_EQ(after[1] - before[1], s.reached == &other ? 1u : 0u);
        if (s.raised) {
            // The caller's failure path: error 91, the reply untouched, only
            // the first two log entries written.
            EXPECT_EQ(o.number, 91);
            EXPECT_EQ(output, "unchanged");
            EXPECT_EQ(log(), firstTwoEntries());
        } else {
            EXPECT_TRUE(o.result);
            EXPECT_TRUE(output.contains(QStringLiteral("成功上传：1")));
        }
    }
}

TEST_F(Seam, AClientHandedInOnOneThreadIsNotSeenOnAnother) {
    SetSoapClient(clientFor(rural.address()));
    // Starts non-null, so a null read on the other thread shows that thread saw no client, not
    // that the variable was never written.
    soap::ClientPtr seenThere = std::make_shared<soap::HttpClient>();
    soap::ClientPtr handedThere = clientFor(rural.address());
    std::thread t([&] {
        // Read on the new thread after the main thread set a client; expecting null here means the
        // variable is kept per thread.
        seenThere = gobjSoapClient;
        SetSoapClient(handedThere);
    });
    t.join();
    EXPECT_EQ(seenThere, nullptr);
    // The main thread's client is still its own and not null: SetSoapClient on the other thread
    // did not replace it.
    EXPECT_NE(gobjSoapClient, handedThere);
    EXPECT_NE(gobjSoapClient, nullptr);
}

// Each case sets the service's failure switch for business 123, or points the client at a closed
// port. It then checks whether the call raised, the error number, part of its text, and the log.
TEST_F(Seam, EveryFailureOfTheServiceReachesTheCaller) {
    struct Case {
        const char* what;
        const char* kind;  // failure switch of business 123; "" none
        bool closed;       // the address is a closed port
        bool raised;
        long number;
        const char* text;  // part of the error's text
        bool result;
    };
    // Time-outs and dropped or refused connections raise the transport error, and faults raise the
    // fault error. Non-XML replies and replies with no status raise 91. A status of "false" in
    // either case returns false, and an empty status counts as accepted.
    const Case cases[] = {
        {"timeout", "delay", false, true, soap::err::Transport, "time out", false},
        {"soap fault", "fault", false, true, soap::err::Fault, "模拟服务故障", false},
        {"non-xml reply", "nonxml", false, true, 91, "返回数据不是 XML", false},
        {"no status", "missing", false, true, 91, "status", false},
        {"connection dropped", "stopped", false, true, soap::err::Transport, "", false},
        {"refused connection", "", true, true, soap::err::Transport, "", false},
        {"status false", "false", false, false, 0, nullptr, false},
        {"status FALSE", "FALSE", false, false, 0, nullptr, false},
        {"empty status", "empty", false, false, 0, nullptr, true},
        {"accepted", "", false, false, 0, nullptr, true},
    };
    // The closed port is chosen once, before the loop, and shared by any case that needs it.
    const quint16 closed = closedPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Switches left by the previous case are cleared, so only this case's failure applies.
        rural.clearSwitches();
        if (*c.kind) rural.setSwitch(QStringLiteral("123"), QString::fromUtf8(c.kind), 5000);
        const QUrl address = c.closed ? QUrl(QStringLiteral("http://127.0.0.1:%1/ncms").arg(closed)) : rural.address();
        // Only the late answer meets a short time-out: every other call has
        // the client's own, however busy the machine.
        SetSoapClient(clientFor(address, QLatin1String(c.kind) == QLatin1String("delay") ? 400 : 30000));
        const Outcome o = upload();
        // ASSERT, so a wrong raise stops this case before its error fields are compared.
        ASSERT_EQ(o.raised, c.raised) << o.text.toStdString();
        if (c.raised) {
            EXPECT_EQ(o.number, c.number) << o.text.toStdString();
            // An empty expected text is contained in any string, so cases with "" check only the
            // number.
            EXPECT_TRUE(o.text.contains(QString::fromUtf8(c.text))) << o.text.toStdString();
            EXPECT_EQ(output, "unchanged");
            EXPECT_EQ(log(), firstTwoEntries());
        } else {
            EXPECT_EQ(o.result, c.result);
            // When a result is returned, the log ends with the completion label followed by 48
            // dashes and CR LF.
            EXPECT_TRUE(log().endsWith(QStringLiteral("业务完成:") + QString(48, u'-') + QStringLiteral("\r\n")));
        }
    }
}

TEST_F(Seam, ChineseTextsRoundTripUnchanged) {
    SetSoapClient(clientFor(rural.address()));
    QDomDocument reply;
    EXPECT_TRUE(ExecuteBusiness(123, input, output, QStringLiteral("上传匹配"), &reply));
    // The journal holds the request exactly as sent, so the non-ASCII characters reached the
    // service unaltered.
    EXPECT_EQ(rural.journal().back().request, input);
    const auto items = rural.withState([](ruralsim::State& s) { return s.itemMatches(); });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, QStringLiteral("阿莫西林胶囊"));

    // A person's name and address come back as the scheme keeps them.
    const QString query = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<params>\r\n"
                                         "    <mediNum>NH0001</mediNum>\r\n    <name>陈桂花</name>\r\n</params>");
    // Calls the handed-in client directly with business 202 and the same six arguments
    // ExecuteBusiness sends, to read a person's record back as text.
    const QString text = gobjSoapClient->ncmsAction("v1.03", gstr医院编码, gstr医院编码, gstr区域代码, 202, query).toText();
    QDomDocument persons;
    ASSERT_TRUE(persons.setContent(text));
    EXPECT_EQ(SelectText(persons, "name"), QStringLiteral("陈桂花"));
    EXPECT_EQ(SelectText(persons, "address"), QStringLiteral("沅岚县城关镇东街3号"));
    EXPECT_EQ(rural.journal().back().request, query);
}

// The business call reads the simulated service's replies as it reads those
// of the loopback test service: the same result, "//status" and "//detail".
TEST_F(Seam, TheSimulatedServiceReadsLikeTheLoopbackService) {
    // For each case, the simulated service answers first and its detail is taken. The loopback is
    // then set to answer with the case's status and that detail, and the business call must read
    // both replies alike.
    soap::LoopbackService loopback;
    struct Case { const char* what; int code; QString request; bool result; const char* status; };
    // Single-form request used by the case that cancels an unknown stay.
    const QString stay = MakeXML("hospId", "10014", false);
    const Case cases[] = {
        {"match upload", 123, input, true, "true"},
        {"match removal", 124, MakeXML("type^id", "5^101", true), true, "true"},
        {"cancel of an unknown stay", 302, stay, false, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSoapClient(clientFor(rural.address()));
        QString simulated;
        QDomDocument simDoc;
        EXPECT_EQ(ExecuteBusiness(short(c.code), c.request, simulated, QString(), &simDoc), c.result);
        const QString detail = SelectText(simDoc, "detail");
        // A non-empty detail is needed so the loopback's reply carries a real value to compare.
        EXPECT_FALSE(detail.isEmpty());

        // Programs the loopback to answer this business code with the case's status and the
        // simulated service's detail.
        loopback.setBusinessReply(c.code, soap::LoopbackService::statusReply(QString::fromUtf8(c.status), detail));
        SetSoapClient(clientFor(loopback.address()));
        QString looped;
        QDomDocument loopDoc;
        EXPECT_EQ(ExecuteBusiness(short(c.code), c.request, looped, QString(), &loopDoc), c.result);
        EXPECT_EQ(SelectText(loopDoc, "status"), SelectText(simDoc, "status"));
        EXPECT_EQ(SelectText(loopDoc, "detail"), detail);
    }
}

TEST(ReplyPaths, ChildPathAndAnyDepthLookupsReadAnIdentityReply) {
    const QString reply = QStringLiteral(
        "<zuvo><detail>找到参合人员：2</detail><list>"
        "<bean><personId>P1</personId><name>刘大山</name><status>1</status></bean>"
        "<bean><personId>P2</personId><name>陈桂花</name><status>0</status><x><status>9</status></x></bean>"
        "</list><list><bean><status>2</status></bean></list></zuvo>");
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(reply));
    struct Case { const char* path; QStringList texts; };
    // From a document, the path's first step must match the root element. Each step follows only
    // direct children, so the status inside x is left out. A path that starts below the root, or
    // names another root, yields nothing.
    const Case cases[] = {
        {"zuvo/list/bean/status", {"1", "0", "2"}},  // not the one inside x
        {"zuvo/list/bean/name", {"刘大山", "陈桂花"}},
        {"list/bean/status", {}},                    // relative to the document: the root is zuvo
        {"zuvo/detail", {"找到参合人员：2"}},
        {"result/list/bean/status", {}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const QDomElement& e : SelectPath(doc, QString::fromUtf8(c.path))) got << e.text();
        EXPECT_EQ(got, c.texts) << c.path;
    }
    QStringList names;
    // SelectElements finds elements of one name at any depth, in document order.
    for (const QDomElement& e : SelectElements(doc, QStringLiteral("name"))) names << e.text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("刘大山"), QStringLiteral("陈桂花")}));
    // From an element the path starts at its children.
    EXPECT_EQ(SelectPath(doc.documentElement(), QStringLiteral("list/bean/personId")).size(), 2u);
}
