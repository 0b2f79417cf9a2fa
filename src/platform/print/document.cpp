/*
 * Turns grids, tree views and the print objects that wrap them into a PrintDocument: a title
 * followed by an ordered list of blocks, where each block is either a row of text cells or a
 * table. tableOf copies the visible columns of a widget along with their widths in twips and their
 * alignments, then copies the text of the visible rows. For grids it also records cell spans for
 * merged rows. The documentOf overloads put the rows above the body first, then the table or
 * tables, then the rows below. isPlainDecimal decides whether a cell's text can be treated as an
 * exact decimal number.
 */
#include "document.h"

#include <QHeaderView>
#include <cstdint>

namespace kv::print {

void PrintDocument::addTextRow(const QStringList& cells) {
    PrintBlock b;
    b.kind = PrintBlock::TextRow;
    b.cells = cells;
    blocks.push_back(std::move(b));
}

void PrintDocument::addTable(PrintTable table) {
    PrintBlock b;
    b.kind = PrintBlock::Table;
    b.table = std::move(table);
    blocks.push_back(std::move(b));
}

int PrintDocument::tableCount() const {
    int n = 0;
    // Only Table blocks are counted. Text rows are ignored.
    for (const auto& b : blocks) n += b.kind == PrintBlock::Table ? 1 : 0;
    return n;
}

PrintTable tableOf(const ui::FlexGrid& grid) {
    PrintTable t;
    std::vector<int> cols;
    // At most one heading row is taken, namely row 0, even when the grid fixes more rows than
    // that.
    const int headingRows = grid.FixedRows() > 0 ? 1 : 0;
    for (int c = 0; c < grid.Cols(); ++c) {
        const int w = grid.ColWidth(c);
        // Columns of zero width are treated as hidden. cols maps each printed column to its grid
        // column, and the row loop reuses that map.
        if (w <= 0) continue;
        cols.push_back(c);
        PrintColumn pc;
        pc.heading = headingRows && grid.Rows() > 0 ? grid.TextMatrix(0, c) : QString();
        pc.widthTwips = w;
        pc.align = grid.ColAlignment(c);
        pc.headingAlign = grid.FixedAlignment(c);
        t.columns.push_back(std::move(pc));
    }
    t.showHeading = headingRows > 0;
    t.rows.reserve(std::max(grid.Rows() - headingRows, 0));
    for (int r = headingRows; r < grid.Rows(); ++r) {
        // The hidden flag is looked up by data-row index, which counts from the first row after
        // the heading.
        if (grid.isRowHidden(r - headingRows)) continue;
        std::vector<QString> row;
        row.reserve(cols.size());
        for (int c : cols) row.push_back(grid.TextMatrix(r, c));
        // A merged row prints each run of equal cells once, across the run.
        if (grid.MergeRow(r)) {
            // The walk goes right to left, adding each cell's span into its left neighbour when
            // their texts match. For example, "A","A","B" becomes spans {2,0,1} with cells
            // "A","","B", and "A","A","A" becomes {3,0,0}.
            std::vector<int> span(row.size(), 1);
            for (size_t i = row.size(); i-- > 1;)
                if (row[i] == row[i - 1]) {
                    span[i - 1] += span[i];
                    span[i] = 0;
                    row[i].clear();
                }
            // spans grows only when a merged row appears. The resize pads the earlier rows with
            // empty vectors, so spans[i] belongs to rows[i], but spans may end up shorter than
            // rows.
            t.spans.resize(t.rows.size() + 1);
            t.spans.back() = std::move(span);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

PrintTable tableOf(const QTreeView& list) {
    PrintTable t;
    const QAbstractItemModel* m = list.model();
    if (!m) return t;
    const QHeaderView* h = list.header();
    // A twip is 1/1440 inch. At 96 dpi this gives 15 twips per pixel, so a 100-pixel section
    // becomes 1500 twips. The max guards against a zero dpi.
    const double twipsPerPixel = 1440.0 / std::max(list.logicalDpiX(), 1);
    std::vector<int> cols;
    // The loop runs over visual positions, so columns print in the order the user arranged them,
    // not in model order.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (h->isSectionHidden(c) || h->sectionSize(c) <= 0) continue;
        cols.push_back(c);
        PrintColumn pc;
        pc.heading = m->headerData(c, Qt::Horizontal).toString();
        pc.widthTwips = qRound(h->sectionSize(c) * twipsPerPixel);
        // Alignment is read from the first row only. Right maps to 7, horizontal centre to 4, and
        // anything else to 1. Headings are always given 4.
        const QVariant a = m->rowCount() > 0 ? m->index(0, c).data(Qt::TextAlignmentRole) : QVariant();
        const int align = a.isValid() ? a.toInt() : int(Qt::AlignLeft);
        pc.align = (align & Qt::AlignRight) ? 7 : (align & Qt::AlignHCenter) ? 4 : 1;
        pc.headingAlign = 4;
        t.columns.push_back(std::move(pc));
    }
    const int n = m->rowCount();
    t.rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        // Only top-level rows are read, because the parent is the root index, so child items of
        // the tree are not printed.
        if (list.isRowHidden(r, QModelIndex())) continue;
        std::vector<QString> row;
        row.reserve(cols.size());
        for (int c : cols) row.push_back(m->index(r, c).data(Qt::DisplayRole).toString());
        t.rows.push_back(std::move(row));
    }
    return t;
}

namespace {

void addRows(PrintDocument& doc, const kvAppRows& rows) {
    for (const auto& row : rows.rows()) doc.addTextRow(row.cells());
}

}  // namespace

PrintDocument documentOf(const kvPrint1Grd& obj) {
    PrintDocument doc;
    doc.title = obj.Title;
    addRows(doc, obj.UnderAppRows);
    // A missing body adds no table, and the surrounding rows still print.
    if (obj.Body) doc.addTable(tableOf(*obj.Body));
    addRows(doc, obj.BelowAppRows);
    return doc;
}

PrintDocument documentOf(const kvPrintGrds& obj) {
    PrintDocument doc;
    doc.title = obj.Title;
    addRows(doc, obj.UnderAppRows);
    for (const auto& g : obj.Grds.grids())
        if (g) doc.addTable(tableOf(*g));
    addRows(doc, obj.BelowAppRows);
    return doc;
}

PrintDocument documentOf(const kvPrintLvw& obj) {
    PrintDocument doc;
    doc.title = obj.Title;
    // Each line becomes a text row with a single cell.
    for (const QString& line : obj.UnderAppItems.lines()) doc.addTextRow({line});
    if (obj.Body.objData) doc.addTable(tableOf(*obj.Body.objData));
    for (const QString& line : obj.BelowAppItems.lines()) doc.addTextRow({line});
    return doc;
}

// Accepts an optional '-' followed by 1 to 15 integer digits, with no leading zero unless it is
// the only digit, then optionally '.' and at least one digit, with at most 15 digits in total. For
// example, "-12.50" gives decimals 2 and value 1250/1e2 = -12.5. "007", "1.", ".5", "+1" and "1e5"
// are all rejected.
bool isPlainDecimal(const QString& text, int* decimals, double* value) {
    const int n = int(text.size());
    int i = 0;
    const bool negative = n > 0 && text[0] == u'-';
    if (negative) ++i;
    const int intStart = i;
    std::uint64_t digits = 0;  // every digit, the point left out (wraps harmlessly past 19)
    while (i < n && text[i] >= u'0' && text[i] <= u'9') digits = digits * 10 + (text[i++].unicode() - u'0');
    const int intDigits = i - intStart;
    if (intDigits == 0 || intDigits > 15) return false;
    if (intDigits > 1 && text[intStart] == u'0') return false;  // "0001234" is a code
    int dec = 0;
    if (i < n && text[i] == u'.') {
        ++i;
        const int decStart = i;
        // The 16-digit cap stops the scan early. A longer fraction then fails the end-of-text
        // check, and any fraction that passes it but is too long fails the 15-digit check, so
        // kPowers is only indexed up to 14.
        while (i < n && text[i] >= u'0' && text[i] <= u'9' && i - decStart < 16)
            digits = digits * 10 + (text[i++].unicode() - u'0');
        dec = i - decStart;
        if (dec == 0) return false;
    }
    if (i != n) return false;
    if (intDigits + dec > 15) return false;  // beyond a double's exact digits: keep the text
    if (decimals) *decimals = dec;
    if (value) {
        static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double v = double(digits) / kPowers[dec];  // both exact: one rounding
        *value = negative ? -v : v;
    }
    return true;
}

}  // namespace kv::print
