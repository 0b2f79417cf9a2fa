// The test client's files kvhost ships beside its program: the tree loads
// whole, and every template, sent as it stands, is accepted by the
// simulated service.
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/frm工具.h"
#include "ruralscheme_fixture.h"
#include "shared/webservice.h"

namespace kv::test {
namespace {

using ruralscheme::frm工具;

class ShippedTreeTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        registry::SaveSetting(u8("KAVLOR"), u8("公共全局"), u8("医保测试目录"), QStringLiteral(KV_SHIPPED_TEST_TREE));
        gstr医院编码 = u8("HOSP001");
        gstr区域代码 = u8("100000");
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        RuralSchemeTest::TearDown();
    }
};

TEST_F(ShippedTreeTest, TreeHoldsEveryBusinessOfTheSimulatedService) {
    frm工具 w;
    EXPECT_TRUE(ui->shown().empty()) << ui->prompts().join(u'|').toStdString();
    for (const char* code : {"202", "123", "124", "126", "302", "401", "402", "403", "404", "405", "406", "407", "408"}) {
        QTreeWidgetItem* node = w.node(u8("K") + QString::fromUtf8(code));
        ASSERT_NE(node, nullptr) << code;
        w.clickNode(u8("K") + QString::fromUtf8(code));
        EXPECT_FALSE(w.txtMain()->toPlainText().trimmed().isEmpty()) << code;
    }
    saveScreenshot(&w, QStringLiteral("frm工具_shipped"));
}

TEST_F(ShippedTreeTest, EveryTemplateSentAsItStandsIsAccepted) {
    ruralsim::RuralService rural;
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    frm工具 w;
    // The stay's businesses in the order a stay goes: registered, settled,
    // asked about, its details sent and withdrawn, cancelled; registered
    // again and cancelled as an outpatient registration.
    const struct {
        const char* code;
        const char* detail;
    } calls[] = {{"202", "找到参合人员：1"}, {"123", "成功上传：1"}, {"124", "成功取消：1"}, {"126", "成功上传：2"},
                 {"401", "入院登记成功"},   {"404", "成功上传：2"}, {"402", "虚拟结算成功"}, {"406", "成功"},
                 {"407", "成功"},           {"408", "成功"},       {"405", "删除成功"},     {"403", "撤销成功"},
                 {"401", "入院登记成功"},   {"302", "取消登记成功"}};
    for (const auto& c : calls) {
        const QString code = QString::fromUtf8(c.code);
        SCOPED_TRACE(c.code);
        w.clickNode(u8("K") + code);
        w.send();
        const auto journal = rural.journal();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().code, code.toInt());
        EXPECT_TRUE(journal.back().wellFormed);
        EXPECT_EQ(journal.back().outcome, u8("true ") + QString::fromUtf8(c.detail)) << journal.back().outcome.toStdString();
        // 202 answers its persons without a status of its own.
        EXPECT_TRUE(w.txtBack()->toPlainText().contains(u8("<detail>") + QString::fromUtf8(c.detail) + u8("</detail>")))
            << w.txtBack()->toPlainText().toStdString();
    }
    EXPECT_TRUE(ui->shown().empty()) << ui->prompts().join(u'|').toStdString();
}

}  // namespace
}  // namespace kv::test
