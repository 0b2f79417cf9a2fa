/*
 * A date and time box whose digits are typed section by section into its own buffers instead of
 * through the spin box's section editing, and whose pasted, dropped or composed text is read as
 * one whole date. The display format is split once, at construction, into `sections_` (each with
 * its literal `after`), `prefix_` and the count of leading date sections. Typed digits live in
 * `typed_` from the date in `before_` and are shown as typed. The date is only set when typing
 * finishes: the last section ends, or Tab, a click, a shortcut, the wheel, a menu or the focus
 * leaving. A refused typed date beeps, restores `before_` and sets `refusing_` so the rest of that
 * typing is dropped. A refused whole date raises a message box. Alt+Down opens the calendar.
 */
#include "datepicker.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "messages.h"

namespace kv::ui {

namespace {

// Installed on a date box by `addCalendarKey` with the box as its parent, so it is deleted with
// the box.
class CalendarKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        // The keypad flag is removed so that Alt with the keypad's Down arrow matches as well.
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() != Qt::Key_Down || mods != Qt::AltModifier) return false;
        showCalendar(static_cast<QDateTimeEdit*>(watched));
        // The key is taken even when `showCalendar` declined, so the box never receives it.
        return true;  // never a step down of the year
    }
};

// Keys that only modify others; pressed alone they neither finish nor interrupt the digits being
// typed.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Shift is allowed, so a shifted separator such as ':' counts as typed; Ctrl, Alt or Meta make the
// key a command.
bool printable(const QKeyEvent* e) {
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// A full-width character as its half-width one (an input method's digits
// and separators), the ideographic space as a blank.
QChar halfWidth(QChar c) {
    // Example: full-width '１' is U+FF11, and U+FF11 − 0xFEE0 gives U+0031, '1'.
    if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) return QChar(char16_t(c.unicode() - 0xFEE0));
    if (c.unicode() == 0x3000) return u' ';
    return c;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isDateLetter(QChar c) { return c == u'y' || c == u'M' || c == u'd'; }

}  // namespace

// Example: "yyyy-MM-dd HH:mm" gives sections y, M, d, H and m with `after` "-", "-", " ", ":" and
// "". `prefix_` is empty and `dateSections_` is 3.
DatePicker::DatePicker(const QString& displayFormat, QWidget* parent) : QDateTimeEdit(parent), format_(displayFormat) {
    setDisplayFormat(displayFormat);
    static const QString kLetters = QStringLiteral("yMdHhmsz");
    for (qsizetype i = 0; i < format_.size();) {
        const QChar c = format_.at(i);
        // A character that is not a section letter is a literal: before the first section it goes
        // to `prefix_`, otherwise to the previous section's `after`.
        if (!kLetters.contains(c)) {
            (sections_.empty() ? prefix_ : sections_.back().after) += c;
            ++i;
            continue;
        }
        Section s;
        s.letter = c;
        while (i < format_.size() && format_.at(i) == c) {
            ++s.letters;
            ++i;
        }
        // The width is the number of digits that fill a section while typing. "yyyy" takes 4 and
        // "yy" takes 2. 'z' takes 3. Every other letter takes 2, even when written once, as in
        // "M".
        s.width = c == u'y' ? (s.letters >= 4 ? 4 : 2) : c == u'z' ? 3 : 2;
        sections_.push_back(s);
    }
    // Only the leading run of y, M and d counts, so a format that starts with the time has 0 date
    // sections.
    while (dateSections_ < int(sections_.size()) && isDateLetter(sections_[size_t(dateSections_)].letter))
        ++dateSections_;
    addCalendarKey(this);
    // A drop is taken by the box as a whole date; the middle button's paste
    // and a click into the text are seen before the text does.
    setAcceptDrops(true);
    // The line edit refuses drops so that they reach this box's `dropEvent` and are read as whole
    // dates.
    lineEdit()->setAcceptDrops(false);
    lineEdit()->installEventFilter(this);
}

