// The record list of the settlement records window and the details of its
// current record: the list statement of each nature, its binding and
// headings, the fee lines, grade breakdown and settlement methods, and the
// status text and command states refreshed with every detail load.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QToolBar>

#include "frm医保结算.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/workinprogress.h"
#include "recordsql.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::settlements {

namespace {

// Headings of an empty list and widths (twips) by column.
struct HeadColumn {
    const char* k1;
    const char* k2;
    const char* k3;
    int width;
};
// One row per list column, holding its heading for each nature (k1 收费, k2 结算, k3 预交) and its width
// in twips, where 0 hides the column; natureCols decides how many rows a nature uses.
constexpr HeadColumn kHead[] = {
    {"中心", "中心", "中心", 0},
    {"单据号", "单据号", "单据号", 900},
    {"中心", "中心", "中心", 0},
    {"卡号", "卡号", "卡号", 900},
    {"病人ID", "病人ID", "病人ID", 800},
    {"住院号", "门诊号", "住院号", 800},
    {"姓名", "姓名", "姓名", 800},
    {"身份", "身份", "身份", 600},
    {"性别", "性别", "性别", 400},
    {"年龄", "年龄", "年龄", 400},
    {"开单科室", "开单科室", "科室", 1200},
    {"收费员", "结帐人", "收款人", 1200},
    {"收费时间", "结帐时间", "收款时间", 1200},
    {"收退标志", "收退标志", "收退标志", 855},
    {"个人帐户", "个人帐户", "个人帐户", 930},
    {"发生费用", "发生费用", "", 930},
    {"", "实际起付线", "", 1120},
    {"", "进入统筹", "", 930},
    {"", "统筹报销", "", 930},
};
constexpr int kHeadCols = int(std::size(kHead));

// 收费 keeps columns 0 to 15, ending at 发生费用; 结算 keeps all 19; 预交 keeps 0 to 14.
int natureCols(int nature) { return nature == 1 ? 16 : nature == 2 ? 19 : 15; }

int headWidth(int nature, int col) {
    // Column 10, the department column, is hidden for 结算.
    if (col == 10 && nature == 2) return 0;
    return kHead[col].width;
}

struct DetailColumn {
    const char* head;
    int width;
};
constexpr DetailColumn kFee[] = {{"收费类别", 600}, {"收费细目", 1000}, {"规格", 900},     {"单位", 600},
                                 {"数次", 800},     {"单价", 800},      {"实收金额", 930}, {"统筹金额", 930},
                                 {"医保大类", 800}, {"费用类型", 800},  {"收退", 600},     {"状态", 600}};
constexpr DetailColumn kGrade[] = {{"费用档", 1200}, {"进入统筹", 1000}, {"统筹报销", 1000}, {"比例", 800}};
constexpr DetailColumn kMethods[] = {{"结算方式", 1200}, {"金额", 1000}};

// Drops any recordset and leaves the heading row plus one blank data row, with the given headings
// and widths.
template <std::size_t N>
void layOut(ui::FlexGrid* g, const DetailColumn (&cols)[N]) {
    g->setRecordset(nullptr);
    g->setFixedRows(1);
    g->setRows(2);
    g->setCols(int(N));
    for (int c = 0; c < int(N); ++c) {
        g->setTextMatrix(0, c, QString::fromUtf8(cols[c].head));
        g->setColWidth(c, cols[c].width);
        g->setTextMatrix(1, c, QString());
        g->setFixedAlignment(c, ui::flexAlignCenterCenter);
    }
}

// The settlement methods' own rule: no error log when giving up.
ErrHandling noErrLog() {
    ErrHandling h;
    h.saveErrLog = false;
    return h;
}

// Cuts the grid back to the heading and one blank row; headings and widths are kept.
void emptyDataRow(ui::FlexGrid* g) {
    g->setRows(2);
    for (int c = 0; c < g->Cols(); ++c) g->setTextMatrix(1, c, QString());
}

}  // namespace

// ---------------------------------------------------------------------------
void frm医保结算::MakeRecordSQL(int int性质, const QString& strBegin, const QString& strEnd) {
    // Leaves the statement in the shared gstrSQL, which is set just before each OpenRecord call.
    gstrSQL = RecordSQL(int性质, strBegin, strEnd, mintInsure, mstr医保号);
}

