// The find dialog: new search, stepping, the wrap question, upper-casing,
// matches missing from the list, and closing with the catalogue window.
#include <QLineEdit>
#include <QPushButton>

#include "diseases/frm病种查找.h"
#include "diseases_fixture.h"

namespace kv::test {
namespace {

using diseases::frm病种查找;

class FindTest : public DiseasesTest {
protected:
    frm病种查找* findDialog() {
        w->find();
        QApplication::processEvents();
        return w->findChild<frm病种查找*>(QStringLiteral("frm病种查找"));
    }
    QString selectedCode() { return w->lvwItem()->text(w->lvwItem()->selectedIndex()); }
};

TEST_F(FindTest, StepsThroughTheMatchesAndAsksToWrap) {
    open();
    frm病种查找* f = findDialog();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lng险类, 697);
    f->txt内容()->setText(QStringLiteral("a0"));  // lower case finds A01..A03 of 697 only
    f->cmdFind()->click();
    EXPECT_EQ(f->cmdFind()->text(), u8("下一条(&N)"));
    QStringList seen{selectedCode()};
    f->cmdFind()->click();
    seen << selectedCode();
    f->cmdFind()->click();
    seen << selectedCode();
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"A01", "A02", "A03"}));
    EXPECT_FALSE(saveScreenshot(f, QStringLiteral("frm病种查找")).isEmpty());

    ui->answer(ui::vbYes);  // past the last: start again
    f->cmdFind()->click();
    EXPECT_EQ(ui->prompts().last(), u8("你需要从头开始查找吗？"));
    EXPECT_EQ(f->cmdFind()->text(), u8("下一条(&N)"));
    ui->answer(ui::vbNo);
    f->cmdFind()->click();
    f->cmdFind()->click();
    f->cmdFind()->click();
    EXPECT_EQ(f->cmdFind()->text(), u8("查找(&F)"));
    EXPECT_EQ(f->cmdFind()->property("Tag").toString(), QStringLiteral("0"));
}

TEST_F(FindTest, NoHitSaysSoAndAMatchNotListedSelectsNothing) {
    open();
    frm病种查找* f = findDialog();
    f->txt内容()->setText(QStringLiteral("o'b"));  // the apostrophe is doubled, not an error
    f->cmdFind()->click();
    EXPECT_EQ(ui->prompts(), QStringList{u8("没有找到任何记录，请重输！")});
    EXPECT_EQ(f->cmdFind()->text(), u8("查找(&F)"));

    db->execScript(QStringLiteral("INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES (99,697,'Z99','新增病');"));
    w->lvwItem()->select(2);
    f->txt内容()->setText(u8("新增"));
    f->cmdFind()->click();  // not in the list (not refreshed): the selection stays
    EXPECT_EQ(selectedCode(), QStringLiteral("A03"));
    EXPECT_EQ(f->cmdFind()->text(), u8("下一条(&N)"));
}

TEST_F(FindTest, TheSelectionMovesWithoutRefreshingTheSpecialItems) {
    open();
    ASSERT_EQ(w->lvwLimit()->count(), 5);  // A01's items
    frm病种查找* f = findDialog();
    f->txt内容()->setText(u8("糖尿"));
    f->cmdFind()->click();
    EXPECT_EQ(selectedCode(), QStringLiteral("B02"));
    EXPECT_EQ(w->lvwLimit()->count(), 5);
}

TEST_F(FindTest, ClosingTheCatalogueWindowClosesTheDialog) {
    open();
    QPointer<frm病种查找> f = findDialog();
    f->txt内容()->setText(QStringLiteral("A"));
    f->cmdFind()->click();
    closeWindow();
    EXPECT_TRUE(f.isNull() || !f->isVisible());
}

}  // namespace
}  // namespace kv::test