// One value for each section, in format order. For a two-digit year it keeps `year % 100` (2024
// gives 24). 'H' and 'h' both take the 24-hour hour. 'z' and any other letter take milliseconds.
std::vector<int> DatePicker::valuesOf(const QDateTime& d) const {
    std::vector<int> values;
    for (const Section& s : sections_) {
        switch (s.letter.unicode()) {
        case u'y': values.push_back(s.width == 4 ? d.date().year() : d.date().year() % 100); break;
        case u'M': values.push_back(d.date().month()); break;
        case u'd': values.push_back(d.date().day()); break;
        case u'H':
        case u'h': values.push_back(d.time().hour()); break;
        case u'm': values.push_back(d.time().minute()); break;
        case u's': values.push_back(d.time().second()); break;
        default: values.push_back(d.time().msec()); break;
        }
    }
    return values;
}

// Each field starts from `base` and is overwritten by its section. A two-digit year takes base's
// century: base 2024 with 7 gives 2007. A nonexistent date, such as 31 February, or a year below 1
// gives an invalid QDateTime.
QDateTime DatePicker::dateOf(const std::vector<int>& values, const QDateTime& base) const {
    int y = base.date().year(), mo = base.date().month(), d = base.date().day();
    int h = base.time().hour(), mi = base.time().minute(), se = base.time().second(), ms = base.time().msec();
    for (size_t i = 0; i < sections_.size(); ++i) {
        switch (sections_[i].letter.unicode()) {
        case u'y': y = sections_[i].width == 4 ? values[i] : base.date().year() / 100 * 100 + values[i]; break;
        case u'M': mo = values[i]; break;
        case u'd': d = values[i]; break;
        case u'H':
        case u'h': h = values[i]; break;
        case u'm': mi = values[i]; break;
        case u's': se = values[i]; break;
        default: ms = values[i]; break;
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, se, ms);
    if (y < 1 || !date.isValid() || !time.isValid()) return {};
    QDateTime out = base;
    out.setDate(date);
    out.setTime(time);
    return out;
}

// A check of a section on its own: day 31 passes even for February, and `dateOf` rejects it later.
// No lower bound is needed for hours or minutes because these values come only from digits.
bool DatePicker::inKindRange(int section, int value) const {
    switch (sections_[size_t(section)].letter.unicode()) {
    case u'M': return value >= 1 && value <= 12;
    case u'd': return value >= 1 && value <= 31;
    case u'H':
    case u'h': return value <= 23;
    case u'm':
    case u's': return value <= 59;
    default: return true;
    }
}

// The date must be valid and lie within the box's minimum and maximum.
bool DatePicker::takes(const QDateTime& meant) const {
    return meant.isValid() && meant >= minimumDateTime() && meant <= maximumDateTime();
}

bool DatePicker::event(QEvent* e) {
    if (e->type() == QEvent::InputMethod) {
        // The spin box hands an input method's text to its line edit
        // without asking the box.
        inputMethodEvent(static_cast<QInputMethodEvent*>(e));
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Tab and Shift+Tab leave the box: the date typed is finished first.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // `refusing_` is cleared so that typing after coming back to the box is not swallowed.
            finishTyping();
            refusing_ = false;
        }
    } else if (e->type() == QEvent::ShortcutOverride) {
        // An access key or a shortcut acts on the finished date; a paste
        // replaces the date being typed.
        const auto* k = static_cast<QKeyEvent*>(e);
        // ShortcutOverride arrives before the shortcut is dispatched, so the date is settled, or
        // the typing dropped for a paste, before the shortcut acts.
        if (k->matches(QKeySequence::Paste))
            abandonTyping();
        else if (!isModifierKey(k->key()) && (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            finishTyping();
    }
    return QDateTimeEdit::event(e);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lineEdit()) {
        // A click moves the current section, so the digits typed so far are finished before it
        // lands.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            finishTyping();
            refusing_ = false;
        } else if (e->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton) {
            // The release is always taken, even when there is no selection clipboard, so the line
            // edit never pastes the raw text itself.
            if (QGuiApplication::clipboard()->supportsSelection() && !isReadOnly()) pasteFrom(QClipboard::Selection);
            return true;
        }
    }
    return QDateTimeEdit::eventFilter(watched, e);
}

