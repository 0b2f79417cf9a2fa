// The item and match query: FillSum and the statements it runs.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "frm保险项目.h"
#include "items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::items {

namespace {
// A row counts as current when its 撤档时间 is null or the fixed 3000-01-01 value.
const QString kCurrent = QStringLiteral("(撤档时间 is null or 撤档时间=to_date('3000-01-01','yyyy-mm-dd'))");
// 名称 gets an alias in 〖〗 only when one exists and differs from the generic name.
const QString kDrugSelect = QStringLiteral(
    "select A.药品ID as ID,A.编码,B.通用名称||decode(M.名称,null,'',b.通用名称,'',' 〖'||M.名称||'〗') as 名称,"
    "A.规格,A.产地,A.售价单位 as 单位,D.是否变价,E.名称 剂型 ");
// Charge items give 说明 as 产地 and no dosage form, so every kind fills the same fields.
const QString kChargeSelect =
    QStringLiteral("select id,编码,名称,规格,说明 as 产地,计算单位 as 单位,是否变价,'' 剂型 from ");
}  // namespace

// Decided by the key's second character: 4 gives materials, 5 to 7 drugs; "Y0" is the unmatched
// list, and every other key, including one shorter than two characters, charge items.
NodeKind kindOfKey(const QString& key) {
    const QChar second = key.size() > 1 ? key.at(1) : QChar();
    if (second == u'4') return NodeKind::Materials;
    if (second == u'5' || second == u'6' || second == u'7') return NodeKind::Drugs;
    if (key == QLatin1String("Y0")) return NodeKind::Unmatched;
    return NodeKind::ChargeItems;
}

// Image "R" lists the node's whole kind; otherwise the key from its third character is a class ID
// whose subtree is listed through start with / connect by. E.g. key "D512" without R lists 西成药 of
// use class 12 and below.
QString ItemQuery(const QString& key, const QString& image, bool version10) {
    const bool whole = image == QLatin1String("R");
    const QString classId = key.mid(2);
    switch (kindOfKey(key)) {
    case NodeKind::Materials: {
        QString sql = QStringLiteral(" Select A.ID,A.编码,A.名称,A.产地,A.计算单位 AS 单位,是否变价,'' 剂型,A.规格 ") +
                      QStringLiteral(" From 收费项目目录 A,诊疗项目目录 B,材料特性 C ") +
                      QStringLiteral(" Where A.ID=C.材料ID And B.ID=C.诊疗ID and A.服务对象<>0 ") +
                      QStringLiteral(" and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))");
        if (!whole)
            sql += QStringLiteral(" And B.分类ID in  ") +
                   QStringLiteral("       (Select ID From 诊疗分类目录 Start With ID=") + classId +
                   QStringLiteral(" connect by prior ID=上级ID)");
        return sql;
    }
    case NodeKind::Drugs: {
        const QChar first = key.at(0);
        // A first character D gives 西成药, E 中成药, any other 中草药.
        const QString kind = first == u'D'   ? QStringLiteral("西成药")
                             : first == u'E' ? QStringLiteral("中成药")
                                             : QStringLiteral("中草药");
        if (whole)
            return kDrugSelect +
                   QStringLiteral("from 药品目录 A,药品信息 B,收费细目 D,药品剂型 E,(Select distinct 药品id,名称 from 药品别名 ) M ") +
                   QStringLiteral("where A.药名ID=B.药名ID and d.id=M.药品ID(+) and B.剂型=E.编码(+) and B.材质分类='") + kind +
                   u'\'' +
                   QStringLiteral("      and A.药品ID=D.ID and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))") +
                   QStringLiteral("\r\n") + QStringLiteral("       and D.服务对象<>0 ");
        return kDrugSelect +
               QStringLiteral("from 药品目录 A,药品信息 B,收费细目 D,药品剂型 E,(Select distinct 药品id,名称 from 药品别名) M ,"
                              "(select ID from 药品用途分类 start with ID=") +
               classId + QStringLiteral(" connect by prior id=上级ID) C ") +
               QStringLiteral("where A.药名ID=B.药名ID and B.剂型=E.编码(+) and d.id=M.药品ID(+) and B.材质分类='") + kind +
               QStringLiteral("' and B.用途分类ID=C.ID") +
               QStringLiteral("       and D.服务对象<>0 and A.药品ID=D.ID and (A.撤档时间 is null or A.撤档时间=to_date('3000-01-01','yyyy-mm-dd'))");
    }
    case NodeKind::ChargeItems:
        // In version 10 charge items come from 收费项目目录 by their 收费分类目录 subtree, whatever the image.
        if (version10)
            return kChargeSelect + QStringLiteral("收费项目目录  ") + QStringLiteral(" where ") + kCurrent +
                   QStringLiteral(" ") +
                   QStringLiteral(" and 服务对象<>0 and 分类ID IN (Select ID From 收费分类目录 Start With ID=") + classId +
                   QStringLiteral("Connect By Prior ID=上级ID)");
        // The whole kind takes leaf items whose 类别 is the key's second character.
        if (whole)
            return kChargeSelect + QStringLiteral("收费细目 where 末级=1 and 类别='") + key.mid(1, 1) +
                   QStringLiteral("' ") + QStringLiteral(" and 服务对象<>0 and ") + kCurrent;
        return kChargeSelect + QStringLiteral("收费细目 where 服务对象<>0 and 末级=1 and ") + kCurrent +
               QStringLiteral(" start with 上级ID=") + classId + QStringLiteral(" connect by prior id=上级ID ");
    // The unmatched list has no item query; FillSumStatement builds it apart.
    case NodeKind::Unmatched: break;
    }
    return QString();
}

