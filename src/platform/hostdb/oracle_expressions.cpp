// Expressions: arithmetic and || as functions (exact decimals, dates by
// value, || at the precedence of + and -), Oracle's implicit conversion in
// comparisons, DATE literals, pseudo-columns and the function names.
#include "platform/hostdb/oracle_translator_p.h"

namespace kv::oracle::detail {

// --- expressions ----------------------------------------------------------------


bool Translator::startsPrimary(const Node& n) const
{
    // A primary can begin with a group, a literal, a parameter, a quoted name, or any word that is
    // not reserved, with NULL and CASE as the only reserved words allowed.
    if (n.group) return true;
    switch (n.tok.kind) {
    case Token::String: case Token::Number: case Token::Param: case Token::QuotedIdent: return true;
    case Token::Word: return !isReserved(n) || n.isWord("null") || n.isWord("case");
    default: return false;
    }
}

// Returns the index just past the primary that starts at p, looking no further than e.
size_t Translator::primaryEnd(const Nodes& n, size_t p, size_t e) const
{
    const Node& x = n[p];
    if (x.isWord("case")) {
        // Nested CASE ... END pairs are counted, so "CASE WHEN a THEN CASE b WHEN 1 THEN 2 END
        // END" ends after the second END.
        int depth = 0;
        for (size_t i = p; i < e; ++i) {
            if (n[i].isWord("case")) ++depth;
            else if (n[i].isWord("end") && --depth == 0) return i + 1;
        }
        refuse(QStringLiteral("SQL syntax error: CASE without END"));
    }
    if (x.isKind(Token::Word) || x.isKind(Token::QuotedIdent)) {
        size_t i = p + 1;
        // A dotted name is followed part by part, and it may end in ".*".
        while (i + 1 < e && n[i].isOp(".") && (n[i + 1].isKind(Token::Word) || n[i + 1].isKind(Token::QuotedIdent) || n[i + 1].isOp("*")))
            i += 2;
        if (i < e && n[i].group) ++i;                       // function call
        // The (+) marker is kept inside the primary so that emitPrimary can refuse it with a
        // precise message.
        if (i < e && n[i].isKind(Token::OuterMark)) ++i;     // left in place only for errors
        // Only a bare DATE directly followed by a string is taken as a date literal, spanning two
        // nodes.
        if (x.isWord("date") && i == p + 1 && i < e && n[i].isKind(Token::String)) ++i;   // DATE 'yyyy-mm-dd'
        return i;
    }
    return p + 1;
}

// Arithmetic and || are rewritten into functions, so that NUMBER
// arithmetic is exact, a DATE operand makes date arithmetic and || binds as
// + and - do (left to right):
//   a * b, a / b      -> kv_mul(a, b), kv_div(a, b)
//   a + b, a - b      -> kv_add(a, b), kv_sub(a, b)
//   a || b || c       -> kv_concat(a, b, c)
// A term is [sign] primary {(*|/) [sign] primary}; a chain is term
// {(+|-|||) term}.

bool Translator::signAt(const Nodes& n, size_t i, size_t e) const
{
    // A + or - counts as a sign only when a primary follows, so in "a - , b" the minus is not read
    // as unary.
    return i + 1 < e && (n[i].isOp("-") || n[i].isOp("+")) && startsPrimary(n[i + 1]);
}

// For "-a * b / c + d" the term ends just before "+", which chainEnd and emitChain then handle.
size_t Translator::termEnd(const Nodes& n, size_t p, size_t e) const
{
    size_t i = p;
    if (signAt(n, i, e)) ++i;
    i = primaryEnd(n, i, e);
    while (i + 1 < e && (n[i].isOp("*") || n[i].isOp("/"))) {
        size_t j = i + 1;
        if (signAt(n, j, e)) ++j;
        // A * or / with no operand after it ends the term and is left for the caller.
        if (!startsPrimary(n[j])) break;
        i = primaryEnd(n, j, e);
    }
    return i;
}

// The term's type goes out through type: the first operand's type when it stands alone, otherwise
// 'N'.
QString Translator::emitTerm(const Nodes& n, size_t b, size_t e, Ctx ctx, char* type)
{
    auto operand = [&](size_t& i, char* t) {
        QString sign;
        if (signAt(n, i, e)) { sign = n[i].tok.text == QLatin1String("-") ? QStringLiteral("-") : QString(); ++i; }
        const size_t p = primaryEnd(n, i, e);
        QString text = emitPrimary(n, i, p, ctx);
        *t = primaryType(n, i, p);
        if (!sign.isEmpty()) {
            // A signed number literal stays as written ("-5"); anything else is wrapped, as in -x
            // becoming kv_neg(x).
            text = n[i].isKind(Token::Number) ? sign + text : QStringLiteral("kv_neg(") + text + QLatin1Char(')');
            *t = 'N';
        }
        i = p;
        return text;
    };
    size_t i = b;
    QString out = operand(i, type);
    // Products and quotients nest from the left: "a * b / c" becomes kv_div(kv_mul(a, b), c).
    while (i < e && (n[i].isOp("*") || n[i].isOp("/"))) {
        const bool divide = n[i].isOp("/");
        ++i;
        char t = '?';
        const QString rhs = operand(i, &t);
        out = (divide ? QStringLiteral("kv_div(") : QStringLiteral("kv_mul(")) + out + QStringLiteral(", ") + rhs
            + QLatin1Char(')');
        *type = 'N';
    }
    return out;
}

// Consecutive || terms are collected into one kv_concat call that is closed by the next + or -,
// which keeps || at the precedence of + and -: "a || b + c" becomes kv_add(kv_concat(a, b), c).
QString Translator::emitChain(const Nodes& n, size_t b, size_t e, Ctx ctx, char* type)
{
    size_t i = b;
    size_t t = termEnd(n, i, e);
    QString acc = emitTerm(n, i, t, ctx, type);
    i = t;
    QStringList concat;
    // The first term's type counts toward the result of the additive chain, so "sysdate + 1" comes
    // out as 'D'.
    bool anyNumberTerm = *type == 'N', anyDateTerm = *type == 'D', additive = false;
    while (i < e && (n[i].isOp("+") || n[i].isOp("-") || n[i].isOp("||"))) {
        const QString op = n[i].tok.text;
        // A dangling || is an error at once; a dangling + or - ends the loop and then fails the
        // ORA-00933 check below.
        if (i + 1 >= e || !(startsPrimary(n[i + 1]) || signAt(n, i + 1, e))) {
            if (op == QLatin1String("||")) refuse(QStringLiteral("ORA-00936: missing expression (operand missing after ||)"));
            break;
        }
        const size_t k = termEnd(n, i + 1, e);
        char tt = '?';
        const QString rhs = emitTerm(n, i + 1, k, ctx, &tt);
        if (op == QLatin1String("||")) {
            if (concat.isEmpty()) concat << acc;
            concat << rhs;
        } else {
            if (!concat.isEmpty()) {
                acc = QStringLiteral("kv_concat(") + concat.join(QStringLiteral(", ")) + QLatin1Char(')');
                concat.clear();
            }
            acc = (op == QLatin1String("+") ? QStringLiteral("kv_add(") : QStringLiteral("kv_sub(")) + acc
                + QStringLiteral(", ") + rhs + QLatin1Char(')');
            additive = true;
            anyNumberTerm = anyNumberTerm || tt == 'N';
            anyDateTerm = anyDateTerm || tt == 'D';
        }
        i = k;
    }
    // A chain ending in concatenation is text; an additive chain is a date if any term is a date,
    // else a number if any term is a number, else unknown; a single term keeps its own type.
    if (!concat.isEmpty()) {
        acc = QStringLiteral("kv_concat(") + concat.join(QStringLiteral(", ")) + QLatin1Char(')');
        *type = 'T';
    } else if (additive) {
        *type = anyDateTerm ? 'D' : anyNumberTerm ? 'N' : '?';
    }
    // The range given by chainEnd must be consumed exactly; any token left over is reported by its
    // text.
    if (i != e) refuse(QStringLiteral("ORA-00933: SQL command not properly ended (near \"%1\")").arg(n[i].tok.text));
    return acc;
}

// Runs the same scan as emitChain, producing nothing, so expr knows where each operand chain ends
// before it is emitted.
size_t Translator::chainEnd(const Nodes& n, size_t p, size_t e) const
{
    size_t i = termEnd(n, p, e);
    while (i + 1 < e && (n[i].isOp("+") || n[i].isOp("-") || n[i].isOp("||"))
           && (startsPrimary(n[i + 1]) || signAt(n, i + 1, e)))
        i = termEnd(n, i + 1, e);
    return i;
}

namespace {
bool isComparison(const Node& n)
{
    return !n.group && n.tok.kind == Token::Op
        && (n.tok.text == QLatin1String("=") || n.tok.text == QLatin1String("<>") || n.tok.text == QLatin1String("<")
            || n.tok.text == QLatin1String("<=") || n.tok.text == QLatin1String(">")
            || n.tok.text == QLatin1String(">=") || n.tok.text == QLatin1String("!="));
}
}  // namespace

QString Translator::expr(const Nodes& n, size_t b, size_t e, Ctx ctx)
{
    // A piece is either one operand chain or a single token such as an operator or keyword; the
    // passes below change pieces only next to a comparison or IN.
    struct Piece {
        QString text;
        char type = 0;   // 0: an operator or keyword; else the value's type N, T, D or ?
        bool comparison = false;
        bool subquery = false;   // a scalar subquery standing alone
        const QString* literal = nullptr;   // a text literal standing alone: its text
    };
    std::vector<Piece> pieces;
    size_t i = b;
    while (i < e) {
        // A sign is unary only at the start or after an operator piece, as in "x = -1"; within a
        // chain, signs are handled by termEnd.
        const bool operandHere = pieces.empty() || pieces.back().type == 0;
        if (startsPrimary(n[i]) || (operandHere && signAt(n, i, e))) {
            const size_t c = chainEnd(n, i, e);
            Piece p;
            p.type = '?';
            p.text = emitChain(n, i, c, ctx, &p.type);
            // Only a chain that is nothing but a subquery group is marked, as in "x = (SELECT
            // ...)".
            p.subquery = c == i + 1 && isSubquery(n[i]);
            // The pointer refers into the token nodes of n, which outlive the pieces; empty
            // literals are left out because they are emitted as NULL.
            if (c == i + 1 && n[i].isKind(Token::String) && !n[i].tok.text.isEmpty()) p.literal = &n[i].tok.text;
            pieces.push_back(std::move(p));
            i = c;
            continue;
        }
        if (n[i].isOp("||")) refuse(QStringLiteral("ORA-00936: missing expression (operand missing before ||)"));
        // In a CONNECT BY condition, PRIOR col becomes priorAlias_.col; only the last name of the
        // primary is used, so "PRIOR e.id" also gives priorAlias_.id.
        if (n[i].isWord("prior") && !priorAlias_.isEmpty() && i + 1 < e && startsPrimary(n[i + 1])) {
            // PRIOR column in a CONNECT BY condition: the parent row's column.
            const size_t p = primaryEnd(n, i + 1, e);
            if (n[p - 1].group || !(n[p - 1].isKind(Token::Word) || n[p - 1].isKind(Token::QuotedIdent)))
                unsupported(QStringLiteral("PRIOR before something other than a column"));
            Piece piece;
            piece.type = '?';
            piece.text = priorAlias_ + QLatin1Char('.') + n[p - 1].tok.text;
            pieces.push_back(std::move(piece));
            i = p;
            continue;
        }
        Piece p;
        p.text = emitToken(n[i], ctx);
        p.comparison = isComparison(n[i]);
        pieces.push_back(std::move(p));
        ++i;
    }
    // Oracle's implicit conversion: a text compared with a number becomes a
    // number (ORA-01722 when it is none).
    for (size_t k = 1; k + 1 < pieces.size(); ++k) {
        if (!pieces[k].comparison) continue;
        Piece& l = pieces[k - 1];
        Piece& r = pieces[k + 1];
        if (l.type == 'N' && r.type == 'T') { r.text = QStringLiteral("kv_to_number(") + r.text + QLatin1Char(')'); r.type = 'N'; }
        else if (l.type == 'T' && r.type == 'N') { l.text = QStringLiteral("kv_to_number(") + l.text + QLatin1Char(')'); l.type = 'N'; }
        // A text compared with a DATE becomes a date ('YYYY-MM-DD[ HH24:MI:SS]').
        else if (l.type == 'D' && r.type == 'T') { r.text = QStringLiteral("to_date(") + r.text + QLatin1Char(')'); r.type = 'D'; }
        else if (l.type == 'T' && r.type == 'D') { l.text = QStringLiteral("to_date(") + l.text + QLatin1Char(')'); l.type = 'D'; }
    }
    // Two text literals are both CHAR: they compare blank-padded ('a ' = 'a'),
    // the shorter one filled with blanks to the other's length.  A column or
    // a bound value is VARCHAR2 and compares as it is.
    for (size_t k = 1; k + 1 < pieces.size(); ++k) {
        Piece& l = pieces[k - 1];
        Piece& r = pieces[k + 1];
        // Both sides must be non-empty text literals of different lengths: in "'a' = 'ab '" the
        // left becomes 'a  ', padded to width 3.
        if (!pieces[k].comparison || !l.literal || !r.literal || l.literal->size() == r.literal->size()) continue;
        Piece& shorter = l.literal->size() < r.literal->size() ? l : r;
        const qsizetype width = std::max(l.literal->size(), r.literal->size());
        shorter.text = quoteText(shorter.literal->leftJustified(width, QLatin1Char(' ')));
    }
    // column IN (1, 2): the text column is converted, as in a comparison.
    for (size_t k = 1; k + 1 < pieces.size(); ++k) {
        // The list piece is the emitted text of the group, such as "(1, 2)"; it qualifies when it
        // holds only digits, dots, commas, blanks and minus signs, and "()" does not qualify.
        if (pieces[k].text.compare(QLatin1String("in"), Qt::CaseInsensitive) != 0 || pieces[k - 1].type != 'T') continue;
        const QString& list = pieces[k + 1].text;
        if (!list.startsWith(QLatin1Char('(')) || list.contains(QLatin1Char('\'')) || list.startsWith(QLatin1String("(SELECT")))
            continue;
        bool numbers = list.size() > 2;
        for (QChar c : list.mid(1, list.size() - 2))
            if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('-')))
                numbers = false;
        if (numbers) pieces[k - 1].text = QStringLiteral("kv_to_number(") + pieces[k - 1].text + QLatin1Char(')');
    }
    // A scalar subquery compared with a value gives one row at most.
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (!pieces[k].subquery) continue;
        const bool compared = (k > 0 && pieces[k - 1].comparison) || (k + 1 < pieces.size() && pieces[k + 1].comparison);
        // The subquery is compared as a scalar, so it is wrapped by singleRow.
        if (compared) pieces[k].text = singleRow(pieces[k].text);
    }
    QString out;
    for (const Piece& p : pieces) {
        const QString& s = p.text;
        if (s.isEmpty()) continue;
        if (!out.isEmpty()) {
            const QChar last = out.back();
            const QChar first = s.front();
            // No blank goes after "(" or "." or before ")", "," or ".", so the pieces "a", ",",
            // "b" join as "a, b".
            const bool tight = last == QLatin1Char('(') || last == QLatin1Char('.') || first == QLatin1Char(')')
                || first == QLatin1Char(',') || first == QLatin1Char('.');
            if (!tight) out += QLatin1Char(' ');
        }
        out += s;
    }
    // A type is reported only when the whole expression is one piece; "a = 1" reports '?'.
    if (lastType_) *lastType_ = pieces.size() == 1 ? pieces.front().type : '?';
    return out;
}

