// frm查询未对码项目: which charge items are listed, and the workbook.
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include "items/frm查询未对码项目.h"
#include "items_fixture.h"
#include "platform/print/xlsx_reader.h"
#include "platform/ui/flexgrid.h"

using namespace kv;
using kv::items::frm查询未对码项目;
using kv::test::u8;

namespace {

class UnmatchedTest : public kv::test::ItemsTest {
protected:
    QList<long> listedIds(int klass) {
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, QStringLiteral("t"), items::UnmatchedItemsStatement(klass));
        QList<long> ids;
        for (; !rs->eof(); rs->moveNext()) ids << long(rs->value(0).toLong());
        return ids;
    }
};

TEST_F(UnmatchedTest, WhichRowsAreListed) {
    exec(u8("Insert Into 保险支付项目 (收费细目ID, 险类, 项目编码, 是否医保) Values (101, 901, 'X', 1), (102, 697, NULL, 1)"));
    exec(u8("Update 收费细目 Set 撤档时间='3000-01-01 00:00:00' Where ID=103"));
    exec(u8("Update 收费细目 Set 撤档时间='2025-01-01 00:00:00' Where ID=104"));
    exec(u8("Insert Into 收费细目 (ID, 末级, 类别, 编码, 名称, 服务对象) Values (990, 1, 'Q', 'Q001', '无类别', 1)"));
    const QList<long> ids = listedIds(697);
    EXPECT_TRUE(ids.contains(101));   // matched for another class only
    EXPECT_FALSE(ids.contains(102));  // any row of the class hides it
    EXPECT_TRUE(ids.contains(103));   // 3000-01-01
    EXPECT_FALSE(ids.contains(104));  // another archive date
    EXPECT_FALSE(ids.contains(990));  // category without a 收费类别 row
    EXPECT_TRUE(ids.contains(9001));  // class rows too
    EXPECT_TRUE(listedIds(901).contains(102));
}

TEST_F(UnmatchedTest, TheWindowListsTheClassAndTheWorkbookHoldsTheRowsWithoutHeader) {
    exec(u8("Update 收费细目 Set 规格='┆' Where ID=101"));
    open();
    int rows = 0;
    ui->dialog(QStringLiteral("frm查询未对码项目"), [&](QDialog& d) {
        auto& win = static_cast<frm查询未对码项目&>(d);
        win.show();
        QApplication::processEvents();
        EXPECT_EQ(win.windowTitle(), u8("查询未对码项目"));
        EXPECT_EQ(win.mshList()->TextMatrix(0, 1), u8("收费类别"));
        EXPECT_EQ(win.mshList()->ColWidth(0), 0);
        rows = win.mshList()->Rows() - 1;
        kv::test::saveScreenshot(&win, QStringLiteral("items_unmatched_list"));
        win.cmdExcel()->click();
        win.cmdExcel()->click();
        return int(QDialog::Rejected);
    });
    w->action("wwww")->trigger();
    EXPECT_EQ(rows, listedIds(697).size());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    // Each workbook took its name when whole; no temporary file stays.
    QStringList written{QFileInfo(opened[0]).fileName(), QFileInfo(opened[1]).fileName()};
    written.sort();
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), written);
    // The clerk is told each workbook's path (the window has no status bar).
    EXPECT_EQ(ui->prompts(), (QStringList{u8("“查询未对码项目”已输出到 Excel 文件：") + QDir::toNativeSeparators(opened[0]),
                                          u8("“查询未对码项目”已输出到 Excel 文件：") + QDir::toNativeSeparators(opened[1])}));
    const auto cells = kv::test::readFirstSheet(opened[0]);
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, QStringLiteral("t"), items::UnmatchedItemsStatement(697));
    EXPECT_EQ(cells.value("A1").text, rs->value(0).toText());
    EXPECT_TRUE(cells.value("A1").number);
    EXPECT_EQ(cells.value("B1").text, rs->value(1).toText());
    int row101 = 0;
    for (int r = 1; !rs->eof(); rs->moveNext(), ++r)
        if (rs->value(0).toLong() == 101) row101 = r;
    ASSERT_GT(row101, 0);
    EXPECT_EQ(cells.value(QStringLiteral("E%1").arg(row101)).text, QString());
    EXPECT_EQ(cells.value(QStringLiteral("D%1").arg(row101)).text, u8("胸部X线摄片"));
}

}  // namespace
