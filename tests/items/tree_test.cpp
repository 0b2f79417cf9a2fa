// The class tree on host versions 9 and 10, and what the rights show.
#include "items_fixture.h"

#include <QScrollBar>

using namespace kv;
using kv::test::u8;

namespace {

// Expected shape of one tree node: its key, its parent's key, its text and the image name stored
// in UserRole+1.
struct NodeRow {
    const char* key;
    const char* parent;  // "" = top level
    const char* text;
    const char* image;
};

// Looks up each row's node through the supplied lookup and compares text, image and parent key. A
// top-level node's parent key is compared as an empty string.
void expectNodes(kv::test::ItemsTest& t, std::initializer_list<NodeRow> rows,
                 const std::function<QTreeWidgetItem*(const QString&)>& node) {
    (void)t;
    for (const NodeRow& r : rows) {
        SCOPED_TRACE(r.key);
        QTreeWidgetItem* n = node(QString::fromUtf8(r.key));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->text(0), u8(r.text));
        EXPECT_EQ(n->data(0, Qt::UserRole + 1).toString(), QString::fromUtf8(r.image));
        EXPECT_EQ(n->parent() ? n->parent()->data(0, Qt::UserRole).toString() : QString(), QString::fromUtf8(r.parent));
    }
}

// Keys of the top-level nodes in display order.
QStringList topKeys(QTreeWidget* tree) {
    QStringList keys;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) keys << tree->topLevelItem(i)->data(0, Qt::UserRole).toString();
    return keys;
}

class TreeTest10 : public kv::test::ItemsTest {};
class TreeTest9 : public kv::test::ItemsTest9 {};

TEST_F(TreeTest10, KeysParentsTextsAndImagesOfVersion10) {
    open();
    expectNodes(*this,
                {{"G4", "", "【4】卫材", "R"},
                 {"D5", "", "【5】西成药", "R"},
                 {"CA1", "", "【01】诊疗类", "C"},
                 {"CA2", "CA1", "【0101】检查检验", "C"},
                 {"D510", "D5", "【01】西药", "P"},
                 {"D511", "D510", "【0101】抗感染药", "P"},
                 {"E621", "E620", "【0201】清热解毒药", "P"},
                 {"G440", "G4", "【04】卫生材料", "P"},
                 {"G441", "G440", "【0401】输注材料", "P"},
                 {"Y0", "", "【N】未对码项目", ""}},
                [this](const QString& k) { return node(k); });
    // The top-level order is exact, with Y0 last.
    EXPECT_EQ(topKeys(w->tvwMain_S()), (QStringList{"G4", "D5", "E6", "F7", "CA1", "CA4", "Y0"}));
    // On open, the first top-level node is highlighted and loaded, and its first item, 301, fills
    // grid row 1.
    EXPECT_EQ(w->tvwMain_S()->currentItem(), node("G4"));
    EXPECT_EQ(w->mstrKey(), QStringLiteral("G4"));
    EXPECT_EQ(grid().RowData(1), 301);
    // Children in the order of their texts.
    QTreeWidgetItem* d10 = node("D510");
    // D510 has two children, and the first one's text sorts before the second's.
    ASSERT_EQ(d10->childCount(), 2);
    EXPECT_LT(d10->child(0)->text(0), d10->child(1)->text(0));
}

