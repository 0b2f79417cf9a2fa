// The test client's 404 and 405 on a stay whose lines are marked sent: asked
// first, written ahead in the business log, and left listed with the rural
// remedy when the scheme may have changed; the hospital's tables untouched.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTcpServer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/comlib/comlib.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"

#include <memory>

namespace kv::test {
namespace {

using ruralscheme::frm工具;

// A 404 request of one detail for `hospId`, as the operator pastes it.
QString detailRequest(const QString& hospId) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params>\n<list>\n       <bean>\n"
                          "           <hospId>%1</hospId>\n           <detailId>1</detailId>\n"
                          "           <mediId>201</mediId>\n           <mediName>阿莫西林胶囊</mediName>\n"
                          "           <price>18.5</price>\n           <num>2</num>\n           <amount>37</amount>\n"
                          "           <happenDate>2026-01-06 09:30:00</happenDate>\n       </bean>\n</list>\n</params>")
        .arg(hospId);
}

class TestClientTrace : public StayFeesTest {
protected:
    // The request as the operator makes it: 405 built from the inpatient
    // number, 404 pasted over the box's text.
    void prepare(frm工具& w, int code, const QString& hospId) {
        if (code == 405) {
            ASSERT_EQ(hospId, u8("1210"));
            w.clickNode(u8("K405"));
            w.txt住院号()->setText(u8("300012"));
            QTest::keyClick(w.txt住院号(), Qt::Key_Return);
            return;
        }
        paste(w, 404, detailRequest(hospId));
    }
    // The request pasted over the box's text once the code's node is clicked.
    void paste(frm工具& w, int code, const QString& request) {
        w.clickNode(QStringLiteral("K%1").arg(code));
        QApplication::clipboard()->setText(request);
        w.txtMain()->setFocus();
        QTest::keyClick(w.txtMain(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w.txtMain(), Qt::Key_V, Qt::ControlModifier);
    }
};

TEST_F(TestClientTrace, ChangesToAStayWithMarkedLinesAreAskedJournalledAndListed) {
    const QString asked = u8("农合中以下住院的明细：十二（病人ID 12，主页ID 10，流水号 1210）已上传的 3 条明细");
    struct Case {
        const char* name;
        int code;
        const char* hospId;
        const char* switched;  // the scheme's answer to the code ("" as normal)
        bool ask, yes;
        std::size_t held;      // details the scheme holds afterwards (3 uploaded)
        const char* listed;    // the kind left open ("" none)
    };
    const Case cases[] = {
        {"405 done", 405, "1210", "", true, true, 0, "农合明细清空"},
        {"405 timed out", 405, "1210", "delay", true, true, 0, "农合明细清空"},
        {"405 refused", 405, "1210", "false", true, true, 3, ""},
        {"405 declined", 405, "1210", "", true, false, 3, ""},
        {"404 done", 404, "1210", "", true, true, 4, "农合测试上传"},
        {"404 fault", 404, "1210", "fault", true, true, 3, ""},
        {"404 declined", 404, "1210", "", true, false, 3, ""},
        {"404 of a stay nothing marks", 404, "99991", "", false, true, 3, ""},
        // No connection made: the call never left, nothing is listed.
        {"404 never connected", 404, "1210", "unreachable", true, true, 3, ""},
    };
    const QStringList sent = {u8("1"), u8("1"), u8("1")};
    auto hurried = std::make_shared<soap::HttpClient>(rural.address().toString());
    hurried->setTimeout(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.clearSwitches();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        ASSERT_EQ(held(), 3u);
        const bool unreachable = QLatin1String(c.switched) == QLatin1String("unreachable");
        if (*c.switched && !unreachable) rural.setSwitch(QString::number(c.code), u8(c.switched), 5000);
        if (QLatin1String(c.switched) == QLatin1String("delay")) SetSoapClient(hurried);
        if (unreachable) {
            QTcpServer probe;  // a port nothing listens on once the probe is gone
            probe.listen(QHostAddress::LocalHost);
            const quint16 closed = probe.serverPort();
            probe.close();
            SetSoapClient(std::make_shared<soap::HttpClient>(QStringLiteral("http://127.0.0.1:%1/ncms").arg(closed)));
        }
        const long before = calls(c.code);

        frm工具 w;
        w.show();
        prepare(w, c.code, u8(c.hospId));
        ui->clear();
        if (c.ask) ui->answer(c.yes ? ui::vbYes : ui::vbNo);
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        const QStringList told = ui->prompts();
        EXPECT_EQ(!told.isEmpty() && told[0].contains(asked), c.ask) << told.join(u'\n').toStdString();
        EXPECT_EQ(calls(c.code), before + (c.yes && !unreachable ? 1 : 0));
        EXPECT_TRUE(waitUntil([&] { return held() == c.held; })) << held();
        EXPECT_EQ(marks(), sent);  // the window writes nothing to the hospital's tables

        const std::vector<journal::Intent> open = journal::rescan();
        ASSERT_EQ(open.size(), *c.listed ? 1u : 0u);
        if (*c.listed) {
            EXPECT_EQ(open[0].what, u8(c.listed));
            EXPECT_EQ(open[0].patient, 12);
            EXPECT_EQ(open[0].stay, 10);
            EXPECT_EQ(open[0].serial, u8("1210"));
            EXPECT_TRUE(journal::remedy(open[0]).contains(u8("清空上传明细"))) << journal::remedy(open[0]).toStdString();
            // Clearing the stay puts the marks and the scheme in step, and
            // settles what the test client left open.
            rural.clearSwitches();
            SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
            ruralscheme::frm清空明细 clearing;
            clearing.Text2()->setText(u8("1210"));
            ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
            clearing.withdraw();
            EXPECT_TRUE(journal::rescan().empty());
            EXPECT_EQ(held(), 0u);
        } else if (c.ask && c.yes) {
            // Written ahead and completed all the same.
            QFile log(businesslog::dayFile(businesslog::today()));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u8("|病人ID=12|主页ID=10|流水号=1210|")));
        }
    }
}

