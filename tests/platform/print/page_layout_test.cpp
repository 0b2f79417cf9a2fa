/*
 * Checks how PageLayout places a PrintDocument's texts on pages: which texts land on which page,
 * where they stand, and how wide content is scaled, shrunk or cut with "…". Laid lays a document
 * out for an A4 portrait page with 15 mm margins on a one-pixel image set to 96 dpi, so layout
 * metrics come from that device without painting anything. The tests then read the placed texts
 * page by page. The table-driven test builds kvPrint1Grd, kvPrintGrds and kvPrintLvw objects,
 * turns each into a document with documentOf, and checks it under its own trace. Two tests also
 * render pages with pageImage and save them to the output folder, and one of them compares the
 * printed ink with the placed rectangles at 600 dpi.
 */
#include "platform/print/page_layout.h"

#include "print_fixture.h"

#include <QTreeWidget>
#include <functional>

using namespace kv::print;
using kv::test::u8;

namespace {

// The layout of a document on an A4 page at 96 dpi.
struct Laid {
    // doc is a member copy declared before layout, so the PageLayout is built from an object that
    // lives exactly as long as Laid; the image is one pixel because only its resolution is used.
    explicit Laid(const PrintDocument& d) : doc(d), device(1, 1, QImage::Format_RGB32) {
        // QImage stores resolution in dots per metre: 96 / 0.0254 ≈ 3779.5, rounded to 3780.
        device.setDotsPerMeterX(qRound(96 / 0.0254));
        device.setDotsPerMeterY(qRound(96 / 0.0254));
        // The paint rectangle is A4 less 15 mm on each side: 180 × 267 mm, which at 96 dpi is
        // about 680 × 1009 px; layout coordinates are relative to it, so page.width() is the right
        // edge the tests compare against.
        page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                           QPageLayout::Millimeter)
                   .paintRectPixels(96)
                   .size();
        layout = std::make_unique<PageLayout>(doc, device, QSizeF(page));
    }
    // The texts of page p in the order the layout returns them; the page-count test relies on that
    // order, since it expects the page foot to be the last text.
    QStringList texts(int p) const {
        QStringList out;
        for (const auto& t : layout->texts(p)) out << t.text;
        return out;
    }
    // Keeps the page's texts in found so the returned pointer stays valid, but only until the next
    // find call replaces them; the tests copy rect values out before calling find again.
    const PlacedText* find(int p, const QString& text) const {
        found = layout->texts(p);
        for (const auto& t : found)
            if (t.text == text) return &t;
        return nullptr;
    }
    PrintDocument doc;
    QImage device;
    QSize page;
    std::unique_ptr<PageLayout> layout;
    // Mutable so that the const find can hold the vector its returned pointer points into.
    mutable std::vector<PlacedText> found;
};

class PageLayoutTest : public kv::test::PrintFixture {};

