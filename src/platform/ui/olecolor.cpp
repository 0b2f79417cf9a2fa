/*
 * Converts between OLE colour values and QColor. A value with the top bit set names a system
 * colour, looked up by its low byte in the application's palette. Any other value is unpacked as
 * 0x00BBGGRR. OleValue only packs plain colours.
 */
#include "olecolor.h"

#include <QApplication>
#include <QPalette>

namespace kv::ui {

QColor OleColor(std::int32_t value) {
    const auto bits = std::uint32_t(value);
    if (bits & 0x80000000u) {
        const QPalette p = QApplication::palette();
        // Only the low byte picks the colour, and indexes not listed fall back to the palette's
        // Window colour.
        switch (bits & 0xFFu) {
            case 5: return p.color(QPalette::Base);              // window
            case 8: return p.color(QPalette::Text);              // window text
            case 13: return p.color(QPalette::Highlight);        // highlight
            case 14: return p.color(QPalette::HighlightedText);  // highlight text
            case 15: return p.color(QPalette::Button);           // button face
            case 16: return p.color(QPalette::Dark);             // button shadow
            case 18: return p.color(QPalette::ButtonText);       // button text
            case 20: return p.color(QPalette::Light);            // 3D highlight
            case 21: return p.color(QPalette::Shadow);           // 3D dark shadow
            case 22: return p.color(QPalette::Midlight);         // 3D light
            default: return p.color(QPalette::Window);
        }
    }
    // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

std::int32_t OleValue(const QColor& color) {
    // Alpha is dropped, so the result never has the top bit set.
    return std::int32_t(std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) |
                        (std::uint32_t(color.blue()) << 16));
}

}  // namespace kv::ui