// Gives 'N', 'T', 'D' or '?' (unknown) for the primary spanning b to e, used for Oracle's implicit
// conversions.
char Translator::primaryType(const Nodes& n, size_t b, size_t e)
{
    const Node& x = n[b];
    if (x.group) return '?';
    switch (x.tok.kind) {
    case Token::Number: return 'N';
    // An empty literal is emitted as NULL, so it has no type.
    case Token::String: return x.tok.text.isEmpty() ? '?' : 'T';
    case Token::Word: break;
    case Token::QuotedIdent: break;
    default: return '?';
    }
    if (x.isWord("sysdate")) return 'D';
    if (x.isWord("date") && e == b + 2) return 'D';
    // A call to an unqualified function is typed from fixed lists of names; calls to other
    // functions give '?'.
    if (e > b + 1 && n[e - 1].group) {
        static const char* numbers[] = {"to_number", "abs", "floor", "ceil", "mod", "sign", "power", "length",
                                        "lengthb", "instr", "count", "sum", "avg", "months_between", "ascii",
                                        "sqrt"};
        static const char* texts[] = {"to_char", "substr", "upper", "lower", "ltrim", "rtrim", "trim", "replace",
                                      "lpad", "rpad", "concat", "chr"};
        static const char* dates[] = {"to_date", "add_months", "last_day"};
        static const char* likeFirst[] = {"trunc", "round", "nvl", "greatest", "least"};
        if (e == b + 2) {
            // These functions take the type of their first argument when that argument is one
            // primary: nvl(sal, 0) has sal's column type.
            for (const char* f : likeFirst) {
                if (!x.isWord(f)) continue;
                const std::vector<Nodes> args = splitCommas(n[e - 1].kids());
                if (args.empty() || args.front().empty()) return '?';
                const Nodes& a = args.front();
                const size_t end = primaryEnd(a, 0, a.size());
                return end == a.size() ? primaryType(a, 0, end) : '?';
            }
        }
        if (e == b + 2) {
            for (const char* f : numbers) if (x.isWord(f)) return 'N';
            for (const char* f : texts) if (x.isWord(f)) return 'T';
            for (const char* f : dates) if (x.isWord(f)) return 'D';
        }
        return '?';
    }
    // A column: its declared type.
    QString qualifier, name = x.tok.text;
    // Only "name" or "q.name" is looked up as a column; longer dotted names give '?'.
    if (e == b + 3 && n[b + 1].isOp(".")) { qualifier = x.tok.text; name = n[b + 2].tok.text; }
    else if (e != b + 1) return '?';
    if (const ColumnInfo* c = findColumn(qualifier, name)) {
        const DeclaredType t = parseDeclaredType(c->declaredType);
        // A declared type of kind 'X' counts as unknown.
        return t.kind == 'X' ? '?' : t.kind;
    }
    return '?';
}

