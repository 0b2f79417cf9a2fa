#pragma once
// Date pickers with a drop-down calendar: Alt+Down opens the calendar, as
// it opens a drop-down list, instead of stepping the section under the
// cursor.
class QDateTimeEdit;

namespace kv::ui {

// Gives a picker the calendar key (Alt+Down).
void addCalendarKey(QDateTimeEdit* picker);
// Opens the picker's calendar; false when it has none or is read-only.
bool showCalendar(QDateTimeEdit* picker);

}  // namespace kv::ui
