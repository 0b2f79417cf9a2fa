#pragma once
// Texts in the host's ANSI code page (GBK): one byte per ASCII character,
// two per Chinese character.  Byte lengths and byte cuts of the system are
// measured in this code page.
#include <QByteArray>
#include <QString>

namespace kv {

QByteArray toGbk(const QString& text);       // characters outside GBK become '?'
QString fromGbk(const QByteArray& bytes);    // a lone trailing lead byte is dropped
int gbkLength(const QString& text);

// The first `bytes` bytes of the text's GBK form as text; a double-byte
// character cut in half is dropped, so the result never exceeds `bytes`.
QString gbkLeft(const QString& text, int bytes);
// `length` bytes from byte `start` (1-based); a half character at either
// end is dropped.
QString gbkMid(const QString& text, int start, int length);

}  // namespace kv