QString MatchQuery(const QString& itemQuery, int 险类, bool showZeroPrices) {
    // Outer joins keep every item: B its match for 险类 if any, C that match's big class, D the sum
    // of its prices valid today. Without showZeroPrices D holds only positive sums, while the
    // outer join still keeps other items, with a null price. 原编码 repeats the stored code, and 改变方式
    // starts as ''.
    return QStringLiteral("select A.ID,A.编码,A.名称,A.规格,A.剂型,A.产地,A.单位,A.是否变价,D.价格,'' as 改变方式") +
           QStringLiteral(" ,B.项目编码,B.项目名称,B.附注,B.项目编码 as 原编码,B.是否医保,B.大类ID,1 要求审批,"
                          "C.编码 as 大类编码,C.名称 as 大类名称 ") +
           QStringLiteral(" from (") + itemQuery + QStringLiteral(") A,保险支付项目 B,保险支付大类 C,") +
           QStringLiteral("      (select sum(现价) as 价格,收费细目ID from 收费价目 where 执行日期<=sysdate and "
                          "(终止日期>=sysdate or 终止日期 is null) group by 收费细目ID ") +
           (showZeroPrices ? QString() : QStringLiteral("Having Sum(现价)>0")) + QStringLiteral(") D ") +
           QStringLiteral(" Where A.ID=B.收费细目ID(+) and B.大类ID=c.id(+)  and B.险类(+)= ") + QString::number(险类) +
           QStringLiteral("       and A.ID=D.收费细目ID(+)  ");
}

QString UnmatchedQuery(int 险类, bool showZeroPrices) {
    const QString crlf = QStringLiteral("\r\n");
    // Items with no 保险支付项目 row for 险类, joined to each 收费价目 row valid now, so one row per price row
    // and an item without one is left out; without showZeroPrices zero prices go too. The fields
    // match MatchQuery's by name, so FillGrid reads both.
    return QStringLiteral("Select e.Id, e.编码, e.名称, e.规格, '' 剂型, '' 产地, '' 单位, e.是否变价 是否变价, f.现价 价格, "
                          "'' As 改变方式, '' 项目编码,") +
           crlf +
           QStringLiteral("            '' 项目名称, '' 附注, '' 原编码, '' 是否医保, '' 大类id, 0 要求审批, '' 大类编码, '' 大类名称") +
           crlf + QStringLiteral("From 收费细目 e,收费价目 f") + crlf +
           QStringLiteral("Where (e.撤档时间 > Sysdate Or e.撤档时间 Is Null) And e.服务对象 <> 0 And Not Exists") + crlf +
           QStringLiteral(" (Select 1 From 保险支付项目 c Where c.收费细目id = e.Id And c.险类=") + QString::number(险类) +
           QStringLiteral(")") + crlf +
           QStringLiteral("  And f.收费细目id=e.Id And f.执行日期<Sysdate  And (f.终止日期 > Sysdate or f.终止日期 is null) ") +
           (showZeroPrices ? QString() : QStringLiteral(" and  f.现价>0"));
}

QString FillSumStatement(const QString& key, const QString& image, bool version10, int 险类, bool showZeroPrices) {
    if (kindOfKey(key) == NodeKind::Unmatched) return UnmatchedQuery(险类, showZeroPrices);
    return MatchQuery(ItemQuery(key, image, version10), 险类, showZeroPrices);
}

