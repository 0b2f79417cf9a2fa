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
// Whether a family draws Latin letters and digits half as wide as a Chinese
// character, as 宋体 does (measured at 9 points).
bool halfWidthLatin(const QString& family);
// The grids' font at 9 points: 宋体 (SimSun, NSimSun) where it is installed,
// else the first installed Chinese face with half-width Latin (AR PL UMing
// CN first), else any installed Chinese face; the application's font when
// none is.
QFont gridFont();

}  // namespace kv::ui
