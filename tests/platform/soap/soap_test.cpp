/*
 * Exercises the SOAP layer in three layers: envelope building and parsing on their own, the HTTP
 * client's address handling and failures, and whole calls against an in-process loopback service
 * whose replies each test sets. Failures surface as kv::Error, and errorNumberOf turns a throwing
 * call into its error number. Several tests get a refused connection by starting a loopback
 * service and letting it go out of scope. The last tests check what the client records of each
 * exchange: how often the request was sent, whether it reached the service, and whether an error
 * proves the call unsent.
 */
#include "platform/core/error.h"
#include "platform/soap/envelope.h"
#include "platform/soap/http_client.h"
#include "platform/soap/loopback_service.h"
#include "support/gone_after_one_request.h"

#include <QThread>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

using kv::Variant;
using namespace kv::soap;

namespace {

// Runs f and returns the number of the kv::Error it throws, or 0 when it returns normally; any
// other exception passes on to the test.
long errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const kv::Error& e) {
        return e.number();
    }
    return 0;
}

// Fixture with a fresh loopback service per test and a client aimed at it; the service is declared
// first, so it is built before the client reads its address.
class SoapLoopback : public ::testing::Test {
protected:
    LoopbackService service;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(service.address().toString());
};

}  // namespace

// The text mixes markup, a bare ampersand, quotes, a CDATA end and CR/LF, so only exact escaping
// brings it back unchanged.
TEST(SoapEnvelope, CallRoundTripKeepsTextsNullsAndOrder) {
    const QString tricky = QStringLiteral("<params>a & b \"c\" 'd' ]]> 中文\r\n\r</params>");
    // Only the first argument is given a name; the others go out under generated names such as
    // arg1, as the last check shows.
    const QByteArray body = buildCall(QStringLiteral("urn:x"), QStringLiteral("ncmsAction"),
                                      {QStringLiteral("ver")},
                                      {QStringLiteral("v1.03"), tricky, Variant::null(), 302});
    const ParsedCall call = parseCall(body);
    EXPECT_EQ(call.method, "ncmsAction");
    EXPECT_EQ(call.serviceNs, "urn:x");
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(call.args[0].toText(), "v1.03");
    EXPECT_EQ(call.args[1].toText(), tricky);
    // A null argument comes back as null, not as an empty text.
    EXPECT_TRUE(call.args[2].isNull());
    EXPECT_EQ(call.args[3].toText(), "302");
    EXPECT_TRUE(body.contains("<ver>v1.03</ver>"));
    EXPECT_TRUE(body.contains("<arg1>"));
}

TEST(SoapEnvelope, ResponseAndFaultParse) {
    EXPECT_EQ(parseResponse(buildResponse("urn:x", "m", QStringLiteral("<a>&</a>"))).result.toText(), "<a>&</a>");
    // Null and a default Variant stay apart after the round trip: one reads back null, the other
    // empty.
    EXPECT_TRUE(parseResponse(buildResponse("urn:x", "m", Variant::null())).result.isNull());
    EXPECT_TRUE(parseResponse(buildResponse("urn:x", "m", Variant())).result.isEmpty());
    const ParsedResponse f = parseResponse(buildFault(QStringLiteral("坏了")));
    EXPECT_TRUE(f.fault);
    EXPECT_EQ(f.faultString, "坏了");
    // Text that isn't XML and XML that isn't a SOAP envelope are both BadReply, not a fault.
    EXPECT_EQ(errorNumberOf([] { parseResponse("not xml"); }), err::BadReply);
    EXPECT_EQ(errorNumberOf([] { parseResponse("<a/>"); }), err::BadReply);
}

TEST(SoapHttpClient, AddressDropsWsdlQuery) {
    // Surrounding spaces are trimmed and a wsdl query is dropped whatever its case; any other
    // query is kept.
    HttpClient c(QStringLiteral(" http://h:81/ncms/services/S?wsdl "));
    EXPECT_EQ(c.endpoint().toString(), "http://h:81/ncms/services/S");
    c.setAddress(QStringLiteral("http://h/s?WSDL"));
    EXPECT_EQ(c.endpoint().toString(), "http://h/s");
    c.setAddress(QStringLiteral("http://h/s?x=1"));
    EXPECT_EQ(c.endpoint().toString(), "http://h/s?x=1");
}

