/*
 * Tests MakeXML, which builds request XML, and ExecuteBusiness, run against a loopback SOAP
 * service. The MakeXML tests pin the exact text of the single and list forms, the skipping of
 * blank rows, escaping, and the one message shown when names and values do not fit. The
 * BusinessCall fixture points gobjSoapClient at a fresh loopback service and pins the log date.
 * Its tests check the six arguments sent, how the status decides the result, and which log entries
 * exist after success and after each kind of failure.
 */
#include "shared/webservice.h"

#include "platform/core/error.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "platform/soap/loopback_service.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using soap::LoopbackService;

namespace {

const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Joins the given lines with CR LF and no trailing break, the layout MakeXML uses.
QString lines(std::initializer_list<const char*> ls) {
    QStringList out;
    for (const char* l : ls) out << QString::fromUtf8(l);
    return out.join(QStringLiteral("\r\n"));
}

}  // namespace

TEST(MakeXML, ListFormExample) {
    test::ScriptedUi ui;
    // In the list form each "|"-separated row becomes a bean, and each "^"-separated value becomes
    // the element named at the same position in the names.
    EXPECT_EQ(MakeXML("type^id", "1^100|2^200", true),
              lines({R"(<?xml version="1.0" encoding="UTF-8"?>)", "<params>", "  <list>",
                     "     <bean>", "       <type>1</type>", "       <id>100</id>", "      </bean>",
                     "     <bean>", "       <type>2</type>", "       <id>200</id>", "      </bean>",
                     "  </list>", "</params>"}));
    // A build whose names and values fit shows no message.
    EXPECT_TRUE(ui->shown().empty());
}

TEST(MakeXML, SingleFormExample) {
    EXPECT_EQ(MakeXML("hospId", "77", false),
              lines({R"(<?xml version="1.0" encoding="UTF-8"?>)", "<params>", "       <hospId>77</hospId>",
                     "</params>"}));
}

TEST(MakeXML, SingleFormUsesTheFirstRowOnlyAndIgnoresExtraValues) {
    // Only the first row "1^2^3" is used; its third value has no name and is dropped, and the row
    // "4^5" is ignored.
    EXPECT_EQ(MakeXML("a^b", "1^2^3|4^5", false),
              lines({R"(<?xml version="1.0" encoding="UTF-8"?>)", "<params>", "       <a>1</a>", "       <b>2</b>",
                     "</params>"}));
}

TEST(MakeXML, ListFormSkipsBlankRowsAndMayBeEmpty) {
    // The blank middle row " " makes no bean, so three rows give two beans.
    const QString xml = MakeXML("a", "1| |3", true);
    EXPECT_EQ(xml.count(QStringLiteral("<bean>")), 2);
    EXPECT_TRUE(xml.contains(QStringLiteral("<a>1</a>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<a>3</a>")));
    // An empty row text in the list form gives an empty list element rather than an error.
    EXPECT_EQ(MakeXML("a", "", true), lines({R"(<?xml version="1.0" encoding="UTF-8"?>)", "<params>", "  <list>",
                                             "  </list>", "</params>"}));
}

TEST(MakeXML, ValuesAreEscapedAndReadBackUnchanged) {
    const QString value = QStringLiteral("A&B <x> \"q\" 'p' </name>");
    // The value and "^1" form one row: name gets the value, id gets 1.
    const QString xml = MakeXML("name^id", value + QStringLiteral("^1"), false);
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "       <name>A&amp;B &lt;x&gt; &quot;q&quot; &apos;p&apos; &lt;/name&gt;</name>")));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(xml));
    EXPECT_EQ(SelectSingleElement(doc, "name").text(), value);
    EXPECT_EQ(SelectElements(doc, "id").size(), 1u);
    // A control character XML cannot carry is dropped, so the document still parses.
    ASSERT_TRUE(doc.setContent(MakeXML("v", QStringLiteral("a") + QChar(1) + QStringLiteral("b"), false)));
    EXPECT_EQ(SelectText(doc, "v"), "ab");
}

TEST(MakeXML, BuildErrorsShowAMessageAndGiveEmptyText) {
    struct Case { QString names, rows; bool list; const char* message; };
    const Case cases[] = {
        {"a^b", "1", false, "下标越界"},          // fewer values than names
        {"a^b", "1^2|3", true, "下标越界"},       // one short row in a list
        {"a", "", false, "下标越界"},             // single form without a row
        {QString(32768, u'^'), "x", true, "溢出"},  // more than 32767 names
    };
    for (const Case& c : cases) {
        // A new scripted UI for each case, so shown() counts only this case's message.
        test::ScriptedUi ui;
        EXPECT_EQ(MakeXML(c.names, c.rows, c.list), QString()) << c.rows.toStdString();
        ASSERT_EQ(ui->shown().size(), 1u);
        EXPECT_EQ(ui->shown()[0].message.prompt, QString::fromUtf8(c.message));
        EXPECT_EQ(ui->shown()[0].message.style, ui::vbOKOnly);
    }
}

// ---------------------------------------------------------------------------

namespace {

class BusinessCall : public ::testing::Test {
protected:
    test::TempSettings settings;
    QTemporaryDir logDir;
    LoopbackService service;
    const QString input = MakeXML("hospId", "77", false);
    QString output = QStringLiteral("unchanged");

