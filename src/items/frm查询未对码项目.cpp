/*
 * Lists the charge items that have no 保险支付项目 row for one insurance class, and copies the same rows
 * into a new xlsx workbook. The constructor builds the grid and two buttons, then fills the grid
 * through load(). Both load() and cmdExcel_Click run query() afresh, so the workbook holds the
 * rows stored at the moment of export, not what the grid shows. fntoExcel writes to a temporary
 * file through print::writeWholeFile and hands the finished workbook over. resizeEvent keeps the
 * exit button in the lower right corner, the Excel button on its line and the grid above them.
 */
#include "frm查询未对码项目.h"

#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QResizeEvent>
#include <xlsxwriter.h>

#include "platform/print/printmode.h"
#include "platform/print/wholefile.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::items {

namespace {
constexpr int px(int twips) { return (twips + 7) / 15; }
const QString kCaption = QStringLiteral("查询未对码项目");
}  // namespace

// A set difference: every 收费细目 ID minus those with a 保险支付项目 row for the class, joined back for
// category and details. Only items not withdrawn count, meaning 撤档时间 is null or falls on
// 3000-01-01. A 规格 of exactly '┆' is shown empty.
QString UnmatchedItemsStatement(int intInsure) {
    return QStringLiteral("Select C.ID 收费细目ID,B.类别 收费类别,C.编码 项目编码,C.名称 项目名称,"
                          "DECODE(C.规格,'┆','',C.规格) AS 规格,C.建档时间 "
                          "From (Select ID From 收费细目 Minus Select 收费细目ID From 保险支付项目 Where 险类=%1) U,"
                          "收费细目 C,收费类别 B "
                          "Where U.ID=C.ID And B.编码=C.类别"
                          " And (C.撤档时间 Is NULL Or to_char(C.撤档时间,'yyyy-MM-dd')='3000-01-01')"
                          " Order By C.类别,C.编码")
        .arg(intInsure);
}

void frm查询未对码项目::showMe(QWidget* objParent, std::int16_t intInsure) {
    frm查询未对码项目 w(objParent, intInsure);
    ui::execModal(w);
}

frm查询未对码项目::frm查询未对码项目(QWidget* parent, std::int16_t intInsure) : ui::FormDialog(parent), intInsure_(intInsure) {
    setObjectName(QStringLiteral("frm查询未对码项目"));
    setWindowTitle(kCaption);
    setSizeGripEnabled(true);
    resize(px(9225), px(5310));
    ui::Forms::add(this);
    mshList_ = new ui::FlexGrid(this);
    mshList_->setObjectName(QStringLiteral("mshList"));
    cmdExcel_ = new QPushButton(QStringLiteral("输出EXCEL(&O)"), this);
    cmdExcel_->setObjectName(QStringLiteral("cmdExcel"));
    cmdExcel_->setGeometry(px(6555), 0, px(1300), px(350));
    cmd退出_ = new QPushButton(QStringLiteral("退出(&X)"), this);
    cmd退出_->setObjectName(QStringLiteral("cmd退出"));
    cmd退出_->resize(px(1100), px(350));
    for (QPushButton* b : {cmdExcel_, cmd退出_}) b->setAutoDefault(false);
    connect(cmdExcel_, &QPushButton::clicked, this, [this] { cmdExcel_Click(); });
    connect(cmd退出_, &QPushButton::clicked, this, [this] { reject(); });
    load();
}

// OpenRecord may throw Error; both callers catch it and show its description.
RecordsetPtr frm查询未对码项目::query() {
    gstrSQL = UnmatchedItemsStatement(intInsure_);
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, QStringLiteral("读取所有未对码项目"));
    return rs;
}