std::vector<ColumnInfo> Translator::columnsOf(const QString& table)
{
    if (!schema_) return {};
    const QString key = table.toLower();
    auto it = columnCache_.find(key);
    // Columns are fetched from schema_ once per lowercased table name; the vector is returned by
    // value.
    if (it == columnCache_.end()) it = columnCache_.emplace(key, schema_->columns(table)).first;
    return it->second;
}

const ColumnInfo* Translator::findColumn(const QString& qualifier, const QString& name)
{
    if (!schema_) return nullptr;
    const QString q = qualifier.toLower(), c = name.toLower();
    // Scopes are searched from the innermost out. With a qualifier, only the matching alias is
    // looked at, and a miss there ends the search without trying outer scopes. Without one, the
    // first table whose columns include the name wins.
    for (auto level = scopes_.rbegin(); level != scopes_.rend(); ++level) {
        for (const auto& [alias, table] : *level) {
            if (!q.isEmpty() && alias != q) continue;
            // Called only to fill the cache, so that the lookup on the next line finds the entry.
            columnsOf(table);
            for (const ColumnInfo& col : columnCache_[table.toLower()])
                if (col.name.toLower() == c) return &col;
            if (!q.isEmpty()) return nullptr;
        }
    }
    return nullptr;
}

QString Translator::emitToken(const Node& n, Ctx ctx)
{
    // A group is emitted as a parenthesised expression; subqueries that reach emitPrimary are
    // translated as queries instead.
    if (n.group) return QLatin1Char('(') + expr(n.kids(), ctx) + QLatin1Char(')');
    switch (n.tok.kind) {
    case Token::OuterMark:
        unsupported(QStringLiteral("the outer-join marker (+) outside the WHERE clause of a query"));
    case Token::Op:
        if (n.tok.text == QLatin1String(";")) unsupported(QStringLiteral("';'"));
        if (n.tok.text == QLatin1String("/") || n.tok.text == QLatin1String("*") || n.tok.text == QLatin1String("+")
            || n.tok.text == QLatin1String("-"))
            return n.tok.text;
        return n.tok.text;
    case Token::Word:
        // PRIOR is handled in expr only when priorAlias_ is set, so any PRIOR reaching here is
        // outside CONNECT BY.
        if (n.tok.isWord("prior")) unsupported(QStringLiteral("PRIOR outside CONNECT BY"));
        return n.tok.text;
    default:
        // Literals, parameters and quoted names go through emitPrimary as a one-node primary.
        return emitPrimary(Nodes{n}, 0, 1, ctx);
    }
}

