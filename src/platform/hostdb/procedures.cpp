/*
 * Parses procedure call texts into a name and Variant arguments, converts TO_DATE texts into
 * dates, and keeps the registry that looks up and runs emulated procedure bodies.
 * parseProcedureCall builds a temporary CallParser, which walks the text once by position and
 * turns each argument into a Variant: numbers, quoted texts, NULL, SYSDATE and To_Date(…), the
 * last by way of oracleToDate. ProcedureRegistry::run finds the entry by ASCII-case-folded name,
 * checks the argument count against the entry's arities and calls the body with Null-padded
 * arguments. Every failure throws a kv::Error in the Database category with source "kv_hostdb".
 */
#include "procedures.h"

#include "platform/core/error.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString databaseSource() { return QStringLiteral("kv_hostdb"); }

[[noreturn]] void fail(const QString& message) { throw Error(message, err::Database, databaseSource()); }

// Only ASCII letters are folded: 'a' matches 'A', but non-ASCII letters compare exactly.
char16_t foldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode())) return false;
    return true;
}

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
// '.', '$' and '#' may appear inside a name, so "pkg.proc" is read as one name.
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'.'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// ---------------------------------------------------------------- TO_DATE

int daysIn(int y, int m) { return QDate(y, m, 1).daysInMonth(); }

}  // namespace

