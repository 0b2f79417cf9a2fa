/*
 * Writes a PrintDocument as one xlsx worksheet through libxlsxwriter. writeWorkbook passes
 * writeSheet to writeWholeFile, which supplies the temporary file name. writeSheet sets column
 * widths from all tables first, then writes the title, text rows, headings and data rows top to
 * bottom with one running row counter. Writer decides for each cell between number and string and
 * creates its formats lazily; the workbook owns them until workbook_close.
 */
#include "excel_export.h"

#include <QFile>
#include <map>
#include <xlsxwriter.h>

#include "wholefile.h"

namespace kv::print {

namespace {

class Writer {
public:
    explicit Writer(lxw_workbook* wb) : wb_(wb) {}

    // Consecutive cells of one kind hit the last_ shortcut, other cells the map; each new
    // (decimals, bold) pair makes one format: 2 decimals give "0.00", 0 give "0".
    lxw_format* numberFormat(int decimals, bool bold) {
        if (decimals == lastDecimals_ && bold == lastBold_) return last_;
        auto& slot = numbers_[{decimals, bold}];
        if (!slot) {
            slot = workbook_add_format(wb_);
            const QByteArray pattern = decimals > 0 ? "0." + QByteArray(decimals, '0') : QByteArray("0");
            format_set_num_format(slot, pattern.constData());
            if (bold) format_set_bold(slot);
        }
        // lastDecimals_ starts at -1, which no digit count matches, so the first call goes through
        // the map.
        lastDecimals_ = decimals;
        lastBold_ = bold;
        return last_ = slot;
    }
    lxw_format* bold() {
        if (!bold_) {
            bold_ = workbook_add_format(wb_);
            format_set_bold(bold_);
        }
        return bold_;
    }

    // An empty text leaves the cell blank. "-3.00" becomes the number -3 shown as "0.00", so the
    // shown decimals stay. "0001234" stays a string, keeping its zeros.
    void cell(lxw_worksheet* ws, int row, int col, const QString& text, bool boldCell) {
        if (text.isEmpty()) return;
        int decimals = 0;
        double value = 0;
        if (isPlainDecimal(text, &decimals, &value)) {
            worksheet_write_number(ws, row, col, value, numberFormat(decimals, boldCell));
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        worksheet_write_string(ws, row, col, utf8.constData(), boldCell ? bold() : nullptr);
    }

private:
    lxw_workbook* wb_;
    std::map<std::pair<int, bool>, lxw_format*> numbers_;
    lxw_format* bold_ = nullptr;
    lxw_format* last_ = nullptr;
    int lastDecimals_ = -1;
    bool lastBold_ = false;
};

// Characters a sheet name may not hold become "_" and the name is cut to 31 characters; a title
// left empty gives "Sheet1".
QByteArray sheetName(const QString& title) {
    QString name = title;
    for (QChar c : QStringLiteral("[]:*?/\\")) name.replace(c, u'_');
    name = name.trimmed().left(31);
    return name.isEmpty() ? QByteArray("Sheet1") : name.toUtf8();
}

// The workbook written to `file` (the temporary name); a failure is told
// naming `path`, the name it is written for.
bool writeSheet(const PrintDocument& doc, const QString& file, const QString& path, QString* error) {
    // Constant-memory mode writes rows out as it goes, so rows must come in increasing order, as
    // the running `row` below keeps them.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook* wb = workbook_new_opt(name.constData(), &options);
    if (!wb) {
        *error = QStringLiteral("无法创建文件：") + path;
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName(doc.title.Text).constData());
    Writer w(wb);

    // Column widths: the widest shown width of each column position.
    std::vector<double> widths;
    // All tables are measured first because each column's width is set once for the whole sheet;
    // e.g. 1050 twips gives 1050 / 15 / 7 = 10.
    for (const auto& b : doc.blocks)
        if (b.kind == PrintBlock::Table)
            for (std::size_t c = 0; c < b.table.columns.size(); ++c) {
                if (widths.size() <= c) widths.resize(c + 1, 0);
                widths[c] = std::max(widths[c], b.table.columns[c].widthTwips / 15.0 / 7.0);
            }
    for (std::size_t c = 0; c < widths.size(); ++c) worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);

    int row = 0;
    if (!doc.title.Text.isEmpty()) {
        lxw_format* tf = workbook_add_format(wb);
        if (doc.title.Font.Bold) format_set_bold(tf);
        format_set_font_size(tf, doc.title.Font.size > 0 ? doc.title.Font.size : 11);
        format_set_align(tf, LXW_ALIGN_CENTER);
        const QByteArray title = doc.title.Text.toUtf8();
        if (widths.size() > 1)
            worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(widths.size() - 1), title.constData(), tf);
        else
            worksheet_write_string(ws, 0, 0, title.constData(), tf);
        ++row;
    }
    for (const auto& b : doc.blocks) {
        if (b.kind == PrintBlock::TextRow) {
            for (int c = 0; c < b.cells.size(); ++c) w.cell(ws, row, c, b.cells[c], false);
            ++row;
            continue;
        }
        const PrintTable& t = b.table;
        if (t.showHeading) {
            for (int c = 0; c < int(t.columns.size()); ++c) {
                const QByteArray h = t.columns[c].heading.toUtf8();
                if (!h.isEmpty()) worksheet_write_string(ws, row, c, h.constData(), w.bold());
            }
            ++row;
        }
        const int n = int(t.rows.size());
        for (int r = 0; r < n; ++r) {
            // With 10 rows and totalRows 2, rows 8 and 9 are bold; with totalRows 0 none are.
            const bool total = r >= n - t.totalRows;
            const auto& cells = t.rows[r];
            for (int c = 0; c < int(cells.size()); ++c) w.cell(ws, row, c, cells[c], total);
            ++row;
        }
    }
    // workbook_close writes the file and frees the workbook; its error names the target path, not
    // the temporary file.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        *error = path + QStringLiteral("：") + QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

}  // namespace

bool writeWorkbook(const PrintDocument& doc, const QString& path, QString* error) {
    // Under its name only when whole: a desk stopped midway leaves no broken
    // workbook there.
    return writeWholeFile(
        path, [&](const QString& file, QString* reason) { return writeSheet(doc, file, path, reason); }, error);
}

}  // namespace kv::print
