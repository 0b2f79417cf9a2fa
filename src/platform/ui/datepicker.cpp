#include "datepicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace kv::ui {

namespace {

class CalendarKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() != Qt::Key_Down || mods != Qt::AltModifier) return false;
        showCalendar(static_cast<QDateTimeEdit*>(watched));
        return true;  // never a step down of the year
    }
};

}  // namespace

void addCalendarKey(QDateTimeEdit* picker) {
    picker->installEventFilter(new CalendarKey(picker));
}

bool showCalendar(QDateTimeEdit* picker) {
    if (!picker->calendarPopup() || picker->isReadOnly() || !picker->isEnabled()) return false;
    // The picker opens its calendar for a press on its arrow: the arrow is
    // where its style draws a combo box's.
    QStyleOptionComboBox opt;
    opt.initFrom(picker);
    opt.editable = true;
    opt.subControls = QStyle::SC_All;
    const QPoint at = picker->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, picker).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, picker->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(picker, &press);
    return picker->calendarWidget() && picker->calendarWidget()->isVisible();
}

}  // namespace kv::ui
