/*
 * Walks the statement once, left to right, choosing each token's kind from its first character and
 * dropping comments and white space. Each token keeps its start offset, so `fail` can report
 * 1-based positions for bad input. `equalsWord` and `Token::isWord` let the parser match keywords
 * without regard to ASCII case. The character helpers treat any non-ASCII, non-space character as
 * a letter, so identifiers in other scripts come out as single words.
 */
#include "platform/hostdb/oracle_tokenizer.h"

#include "platform/core/error.h"

namespace kv::oracle {

// Only A–Z in `text` is folded, so `lowerAscii` must already be lower case. The final length check
// rejects longer text: "selectx" does not equal "select".
bool equalsWord(const QString& text, const char* lowerAscii)
{
    int i = 0;
    for (; lowerAscii[i]; ++i) {
        if (i >= text.size()) return false;
        ushort c = text.at(i).unicode();
        if (c >= 'A' && c <= 'Z') c = ushort(c - 'A' + 'a');
        if (c != ushort(static_cast<unsigned char>(lowerAscii[i]))) return false;
    }
    return i == text.size();
}

bool Token::isWord(const char* lowerAscii) const
{
    return kind == Word && equalsWord(text, lowerAscii);
}

namespace {

bool isSpace(QChar c)
{
    return c.isSpace() || c.unicode() == 0x3000;
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool isWordStart(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_') return true;
    // Non-ASCII characters start words whatever their Unicode category, so non-ASCII punctuation
    // also joins an identifier.
    return u >= 0x80 && !isSpace(c);
}

bool isWordPart(QChar c)
{
    const ushort u = c.unicode();
    return isWordStart(c) || isDigit(c) || u == '$' || u == '#';
}

[[noreturn]] void fail(const QString& what, int pos)
{
    // The offset is 0-based, so one is added: an error at index 0 reads "position 1".
    throw Error(QStringLiteral("SQL syntax error at position %1: %2").arg(QString::number(pos + 1), what),
                err::Database);
}

}  // namespace

std::vector<Token> tokenize(const QString& sql)
{
    std::vector<Token> out;
    const int n = int(sql.size());
    int i = 0;
    auto push = [&](Token::Kind k, QString text, int pos) {
        Token t;
        t.kind = k;
        t.text = std::move(text);
        t.pos = pos;
        out.push_back(std::move(t));
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const ushort u = c.unicode();
        if (isSpace(c)) { ++i; continue; }
        // A line comment runs up to the CR or LF but not past it; the next loop pass drops the
        // break as white space.
        if (u == '-' && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n') && sql.at(i) != QLatin1Char('\r')) ++i;
            continue;
        }
        if (u == '/' && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = int(sql.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) fail(QStringLiteral("unterminated comment"), i);
            i = end + 2;
            continue;
        }
        const int start = i;
        if (u == '\'') {
            QString text;
            ++i;
            for (;;) {
                if (i >= n) fail(QStringLiteral("unterminated text literal"), start);
                if (sql.at(i) == QLatin1Char('\'')) {
                    // A doubled quote inside a literal stands for one quote and the literal
                    // continues: 'it''s' yields it's.
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql.at(i++);
            }
            push(Token::String, text, start);
            continue;
        }
        if (u == '"') {
            // A quoted identifier has no escape: the next '"' always closes it, and its text keeps
            // its case.
            const int end = int(sql.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0) fail(QStringLiteral("unterminated quoted identifier"), start);
            if (end == i + 1) fail(QStringLiteral("empty quoted identifier"), start);
            push(Token::QuotedIdent, sql.mid(i + 1, end - i - 1), start);
            i = end + 1;
            continue;
        }
        // A '.' starts a number only when a digit follows, so ".5" is a number while the dot in
        // "t.col" stays an Op.
        if (isDigit(c) || (u == '.' && i + 1 < n && isDigit(sql.at(i + 1)))) {
            while (i < n && isDigit(sql.at(i))) ++i;
            if (i < n && sql.at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && isDigit(sql.at(i))) ++i;
            }
            // An exponent only when digits follow; "1003and", "12Connect",
            // "2Order" end at the letter.
            if (i < n && (sql.at(i) == QLatin1Char('e') || sql.at(i) == QLatin1Char('E'))) {
                int j = i + 1;
                if (j < n && (sql.at(j) == QLatin1Char('+') || sql.at(j) == QLatin1Char('-'))) ++j;
                // Here `j` points past the 'e' and any sign. Without a digit after them, `i` stays
                // at the 'e': "1e5" is one number, but "1eX" is the number 1 followed by the word
                // "eX".
                if (j < n && isDigit(sql.at(j))) {
                    i = j;
                    while (i < n && isDigit(sql.at(i))) ++i;
                }
            }
            push(Token::Number, sql.mid(start, i - start), start);
            continue;
        }
        if (isWordStart(c)) {
            while (i < n && isWordPart(sql.at(i))) ++i;
            push(Token::Word, sql.mid(start, i - start), start);
            continue;
        }
        // Blanks may sit on either side of the '+': "( + )" is still one OuterMark. "(+1)" falls
        // back to a plain "(" because '1' follows the '+'.
        if (u == '(') {
            // "(+)", blanks allowed inside.
            int j = i + 1;
            while (j < n && isSpace(sql.at(j))) ++j;
            if (j < n && sql.at(j) == QLatin1Char('+')) {
                int k = j + 1;
                while (k < n && isSpace(sql.at(k))) ++k;
                if (k < n && sql.at(k) == QLatin1Char(')')) {
                    push(Token::OuterMark, QStringLiteral("(+)"), start);
                    i = k + 1;
                    continue;
                }
            }
            push(Token::Op, QStringLiteral("("), start);
            ++i;
            continue;
        }
        // "!=" and "^=" are both emitted as "<>", even with blanks before the '='. A '!' or '^'
        // without a following '=' is an error.
        if (u == '!' || u == '^') {
            int j = i + 1;
            while (j < n && isSpace(sql.at(j))) ++j;
            if (j < n && sql.at(j) == QLatin1Char('=')) {
                push(Token::Op, QStringLiteral("<>"), start);
                i = j + 1;
                continue;
            }
            fail(QStringLiteral("unexpected character '%1'").arg(c), start);
        }
        if (u == '<') {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char('>')) { push(Token::Op, QStringLiteral("<>"), start); i += 2; continue; }
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char('=')) { push(Token::Op, QStringLiteral("<="), start); i += 2; continue; }
            push(Token::Op, QStringLiteral("<"), start); ++i; continue;
        }
        if (u == '>') {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char('=')) { push(Token::Op, QStringLiteral(">="), start); i += 2; continue; }
            push(Token::Op, QStringLiteral(">"), start); ++i; continue;
        }
        // A lone '|' is rejected; only the pair "||" is known.
        if (u == '|') {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char('|')) { push(Token::Op, QStringLiteral("||"), start); i += 2; continue; }
            fail(QStringLiteral("unexpected character '|'"), start);
        }
        if (u == '?') { push(Token::Param, QStringLiteral("?"), start); ++i; continue; }
        if (u == ')' || u == ',' || u == '.' || u == ';' || u == '+' || u == '-' || u == '*'
            || u == '/' || u == '=') {
            push(Token::Op, QString(c), start);
            ++i;
            continue;
        }
        // Any character not matched above, such as '@' or '%', ends tokenizing with an error.
        fail(QStringLiteral("unexpected character '%1'").arg(c), start);
    }
    return out;
}

}  // namespace kv::oracle