TEST(SoapHttpClient, FailsWithoutAddressOrService) {
    // A default-constructed client has no address, so a call fails as a transport error.
    HttpClient none;
    EXPECT_EQ(errorNumberOf([&] { none.getDiseaseCatalog("H1"); }), err::Transport);
    quint16 port = 0;
    {
        // The block ends the service, leaving a port nothing listens on, so a connection to it is
        // refused.
        LoopbackService gone;
        port = quint16(gone.address().port());
    }
    HttpClient closed(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    closed.setTimeout(3000);
    EXPECT_EQ(errorNumberOf([&] { closed.getDiseaseCatalog("H1"); }), err::Transport);
}

TEST_F(SoapLoopback, NcmsActionCarriesSixArgumentsAndAnswersTheCode) {
    const QString request = QStringLiteral("<?xml version=\"1.0\"?>\r\n<params><hospId>7&amp;</hospId></params>");
    // Six values, among them an integer and a request with an escaped ampersand and CRLF, must
    // each reach the service as the same text and in the same order.
    const Variant reply = client->ncmsAction("v1.03", "H01", "H01", "R9", 302, request);
    EXPECT_TRUE(reply.toText().contains("<status>true</status>"));
    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "ncmsAction");
    ASSERT_EQ(reqs[0].args.size(), 6u);
    const QStringList expected{"v1.03", "H01", "H01", "R9", "302", request};
    // The index is streamed with a failure so the mismatching argument can be told.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reqs[0].args[std::size_t(i)].toText(), expected[i]) << i;
}

TEST_F(SoapLoopback, DefaultRepliesPerBusinessAndMethod) {
    struct Case { int code; const char* contains; };
    // Each business code gets its own default reply from the loopback service; the loop only
    // checks a marker that reply contains.
    const Case cases[] = {{123, "<status>true"}, {124, "<status>true"}, {202, "<personId>"},
                          {405, "删除成功"}, {999, "<status>false"}};
    for (const Case& c : cases)
        EXPECT_TRUE(client->ncmsAction("v1.00", "H", "H", "R", c.code, "<params/>").toText()
                        .contains(QString::fromUtf8(c.contains))) << c.code;
    EXPECT_TRUE(client->uploadDiseaseMatch("H", "<list/>").toText().contains("成功"));
    EXPECT_TRUE(client->getDiseaseCatalog("H").toText().contains("<diseaseName>"));
    // A method the service doesn't know comes back as a SOAP fault, raised as err::Fault.
    EXPECT_EQ(errorNumberOf([&] { client->invoke("noSuchMethod", {}); }), err::Fault);
}

TEST_F(SoapLoopback, ConfiguredRepliesNilFaultAndBrokenHttp) {
    // A reply set for a code replaces that code's default; each step below sets code 302 anew.
    service.setBusinessReply(302, LoopbackService::statusReply("FALSE", "无此住院"));
    EXPECT_TRUE(client->ncmsAction("v", "H", "H", "R", 302, "").toText().contains("无此住院"));

    service.setBusinessReply(302, LoopbackService::Reply::nil());
    // A nil reply reaches the caller as a null Variant, not as an error.
    EXPECT_TRUE(client->ncmsAction("v", "H", "H", "R", 302, "").isNull());

    service.setBusinessReply(302, LoopbackService::Reply::fault("服务忙"));
    try {
        client->ncmsAction("v", "H", "H", "R", 302, "");
        ADD_FAILURE() << "fault not raised";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), err::Fault);
        // The fault string is carried into the error's description.
        EXPECT_TRUE(e.description().contains("服务忙"));
    }

    // An HTTP error status is a transport failure, while a 200 whose body isn't SOAP is a bad
    // reply.
    service.setBusinessReply(302, LoopbackService::Reply::raw(404, {}));
    EXPECT_EQ(errorNumberOf([&] { client->ncmsAction("v", "H", "H", "R", 302, ""); }), err::Transport);

    service.setBusinessReply(302, LoopbackService::Reply::raw(200, "<html>not soap</html>"));
    EXPECT_EQ(errorNumberOf([&] { client->ncmsAction("v", "H", "H", "R", 302, ""); }), err::BadReply);
}

TEST_F(SoapLoopback, HandlerSeesSoapActionAndNamedParameters) {
    // %1 in the SOAP action is replaced by the method name, and the header as sent is quoted.
    client->setSoapAction("urn:ncms#%1");
    // The given names replace the generated element names for this method's arguments.
    client->setParameterNames("getDiseaseCatalog", {"hospitalCode"});
    service.setHandler([](const LoopbackService::Request& r) {
        // Echoes the method and first argument, so the result shows the call went through this
        // handler.
        return LoopbackService::Reply::text(r.method + "|" + r.args.at(0).toText());
    });
    EXPECT_EQ(client->getDiseaseCatalog("H7").toText(), "getDiseaseCatalog|H7");
    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].soapAction, "\"urn:ncms#getDiseaseCatalog\"");
    EXPECT_TRUE(reqs[0].body.contains("<hospitalCode>H7</hospitalCode>"));
}