void frm查询未对码项目::load() {
    const ui::WorkInProgress work(this);
    // The headings are laid out before the query, so the grid shows them even when nothing is
    // unmatched or the query fails. Two rows mean one empty data row under the heading.
    mshList_->setFixedCols(0);
    mshList_->setFixedRows(1);
    mshList_->setCols(6);
    mshList_->setRows(2);
    const char* heads[6] = {"收费细目ID", "收费类别", "项目编码", "项目名称", "规格", "建档时间"};
    for (int c = 0; c < 6; ++c) {
        mshList_->setTextMatrix(0, c, QString::fromUtf8(heads[c]));
        mshList_->setFixedAlignment(c, 4);
    }
    for (int c : {2, 4, 5}) mshList_->setColAlignment(c, 1);
    // Only five widths are set; column 0 (收费细目ID) gets width 0 and so stays out of sight.
    const int widths[5] = {0, 810, 1050, 2130, 2820};
    for (int c = 0; c < 5; ++c) mshList_->setColWidth(c, widths[c]);
    RecordsetPtr rs;
    try {
        rs = query();
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    // With no unmatched items the grid keeps only its headings and the empty row.
    if (rs->eof()) return;
    // After the recordset is loaded, the heading alignment, the text column alignment and the zero
    // width of the ID column are applied again.
    mshList_->setRecordset(rs);
    for (int c = 0; c < mshList_->Cols(); ++c) mshList_->setFixedAlignment(c, 4);
    for (int c : {2, 4, 5}) mshList_->setColAlignment(c, 1);
    mshList_->setColWidth(0, 0);
}

void frm查询未对码项目::cmdExcel_Click() {
    // The query and the workbook hold the window.
    const ui::WorkInProgress work(this);
    RecordsetPtr rs;
    try {
        rs = query();
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbExclamation, gstrSysName, this);
        return;
    }
    // An empty result writes nothing and shows no message.
    if (rs->eof()) return;
    fntoExcel(rs, this);
}

namespace {

// The rows of `rsTemp` written to workbook `file` (the temporary name); a
// failure is told naming `path`, the name it is written for.
bool writeRows(const RecordsetPtr& rsTemp, const QString& file, const QString& path, QString* error) {
    // A null workbook means the file could not be created; the message names the intended path,
    // not the temporary one.
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb) {
        *error = QStringLiteral("不能创建工作簿：") + path;
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    lxw_row_t row = 0;
    // One worksheet row per record, starting at row 0 with no header row; field f goes to column
    // f.
    for (; !rsTemp->eof(); rsTemp->moveNext(), ++row) {
        for (int f = 0; f < rsTemp->fieldCount(); ++f) {
            const Variant& v = rsTemp->value(f);
            const auto col = lxw_col_t(f);
            // Null fields leave their cell blank. Dates take the date-time format, numbers stay
            // numeric, and other values are written as UTF-8 text unless empty.
            if (v.isNothing()) continue;
            if (v.isDate()) {
                const QDateTime d = v.toDate();
                // Seconds are written whole; QDate's month and day are 1-based, as lxw_datetime
                // takes them.
                lxw_datetime dt{d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                d.time().minute(), double(d.time().second())};
                worksheet_write_datetime(ws, row, col, &dt, dateFormat);
            } else if (v.isNumeric()) {
                worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
            } else {
                const QString text = v.toText();
                if (!text.isEmpty()) worksheet_write_string(ws, row, col, text.toUtf8().constData(), nullptr);
            }
        }
    }
    // workbook_close writes the file and frees the workbook, so its return value is the outcome of
    // the whole write.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        *error = QStringLiteral("不能写入工作簿：") + QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    return true;
}

}  // namespace

QString frm查询未对码项目::fntoExcel(const RecordsetPtr& rsTemp, QWidget* parent) {
    // The target path is built from the caption and the xlsx suffix.
    const QString path = print::uniqueOutputPath(kCaption, QStringLiteral("xlsx"));
    QString error;
    // The workbook takes its name only once it is whole.
    const auto write = [&](const QString& file, QString* reason) { return writeRows(rsTemp, file, path, reason); };
    // On a failure the operator sees the reason, nothing is handed over and the returned path is
    // empty.
    if (!print::writeWholeFile(path, write, &error)) {
        ui::MsgBox(error, ui::vbExclamation, gstrSysName, parent);
        return QString();
    }
    print::handOverWorkbook(kCaption, path, parent);
    return path;
}

void frm查询未对码项目::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // Nothing is moved while the window is minimized.
    if (isMinimized()) return;
    // The exit button sits px(150) = 10 pixels in from the lower right corner. The grid height is
    // clamped at 0 when the window is shorter than the button area.
    cmd退出_->move(width() - cmd退出_->width() - px(150), height() - cmd退出_->height() - px(150));
    cmdExcel_->move(cmdExcel_->x(), cmd退出_->y());
    mshList_->setGeometry(0, 0, width(), std::max(cmd退出_->y() - px(150), 0));
}

}  // namespace kv::items