// The order matters: a paste first, then lone modifiers, printable characters, a Backspace within
// typing, and last every other key. Those keys, such as the arrows, act on the finished date.
void DatePicker::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        e->accept();
        if (!isReadOnly()) pasteFrom(QClipboard::Clipboard);
        return;
    }
    if (isModifierKey(e->key())) {
        // Shift before ":" and the like: typing goes on.
        if (!typing_) QDateTimeEdit::keyPressEvent(e);
        return;
    }
    if (printable(e) && !isReadOnly()) {
        e->accept();
        // Separators go in too; `typeChar` uses them to end a section.
        typeChar(halfWidth(e->text().at(0)));
        return;
    }
    if (e->key() == Qt::Key_Backspace && typing_ && e->modifiers() == Qt::NoModifier) {
        e->accept();
        backspace();
        return;
    }
    finishTyping();
    refusing_ = false;
    QDateTimeEdit::keyPressEvent(e);
}

// Only the committed string is used. A multi-character commit is a whole date only if it fills
// every section (`allSections` true); otherwise it is typed character by character.
void DatePicker::inputMethodEvent(QInputMethodEvent* e) {
    e->accept();
    const QString commit = e->commitString();
    if (isReadOnly() || commit.isEmpty()) return;
    // A whole date and time committed at once is taken as one pasted;
    // characters composed a few at a time are typed.
    if (commit.size() > 1 && readWhole(commit, true)) {
        takeWhole(commit);
        return;
    }
    for (const QChar c : commit) typeChar(halfWidth(c));
}

// Example with yyyy-MM-dd: "2024" fills the year and moves to the month. The '-' then finds the
// month empty and is skipped. "7/" ends the month at 7 and moves to the day. "99" there fails the
// range check and is refused.
void DatePicker::typeChar(QChar c) {
    // After a refusal every character is dropped until a click, Tab, focus change, menu, wheel or
    // other key clears `refusing_`.
    if (refusing_) return;  // the rest of a refused date
    const int n = int(sections_.size());
    if (n == 0) return;
    if (!typing_) {
        // Typing only starts with a digit, so a trailing separator after a finished date does
        // nothing.
        if (!isDigit(c)) return;  // a separator after a finished date
        typing_ = true;
        before_ = dateTime();
        // Typing begins in the box's current section, clamped into the parsed sections.
        first_ = current_ = std::clamp(currentSectionIndex(), 0, n - 1);
        movedOn_ = false;
        typed_.assign(size_t(n), QString());
    }
    QString& digits = typed_[size_t(current_)];
    bool ends = false, filled = false;
    if (isDigit(c)) {
        digits += c;
        filled = ends = digits.size() >= sections_[size_t(current_)].width;
        movedOn_ = false;
    } else if (!digits.isEmpty()) {
        ends = true;  // any other character after digits ends the section
    } else {
        movedOn_ = false;  // the separator the box moved past, or nothing to end
    }
    if (ends) {
        if (!inKindRange(current_, digits.toInt())) {
            refuseTyped();
            return;
        }
        // Ending the last section finishes the whole date at once.
        if (current_ == n - 1) {
            finishTyping();
            return;
        }
        ++current_;
        movedOn_ = filled;
    }
    showTyping();
}

// Example: year "2024" with the month empty; Backspace moves back to the year and leaves "202". It
// never goes back before the section where typing began.
void DatePicker::backspace() {
    QString& digits = typed_[size_t(current_)];
    if (!digits.isEmpty()) {
        digits.chop(1);
    } else if (current_ > first_) {
        --current_;
        typed_[size_t(current_)].chop(1);
    }
    movedOn_ = false;
    showTyping();
}