// Grids from makeGrid have headings 列0, 列1, … and cells "r<row>c<col>", so every text on a page
// tells which row and column it came from.
TEST_F(PageLayoutTest, LaysOutTitleBodiesAndRowsAsTheFixturesExpect) {
    auto wide = makeGrid(3, 30);
    auto hidden = makeGrid(3, 3);
    // Column 1 gets width 0, which the first case expects to drop from the print.
    hidden->setColWidth(1, 0);
    // 200 data rows cannot fit on one 96 dpi page, which forces page breaks.
    auto many = makeGrid(200, 3);
    auto first = makeGrid(2, 2, u8("甲列"));
    auto second = makeGrid(2, 2, u8("乙列"));
    QTreeWidget list;
    list.setHeaderLabels({u8("编码"), u8("名称"), u8("备注")});
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(&list, {QStringLiteral("B%1").arg(i), u8("项目%1").arg(i), u8("注%1").arg(i)});
    // The hidden third list column must be missing from the print, heading and cells alike.
    list.setColumnHidden(2, true);

    kvTabAppRow under;
    under.Add(u8("医保类别：甲类"));
    kvTabAppRow below;
    below.Add(u8("打印人：张三"));
    below.Add(u8("打印日期：2026年12月14日"));

    // make builds a fresh document for each case and check inspects the layout built from it.
    struct Case {
        const char* name;
        std::function<PrintDocument()> make;
        std::function<void(const Laid&)> check;
    };
    const Case cases[] = {
        {"a column of width 0 is not printed",
         [&] {
             kvPrint1Grd o;
             o.Title.Text = u8("清单");
             o.Body = hidden.get();
             return documentOf(o);
         },
         [](const Laid& l) {
             // Both the heading 列1 and the cell r2c1 belong to the width-0 column; the
             // neighbouring columns 0 and 2 must still be there.
             const QStringList t = l.texts(0);
             EXPECT_TRUE(t.contains(u8("列0")) && t.contains(u8("列2")));
             EXPECT_FALSE(t.contains(u8("列1")));
             EXPECT_TRUE(t.contains(u8("r2c2")));
             EXPECT_FALSE(t.contains(u8("r2c1")));
             EXPECT_EQ(l.layout->pageCount(), 1);
         }},
        {"200 rows: several pages, heading on each, below-rows once after the last row, page count at the foot",
         [&] {
             kvPrint1Grd o;
             o.Title.Text = u8("清单");
             o.UnderAppRows.Add(under);
             o.BelowAppRows.Add(below);
             o.Body = many.get();
             return documentOf(o);
         },
         [](const Laid& l) {
             // The layout must have at least three pages for the per-page checks below to mean
             // anything.
             const int n = l.layout->pageCount();
             ASSERT_GE(n, 3);
             for (int p = 0; p < n; ++p) {
                 const QStringList t = l.texts(p);
                 EXPECT_EQ(t.count(u8("列0")), 1) << "page " << p;
                 // The page foot is 1-based: page index 0 of 3 reads 第 1 页 共 3 页.
                 EXPECT_EQ(t.last(), u8("第 %1 页 共 %2 页").arg(p + 1).arg(n));
                 // The title and the under-rows appear on the first page only, and the below-rows
                 // appear on the last page only.
                 EXPECT_EQ(t.contains(u8("清单")), p == 0);
                 EXPECT_EQ(t.contains(u8("医保类别：甲类")), p == 0);
                 EXPECT_EQ(t.contains(u8("打印人：张三")), p == n - 1);
             }
             const PlacedText* last = l.find(n - 1, QStringLiteral("r200c0"));
             ASSERT_NE(last, nullptr);
             // The value is copied here because the next find overwrites found and leaves last
             // dangling.
             const double lastTop = last->rect.top();
             const PlacedText* printer = l.find(n - 1, u8("打印人：张三"));
             ASSERT_NE(printer, nullptr);
             EXPECT_GT(printer->rect.top(), lastTop);
             // every row printed once
             int rows = 0;
             // Only data cells of column 0 end in "c0" (the heading 列0 does not), so a total of
             // 200 shows that no row was repeated or dropped across the page breaks.
             for (int p = 0; p < n; ++p)
                 for (const QString& s : l.texts(p)) rows += s.endsWith(QStringLiteral("c0")) ? 1 : 0;
             EXPECT_EQ(rows, 200);
         }},
        {"two texts of one appendix row stand left and right",
         [&] {
             kvPrint1Grd o;
             o.BelowAppRows.Add(below);
             o.Body = hidden.get();
             return documentOf(o);
         },
         [](const Laid& l) {
             // The first text of a two-text appendix row starts at x 0, and the second text's
             // right edge meets the page width within half a pixel.
             const PlacedText* left = l.find(0, u8("打印人：张三"));
             ASSERT_NE(left, nullptr);
             EXPECT_TRUE(left->flags & Qt::AlignLeft);
             EXPECT_DOUBLE_EQ(left->rect.left(), 0);
             const PlacedText* right = l.find(0, u8("打印日期：2026年12月14日"));
             ASSERT_NE(right, nullptr);
             EXPECT_TRUE(right->flags & Qt::AlignRight);
             EXPECT_NEAR(right->rect.right(), l.page.width(), 0.5);
         }},
        {"kvPrintGrds prints its grids in order under one title",
         [&] {
             kvPrintGrds o;
             o.Title.Text = u8("类别");
             o.Grds.Add(first.get());
             o.Grds.Add(second.get());
             return documentOf(o);
         },
         [](const Laid& l) {
             const QStringList t = l.texts(0);
             EXPECT_EQ(t.count(u8("类别")), 1);
             // Both grids share page 0, and the second grid's heading lies lower than the first
             // grid's.
             const PlacedText* a = l.find(0, u8("甲列0"));
             ASSERT_NE(a, nullptr);
             const double aTop = a->rect.top();
             const PlacedText* b = l.find(0, u8("乙列0"));
             ASSERT_NE(b, nullptr);
             EXPECT_GT(b->rect.top(), aTop);
         }},
        {"a list view body prints its visible columns",
         [&] {
             kvPrintLvw o;
             o.Title.Text = u8("保险项目");
             // The list view body is handed over through objData as a pointer to the tree widget
             // above, which outlives the case.
             o.Body.objData = &list;
             o.UnderAppItems.Add(u8("医保大类：01"));
             o.BelowAppItems.Add(u8("打印人：张三"));
             return documentOf(o);
         },
         [](const Laid& l) {
             const QStringList t = l.texts(0);
             for (const char* s : {"编码", "名称", "B2", "项目1", "医保大类：01", "打印人：张三"})
                 EXPECT_TRUE(t.contains(u8(s))) << s;
             // The hidden column's heading 备注 and its cells such as 注1 must both be absent.
             EXPECT_FALSE(t.contains(u8("备注")));
             EXPECT_FALSE(t.contains(u8("注1")));
         }},
        {"a body wider than the page is scaled to its width",
         [&] {
             kvPrint1Grd o;
             o.Body = wide.get();
             return documentOf(o);
         },
         [](const Laid& l) {
             // Thirty columns of width 1200 cannot fit the page, so the table gets a scale below
             // 1; the right edge of every text then stays within the page, and the last column
             // r3c29 is still printed.
             EXPECT_LT(l.layout->tableScale(0), 1.0);
             double right = 0;
             for (const auto& t : l.layout->texts(0)) right = std::max(right, t.rect.right());
             EXPECT_LE(right, l.page.width() + 0.5);
             EXPECT_TRUE(l.texts(0).contains(QStringLiteral("r3c29")));
         }},
    };
    // Each case lays out its own document, so no state carries over from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid(c.make());
        c.check(laid);
    }
}

