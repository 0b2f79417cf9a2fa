// The web-service test client: its tree and templates, the requests built
// from the host database, and the call against the simulated service.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "classes/classwindow.h"
#include "platform/ui/listview.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/frmDS.h"
#include "ruralscheme/frm工具.h"
#include "support/selection_moves.h"
#include "ruralscheme_fixture.h"
#include "shared/webservice.h"

namespace kv::test {
namespace {

using ruralscheme::frm工具;

// The inpatient group, then a node at the root and a second group.
QByteArray tree() {
    // Builds Tree.xml: the inpatient group holds 401 to 405, and the extra XML puts node 202 at
    // the root beside a second group "其它". The tests expect that group to show but node 999 not to
    // appear, and the root to hold three children (the first group, 202 and the second group).
    return clientTree({{u8("401"), u8("入院登记")},
                       {u8("402"), u8("虚拟结算")},
                       {u8("403"), u8("撤销入院")},
                       {u8("404"), u8("上传明细")},
                       {u8("405"), u8("删除明细")}},
                      u8("  <node code=\"202\" text=\"身份查询\"/>\n"
                         "  <group code=\"\" text=\"其它\">\n"
                         "    <node code=\"\" text=\"第一组重复\"/>\n"
                         "    <node code=\"999\" text=\"不会显示\"/>\n"
                         "  </group>\n"));
}

// The template file keys each template by a "<!--servercode:NNN-->" marker. The tests expect 202's
// text to keep the line breaks around it, and 403's to show only "<params/>", without the leading
// X.
const char* kTemplates = "<!--servercode:202-->\r\n<params><name>张三</name></params>\r\n"
                         "<!--servercode:403-->X<params/>";

class TestClientTest : public RuralSchemeTest {
protected:
    // Order matters: the base fixture first, then the client folder with its tree, the templates,
    // and the demo hospital whose data the requests draw on. The diagnoses give stay 1002/1 an
    // older and a newer record; 401 must carry the newer one ("新诊断"), and patient 53's record must
    // never show.
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useTestClientFolder(tree());
        writeClientFile(u8("Tree.txt"), kTemplates);
        useDemoHospital();
        db->execScript(u8("INSERT INTO 病人诊断记录 (病人ID, 主页ID, 疾病ID, 诊断类型, 诊断描述, 记录日期) VALUES "
                          "(1002, 1, 2, 1, '旧诊断', '2026-01-01'), (1002, 1, 2, 2, '新诊断', '2026-03-01'), "
                          "(53, 1, 2, 1, '别人的诊断', '2026-03-05');"));
    }
    // Drops the SOAP client and the global hospital and region codes, so no later test inherits
    // them, before the base teardown.
    void TearDown() override {
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        RuralSchemeTest::TearDown();
    }
    // Return in the inpatient box is what builds the current code's request, so typing alone
    // builds nothing.
    void enter(frm工具& w, const QString& typed) {
        w.txt住院号()->setText(typed);
        QTest::keyClick(w.txt住院号(), Qt::Key_Return);
    }
    // The request box's text with its lines ending in LF.
    static QString shown(frm工具& w) { return w.txtMain()->toPlainText().remove(u'\r'); }
};

TEST_F(TestClientTest, TreeAndTemplates) {
    frm工具 w;
    EXPECT_EQ(w.Text1()->text(), u8("HOSP001"));
    EXPECT_EQ(w.Text2()->text(), u8("100000"));
    ASSERT_TRUE(w.node(u8("Y")));
    EXPECT_EQ(w.node(u8("KA0"))->text(0), u8("住院业务"));
    EXPECT_EQ(w.node(u8("K401"))->parent(), w.node(u8("KA0")));
    EXPECT_EQ(w.node(u8("K202"))->parent(), w.node(u8("Y")));
    // A second group at position 0 ends the filling.
    EXPECT_EQ(w.node(u8("KA2"))->text(0), u8("其它"));
    EXPECT_EQ(w.node(u8("K999")), nullptr);
    EXPECT_EQ(w.tv()->topLevelItem(0)->childCount(), 3);

    w.clickNode(u8("K202"));
    EXPECT_EQ(w.code(), u8("202"));
    // The caption is "锦川工具--" followed by the node's text and its code in brackets.
    EXPECT_EQ(w.windowTitle(), u8("锦川工具--身份查询[202]"));
    EXPECT_EQ(shown(w), u8("\n<params><name>张三</name></params>\n"));
    w.clickNode(u8("K403"));
    EXPECT_EQ(shown(w), u8("<params/>"));
    // Clicking a group leaves the code, template and caption from the last business node (403).
    w.clickNode(u8("KA0"));  // a group changes nothing
    EXPECT_EQ(w.code(), u8("403"));
    w.clickNode(u8("Y"));
    EXPECT_EQ(w.code(), u8("Y"));
    EXPECT_EQ(shown(w), QString());
    EXPECT_EQ(w.windowTitle(), u8("锦川工具--业务分类[Y]"));
    w.clickNode(u8("K401"));
    enter(w, u8("20260002"));
    w.show();
    saveScreenshot(&w, QStringLiteral("frm工具"));
}

// The business tree under the operator's hand: whatever moved the
// highlight, the business shown (code, template, caption) is the highlighted
// node's; a group shows nothing new.
TEST_F(TestClientTest, EveryMoveOfTheTreeShowsTheHighlightedBusiness) {
    // Maps a row's key to the code the window should show: a group key "KA…" gives empty, the root
    // "Y" stays "Y", and a node "K405" gives "405".
    const auto codeOf = [](const QString& key) {
        return key.startsWith(u8("KA")) ? QString() : key == u8("Y") ? key : key.mid(1);
    };
    // Each move clicks row m.from, acts on the tree, and must leave the highlight on m.now; the
    // tree has nine visible rows.
    for (const auto& m : selectionMoves(9, u8("身"), 7)) {
        SCOPED_TRACE(m.name);
        frm工具 w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.tv()->setFocus();
        const std::vector<QPersistentModelIndex> rows = visualRows(w.tv());
        ASSERT_EQ(rows.size(), 9u);
        clickRow(w.tv(), m.from);
        m.act(w.tv());
        ASSERT_EQ(highlightedRow(w.tv()), m.now);
        QString code = codeOf(rows[std::size_t(m.now)].data(Qt::UserRole).toString());
        // A highlight that lands on a group shows nothing new, so the code expected is the one
        // from the starting row.
        if (code.isEmpty()) code = codeOf(rows[std::size_t(m.from)].data(Qt::UserRole).toString());
        EXPECT_EQ(w.code(), code);
        if (!code.isEmpty()) {
            EXPECT_TRUE(w.windowTitle().endsWith(u8("[") + code + u8("]"))) << w.windowTitle().toStdString();
        }
        if (code == u8("403")) {
            EXPECT_EQ(shown(w), u8("<params/>"));
        }
    }
}

// With Tree.xml gone, constructing the window prompts "无法加载xml" once and leaves the tree empty.
TEST_F(TestClientTest, MissingTreeTellsTheOperator) {
    QFile::remove(QDir(clientFolder.path()).filePath(u8("Tree.xml")));
    frm工具 w;
    EXPECT_EQ(ui->prompts(), QStringList({u8("无法加载xml")}));
    EXPECT_EQ(w.tv()->topLevelItemCount(), 0);
}

// Inpatient number 20260002 resolves to hospId 10021. The box shows the request with LF line ends,
// while gstrXML keeps CRLF, as the next checks expect.
TEST_F(TestClientTest, RequestsBuiltForAStay) {
    frm工具 w;
    w.clickNode(u8("K405"));
    enter(w, u8("20260002"));
    EXPECT_EQ(shown(w),
              u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params>\n<list>\n       <bean>\n"
                 "           <hospId>10021</hospId>\n           <detailId>all</detailId>\n       </bean>\n"
                 "</list>\n</params>"));
    EXPECT_EQ(ruralscheme::gstrXML, ruralscheme::ClearRequest(u8("10021")));
    EXPECT_TRUE(ruralscheme::gstrXML.contains(u8("\r\n")));
    w.clickNode(u8("K403"));
    enter(w, u8("20260002"));
    EXPECT_EQ(ruralscheme::gstrXML,
              u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n   <params>\r\n   <hospId>10021</hospId>\r\n   "
                 "</params>"));

    // Blanks around the number are no part of it: the stay is found.
    for (const char* typed : {" 20260002", "20260002  ", "\t20260002 "}) {
        // The box is reset to "kept" and gstrXML is cleared, so each padded number must rebuild
        // the 403 request from scratch.
        w.txtMain()->setPlainText(u8("kept"));
        ruralscheme::gstrXML.clear();
        enter(w, u8(typed));
        EXPECT_EQ(ruralscheme::gstrXML, ruralscheme::StayRequest(u8("10021"))) << typed;
    }

    // Nothing built: blank box, no such patient, not digits, 404.
    w.txtMain()->setPlainText(u8("kept"));
    // Each entry must leave the box "kept". The last one is the valid number, but under 404, for
    // which entering a number builds nothing.
    for (const char* typed : {"  ", "99999999", "1 or 1=1", "20260002"}) {
        if (QString::fromUtf8(typed) == u8("20260002")) w.clickNode(u8("K404"));
        w.txtMain()->setPlainText(u8("kept"));
        enter(w, u8(typed));
        EXPECT_EQ(shown(w), u8("kept")) << typed;
    }

    w.clickNode(u8("K401"));
    enter(w, u8("20260002"));
    const QString request = shown(w);
    EXPECT_TRUE(request.startsWith(u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n <params>\n    <hospId>10021</hospId>\n")))
        << request.toStdString();
    EXPECT_TRUE(request.contains(u8("\n    <mediNum>K1002</mediNum>\n")));
    EXPECT_TRUE(request.contains(u8("\n    <otherDisease>新诊断</otherDisease>\n")));
    EXPECT_TRUE(request.contains(u8("\n   <foregift>0</foregift>\n")));
    EXPECT_TRUE(request.contains(u8("\n    <sex>1</sex>\n")));
    EXPECT_TRUE(request.endsWith(u8("\n    <familyId>DW0201</familyId>\n</params>")));

    // 402 needs the stay's 农合基本信息 row; it carries the chosen disease
    // and today's date for a stay still in hospital.
    db->execute(u8("DELETE FROM 农合基本信息 WHERE 病人ID=1002"));
    w.clickNode(u8("K402"));
    w.txtMain()->setPlainText(u8("kept"));
    enter(w, u8("20260002"));
    EXPECT_EQ(shown(w), u8("kept"));
    db->execute(u8("INSERT INTO 农合基本信息 (病人ID, 主页ID, 家庭编码) VALUES (1002, 1, 'JT<1>')"));
    // These globals supply hisDiseaseId and hisDiseaseName. With them set, otherDisease is empty,
    // and both dates are today because the stay is still in hospital.
    ruralscheme::gstr病种ID = u8("9022");
    ruralscheme::gstr诊断 = u8("乙型病");
    enter(w, u8("20260002"));
    const QString today = QDate::currentDate().toString(u8("yyyy-MM-dd"));
    const QString settle = shown(w);
    EXPECT_TRUE(settle.contains(u8("\n    <endDate>") + today + u8("</endDate>\n    <outDate>") + today + u8("</outDate>\n")))
        << settle.toStdString();
    EXPECT_TRUE(settle.contains(u8("\n    <hisDiseaseId>9022</hisDiseaseId>\n    <hisDiseaseName>乙型病</hisDiseaseName>\n    <otherDisease></otherDisease>\n")));
    EXPECT_TRUE(settle.contains(u8("\n    <foregift>0</foregift>\n")));
    EXPECT_TRUE(settle.endsWith(u8("\n    <familyId>JT&lt;1&gt;</familyId>\n</params>")));
}

// Sending with no client set prompts exactly once and leaves the reply box empty.
TEST_F(TestClientTest, SendsToTheServiceAndShowsTheReply) {
    ruralsim::RuralService rural;
    frm工具 w;
    // Without a client the failure is shown and the window stays usable.
    w.send();
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_EQ(w.txtBack()->toPlainText(), QString());

    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    w.clickNode(u8("K403"));
    enter(w, u8("20260002"));
    // The region code is read from Text2 when the call is sent, so the journal records 200000, not
    // the value loaded at start.
    w.Text2()->setText(u8("200000"));
    QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
    ASSERT_FALSE(rural.journal().empty());
    const auto sent = rural.journal().back();
    EXPECT_EQ(sent.code, 403);
    EXPECT_EQ(sent.version, u8("v1.00"));
    EXPECT_EQ(sent.hospitalCode, u8("HOSP001"));
    EXPECT_EQ(sent.regionCode, u8("200000"));
    EXPECT_EQ(sent.request, ruralscheme::StayRequest(u8("10021")));
    EXPECT_TRUE(w.txtBack()->toPlainText().contains(u8("status"))) << w.txtBack()->toPlainText().toStdString();
}

// The hook answers the frm工具 dialog instead of running it, counting each opening and checking that
// the dialog has a parent; F12 on the class list must open it exactly once.
TEST_F(TestClientTest, ClassWindowF12OpensTheClient) {
    int opened = 0;
    ui->dialog(u8("frm工具"), [&](QDialog& d) {
        EXPECT_TRUE(d.parent());
        ++opened;
        return 0;
    });
    classes::frm医保类别::ShowForm(nullptr, 697);
    classes::frm医保类别* w = classes::frm医保类别::instance();
    ASSERT_TRUE(w);
    QTest::keyClick(w->lvwKind_S()->details(), Qt::Key_F12);
    EXPECT_EQ(opened, 1);
    w->close();
}

}  // namespace
}  // namespace kv::test
