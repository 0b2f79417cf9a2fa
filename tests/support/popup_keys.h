#pragma once
// Answers the SQL-select pop-up as an operator does: the pop-up is shown as
// the window system shows it, and the keys go to the window that has the
// keyboard, which passes them on as the toolkit does.
#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <functional>

#include "platform/comlib/sqlselect_popup.h"

namespace kv::test {

enum class PopupWay { DownEnter, Escape, ClickOutside };

struct PopupSeen {
    QStringList offered;       // column `column` of each candidate, in order
    bool listFocused = false;  // the list had the keyboard once shown
};

// Reads what `p` offers, then answers it by `way`: Down and Enter (the second
// candidate), Esc, or Down and then `clickOutside` (a click on the window
// under the pop-up).  Events are let run afterwards, so the caller reads what
// the answer left.
inline PopupSeen answerPopup(comlib::SqlSelectPopup& p, int column, PopupWay way,
                             const std::function<void()>& clickOutside) {
    PopupSeen seen;
    p.show();
    QApplication::processEvents();
    for (int i = 0; i < p.list()->model()->rowCount(); ++i)
        seen.offered << p.list()->model()->index(i, column).data().toString();
    seen.listFocused = QApplication::focusWidget() == p.list();
    QWindow* keyboard = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : p.windowHandle();
    switch (way) {
    case PopupWay::DownEnter:
        QTest::keyClick(keyboard, Qt::Key_Down);
        QTest::keyClick(keyboard, Qt::Key_Return);
        break;
    case PopupWay::Escape:
        QTest::keyClick(keyboard, Qt::Key_Escape);
        break;
    case PopupWay::ClickOutside:
        QTest::keyClick(keyboard, Qt::Key_Down);
        clickOutside();
        break;
    }
    QApplication::processEvents();
    return seen;
}

}  // namespace kv::test
