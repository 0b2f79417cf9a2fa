#pragma once
// The date box of every window: a date (and time) shown and edited in its
// display format, with a drop-down calendar that Alt+Down opens, as it opens
// a drop-down list, instead of stepping the section under the cursor.
//
// What is typed is taken as it is shown.  Typing begins in the section under
// the cursor; each section takes the digits typed into it and is ended by
// filling up (the separator typed right after is the one it moved past) or
// by any other character typed after its digits (its separator, with or
// without Shift, or "/"): `1:30` is one o'clock and thirty minutes.  Keys
// that type nothing by themselves (Shift, Ctrl, Alt, AltGr, Meta) do not
// interrupt typing; Backspace takes back the last digit.
//
// The box's date changes once, when the typed date is finished: the last
// section typed full or ended, Enter, Tab, the focus leaving, a click, any
// other key.  The half-typed values on the way (2025-02-31 on the way to
// 2025-02-28) are shown, never taken, so nothing bound to the box's date
// hears of them.  The finished date is taken exactly; one that does not
// exist (2025-02-29, 2026-13-01, 24:00) or lies outside the box's range is
// refused, never moved to one that does: the box goes back to the date it
// showed before the typing began, and the rest of what is typed does nothing
// until the operator does something else.
//
// A date arriving whole (pasted by Ctrl+V, Shift+Insert, the context menu
// or the middle button, dropped, committed by an input method) replaces the
// whole date, whichever section is selected (an input method's commit when
// it holds every section; fewer characters are typed): in the display form (sections
// of one digit too), as its digits alone, with "/" between the date's
// sections, with a line break after it (a spreadsheet cell), or a date alone
// into a box with a time (00:00:00).  It is taken exactly, or refused with a
// message naming the form the box takes; the box keeps its date.
//
// Tab and Shift+Tab leave the box whichever section is current, however
// the date came (typed, pasted, dropped, committed, a click into a
// section): the arrow keys move between its sections.
//
//   auto* dtpBegin = new ui::DatePicker(QStringLiteral("yyyy-MM-dd HH:mm:ss"), frame);
#include <QDateTimeEdit>
#include <QString>
#include <optional>
#include <vector>

class QMimeData;

namespace kv::ui {

class DatePicker : public QDateTimeEdit {
public:
    explicit DatePicker(const QString& displayFormat, QWidget* parent = nullptr);

    // `text` arrives whole (a paste, a drop): taken as the box's new date,
    // or refused with the box's message.  Returns whether it was taken.
    bool takeWhole(const QString& text);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    // One section of the display format: its letter, how many letters
    // (the padding shown), how many digits fill it, the text after it.
    struct Section {
        QChar letter;
        int letters = 0;
        int width = 0;
        QString after;
    };
    // The sections' values of a date, one per section.
    std::vector<int> valuesOf(const QDateTime& d) const;
    // The date the values give; invalid when it does not exist.
    QDateTime dateOf(const std::vector<int>& values, const QDateTime& base) const;
    // Whether a section's value can be a value of its kind (month 1–12 …).
    bool inKindRange(int section, int value) const;

    // A character typed (a key's or an input method's).
    void typeChar(QChar c);
    void backspace();
    // Typing ends: the date typed taken exactly, or refused.
    void finishTyping();
    // Typing ends without a date (a paste replaces it).
    void abandonTyping();
    // Shows what is typed so far over the date before it, the section being
    // typed selected; the box's date does not change.
    void showTyping();
    void refuseTyped();
    // A date the box takes: one that exists, within its range.
    bool takes(const QDateTime& meant) const;
    // `text` as a whole date in a form the box reads (with `allSections`,
    // only one that gives every section); nullopt when it is none (an
    // invalid QDateTime: read, but does not exist).
    std::optional<QDateTime> readWhole(const QString& text, bool allSections = false) const;
    void pasteFrom(int clipboardMode);
    // The box's message for a refused date arriving whole.
    void refuseWhole(const QString& text, const QString& why);

    QString format_;
    QString prefix_;  // the display format's text before its first section
    std::vector<Section> sections_;
    int dateSections_ = 0;  // year, month and day lead the format

    bool typing_ = false;
    bool showing_ = false;   // the typing is being shown
    bool refusing_ = false;  // the rest of a refused date does nothing
    QDateTime before_;       // what the box showed when the typing began
    int first_ = 0;          // the section the typing began in
    int current_ = 0;        // the section the typed digits go to
    bool movedOn_ = false;   // it was reached by the one before filling up
    std::vector<QString> typed_;  // the digits typed into each section
};

// Gives a picker the calendar key (Alt+Down); a DatePicker has it.
void addCalendarKey(QDateTimeEdit* picker);
// Opens the picker's calendar; false when it has none or is read-only.
bool showCalendar(QDateTimeEdit* picker);

}  // namespace kv::ui
