// The tools window of module 1607: moving between its two levels.
#include <QAbstractItemView>
#include <QTest>

#include "interface/clsI_TAVRYB.h"
#include "platform/ui/listview.h"
#include "ruralscheme/frm医保工具.h"
#include "ruralscheme_fixture.h"

namespace kv::test {
namespace {

using ruralscheme::frm医保工具;

QStringList texts(const frm医保工具& w) {
    QStringList out;
    for (int i = 0; i < w.lvwMain()->count(); ++i) out << w.lvwMain()->text(i);
    return out;
}

int item(const frm医保工具& w, const QString& text) {
    for (int i = 0; i < w.lvwMain()->count(); ++i)
        if (w.lvwMain()->text(i) == text) return i;
    return -1;
}

void select(frm医保工具& w, const char* text) {
    const int i = item(w, u8(text));
    ASSERT_GE(i, 0) << text;
    w.lvwMain()->select(i);
}

bool ghosted(const frm医保工具& w) { return w.lvwMain()->ghosted(item(w, u8("返回"))); }

const QStringList kTop = {u8("基础数据"), u8("门诊业务"), u8("住院业务"), u8("其它"), u8("返回"), u8("退出")};
const QStringList kBasic = {u8("诊疗项目下载"), u8("药品目录下载"), u8("疾病目录下载"), u8("保险病种对码"),
                            u8("行政信息下载"),  u8("返回"),         u8("退出")};

TEST_F(RuralSchemeTest, ToolsWindowOpensBasicDataAndReturns) {
    frm医保工具 w;
    EXPECT_EQ(w.windowTitle(), u8("医保工具"));
    EXPECT_EQ(texts(w), kTop);
    EXPECT_TRUE(ghosted(w));
    EXPECT_EQ(w.lvwMain()->key(item(w, u8("基础数据"))), u8("K_1"));

    select(w, "基础数据");
    w.openSelected();
    EXPECT_EQ(texts(w), kBasic);
    EXPECT_FALSE(ghosted(w));
    EXPECT_EQ(w.lvwMain()->key(item(w, u8("药品目录下载"))), u8("K_101"));
    EXPECT_EQ(w.lvwMain()->tag(item(w, u8("药品目录下载"))).toString(), u8("1"));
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
    QTest::keyClick(w.lvwMain()->currentView(), Qt::Key_Return);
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

// Each level opens with its first item selected, so Enter acts at once: at
// opening it opens 基础数据, whose first entry is then selected; keys move
// the selection and Enter opens what is selected.
TEST_F(RuralSchemeTest, ToolsWindowEnterActsAtOnceOnTheFirstItemOfEachLevel) {
    frm医保工具 w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QAbstractItemView* view = w.lvwMain()->currentView();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(w.lvwMain()->selectedIndex(), 0);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(texts(w), kBasic);
    EXPECT_EQ(w.lvwMain()->selectedIndex(), 0);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(0, {}));  // shown selected, not only current
    saveScreenshot(&w, QStringLiteral("frm医保工具_basic"));
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(w.lvwMain()->text(w.lvwMain()->selectedIndex()), u8("返回"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(texts(w), kTop);
    EXPECT_EQ(w.lvwMain()->selectedIndex(), 0);
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Enter);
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
        QAbstractItemView* view = w.lvwMain()->currentView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
    frm医保工具 again;
    EXPECT_EQ(again.size(), left);
}

}  // namespace
}  // namespace kv::test
