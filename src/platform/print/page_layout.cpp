/*
 * Places a PrintDocument on pages once, then draws or reports them. The constructor measures fonts
 * and row heights on the target device, and layout() gives every title, text row, heading and
 * table row a page and a y position, with per-block scale, column edges, fonts and
 * identifying-column flags. emitPage walks one page's items and feeds texts, fills and rules to a
 * sink: PaintSink draws them with a QPainter, CollectSink keeps only the texts. Font substitutes
 * are looked up once and shared by printFont and installFontSubstitutes.
 */
#include "page_layout.h"

#include "platform/ui/flexgrid_model.h"
#include "platform/ui/fonts.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <mutex>

namespace kv::print {

namespace {

struct Substitutes {
    QString kai;   // for 楷体
    QString song;  // for 宋体 and the body
};

// Looked up once, thread-safely, on first use; each family falls back to the first general CJK
// family found and stays empty when none is installed.
const Substitutes& substitutes() {
    static Substitutes s;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString cjk = ui::firstInstalledFamily({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                            QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
        s.kai = ui::firstInstalledFamily({QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                                QStringLiteral("LXGW WenKai"), QStringLiteral("AR PL UKai TW")});
        if (s.kai.isEmpty()) s.kai = cjk;
        s.song = ui::firstInstalledFamily({QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")});
        if (s.song.isEmpty()) s.song = cjk;
    });
    return s;
}

// A column whose texts identify something: 住院号, 单据号, 卡号, 编码, 病人ID, NO.
bool identifyingHeading(const QString& heading) {
    // Trailing blanks are ignored: "卡号 " counts and "号码表" does not; "ID" matches at the end in any
    // case, "NO" only as the whole heading.
    const QString h = heading.trimmed();
    return h.endsWith(u'号') || h.endsWith(u'码') || h.endsWith(QLatin1String("ID"), Qt::CaseInsensitive) ||
           h.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
}

// Amounts, numbers, dates and times: ASCII digits with signs, points,
// separators and spaces only.
bool numberLike(const QString& text) {
    // At least one digit is needed, so "-" or "%" alone is not number-like; "08:30" and
    // "-1,234.50" are, while "12元" is not.
    bool digit = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') digit = true;
        else if (c >= 0x80 || !(c == u'.' || c == u'-' || c == u'+' || c == u',' || c == u':' || c == u'/' ||
                                c == u' ' || c == u'%'))
            return false;
    }
    return digit;
}

// A character's advance, measured once per font.
double advanceOf(QChar ch, const QFontMetricsF& metrics, QHash<char16_t, double>& cache) {
    auto it = cache.constFind(ch.unicode());
    if (it == cache.constEnd()) it = cache.insert(ch.unicode(), metrics.horizontalAdvance(ch));
    return *it;
}

// The width of a text from its characters' advances (kerning aside).
double advanceSum(const QString& text, const QFontMetricsF& metrics, QHash<char16_t, double>& cache) {
    double w = 0;
    for (const QChar ch : text) w += advanceOf(ch, metrics, cache);
    return w;
}

// The text cut after the characters that leave room for "…", and "…".
QString elided(const QString& text, double room, const QFontMetricsF& metrics, QHash<char16_t, double>& cache) {
    const QChar ellipsis(0x2026);
    // The room left after the ellipsis is cut by 2% because summed advances can fall short of the
    // shaped width: room 100 and an ellipsis of 10 give a limit of 88.2.
    const double limit = (room - advanceOf(ellipsis, metrics, cache)) * 0.98;  // kerning aside
    double used = 0;
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        const double a = advanceOf(text[n], metrics, cache);
        if (used + a > limit) break;
        used += a;
    }
    if (n > 0 && n < text.size() && text[n].isLowSurrogate()) --n;  // never half a character
    return text.left(n) + ellipsis;
}

}  // namespace

// No substitution is made for a family that was not found.
void installFontSubstitutes() {
    const Substitutes& s = substitutes();
    if (!s.kai.isEmpty())
        for (const char* name : {"楷体_GB2312", "楷体", "KaiTi", "KaiTi_GB2312"})
            QFont::insertSubstitution(QString::fromUtf8(name), s.kai);
    if (!s.song.isEmpty())
        for (const char* name : {"宋体", "SimSun", "新宋体"}) QFont::insertSubstitution(QString::fromUtf8(name), s.song);
}

QFont printFont(const kvPrintFont& f) {
    const Substitutes& s = substitutes();
    QString family = f.name;
    // Kai names go to the Kai substitute, and Song names or an empty name go to the Song one. Any
    // other family is kept, and so is the name when its substitute is missing. A size of 0 or less
    // becomes 9 points.
    if (family.contains(QStringLiteral("楷体")) || family.startsWith(QStringLiteral("KaiTi"), Qt::CaseInsensitive)) {
        if (!s.kai.isEmpty()) family = s.kai;
    } else if (family.isEmpty() || family.contains(QStringLiteral("宋体")) || family == QStringLiteral("SimSun")) {
        if (!s.song.isEmpty()) family = s.song;
    }
    QFont font(family);
    font.setPointSizeF(f.size > 0 ? f.size : 9);
    font.setBold(f.Bold);
    return font;
}

// Keeps a reference to `doc`, which must outlive the layout. The measures are set before layout()
// because it uses them: at 96 dpi a millimetre is about 3.78 pixels, so the title band gains about
// 15 pixels and cells are padded about 3.78 pixels on each side.
PageLayout::PageLayout(const PrintDocument& doc, const QPaintDevice& device, const QSizeF& pageSize)
    : doc_(doc), size_(pageSize), dpiX_(device.logicalDpiX()), dpiY_(device.logicalDpiY()) {
    titleFont_ = printFont(doc.title.Font);
    bodyFont_ = printFont(kvPrintFont{QStringLiteral("宋体"), 10, false});
    boldFont_ = bodyFont_;
    boldFont_.setBold(true);
    const QFontMetricsF ft(titleFont_, &device), fb(bodyFont_, &device);
    const double mm = dpiY_ / 25.4;
    titleH_ = ft.height() + 4 * mm;
    rowH_ = fb.height() * 1.5;
    footerH_ = fb.height() * 2;
    padX_ = dpiX_ / 25.4;
    layout(device);
}

PageLayout::CellFonts::CellFonts(const QFont& bodyFont, const QFont& boldFont, const QPaintDevice& device)
    : body(bodyFont), bold(boldFont), bodyMetrics(body, &device), boldMetrics(bold, &device) {}

PlacedText PageLayout::fitted(const QString& text, const QRectF& rect, int flags, bool bold, bool keepAll,
                              const CellFonts& fonts) const {
    PlacedText placed{text, rect, flags | Qt::TextDontClip, bold};
    const QFontMetricsF& metrics = bold ? fonts.boldMetrics : fonts.bodyMetrics;
    const double room = rect.width();
    // Most texts fit with room to spare: their characters' advances tell it
    // without shaping the text.
    QHash<char16_t, double>& advances = bold ? fonts.boldAdvance : fonts.bodyAdvance;
    const double estimate = advanceSum(text, metrics, advances);
    if (estimate <= room * 0.95) return placed;
    // Near the edge the shaped width decides; well past it the advances do.
    if (estimate <= room * 1.05 && metrics.horizontalAdvance(text) <= room) return placed;
    if (!keepAll && !numberLike(text)) {
        const QString cut = elided(text, room, metrics, advances);
        // A text of which not one character would stay is drawn smaller instead.
        if (cut.size() > 1) {
            placed.text = cut;
            return placed;
        }
    }
    // The shrink uses the shaped width with 3% to spare: a text of 125 pixels in a cell of 100 is
    // drawn at 100 / 125 × 0.97 = 0.776 of its size.
    placed.shrink = room / metrics.horizontalAdvance(text) * 0.97;
    return placed;
}

void PageLayout::layout(const QPaintDevice& device) {
    // Items stop above the footer band; pages_ always starts with one page, so an empty document
    // still has one page with its footer.
    const double bottom = size_.height() - footerH_;
    const double width = size_.width();
    pages_.assign(1, {});
    double y = 0;
    auto newPage = [&] {
        pages_.emplace_back();
        y = 0;
    };
    if (!doc_.title.Text.isEmpty()) {
        pages_.back().push_back({Item::Title, -1, 0, y});
        y += titleH_;
    }
    const int nBlocks = int(doc_.blocks.size());
    scale_.assign(nBlocks, 1.0);
    widthPx_.assign(nBlocks, 0.0);
    colX_.assign(nBlocks, {});
    keepAll_.assign(nBlocks, {});
    cellFonts_.clear();
    cellFonts_.reserve(nBlocks);
    // cellFonts_ gets one entry per block, text rows included, so cellFonts_[b] belongs to block
    // b.
    for (int b = 0; b < nBlocks; ++b) {
        const PrintBlock& block = doc_.blocks[b];
        if (block.kind == PrintBlock::TextRow) {
            cellFonts_.emplace_back(bodyFont_, boldFont_, device);
            // A row that does not fit moves to a new page unless the page is still empty, so an
            // item taller than the page is still placed.
            if (y > 0 && y + rowH_ > bottom) newPage();
            pages_.back().push_back({Item::TextRow, b, 0, y});
            y += rowH_;
            continue;
        }
        const PrintTable& t = block.table;
        double x = 0;
        // Edges in device pixels are widthTwips × dpi / 1440, so 2880 twips at 96 dpi is 192
        // pixels; colX_ gets one entry more than there are columns, the right edge.
        for (const PrintColumn& c : t.columns) {
            colX_[b].push_back(x);
            x += c.widthTwips * dpiX_ / 1440.0;
        }
        colX_[b].push_back(x);
        widthPx_[b] = x;
        // A table wider than the page is scaled to fit it, fonts and row height alike: 900 pixels
        // on a 600-pixel page gives 0.667.
        const double s = x > width && x > 0 ? width / x : 1.0;
        scale_[b] = s;
        QFont body = bodyFont_, bold = boldFont_;
        if (s != 1.0) {
            body.setPointSizeF(bodyFont_.pointSizeF() * s);
            bold.setPointSizeF(boldFont_.pointSizeF() * s);
        }
        cellFonts_.emplace_back(body, bold, device);
        for (const PrintColumn& c : t.columns) keepAll_[b].push_back(identifyingHeading(c.heading));
        const double h = rowH_ * s;
        const double headH = t.showHeading ? h : 0;
        // The heading never stands alone at the foot of a page.
        if (y > 0 && y + headH + (t.rows.empty() ? 0 : h) > bottom) newPage();
        if (t.showHeading) {
            pages_.back().push_back({Item::Heading, b, 0, y});
            y += h;
        }
        for (int r = 0; r < int(t.rows.size()); ++r) {
            // The y > headH test keeps a page holding only the repeated heading from breaking
            // again, so the heading never stands without a row after it.
            if (y + h > bottom && y > headH) {
                newPage();
                if (t.showHeading) {
                    pages_.back().push_back({Item::Heading, b, 0, y});
                    y += h;
                }
            }
            pages_.back().push_back({Item::Row, b, r, y});
            y += h;
        }
        y += rowH_ * 0.3;
    }
}

double PageLayout::tableScale(int block) const {
    return block >= 0 && block < int(scale_.size()) ? scale_[block] : 1.0;
}

// Texts and fills reach the sink in layout order; rules may be gathered until flush, which comes
// last, after the footer.
template <typename Sink> void PageLayout::emitPage(int page, Sink&& sink) const {
    const double width = size_.width();
    const auto& items = pages_[page];
    // Vertical rules of a table's part on this page.
    int segBlock = -1;
    double segTop = 0, segBottom = 0;
    // A segment is the run of one table's heading and rows on this page. Closing it draws a
    // vertical rule at every column edge of the centred table, from the segment's top to its
    // bottom.
    auto closeSegment = [&] {
        if (segBlock < 0) return;
        const double s = scale_[segBlock];
        const double x0 = (width - widthPx_[segBlock] * s) / 2;
        if (segBottom > segTop)
            for (double cx : colX_[segBlock]) sink.line(QLineF(x0 + cx * s, segTop, x0 + cx * s, segBottom));
        segBlock = -1;
    };
    for (const Item& it : items) {
        if (it.kind != Item::Heading && it.kind != Item::Row) closeSegment();
        switch (it.kind) {
        case Item::Title:
            sink.text(PlacedText{doc_.title.Text, QRectF(0, it.y, width, titleH_), int(Qt::AlignCenter), doc_.title.Font.Bold},
                      titleFont_);
            break;
        case Item::TextRow: {
            const QStringList& cells = doc_.blocks[it.block].cells;
            const int n = int(cells.size());
            // Text row cells split the width evenly. A single cell is left-aligned; with two or
            // more, the first is left, the last right and the rest centred.
            const double w = n > 0 ? width / n : width;
            for (int i = 0; i < n; ++i) {
                int align = Qt::AlignHCenter;
                if (i == 0) align = Qt::AlignLeft;
                else if (i == n - 1) align = Qt::AlignRight;
                sink.text(PlacedText{cells[i], QRectF(i * w, it.y, w, rowH_), align | Qt::AlignVCenter | Qt::TextSingleLine, false},
                          bodyFont_);
            }
            break;
        }
        case Item::Heading:
        case Item::Row: {
            const PrintTable& t = doc_.blocks[it.block].table;
            const double s = scale_[it.block];
            const double h = rowH_ * s;
            const double x0 = (width - widthPx_[it.block] * s) / 2;
            const double pad = padX_ * s;
            const CellFonts& fonts = cellFonts_[it.block];
            // A new segment starts with the table's top rule; each heading or row then adds its
            // own bottom rule at the end of this case.
            if (segBlock != it.block) {
                closeSegment();
                segBlock = it.block;
                segTop = it.y;
                sink.line(QLineF(x0, it.y, x0 + widthPx_[it.block] * s, it.y));
            }
            segBottom = it.y + h;
            const auto& xs = colX_[it.block];
            if (it.kind == Item::Heading) {
                // The heading band is filled before its texts are drawn, so the texts lie on top.
                sink.fill(QRectF(x0, it.y, widthPx_[it.block] * s, h));
                for (int c = 0; c < int(t.columns.size()); ++c) {
                    const QRectF r(x0 + xs[c] * s + pad, it.y, (xs[c + 1] - xs[c]) * s - 2 * pad, h);
                    const QString& text = t.columns[c].heading;
                    sink.text(fitted(text, r, int(ui::flexAlignment(t.columns[c].headingAlign, text)) | Qt::TextSingleLine,
                                     false, keepAll_[it.block][c], fonts),
                              fonts.body);
                }
            } else {
                const bool total = it.row >= int(t.rows.size()) - t.totalRows;
                const auto& row = t.rows[it.row];
                const std::vector<int>* span =
                    it.row < int(t.spans.size()) && !t.spans[it.row].empty() ? &t.spans[it.row] : nullptr;
                // Texts beyond the columns are ignored, and a short row leaves its last cells
                // empty.
                const int n = std::min(int(t.columns.size()), int(row.size()));
                if (span) {
                    // The column rules stop above a row of merged cells and
                    // go on below it; the row has rules at its cells' edges.
                    segBottom = it.y;
                    closeSegment();
                    for (int c = 0; c < n; ++c)
                        if ((*span)[size_t(c)] > 0)
                            sink.line(QLineF(x0 + xs[c] * s, it.y, x0 + xs[c] * s, it.y + h));
                    sink.line(QLineF(x0 + xs[n] * s, it.y, x0 + xs[n] * s, it.y + h));
                }
                for (int c = 0; c < n; ++c) {
                    const QString& text = row[c];
                    // A cell with cover 0 lies under a cell to its left and is skipped. A covering
                    // cell spans columns c to c + cover, cut at n, and is centred: spans {3, 0, 0,
                    // 1} draw one text across columns 0 to 2, with rules at edges 0, 3 and 4.
                    const int cover = span ? (*span)[size_t(c)] : 1;
                    if (text.isEmpty() || cover == 0) continue;
                    const int last = std::min(c + cover, n);
                    const QRectF r(x0 + xs[c] * s + pad, it.y, (xs[last] - xs[c]) * s - 2 * pad, h);
                    const int align = cover > 1 ? int(Qt::AlignCenter) : int(ui::flexAlignment(t.columns[c].align, text));
                    sink.text(fitted(text, r, align | Qt::TextSingleLine, total, keepAll_[it.block][c], fonts),
                              total ? fonts.bold : fonts.body);
                }
                // The reopened segment starts at the row's bottom with no height, so the next row
                // extends it.
                if (span) {
                    segBlock = it.block;
                    segTop = segBottom = it.y + h;
                }
            }
            sink.line(QLineF(x0, it.y + h, x0 + widthPx_[it.block] * s, it.y + h));
            break;
        }
        }
    }
    closeSegment();
    // The footer numbers pages from 1 and counts all pages of this layout.
    const QString foot =
        QStringLiteral("第 %1 页 共 %2 页").arg(QString::number(page + 1), QString::number(pageCount()));
    sink.text(PlacedText{foot, QRectF(0, size_.height() - footerH_, width, footerH_), int(Qt::AlignCenter), false}, bodyFont_);
    sink.flush();
}

namespace {

// The fonts handed to a sink live as long as the page's emission: the
// painter's font changes only when another font object comes.
struct PaintSink {
    explicit PaintSink(QPainter& painter) : p(painter) {}
    QPainter& p;
    const QFont* current = nullptr;
    // A shrunk text gets a font of its own, and current is cleared so that the next text sets its
    // font again.
    void text(const PlacedText& t, const QFont& f) {
        if (t.shrink != 1.0) {
            QFont smaller = f;
            smaller.setPointSizeF(f.pointSizeF() * t.shrink);
            p.setFont(smaller);
            current = nullptr;
        } else if (current != &f) {
            p.setFont(f);
            current = &f;
        }
        p.drawText(t.rect, t.flags, t.text);
    }
    // Rules are drawn together when the page is done: one path, not one per rule.
    void line(const QLineF& l) { lines.push_back(l); }
    // Lines are drawn after every text and fill of the page, so the rules lie over the heading's
    // grey band.
    void flush() {
        if (!lines.isEmpty()) p.drawLines(lines);
        lines.clear();
    }
    QList<QLineF> lines;
    void fill(const QRectF& r) { p.fillRect(r, QColor(235, 235, 235)); }
};

// Records texts in drawing order and drops rules and fills; texts() uses it.
struct CollectSink {
    std::vector<PlacedText>& out;
    void text(const PlacedText& t, const QFont&) { out.push_back(t); }
    void line(const QLineF&) {}
    void fill(const QRectF&) {}
    void flush() {}
};

}  // namespace

void PageLayout::paintPage(QPainter& painter, int page) const {
    // A page outside the layout paints nothing.
    if (page < 0 || page >= pageCount()) return;
    painter.save();
    QPen pen(Qt::black);
    // The pen grows with resolution: 0.75 pixels at 96 dpi, 4.6875 at 600 dpi. save and restore
    // keep the pen and font changes from reaching the caller.
    pen.setWidthF(std::max(dpiX_ / 96.0, 1.0) * 0.75);
    painter.setPen(pen);
    PaintSink sink(painter);
    emitPage(page, sink);
    painter.restore();
}

void PageLayout::paintAll(QPagedPaintDevice& device) const {
    QPainter painter(&device);
    for (int i = 0; i < pageCount(); ++i) {
        // newPage comes only between pages, since the painter starts on the first one.
        if (i > 0) device.newPage();
        paintPage(painter, i);
    }
}

std::vector<PlacedText> PageLayout::texts(int page) const {
    std::vector<PlacedText> out;
    if (page < 0 || page >= pageCount()) return out;
    CollectSink sink{out};
    emitPage(page, sink);
    return out;
}

QImage pageImage(const PrintDocument& doc, int page, const QPageLayout& layout, int dpi) {
    // The image covers the whole sheet, but the layout gets only the paint area and is drawn
    // shifted to its corner, so the margins stay white.
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    QImage img(full.size(), QImage::Format_RGB32);
    // Dots per metre set the image's logical dpi, which the layout reads: 96 dpi gives 96 / 0.0254
    // ≈ 3780.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    PageLayout pl(doc, img, paint.size());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(paint.topLeft());
    pl.paintPage(p, page);
    return img;
}

int pageCountOf(const PrintDocument& doc, const QPageLayout& layout, int dpi) {
    // A 1×1 image only gives the layout its resolution; the page count depends on the paint area
    // and the document alone.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(qRound(dpi / 0.0254));
    probe.setDotsPerMeterY(qRound(dpi / 0.0254));
    return PageLayout(doc, probe, layout.paintRectPixels(dpi).size()).pageCount();
}

}  // namespace kv::print
