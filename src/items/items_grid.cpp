// The match grid: layout, fill, clear, menu state, the big-class list, the
// cell-entry handling and the header-click sort.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolBar>

#include "frm保险项目.h"
#include "items_common.h"
#include "platform/billedit/billedit.h"
#include "platform/core/vb.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

namespace kv::items {

namespace {

// One column's header caption, width, alignment and edit mode, indexed by the col constants.
struct ColumnDef {
    const char* caption;
    int width;
    int align;
    int mode;
};
// Zero-width columns such as 大类ID, 是否修改 and 原医保项目编码 hold values the handlers read; column 11 (剂型2)
// repeats the caption 剂型 of column 4.
const ColumnDef kColumns[col::count] = {
    {"编码", 1000, 1, 5},         {"收费细目", 2000, 1, 5},     {"产地", 600, 1, 5},
    {"规格", 1000, 1, 5},         {"剂型", 0, 1, 5},            {"单位", 600, 1, 5},
    {"价格", 800, 7, 5},          {"是否修改", 0, 1, 5},        {"大类ID", 0, 1, 5},
    {"医保项目编码", 1200, 1, 1}, {"医保项目名称", 1200, 1, 5}, {"剂型", 0, 1, 5},
    {"医保项目附注", 0, 1, 5},    {"原医保项目编码", 0, 1, 5},  {"医保大类名称", 1200, 1, 3},
    {"非医保", 800, 4, -1},       {"匹配序列号", 0, 1, 5},      {"审核", 0, 1, 0},
    {"要求审批", 0, 1, 5},
};

// The field each column sorts by; "" = none.
QString sortKey(int column) {
    // The names are fields of both FillSum's result and the recordset headerSort builds, so one
    // sort key serves both; a column without one is sorted by 编码 in FillGrid.
    switch (column) {
    case col::编码: return QStringLiteral("编码");
    case col::收费细目: return QStringLiteral("名称");
    case col::产地: return QStringLiteral("产地");
    case col::规格: return QStringLiteral("规格");
    case col::单位: return QStringLiteral("单位");
    case col::价格: return QStringLiteral("价格");
    case col::医保项目编码: return QStringLiteral("项目编码");
    case col::医保项目名称: return QStringLiteral("项目名称");
    case col::医保大类名称: return QStringLiteral("大类名称");
    case col::非医保: return QStringLiteral("是否医保");
    default: return QString();
    }
}

}  // namespace

// Every column is first aligned with 1, then 价格 and 非医保 get 7 and 4, the table's values. 要求审批 is
// shown only in version 10 and gets mode -1 there only with 设置审批; 审核 keeps whatever mode it had.
// SetEditColumn then sets the two match columns by the view menu.
void frm保险项目::InitGrid() {
    ClearGrid();
    grid_->setCols(col::count);
    for (int c = 0; c < col::count; ++c) {
        grid_->setTextMatrix(0, c, QString::fromUtf8(kColumns[c].caption));
        grid_->setColWidth(c, kColumns[c].width);
        grid_->setColAlignment(c, 1);
    }
    grid_->setColWidth(col::要求审批, mblnVersion10_ ? 800 : 0);
    grid_->setColAlignment(col::价格, 7);
    grid_->setColAlignment(col::非医保, 4);
    for (int c = 0; c < col::count; ++c)
        if (c != col::审核) grid_->setColEditMode(c, kColumns[c].mode);
    grid_->setColEditMode(col::要求审批, mblnVersion10_ ? (mbln设置审批_ ? -1 : 0) : 5);
    ClearGrid();
    grid_->setBorderStyle(0);
    SetEditColumn();
    grid_->setAllowUserResizing(false);
}

// With mnuViewItem checked, only the big class is edited and is the primary column; otherwise the
// code is edited and primary, and the big class gets mode 5, like the item columns, when
// mnuViewClass is checked. A current cell left in a mode-5 column moves to the primary one.
void frm保险项目::SetEditColumn() {
    if (action(QStringLiteral("mnuViewItem"))->isChecked()) {
        grid_->setColEditMode(col::医保大类名称, 3);
        grid_->setPrimaryCol(col::医保大类名称);
        grid_->setColEditMode(col::医保项目编码, 5);
    } else {
        grid_->setColEditMode(col::医保项目编码, 1);
        grid_->setPrimaryCol(col::医保项目编码);
        grid_->setColEditMode(col::医保大类名称, action(QStringLiteral("mnuViewClass"))->isChecked() ? 5 : 3);
    }
    if (grid_->ColEditMode(grid_->Col()) == 5) grid_->setCol(grid_->PrimaryCol());
}

// Leaves the header and one empty data row with row data 0, and turns both buttons off.
void frm保险项目::ClearGrid() {
    forgetRead(nullptr);
    cmdRestore_->setEnabled(false);
    cmdSave_->setEnabled(false);
    grid_->MsfObj()->setRows(2);
    grid_->MsfObj()->setRowData(1, 0);
    for (int c = 0; c < grid_->Cols(); ++c) grid_->setTextMatrix(1, c, QString());
}

// Fills the grid from rs in the order of the current sort column (编码 when it has no key), making
// the last row of lngKeepID current and top. Sorting is skipped for zero or one record.
void frm保险项目::FillGrid(RecordsetPtr rs, long lngKeepID) {
    const long count = rs->recordCount();
    const QString key = sortKey(mlngSortCol_);
    if (count > 1) {
        if (!key.isEmpty()) rs->setSort(key + (mblnSortDesc_ ? QStringLiteral(" DESC") : QString()));
        else rs->setSort(QStringLiteral("编码"));
        rs->moveFirst();
    }
    grid_->setEditVisible(false);
    grid_->setShowSelection(false);
    grid_->setRedraw(false);
    // ClearGrid, keeping the rows the fill reuses: the rows are cut or
    // added at the end once, and the reused ones emptied.
    cmdRestore_->setEnabled(false);
    cmdSave_->setEnabled(false);
    // An empty result still keeps one blank data row, as ClearGrid leaves; e.g. 5 records give 6
    // rows.
    const int rows = count > 0 ? int(count) + 1 : 2;
    const int reused = std::min(grid_->Rows(), rows);
    grid_->setRows(rows);
    // Only rows that existed before setRows are reset here; e.g. with 3 old rows and 6 new, rows 1
    // and 2 are cleared.
    for (int r = 1; r < reused; ++r) grid_->setRowData(r, 0);
    grid_->MsfObj()->clearRowTexts(1, reused - 1);

    // Field positions are found once by name; a missing field throws error 3265 naming it, before
    // any row is written.
    const auto field = [&](const char* name) {
        const int i = rs->fieldIndex(QString::fromUtf8(name));
        if (i < 0) throw Error(QStringLiteral("项目 '%1' 在集合中未找到。").arg(QString::fromUtf8(name)), 3265);
        return i;
    };
    const int fID = field("ID"), f编码 = field("编码"), f名称 = field("名称"), f规格 = field("规格"),
              f产地 = field("产地"), f剂型 = field("剂型"), f单位 = field("单位"), f是否变价 = field("是否变价"),
              f价格 = field("价格"), f改变方式 = field("改变方式"), f项目编码 = field("项目编码"),
              f项目名称 = field("项目名称"), f原编码 = field("原编码"), f大类ID = field("大类ID"),
              f是否医保 = field("是否医保"), f附注 = field("附注"), f大类编码 = field("大类编码"),
              f大类名称 = field("大类名称");
    // The grid row of each stored row, in the sort's order.  The rows are
    // then read in stored order, the order their values lie in memory (as
    // quick as an unsorted read), each written to its grid row.
    std::vector<int> gridRow;
    gridRow.reserve(std::size_t(std::max(count, 0L)));
    int n = 0;
    // First pass, in sort order: each record's bookmark slot gets its 1-based grid row; e.g.
    // bookmarks 3, 1, 2 in sort order give gridRow[3]=1, gridRow[1]=2, gridRow[2]=3, and slot 0
    // stays 0 for no row.
    for (; !rs->eof(); rs->moveNext()) {
        const std::size_t stored = std::size_t(rs->bookmark());
        if (stored >= gridRow.size()) gridRow.resize(stored + 1, 0);
        gridRow[stored] = ++n;
    }
    const RecordsetPtr stored = rs->clone();
    // Every row is empty now, so only texts that hold something are written.
    ui::FlexGrid* m = grid_->MsfObj();
    // Empty texts are skipped, since every row was emptied above; put writes to row n, which the
    // loop sets per record.
    const auto put = [&](int c, const QString& text) {
        if (!text.isEmpty()) m->setTextMatrix(n, c, text);
    };
    const auto putValue = [&](int c, const Variant& v) {
        if (!v.isNothing()) put(c, v.toText());
    };
    int keep = 0;
    for (; !stored->eof(); stored->moveNext()) {
        const std::size_t place = std::size_t(stored->bookmark());
        // A bookmark beyond the table or at an unset slot yields 0, meaning no grid row.
        n = place < gridRow.size() ? gridRow[place] : 0;
        if (n == 0) continue;  // not among the sorted rows
        const long id = long(stored->value(fID).toLong());
        m->setRowData(n, id);
        put(col::编码, stored->value(f编码).toText());
        put(col::收费细目, stored->value(f名称).toText());
        putValue(col::产地, stored->value(f产地));
        putValue(col::规格, stored->value(f规格));
        putValue(col::剂型, stored->value(f剂型));
        putValue(col::单位, stored->value(f单位));
        const Variant& varies = stored->value(f是否变价);
        const Variant& price = stored->value(f价格);
        // A price is shown only for a fixed-price item (是否变价 0) that has one, to three decimals;
        // e.g. 12.5 becomes "12.500".
        if (!varies.isNothing() && varies.toDouble() == 0 && !price.isNothing())
            put(col::价格, vb::Format(price.toDouble(), QStringLiteral("0.000")));
        // The queries give '' here, so rows start unmarked; the recordset headerSort builds
        // carries the marks, so they survive a sort.
        putValue(col::是否修改, stored->value(f改变方式));
        putValue(col::大类ID, stored->value(f大类ID));
        putValue(col::医保项目编码, stored->value(f项目编码));
        putValue(col::医保项目名称, stored->value(f项目名称));
        putValue(col::医保项目附注, stored->value(f附注));
        putValue(col::原医保项目编码, stored->value(f原编码));
        const Variant& bigCode = stored->value(f大类编码);
        const Variant& bigName = stored->value(f大类名称);
        // Shown as "编码.名称", the form of the entries Fill医保大类 builds, so the list and Get医保项目信息 can
        // match the text.
        if (!bigCode.isNothing() && !bigName.isNothing()) put(col::医保大类名称, bigCode.toText() + u'.' + bigName.toText());
        const Variant& insured = stored->value(f是否医保);
        // 是否医保 "0" shows √; headerSort maps √ back to 0, so the mark survives a sort.
        if (!insured.isNothing() && insured.toText() == QLatin1String("0")) put(col::非医保, QStringLiteral("√"));
        if (id == lngKeepID) keep = std::max(keep, n);  // the last such row in the sort's order
    }
    // Without a row for lngKeepID, current row and scroll stay as the fill left them.
    if (keep > 0) {
        grid_->MsfObj()->setTopRow(keep);
        grid_->setRow(keep);
    }
    grid_->setRedraw(true);
    if (keep > 0) grid_->MsfObj()->setTopRow(keep);
}

void frm保险项目::SetMenuState() {
    // The grid counts as holding data unless it has only its single empty row; editing then needs
    // the 增删改 right as well.
    const bool hasData = !(grid_->TextMatrix(1, 0).isEmpty() && grid_->Rows() == 2);
    for (const char* name : {"mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        action(QString::fromUtf8(name))->setEnabled(hasData);
    for (QAction* a : tbr_->actions())
        if (a->objectName() == QLatin1String("Preview") || a->objectName() == QLatin1String("Print"))
            a->setEnabled(hasData);
    grid_->setActive(hasData && has("增删改"));
}

// Entries are "编码.名称" in order of 编码, each with its class ID as item data; with no class chosen in
// cmb_ the list stays empty. The grid's activity here rests on the right alone, without
// SetMenuState's data check.
void frm保险项目::Fill医保大类() {
    // Editing needs the right to change matches.
    grid_->setActive(has("增删改"));
    grid_->ClearList();
    if (cmb_->currentIndex() < 0) return;
    gstrSQL = QStringLiteral("select ID,编码,名称 from 保险支付大类 ") +
              QStringLiteral("where 险类=%1 order by 编码").arg(cmb_->currentData().toLongLong());
    withErrCenter([&] {
        RecordsetPtr rs = Recordset::create();
        OpenRecord(rs, QString::fromUtf8(kCaption));
        grid_->ClearList();
        for (; !rs->eof(); rs->moveNext()) {
            grid_->AddItem(rs->value(1).toText() + u'.' + rs->value(2).toText());
            grid_->setItemData(grid_->NewIndex(), long(rs->value(0).toLong()));
        }
    });
}

void frm保险项目::bigClassListOnCell() {
    // The big-class list opens on the current cell's class (on the empty
    // entry when the cell holds none of the list), whatever was chosen last.
    const QString text = grid_->TextMatrix(grid_->Row(), col::医保大类名称);
    int at = -1;
    for (int i = 0; i < grid_->ListCount() && at < 0; ++i)
        if (grid_->List(i) == text) at = i;
    grid_->setListIndex(at);
}

void frm保险项目::cellEntered(int, int column) {
    if (column == col::医保大类名称) bigClassListOnCell();
    // The entered row is painted in kCurrentRowColour.
    grid_->SetRowColor(grid_->Row(), kCurrentRowColour, true);
}

// Sorts only on a header-row click while the grid is active. The same column again flips the
// direction; another column starts ascending. E.g. two clicks on 价格 sort by price up, then down.
void frm保险项目::headerSort(int column) {
    if (!grid_->Active() || grid_->MouseRow() != 0) return;
    // The sort of a large node blocks the thread like a load: a click, a key
    // or another header click given meanwhile would act on the rows it moved.
    const ui::WorkInProgress work(this);
    if (column == mlngSortCol_) {
        mblnSortDesc_ = !mblnSortDesc_;
    } else {
        mlngSortCol_ = column;
        mblnSortDesc_ = false;
    }
    // FillGrid turns both buttons off, but the marks live in the grid texts and are rebuilt with
    // the rows, so the state from before is put back on both.
    const bool restoreEnabled = cmdRestore_->isEnabled();
    const bool active = grid_->Active();
    grid_->setActive(false);
    grid_->MsfObj()->setMousePointer(11);

    // The rows as they stand, texts whole (a note may be far longer than the
    // catalogue's column).
    auto rs = Recordset::create();
    const struct {
        const char* name;
        int type;
    } fields[] = {{"ID", ado::adDouble},        {"编码", ado::adLongVarWChar},     {"名称", ado::adLongVarWChar},
                  {"规格", ado::adLongVarWChar}, {"剂型", ado::adLongVarWChar},     {"产地", ado::adLongVarWChar},
                  {"单位", ado::adLongVarWChar}, {"是否变价", ado::adInteger},      {"价格", ado::adDouble},
                  {"改变方式", ado::adLongVarWChar}, {"项目编码", ado::adLongVarWChar}, {"项目名称", ado::adLongVarWChar},
                  {"附注", ado::adLongVarWChar}, {"原编码", ado::adLongVarWChar},   {"是否医保", ado::adInteger},
                  {"大类ID", ado::adDouble},     {"大类编码", ado::adLongVarWChar}, {"大类名称", ado::adLongVarWChar}};
    for (const auto& f : fields) rs->appendField(QString::fromUtf8(f.name), f.type);
    rs->open();
    rs->reserveRows(std::size_t(grid_->Rows()));
    // Each grid row becomes a record with the fields and forms the fill queries give, so FillGrid
    // reads it like a loaded result: an empty price gives 是否变价 1 and price 0, √ gives 是否医保 0, and
    // the class text is split at its first dot, e.g. "03.检查" into "03" and "检查".
    for (int r = 1; r < grid_->Rows(); ++r) {
        const auto t = [&](int c) { return Variant(grid_->TextMatrix(r, c)); };
        const QString price = grid_->TextMatrix(r, col::价格);
        const QString big = grid_->TextMatrix(r, col::医保大类名称);
        const qsizetype dot = big.indexOf(u'.');
        const QString classId = grid_->TextMatrix(r, col::大类ID);
        rs->appendRow({Variant(double(grid_->RowData(r))), t(col::编码), t(col::收费细目), t(col::规格), t(col::剂型),
                       Variant(MidByte(grid_->TextMatrix(r, col::产地), 1, 100)), t(col::单位),
                       Variant(std::int64_t(price.isEmpty() ? 1 : 0)), Variant(price.isEmpty() ? 0.0 : vb::Val(price)),
                       t(col::是否修改), t(col::医保项目编码), t(col::医保项目名称), t(col::医保项目附注),
                       t(col::原医保项目编码),
                       Variant(std::int64_t(grid_->TextMatrix(r, col::非医保) == QStringLiteral("√") ? 0 : 1)),
                       classId.isEmpty() ? Variant::null() : Variant(vb::Val(classId)),
                       dot < 0 ? Variant::null() : Variant(big.left(dot)),
                       dot < 0 ? Variant::null() : Variant(big.mid(dot + 1))});
    }
    rs->moveFirst();
    // The current row's item ID is passed so the same item stays current after the sort.
    FillGrid(rs, grid_->RowData(grid_->Row()));
    grid_->setActive(active);
    grid_->MsfObj()->setMousePointer(0);
    unsetCursor();
    cmdRestore_->setEnabled(restoreEnabled);
    cmdSave_->setEnabled(restoreEnabled);
}

}  // namespace kv::items
