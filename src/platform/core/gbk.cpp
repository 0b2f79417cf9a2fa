#include "gbk.h"

#include <QList>
#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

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

int encodedBytes(char32_t cp) {
    const QByteArray b = encodePoint(cp);
    return b.isEmpty() ? 1 : int(b.size());
}

// Byte count of a code point in GBK.  Lengths of long texts of Chinese
// characters ask for the same few thousand characters again and again, so
// the basic plane's answers are kept (0 = not asked yet).
int pointBytes(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp > 0xFFFF) return encodedBytes(cp);
    thread_local std::vector<unsigned char> known(0x10000, 0);
    unsigned char& n = known[cp];
    if (n == 0) n = static_cast<unsigned char>(encodedBytes(cp));
    return n;
}

}  // namespace

QByteArray toGbk(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (char32_t cp : text.toUcs4()) {
        if (cp < 0x80) { out.append(char(cp)); continue; }
        const QByteArray b = encodePoint(cp);
        out.append(b.isEmpty() ? QByteArray("?") : b);
    }
    return out;
}

QString fromGbk(const QByteArray& bytes) {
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
            // An invalid or incomplete sequence: drop one byte and go on.
            ++in;
            --inLeft;
            iconv(fromGbkConv(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return QString::fromUtf8(out);
}

int gbkLength(const QString& text) {
    int n = 0;
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) ++n;
        else if (ch.isHighSurrogate() || ch.isLowSurrogate()) n += ch.isHighSurrogate() ? 1 : 0;
        else n += pointBytes(ch.unicode());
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
