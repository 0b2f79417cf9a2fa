#include "fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace kv::ui {

QString firstInstalledFamily(const QStringList& candidates) {
    const QStringList families = QFontDatabase::families();
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive)) return c;
    return QString();
}

QFont gridFont() {
    static const QString family = firstInstalledFamily(
        {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"), QStringLiteral("AR PL UMing CN")});
    QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
    font.setPointSizeF(9);
    return font;
}

}  // namespace kv::ui
