#pragma once
// What a text box takes, kept however the text arrives: typed, pasted
// (Ctrl+V, Shift+Insert, the context menu, the middle button), dropped,
// committed by an input method or brought back by undo.  No box keeps its
// rule in a key filter or in its maximum length alone: a paste goes around a
// key filter, and a maximum length cuts a pasted text without a word.
//
//  - The characters the box takes (and what its whole text may be: one
//    decimal point in an amount).  A typed key with another character does
//    nothing, as a key filter drops it; text that arrives any other way with
//    one in it is refused whole (nothing of it goes in, and no part of it is
//    taken for another value), and the box says why when it has a message.
//  - Its length limit, in characters.  Typing stops at the limit.  Text that
//    arrives any other way is taken whole, never cut: the box's length check
//    (lengthIsValid, or the check its window runs before it saves) tells the
//    operator; a box without such a check refuses it whole.
//  - A text put in by code (a stored value) is shown whole however long it
//    is, and an untouched box gives back exactly what it was given.
//
//   ui::setTextRule(txtEdit0, ui::digitsRule(3, true, "序号只能是大于900的整数。", title));
//   ui::setLimitedText(txtServer, stored, 200);
//   if (!ui::lengthIsValid(txtServer, "服务器地址", title)) return;
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace kv::ui {

struct TextRule {
    std::function<bool(QChar)> takes{};          // characters the box takes; unset: every one
    std::function<bool(const QString&)> fits{};  // what its whole text may be; unset: anything
    int limit = -1;                              // characters; -1: none
    bool lengthChecked = true;                   // a check tells of a longer text; else it is refused
    QString refusal{};                           // said when text arriving untyped holds a refused character
    QString title{};                             // the title of that message
};

// Digits only (a whole-number box).
TextRule digitsRule(int limit, bool lengthChecked, const QString& refusal = {}, const QString& title = {});
// Digits and one decimal point (an amount box), at most `limit` characters.
TextRule amountRule(int limit);
// Every character but the apostrophe (a text that goes into a statement).
TextRule noApostropheRule(int limit = -1);

// Gives a box (a QLineEdit, or a QPlainTextEdit: its typing limit) its rule.
void setTextRule(QWidget* box, const TextRule& rule);

// The box's length limit (characters); -1 for none.
int typingLimit(const QWidget* box);

// Sets the typing limit (characters) and the text, which is shown whole.
void setLimitedText(QLineEdit* box, const QString& text, int limit);

// The text as put in, or within the typing limit: true. Otherwise the plain
// length message naming `field` (under `title`), the focus in the box, and
// false. A box without a rule has its maximum length as its limit.
bool lengthIsValid(QLineEdit* box, const QString& field, const QString& title);

}  // namespace kv::ui
