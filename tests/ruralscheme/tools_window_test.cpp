// The tools window of module 1607: moving between its two levels.
#include <QListWidget>
#include <QTest>

#include "interface/clsI_TAVRYB.h"
#include "ruralscheme/frm医保工具.h"
#include "ruralscheme_fixture.h"

namespace kv::test {
namespace {

using ruralscheme::frm医保工具;

QStringList texts(const frm医保工具& w) {
    QStringList out;
    for (int i = 0; i < w.lvwMain()->count(); ++i) out << w.lvwMain()->item(i)->text();
    return out;
}

QListWidgetItem* item(const frm医保工具& w, const QString& text) {
    const auto found = w.lvwMain()->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void select(frm医保工具& w, const char* text) {
    QListWidgetItem* it = item(w, u8(text));
    ASSERT_TRUE(it) << text;
    w.lvwMain()->setCurrentItem(it);
}

bool ghosted(const frm医保工具& w) { return item(w, u8("返回"))->data(frm医保工具::kGhostedRole).toBool(); }

const QStringList kTop = {u8("基础数据"), u8("门诊业务"), u8("住院业务"), u8("其它"), u8("返回"), u8("退出")};
const QStringList kBasic = {u8("诊疗项目下载"), u8("药品目录下载"), u8("疾病目录下载"), u8("保险病种对码"),
                            u8("行政信息下载"),  u8("返回"),         u8("退出")};

TEST_F(RuralSchemeTest, ToolsWindowOpensBasicDataAndReturns) {
    frm医保工具 w;
    EXPECT_EQ(w.windowTitle(), u8("医保工具"));
    EXPECT_EQ(texts(w), kTop);
    EXPECT_TRUE(ghosted(w));
    EXPECT_EQ(item(w, u8("基础数据"))->data(frm医保工具::kKeyRole).toString(), u8("K_1"));

    select(w, "基础数据");
    w.openSelected();
    EXPECT_EQ(texts(w), kBasic);
    EXPECT_FALSE(ghosted(w));
    EXPECT_EQ(item(w, u8("药品目录下载"))->data(frm医保工具::kKeyRole).toString(), u8("K_101"));
    EXPECT_EQ(item(w, u8("药品目录下载"))->data(frm医保工具::kTagRole).toString(), u8("1"));
    w.show();
    saveScreenshot(&w, QStringLiteral("frm医保工具"));

    // Entries without entries below them change nothing.
    for (const char* leaf : {"诊疗项目下载", "行政信息下载"}) {
        select(w, leaf);
        w.openSelected();
        EXPECT_EQ(texts(w), kBasic) << leaf;
    }

    // Enter acts like a double-click: 返回 leads back to the top level.
    select(w, "返回");
    QTest::keyClick(w.lvwMain(), Qt::Key_Return);
    EXPECT_EQ(texts(w), kTop);
    EXPECT_TRUE(ghosted(w));
    for (const char* group : {"门诊业务", "住院业务", "其它", "返回"}) {
        select(w, group);
        w.openSelected();
        EXPECT_EQ(texts(w), kTop) << group;
        EXPECT_TRUE(ghosted(w));
    }

    select(w, "退出");
    w.openSelected();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(RuralSchemeTest, CodeMan1607ShowsTheToolsWindowModally) {
    QStringList seen;
    ui->dialog(u8("frm医保工具"), [&](QDialog& d) {
        seen = texts(static_cast<frm医保工具&>(d));
        return 0;
    });
    clsI_TAVRYB cls;
    ConnectionPtr cn = db;
    QWidget* owner = nullptr;
    cls.CodeMan(100, 1607, cn, owner, QStringLiteral("KVHIS"), 697);
    EXPECT_EQ(seen, kTop);
    EXPECT_TRUE(ui->allAnswersUsed());
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Leaving the window with Esc saves its size and position as the close box
// and 退出 do: the next window opens where this one was left.
TEST_F(RuralSchemeTest, ToolsWindowLeftWithEscSavesItsPlacement) {
    const QSize left(640, 420);
    {
        frm医保工具 w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_NE(w.size(), left);
        w.resize(left);
        QTest::mouseClick(w.lvwMain()->viewport(), Qt::LeftButton, {},
                          w.lvwMain()->visualItemRect(w.lvwMain()->item(0)).center());
        QTest::keyClick(w.lvwMain(), Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
    frm医保工具 again;
    EXPECT_EQ(again.size(), left);
}

}  // namespace
}  // namespace kv::test
