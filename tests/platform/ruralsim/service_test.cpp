// The simulated rural-scheme service: each business code and method answers
// as its state says, the journal holds what was sent, the failure switches
// change the answer and nothing else, and its state stays its own.
#include "platform/core/error.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"

#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::ruralsim;

namespace {

// Requests begin with this declaration and a CR LF, so the journal test can compare a request
// exactly as it was sent.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

QString params(const QString& body) { return kDecl + QStringLiteral("<params>\r\n") + body + QStringLiteral("\r\n</params>"); }
// Each row becomes one bean inside list inside params; an empty row list gives an empty list
// element, as the 124 call after the switch loop sends.
QString beans(const QStringList& rows) {
    QString list = QStringLiteral("<list>\r\n");
    for (const QString& r : rows) list += QStringLiteral("  <bean>") + r + QStringLiteral("</bean>\r\n");
    return params(list + QStringLiteral("</list>"));
}
// The value is inserted unescaped, which the journal test uses to build a request that is not
// well-formed XML.
QString el(const QString& name, const QString& value) { return QStringLiteral("<%1>%2</%1>").arg(name, value); }

QDomDocument load(const QString& xml) {
    QDomDocument d;
    EXPECT_TRUE(d.setContent(xml)) << xml.toStdString();
    return d;
}
QString first(const QDomDocument& d, const QString& name) {
    const QDomNodeList l = d.elementsByTagName(name);
    return l.isEmpty() ? QStringLiteral("<none>") : l.at(0).toElement().text();
}

class Rural : public ::testing::Test {
protected:
    // Declared before client, so it is constructed first and its address is ready when client is
    // built from it; each test gets a fresh service.
    RuralService service;
    soap::HttpClient client{service.address().toString()};

    // Hospital codes H001 twice and region 100000 fill the other ncmsAction arguments; the reply
    // text is parsed, and the test fails if it is not XML.
    QDomDocument call(int code, const QString& request, const QString& version = QStringLiteral("v1.00")) {
        return load(client.ncmsAction(version, "H001", "H001", "100000", code, request).toText());
    }
};

}  // namespace

TEST_F(Rural, IdentityQueryFindsOneSeveralOrNone) {
    struct Case { const char* mediNum; const char* name; QStringList personIds; };
    const Case cases[] = {
        {"K1001", "张三", {"YB1001"}},
        {"NH0001", "", {"NH000101", "NH000102", "NH000103"}},
        {"NH0001", "刘", {"NH000101", "NH000103"}},
        {"NH0001", "陈桂花", {"NH000102"}},
        {"K9999", "张三", {}},
        {"K1001", "李四", {}},
    };
    // The second to fourth cases share one medical number: an empty name returns every person
    // under it, and a name narrows them, with 刘 keeping two of the three.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediNum);
        // Code 202 is sent as v1.03 here and under the default v1.00 below; both versions answer.
        const QDomDocument d = call(202, params(el("mediNum", c.mediNum) + el("name", QString::fromUtf8(c.name))),
                                    QStringLiteral("v1.03"));
        const QDomNodeList ids = d.elementsByTagName("personId");
        QStringList got;
        for (int i = 0; i < ids.size(); ++i) got << ids.at(i).toElement().text();
        EXPECT_EQ(got, c.personIds);
        // name and status stand only inside zuvo/list/bean, one per person.
        const QDomNodeList statuses = d.elementsByTagName("status");
        EXPECT_EQ(statuses.size(), c.personIds.size());
        // status sits three levels below zuvo, through bean and list.
        for (int i = 0; i < statuses.size(); ++i)
            EXPECT_EQ(statuses.at(i).parentNode().parentNode().parentNode().toElement().tagName(), "zuvo");
        // Only persons carry a name element, so the request's own name is not echoed back.
        EXPECT_EQ(d.elementsByTagName("name").size(), c.personIds.size());
    }
    const QDomDocument one = call(202, params(el("mediNum", "K1004") + el("name", "赵六")));
    EXPECT_EQ(first(one, "status"), "0");  // 赵六's membership is suspended
    EXPECT_EQ(first(one, "address"), "海淀区中关村9号");
}