    void SetUp() override {
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), logDir.path());
        businesslog::setDateSource([] { return QDate(2026, 12, 14); });
        gstr医院编码 = QStringLiteral("H001");
        gstr区域代码 = QStringLiteral("R01");
        // The client is assigned to gobjSoapClient directly, not through SetSoapClient.
        gobjSoapClient = std::make_shared<soap::HttpClient>(service.address().toString());
    }
    void TearDown() override {
        gobjSoapClient.reset();
        gstr医院编码.clear();
        gstr区域代码.clear();
        businesslog::setDateSource({});
    }

    QString log() const {
        QFile f(logDir.filePath(QStringLiteral("2026-12-14.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Log expected when a call fails after its first two entries: the heading with code 302 and
    // its label, then the input.
    QString firstTwoEntries() const {
        return QStringLiteral("执行业务:302  取消登记\r\n入参:\r\n") + input + QStringLiteral("\r\n");
    }
    // Log expected after a completed call: the first two entries, the reply under its label, then
    // the completion label with 48 dashes.
    QString allFourEntries(const QString& reply) const {
        return firstTwoEntries() + QStringLiteral("返回数据:\r\n") + reply + QStringLiteral("\r\n业务完成:")
               + QString(48, u'-') + QStringLiteral("\r\n");
    }
};

}  // namespace

TEST_F(BusinessCall, SuccessSendsTheSixArgumentsAndLogsFourEntries) {
    QDomDocument doc;
    // Pre-filled with <old/> so the test shows that the reply replaces the document's content.
    doc.setContent(QStringLiteral("<old/>"));
    EXPECT_TRUE(ExecuteBusiness(302, input, output, QStringLiteral("取消登记"), &doc));

    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].method, "ncmsAction");
    // Order of the six arguments: version, the hospital code twice, the region code, the business
    // code as text, then the input XML.
    const QStringList expected{"v1.03", "H001", "H001", "R01", "302", input};
    ASSERT_EQ(reqs[0].args.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reqs[0].args[std::size_t(i)].toText(), expected[i]) << i;

    EXPECT_EQ(SelectText(doc, "status"), "true");
    // The returned reply text equals the document serialized with indent -1, which adds no
    // whitespace.
    EXPECT_EQ(doc.toString(-1), output);
    EXPECT_TRUE(output.contains(QStringLiteral("<detail>成功</detail>")));
    EXPECT_EQ(log(), allFourEntries(output));
}

TEST_F(BusinessCall, FalseStatusInAnyCaseGivesFalseAndStillCompletes) {
    struct Case { const char* status; bool result; };
    // Only "false", in any case and with surrounding spaces, gives false; "0" and an empty status
    // count as true. Every case still writes all four log entries.
    const Case cases[] = {{"false", false}, {"FALSE", false}, {" False ", false}, {"true", true},
                          {"0", true}, {"", true}};
    for (const Case& c : cases) {
        // The log is removed for each case, so log() shows only this call.
        QFile::remove(logDir.filePath(QStringLiteral("2026-12-14.log")));
        service.setBusinessReply(302, LoopbackService::statusReply(QString::fromUtf8(c.status), "无此住院"));
        output.clear();
        EXPECT_EQ(ExecuteBusiness(302, input, output, QStringLiteral("取消登记")), c.result) << c.status;
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(output));
        EXPECT_EQ(SelectText(doc, "detail"), "无此住院");
        EXPECT_EQ(log(), allFourEntries(output)) << c.status;
    }
}

TEST_F(BusinessCall, StatusAndDetailAreFoundAtAnyDepth) {
    // The status nested first in document order says false, and the result is false although the
    // root's own status says true.
    service.setBusinessReply(302, QStringLiteral("<r><a><b><status>false</status></b><detail>深处</detail></a>"
                                                 "<status>true</status></r>"));
    EXPECT_FALSE(ExecuteBusiness(302, input, output, QStringLiteral("取消登记")));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(output));
    EXPECT_EQ(SelectText(doc, "detail"), "深处");
    EXPECT_EQ(SelectElements(doc, "status").size(), 2u);
}

// Each broken reply raises: 91 for a missing status or a non-XML reply, 94 for a null reply, and
// the SOAP fault number for a fault. The output and the caller's document stay as they were, and
// only the first two log entries exist.
TEST_F(BusinessCall, BrokenRepliesRaiseAfterTheFirstTwoEntries) {
    struct Case { const char* what; LoopbackService::Reply reply; long number; };
    const Case cases[] = {
        {"no status", LoopbackService::Reply::text("<result><detail>x</detail></result>"), 91},
        {"not xml", LoopbackService::Reply::text("status=false"), 91},
        {"null", LoopbackService::Reply::nil(), 94},
        {"fault", LoopbackService::Reply::fault("服务忙"), soap::err::Fault},
    };
    for (const Case& c : cases) {
        QFile::remove(logDir.filePath(QStringLiteral("2026-12-14.log")));
        service.setBusinessReply(302, c.reply);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<old/>"));
        try {
            ExecuteBusiness(302, input, output, QStringLiteral("取消登记"), &doc);
            // Reached only when the call threw nothing.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.what;
        }
        EXPECT_EQ(output, "unchanged") << c.what;
        EXPECT_EQ(doc.documentElement().tagName(), "old") << c.what;
        EXPECT_EQ(log(), firstTwoEntries()) << c.what;
    }
}

TEST_F(BusinessCall, WithoutAClientTheCallFailsAfterTheFirstTwoEntries) {
    // Without a client the call raises 91 after writing the first two log entries, and no request
    // reaches the service.
    gobjSoapClient.reset();
    try {
        ExecuteBusiness(302, input, output, QStringLiteral("取消登记"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
    EXPECT_EQ(output, "unchanged");
    EXPECT_EQ(log(), firstTwoEntries());
    EXPECT_TRUE(service.requests().empty());
}
