#pragma once
// A text box whose length limit is for what the operator types. A text put
// in by code (a stored value) is shown whole however long it is: the box's
// limit grows to hold it, so nothing is cut and an untouched box gives back
// exactly what it was given. A text the operator changed keeps to the limit;
// `lengthIsValid` tells him so with the plain length message.
//
//   ui::setLimitedText(txtServer, stored, 200);
//   if (!ui::lengthIsValid(txtServer, "服务器地址", title)) return;
class QLineEdit;
class QString;
class QWidget;

namespace kv::ui {

// Sets the typing limit (characters) and the text, the limit grown to hold it.
void setLimitedText(QLineEdit* box, const QString& text, int limit);

// The text as put in, or within the typing limit: true. Otherwise the plain
// length message naming `field` (under `title`), the focus in the box, and
// false. A box never given a limit through setLimitedText has its maximum
// length as its limit.
bool lengthIsValid(QLineEdit* box, const QString& field, const QString& title);

}  // namespace kv::ui