TEST_F(PageLayoutTest, PageImageOfAGridWithTitleAndRows) {
    auto grid = makeGrid(40, 5);
    kvPrint1Grd o;
    o.Title.Text = u8("医保个人费用结算清单（结算）");
    o.Title.Font = kvPrintFont{u8("楷体_GB2312"), 18, true};
    kvTabAppRow below;
    below.Add(u8("打印人：张三"));
    below.Add(u8("打印日期：2026年12月14日"));
    o.BelowAppRows.Add(below);
    o.Body = grid.get();
    const QImage img = pageImage(documentOf(o), 0);
    // pageImage returns the whole sheet with its margins: 210 mm at 96 dpi is 793.7 px, which is
    // why 794 is expected here and not the paint width of about 680 px.
    EXPECT_NEAR(img.width(), 794, 1);  // A4 at 96 dpi
    EXPECT_TRUE(img.save(kv::test::outputDir() + QStringLiteral("/print_page_grid.png")));
}

// The columns of an image's rectangle that hold dark ink: the first and the
// last (left > right when there is none).
struct InkSpan {
    // The defaults make an empty span: left 0 is greater than right -1.
    int left = 0, right = -1;
    bool empty() const { return left > right; }
    int width() const { return right - left + 1; }
};

// Scans every pixel of the area clipped to the image and counts a pixel as ink when its grey level
// is below 200; the span holds the leftmost and rightmost columns where ink was found.
InkSpan inkSpan(const QImage& img, const QRect& area) {
    const QRect r = area.intersected(img.rect());
    // Starting left beyond the right edge and right before the left edge means the first ink pixel
    // sets both ends, while an area with no ink keeps left > right.
    InkSpan span{r.right() + 1, r.left() - 1};
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 200) {
                span.left = std::min(span.left, x);
                span.right = std::max(span.right, x);
            }
    return span;
}

TEST_F(PageLayoutTest, AMergedTitleRowStandsAcrossTheRow) {
    kv::ui::FlexGrid grid;
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    grid.setCols(4);
    grid.setRows(2);
    // The four widths add up to 5500, which fits the page, so the merged heading needs no
    // shrinking.
    const int widths[] = {1500, 1000, 1000, 2000};
    for (int c = 0; c < 4; ++c) {
        grid.setColWidth(c, widths[c]);
        grid.setTextMatrix(0, c, u8("保险人群年龄段"));
        grid.setTextMatrix(1, c, QStringLiteral("r1c%1").arg(c));
    }
    grid.setMergeRow(0, true);
    kvPrint1Grd o;
    o.Body = &grid;
    const Laid l(documentOf(o));
    const PlacedText* title = l.find(0, u8("保险人群年龄段"));
    ASSERT_NE(title, nullptr);
    const QRectF titleRect = title->rect;
    // The title is drawn once, not shrunk, and its rectangle reaches from the first column's left
    // edge to the last column's right edge, within one pixel.
    EXPECT_EQ(title->shrink, 1.0);  // whole, at its size: the row has room for it
    EXPECT_EQ(l.texts(0).count(u8("保险人群年龄段")), 1);
    const QRectF first = l.find(0, QStringLiteral("r1c0"))->rect;
    const QRectF last = l.find(0, QStringLiteral("r1c3"))->rect;
    EXPECT_LE(titleRect.left(), first.left() + 1);
    EXPECT_GE(titleRect.right(), last.right() - 1);
}