TEST_F(TreeTest9, KeysParentsTextsAndImagesOfVersion9) {
    open();
    expectNodes(*this,
                {{"RC", "", "【C】检查", "R"},
                 {"RZ", "", "【Z】其他", "R"},
                 {"CC9001", "RC", "【C】检查类", "C"},
                 {"CC9002", "CC9001", "【C01】影像检查", "C"},
                 {"CD9003", "RD", "【D】检验类", "C"},
                 {"D510", "D5", "【01】西药", "P"},
                 {"F731", "F730", "【0301】补益药", "P"},
                 {"Y0", "", "【N】未对码项目", ""}},
                [this](const QString& k) { return node(k); });
    const QStringList top = topKeys(w->tvwMain_S());
    // Only the ends of the top-level list are fixed on host 9. The version-10 top nodes G4 and R4
    // must be absent.
    EXPECT_EQ(top.first(), QStringLiteral("RC"));
    EXPECT_EQ(top.last(), QStringLiteral("Y0"));
    EXPECT_FALSE(top.contains(QStringLiteral("G4")));
    EXPECT_FALSE(top.contains(QStringLiteral("R4")));
    EXPECT_EQ(w->tvwMain_S()->currentItem(), node("RC"));
    EXPECT_EQ(w->mstrKey(), QStringLiteral("RC"));
    // RC loads two items, and opening raises no message.
    EXPECT_EQ(grid().Rows() - 1, 2);  // C001, C002
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(TreeTest9, AClassRowWithoutItsParentIsSkippedWithOneMessage) {
    // Category 4 has no "R" node on host 9.
    exec(u8("Insert Into 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 服务对象) Values (9100, NULL, 0, '4', 'M', '材料类', 1)"));
    exec(u8("Insert Into 收费细目 (ID, 上级ID, 末级, 类别, 编码, 名称, 服务对象) Values (9101, 9100, 0, '4', 'M01', '输注类', 1)"));
    open();
    // Both orphaned rows are reported together in a single message that names each of them.
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_TRUE(ui->shown()[0].message.prompt.contains(u8("【M】材料类")));
    EXPECT_TRUE(ui->shown()[0].message.prompt.contains(u8("【M01】输注类")));
    // The skipped class gets no node, yet loading goes on: Y0 exists, RC is loaded and the grid
    // holds an item.
    EXPECT_EQ(node("C49100"), nullptr);
    EXPECT_NE(node("Y0"), nullptr);
    EXPECT_EQ(w->mstrKey(), QStringLiteral("RC"));
    EXPECT_GT(grid().RowData(1), 0);
}

TEST_F(TreeTest10, RightsDecideTheBranchesTheButtonsAndTheGrid) {
    struct Case {
        const char* rights;
        bool charge, drugs, edit;
        const char* first;
    };
    const Case cases[] = {
        {"诊疗项目;药品项目;增删改", true, true, true, "G4"},
        {"药品项目;增删改", false, true, true, "G4"},
        {"诊疗项目;增删改", true, false, true, "CA1"},
        {"诊疗项目;药品项目", true, true, false, "G4"},
        {"", false, false, false, "Y0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        // The rights are set before open(), which is where the window reads them.
        gstrPrivs = u8(c.rights);
        open();
        EXPECT_EQ(node("CA1") != nullptr, c.charge);
        EXPECT_EQ(node("D5") != nullptr, c.drugs);
        // With the drugs right, G4 is first. With only the 诊疗项目 right, CA1 is first. With no
        // rights, Y0 is first.
        EXPECT_EQ(w->tvwMain_S()->currentItem(), node(QString::fromUtf8(c.first)));
        // Without 增删改, the save and restore buttons are hidden and the grid is inactive.
        EXPECT_EQ(w->cmdSave()->isVisibleTo(w), c.edit);
        EXPECT_EQ(w->cmdRestore()->isVisibleTo(w), c.edit);
        EXPECT_EQ(grid().Active(), c.edit);
        if (!c.edit) {
            // No edit and no header sort.
            const int sortCol = w->mlngSortCol();
            w->headerSort(3);
            EXPECT_EQ(w->mlngSortCol(), sortCol);
        }
        if (!c.charge && !c.drugs) {
            // With neither branch right, Y0 is the only top-level node.
            EXPECT_EQ(w->tvwMain_S()->topLevelItemCount(), 1);
        }
        // Each case closes the window so the next open() reads its own rights.
        closeWindow();
    }
}

}  // namespace

namespace {

class TreeScrollTest : public kv::test::ItemsTest {};

// A node wider than the pane is shown whole: the tree scrolls sideways
// instead of cutting the name short.
void expectWhole(QTreeWidget* tree, const QModelIndex& parent) {
    // Walks every row recursively and requires each shown width to be at least the width the row's
    // size hint asks for.
    for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
        const QModelIndex i = tree->model()->index(r, 0, parent);
        EXPECT_GE(tree->visualRect(i).width(), tree->sizeHintForIndex(i).width()) << i.data().toString().toStdString();
        expectWhole(tree, i);
    }
}

TEST_F(TreeScrollTest, ANodeWiderThanThePaneScrollsSidewaysInsteadOfBeingCut) {
    open();
    QTreeWidget* tree = w->tvwMain_S();
    // Every level is expanded and the pane shrunk to 60 px so the names overrun it. processEvents
    // lets the layout settle before widths are measured.
    tree->expandAll();
    tree->resize(60, tree->height());
    QCoreApplication::processEvents();
    expectWhole(tree, QModelIndex());
    // A positive horizontal scroll range shows that the tree scrolls sideways instead of eliding
    // the names.
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