QString Translator::emitPrimary(const Nodes& n, size_t b, size_t e, Ctx ctx)
{
    const Node& x = n[b];
    if (x.group) {
        if (isSubquery(x)) return QLatin1Char('(') + translateQuery(x.kids()) + QLatin1Char(')');
        return QLatin1Char('(') + expr(x.kids(), ctx) + QLatin1Char(')');
    }
    switch (x.tok.kind) {
    case Token::String:
        // Oracle treats '' as NULL, so an empty literal is written as NULL.
        return x.tok.text.isEmpty() ? QStringLiteral("NULL") : quoteText(x.tok.text);
    case Token::Number:
        return x.tok.text;
    case Token::Param:
        return x.tok.text;
    case Token::QuotedIdent:
        break;
    default:
        if (x.isWord("case")) {
            Ctx inner = ctx;
            // The range skips CASE and END, and WHEN, THEN and ELSE pass through as keyword
            // pieces.
            return QStringLiteral("CASE ") + expr(n, b + 1, e - 1, inner) + QStringLiteral(" END");
        }
        break;
    }
    // Names: [q.]name, function calls, pseudo-columns.
    size_t i = b;
    QString name;
    // Parts are joined with dots, quoted names keep their double quotes, and a dot is consumed
    // only when a part follows it.
    for (;;) {
        const Node& part = n[i];
        if (part.isKind(Token::QuotedIdent)) name += QLatin1Char('"') + part.tok.text + QLatin1Char('"');
        else name += part.tok.text;
        ++i;
        if (i + 1 < e && n[i].isOp(".")) { name += QLatin1Char('.'); ++i; continue; }
        break;
    }
    if (i < e && n[i].isKind(Token::OuterMark))
        unsupported(QStringLiteral("the outer-join marker (+) here (only in WHERE conditions joined by AND)"));
    // Only one unquoted word counts as a possible function name or pseudo-column.
    const bool single = (i == b + 1) && x.isKind(Token::Word);
    if (i < e && n[i].group) {
        // A qualified call keeps its name and gets no NVL, DECODE or TRIM handling.
        if (!single) return name + emitArgs(n[i], ctx);   // schema.function(…)
        return emitCall(name, n[i], ctx);
    }
    if (single) {
        if (x.isWord("sysdate")) return QStringLiteral("kv_sysdate()");
        if (x.isWord("date") && i < e && n[i].isKind(Token::String)) {
            // DATE 'yyyy-mm-dd' (ANSI date literal)
            return QStringLiteral("to_date(%1, 'YYYY-MM-DD')").arg(quoteText(n[i].tok.text));
        }
        if (x.isWord("user")) return QStringLiteral("kv_user()");
        if (x.isWord("rownum")) {
            if (!ctx.allowRownum)
                unsupported(QStringLiteral("ROWNUM in a condition other than ROWNUM compared with a number"));
            // ROWNUM becomes a row number over the result, which is allowed only where
            // ctx.allowRownum is set.
            return QStringLiteral("row_number() OVER ()");
        }
        if (x.isWord("level") && !levelExpr_.isEmpty()) return levelExpr_;
        // When qualifyBare_ is set, every other bare unreserved name is prefixed with it, as in
        // "id" becoming qualifyBare_.id.
        if (!qualifyBare_.isEmpty() && !isReserved(x) && !x.isWord("level") && !x.isWord("rownum")
            && !x.isWord("user") && !x.isWord("date"))
            return qualifyBare_ + QLatin1Char('.') + name;
        // Pseudo-columns with no translation here are refused rather than passed through as column
        // names.
        if (x.isWord("level") || x.isWord("prior") || x.isWord("connect_by_isleaf") || x.isWord("rowid")
            || x.isWord("systimestamp") || x.isWord("uid"))
            unsupported(x.tok.text.toUpper());
    }
    return name;
}