// The question in a real box, answered by Escape: nothing is sent.
TEST_F(TestClientTrace, DeclinedAtTheRealBoxSendsNothing) {
    ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    frm工具 w;
    w.show();
    QApplication::setActiveWindow(&w);
    prepare(w, 405, u8("1210"));
    const long before = calls(405);
    {
        RealBoxes boxes(Qt::Key_Escape);
        click(w.findChild<QWidget*>(u8("Command1")));
        ASSERT_EQ(boxes.prompts().size(), 1);
        EXPECT_TRUE(boxes.prompts()[0].contains(u8("业务405将删除农合中以下住院的明细"))) << boxes.prompts()[0].toStdString();
    }
    EXPECT_EQ(calls(405), before);
    EXPECT_EQ(held(), 3u);
    EXPECT_TRUE(journal::rescan().empty());
}

// However the request writes a stay's hospId, the test client reads it as
// the scheme reads the XML, and a request that is not well-formed is asked
// about for every stay that could follow a "<hospId": each stay with lines
// marked sent is named, and on 是 written ahead; on 否 nothing goes out.
TEST_F(TestClientTrace, EveryWayOfWritingTheHospIdIsAskedAboutAndWrittenAhead) {
    // Two more stays whose lines are marked sent, both spelled "10061".
    db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (1006, 301006, '一千零六');\n"
                      "INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (100, 300100, '一百');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (1006, 1, '2026-02-01');\n"
                      "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (100, 61, '2026-02-01');"));
    addFeeLines(1006, 1, 9101, 2);
    addFeeLines(100, 61, 9201, 2);
    for (const auto& [patient, stay] : {std::pair{12, 10}, std::pair{1006, 1}, std::pair{100, 61}})
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(patient, stay));
    const QString stay1210 = u8("十二（病人ID 12，主页ID 10，流水号 1210）已上传的 3 条明细"),
                  stay1006 = u8("一千零六（病人ID 1006，主页ID 1，流水号 10061）已上传的 2 条明细"),
                  stay100 = u8("一百（病人ID 100，主页ID 61，流水号 10061）已上传的 2 条明细");
    // A request of one bean per hospId element: 405 clears all of a stay's
    // details, 404 stores one of 5,000.00.
    auto request = [](int code, const QStringList& hospIds) {
        QString beans;
        for (const QString& h : hospIds)
            beans += u8("     <bean>\r\n       ") + h +
                     (code == 405 ? u8("\r\n       <detailId>all</detailId>")
                                  : u8("\r\n       <detailId>77</detailId><mediId>201</mediId><mediName>阿莫西林胶囊</mediName>"
                                       "<price>5000</price><num>1</num><amount>5000.00</amount>"
                                       "<happenDate>2026-01-06 09:30:00</happenDate>")) +
                     u8("\r\n      </bean>\r\n");
        return u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<params>\r\n  <list>\r\n") + beans +
               u8("  </list>\r\n</params>");
    };
    // "10061" spells patient 100's stay 61 first (the patient's number read shortest first).
    const QStringList both = {stay100, stay1006}, bothTraced = {u8("病人ID=100|主页ID=61|流水号=10061"),
                                                                u8("病人ID=1006|主页ID=1|流水号=10061")};
    const QString traced1210 = u8("病人ID=12|主页ID=10|流水号=1210");
    struct Spelling {
        const char* name;
        QStringList hospIds;  // the elements, one bean each
        bool wellFormed;      // else the request lacks its closing "</params>"
        QStringList named;    // the stays the question names, as it names them
        QStringList traced;   // the intents written ahead: "病人ID=…|主页ID=…|流水号=…"
    };
    const Spelling spellings[] = {
        {"plain", {u8("<hospId>10061</hospId>")}, true, both, bothTraced},
        {"in CDATA", {u8("<hospId><![CDATA[10061]]></hospId>")}, true, both, bothTraced},
        {"a character reference", {u8("<hospId>1006&#49;</hospId>")}, true, both, bothTraced},
        {"the element with an attribute", {u8("<hospId type=\"住院\">10061</hospId>")}, true, both, bothTraced},
        {"blanks and line breaks around it", {u8("<hospId>\r\n   10061\t</hospId>")}, true, both, bothTraced},
        {"in two beans", {u8("<hospId>1210</hospId>"), u8("<hospId>10061</hospId>")}, true,
         {stay1210, stay100, stay1006}, {traced1210, bothTraced[0], bothTraced[1]}},
        {"not well-formed, in CDATA", {u8("<hospId><![CDATA[10061]]></hospId>")}, false, both, bothTraced},
    };
    struct Case {
        std::string name;
        int code;
        QString request;
        QStringList named, traced;
    };
    std::vector<Case> cases;
    for (const int code : {404, 405})
        for (const Spelling& sp : spellings) {
            const QString text = request(code, sp.hospIds);
            cases.push_back({std::to_string(code) + ", " + sp.name, code,
                             sp.wellFormed ? text : text.chopped(u8("</params>").size()), sp.named, sp.traced});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "是" : "否");
            freshBusinessLog();
            frm工具 w;
            w.show();
            paste(w, c.code, c.request);
            ASSERT_EQ(w.txtMain()->toPlainText(), QString(c.request).remove(u'\r'));
            const long before = calls(c.code);
            ui->clear();
            ui->answer(yes ? ui::vbYes : ui::vbNo);
            QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
            const QStringList told = ui->prompts();
            ASSERT_FALSE(told.isEmpty());
            EXPECT_TRUE(told[0].contains(u8("业务%1将").arg(c.code))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(u8("明细：") + c.named.join(u8("；")) + u8("。"))) << told[0].toStdString();
            EXPECT_EQ(calls(c.code), before + (yes ? 1 : 0));
            QFile log(businesslog::dayFile(businesslog::today()));
            const QString written = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
            EXPECT_EQ(written.count(u8("医保交易意图|")), yes ? c.traced.size() : 0) << written.toStdString();
            for (const QString& t : c.traced)
                EXPECT_EQ(written.contains(u8("|") + t + u8("|")), yes) << t.toStdString();
        }
    }
    EXPECT_EQ(marks(), (QStringList{u8("1"), u8("1"), u8("1")}));  // the window writes nothing to the hospital's tables
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// However the support file writes a node's business code, the test client
// reads it as the scheme does (a whole number, blanks dropped, any number of
// leading zeros): each spelling of 405 and 404 asks about the stay and,
// answered 是, is written ahead.
TEST_F(TestClientTrace, TheBusinessCodeIsReadAsTheSchemeReadsIt) {
    const char* spellings[] = {"%1", " %1", "%1 ", "0%1", "+%1", "0000000%1", "+0000000%1"};
    QList<std::pair<QString, QString>> nodes;
    for (const int code : {404, 405})
        for (const char* s : spellings) nodes.append({u8(s).arg(code), u8("业务")});
    ASSERT_NO_FATAL_FAILURE(writeClientFile(u8("Tree.xml"), clientTree(nodes)));
    const QString clear = ruralscheme::ClearRequest(u8("1210"));
    for (const int code : {404, 405})
        for (const char* s : spellings) {
            const QString given = u8(s).arg(code);
            SCOPED_TRACE(given.toStdString());
            freshBusinessLog();
            // The scheme holds the stay's three lines, marked sent here.
            rural.reset();
            exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
            ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
            frm工具 w;
            w.show();
            w.clickNode(u8("K") + given);
            QApplication::clipboard()->setText(code == 405 ? clear : detailRequest(u8("1210")));
            w.txtMain()->setFocus();
            QTest::keyClick(w.txtMain(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(w.txtMain(), Qt::Key_V, Qt::ControlModifier);
            const long before = calls(code);
            ui->clear();
            ui->answer(ui::vbYes);
            QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
            const QStringList told = ui->prompts();
            ASSERT_FALSE(told.isEmpty());
            EXPECT_TRUE(told[0].contains(u8("业务%1将").arg(code))) << told[0].toStdString();
            EXPECT_EQ(calls(code), before + 1);
            const std::vector<journal::Intent> open = journal::rescan();
            ASSERT_EQ(open.size(), 1u);
            EXPECT_EQ(open[0].what, code == 405 ? u8("农合明细清空") : u8("农合测试上传"));
            EXPECT_EQ(open[0].serial, u8("1210"));
        }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Another desk's call on stay 12/10, answered a moment ago: in flight for
// its reply's grace (its machine's process cannot be looked at from here).
QString otherDeskCall(const QString& id, const QString& what, const QString& details) {
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    WriteLog(u8("医保交易意图|%1|%2|结帐ID=0|病人ID=12|主页ID=10|流水号=1210|金额=|时间=%3|主机=另一台|进程=4242|进程启动=1%4")
                 .arg(id, what, now, details.isEmpty() ? QString() : u8("|明细ID=") + details));
    WriteLog(u8("医保交易应答|%1|%2|流水号=1210|status=true；时间=%3").arg(id, what, now));
    return id;
}

// A later call that settles an earlier one closes it, even while the earlier
// one's desk is still within its grace: a clearing closes the stay's earlier
// clearing and test-client calls, an upload the earlier batch whose lines it
// sent.  Nothing of them is left to list once the grace is over.
TEST_F(TestClientTrace, ALaterCallClosesAnEarlierOneInItsGrace) {
    const struct {
        const char* name;
        const char* what;   // the other desk's call
        bool upload;        // this desk uploads (else it clears the stay)
    } cases[] = {
        {"the other desk's 405, then a clearing here", "农合明细清空", false},
        {"the other desk's 404, then a clearing here", "农合测试上传", false},
        {"the other desk's batch, then an upload here", "农合费用上传", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
        if (!c.upload) {
            ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        }
        journal::forget();
        const QString lines = rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=12 ORDER BY ID")).join(u',');
        const QString id = otherDeskCall(u8("other-1"), u8(c.what), c.upload ? lines : QString());
        // In flight: not listed, but open.
        ASSERT_TRUE(journal::rescan().empty());
        ASSERT_EQ(journal::openFor(0, 12, 10, true).size(), 1u);
        ui->clear();
        if (c.upload) {
            ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        } else {
            ruralscheme::frm清空明细 clearing;
            clearing.Text2()->setText(u8("1210"));
            ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
            clearing.withdraw();
        }
        EXPECT_TRUE(journal::openFor(0, 12, 10, true).empty());
        QFile log(businesslog::dayFile(businesslog::today()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u8("医保交易完成|") + id + u8("|")));
        // A fresh process (whatever the time) finds nothing open either.
        journal::forget();
        EXPECT_TRUE(journal::openFor(0, 12, 10, true).empty());
    }
}

// The call's claim unit meets a lock and its question stands; meanwhile
// another desk clears the stay (settling this desk's intent with the rest)
// and a third uploads it.  On 重试 the unit looks again: this desk's intent
// was closed, so it is written again before the call, and whatever the call
// does to the third desk's lines stays listed.  At the end every line is
// held by the scheme or unmarked, or an entry is listed.
TEST_F(TestClientTrace, ACallWhoseIntentAnotherDeskClosedDuringItsQuestionIsListedAgain) {
    enum class Who { Test405, Test404, Clearing };
    const struct {
        const char* name;
        Who who;
        const char* listed;  // the kind left open ("" none)
        std::size_t held;    // details the scheme holds at the end
    } cases[] = {
        {"the test client's 405", Who::Test405, "农合明细清空", 0},
        {"the test client's 404", Who::Test404, "农合测试上传", 4},
        {"the clearing's own 405", Who::Clearing, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE 病人ID=12"));
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
        // Another program holds what the claim's unit writes.
        db->execScript(u8("Create Trigger 占用_locked Before Insert On 医保调用占用 Begin Select Raise(Abort, "
                "'ORA-00054: resource busy'); End"));
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error&) {
            if (++asked > 1) return 0;
            db->execScript(u8("Drop Trigger 占用_locked"));
            // The other desk clears the stay, the third uploads it again.
            ruralscheme::frm清空明细 clearing;
            clearing.Text1()->setText(u8("300012"));
            clearing.lookup();
            clearing.withdraw();
            EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
            EXPECT_EQ(held(), 3u);
            return 1;  // 重试
        });
        const long before = calls(c.who == Who::Test404 ? 404 : 405);
        ui->clear();
        if (c.who == Who::Clearing) {
            ruralscheme::frm清空明细 w;
            w.Text1()->setText(u8("300012"));
            QTest::keyClick(w.Text1(), Qt::Key_Return);
            QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        } else {
            frm工具 w;
            w.show();
            prepare(w, c.who == Who::Test405 ? 405 : 404, u8("1210"));
            ui->answer(ui::vbYes);
            QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        }
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        EXPECT_EQ(asked, 1);
        // This desk's call went once, after the other desks.
        EXPECT_EQ(calls(c.who == Who::Test404 ? 404 : 405) - before, 2);
        EXPECT_EQ(held(), c.held);
        const QStringList marked = rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=12 AND 是否上传=1"));
        journal::forget();
        const std::vector<journal::Intent> listed = journal::rescan();
        if (held() < std::size_t(marked.size())) {
            EXPECT_FALSE(listed.empty()) << "lines marked but not held, and nothing listed";
        }
        ASSERT_EQ(listed.size(), *c.listed ? 1u : 0u);
        if (*c.listed) {
            EXPECT_EQ(listed[0].what, u8(c.listed));
            EXPECT_EQ(listed[0].serial, u8("1210"));
        } else {
            EXPECT_TRUE(marked.isEmpty());
        }
        EXPECT_TRUE(rows(u8("SELECT 对象 FROM 医保调用占用")).isEmpty());
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A 404 to a stay nothing marks is asked about by nobody, yet written ahead:
// the scheme keeps the detail under the stay's 流水号, so the entry is listed
// and the stay's upload is refused, sending nothing, until the stay is
// cleared; cleared, the upload sends the stay's own lines and the scheme
// holds those alone.
TEST_F(TestClientTrace, A404ToAStayNothingMarksIsListedAndHoldsItsUploadUntilCleared) {
    ASSERT_EQ(marks(), (QStringList{u8("0"), u8("0"), u8("0")}));
    frm工具 w;
    w.show();
    paste(w, 404,
          u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params>\n<list>\n  <bean>\n    <hospId>1210</hospId>\n"
             "    <detailId>T1</detailId>\n    <mediId>201</mediId>\n    <mediName>阿莫西林胶囊</mediName>\n"
             "    <price>888</price>\n    <num>1</num>\n    <amount>888</amount>\n"
             "    <happenDate>2026-01-06 09:30:00</happenDate>\n  </bean>\n</list>\n</params>"));
    const long before = calls(404);
    ui->clear();
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(calls(404), before + 1);
    EXPECT_EQ(held(), 1u);

    journal::forget();
    std::vector<journal::Intent> open = journal::rescan();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].what, u8("农合测试上传"));
    EXPECT_EQ(open[0].patient, 12);
    EXPECT_EQ(open[0].stay, 10);
    EXPECT_EQ(open[0].serial, u8("1210"));
    EXPECT_EQ(open[0].details, u8("T1"));

    // The stay's upload sends nothing while the entry stands.
    ui->clear();
    EXPECT_FALSE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(ui->prompts(), QStringList{u8("该次住院的测试上传（流水号：1210）尚未了结，农合可能保存了上传标记以外的明细。"
                                             "请先再次清空上传明细，再上传费用。")});
    EXPECT_EQ(calls(404), before + 1);
    EXPECT_EQ(marks(), (QStringList{u8("0"), u8("0"), u8("0")}));
    EXPECT_EQ(journal::rescan().size(), 1u);

    // Cleared, the entry is settled and the upload sends the stay's lines.
    ruralscheme::frm清空明细 clearing;
    clearing.Text2()->setText(u8("1210"));
    ui->answer(ui::vbYes, u8("不是按住院号查到的住院"));
    clearing.withdraw();
    EXPECT_EQ(held(), 0u);
    EXPECT_TRUE(journal::rescan().empty());
    EXPECT_TRUE(ruralscheme::G_UPcostrecord(12, 10));
    EXPECT_EQ(held(), 3u);
    EXPECT_EQ(marks(), (QStringList{u8("1"), u8("1"), u8("1")}));
}

}  // namespace
}  // namespace kv::test
