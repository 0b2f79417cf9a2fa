// The charge-item class tree: FillTree.
#include <QHash>
#include <QTreeWidget>

#include "frm保险项目.h"
#include "items_common.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::items {

namespace {

// Rebuilds the charge-item class tree from up to three queries plus fixed nodes, each part gated
// on has() for 诊疗项目 or 药品项目 and shaped by mblnVersion10_. TreeBuild indexes every node by a key
// built from its kind and id, so each row finds its parent among the nodes added before it. A row
// whose parent key is unknown, or whose key is already taken, is not added, and its text is
// collected for one message after the build. Categories use R plus code, charge classes C plus
// kind plus id, and drug classes D5, E6, F7 or G4 plus id. The fixed unmatched node Y0 is added
// after sorting, then the first node added is selected and FillSum runs.
struct TreeBuild {
    QTreeWidget* tree;
    QHash<QString, QTreeWidgetItem*> byKey;
    QTreeWidgetItem* first = nullptr;
    QStringList skipped;  // rows without their parent node

    QTreeWidgetItem* add(const QString& parentKey, const QString& key, const QString& text, const QString& image) {
        QTreeWidgetItem* parent = nullptr;
        // An empty parent key means a top-level node; otherwise the parent must already be in
        // byKey, which the CONNECT BY queries give by returning parents before their children.
        if (!parentKey.isEmpty()) {
            parent = byKey.value(parentKey);
            if (!parent) {
                skipped << text;
                return nullptr;
            }
        }
        // On a repeated key the first node wins and the later row is reported as skipped.
        if (byKey.contains(key)) {
            skipped << text;
            return nullptr;
        }
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, key);
        // The image code is stored even when empty; only a non-empty one gets an icon, so Y0 has
        // none.
        item->setData(0, Qt::UserRole + 1, image);
        if (!image.isEmpty()) item->setIcon(0, ils16(image));
        byKey.insert(key, item);
        // first is the earliest node added, which is always a top-level one, and it is the node
        // selected after the build.
        if (!first) first = item;
        return item;
    }
};

// A code of 01 with the name 西药 gives 【01】西药.
QString bracketed(const Variant& code, const Variant& name) {
    return QStringLiteral("【") + code.toText() + QStringLiteral("】") + name.toText();
}

// Ids go through toLong so that a key built from a parent column and one built from an id column
// give the same text for the same number.
QString idText(const Variant& v) { return QString::number(v.toLong()); }

}  // namespace

