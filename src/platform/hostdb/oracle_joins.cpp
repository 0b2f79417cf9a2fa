// Oracle's outer-join marker "(+)": finding the marked predicates of a
// WHERE clause (they become LEFT JOIN … ON) and Oracle's refusals of
// markers it does not allow (ORA-01468, ORA-01719); the ROWNUM filters.
#include "platform/hostdb/oracle_translator_p.h"

#include <climits>
#include <cmath>

namespace kv::oracle::detail {





// The table names or aliases a condition qualifies columns with ("A" of A.x).
void collectQualifiers(const Nodes& n, std::set<QString>& out)
{
    for (size_t i = 0; i < n.size(); ++i) {
        if (n[i].group) {
            if (!isSubquery(n[i])) collectQualifiers(n[i].kids(), out);
            continue;
        }
        const bool name = n[i].isKind(Token::Word) || n[i].isKind(Token::QuotedIdent);
        if (name && i + 1 < n.size() && n[i + 1].isOp(".") && (i == 0 || !n[i - 1].isOp(".")))
            out.insert(lowerKey(n[i].tok.text));
    }
}

bool containsMark(const Nodes& n)
{
    for (const Node& x : n) {
        if (x.isKind(Token::OuterMark)) return true;
        if (x.group && !isSubquery(x) && containsMark(x.kids())) return true;
    }
    return false;
}

// Examines one WHERE conjunct for "(+)"; returns true and fills `m` when it
// carries markers.  Removes the markers from `c`.
bool takeOuterMarks(Nodes& c, Marked& m)
{
    if (!containsMark(c)) return false;
    for (const Node& x : c) {
        if (x.group && !isSubquery(x) && containsMark(x.kids()))
            refuse(QStringLiteral("ORA-01719: outer join operator (+) not allowed in operand of OR or IN"));
        if (x.isWord("or") || x.isWord("in"))
            refuse(QStringLiteral("ORA-01719: outer join operator (+) not allowed in operand of OR or IN"));
    }
    std::set<QString> marked;
    Nodes kept;
    for (size_t i = 0; i < c.size(); ++i) {
        if (!c[i].isKind(Token::OuterMark)) { kept.push_back(c[i]); continue; }
        if (i < 3 || !c[i - 2].isOp(".") || !(c[i - 3].isKind(Token::Word) || c[i - 3].isKind(Token::QuotedIdent)))
            unsupported(QStringLiteral("the outer-join marker (+) on a column without its table's name or alias"));
        marked.insert(lowerKey(c[i - 3].tok.text));
    }
    if (marked.size() > 1)
        refuse(QStringLiteral("ORA-01468: a predicate may reference only one outer-joined table"));
    c = std::move(kept);
    m.table = *marked.begin();
    collectQualifiers(c, m.refs);
    m.refs.erase(m.table);
    return true;
}

bool isRownumFilter(const Nodes& c, long long* limit)
{
    // rownum < n, rownum <= n, rownum = n, rownum > n, rownum >= n, and the
    // same written the other way round.  ROWNUM numbers the rows that pass,
    // so "= n" and "> n" pass a row only when the first one passes:
    // ROWNUM = 1 is the first row, ROWNUM = 2 or ROWNUM > 1 no row at all.
    if (c.size() != 3 || c[1].group) return false;
    const Node* num = nullptr;
    QString op = c[1].tok.text;
    if (c[0].isWord("rownum") && c[2].isKind(Token::Number)) {
        num = &c[2];
    } else if (c[2].isWord("rownum") && c[0].isKind(Token::Number)) {
        num = &c[0];
        if (op == QLatin1String(">")) op = QStringLiteral("<");
        else if (op == QLatin1String(">=")) op = QStringLiteral("<=");
        else if (op == QLatin1String("<")) op = QStringLiteral(">");
        else if (op == QLatin1String("<=")) op = QStringLiteral(">=");
    }
    if (!num) return false;
    bool ok = false;
    const double v = num->tok.text.toDouble(&ok);
    if (!ok) return false;
    long long n;
    if (op == QLatin1String("<")) n = (long long)std::ceil(v) - 1;
    else if (op == QLatin1String("<=")) n = (long long)std::floor(v);
    else if (op == QLatin1String("=")) n = v == 1 ? 1 : 0;
    else if (op == QLatin1String(">")) n = v < 1 ? kNoRownumLimit : 0;
    else if (op == QLatin1String(">=")) n = v <= 1 ? kNoRownumLimit : 0;
    else return false;
    *limit = std::max(0LL, n);
    return true;
}

bool containsWordDeep(const Nodes& n, const char* w)
{
    for (const Node& x : n) {
        if (x.isWord(w)) return true;
        if (x.group && !isSubquery(x) && containsWordDeep(x.kids(), w)) return true;
    }
    return false;
}

// The names a block's FROM list brings into scope, for the declared types.

}  // namespace kv::oracle::detail