// Each section shows its typed digits, or its value before typing, padded with zeros to the letter
// count: a typed "20" under "yyyy" shows "0020". Longer text is never cut.
void DatePicker::showTyping() {
    const std::vector<int> shown = valuesOf(before_);
    QString text = prefix_;
    int at = 0, length = 0;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        const QString& digits = typed_[i];
        const QString part = (digits.isEmpty() ? QString::number(shown[i]) : digits).rightJustified(s.letters, u'0');
        if (int(i) == current_) {
            at = int(text.size());
            length = int(part.size());
        }
        text += part + s.after;
    }
    // `showing_` makes `validate` accept the partial text, and the blocked signals keep the spin
    // box from interpreting it.
    showing_ = true;
    {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(text);
        if (typed_[size_t(current_)].isEmpty())
            lineEdit()->setSelection(at, length);  // the next digit replaces it
        else
            lineEdit()->setCursorPosition(at + length);
    }
    showing_ = false;
}

// Typed sections replace the values of `before_`. Example: before 2024-01-31, with only month "2"
// typed, this gives 31 February. `dateOf` makes that invalid and it is refused with a beep.
void DatePicker::finishTyping() {
    if (!typing_) return;
    typing_ = false;
    // Typing with no digit left, for example after Backspace, restores the date from before
    // typing.
    const bool any = std::any_of(typed_.begin(), typed_.end(), [](const QString& d) { return !d.isEmpty(); });
    if (!any) {
        setDateTime(before_);
        lineEdit()->setText(textFromDateTime(before_));
        return;
    }
    std::vector<int> values = valuesOf(before_);
    for (size_t i = 0; i < typed_.size(); ++i)
        if (!typed_[i].isEmpty()) values[i] = typed_[i].toInt();
    const QDateTime meant = dateOf(values, before_);
    if (!takes(meant)) {
        typing_ = true;
        refuseTyped();
        return;
    }
    const int at = std::min(current_, int(sections_.size()) - 1);
    setDateTime(meant);
    lineEdit()->setText(textFromDateTime(meant));
    setCurrentSectionIndex(at);
}

// Drops the typed digits without checking them and restores `before_`.
void DatePicker::abandonTyping() {
    refusing_ = false;
    if (!typing_) return;
    typing_ = false;
    setDateTime(before_);
    lineEdit()->setText(textFromDateTime(before_));
}

// Section 0 becomes current and `refusing_` swallows the rest of that typing.
void DatePicker::refuseTyped() {
    Beep();
    typing_ = false;
    setDateTime(before_);
    lineEdit()->setText(textFromDateTime(before_));
    setCurrentSectionIndex(0);
    refusing_ = true;
}