TEST_F(Rural, StaysAndFeeDetailsFollowTheirState) {
    struct Step { int code; QString request; const char* status; const char* detail; };
    const QString stay = el("hospId", "10014");
    auto fee = [](const char* id, const char* amount) {
        return el("hospId", "10014") + el("detailId", id) + el("mediName", "青霉素") + el("amount", amount);
    };
    // Steps run in order against one service, and each depends on the state the earlier ones left.
    // Settling before admission fails, a second admission is refused, and a bean without detailId
    // rejects its upload.
    const Step steps[] = {
        {402, params(stay), "false", "没有该住院登记信息"},
        {401, params(stay + el("mediNum", "K1004") + el("personId", "YB1004") + el("name", "赵六")), "true", "入院登记成功"},
        {401, params(stay), "false", "该住院已经登记：10014"},
        {404, beans({fee("1214090000", "12.50"), fee("1214090001", "7.25"), fee("1214090002", "0.25")}), "true", "成功上传：3"},
        {404, beans({el("hospId", "10014") + el("mediName", "无号")}), "false", "明细缺少 hospId 或 detailId"},
        {402, params(stay), "true", "虚拟结算成功"},
        {405, beans({el("hospId", "10014") + el("detailId", "1214090001")}), "true", "删除成功"},
        {405, beans({el("hospId", "10014") + el("detailId", "all")}), "true", "删除成功"},
        {405, beans({el("hospId", "10014") + el("detailId", "all")}), "false", "没有相关明细"},
        {406, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n   <params>\r\n   ") + stay +
                  QStringLiteral("\r\n   </params>"), "true", "成功"},
        {403, params(stay), "true", "撤销成功"},
        {403, params(stay), "false", "没有该住院登记信息"},
        {302, params(stay), "false", "没有该住院登记信息"},
        {999, params(stay), "false", "不支持的业务：999"},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " code " << s.code);
        const QDomDocument d = call(s.code, s.request);
        EXPECT_EQ(first(d, "status"), QString::fromUtf8(s.status));
        EXPECT_EQ(first(d, "detail"), QString::fromUtf8(s.detail));
        // A successful 402 settles the three uploaded fees, 12.50 + 7.25 + 0.25 = 20.00, and
        // counts one settlement on the stay.
        if (s.code == 402 && QString::fromUtf8(s.status) == "true") {
            EXPECT_EQ(first(d, "totalFee"), "20.00");
            EXPECT_EQ(service.withState([](State& st) { return st.stay("10014")->settlements; }), 1);
        }
        // i is incremented inside the trace before the step runs, so i == 7 is step 6, the first
        // 405. That step removed 1214090001 and leaves the other two in upload order.
        if (s.code == 405 && i == 7) {
            const auto left = service.withState([](State& st) { return st.feeDetails("10014"); });
            ASSERT_EQ(left.size(), 2u);
            EXPECT_EQ(left[0].detailId, "1214090000");
            EXPECT_EQ(left[1].detailId, "1214090002");
        }
    }
    // The 403 cancellation left no stay behind.
    EXPECT_TRUE(service.withState([](State& st) { return st.stays(); }).empty());
}

