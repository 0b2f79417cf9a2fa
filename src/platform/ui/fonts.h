#pragma once
// The host's fonts on this machine.  The windows' measures (column widths
// in twips) were made for the host's 9-point 宋体: a grid draws in the
// installed font whose widths match it (12 pixels for a Chinese character
// and about 6 for a digit at 96 dpi), so that a text that fits a column
// there fits it here.
#include <QFont>
#include <QStringList>

namespace kv::ui {

// The first of the families that is installed (case ignored), else "".
QString firstInstalledFamily(const QStringList& candidates);
// The grids' font: 宋体 9 points where it is installed, else the installed
// Chinese font closest to it in width; the application's font at 9 points
// when none is.
QFont gridFont();

}  // namespace kv::ui