// The format and the text are walked together. Each format element reads digits from the text into
// one of the six slots, and separator runs in either of them are skipped.
QDateTime oracleToDate(const QString& textIn, const QString& format) {
    const QString text = textIn.trimmed();
    if (text.isEmpty()) return {};
    const QString fmt = format.toUpper();

    // The defaults are the 1st of January at midnight; only the year has no usable default.
    int parts[6] = {0, 1, 1, 0, 0, 0};  // year month day hour minute second
    bool seen[6] = {false, false, false, false, false, false};
    qsizetype t = 0;   // position in text
    qsizetype f = 0;   // position in format
    // Any run of non-alphanumeric characters in the format matches any run of them in the text,
    // including an empty one.
    auto skipSeparators = [&] {
        while (t < text.size() && !text[t].isLetterOrNumber()) ++t;
    };
    while (f < fmt.size()) {
        const QChar fc = fmt[f];
        if (!fc.isLetterOrNumber()) {
            while (f < fmt.size() && !fmt[f].isLetterOrNumber()) ++f;
            skipSeparators();
            continue;
        }
        int slot = -1, width = 0;
        // The first element that matches wins. HH24 and HH12 are therefore tried before HH, so
        // "HH24" is never read as HH followed by a literal "24".
        auto take = [&](const char* element, int s, int w) {
            const QLatin1String e(element);
            if (slot < 0 && QStringView(fmt).mid(f).startsWith(e)) {
                slot = s; width = w; f += e.size();
            }
        };
        take("YYYY", 0, 4);
        take("MM", 1, 2);
        take("DD", 2, 2);
        take("HH24", 3, 2);
        take("HH12", 3, 2);
        take("HH", 3, 2);
        take("MI", 4, 2);
        take("SS", 5, 2);
        if (slot < 0) fail(QStringLiteral("ORA-01821: date format not recognized: %1").arg(format));
        // When the text runs out, the remaining elements keep their defaults, so '2026-01-02' with
        // 'YYYY-MM-DD HH24:MI:SS' gives midnight.
        if (t >= text.size()) break;  // the rest of the picture takes its defaults
        int digits = 0, value = 0;
        // At most `width` digits are read, so "20260102" with 'YYYYMMDD' splits into 2026, 01 and
        // 02. Fewer digits are accepted too, as in "2026-1-2".
        while (t < text.size() && digits < width && isDigit(text[t])) {
            value = value * 10 + (text[t].unicode() - u'0');
            ++t; ++digits;
        }
        if (digits == 0)
            fail(QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected"));
        parts[slot] = value;
        seen[slot] = true;
    }
    skipSeparators();
    if (t < text.size())
        fail(QStringLiteral("ORA-01830: date format picture ends before converting entire input string"));
    if (!seen[0]) fail(QStringLiteral("ORA-01840: input value not long enough for date format"));
    if (parts[0] < 1 || parts[0] > 9999)
        fail(QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
    if (parts[1] < 1 || parts[1] > 12) fail(QStringLiteral("ORA-01843: not a valid month"));
    // The month is checked first, so daysIn always gets a valid month. For example, 2025-02-29
    // fails with ORA-01847.
    if (parts[2] < 1 || parts[2] > daysIn(parts[0], parts[1]))
        fail(QStringLiteral("ORA-01847: day of month must be between 1 and last day of month"));
    // Only digits are ever read, so no part can be negative.
    if (parts[3] > 23) fail(QStringLiteral("ORA-01850: hour must be between 0 and 23"));
    if (parts[4] > 59) fail(QStringLiteral("ORA-01851: minutes must be between 0 and 59"));
    if (parts[5] > 59) fail(QStringLiteral("ORA-01852: seconds must be between 0 and 59"));
    return makeDateTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

// ---------------------------------------------------------- call parser

namespace {

// The parser keeps references to the call text and the sysdate function, so it must not outlive
// either.
class CallParser {
public:
    CallParser(const QString& text, const std::function<QDateTime()>& sysdate)
        : s_(text), sysdate_(sysdate) {}

    // The grammar is name ( [argument {, argument}] ), with blanks allowed around every token.
    ProcedureCall parse() {
        ProcedureCall call;
        skipBlanks();
        if (at() .isNull() || !isNameStart(at())) malformed(QStringLiteral("a procedure name is expected"));
        const qsizetype start = p_;
        while (!at().isNull() && isNameChar(at())) ++p_;
        call.name = s_.mid(start, p_ - start);
        skipBlanks();
        if (at() != u'(') malformed(QStringLiteral("\"(\" is expected after the procedure name"));
        ++p_;
        skipBlanks();
        if (at() == u')') {
            ++p_;
        } else {
            for (;;) {
                call.args.push_back(argument());
                skipBlanks();
                if (at() == u',') { ++p_; continue; }
                if (at() == u')') { ++p_; break; }
                malformed(QStringLiteral("\",\" or \")\" is expected"));
            }
        }
        skipBlanks();
        if (p_ < s_.size()) malformed(QStringLiteral("text after the closing parenthesis"));
        return call;
    }

private:
    QChar at() const { return p_ < s_.size() ? s_[p_] : QChar(); }
    void skipBlanks() { while (p_ < s_.size() && s_[p_].isSpace()) ++p_; }

    [[noreturn]] void malformed(const QString& why) const {
        fail(QStringLiteral("ORA-06550: malformed procedure call (%1 at position %2)")
                 .arg(why, QString::number(p_ + 1)));
    }

    // 'text' with '' for an apostrophe; the apostrophes are consumed.  The
    // text between two apostrophes is taken whole.
    QString quoted() {
        ++p_;  // opening apostrophe
        QString out;
        for (;;) {
            // The text up to the next apostrophe is taken whole, and a doubled apostrophe adds one
            // and continues, so 'it''s' gives it's.
            const qsizetype close = s_.indexOf(u'\'', p_);
            if (close < 0) {
                // The position moves to the end before the error, so the reported position lies
                // just past the text.
                p_ = s_.size();
                malformed(QStringLiteral("unterminated text"));
            }
            out += QStringView(s_).mid(p_, close - p_);
            p_ = close + 1;
            if (at() != u'\'') return out;
            out += u'\'';
            ++p_;
        }
    }

    Variant argument() {
        skipBlanks();
        const QChar c = at();
        if (c.isNull() || c == u',' || c == u')') malformed(QStringLiteral("an argument is missing"));
        if (c == u'\'') {
            QString text = quoted();
            return text.isEmpty() ? Variant::null() : Variant(std::move(text));
        }
        // A leading sign or a dot also begins a number.
        if (isDigit(c) || c == u'-' || c == u'+' || c == u'.') return number();
        if (isNameStart(c)) {
            const qsizetype start = p_;
            while (!at().isNull() && isNameChar(at())) ++p_;
            const QStringView word = QStringView(s_).mid(start, p_ - start);
            if (sameName(word, u"NULL")) return Variant::null();
            if (sameName(word, u"SYSDATE")) return sysdate();
            if (sameName(word, u"TO_DATE")) return toDate();
            // Rewinds so the error names the position where the word starts.
            p_ = start;
            malformed(QStringLiteral("a bare word is not a value"));
        }
        malformed(QStringLiteral("an argument is expected"));
    }

    // The clock is read once per parser, so every SYSDATE in one call gets the same value.
    // Milliseconds are dropped.
    Variant sysdate() {
        if (!haveNow_) {
            now_ = sysdate_ ? sysdate_() : QDateTime::currentDateTime();
            now_ = asWallClock(now_);
            now_ = now_.addMSecs(-now_.time().msec());
            haveNow_ = true;
        }
        return Variant(now_);
    }

    Variant toDate() {
        skipBlanks();
        if (at() != u'(') malformed(QStringLiteral("\"(\" is expected after To_Date"));
        ++p_;
        skipBlanks();
        if (at() != u'\'') malformed(QStringLiteral("To_Date takes a quoted text"));
        const QString text = quoted();
        skipBlanks();
        if (at() != u',') malformed(QStringLiteral("To_Date takes a format"));
        ++p_;
        skipBlanks();
        if (at() != u'\'') malformed(QStringLiteral("To_Date takes a quoted format"));
        const QString format = quoted();
        skipBlanks();
        if (at() != u')') malformed(QStringLiteral("\")\" is expected after the To_Date format"));
        ++p_;
        const QDateTime d = oracleToDate(text, format);
        // oracleToDate returns an invalid QDateTime only for blank text, so To_Date('', fmt) gives
        // Null.
        return d.isValid() ? Variant(d) : Variant::null();
    }

    Variant number() {
        const qsizetype start = p_;
        if (at() == u'-' || at() == u'+') ++p_;
        qsizetype intDigits = 0, fracDigits = 0;
        while (isDigit(at())) { ++p_; ++intDigits; }
        bool hasDot = false, hasExp = false;
        if (at() == u'.') {
            hasDot = true;
            ++p_;
            while (isDigit(at())) { ++p_; ++fracDigits; }
        }
        // A lone "-", "+" or "." is refused.
        if (intDigits + fracDigits == 0) malformed(QStringLiteral("a number is expected"));
        if (at() == u'e' || at() == u'E') {
            hasExp = true;
            ++p_;
            if (at() == u'-' || at() == u'+') ++p_;
            if (!isDigit(at())) malformed(QStringLiteral("an exponent is expected"));
            while (isDigit(at())) ++p_;
        }
        // A number must be followed by a blank, a comma, ')' or the end of the text, so "12abc" is
        // refused.
        if (!at().isNull() && !at().isSpace() && at() != u',' && at() != u')')
            malformed(QStringLiteral("a number is followed by other text"));
        return numberValue(QStringView(s_).mid(start, p_ - start), hasDot, hasExp);
    }

    // A text without a dot or exponent that fits a qlonglong becomes an Int. Anything else goes
    // through a double.
    static Variant numberValue(QStringView text, bool hasDot, bool hasExp) {
        if (!hasDot && !hasExp) {
            bool ok = false;
            const qlonglong v = text.toLongLong(&ok);
            if (ok) return Variant(v);
        }
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d)) fail(QStringLiteral("ORA-01426: numeric overflow"));
        // An integral double below 9e15 in magnitude becomes an Int: "120.00" gives 120 and "1e3"
        // gives 1000.
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return Variant(static_cast<long long>(d));
        if (!hasExp) {
            QStringView digits = text;
            while (digits.endsWith(u'0')) digits.chop(1);
            const qsizetype places = digits.size() - digits.indexOf(u'.') - 1;
            if (places <= 4) {
                if (auto c = Currency::parse(text.toString())) return Variant(*c);
            }
        }
        return Variant(d);
    }

    const QString& s_;
    const std::function<QDateTime()>& sysdate_;
    qsizetype p_ = 0;
    bool haveNow_ = false;
    QDateTime now_;
};

}  // namespace

ProcedureCall parseProcedureCall(const QString& callText, const std::function<QDateTime()>& sysdate) {
    return CallParser(callText, sysdate).parse();
}

// --------------------------------------------------------------- registry

void ProcedureRegistry::add(const QString& name, std::vector<int> arities, ProcedureBody body) {
    // Replacing an entry keeps its place in the list, and the new name's spelling is stored.
    for (auto& e : entries_) {
        if (sameName(e.name, name)) {
            e = Entry{name, std::move(arities), std::move(body)};
            return;
        }
    }
    entries_.push_back(Entry{name, std::move(arities), std::move(body)});
}

bool ProcedureRegistry::contains(const QString& name) const { return !registeredName(name).isEmpty(); }

QString ProcedureRegistry::registeredName(const QString& name) const {
    for (const auto& e : entries_)
        if (sameName(e.name, name)) return e.name;
    return {};
}

void ProcedureRegistry::run(ProcedureContext& ctx, const ProcedureCall& call) const {
    const Entry* entry = nullptr;
    for (const auto& e : entries_)
        if (sameName(e.name, call.name)) { entry = &e; break; }
    if (!entry)
        fail(QStringLiteral("ORA-06550: PLS-00201: identifier '%1' must be declared").arg(call.name));
    const int n = static_cast<int>(call.args.size());
    // An empty arities list accepts any number of arguments.
    if (!entry->arities.empty() &&
        std::find(entry->arities.begin(), entry->arities.end(), n) == entry->arities.end())
        fail(QStringLiteral("ORA-06550: PLS-00306: wrong number or types of arguments in call to '%1'")
                 .arg(call.name));
    // An entry without a body accepts the call and does nothing.
    if (!entry->body) return;
    std::vector<Variant> args = call.args;
    if (!entry->arities.empty()) {
        // Example: with arities {2, 4}, a two-argument call reaches the body as four arguments,
        // the last two Null.
        const int most = *std::max_element(entry->arities.begin(), entry->arities.end());
        while (static_cast<int>(args.size()) < most) args.push_back(Variant::null());
    }
    entry->body(ctx, args);
}

// A function-local static, created on first use and shared by every caller.
ProcedureRegistry& ProcedureRegistry::global() {
    static ProcedureRegistry registry;
    return registry;
}

}  // namespace kv