TEST_F(Rural, MatchesAndCataloguesAreRecorded) {
    auto item = [](const char* type, const char* id, const char* name, const char* code) {
        return el("type", type) + el("id", id) + el("name", QString::fromUtf8(name)) + el("NHCode", code);
    };
    EXPECT_EQ(first(call(123, beans({item("5", "101", "阿莫西林胶囊", "N01"), item("4", "7", "纱布", "N02")})), "detail"),
              "成功上传：2");
    // The cancel lists id 7, which exists, and id 8, which does not, so only one is counted and
    // the amoxicillin match alone remains.
    EXPECT_EQ(first(call(124, beans({el("type", "4") + el("id", "7"), el("type", "4") + el("id", "8")})), "detail"),
              "成功取消：1");
    const auto items = service.withState([](State& s) { return s.itemMatches(); });
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "阿莫西林胶囊");
    EXPECT_EQ(items[0].nhCode, "N01");

    // CDATA carries the name raw, so the stored name keeps its < literally.
    const QString catalogue = kDecl + QStringLiteral("<params>\r\n<list>\r\n    <bean>\r\n        <id>1</id>\r\n"
                                                     "        <name><![CDATA[伤寒 <甲>]]></name>\r\n"
                                                     "        <NHCode><![CDATA[A01]]></NHCode>\r\n    </bean>\r\n"
                                                     "</list>\r\n</params>\r\n");
    EXPECT_EQ(first(call(126, catalogue), "detail"), "成功上传：1");
    const auto received = service.withState([](State& s) { return s.receivedCatalogue(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "伤寒 <甲>");

    auto nhppb2 = [](const char* his, const char* name, const char* icd) {
        return QStringLiteral("    <Nhppb2>\r\n        <id>\r\n            <orgcode>H001</orgcode>\r\n"
                              "            <hicd10>%1</hicd10>\r\n        </id>\r\n        <hicdname>%2</hicdname>\r\n"
                              "        <icdcode>%3</icdcode>\r\n        <auditing>0</auditing>\r\n    </Nhppb2>\r\n")
            .arg(his, QString::fromUtf8(name), icd);
    };
    const QString up = kDecl + QStringLiteral("<list>\r\n") + nhppb2("A01.001", "伤寒", "A01") +
                       nhppb2("J00.x01", "感冒", "J00") + QStringLiteral("</list>");
    // Disease matches go through their own methods with a bare list and no params wrapper;
    // cancelling J00.x01 leaves A01.001, still under orgcode H001.
    EXPECT_EQ(first(load(client.uploadDiseaseMatch("H001", up).toText()), "detail"), "成功上传：2");
    const QString down = kDecl + QStringLiteral("<list>\r\n") + nhppb2("J00.x01", "感冒", "J00") + QStringLiteral("</list>");
    EXPECT_EQ(first(load(client.cancelUploadDiseaseMatch("H001", down).toText()), "detail"), "成功上传：1");
    const auto matches = service.withState([](State& s) { return s.diseaseMatches(); });
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].hicd10, "A01.001");
    EXPECT_EQ(matches[0].orgCode, "H001");
    EXPECT_EQ(matches[0].icdCode, "A01");

    // setCatalogue fixes the catalogue directly, and the reply lists it in the order set, so entry
    // 1 is B02.
    service.withState([](State& s) { s.setCatalogue({{"A01", "伤寒", "SH"}, {"B02", "带状疱疹", "DZPZ"}}); });
    const QDomDocument cat = load(client.getDiseaseCatalog("H001").toText());
    const QDomNodeList ids = cat.elementsByTagName("diseaseId");
    const QDomNodeList names = cat.elementsByTagName("diseaseName");
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(ids.at(1).toElement().text(), "B02");
    EXPECT_EQ(names.at(1).toElement().text(), "带状疱疹");
}

