#pragma once
// Tokenizer of the host's (Oracle) SQL dialect.  Comments and white space
// (CR LF included) are dropped; "! =" becomes "<>"; a number ends at the
// first character that cannot continue it ("1003and" is 1003 and "and");
// "(+)" is one token, the outer-join marker.
#include <QString>
#include <vector>

namespace kv::oracle {

struct Token {
    enum Kind {
        Word,        // identifier or keyword (letters, digits, _, $, #, non-ASCII)
        QuotedIdent, // "name" (text without the quotes)
        String,      // 'text' (text with '' undoubled)
        Number,      // 12, 1.5, .5, 1e3
        Param,       // ?
        Op,          // ( ) , . ; + - * / || = <> < <= > >=
        OuterMark,   // (+)
    };
    Kind kind = Op;
    QString text;
    int pos = 0;     // offset in the statement (for messages)

    bool isWord(const char* lowerAscii) const;   // ASCII case-insensitive keyword test
    bool isOp(const char* op) const { return kind == Op && text == QLatin1String(op); }
};

// Throws kv::Error for an unterminated literal or comment, or a character
// the dialect does not know.
std::vector<Token> tokenize(const QString& sql);

// ASCII case-insensitive comparison with a lower-case ASCII literal.
bool equalsWord(const QString& text, const char* lowerAscii);

}  // namespace kv::oracle
