// The account list and the details pane of frm医保帐户.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalBlocker>

#include "accountsql.h"
#include "accountstate.h"
#include "frmSet帐户.h"
#include "frm医保帐户.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/olecolor.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/params.h"

namespace kv::accounts {

namespace {

// Headings of the sixteen list columns. Cells are also read by index: 医保号 (2), 病人ID (3), 姓名 (4)
// and 帐户余额 (14).
const char* const kHeadings[16] = {"中心", "卡号", "医保号", "病人ID", "姓名", "性别", "出生日期", "身份证号",
                                   "人员身份", "身份编码", "单位编码", "退休证号", "病种", "状态", "帐户余额",
                                   "就诊时间"};
// Widths in twips. A width of 0 gives a column no room, as 病人ID and 帐户余额 start, though their cells
// are still read.
const int kInitialWidths[16] = {0, 900, 900, 0, 800, 400, 1200, 1400, 800, 600, 600, 900, 800, 800, 0, 1400};
// Widths after each fill: -1 leaves the column as it is.
const int kFillWidths[16] = {1100, 1300, 0, 0, 1200, -1, 1300, 0, 0, 0, 0, 0, 1500, 0, 0, -1};

// Row names of the yearly grid and the columns of 帐户年度信息 they show
// (row 2, the balance, comes from the list).
const char* const kYearRows[12][2] = {
    {"住院次数", "住院次数累计"},         {"帐户余额", nullptr},
    {"帐户增加累计", "帐户增加累计"},     {"帐户支出累计", "帐户支出累计"},
    {"本次起付线", "本次起付线"},         {"支付起付线累计", "起付线累计"},
    {"基本统筹支付限额", "基本统筹限额"}, {"进入基本统筹累计", "进入统筹累计"},
    {"支付基本统筹累计", "统筹报销累计"}, {"大额统筹支付限额", "大额统筹限额"},
    {"大额统筹支付累计", "大额统筹累计"}, {"封锁信息", "封销信息"}};
// Fixed rows 1–3 of the identity grid. Each row's name is also the field that Fill年度信息 reads for
// its value.
const char* const kFixedIdentity[3] = {"出生日期", "工作单位", "婚姻状况"};

// Makes the row current at column 0 and selects it across every column.
void SelectRow(ui::FlexGrid* g, int row) {
    g->setRow(row);
    g->setCol(0);
    g->setColSel(g->Cols() - 1);
}

}  // namespace

// Column 3 is 病人ID. Fill年度信息 treats a result of 0 as no patient.
long frm医保帐户::selectedPatient() const { return PatientIdFromCell(selectedCell(3)); }

// Returns an empty string for the heading row 0, for a row past the end and for a column beyond
// the grid, so callers can read by index without checking.
QString frm医保帐户::selectedCell(int col) const {
    const int row = grid_->Row();
    if (row < 1 || row >= grid_->Rows() || col >= grid_->Cols()) return QString();
    return grid_->TextMatrix(row, col);
}

// Resets the list to a heading row and one blank data row, so there is a current row before any
// load. The grid sends no signals while it is rebuilt.
void frm医保帐户::setUpHeadings() {
    const QSignalBlocker quiet(grid_);
    grid_->setRows(2);
    grid_->setCols(16);
    grid_->setFixedRows(1);
    grid_->setFixedCols(0);
    for (int c = 0; c < 16; ++c) {
        grid_->setTextMatrix(0, c, QString::fromUtf8(kHeadings[c]));
        grid_->setTextMatrix(1, c, QString());
        grid_->setColWidth(c, kInitialWidths[c]);
        grid_->setFixedAlignment(c, ui::flexAlignCenterCenter);
    }
    SelectRow(grid_, 1);

    // 13 rows: the heading and the twelve names of kYearRows.
    year_->setRows(13);
    year_->setCols(2);
    year_->setFixedRows(1);
    year_->setFixedCols(0);
    year_->setColWidth(0, 1600);
    year_->setColWidth(1, 1000);
    year_->setColAlignment(0, ui::flexAlignLeftCenter);
    year_->setColAlignment(1, ui::flexAlignRightCenter);
    year_->setTextMatrix(0, 0, QStringLiteral("年度信息"));
    year_->setTextMatrix(0, 1, QStringLiteral("值"));
    for (int r = 0; r < 12; ++r) year_->setTextMatrix(r + 1, 0, QString::fromUtf8(kYearRows[r][0]));
    Init身份信息();
}

// Clears the yearly values and rebuilds the identity grid as 4 + n rows: the heading, three fixed
// rows, then n supplementary fields. For example, two extras give 6 rows, with the extras in rows
// 4 and 5.
void frm医保帐户::Init身份信息() {
    for (int r = 1; r <= 12; ++r) year_->setTextMatrix(r, 1, QString());
    const QStringList& extra = WindowState().mstr补充字段;
    identity_->setFixedRows(0);
    identity_->setRows(4 + int(extra.size()));
    identity_->setCols(2);
    identity_->setFixedRows(1);
    identity_->setFixedCols(0);
    identity_->setColWidth(0, 1170);
    identity_->setColWidth(1, 1380);
    identity_->setColAlignment(1, ui::flexAlignLeftCenter);
    identity_->setTextMatrix(0, 0, QStringLiteral("名称"));
    identity_->setTextMatrix(0, 1, QStringLiteral("内容"));
    for (int r = 0; r < 3; ++r) identity_->setTextMatrix(r + 1, 0, QString::fromUtf8(kFixedIdentity[r]));
    for (int i = 0; i < extra.size(); ++i) identity_->setTextMatrix(4 + i, 0, extra[i]);
    // Blanks every value cell, including those of the supplementary rows.
    for (int r = 1; r < identity_->Rows(); ++r) identity_->setTextMatrix(r, 1, QString());
}

// While listing_ is held, a second call, such as an activation let through by letEventsRun,
// returns at once without loading.
void frm医保帐户::Load帐户() {
    const ui::RunOnce once(listing_);
    if (!once) return;
    listAccounts();
}

void frm医保帐户::listAccounts() {
    const ui::WorkInProgress work(this);
    auto& s = WindowState();
    // The previous list is closed before the new statement is built.
    if (s.mrs帐户 && s.mrs帐户->isOpen()) s.mrs帐户->close();
    // A class without a centre flag (not loaded into the combo) counts as
    // one without centres.
    const auto flag = s.mcol具有中心.find(s.mint险类);
    // The flag is compared as text, so a stored 1 means centres, and 0 or a missing class means
    // none.
    const bool centres = flag != s.mcol具有中心.end() && QString::number(flag->second) == QStringLiteral("1");
    gstrSQL = AccountListSql(s.mint险类, centres, s.mstrFilter);
    OpenRecord(s.mrs帐户, windowTitle());
    // Fill帐户 selects row 1, so Fill年度信息 then shows the first account's details.
    Fill帐户();
    Fill年度信息();
}

void frm医保帐户::Fill帐户() {
    RecordsetPtr rs = WindowState().mrs帐户;
    // Filling and painting the list is work: no command starts and the
    // window does not close until the list stands with its first row current.
    const ui::WorkInProgress work(this);
    const QSignalBlocker quiet(grid_);
    // A stored size or colour that is no number is passed over.
    const QString size = GetPrivateSetting(QString::fromUtf8(kSettingFontSize), QStringLiteral("10"));
    // A stored size such as "12" gives 12 pt. An empty, zero, negative or non-numeric value keeps
    // the grid's font.
    if (const auto points = vb::parseNumber(size); points && *points > 0) {
        QFont f = grid_->font();
        f.setPointSizeF(*points);
        grid_->setFont(f);
    }
    const QString colour = GetPrivateSetting(QString::fromUtf8(kSettingColour), QString());
    const auto colourValue = vb::parseNumber(colour);

    grid_->setRecordset(rs);
    if (rs->recordCount() > 0) {
        // A stored colour is used as a 32-bit value. Without a numeric one, the 3D-light system
        // colour applies. letEventsRun lets pending events run during the hold, which is how a
        // reentrant load can reach Load帐户.
        SetGridColor(grid_, colourValue ? long(std::int32_t(std::int64_t(*colourValue))) : long(ui::kSysColor3DLight));
        ui::WorkInProgress::letEventsRun();
    } else {
        // An empty result still keeps one blank data row, so SelectRow and selectedCell have row 1
        // to work on.
        grid_->setRows(2);
        for (int c = 0; c < grid_->Cols(); ++c) grid_->setTextMatrix(1, c, QString());
    }
    // The headings are centred over a list and over an empty one alike.
    for (int c = 0; c < grid_->Cols(); ++c) grid_->setFixedAlignment(c, ui::flexAlignCenterCenter);
    SelectRow(grid_, 1);
    // Widths are applied again after the recordset replaced the columns. A value of -1 keeps 性别
    // (5) and 就诊时间 (15) as they are.
    for (int c = 0; c < 16 && c < grid_->Cols(); ++c)
        if (kFillWidths[c] >= 0) grid_->setColWidth(c, kFillWidths[c]);

    // Old arrows are removed, then any heading found in the sort string as a substring gets ↓ if
    // the string contains DESC anywhere, otherwise ↑. For example, a sort of "姓名 DESC" turns the
    // heading into 姓名↓.
    const QString sort = rs->sort();
    for (int c = 0; c < grid_->Cols(); ++c) {
        QString heading = grid_->TextMatrix(0, c);
        heading.remove(u'↑');
        heading.remove(u'↓');
        if (!heading.isEmpty() && sort.contains(heading))
            heading += sort.contains(QStringLiteral("DESC")) ? QStringLiteral("↓") : QStringLiteral("↑");
        grid_->setTextMatrix(0, c, heading);
    }
    SetStatus();
}

void frm医保帐户::SetStatus() {
    RecordsetPtr rs = WindowState().mrs帐户;
    // A missing or closed recordset counts as 0 records, which disables output.
    const long n = rs && rs->isOpen() ? rs->recordCount() : 0;
    panels_[1]->setText(AccountCountText(n));
    setOutputEnabled(n > 0);
}

void frm医保帐户::setOutputEnabled(bool on) {
    for (const char* name : {"Print", "Preview", "mnuFilePreview", "mnuFilePrint", "mnuFileExcel"})
        action(QString::fromUtf8(name))->setEnabled(on);
}

// Clears both detail grids first, so with no patient (id 0) they stay blank.
void frm医保帐户::Fill年度信息() {
    const ui::WorkInProgress work(this);
    Init身份信息();
    const long patient = selectedPatient();
    if (patient == 0) return;
    const auto& s = WindowState();
    gstrSQL = IdentitySql(s.mstr补充字段, s.mint险类, patient);
    RecordsetPtr rs;
    OpenRecord(rs, windowTitle());
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        for (int r = 1; r < identity_->Rows(); ++r) {
            // The identity values are looked up by the row's name, which is used as the field
            // name.
            const Variant v = rs->value(identity_->TextMatrix(r, 0));
            identity_->setTextMatrix(r, 1, v.isNothing() ? QString() : v.toText());
        }
    }
    rs->close();

    // The year shown in lbl年度 selects the yearly record.
    gstrSQL = YearSql(s.mint险类, lbl年度_->text(), patient);
    OpenRecord(rs, windowTitle());
    // With no yearly record, the values stay blank, as Init身份信息 left them.
    if (rs->recordCount() == 0) return;
    rs->moveFirst();
    // Row 0 is a count. Row 1 is the balance, taken from list column 14 rather than the yearly
    // record. Row 11 shows the lock text as it is. The other rows are amounts.
    for (int r = 0; r < 12; ++r) {
        QString text;
        if (r == 0)
            text = FormatCount(rs->value(QString::fromUtf8(kYearRows[r][1])));
        else if (r == 1)
            text = FormatAmount(Variant(vb::Val(selectedCell(14))));
        else if (r == 11)
        {
            const Variant v = rs->value(QString::fromUtf8(kYearRows[r][1]));
            text = v.isNothing() ? QString() : v.toText();
        }
        else
            text = FormatAmount(rs->value(QString::fromUtf8(kYearRows[r][1])));
        year_->setTextMatrix(r + 1, 1, text);
    }
}

}  // namespace kv::accounts