TEST_F(SoapLoopback, SlowServiceTimesOut) {
    // Both cases answer well after 200 ms: one handler blocks before answering, the other answers
    // with a 1500 ms delay.
    client->setTimeout(200);
    struct Case { const char* what; LoopbackService::Reply reply; };
    const Case cases[] = {{"busy service", LoopbackService::Reply::text("late")},
                          {"late answer", LoopbackService::Reply::text("late").delayed(1500)}};
    for (const Case& c : cases) {
        // Far later than the time-out, so that a busy machine cannot bring the
        // answer in first.
        service.setHandler([&c](const LoopbackService::Request&) {
            // A reply with no delay of its own is held back by sleeping inside the handler,
            // keeping the service busy.
            if (c.reply.delayMs == 0) QThread::msleep(1500);
            return c.reply;
        });
        try {
            client->getDiseaseCatalog("H");
            ADD_FAILURE() << c.what << ": no timeout";
        } catch (const kv::Error& e) {
            EXPECT_EQ(e.number(), err::Transport) << c.what;
            // Callers tell a timeout by this text.
            EXPECT_TRUE(e.description().contains("time out")) << c.what;
        }
    }
}

TEST_F(SoapLoopback, ADroppedConnectionIsATransportFailure) {
    // The service closes the connection instead of answering.
    service.setHandler([](const LoopbackService::Request&) { return LoopbackService::Reply::drop(); });
    EXPECT_EQ(errorNumberOf([&] { client->getDiseaseCatalog("H"); }), err::Transport);
}

