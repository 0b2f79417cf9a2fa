#pragma once
// Texts in the host's ANSI code page (GBK): one byte per ASCII character,
// two per Chinese character.  Byte lengths and byte cuts of the system are
// measured in this code page.
#include <QByteArray>
#include <QString>

namespace kv {

QByteArray toGbk(const QString& text);       // characters outside GBK become '?'
QString fromGbk(const QByteArray& bytes);    // a lone trailing lead byte is dropped
// As fromGbk, but a byte that starts no GBK character (0x80, 0xFF, a lead
// byte without its trail byte, a pair GBK does not define) becomes U+FFFD, so
// that a reader can tell the bytes were not GBK. A lead byte ending the bytes
// (a character cut by the buffer's end) is dropped.
QString fromGbkMarked(const QByteArray& bytes);
int gbkLength(const QString& text);

// The first `bytes` bytes of the text's GBK form as text; a double-byte
// character cut in half is dropped, so the result never exceeds `bytes`.
QString gbkLeft(const QString& text, int bytes);
// `length` bytes from byte `start` (1-based); a half character at either
// end is dropped.
QString gbkMid(const QString& text, int start, int length);

}  // namespace kv
