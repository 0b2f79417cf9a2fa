#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include "items_fixture.h"
#include "platform/settings/registry.h"

using namespace kv;
using kv::test::u8;

namespace {

class WindowTest : public kv::test::ItemsTest {};

TEST_F(WindowTest, OpensOnTheFirstNodeWithTreeAndGridLoaded) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(w->windowTitle(), u8("医保项目管理"));
    EXPECT_EQ(w->cmb险类()->count(), 1);
    EXPECT_EQ(w->cmb险类()->currentText(), u8("城镇职工医保"));
    ASSERT_NE(w->tvwMain_S()->currentItem(), nullptr);
    EXPECT_EQ(w->mstrKey(), QStringLiteral("G4"));
    EXPECT_EQ(w->statusPanel(2)->text(), u8("共有收费项目1条"));
    EXPECT_EQ(cell(1, items::col::收费细目), u8("一次性输液器"));
    kv::test::saveScreenshot(w, QStringLiteral("items_window_v10"));
}

}  // namespace