QString Translator::emitArgs(const Node& args, Ctx ctx)
{
    // A subquery as the only argument, as in EXISTS(SELECT ...), is translated as a query.
    if (isSubquery(args)) return QLatin1Char('(') + translateQuery(args.kids()) + QLatin1Char(')');
    return QLatin1Char('(') + expr(args.kids(), ctx) + QLatin1Char(')');
}

QString Translator::typedExpr(const Nodes& n, Ctx ctx, char* type)
{
    // The caller's lastType_ target is saved and restored, so a nested typedExpr inside expr does
    // not leave it pointing at a local.
    char* outer = lastType_;
    *type = '?';
    lastType_ = type;
    QString out = expr(n, ctx);
    lastType_ = outer;
    return out;
}

// NVL and DECODE give the type of their first result argument: the other
// results are converted to it (ORA-01722 for a text that is no number).
QString Translator::emitTypedChoice(const QString& name, const Node& args, Ctx ctx, bool decode)
{
    // Each argument is translated with its own type. An empty argument, as in NVL(a, ), is
    // refused.
    const std::vector<Nodes> parts = splitCommas(args.kids());
    QStringList texts;
    std::vector<char> types;
    for (const Nodes& p : parts) {
        if (p.empty()) refuse(QStringLiteral("ORA-00936: missing expression"));
        char t = '?';
        texts << typedExpr(p, ctx, &t);
        types.push_back(t);
    }
    // NVL(a, b): results a, b.  DECODE(e, s1, r1, …, [default]): results r1, r2, …, default.
    std::vector<size_t> results;
    // DECODE(e, s1, r1, s2, r2, d) has 6 parts: indices 2 and 4, then 5 because the count is even.
    // NVL(a, b) gives 0 and 1.
    for (size_t i = decode ? 2 : 0; i < parts.size(); i += decode ? 2 : 1) results.push_back(i);
    if (decode && parts.size() % 2 == 0) results.push_back(parts.size() - 1);
    if (!results.empty()) {
        const char want = types[results.front()];
        for (size_t k = 1; k < results.size(); ++k) {
            const size_t i = results[k];
            // The first result's type wins: a text result becomes a number, or a number becomes
            // text; other pairs stay as they are.
            if (want == 'N' && types[i] == 'T') texts[int(i)] = QStringLiteral("kv_to_number(") + texts[int(i)] + QLatin1Char(')');
            else if (want == 'T' && types[i] == 'N') texts[int(i)] = QStringLiteral("to_char(") + texts[int(i)] + QLatin1Char(')');
        }
        // The whole call reports the first result's type to whoever captures it through typedExpr.
        if (lastType_) *lastType_ = want;
    }
    return name + QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString Translator::emitCall(const QString& name, const Node& args, Ctx ctx)
{
    // DECODE is flagged to typedChoice so that only its result positions are converted.
    if (equalsWord(name, "nvl") || equalsWord(name, "decode"))
        return emitTypedChoice(name, args, ctx, equalsWord(name, "decode"));
    static const char* unsupportedFns[] = {
        "listagg", "sys_connect_by_path", "connect_by_root", "initcap",
        "to_timestamp", "numtodsinterval", "regexp_like", "regexp_substr",
        "regexp_replace", "regexp_instr", "translate", "lengthb", "substrb",
        "instrb", "sys_guid", "userenv", "sys_context", "dump", "vsize", "ratio_to_report",
        "rank", "dense_rank", "row_number", "lag", "lead", "extract", "cast", "new_time",
        "convert", "soundex", "to_clob", "to_nchar", "empty_clob", "next_day"};
    for (const char* f : unsupportedFns)
        if (equalsWord(name, f)) unsupported(QStringLiteral("the Oracle function %1").arg(name.toUpper()));
    if (equalsWord(name, "trim")) {
        // TRIM([LEADING|TRAILING|BOTH] [c] FROM x)
        const Nodes& k = args.kids();
        size_t from = 0;
        while (from < k.size() && !k[from].isWord("from")) ++from;
        // Without FROM, as in TRIM(x), the call falls through and is passed on unchanged.
        if (from < k.size()) {
            size_t p = 0;
            QString mode = QStringLiteral("B");
            if (p < from && k[p].isWord("leading")) { mode = QStringLiteral("L"); ++p; }
            else if (p < from && k[p].isWord("trailing")) { mode = QStringLiteral("T"); ++p; }
            else if (p < from && k[p].isWord("both")) ++p;
            // When no set is given, the blank ' ' is trimmed. TRIM(LEADING '0' FROM code) becomes
            // kv_trim(code, 'L', '0').
            const QString set = p < from ? expr(Nodes(k.begin() + long(p), k.begin() + long(from)), ctx)
                                         : QStringLiteral("' '");
            // FROM must be followed by the expression to trim.
            if (from + 1 >= k.size()) refuse(QStringLiteral("ORA-00936: missing expression (TRIM … FROM)"));
            return QStringLiteral("kv_trim(%1, '%2', %3)")
                .arg(expr(Nodes(k.begin() + long(from) + 1, k.end()), ctx), mode, set);
        }
    }
    if (equalsWord(name, "wm_concat")) {
        if (splitCommas(args.kids()).size() != 1) refuse(QStringLiteral("ORA-00909: invalid number of arguments (WM_CONCAT)"));
        // The values joined as Oracle writes them (a number 0.5 as ".5").
        const Nodes& k = args.kids();
        // With DISTINCT the argument is passed as written, without to_char.
        if (!k.empty() && k.front().isWord("distinct"))
            return QStringLiteral("group_concat(") + expr(k, ctx) + QStringLiteral(", ',')");
        return QStringLiteral("group_concat(to_char(") + expr(k, ctx) + QStringLiteral("), ',')");
    }
    // Any other function keeps its name and gets translated arguments.
    return name + emitArgs(args, ctx);
}


}  // namespace kv::oracle::detail