TEST_F(Rural, JournalHoldsTheExactRequestsAndWhetherTheyParsed) {
    const QString good = params(el("mediNum", "K1001") + el("name", "张三"));
    // Callers write values unescaped: a name holding "<" is no XML.
    const QString broken = params(el("hospId", "1<2"));
    // These are four calls by three methods, journalled in order; the fields checked below come
    // from the arguments that call passes.
    call(202, good, QStringLiteral("v1.03"));
    const QDomDocument refused = call(403, broken);
    // A request that does not parse is still answered, with a reply saying so, and it is
    // journalled with wellFormed false.
    EXPECT_EQ(first(refused, "detail"), "请求不是合法的 XML");
    client.uploadDiseaseMatch("H009", "<list/>");
    client.getDiseaseCatalog("H010");

    const auto j = service.journal();
    ASSERT_EQ(j.size(), 4u);
    EXPECT_EQ(j[0].method, "ncmsAction");
    EXPECT_EQ(j[0].code, 202);
    EXPECT_EQ(j[0].version, "v1.03");
    EXPECT_EQ(j[0].hospitalCode, "H001");
    EXPECT_EQ(j[0].hospitalCode2, "H001");
    EXPECT_EQ(j[0].regionCode, "100000");
    EXPECT_EQ(j[0].request, good);  // CR LF and Chinese as sent
    EXPECT_TRUE(j[0].wellFormed);
    EXPECT_EQ(j[1].code, 403);
    EXPECT_EQ(j[1].version, "v1.00");
    EXPECT_EQ(j[1].request, broken);
    EXPECT_FALSE(j[1].wellFormed);
    EXPECT_EQ(j[2].method, "uploadDiseaseMatch");
    // Methods other than ncmsAction have no business code and journal -1.
    EXPECT_EQ(j[2].code, -1);
    EXPECT_EQ(j[2].hospitalCode, "H009");
    EXPECT_EQ(j[2].request, "<list/>");
    EXPECT_EQ(j[3].method, "getDiseaseCatalog");
    EXPECT_EQ(j[3].hospitalCode, "H010");
}

TEST_F(Rural, FailureSwitchesChangeTheAnswerAndNothingElse) {
    struct Case { const char* kind; const char* status; long error; const char* text; };
    const Case cases[] = {
        {"false", "false", 0, nullptr},   {"FALSE", "FALSE", 0, nullptr},
        {"empty", "", 0, nullptr},        {"missing", "<none>", 0, nullptr},
        {"refuse", "true", 0, nullptr},   {"fault", nullptr, soap::err::Fault, "模拟服务故障"},
        {"delay", nullptr, soap::err::Transport, "time out"},
        {"nonxml", nullptr, 0, nullptr},  {"stopped", nullptr, soap::err::Transport, nullptr},
    };
    const QString request = beans({el("type", "5") + el("id", "1") + el("name", "x") + el("NHCode", "N")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Only the late answer meets a short time-out: every other call has
        // the client's own, however busy the machine.
        const bool late = QLatin1String(c.kind) == QLatin1String("delay");
        // 300 ms lets only the delay case time out; 30000 keeps a slow machine from failing the
        // others.
        client.setTimeout(late ? 300 : 30000);
        service.setSwitch("123", QString::fromUtf8(c.kind), 5000);
        try {
            const QString reply = client.ncmsAction("v1.03", "H", "H", "R", 123, request).toText();
            // A reply arriving where an error was expected fails here; a case that expects an
            // error passes only through the catch.
            ASSERT_EQ(c.error, 0) << "no error raised";
            // nonxml answers with text that is not XML, so that reply is checked only to fail
            // parsing.
            if (QLatin1String(c.kind) == QLatin1String("nonxml")) {
                EXPECT_FALSE(QDomDocument().setContent(reply));
            } else {
                const QDomDocument d = load(reply);
                // The answering switches give a status spelled as in the table (false, FALSE,
                // empty, absent, or true for refuse), and none of them reports 成功.
                EXPECT_EQ(first(d, "status"), QString::fromUtf8(c.status));
                EXPECT_FALSE(first(d, "detail").contains("成功"));
            }
        } catch (const Error& e) {
            // Only fault, delay and stopped raise: fault with the service's text, and the other
            // two as transport errors.
            EXPECT_EQ(e.number(), c.error) << e.description().toStdString();
            if (c.text) {
                EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.text))) << e.description().toStdString();
            }
        }
        // Only a late answer did the work; every other switch left the state alone.
        const auto items = service.withState([](State& s) { return s.itemMatches(); });
        // The delayed call still stored its match although the client gave up, so exactly one
        // match is present then. Removing it afterwards gives the next case an empty state.
        EXPECT_EQ(items.size(), QLatin1String(c.kind) == QLatin1String("delay") ? 1u : 0u);
        service.withState([](State& s) { s.removeItemMatch("5", "1"); });
    }
    // A switch of one code leaves the others alone; a method's and "*" reach theirs.
    EXPECT_EQ(first(call(124, beans({})), "status"), "true");
    service.clearSwitches();
    // A method name keys the switch for a call that has no business code.
    service.setSwitch("getDiseaseCatalog", "FALSE");
    EXPECT_EQ(first(load(client.getDiseaseCatalog("H").toText()), "status"), "FALSE");
    EXPECT_EQ(first(call(202, params(el("mediNum", "K1001"))), "personId"), "YB1001");
    service.setSwitch("*", "false");
    EXPECT_EQ(first(call(202, params(el("mediNum", "K1001"))), "personId"), "<none>");
    // With both * and 202 set, the 202 call answers as refuse.
    service.setSwitch("202", "refuse");
    EXPECT_EQ(first(call(202, params(el("mediNum", "K1001"))), "detail"), "模拟拒绝");
    // Each switched call is journalled with the switch that answered it.
    const auto j = service.journal();
    for (const Case& c : cases) {
        // outcome names the switch that answered, so every case's kind appears on some 123 entry.
        const bool noted = std::any_of(j.begin(), j.end(), [&](const JournalEntry& e) {
            return e.code == 123 && e.outcome.contains(QString::fromUtf8(c.kind));
        });
        EXPECT_TRUE(noted) << c.kind;
    }
    EXPECT_TRUE(j.back().outcome.contains("refuse"));
}

