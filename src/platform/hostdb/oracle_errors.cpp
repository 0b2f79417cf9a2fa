// Oracle's errors where SQLite would answer: a column beside an aggregate
// that is not grouped (ORA-00937 without GROUP BY, ORA-00979 with it), and
// SELECT DISTINCT ordered by something not selected (ORA-01791).  The
// checks work on the written text, as Oracle's parser does.
#include "platform/hostdb/oracle_translator_p.h"

namespace kv::oracle::detail {

namespace {

// Compact text of an expression for comparing two of them (case and
// blanks ignored).
QString keyOf(const Nodes& n)
{
    // Each token is written followed by one blank, groups in parentheses by recursion, text
    // literals quoted with their case kept and everything else lowercased, so "T.Name" and "t .
    // name" both give "t . name " and "F(a)" gives "f (a ) ".
    QString out;
    for (const Node& x : n) {
        if (x.group) out += QLatin1Char('(') + keyOf(x.kids()) + QLatin1Char(')');
        else out += x.tok.kind == Token::String ? QLatin1Char('\'') + x.tok.text + QLatin1Char('\'')
                                                : x.tok.text.toLower();
        out += QLatin1Char(' ');
    }
    return out;
}

bool isAggregateName(const Node& n)
{
    for (const char* a : kAggregates)
        if (n.isWord(a)) return true;
    return false;
}

// Words that look like bare names but are values rather than columns, so they never need grouping.
const char* const kPseudo[] = {"sysdate", "user", "rownum", "level", "null", "date", "uid", "systimestamp"};

// Column references outside aggregate calls and subqueries: "name" or
// "q.name", as written.
void columnsOutsideAggregates(const Nodes& n, std::vector<std::pair<QString, QString>>& out)
{
    // Collects pairs of (qualifier, name), lowercased, with an empty qualifier for a bare name:
    // "q.Name" gives ("q", "name") and "name" gives ("", "name").
    for (size_t i = 0; i < n.size(); ++i) {
        const Node& x = n[i];
        if (x.group) {
            // A subquery's columns belong to its own query block, so only plain parenthesised
            // expressions are searched.
            if (!isSubquery(x)) columnsOutsideAggregates(x.kids(), out);
            continue;
        }
        if (!(x.isKind(Token::Word) || x.isKind(Token::QuotedIdent)) || isReserved(x)) continue;
        // A name right after a dot is the tail of a longer dotted name such as a.b.c, whose head
        // was already taken as a qualified column.
        if (i > 0 && n[i - 1].isOp(".")) continue;
        if (i + 1 < n.size() && n[i + 1].group) {          // a function call
            // Skipping the group leaves an aggregate's argument unchecked; for any other function
            // the group is left for the next step, so the columns inside upper(name) are still
            // collected.
            if (isAggregateName(x)) ++i;                   // its argument is aggregated
            continue;
        }
        bool pseudo = false;
        for (const char* p : kPseudo) pseudo = pseudo || x.isWord(p);
        if (pseudo) continue;
        if (i + 2 < n.size() && n[i + 1].isOp(".")) {
            // "q.*" names no single column.
            if (n[i + 2].isOp("*")) continue;
            // Moving to the function name lets the loop's increment pass over its argument group
            // too, so a schema-qualified call's arguments are not searched.
            if (i + 3 < n.size() && n[i + 3].group) { i += 3; continue; }   // schema.function(…)
            out.emplace_back(x.tok.text.toLower(), n[i + 2].tok.text.toLower());
            i += 2;
            continue;
        }
        out.emplace_back(QString(), x.tok.text.toLower());
    }
}

}  // namespace

void Translator::checkGrouping(const Block& b)
{
    const bool aggregate = containsAggregate(b.items);
    if (b.groupBy.empty() && !aggregate) return;
    // Any OVER anywhere in the select list skips the whole check, even when a plain aggregate
    // stands beside the analytic call.
    if (containsWordDeep(b.items, "over")) return;   // analytic functions are no aggregates
    std::set<QString> groupKeys, groupColumns;
    for (const Nodes& g : splitCommas(b.groupBy)) {
        groupKeys.insert(keyOf(g));
        // Bare names and the last part of "q.name" are both kept, so a column grouped as "t.a"
        // matches a bare "a" in the list and the reverse.
        if (g.size() == 1) groupColumns.insert(g[0].tok.text.toLower());
        if (g.size() == 3 && g[1].isOp(".")) groupColumns.insert(g[2].tok.text.toLower());
    }
    for (const SelectItem& it : parseItems(b.items)) {
        // An item written exactly like a GROUP BY expression, such as "a + b" grouped by "a+b", is
        // accepted whole.
        if (groupKeys.count(keyOf(it.expr))) continue;
        std::vector<std::pair<QString, QString>> cols;
        columnsOutsideAggregates(it.expr, cols);
        for (const auto& [qualifier, name] : cols) {
            // The key is rebuilt in keyOf's form ("name " or "q . name ") to find a column grouped
            // exactly as written.
            if (groupKeys.count(qualifier.isEmpty() ? name + QLatin1Char(' ')
                                                    : qualifier + QStringLiteral(" . ") + name + QLatin1Char(' ')))
                continue;
            if (groupColumns.count(name)) continue;
            // With no GROUP BY the aggregate makes the query one group, which Oracle reports as
            // ORA-00937 rather than ORA-00979.
            if (b.groupBy.empty())
                refuse(QStringLiteral("ORA-00937: not a single-group group function"));
            refuse(QStringLiteral("ORA-00979: not a GROUP BY expression"));
        }
    }
}

void Translator::checkDistinctOrder(const Block& b)
{
    if (b.quantifier != QLatin1String("DISTINCT") || b.orderBy.empty()) return;
    std::set<QString> selected;
    for (const SelectItem& it : parseItems(b.items)) {
        // Each item is known by its whole expression, by its alias with any double quotes removed,
        // and by its last name, so "ORDER BY name" matches the item "t.name".
        selected.insert(keyOf(it.expr));
        if (!it.alias.isEmpty()) {
            QString alias = it.alias;
            if (alias.startsWith(QLatin1Char('"'))) alias = alias.mid(1, alias.size() - 2);
            selected.insert(alias.toLower() + QLatin1Char(' '));
        }
        // This reads the last node of the item's expression and assumes the expression is not
        // empty.
        const Node& last = it.expr.back();
        if (last.isKind(Token::Word) || last.isKind(Token::QuotedIdent)) selected.insert(last.tok.text.toLower() + QLatin1Char(' '));
        if (it.expr.back().isOp("*")) return;   // every column is selected
    }
    for (Nodes term : splitCommas(b.orderBy)) {
        // Trailing ASC, DESC, NULLS FIRST and NULLS LAST are dropped from the end, so "x DESC
        // NULLS LAST" is compared as "x".
        while (!term.empty() && (term.back().isWord("asc") || term.back().isWord("desc") || term.back().isWord("first")
                                 || term.back().isWord("last") || term.back().isWord("nulls")))
            term.pop_back();
        // "ORDER BY 2" refers to a select-list position and so is always a selected expression.
        if (term.size() == 1 && term[0].isKind(Token::Number)) continue;   // a position
        if (selected.count(keyOf(term))) continue;
        // "t.name" is accepted when "name" was selected under any qualifier or as an alias.
        if (term.size() == 3 && term[1].isOp(".") && selected.count(term[2].tok.text.toLower() + QLatin1Char(' ')))
            continue;
        refuse(QStringLiteral("ORA-01791: not a SELECTed expression"));
    }
}

}  // namespace kv::oracle::detail
