#pragma once
// The ways an operator leaves an in-cell editor without Enter: the
// activation going to another application (no window of ours active) or to
// another window of ours, and back; Tab and Shift+Tab; the wheel over a grid.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/flexgrid.h"
#include "support/test_support.h"

namespace kv::test {

enum class Leave { OtherApplication, OtherWindow, Tab, ShiftTab, Wheel };

inline const char* leaveName(Leave l) {
    switch (l) {
    case Leave::OtherApplication: return "another application and back";
    case Leave::OtherWindow: return "another window and back";
    case Leave::Tab: return "Tab";
    case Leave::ShiftTab: return "Shift+Tab";
    case Leave::Wheel: return "the wheel";
    }
    return "";
}

// The wheel turned one notch over a cell of `grid`.
inline void wheelOver(ui::FlexGrid* grid, int row, int col) {
    const QPoint pos = cellCentre(grid, row, col);
    QWheelEvent e(QPointF(pos), QPointF(grid->viewport()->mapToGlobal(pos)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &e);
    QApplication::processEvents();
}

// Leaves the focused editor of `dialog` the given way; `grid`, `row` and
// `col` tell where the wheel turns.
inline void leaveEditor(QDialog& dialog, QWidget* editor, Leave how, ui::FlexGrid* grid, int row, int col) {
    switch (how) {
    case Leave::OtherApplication:
        QApplication::setActiveWindow(nullptr);
        QApplication::processEvents();
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
        break;
    case Leave::OtherWindow: {
        QWidget other;
        other.resize(200, 100);
        other.show();
        QApplication::setActiveWindow(&other);
        QApplication::processEvents();
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
        break;
    }
    case Leave::Tab:
        press(editor, Qt::Key_Tab);
        break;
    case Leave::ShiftTab:
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
        break;
    case Leave::Wheel:
        wheelOver(grid, row, col);
        break;
    }
}

}  // namespace kv::test