void frm医保结算::LoadRecords() {
    // Nothing loads on an inert window or before tabSwitch has set a nature.
    if (inert_ || mint性质 < 1) return;
    // The load holds the window: nothing the operator gives while it runs
    // acts, now or once it is done.
    const ui::WorkInProgress work(this);
    const QString begin = RecordBound(mdat开始);
    const QString end = RecordBound(mdat结束);
    if (mrs记录 && mrs记录->isOpen()) mrs记录->close();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // These guards restore the cursor and clear loading_ on every return path, including the early
    // returns below.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    loading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{loading_};
    // A fresh load drops the sort, so the next heading click sorts ascending.
    mstr排序.clear();
    RecordsetPtr rs;
    if (!withErrCenter([&] {
            MakeRecordSQL(mint性质, begin, end);
            OpenRecord(rs, windowTitle());
        })) {
        // A failing statement leaves an empty list, the outputs disabled and the details blank.
        mrs记录.reset();
        BindGrid(list_, nullptr);
        SetMenuState();
        clearDetails();
        return;
    }
    mrs记录 = rs;
    if (!withErrCenter([&] { BindGrid(list_, mrs记录); })) return;
    // LoadDetail also refreshes the record count and the command states, so this runs even when
    // the list is empty.
    if (!withErrCenter([&] { LoadDetail(); })) clearDetails();
}

void frm医保结算::SetRecordHead() {
    // Before any nature is chosen, the 收费 headings are used.
    const int nature = mint性质 < 1 ? 1 : mint性质;
    list_->setRecordset(nullptr);
    list_->setFixedRows(1);
    list_->setRows(2);
    list_->setCols(kHeadCols);
    // All 19 columns are cleared first, so column data from another nature does not carry over.
    for (int c = 0; c < kHeadCols; ++c) list_->setColData(c, 0);
    for (int c = 0; c < kHeadCols; ++c) {
        const char* head = nature == 1 ? kHead[c].k1 : nature == 2 ? kHead[c].k2 : kHead[c].k3;
        list_->setTextMatrix(0, c, QString::fromUtf8(head));
        list_->setColWidth(c, headWidth(nature, c));
    }
    if (nature == 1 || nature == 2) {
        list_->setColData(14, 11);
        list_->setColData(15, 11);
    }
    if (nature == 2) {
        list_->setColData(16, 12);
        list_->setColData(17, 13);
        list_->setColData(18, 13);
    }
    // The headings are written on all 19 columns first; this then cuts the list to the nature's
    // column count.
    list_->setCols(natureCols(nature));
    for (int c = 0; c < list_->Cols(); ++c) {
        list_->setFixedAlignment(c, ui::flexAlignCenterCenter);
        list_->setTextMatrix(1, c, QString());
    }
    list_->setRow(1);
    list_->setCol(0);
    list_->setColSel(list_->Cols() - 1);
}

bool frm医保结算::hasCentres() const {
    // A class without an entry (another class handed to an open window)
    // counts as a class without centres.
    const auto it = mcol中心.find(QStringLiteral("K") + QString::number(mintInsure));
    return it != mcol中心.end() && it->second != 0;
}

// The widths are read before binding and applied again after it, so the bound grid keeps the
// layout's widths. loading_ is saved and restored, so a call from inside LoadRecords or
// headerClick leaves their flag set. A null, closed or empty recordset leaves the heading and one
// blank row.
void frm医保结算::BindGrid(ui::FlexGrid* grid, const RecordsetPtr& rs) {
    const bool list = grid == list_;
    const bool wasLoading = loading_;
    loading_ = true;
    if (list) SetRecordHead();
    QList<int> widths;
    for (int c = 0; c < grid->Cols(); ++c) widths << grid->ColWidth(c);
    if (rs && rs->isOpen() && rs->recordCount() > 0) {
        grid->setRecordset(rs);
        for (int c = 0; c < grid->Cols(); ++c) {
            if (c < widths.size()) grid->setColWidth(c, widths[c]);
            grid->setFixedAlignment(c, ui::flexAlignCenterCenter);
        }
        grid->setRow(grid->FixedRows());
        grid->setCol(0);
        grid->setColSel(grid->Cols() - 1);
    } else {
        emptyDataRow(grid);
    }
    // The second centre column is shown, 1000 twips wide, only when the class has centres.
    if (list) list_->setColWidth(2, hasCentres() ? 1000 : 0);
    loading_ = wasLoading;
}

