#include "datepicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "messages.h"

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

// The text after each section of a display format ("yyyy-MM-dd HH:mm:ss":
// "-", "-", " ", ":", ":", "").
QStringList literalsAfterSections(const QString& format) {
    static const QString kLetters = QStringLiteral("yMdHhmszAaPpt");
    QStringList out;
    QString literal;
    bool started = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (!kLetters.contains(c)) {
            literal += c;
            ++i;
            continue;
        }
        if (started) out << literal;
        literal.clear();
        started = true;
        while (i < format.size() && format.at(i) == c) ++i;
    }
    if (started) out << literal;
    return out;
}

bool printable(const QKeyEvent* e) {
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

DatePicker::DatePicker(const QString& displayFormat, QWidget* parent) : QDateTimeEdit(parent), format_(displayFormat) {
    setDisplayFormat(displayFormat);
    literals_ = literalsAfterSections(displayFormat);
    addCalendarKey(this);
}

bool DatePicker::wholeSectionSelected(int i) const {
    const QString text = sectionText(sectionAt(i));
    return text.isEmpty() || (lineEdit()->hasSelectedText() && lineEdit()->selectedText() == text);
}

void DatePicker::keyPressEvent(QKeyEvent* e) {
    if (!printable(e)) {
        endTyping();
        QDateTimeEdit::keyPressEvent(e);
        return;
    }
    typed(e);
}

void DatePicker::typed(QKeyEvent* e) {
    e->accept();
    if (refusing_) return;  // the rest of a refused date
    if (!typing_) {
        typing_ = true;
        before_ = dateTime();
        entry_.clear();
        fromFirst_ = currentSectionIndex() == 0 && wholeSectionSelected(0);
        mismatch_ = false;
        section_ = -1;
    }
    const QChar c = e->text().at(0);
    entry_ += c;
    const int at = currentSectionIndex();
    if (at != section_) {
        section_ = at;
        digits_.clear();
        whole_ = wholeSectionSelected(at);
    }
    const KeyOnTheWay keying(keying_);
    if (c >= u'0' && c <= u'9') {
        digits_ += c;
        QDateTimeEdit::keyPressEvent(e);
        // The section shows what was typed, or the date was refused or moved
        // (a day the month lacks, a month above 12, past the box's range).
        if (whole_ && sectionText(sectionAt(at)).toInt() != digits_.toInt()) mismatch_ = true;
        if (currentSectionIndex() != at) {  // full: it moved on by itself
            section_ = currentSectionIndex();
            digits_.clear();
            whole_ = true;
        }
    } else if (!digits_.isEmpty() && at >= 0 && at < literals_.size() && !literals_.at(at).isEmpty()) {
        // A separator, or any other character, after digits ends the
        // section as the format's separator after it does; right after the
        // box moved on by itself it is the separator it moved past.
        QKeyEvent separator(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, literals_.at(at).left(1));
        QDateTimeEdit::keyPressEvent(&separator);
    }
    if (!fromFirst_) return;
    const std::optional<QDateTime> meant = asShownOrDigits(entry_);
    if (!meant) return;
    // Taken exactly; one that does not exist or lies outside the range, refused.
    if (takes(*meant)) {
        setDateTime(*meant);
        typing_ = false;
    } else {
        refuse();
    }
}

std::optional<QDateTime> DatePicker::asShownOrDigits(const QString& text) const {
    QString digitsFormat;
    for (const QChar c : format_)
        if (c.isLetter()) digitsFormat += c;
    const bool asShown = text.size() == format_.size();
    const bool asDigits = text.size() == digitsFormat.size() &&
                          std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!asShown && !asDigits) return std::nullopt;
    if (asShown)
        for (qsizetype i = 0; i < format_.size(); ++i)
            if (format_.at(i).isLetter() != (text.at(i) >= u'0' && text.at(i) <= u'9')) return std::nullopt;
    // Invalid when the date does not exist.
    return QDateTime::fromString(text, asShown ? format_ : digitsFormat);
}

bool DatePicker::takes(const QDateTime& meant) const {
    return meant.isValid() && meant >= minimumDateTime() && meant <= maximumDateTime();
}

QValidator::State DatePicker::validate(QString& input, int& pos) const {
    // Text that arrives whole (a paste, an input method's commit) is taken
    // as typed text is: a whole date that does not exist or lies outside the
    // range is refused, never moved to one that does.  Typed keys are judged
    // by the typing itself (a section's digits pass through dates that do
    // not exist on the way to one that does).
    if (!keying_)
        if (const std::optional<QDateTime> meant = asShownOrDigits(input); meant && !takes(*meant))
            return QValidator::Invalid;
    return QDateTimeEdit::validate(input, pos);
}

void DatePicker::refuse() {
    Beep();
    setDateTime(before_);
    setCurrentSectionIndex(0);
    refusing_ = true;
}

void DatePicker::endTyping() {
    if (typing_ && !refusing_ && mismatch_) {
        Beep();
        setDateTime(before_);
    }
    typing_ = false;
    refusing_ = false;
    mismatch_ = false;
    section_ = -1;
    digits_.clear();
    entry_.clear();
}

void DatePicker::focusInEvent(QFocusEvent* e) {
    endTyping();
    QDateTimeEdit::focusInEvent(e);
}

void DatePicker::focusOutEvent(QFocusEvent* e) {
    endTyping();
    QDateTimeEdit::focusOutEvent(e);
}

void DatePicker::mousePressEvent(QMouseEvent* e) {
    endTyping();
    QDateTimeEdit::mousePressEvent(e);
}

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