// Returns nullopt for text that cannot be read, an invalid QDateTime for a section out of range or
// a nonexistent date, and otherwise the date. Example with "yyyy-MM-dd HH:mm": "20240709" matches
// the 8 date digits, and "2024/7/9" has three groups. Both give 2024-07-09 00:00, unless
// `allSections` is set.
std::optional<QDateTime> DatePicker::readWhole(const QString& text, bool allSections) const {
    QString t;
    for (const QChar c : text) t += halfWidth(c);
    t = t.simplified();  // a spreadsheet cell's line break, blanks around
    // The text must start and end with a digit, so blanks and separators at its ends are not
    // accepted.
    if (t.isEmpty() || !isDigit(t.front()) || !isDigit(t.back())) return std::nullopt;
    QStringList groups, separators;
    for (qsizetype i = 0; i < t.size();) {
        const bool digits = isDigit(t.at(i));
        qsizetype j = i;
        while (j < t.size() && isDigit(t.at(j)) == digits) ++j;
        (digits ? groups : separators) << t.mid(i, j - i);
        i = j;
    }
    const int n = int(sections_.size());
    int widthAll = 0, widthDate = 0;
    for (int i = 0; i < n; ++i) {
        widthAll += sections_[size_t(i)].width;
        if (i < dateSections_) widthDate += sections_[size_t(i)].width;
    }
    std::vector<int> values = valuesOf(dateTime());
    int count = 0;
    if (groups.size() == 1) {
        // Digits alone: each section full.
        const QString& g = groups.front();
        // One group of digits must fill every section (12 for the format above), or, when allowed,
        // exactly the date sections.
        if (g.size() == widthAll)
            count = n;
        else if (!allSections && dateSections_ > 0 && dateSections_ < n && g.size() == widthDate)
            count = dateSections_;
        else
            return std::nullopt;
        for (int i = 0, at = 0; i < count; at += sections_[size_t(i)].width, ++i)
            values[size_t(i)] = g.mid(at, sections_[size_t(i)].width).toInt();
    } else {
        // With separators there must be one group per section, or one per date section when the
        // date has more than one section.
        if (groups.size() == n)
            count = n;
        else if (!allSections && dateSections_ > 1 && dateSections_ < n && groups.size() == dateSections_)
            count = dateSections_;
        else
            return std::nullopt;
        for (int i = 0; i < count; ++i) {
            // A group longer than its section's width is unreadable; a shorter one, such as "7"
            // for the month, is taken.
            if (groups[i].size() > sections_[size_t(i)].width) return std::nullopt;
            values[size_t(i)] = groups[i].toInt();
        }
        for (int i = 0; i + 1 < count; ++i) {
            const QString& literal = sections_[size_t(i)].after;
            // A slash is accepted between any two date sections, whatever the format's literal. A
            // literal made only of blanks accepts a single space.
            const bool dateSlash = i + 1 < dateSections_ && separators[i] == QStringLiteral("/");
            if (separators[i] != literal.simplified() && !(literal.trimmed().isEmpty() && separators[i] == u" ") &&
                !dateSlash)
                return std::nullopt;
        }
    }
    // A date alone into a box with a time: the day's start.
    for (int i = count; i < n; ++i) values[size_t(i)] = 0;
    // A range failure is distinguished from unreadable text so that `takeWhole` can give a
    // different message.
    for (int i = 0; i < count; ++i)
        if (!inKindRange(i, values[size_t(i)])) return QDateTime();
    // Fields that are missing, and a two-digit year's century, come from the box's current value.
    return dateOf(values, dateTime());
}

// The checks run in order: not a date, nonexistent date, later than the maximum, then earlier than
// the minimum. Each failure shows its own message, and the box keeps its date.
bool DatePicker::takeWhole(const QString& text) {
    abandonTyping();
    const std::optional<QDateTime> meant = readWhole(text);
    if (!meant) {
        refuseWhole(text, QStringLiteral("不是日期。"));
        return false;
    }
    if (!meant->isValid()) {
        refuseWhole(text, QStringLiteral("这个日期不存在。"));
        return false;
    }
    if (*meant > maximumDateTime()) {
        refuseWhole(text, QStringLiteral("晚于可输入的最晚日期“%1”。").arg(textFromDateTime(maximumDateTime())));
        return false;
    }
    if (*meant < minimumDateTime()) {
        refuseWhole(text, QStringLiteral("早于可输入的最早日期“%1”。").arg(textFromDateTime(minimumDateTime())));
        return false;
    }
    setDateTime(*meant);
    lineEdit()->setText(textFromDateTime(*meant));
    setCurrentSectionIndex(0);
    return true;
}

// The text is simplified and cut to 40 characters with an ellipsis. The message shows the display
// format and the box's current value as an example, with the box's window as parent.
void DatePicker::refuseWhole(const QString& text, const QString& why) {
    QString shown = text.simplified();
    if (shown.size() > 40) shown = shown.left(40) + QStringLiteral("…");
    MsgBox(QStringLiteral("“%1”%2日期请按“%3”的格式输入，如“%4”。")
               .arg(shown, why, format_, textFromDateTime(dateTime())),
           vbExclamation, QString(), window());
}

void DatePicker::pasteFrom(int clipboardMode) {
    abandonTyping();
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Mode(clipboardMode));
    // An empty or blank clipboard is ignored without a message.
    if (text.trimmed().isEmpty()) return;  // nothing to paste
    takeWhole(text);
}

