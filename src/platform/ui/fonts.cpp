/*
 * Picks the grids' font: candidate names are matched case-insensitively against the installed
 * families, and a candidate counts as half-width when its digit and M measure half a Chinese
 * character. gridFont settles the family once per process and sizes every font it returns at 9
 * points.
 */
#include "fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>

namespace kv::ui {

QString firstInstalledFamily(const QStringList& candidates) {
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive)) return c;
    return QString();
}

bool halfWidthLatin(const QString& family) {
    QFont font(family);
    font.setPointSizeF(9);
    const QFontMetricsF m(font);
    const double cjk = m.horizontalAdvance(QChar(0x4E2D));  // 中
    if (cjk <= 0) return false;
    // Both 0 and M must lie within a tenth of the Chinese advance once doubled: at 12 pixels, a
    // 6-pixel digit gives 0 and passes, while a 7.5-pixel M gives 3, over 1.2, and fails.
    for (const QChar ch : QStringLiteral("0M"))
        if (std::abs(m.horizontalAdvance(ch) * 2 - cjk) > cjk * 0.1) return false;
    return true;
}

QFont gridFont() {
    // Settled on the first call only; an empty family falls back to the application's font below.
    static const QString family = [] {
        QString f = firstInstalledFamily({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun")});
        if (!f.isEmpty()) return f;
        const QStringList halfWidth = {QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei Mono"),
                                       QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("WenQuanYi Micro Hei Mono")};
        const QStringList families = QFontDatabase::families();
        for (const QString& c : halfWidth)
            if (families.contains(c, Qt::CaseInsensitive) && halfWidthLatin(c)) return c;
        return firstInstalledFamily({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                     QStringLiteral("Source Han Sans SC"), QStringLiteral("Noto Serif CJK SC")});
    }();
    QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
    font.setPointSizeF(9);
    return font;
}

}  // namespace kv::ui
