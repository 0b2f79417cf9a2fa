// frm医保项目选择: choosing one of a charge item's insurance codes.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QStandardItemModel>
#include <QTreeView>

#include "items/frm医保项目选择.h"
#include "items_fixture.h"
#include "platform/ui/listview.h"

using namespace kv;
using kv::items::frm医保项目选择;
using kv::test::u8;

namespace {

// Four candidate codes for one item, the second with a null 说明; the cursor is left on the first
// row.
RecordsetPtr candidates() {
    auto rs = Recordset::create();
    rs->appendField(QStringLiteral("编码"), ado::adVarChar, 20);
    rs->appendField(QStringLiteral("名称"), ado::adVarChar, 50);
    rs->appendField(QStringLiteral("说明"), ado::adVarChar, 50);
    rs->open();
    rs->appendRow({Variant("XY0001"), Variant(u8("阿莫西林胶囊")), Variant(u8("甲类"))});
    rs->appendRow({Variant("XY0002"), Variant(u8("阿莫西林片")), Variant::null()});
    rs->appendRow({Variant("XY0003"), Variant(u8("阿莫西林颗粒")), Variant(u8("乙类"))});
    rs->appendRow({Variant("XY0004"), Variant(u8("阿莫西林干混悬剂")), Variant(u8("乙类"))});
    rs->moveFirst();
    return rs;
}

class ChooserTest : public kv::test::ItemsTest {
protected:
    // The operator's act on the shown dialog; returns what it recorded.
    void onDialog(std::function<void(frm医保项目选择&)> act) {
        ui->dialog(QStringLiteral("frm医保项目选择"), [act](QDialog& d) {
            auto& dlg = static_cast<frm医保项目选择&>(d);
            dlg.show();
            QApplication::processEvents();
            act(dlg);
            return dlg.result();
        });
    }
};

TEST_F(ChooserTest, ListsFromTheCurrentRowNamesTheItemAndLeavesTheRecordsetAtItsEnd) {
    auto rs = candidates();
    // Moves two rows from the first, to XY0003.
    rs->move(2);  // the third row
    onDialog([](frm医保项目选择& dlg) {
        EXPECT_EQ(dlg.windowTitle(), u8("医保项目选择"));
        EXPECT_EQ(dlg.lab项目信息()->text(), u8("X001 阿莫西林胶囊"));
        // The list starts at the recordset's current row, so only XY0003 and XY0004 appear.
        ASSERT_EQ(dlg.lvwSelect()->count(), 2);
        EXPECT_EQ(dlg.lvwSelect()->text(0), QStringLiteral("XY0003"));
        // Each entry's key is K_ plus its code.
        EXPECT_EQ(dlg.lvwSelect()->key(0), QStringLiteral("K_XY0003"));
        EXPECT_EQ(dlg.lvwSelect()->text(1, 2), u8("乙类"));
        kv::test::saveScreenshot(&dlg, QStringLiteral("items_code_chooser"));
        QTreeView* view = dlg.lvwSelect()->details();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(dlg.lvwSelect()->model()->index(1, 0)).center());
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
    });
    // The second listed row, XY0004, is returned for item 201.
    EXPECT_EQ(frm医保项目选择::ShowSelect(rs, 201), QStringLiteral("XY0004"));
    EXPECT_TRUE(rs->eof());
}

TEST_F(ChooserTest, EnterDoubleClickAndEscape) {
    const struct {
        const char* how;
        const char* result;
    } cases[] = {{"enter", "XY0002"}, {"double-click", "XY0002"}, {"esc", ""}, {"cancel", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string how = c.how;
        onDialog([how](frm医保项目选择& dlg) {
            QTreeView* list = dlg.lvwSelect()->details();
            const QRect r = list->visualRect(dlg.lvwSelect()->model()->index(1, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            // The null 说明 of XY0002 shows as empty text.
            EXPECT_EQ(dlg.lvwSelect()->text(1, 2), QString());  // an empty 说明
            if (how == "enter") {
                QTest::keyClick(list, Qt::Key_Return);
            } else if (how == "double-click") {
                // The press and release before the double-click follow the event order of a real
                // double-click.
                QTest::mousePress(list->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
            } else if (how == "esc") {
                QTest::keyClick(&dlg, Qt::Key_Escape);
            } else {
                QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
            }
        });
        // A fresh recordset each time, so every case lists all four rows.
        EXPECT_EQ(frm医保项目选择::ShowSelect(candidates(), 201), QString::fromUtf8(c.result));
    }
}

TEST_F(ChooserTest, AnEmptyListRefusesTheConfirmAndAMissingItemLeavesTheLabelEmpty) {
    auto rs = candidates();
    rs->moveLast();
    // Moving past the last row leaves the recordset at its end, so nothing is listed.
    rs->moveNext();
    onDialog([](frm医保项目选择& dlg) {
        EXPECT_EQ(dlg.lvwSelect()->count(), 0);
        EXPECT_EQ(dlg.lab项目信息()->text(), QString());
        QTest::mouseClick(dlg.cmdOK(), Qt::LeftButton);
        // 确定 with an empty list is refused and the dialog stays open.
        EXPECT_TRUE(dlg.isVisible());
        QTest::mouseClick(dlg.cmdCancel(), Qt::LeftButton);
    });
    // Item 999999 gives an empty label, and cancelling gives an empty code.
    EXPECT_EQ(frm医保项目选择::ShowSelect(rs, 999999), QString());
}

}  // namespace