TEST(RuralServices, TwoServicesKeepApart) {
    RuralService a, b;
    // Each service listens on its own port.
    EXPECT_NE(a.address().port(), b.address().port());
    soap::HttpClient ca(a.address().toString()), cb(b.address().toString());
    const QString reg = QStringLiteral("<params><hospId>77</hospId></params>");
    EXPECT_TRUE(ca.ncmsAction("v1.00", "H", "H", "R", 401, reg).toText().contains("入院登记成功"));
    // A stay registered at a is unknown to b, and b's switch leaves a's answers alone.
    EXPECT_TRUE(cb.ncmsAction("v1.00", "H", "H", "R", 403, reg).toText().contains("没有该住院登记信息"));
    b.setSwitch("401", "fault");
    EXPECT_TRUE(ca.ncmsAction("v1.00", "H", "H", "R", 403, reg).toText().contains("撤销成功"));
    // a journalled its 401 and 403, and b only its 403; setting b's switch added no entry.
    EXPECT_EQ(a.journal().size(), 2u);
    EXPECT_EQ(b.journal().size(), 1u);
}

TEST(RuralServices, AFileKeepsTheStateAcrossRunsAndPeersSeeIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath("rural.db");
    quint16 port = 0;
    {
        // The service keeps its state in the file, so a State opened on the same file acts as a
        // peer, and the running service obeys that peer's switch on its next call.
        RuralService s(file);
        port = quint16(s.address().port());
        soap::HttpClient c(s.address().toString());
        c.ncmsAction("v1.00", "H", "H", "R", 401, QStringLiteral("<params><hospId>88</hospId></params>"));
        // Another program (kvhost rural fail) switches the running service.
        State peer(file);
        peer.setSwitch({"403", "FALSE", 0});
        EXPECT_TRUE(c.ncmsAction("v1.00", "H", "H", "R", 403, QStringLiteral("<params><hospId>88</hospId></params>"))
                        .toText().contains("<status>FALSE</status>"));
    }
    // Stopped with its owner: the port refuses.
    soap::HttpClient closed(QStringLiteral("http://127.0.0.1:%1/ncms/services/NcmsService").arg(port));
    closed.setTimeout(3000);
    // The service stopped when s left scope, so a call to its old port raises Error within the
    // 3-second time-out.
    EXPECT_THROW(closed.getDiseaseCatalog("H"), Error);

    // It holds names and identity-card numbers: the owner's only.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // No group or other permission bit may be set on the file.
    EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions());

    // A new service on the same file finds stay 88 and both journalled calls; reset empties both
    // and brings back the 7 seeded persons.
    RuralService again(file);
    EXPECT_TRUE(again.withState([](State& s) { return s.stay("88").has_value(); }));
    EXPECT_EQ(again.journal().size(), 2u);
    again.reset();
    EXPECT_TRUE(again.journal().empty());
    EXPECT_FALSE(again.withState([](State& s) { return s.stay("88").has_value(); }));
    EXPECT_EQ(again.withState([](State& s) { return s.persons().size(); }), 7u);
}