// Numbers and codes wider than their columns keep every character inside
// their cell (drawn smaller); other text ends in "…".  Read from the page
// as printed at 600 dpi: the ink of the text as drawn spans the whole text's
// measured width and lies inside the cell, nothing of it in the cell's
// margins or beyond, whichever font draws it.
TEST_F(PageLayoutTest, ATextWiderThanItsCellIsNeverCut) {
    // Each column gives a width and a text, and states whether that text is expected to shrink,
    // end in "…", or fit as it is.
    const struct Column {
        const char* heading;
        int twips;
        const char* text;
        bool shrinks;    // drawn smaller
        bool elided;     // ends in "…"
    } columns[] = {
        {"金额", 500, "1234567.89", true, false},
        {"住院号", 420, "20260006", true, false},
        {"卡号", 450, "A0012345678", true, false},
        {"日期", 600, "2026-12-14 08:30", true, false},
        {"名称", 600, "住院病人费用明细清单", false, true},
        {"实收金额", 1500, "12.50", false, false},
    };
    kv::ui::FlexGrid grid;
    grid.setFixedCols(0);
    grid.setCols(int(std::size(columns)));
    grid.setRows(2);
    for (int c = 0; c < grid.Cols(); ++c) {
        grid.setTextMatrix(0, c, u8(columns[c].heading));
        grid.setTextMatrix(1, c, u8(columns[c].text));
        grid.setColWidth(c, columns[c].twips);
    }
    kvPrint1Grd o;
    o.Body = &grid;
    const PrintDocument doc = documentOf(o);

    const int dpi = 600;
    const QPageLayout page(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                           QPageLayout::Millimeter);
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(qRound(dpi / 0.0254));
    probe.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The layout is built for a 600 dpi device, the same resolution pageImage draws at below, so
    // the placed rectangles line up with the pixels of the printed page.
    const PageLayout layout(doc, probe, page.paintRectPixels(dpi).size());
    // The total width of 4070 fits the page, so the table scale stays 1 and any shrinking measured
    // later comes from each cell alone.
    ASSERT_EQ(layout.tableScale(0), 1.0);
    const QImage img = pageImage(doc, 0, page, dpi);
    const std::vector<PlacedText> placed = layout.texts(0);
    // A heading keeps at least its first character (金额 is drawn smaller).
    for (const PlacedText& t : placed) EXPECT_NE(t.text, QStringLiteral("…"));
    QRectF table;
    // The union of every placed rectangle except the last, which is the page foot, bounds the
    // table; the crop saved below is widened around it.
    for (size_t i = 0; i + 1 < placed.size(); ++i) table |= placed[i].rect;  // all but the page's foot
    EXPECT_TRUE(img.copy(table.translated(page.paintRectPixels(dpi).topLeft()).toAlignedRect().adjusted(-40, -20, 40, 20))
                    .save(kv::test::outputDir() + QStringLiteral("/print_narrow_cells.png")));
    const QFont body = printFont(kvPrintFont{QStringLiteral("宋体"), 10, false});
    // 600 / 25.4 ≈ 23.6 px, one millimetre at 600 dpi.
    const double margin = dpi / 25.4;  // between a column's rule and its text
    for (const Column& c : columns) {
        SCOPED_TRACE(c.heading);
        const QString text = u8(c.text);
        const PlacedText* cell = nullptr;
        for (const PlacedText& t : placed)
            if (t.text == text || (t.text.endsWith(u'…') && text.startsWith(t.text.chopped(1)))) cell = &t;
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->shrink < 1.0, c.shrinks);
        EXPECT_EQ(cell->text.endsWith(u'…'), c.elided) << cell->text.toStdString();
        // The text's own extent in the font it is drawn in.
        QFont drawn = body;
        drawn.setPointSizeF(body.pointSizeF() * cell->shrink);
        // The drawn size is the body size times the cell's shrink factor, measured on the probe so
        // the width is in 600 dpi pixels.
        const double extent = QFontMetricsF(drawn, &probe).tightBoundingRect(cell->text).width();
        // The ink between the column's rules (the rules themselves left out).
        const QRectF inside = cell->rect.translated(page.paintRectPixels(dpi).topLeft()).adjusted(0, 4, 0, -4);
        // Widened by the margin less 4 px on each side, so ink inside the cell margins is caught
        // while the vertical rules beyond them are not; the two checks that follow then require
        // all the ink to lie within the text rectangle.
        const InkSpan ink = inkSpan(img, inside.adjusted(-margin + 4, 0, margin - 4, 0).toAlignedRect());
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, inside.left() - 1);
        EXPECT_LE(ink.right, inside.right() + 1);
        // The ink must be as wide as the measured text, within 5 % plus 3 px, so a clipped or
        // overflowing glyph would fail.
        EXPECT_NEAR(ink.width(), extent, extent * 0.05 + 3);
    }
}

}  // namespace