// ---------------------------------------------------------------------------
void frm医保结算::InitDetailGrids() {
    for (ui::FlexGrid* g : {detail_, grade_}) {
        if (g == detail_) layOut(g, kFee);
        else layOut(g, kGrade);
        g->setRow(1);
        g->setCol(0);
        g->setColSel(g->Cols() - 1);
    }
    layOut(methods_, kMethods);
}

void frm医保结算::resetMethods() { layOut(methods_, kMethods); }

void frm医保结算::clearDetails() {
    emptyDataRow(detail_);
    emptyDataRow(grade_);
    resetMethods();
}

// With 0 records the text reads "当前共有0个医保帐户" and every output is off; the fee-detail and batch
// reports need records and the 结算 nature.
void frm医保结算::SetMenuState() {
    const long n = mrs记录 && mrs记录->isOpen() ? mrs记录->recordCount() : 0;
    panels_[1]->setText(QStringLiteral("当前共有") + QString::number(n) + QStringLiteral("个医保帐户"));
    for (const char* name : {"Print", "Preview", "mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        if (QAction* a = action(QString::fromUtf8(name))) a->setEnabled(n > 0);
    const bool reports = n > 0 && mint性质 == 2;
    action(QStringLiteral("mnuFileBatch"))->setEnabled(reports);
    action(QStringLiteral("mnuFileDetail"))->setEnabled(reports);
}

long frm医保结算::currentId() const {
    // Column 0 of the current row read as a number; 0 when the list has only its heading, no
    // current data row or no columns.
    if (list_->Rows() <= 1 || list_->Row() < 1 || list_->Cols() < 1) return 0;
    return long(vb::Val(list_->TextMatrix(list_->Row(), 0)));
}

// Not guarded itself: LoadRecords and enterCell wrap it in withErrCenter and blank the details
// when it gives up.
void frm医保结算::LoadDetail() {
    SetMenuState();
    // For 预交 the fee and grade grids are hidden, so only the methods grid is reset.
    if (mint性质 == 3) {
        resetMethods();  // no record's methods stay on show
        return;
    }
    emptyDataRow(detail_);
    emptyDataRow(grade_);
    const long id = currentId();
    if (id == 0) {
        resetMethods();
        return;
    }
    RecordsetPtr rs;
    gstrSQL = FeeLinesSQL(mint性质, id);
    OpenRecord(rs, windowTitle());
    BindGrid(detail_, rs);
    Load预交(id);
    // 收费 has no grade breakdown; 结算 also loads the grade grid for the same id.
    if (mint性质 == 1) return;
    gstrSQL = GradeSQL(id, mintInsure);
    OpenRecord(rs, windowTitle());
    BindGrid(grade_, rs);
}

void frm医保结算::Load预交(long lng结帐ID) {
    RecordsetPtr rs;
    // A failing statement gives up without an error log and leaves methods_ as it was.
    if (!withErrCenter(
            [&] {
                gstrSQL = MethodsSQL(lng结帐ID);
                OpenRecord(rs, QStringLiteral("读取预交记录"));
            },
            noErrLog()))
        return;
    const bool wasLoading = loading_;
    loading_ = true;
    withErrCenter(
        [&] {
            methods_->Clear();
            layOut(methods_, kMethods);
            // With no rows, the blank laid-out grid is left.
            if (rs->recordCount() == 0) return;
            methods_->setRecordset(rs);
            methods_->setColWidth(0, 1200);
            methods_->setColWidth(1, 1000);
            methods_->setFixedAlignment(0, ui::flexAlignCenterCenter);
            methods_->setFixedAlignment(1, ui::flexAlignCenterCenter);
            methods_->setColAlignment(0, ui::flexAlignLeftCenter);
            methods_->setColAlignment(1, ui::flexAlignRightCenter);
        },
        noErrLog());
    loading_ = wasLoading;
}

// A change of the list's current row loads its details; a failing detail
// statement follows the error convention, and giving up leaves the detail
// grids empty.
void frm医保结算::enterCell() {
    // Skipped while a load, bind or sort is moving the current cell; those load the details once
    // themselves. Setting loading_ here stops the cell moves inside LoadDetail from calling back
    // in.
    if (loading_) return;
    const ui::WorkInProgress work(this);
    loading_ = true;
    if (!withErrCenter([&] { LoadDetail(); })) clearDetails();
    loading_ = false;
}

}  // namespace kv::settlements