void frm保险项目::FillTree() {
    const ui::WorkInProgress work(this);  // the build and the first list hold the window
    setCursor(Qt::WaitCursor);
    mstrKey_.clear();
    const QString title = QString::fromUtf8(kCaption);
    // b lives outside the guarded block so its skipped list and first node are still readable
    // after it.
    TreeBuild b{tvw_, {}, nullptr, {}};
    const bool built = withErrCenter([&] {
        b = TreeBuild{tvw_, {}, nullptr, {}};
        gstrSQL = QStringLiteral("select 编码,类别 from 收费类别 where 编码<>'4' and 编码<>'5' and 编码<>'6' and 编码<>'7' order by 编码");
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, title);
        // Painting stays off through the rebuild; nodeByCode_ is held true only while the tree
        // clears, then restored.
        tvw_->setUpdatesEnabled(false);
        const bool was = nodeByCode_;
        nodeByCode_ = true;
        tvw_->clear();
        nodeByCode_ = was;
        // Category nodes are keyed R plus their code. Codes 4 to 7 are left out of the query
        // because the drug branch adds its own fixed nodes for them.
        if (!mblnVersion10_ && has("诊疗项目"))
            for (; !rs->eof(); rs->moveNext())
                b.add({}, QStringLiteral("R") + rs->value(0).toText(), bracketed(rs->value(0), rs->value(1)),
                      QStringLiteral("R"));
        if (has("药品项目")) {
            // G4 exists only in version 10, whose drug query is the only one that can yield a type
            // outside 1 to 3.
            if (mblnVersion10_) b.add({}, QStringLiteral("G4"), QStringLiteral("【4】卫材"), QStringLiteral("R"));
            b.add({}, QStringLiteral("D5"), QStringLiteral("【5】西成药"), QStringLiteral("R"));
            b.add({}, QStringLiteral("E6"), QStringLiteral("【6】中成药"), QStringLiteral("R"));
            b.add({}, QStringLiteral("F7"), QStringLiteral("【7】中草药"), QStringLiteral("R"));
        }
        if (has("诊疗项目")) {
            gstrSQL = mblnVersion10_
                          ? QStringLiteral(" Select ID,上级ID,'A' AS 类别,编码,名称 From 收费分类目录")
                          : QStringLiteral(" select id,上级id,类别,编码,名称 from 收费细目  where 类别<>'5' and 类别<>'6' and 类别<>'7' and 末级 <> 1 ");
            // CONNECT BY ordering is what lets each child find its parent already in byKey.
            gstrSQL += QStringLiteral(" start with 上级ID is null  connect by prior id=上级ID ");
            OpenRecord(rs, title);
            for (; !rs->eof(); rs->moveNext()) {
                const QString kind = rs->value(2).toText();
                const Variant& parent = rs->value(1);
                QString parentKey;
                // A child of id 3 whose kind is E hangs under CE3. In version 10 every kind is A,
                // so keys are CA plus id.
                if (!parent.isNothing()) parentKey = QStringLiteral("C") + kind + idText(parent);
                else if (!mblnVersion10_) parentKey = QStringLiteral("R") + kind;
                b.add(parentKey, QStringLiteral("C") + kind + idText(rs->value(0)), bracketed(rs->value(3), rs->value(4)),
                      QStringLiteral("C"));
            }
        }
        if (has("药品项目")) {
            gstrSQL = mblnVersion10_
                          ? QStringLiteral("select ID,上级ID,类型,编码,名称 from 诊疗分类目录  ") +
                                QStringLiteral(" where 类型 in (1,2,3") + QStringLiteral(",7") + QStringLiteral(") ") +
                                QStringLiteral(" start with 上级ID is null connect by prior ID=上级ID")
                          : QStringLiteral(" select ID,上级ID,DECODE(材质,'西成药',1,'中成药',2,3) AS 类型,编码,名称 from 药品用途分类 ") +
                                QStringLiteral(" start with 上级ID is null connect by prior id=上级ID");
            OpenRecord(rs, title);
            for (; !rs->eof(); rs->moveNext()) {
                const long type = rs->value(2).toLong();
                // Types 1, 2 and 3 map to D5, E6 and F7; any other type goes under G4.
                const QString prefix = type == 1   ? QStringLiteral("D5")
                                       : type == 2 ? QStringLiteral("E6")
                                       : type == 3 ? QStringLiteral("F7")
                                                   : QStringLiteral("G4");
                const Variant& parent = rs->value(1);
                // A root row hangs under its fixed prefix node. With a parent id of 40 and type 1,
                // the parent key is D540.
                b.add(parent.isNothing() ? prefix : prefix + idText(parent), prefix + idText(rs->value(0)),
                      bracketed(rs->value(3), rs->value(4)), QStringLiteral("P"));
            }
        }
        // Every node but the top level and Y0 keeps its children in the order
        // of their texts.
        for (QTreeWidgetItem* item : std::as_const(b.byKey)) item->sortChildren(0, Qt::AscendingOrder);
        // Added after the sort, so the unmatched node stays last at the top level.
        b.add({}, QStringLiteral("Y0"), QStringLiteral("【N】未对码项目"), QString());
    });
    // Painting and the cursor are restored outside the guarded block, so they come back after a
    // failure too.
    tvw_->setUpdatesEnabled(true);
    unsetCursor();
    if (!built) return;
    // Skipped texts are listed one per line before the first node is selected.
    if (!b.skipped.isEmpty())
        ui::MsgBox(QStringLiteral("以下分类找不到上级分类，没有列出：\r\n") + b.skipped.join(QStringLiteral("\r\n")),
                   ui::vbInformation, gstrSysName, this);
    if (b.first) selectNode(b.first);
    FillSum(false);
}

}  // namespace kv::items
