#include "grid.h"

#include <QHeaderView>

namespace kv::classes::grid {

namespace {

constexpr int TwipsPerPixel = 15;
const char* kAlignments = "kvColAlignments";
const char* kFixedCols = "kvFixedCols";
constexpr int RowDataRole = Qt::UserRole + 1;
constexpr int MergeRole = Qt::UserRole + 2;

QTableWidgetItem* itemAt(Grid* g, int row, int col) {
    QTableWidgetItem* it = g->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool fixed = row == 0 || col < g->property(kFixedCols).toInt();
        if (fixed) {
            it->setBackground(g->palette().button());
            it->setTextAlignment(Qt::AlignCenter);
        } else {
            it->setTextAlignment(colAlignment(g, col));
        }
        g->setItem(row, col, it);
    }
    return it;
}

QTableWidgetItem* header(Grid* g, int row) {
    QTableWidgetItem* h = g->verticalHeaderItem(row);
    if (!h) {
        h = new QTableWidgetItem;
        g->setVerticalHeaderItem(row, h);
    }
    return h;
}

void applyMerge(Grid* g, int row) {
    const QTableWidgetItem* h = g->verticalHeaderItem(row);
    const bool merge = h && h->data(MergeRole).toBool();
    if (g->columnSpan(row, 0) > 1) g->setSpan(row, 0, 1, 1);
    if (!merge || g->columnCount() < 2) return;
    // Equal neighbours join into one cell.
    int start = 0;
    for (int c = 1; c <= g->columnCount(); ++c) {
        if (c < g->columnCount() && text(g, row, c) == text(g, row, start)) continue;
        if (c - start > 1) g->setSpan(row, start, 1, c - start);
        start = c;
    }
}

}  // namespace

Grid* create(QWidget* parent, const QString& name, int fixedCols) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setProperty(kFixedCols, fixedCols);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(18);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(false);
    g->setStyleSheet(QStringLiteral("QTableWidget { background: white; gridline-color: #c0c0c0; }"));
    return g;
}

int rows(const Grid* g) {
    return g->rowCount();
}

void setRows(Grid* g, int n) {
    g->setRowCount(n < 0 ? 0 : n);
}

int cols(const Grid* g) {
    return g->columnCount();
}

void setCols(Grid* g, int n) {
    g->setColumnCount(n);
}

QString text(const Grid* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it ? it->text() : QString();
}

void setText(Grid* g, int row, int col, const QString& text) {
    if (row < 0 || row >= g->rowCount() || col < 0 || col >= g->columnCount()) return;
    itemAt(g, row, col)->setText(text);
    const QTableWidgetItem* h = g->verticalHeaderItem(row);
    if (h && h->data(MergeRole).toBool()) applyMerge(g, row);
}

long rowData(const Grid* g, int row) {
    const QTableWidgetItem* h = g->verticalHeaderItem(row);
    return h ? long(h->data(RowDataRole).toLongLong()) : 0;
}

void setRowData(Grid* g, int row, long data) {
    if (row < 0 || row >= g->rowCount()) return;
    header(g, row)->setData(RowDataRole, qlonglong(data));
}

void setMergeRow(Grid* g, int row, bool merge) {
    if (row < 0 || row >= g->rowCount()) return;
    header(g, row)->setData(MergeRole, merge);
    applyMerge(g, row);
}

bool mergeRow(const Grid* g, int row) {
    const QTableWidgetItem* h = g->verticalHeaderItem(row);
    return h && h->data(MergeRole).toBool();
}

void setRowColours(Grid* g, int row, const QColor& back, const QColor& fore, Qt::Alignment align) {
    for (int c = 0; c < g->columnCount(); ++c) {
        QTableWidgetItem* it = itemAt(g, row, c);
        it->setBackground(back);
        it->setForeground(fore);
        it->setTextAlignment(align | Qt::AlignVCenter);
    }
}

QColor cellBackColour(const Grid* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it && it->background().style() != Qt::NoBrush ? it->background().color() : QColor(Qt::white);
}

QColor cellForeColour(const Grid* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it && it->foreground().style() != Qt::NoBrush ? it->foreground().color() : QColor(Qt::black);
}

void setColWidth(Grid* g, int col, int twips) {
    g->setColumnWidth(col, (twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

int colWidth(const Grid* g, int col) {
    return g->columnWidth(col) * TwipsPerPixel;
}

void setColAlignment(Grid* g, int col, Qt::Alignment align) {
    QVariantList list = g->property(kAlignments).toList();
    while (list.size() <= col) list << int(Qt::AlignLeft | Qt::AlignVCenter);
    list[col] = int(align | Qt::AlignVCenter);
    g->setProperty(kAlignments, list);
    for (int r = 1; r < g->rowCount(); ++r)
        if (QTableWidgetItem* it = g->item(r, col)) it->setTextAlignment(align | Qt::AlignVCenter);
}

Qt::Alignment colAlignment(const Grid* g, int col) {
    const QVariantList list = g->property(kAlignments).toList();
    return col < list.size() ? Qt::Alignment(list[col].toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
}

int row(const Grid* g) {
    return g->currentRow();
}

int col(const Grid* g) {
    return g->currentColumn();
}

void setRow(Grid* g, int row) {
    g->setCurrentCell(row, g->currentColumn() < 0 ? 0 : g->currentColumn());
}

void setCol(Grid* g, int col) {
    g->setCurrentCell(g->currentRow() < 0 ? 0 : g->currentRow(), col);
}

void setTopRow(Grid* g, int row) {
    if (row >= 0 && row < g->rowCount())
        g->scrollToItem(itemAt(g, row, 0), QAbstractItemView::PositionAtTop);
}

void clear(Grid* g) {
    for (int r = 0; r < g->rowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c)
            if (QTableWidgetItem* it = g->item(r, c)) it->setText(QString());
}

QRect cellRect(const Grid* g, int row, int col) {
    const QRect r = g->visualRect(g->model()->index(row, col));
    return r.translated(g->viewport()->mapTo(g->parentWidget(), QPoint(0, 0)));
}

QColor ole(unsigned long bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

}  // namespace kv::classes::grid