// ---------------------------------------------------------------------------
void frm保险项目::FillSum(bool blnForce) {
    // Without force, the same node and class again does nothing, and pending edits first offer a
    // save: No drops them, and a save left incomplete keeps them and puts the highlight back.
    QTreeWidgetItem* node = highlightedNode();
    if (!node) {
        ClearGrid();
        SetMenuState();
        return;
    }
    if (cmb_->currentIndex() < 0) {
        // No class to list (missing or barred): nothing can be loaded.
        ClearGrid();
        mstrKey_.clear();
        SetMenuState();
        return;
    }
    const QString key = node->data(0, Qt::UserRole).toString();
    // The class ID is kept as a 16-bit value and compared with mint险类_.
    const auto klass = std::int16_t(cmb_->currentData().toLongLong());
    if (!blnForce) {
        if (key == mstrKey_ && klass == mint险类_) return;
        if (cmdSave_->isEnabled()) {
            const int answer = ui::MsgBox(QStringLiteral("保险项目已经修改，是否需要保存？"),
                                          ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this);
            if (answer == ui::vbYes) {
                cmdSave_Click();
                if (cmdSave_->isEnabled()) {
                    // The save did not complete: the edits and the node they
                    // belong to stay, and the highlight goes back to it.
                    putBackLoadedNode();
                    return;
                }
            }
        }
    }
    // The load holds the window: nothing the operator gives while it runs
    // acts, now or once it is done (the list it would act on is another).
    const ui::WorkInProgress work(this);
    const QString image = node->data(0, Qt::UserRole + 1).toString();
    switch (kindOfKey(key)) {
    case NodeKind::Drugs: grid_->setTextMatrix(0, col::产地, QStringLiteral("产地")); break;
    case NodeKind::ChargeItems: grid_->setTextMatrix(0, col::产地, QStringLiteral("说明")); break;
    default: break;
    }
    gstrSQL = FillSumStatement(key, image, mblnVersion10_, klass, mbln显示零价格_);
    // The statement is kept apart and put into gstrSQL again right before OpenRecord.
    const QString statement = gstrSQL;
    setCursor(Qt::WaitCursor);
    const bool ok = withErrCenter([&] {
        RecordsetPtr rs = Recordset::create();
        gstrSQL = statement;
        OpenRecord(rs, QString::fromUtf8(kCaption));
        // The current row's item ID is passed so that item stays current if the new list holds it.
        FillGrid(rs, grid_->RowData(grid_->Row()));
        forgetRead(rs);
        panels_[1]->setText(QStringLiteral("共有收费项目%1条").arg(rs->recordCount()));
    });
    unsetCursor();
    // Only a successful load records key and class, against which the next non-forced call
    // compares.
    if (ok) {
        mstrKey_ = key;
        mint险类_ = klass;
        // The cell may stay current with another class in it.
        if (grid_->Col() == col::医保大类名称) bigClassListOnCell();
    } else {
        // Given up: an empty grid, loaded again by the next click or refresh.
        ClearGrid();
        mstrKey_.clear();
    }
    SetMenuState();
}

// A node click never forces, so unsaved edits get their save question.
void frm保险项目::tvwMain_S_NodeClick(QTreeWidgetItem*) { FillSum(false); }

// nodeByCode_ is true during the change and then set back to its prior value, so nested calls
// leave it as the outer call had it.
void frm保险项目::selectNode(QTreeWidgetItem* node) {
    if (!node) return;
    const bool was = nodeByCode_;
    nodeByCode_ = true;
    tvw_->setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    nodeByCode_ = was;
}

// Selects the loaded node now and again once pending events are handled; puttingBack_ lets
// repeated calls queue only one timer. With no loaded node, selectNode does nothing.
void frm保险项目::putBackLoadedNode() {
    selectNode(loadedNode());
    // The view goes on with the press or key that made the refused move and
    // may select the refused node again: until that input is done no move
    // loads, and then the loaded node is made the highlighted one (current
    // node and selection) once more.
    if (puttingBack_) return;
    puttingBack_ = true;
    QTimer::singleShot(0, this, [this] {
        puttingBack_ = false;
        selectNode(loadedNode());
    });
}

// The current item if it is selected, else the first selected item, else null.
QTreeWidgetItem* frm保险项目::highlightedNode() const {
    QTreeWidgetItem* current = tvw_->currentItem();
    if (current && current->isSelected()) return current;
    const QList<QTreeWidgetItem*> selected = tvw_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Searches every tree item for the loaded key; null when nothing is loaded or no node has that
// key.
QTreeWidgetItem* frm保险项目::loadedNode() const {
    if (mstrKey_.isEmpty()) return nullptr;
    for (QTreeWidgetItemIterator it(tvw_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == mstrKey_) return *it;
    return nullptr;
}

}  // namespace kv::items