// Only a call that never connected proves the service did not see it: its
// trace is closed as not sent.  Every other failure leaves the outcome
// open, whatever its number.
TEST_F(SoapLoopback, OnlyACallThatNeverConnectedProvesItWasNotSent) {
    quint16 closedPort = 0;
    {
        LoopbackService gone;
        closedPort = quint16(gone.address().port());
    }
    struct Case {
        const char* what;
        QString address;  // "" the service
        LoopbackService::Reply reply;
        bool notSent;
    };
    // Only the two cases that never open a connection expect provesNotSent; the drop, timeout,
    // fault and 404 all reached the service.
    const Case cases[] = {
        {"no address", QStringLiteral("-"), LoopbackService::Reply::text("x"), true},
        {"connection refused", QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort), LoopbackService::Reply::text("x"),
         true},
        {"dropped after the request", QString(), LoopbackService::Reply::drop(), false},
        {"timed out", QString(), LoopbackService::Reply::text("late").delayed(1500), false},
        {"fault", QString(), LoopbackService::Reply::fault("服务忙"), false},
        {"HTTP 404", QString(), LoopbackService::Reply::raw(404, {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.setHandler([&c](const LoopbackService::Request&) { return c.reply; });
        // "-" becomes an empty address, giving a client with none.
        HttpClient caller(c.address.isEmpty() ? service.address().toString()
                          : c.address == QStringLiteral("-") ? QString()
                                                              : c.address);
        // 300 ms is well below the 1500 ms delay of the timed-out case.
        caller.setTimeout(300);
        try {
            caller.getDiseaseCatalog("H");
            ADD_FAILURE() << "no failure";
        } catch (const kv::Error& e) {
            // The description is printed on a mismatch to show which error gave the wrong answer.
            EXPECT_EQ(provesNotSent(e), c.notSent) << e.description().toStdString();
        }
    }
}

// An exchange is proved unsent only when none of its attempts reached the
// service.  The service reads the request and goes away before answering:
// the transport sends the request again and that connection is refused.
// The caller meets the same refusal as when the service was never there,
// but this time the service may have acted on the call.
TEST(SoapHttpClient, ARefusalAfterAnAttemptReachedTheServiceDoesNotProveTheCallUnsent) {
    struct Case {
        const char* what;
        bool serviceReadTheRequest;
        bool notSent;
    };
    const Case cases[] = {
        {"the request read, then the resend refused", true, false},
        {"the first connection refused", false, true},
    };
    QStringList texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::test::GoneAfterOneRequest service;
        // A zero port means the helper service did not start, so the case cannot run.
        ASSERT_NE(service.port(), 0);
        quint16 port = service.port();
        // For the refused case the client is aimed at a freshly closed port instead, so
        // GoneAfterOneRequest never sees a connection.
        if (!c.serviceReadTheRequest) {
            LoopbackService gone;
            port = quint16(gone.address().port());
        }
        HttpClient caller(QStringLiteral("http://127.0.0.1:%1/ncms/services/NcmsService").arg(port));
        caller.setTimeout(5000);
        try {
            caller.uploadDiseaseMatch("H", "<list/>");
            ADD_FAILURE() << "no failure";
        } catch (const kv::Error& e) {
            EXPECT_EQ(e.number(), err::Transport);
            EXPECT_EQ(provesNotSent(e), c.notSent) << e.description().toStdString();
            texts << e.description();
        }
        // The helper's own count confirms which case really happened.
        EXPECT_EQ(service.requestsRead(), c.serviceReadTheRequest ? 1 : 0);
        if (c.serviceReadTheRequest) {
            EXPECT_TRUE(service.request().contains("uploadDiseaseMatch"));
        }
    }
    // Both end in the same refusal: only what went before tells them apart.
    ASSERT_EQ(texts.size(), 2);
    // Equal texts with different provesNotSent answers show that the answer does not come from the
    // description alone.
    EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(SoapLoopback, CallsFromAnotherHostThreadWork) {
    QString reply;
    std::thread t([&] {
        // The client is built and used entirely on a plain std::thread, which starts no Qt event
        // loop of its own.
        HttpClient own(service.address().toString());
        reply = own.ncmsAction("v1.00", "H", "H", "R", 405, "<params/>").toText();
    });
    // Joining before the check makes the write to reply visible here.
    t.join();
    EXPECT_TRUE(reply.contains("删除成功"));
}

// The transport tells its caller what an exchange sent: the service that
// acts on a request and loses its answer is sent the request again by Qt,
// and what comes back is the resend's answer.  A service killed once it
// read the request refuses the resend: the request reached it all the same.
TEST(SoapHttpClient, TheExchangeTellsARequestSentAgainAndOneThatReachedTheService) {
    // What the service does with the first request: answer it, drop the connection, vanish, or
    // never exist at all.
    enum class Service { Answers, LosesTheFirstAnswer, KilledOnTheFirst, NeverThere };
    struct Case {
        const char* what;
        Service service;
        int sends;
        bool reached;
        bool answered;  // else the call raised
        bool notSent;   // the error proves nothing left this machine
    };
    const Case cases[] = {
        {"answered at once", Service::Answers, 1, true, true, false},
        {"the first answer lost, the resend answered", Service::LosesTheFirstAnswer, 2, true, true, false},
        {"killed after reading the request, the resend refused", Service::KilledOnTheFirst, 1, true, false, false},
        {"the first connection refused", Service::NeverThere, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackService service;
        // Atomic since the handler writes it and the test reads it after the call.
        std::atomic<int> seen = 0;  // requests the service read
        service.setHandler([&](const LoopbackService::Request&) {
            const int n = ++seen;
            // Only the first request misbehaves; later ones are answered with their arrival
            // number, so the reply shows which send answered.
            if (n == 1 && c.service == Service::LosesTheFirstAnswer) return LoopbackService::Reply::drop();
            if (n == 1 && c.service == Service::KilledOnTheFirst) return LoopbackService::Reply::gone();
            return LoopbackService::Reply::text(QStringLiteral("第%1次").arg(n));
        });
        QString address = service.address().toString();
        if (c.service == Service::NeverThere) {
            LoopbackService gone;
            address = gone.address().toString();
        }
        HttpClient caller(address);
        caller.setTimeout(5000);
        EXPECT_EQ(caller.lastExchange().sends, 0);  // nothing called yet
        try {
            const QString reply = caller.ncmsAction("v1.00", "H", "H", "R", 405, "<params/>").toText();
            EXPECT_TRUE(c.answered);
            EXPECT_EQ(reply, QStringLiteral("第%1次").arg(c.sends));  // the last request's answer
        } catch (const kv::Error& e) {
            EXPECT_FALSE(c.answered) << e.description().toStdString();
            EXPECT_EQ(provesNotSent(e), c.notSent);
        }
        const Exchange x = caller.lastExchange();
        EXPECT_EQ(x.sends, c.sends);
        EXPECT_EQ(x.reached, c.reached);
        // resent() holds exactly when the request went out more than once.
        EXPECT_EQ(x.resent(), c.sends > 1);
        EXPECT_EQ(seen.load(), c.service == Service::NeverThere ? 0 : c.sends);
        // The next call through the same client is an exchange of its own.
        if (c.service != Service::Answers) continue;
        caller.ncmsAction("v1.00", "H", "H", "R", 405, "<params/>");
        EXPECT_EQ(caller.lastExchange().sends, 1);
    }
}