// Text as long as the format, once simplified, is read as a whole date. A readable but nonexistent
// or out-of-range one is refused instead of adjusted, and everything else goes to the base
// validation.
QValidator::State DatePicker::validate(QString& input, int& pos) const {
    if (showing_) return QValidator::Acceptable;  // what is typed, shown as typed
    // Text that arrives otherwise than by the routes above (undo) is taken
    // as typed text is: a whole date that does not exist or lies outside the
    // range is refused, never moved to one that does.
    if (input.simplified().size() == format_.size())
        if (const std::optional<QDateTime> meant = readWhole(input); meant && !takes(*meant))
            return QValidator::Invalid;
    return QDateTimeEdit::validate(input, pos);
}

// Coming in fresh, nothing from an earlier typing or refusal carries over.
void DatePicker::focusInEvent(QFocusEvent* e) {
    typing_ = false;
    refusing_ = false;
    QDateTimeEdit::focusInEvent(e);
}

// A date refused here leaves `before_` in the box.
void DatePicker::focusOutEvent(QFocusEvent* e) {
    finishTyping();
    refusing_ = false;
    QDateTimeEdit::focusOutEvent(e);
}

void DatePicker::mousePressEvent(QMouseEvent* e) {
    finishTyping();
    refusing_ = false;
    QDateTimeEdit::mousePressEvent(e);
}

void DatePicker::wheelEvent(QWheelEvent* e) {
    finishTyping();  // the wheel steps the finished date
    refusing_ = false;
    QDateTimeEdit::wheelEvent(e);
}

void DatePicker::contextMenuEvent(QContextMenuEvent* e) {
    finishTyping();
    refusing_ = false;
    // The line edit's own menu is reused; its paste is rerouted and step actions are added.
    QPointer<QMenu> menu = lineEdit()->createStandardContextMenu();
    if (!menu) return;
    // Its 粘贴 pastes a whole date, as Ctrl+V does.
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* a : menu->actions()) {
        // The paste action is found by its object name or by the shortcut text after its tab.
        if (a->objectName() != QStringLiteral("edit-paste") && a->text().section(u'\t', 1) != pasteKey) continue;
        // Disconnecting it from the line edit keeps the raw text from also being pasted.
        a->disconnect(lineEdit());
        connect(a, &QAction::triggered, this, [this] { pasteFrom(QClipboard::Clipboard); });
    }
    menu->addSeparator();
    const StepEnabled steps = stepEnabled();
    QAction* up = menu->addAction(QAbstractSpinBox::tr("&Step up"));
    up->setEnabled(steps & StepUpEnabled);
    QAction* down = menu->addAction(QAbstractSpinBox::tr("Step &down"));
    down->setEnabled(steps & StepDownEnabled);
    // `exec` runs an event loop, so the box may be deleted before it returns; the steps only run
    // while it still exists.
    const QPointer<DatePicker> self(this);
    // A menu opened from the keyboard appears at the box's center.
    const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : mapToGlobal(rect().center());
    const QAction* chosen = menu->exec(at);
    delete menu.data();
    if (self && chosen == up) stepBy(1);
    if (self && chosen == down) stepBy(-1);
    e->accept();
}

// Entering accepts text by the same rule as moving over the box.
void DatePicker::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void DatePicker::dragMoveEvent(QDragMoveEvent* e) {
    if (!isReadOnly() && e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void DatePicker::dropEvent(QDropEvent* e) {
    if (isReadOnly() || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // A drop is taken like a paste: the whole text is read as one date.
    takeWhole(e->mimeData()->text());
}

bool DatePicker::focusNextPrevChild(bool next) {
    // The focus leaves the box whichever section is current: the date box
    // never keeps Tab for its own sections.
    return QWidget::focusNextPrevChild(next);
}

// The filter's parent is the box, so it lives exactly as long as the box.
void addCalendarKey(QDateTimeEdit* picker) {
    picker->installEventFilter(new CalendarKey(picker));
}

// Returns false without a calendar popup, when read-only or when disabled. Otherwise it sends a
// synthetic press at the arrow's center and reports whether the calendar is shown.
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
