#pragma once
// The date box of every window: a date (and time) shown and edited in its
// display format, with a drop-down calendar that Alt+Down opens, as it opens
// a drop-down list, instead of stepping the section under the cursor.
//
// What is typed is taken as it is shown.  A date typed in the display format
// with its separators, or as its digits alone, gives exactly that date: a
// section that is full moves on by itself, and a separator typed right after
// is the one it moved past; a separator after a section typed in part ends
// that section.  A date that does not exist (2025-02-29, 2026-13-01, 24:00)
// or lies outside the box's range is refused, never moved to a date that
// does: the box goes back to the date it showed before the typing began, and
// the rest of what is typed does nothing until the operator does something
// else (a key that types nothing, a click, the focus leaving).  Text that
// arrives whole (pasted, committed by an input method) is judged the same
// way: a whole date that does not exist or lies outside the range is refused
// and the box keeps its date.
//
//   auto* dtpBegin = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), frame);
#include <QDateTimeEdit>
#include <QStringList>
#include <optional>

namespace kv::ui {

class DatePicker : public QDateTimeEdit {
public:
    explicit DatePicker(const QString& displayFormat, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    // A printable key while the operator types a date.
    void typed(QKeyEvent* e);
    // Typing ends (the operator does something else): a date Qt showed
    // otherwise than typed is refused then.
    void endTyping();
    // `text` is a whole date in the display format, with its separators or
    // as its digits: the date meant (invalid when it does not exist);
    // nullopt otherwise.
    std::optional<QDateTime> asShownOrDigits(const QString& text) const;
    // A date the box takes: one that exists, within its range.
    bool takes(const QDateTime& meant) const;
    // Marks a typed key being handed to the box.
    struct KeyOnTheWay {
        explicit KeyOnTheWay(bool& flag) : flag_(flag) { flag_ = true; }
        ~KeyOnTheWay() { flag_ = false; }
        bool& flag_;
    };
    void refuse();
    // Whether section `i` is shown selected whole (typing replaces it).
    bool wholeSectionSelected(int i) const;

    QString format_;
    QStringList literals_;  // the display format's text after each section
    bool typing_ = false;
    bool refusing_ = false;  // the rest of a refused date does nothing
    QDateTime before_;       // what the box showed when the typing began
    QString entry_;          // the characters typed since
    bool fromFirst_ = false; // the typing began over the whole first section
    bool mismatch_ = false;  // a section showed other digits than typed
    int section_ = -1;       // the section the typed digits go to
    QString digits_;         // the digits typed into it
    bool whole_ = false;     // they replaced the whole section
    bool keying_ = false;    // a typed key is being handed to the box
};

// Gives a picker the calendar key (Alt+Down); a DatePicker has it.
void addCalendarKey(QDateTimeEdit* picker);
// Opens the picker's calendar; false when it has none or is read-only.
bool showCalendar(QDateTimeEdit* picker);

}  // namespace kv::ui