TEST(RuralServices, AnswersTheFetchOfItsAddress) {
    RuralService s;
    QNetworkAccessManager nam;
    QUrl url = s.address();
    url.setQuery(QStringLiteral("wsdl"));
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The wsdl query is a plain GET waited for in a local event loop; it is answered with status
    // 200 and a definitions document, and it is not journalled.
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(reply->readAll().contains("definitions"));
    reply->deleteLater();
    EXPECT_TRUE(s.journal().empty());
}

// The switches that let the call act and lose its answer, once each: "lost"
// closes the connection (the client sends the POST again, and the resend
// is answered as any call: a 405 finds nothing left), "killed" stops the
// service (the resend is refused) until it is restarted.
TEST_F(Rural, ACallCarriedOutWhoseAnswerIsLostOrWhoseServiceIsKilled) {
    struct Case {
        const char* kind;
        long journalled;   // 405 calls the service journalled
        const char* detail;  // what the client is answered ("" it raises)
    };
    // In the lost case the 405 is carried out, its connection closes and the client resends; the
    // resend finds nothing, so two 405s are journalled and the answer is false. In the killed case
    // the service stops after acting and the resend is refused and raises, so one 405 is
    // journalled.
    const Case cases[] = {
        {"lost", 2, "没有相关明细"},
        {"killed", 1, ""},
    };
    const QString detail = beans({el("hospId", "10014") + el("detailId", "D1")});
    const QString clear = beans({el("hospId", "10014") + el("detailId", "all")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts from reset state and uploads D1 for the 405 to delete.
        service.reset();
        ASSERT_EQ(first(call(404, detail), "status"), "true");
        service.setSwitch("405", QString::fromUtf8(c.kind));
        client.setTimeout(5000);
        try {
            const QDomDocument d = call(405, clear);
            EXPECT_EQ(first(d, "status"), "false");
            EXPECT_EQ(first(d, "detail"), QString::fromUtf8(c.detail));
            // The client sent the POST twice: once for the lost answer and once for the answered
            // resend.
            EXPECT_EQ(client.lastExchange().sends, 2);
        } catch (const Error& e) {
            // Only the killed case, whose detail is empty, may raise.
            EXPECT_EQ(*c.detail, '\0') << e.description().toStdString();
            EXPECT_EQ(e.number(), soap::err::Transport);
            // The error does not prove the request unsent, since the service read it before
            // stopping.
            EXPECT_FALSE(soap::provesNotSent(e));  // the service read it
            // The service is restarted so the checks below and the next case can reach it.
            ASSERT_TRUE(service.restart());
        }
        // The call was carried out, and the switch went as it fired.
        EXPECT_TRUE(service.withState([](State& s) { return s.feeDetails(QStringLiteral("10014")); }).empty());
        long journalled = 0;
        for (const JournalEntry& e : service.journal()) journalled += e.code == 405;
        EXPECT_EQ(journalled, c.journalled);
        EXPECT_TRUE(service.withState([](State& s) { return s.switches(); }).empty());
        EXPECT_EQ(first(call(405, clear), "detail"), "没有相关明细");
    }
}
