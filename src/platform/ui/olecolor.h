#pragma once
// OLE colour values as the settings store keeps them: 0x00BBGGRR for a
// colour, or a system colour (top bit set, the low byte its index; the
// light 3D colour 0x80000016 is stored as -2147483626).
#include <QColor>
#include <cstdint>

namespace kv::ui {

inline constexpr std::int32_t kSysColor3DLight = std::int32_t(0x80000016u);

// The colour an OLE value names; system colours come from the application's
// palette (index 22, the light 3D colour, is the palette's Midlight).
QColor OleColor(std::int32_t value);
// The OLE value of a plain colour (0x00BBGGRR).
std::int32_t OleValue(const QColor& color);

}  // namespace kv::ui
