#pragma once
// The one page layout of print, preview and page images: the title centred
// in its font on the first page, then the blocks in order: text rows (their
// texts side by side: one on the left, two left and right, more spread
// evenly), tables (visible columns at their widths, the heading row on
// every page a table runs over, a table wider than the page scaled to its
// width) and "第 n 页 共 m 页" at the foot of every page.
//
// A table cell never cuts its text: an amount, a number or the code of an
// identifying column (…号, …码, …ID, NO) wider than its cell is drawn
// smaller until it fits; other text ends in "…" (drawn smaller too when not
// one character would stay).
//
// Measures are the device's own pixels: a layout is made for one device
// (its resolution) and one paint area.
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <vector>

#include "document.h"

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace kv::print {

// A text as the layout places it (tests read these; painting draws them).
struct PlacedText {
    QString text;
    QRectF rect;  // page coordinates in device pixels, inside the paint area
    int flags = 0;  // Qt alignment flags
    bool bold = false;
    // A table cell's text wider than its cell: a number or an identifying
    // code is drawn in a font this much smaller (below 1), so that every
    // character shows; other text arrives elided with "…".
    double shrink = 1.0;
};

// "楷体_GB2312" and "宋体" mapped to installed fonts (a Kai font, else the
// CJK font installed); called once before fonts are made.
void installFontSubstitutes();
QFont printFont(const kvPrintFont& f);

class PageLayout {
public:
    // `device` gives the resolution; `pageSize` is the paint area in its pixels.
    PageLayout(const PrintDocument& doc, const QPaintDevice& device, const QSizeF& pageSize);

    int pageCount() const { return int(pages_.size()); }
    // Paints one page with the painter's origin at the paint area's corner.
    void paintPage(QPainter& painter, int page) const;
    // Paints every page on a printer or PDF writer (a new page between them).
    void paintAll(QPagedPaintDevice& device) const;
    // The texts of a page, in drawing order.
    std::vector<PlacedText> texts(int page) const;
    // The scale a table is drawn at (1 when it fits the page's width).
    double tableScale(int block) const;

private:
    struct Item {
        enum Kind { Title, TextRow, Heading, Row } kind;
        int block = 0;
        int row = 0;
        double y = 0;
    };
    // The fonts of a table at its scale, with their measures.
    struct CellFonts {
        CellFonts(const QFont& body, const QFont& bold, const QPaintDevice& device);
        QFont body, bold;
        QFontMetricsF bodyMetrics, boldMetrics;
        mutable QHash<char16_t, double> bodyAdvance, boldAdvance;  // per character
    };
    // The text of a cell as drawn in `rect` (shrunk or elided when too wide).
    PlacedText fitted(const QString& text, const QRectF& rect, int flags, bool bold, bool keepAll,
                      const CellFonts& fonts) const;
    template <typename Sink> void emitPage(int page, Sink&& sink) const;
    void layout(const QPaintDevice& device);

    const PrintDocument& doc_;
    QSizeF size_;
    double dpiX_ = 96, dpiY_ = 96;
    QFont titleFont_, bodyFont_, boldFont_;
    double titleH_ = 0, rowH_ = 0, footerH_ = 0, padX_ = 0;
    std::vector<double> scale_;     // per block
    std::vector<CellFonts> cellFonts_;  // per block
    std::vector<std::vector<bool>> keepAll_;  // per block and column: identifying columns
    std::vector<double> widthPx_;   // per block: the table's unscaled width
    std::vector<std::vector<double>> colX_;  // per block: column left edges (unscaled)
    std::vector<std::vector<Item>> pages_;
};

// A page of the document as an image (white page, margins included), for
// tests and screenshots: A4 portrait at 96 dpi unless told.
QImage pageImage(const PrintDocument& doc, int page,
                 const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter),
                 int dpi = 96);
// The number of pages the document takes on such a page.
int pageCountOf(const PrintDocument& doc,
                const QPageLayout& layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                        QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter),
                int dpi = 96);

}  // namespace kv::print
