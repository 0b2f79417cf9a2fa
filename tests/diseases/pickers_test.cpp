// The special-item picker and the charge-item tree picker.
#include <QComboBox>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include "diseases/frm保险病种编辑.h"
#include "diseases/frm收费细目选择.h"
#include "platform/ui/selectionkeeper.h"
#include "support/selection_moves.h"
#include "diseases/frm特准项目选择.h"
#include "diseases_fixture.h"
#include "shared/dialogs/frmListSel.h"

namespace kv::test {
namespace {

using diseases::frm收费细目选择;
using diseases::frm特准项目选择;
using diseases::SpecialItemEntry;
using diseases::SpecialItemTarget;

// Records what the picker appends.
struct Target : SpecialItemTarget {
    // Holds only the most recent batch the picker passed in, because each call replaces it rather
    // than adding to it.
    std::vector<SpecialItemEntry> got;
    // Records the mode flag of the last call. It is true when the picker ran in item mode and
    // false in big-class mode.
    bool 明细 = false;
    // Reports every entry as appended, so the count the picker gets back always equals the batch
    // size.
    int appendSpecialItems(bool m, const std::vector<SpecialItemEntry>& entries) override {
        明细 = m;
        got = entries;
        return int(entries.size());
    }
};

// Collects the key of each row of the list in display order. An empty list gives an empty result.
QStringList keysOf(const diseases::ListView* list) {
    QStringList out;
    for (int r = 0; r < list->count(); ++r) out << list->key(r);
    return out;
}

// Stores the code in the box's "Tag" property. The picker reads the code from this tag, not from
// the visible text.
void setTag(QLineEdit* box, const char* code) { box->setProperty("Tag", QString::fromUtf8(code)); }

using PickersTest = DiseasesTest;

TEST_F(PickersTest, RangeAddByTheBoxesTagsAddsEachItemOnce) {
    struct Case {
        const char* start;
        const char* end;
        QStringList in;   // keys that must be listed
        QStringList out;  // keys that must not
        int count;        // -1: not checked
    };
    // Each row gives a start tag, an end tag, the keys that must appear, the keys that must not,
    // and an exact row count where one is checked. An empty tag leaves that side of the range
    // open.
    const std::vector<Case> cases = {
        {"C0101", "C0102", {"K8101", "K8102"}, {}, 2},         // three aliases of 8101: once
        {"C0102", "C0103", {"K8102", "K8103"}, {}, 2},         // withdrawn items are found
        {"C0103", "", {"K8103"}, {"K8101", "K8102", "K8111"}, -1},  // C0901 has no alias
        {"", "C0101", {"K8101"}, {"K8102", "K8103"}, -1},
        {"C0102", "C0101", {}, {}, 0},                          // start above end: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end);
        // A fresh target and picker for each case, so rows listed by one case never leak into the
        // next.
        Target t;
        // The true flag runs the picker in item mode, as the 明细 check in a later test confirms.
        frm特准项目选择 p(nullptr, 697, true, &t);
        setTag(p.Txt开始编码(), c.start);
        setTag(p.Txt结束编码(), c.end);
        // The text is overwritten with junk after the tag is set. This proves the range still
        // comes from the tag alone.
        p.Txt开始编码()->setText(QStringLiteral("typed over"));  // only the tag counts
        p.addRange();
        const QStringList keys = keysOf(p.lvwDetail());
        for (const QString& k : c.in) EXPECT_TRUE(keys.contains(k)) << k.toStdString();
        for (const QString& k : c.out) EXPECT_FALSE(keys.contains(k)) << k.toStdString();
        if (c.count >= 0) {
            EXPECT_EQ(keys.size(), c.count);
        }
        // Putting the keys into a set catches duplicates. The set is smaller than the list
        // whenever an item was listed twice, for example through one of its aliases.
        EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
        // OK and Delete must both follow whether the list has rows. An empty range leaves both
        // disabled.
        EXPECT_EQ(p.cmdOK()->isEnabled(), !keys.isEmpty());
        EXPECT_EQ(p.CmdDel()->isEnabled(), !keys.isEmpty());
    }
}

TEST_F(PickersTest, NoBoundAsksForTheStartCodeAndOkAppendsOnlyNewIds) {
    Target t;
    frm特准项目选择 p(nullptr, 697, true, &t);
    // With no tags set, the picker prompts for the start code once and lists nothing.
    p.addRange();
    EXPECT_EQ(ui->prompts(), QStringList{u8("请输入开始编码：")});
    EXPECT_EQ(p.lvwDetail()->count(), 0);

    // Index 2 of the nature box yields the "2-排斥" text checked below. Index 1 yields "1-允许".
    p.cbo性质()->setCurrentIndex(2);
    setTag(p.Txt开始编码(), "C0101");
    setTag(p.Txt结束编码(), "C0101");
    p.addRange();
    p.cbo性质()->setCurrentIndex(1);
    setTag(p.Txt结束编码(), "C0102");
    // The second range covers 8101 again. Because 8101 is already listed, its first row keeps its
    // first nature and only 8102 is added.
    p.addRange();  // 8101 again: skipped, keeps 2-排斥
    // The selected IDs are kept as one string with a "|" before each ID. Deleting row 0 below
    // removes "|8101" from it.
    EXPECT_EQ(p.mstr已选ID(), QStringLiteral("|8101|8102"));
    EXPECT_EQ(p.lvwDetail()->text(0, 3), u8("2-排斥"));
    EXPECT_EQ(p.lvwDetail()->text(1, 3), u8("1-允许"));
    EXPECT_EQ(p.lvwDetail()->text(0, 2), QStringLiteral("14*17"));
    EXPECT_FALSE(saveScreenshot(&p, QStringLiteral("frm特准项目选择")).isEmpty());
    p.lvwDetail()->select(0);
    p.deleteSelected();
    EXPECT_EQ(p.mstr已选ID(), QStringLiteral("|8102"));
    // OK hands the target only the rows still listed, along with the item-mode flag.
    p.ok();
    ASSERT_EQ(t.got.size(), 1u);
    EXPECT_TRUE(t.明细);
    EXPECT_EQ(t.got[0].id, 8102);
    EXPECT_EQ(t.got[0].code, QStringLiteral("C0102"));
    EXPECT_EQ(t.got[0].nature, u8("1-允许"));

    // Into the editor: an ID already listed is skipped whatever its nature.
    open();
    // The handler runs when the named dialog opens. It must therefore be registered before
    // modifyDisease opens the editor.
    ui->dialog(QStringLiteral("frm保险病种编辑"), [&](QDialog& d) {
        auto& e = static_cast<diseases::frm保险病种编辑&>(d);
        // Both IDs are already in the editor's detail list. Both are skipped even though one
        // arrives with a different nature, so nothing is appended.
        EXPECT_EQ(e.appendSpecialItems(true, {{8102, "C0102", u8("头颅CT"), "", u8("2-排斥")},
                                              {8101, "C0101", u8("胸片"), "14*17", u8("2-排斥")}}),
                  0);
        // A big-class entry is appended as one new row of the big-class list, displayed as
        // "[code]name".
        EXPECT_EQ(e.appendSpecialItems(false, {{4, "04", u8("医用材料"), "", u8("1-允许")}}), 1);
        EXPECT_EQ(e.lvw大类()->text(3, 0), u8("[04]医用材料"));
        EXPECT_EQ(e.Lvw明细()->text(1, 2), u8("0-不限"));
        // Rejecting closes the editor without keeping these edits.
        return int(QDialog::Rejected);
    });
    w->modifyDisease();
}

TEST_F(PickersTest, TypedLookupTakesOneHitAsksForSeveralAndKeepsTheTagOnNone) {
    Target t;
    frm特准项目选择 p(nullptr, 697, true, &t);
    // The lookup ignores case. Lower-case "tlct" finds a short code stored in upper case.
    p.Txt开始编码()->setText(QStringLiteral("tlct"));  // lower case finds the upper-case short code
    p.lookupTyped(p.Txt开始编码());
    EXPECT_EQ(p.Txt开始编码()->text(), u8("[C0102]头颅CT"));
    EXPECT_EQ(p.Txt开始编码()->property("Tag").toString(), QStringLiteral("C0102"));

    p.Txt开始编码()->setText(QStringLiteral("nothing"));
    // A lookup with no hit leaves both the text and the earlier tag untouched.
    p.lookupTyped(p.Txt开始编码());
    EXPECT_EQ(p.Txt开始编码()->property("Tag").toString(), QStringLiteral("C0102"));

    // A lookup with several hits opens the list selector. Accepting it sets the tag of the chosen
    // item.
    ui->dialog(QStringLiteral("frmListSel"), [](QDialog& d) {
        auto& dlg = static_cast<dialogs::frmListSel&>(d);
        EXPECT_EQ(dlg.windowTitle(), u8("选择器"));
        EXPECT_EQ(dlg.mshSelect()->rowCount(), 3);  // the three aliases of 8101
        dlg.cmdOK()->click();
        return dlg.result();
    });
    p.Txt结束编码()->setText(QStringLiteral("c0101"));
    p.lookupTyped(p.Txt结束编码());
    EXPECT_EQ(p.Txt结束编码()->property("Tag").toString(), QStringLiteral("C0101"));
    EXPECT_TRUE(p.Txt结束编码()->text().startsWith(QStringLiteral("[C0101]")));

    // Big-class mode searches the class's payment big classes.
    frm特准项目选择 big(nullptr, 697, false, &t);
    big.Txt开始编码()->setText(QStringLiteral("zcy"));
    big.lookupTyped(big.Txt开始编码());
    EXPECT_EQ(big.Txt开始编码()->text(), u8("[02]中成药"));
    setTag(big.Txt结束编码(), "03");
    big.addRange();
    // The range from 02 to 03 lists both classes, keyed "K" plus the ID.
    EXPECT_EQ(keysOf(big.lvwDetail()), (QStringList{"K2", "K3"}));
    big.ok();
    EXPECT_FALSE(t.明细);
    EXPECT_EQ(t.got.size(), 2u);
}

TEST_F(PickersTest, TreeReadsAClassOnceHidesWithdrawnItemsAndConfirmsOnlyItems) {
    // id starts with a marker value so the test can see whether a cancelled tree leaves its
    // outputs unchanged.
    QString id = QStringLiteral("keep"), code, name;
    ui->dialog(QStringLiteral("frm收费细目选择"), [](QDialog& d) {
        auto& t = static_cast<frm收费细目选择&>(d);
        // Class nodes are keyed "C" plus the class letter and item nodes "_" plus the ID. An
        // unexpanded class holds only a "临时" placeholder child.
        QStandardItem* cls = t.node(QStringLiteral("CC"));
        EXPECT_TRUE(cls);
        EXPECT_EQ(cls->text(), u8("【C】检查"));
        EXPECT_EQ(cls->child(0)->text(), u8("临时"));
        // Expanding reads the class's items and replaces the placeholder. Withdrawn items and
        // withdrawn groups get no node.
        t.expandNode(cls);
        EXPECT_FALSE(t.node(QStringLiteral("KC")));
        EXPECT_TRUE(t.node(QStringLiteral("_8101")));
        EXPECT_FALSE(t.node(QStringLiteral("_8103")));  // withdrawn
        EXPECT_FALSE(t.node(QStringLiteral("_8110")));  // withdrawn group
        QStandardItem* orphan = t.node(QStringLiteral("_8111"));
        EXPECT_TRUE(orphan && orphan->parent() == cls);  // hangs under its class
        EXPECT_EQ(t.node(QStringLiteral("_8101"))->parent(), t.node(QStringLiteral("_9001")));
        t.tvw()->resize(320, 300);
        saveScreenshot(&t, QStringLiteral("frm收费细目选择"));
        // Confirming while a group is selected does not close the dialog, so the result stays 0.
        t.selectNode(t.node(QStringLiteral("_9001")));  // a group: nothing
        t.confirm();
        EXPECT_EQ(t.result(), 0);
        t.selectNode(orphan);
        t.confirm();
        return t.result();
    });
    ASSERT_TRUE(frm收费细目选择::ShowTree(id, code, name));
    EXPECT_EQ(id, QStringLiteral("8111"));
    EXPECT_EQ(code, QStringLiteral("C0901"));
    EXPECT_EQ(name, u8("组下项目】附"));

    ui->dialog(QStringLiteral("frm收费细目选择"), [](QDialog& d) {
        auto& t = static_cast<frm收费细目选择&>(d);
        // Each ShowTree builds a new dialog, so the class is collapsed again and shows its
        // placeholder.
        EXPECT_EQ(t.node(QStringLiteral("CC"))->child(0)->text(), u8("临时"));  // collapsed again
        t.cmdCancel()->click();
        return t.result();
    });
    // Cancel makes ShowTree return false and leaves id as the earlier pick.
    EXPECT_FALSE(frm收费细目选择::ShowTree(id, code, name));
    EXPECT_EQ(id, QStringLiteral("8111"));
}

// The tree under the operator's hand: a click on an item, then a click on
// empty space or Ctrl+Space keeps it highlighted, and Enter takes it.
TEST_F(PickersTest, TheTreeTakesTheHighlightedItemAfterAClickOnEmptySpaceOrCtrlSpace) {
    using Act = std::function<void(QAbstractItemView*)>;
    // The two operator actions that must not drop the highlight from the clicked item.
    const std::pair<const char*, Act> acts[] = {
        {"click on empty space", [](QAbstractItemView* v) { clickEmptySpace(v); }},
        {"Ctrl+Space", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Space, Qt::ControlModifier); }},
    };
    for (const auto& [name, act] : acts) {
        SCOPED_TRACE(name);
        QString id, code, itemName;
        ui->dialog(QStringLiteral("frm收费细目选择"), [act](QDialog& d) {
            auto& t = static_cast<frm收费细目选择&>(d);
            // The tall window leaves empty space below the rows, which the click-on-empty-space
            // action needs.
            t.resize(360, 900);  // room below the rows
            t.show();
            // Key clicks such as Ctrl+Space and Return only reach the tree when its window is
            // active.
            QApplication::setActiveWindow(&t);
            t.expandNode(t.node(QStringLiteral("CC")));
            t.expandNode(t.node(QStringLiteral("_9001")));
            QTreeView* tree = t.tvw();
            const QModelIndex item = t.node(QStringLiteral("_8101"))->index();
            tree->scrollTo(item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
            act(tree);
            // The highlight must still be on the clicked item, so that Return confirms 8101.
            EXPECT_EQ(ui::highlightedIndex(tree), item);
            QTest::keyClick(tree, Qt::Key_Return);
            return t.result();
        });
        ASSERT_TRUE(frm收费细目选择::ShowTree(id, code, itemName));
        EXPECT_EQ(id, QStringLiteral("8101"));
    }
}

TEST_F(PickersTest, TheDotButtonTakesTheTreesItemWithItsCatalogueName) {
    Target t;
    frm特准项目选择 p(nullptr, 697, true, &t);
    ui->dialog(QStringLiteral("frm收费细目选择"), [](QDialog& d) {
        auto& tree = static_cast<frm收费细目选择&>(d);
        tree.expandNode(tree.node(QStringLiteral("CC")));
        tree.selectNode(tree.node(QStringLiteral("_8101")));
        tree.confirm();
        return tree.result();
    });
    // The dot button opens the tree. The box then shows the item's catalogue name "胸部摄片" rather
    // than the "胸片" name seen in the typed lookup, and the tag takes the code.
    p.Cmd开始编码()->click();
    EXPECT_EQ(p.Txt开始编码()->text(), u8("[C0101]胸部摄片"));
    EXPECT_EQ(p.Txt开始编码()->property("Tag").toString(), QStringLiteral("C0101"));
}

}  // namespace
}  // namespace kv::test
