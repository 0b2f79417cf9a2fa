#include "gbk.h"

#include <QList>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <stdexcept>

namespace kv {
namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: GBK is not available");
    }
    ~Iconv() { iconv_close(cd_); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

iconv_t toGbkConv() {
    thread_local Iconv conv("GBK", "UTF-8");
    return conv.get();
}
iconv_t fromGbkConv() {
    thread_local Iconv conv("UTF-8", "GBK");
    return conv.get();
}

// GBK bytes of one code point; empty when GBK has no such character.
QByteArray encodePoint(char32_t cp) {
    if (cp < 0x80) return QByteArray(1, char(cp));
    const QByteArray utf8 = QString::fromUcs4(&cp, 1).toUtf8();
    char out[8];
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* o = out;
    size_t outLeft = sizeof out;
    iconv(toGbkConv(), nullptr, nullptr, nullptr, nullptr);
    if (iconv(toGbkConv(), &in, &inLeft, &o, &outLeft) == size_t(-1)) return {};
    return QByteArray(out, int(sizeof out - outLeft));
}

// The thread's table of the GBK widths of the characters of the Basic
// Multilingual Plane, each looked up once (0 = not looked up yet).
unsigned char* bmpWidths() {
    thread_local std::vector<unsigned char> widths(0x10000, 0);
    return widths.data();
}

// The width of a character of that plane, from the table.
int bmpBytes(unsigned char* widths, char16_t cp) {
    unsigned char& w = widths[cp];
    if (!w) [[unlikely]] {
        const QByteArray b = encodePoint(cp);
        w = (unsigned char)(b.isEmpty() ? 1 : b.size());
    }
    return w;
}

int pointBytes(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp > 0xFFFF) {
        const QByteArray b = encodePoint(cp);
        return b.isEmpty() ? 1 : int(b.size());
    }
    return bmpBytes(bmpWidths(), char16_t(cp));
}

// Length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
int utf8Length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

QByteArray toGbk(const QString& text) {
    // The whole text in one conversion; a character GBK lacks becomes "?"
    // and the conversion goes on after it.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(utf8.size() + 8, Qt::Uninitialized);  // GBK is never longer than UTF-8
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    iconv(toGbkConv(), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(toGbkConv(), &in, &inLeft, &o, &outLeft) != size_t(-1)) break;
        if (errno == E2BIG) {  // not expected; grow and go on
            const qsizetype used = o - out.data();
            out.resize(out.size() * 2 + 16);
            o = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        const size_t skip = std::min(size_t(utf8Length((unsigned char)*in)), inLeft);
        in += skip;
        inLeft -= skip;
        if (outLeft == 0) {
            const qsizetype used = o - out.data();
            out.resize(out.size() * 2 + 16);
            o = out.data() + used;
            outLeft = size_t(out.size() - used);
        }
        *o++ = '?';
        --outLeft;
        iconv(toGbkConv(), nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(o - out.data());
    return out;
}

namespace {

// The GBK bytes as text, a byte that starts no character dropped; `clean`
// tells whether every byte was read (a lead byte cut by the end aside).
QString decodeGbk(const QByteArray& bytes, bool& clean) {
    clean = true;
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    iconv(fromGbkConv(), nullptr, nullptr, nullptr, nullptr);
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(fromGbkConv(), &in, &inLeft, &o, &outLeft);
        out.append(buf, int(sizeof buf - outLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            if (!(errno == EINVAL && inLeft == 1)) clean = false;
            // An invalid or incomplete sequence: drop one byte and go on.
            ++in;
            --inLeft;
            iconv(fromGbkConv(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return QString::fromUtf8(out);
}

}  // namespace

QString fromGbk(const QByteArray& bytes) {
    bool clean = true;
    return decodeGbk(bytes, clean);
}

QString fromGbkMarked(const QByteArray& bytes) {
    // Mostly every byte is read: one conversion (a lone 0x80 is read as the
    // euro sign, which GBK proper lacks).
    bool clean = true;
    const QString whole = decodeGbk(bytes, clean);
    if (clean && !whole.contains(QChar(0x20AC))) return whole;
    QString out;
    out.reserve(bytes.size());
    const auto isTrail = [](unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; };
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += QChar(b);
            ++i;
        } else if (b == 0x80 || b == 0xFF) {
            out += QChar::ReplacementCharacter;
            ++i;
        } else if (i + 1 == bytes.size()) {
            ++i;  // cut by the end
        } else if (!isTrail(static_cast<unsigned char>(bytes[i + 1]))) {
            out += QChar::ReplacementCharacter;
            ++i;
        } else {
            // A pair GBK does not define: the lead byte alone is marked, its
            // would-be trail byte read on its own (a separator stays one).
            // (fromGbk drops the lead byte of such a pair and reads the
            // trail byte alone: only a character that is these two bytes
            // counts.)
            const QByteArray two = bytes.mid(i, 2);
            const QString ch = fromGbk(two);
            const bool pair = !ch.isEmpty() && toGbk(ch) == two;
            out += pair ? ch : QString(QChar::ReplacementCharacter);
            i += pair ? 2 : 1;
        }
    }
    return out;
}

int gbkLength(const QString& text) {
    // A bound text's length is asked for every row of a loop: the thread's
    // table of widths is found once per text, not once per character.
    unsigned char* widths = nullptr;
    int n = 0;
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            ++n;
        } else if (ch.isHighSurrogate() || ch.isLowSurrogate()) {
            n += ch.isHighSurrogate() ? 1 : 0;
        } else {
            if (!widths) widths = bmpWidths();
            n += bmpBytes(widths, ch.unicode());
        }
    }
    return n;
}

QString gbkLeft(const QString& text, int bytes) {
    if (bytes <= 0) return {};
    QString out;
    int used = 0;
    for (char32_t cp : text.toUcs4()) {
        const int w = pointBytes(cp);
        if (used + w > bytes) break;
        used += w;
        out += QString::fromUcs4(&cp, 1);
    }
    return out;
}

QString gbkMid(const QString& text, int start, int length) {
    if (start < 1 || length < 0) return {};
    QString out;
    int pos = 1;  // byte position of the current character
    const int end = start + length;  // first byte not taken
    for (char32_t cp : text.toUcs4()) {
        const int w = pointBytes(cp);
        if (pos >= start && pos + w <= end) out += QString::fromUcs4(&cp, 1);
        pos += w;
        if (pos >= end) break;
    }
    return out;
}

}  // namespace kv
