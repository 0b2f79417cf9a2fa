#include "platform/hostdb/oracle_translator_p.h"

#include "platform/core/error.h"
#include "platform/hostdb/oracle_tokenizer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

// The translator works on a tree of tokens: every parenthesised part is one
// group node.  A query is split into its blocks (set operators) and each
// block into its clauses; expressions are rewritten primary by primary.
// This file holds the statements, blocks and clauses; the families of
// rewrites have their own files (expressions with arithmetic, dates and
// conversions; outer joins; hierarchies; Oracle's errors).
//
// Rewrites (each one keeps Oracle's result):
//   ''                      -> NULL
//   a + b, a - b, a * b, a / b -> kv_add/kv_sub/kv_mul/kv_div(a, b)
//                              (exact decimals; a DATE operand: date arithmetic)
//   a || b || c             -> kv_concat(a, b, c)      (NULL operands ignored)
//   text = number           -> kv_to_number(text) = number (ORA-01722)
//   sysdate, DATE 'y-m-d'   -> kv_sysdate(), to_date('y-m-d', 'YYYY-MM-DD')
//   user                    -> kv_user()
//   wm_concat(x)            -> group_concat(x, ',')
//   rownum (select list)    -> row_number() OVER ()
//   rownum < n, = 1 (WHERE) -> LIMIT n-1, LIMIT 1 (= 2, > 1: LIMIT 0)
//   ORDER BY t [ASC|DESC]   -> t COLLATE kv_gbk ASC NULLS LAST / DESC NULLS FIRST
//   MINUS                   -> EXCEPT
//   (+) outer joins         -> LEFT JOIN … ON <marked predicates>
//   START WITH/CONNECT BY   -> WITH RECURSIVE walk in pre-order
//   HAVING before GROUP BY  -> clauses emitted in SQLite's order
//   INSERT / UPDATE values  -> kv_store(value, the column's declared type)
//   scalar subquery         -> kv_single(<its row count>, <it>) (ORA-01427)
//   UPDATE t y SET y.c=…    -> UPDATE t AS y SET c=…
//   DELETE FROM t x …       -> DELETE FROM t AS x …
// The remaining Oracle functions (NVL, DECODE, TO_CHAR, TO_DATE, SUBSTR, LIKE,
// UPPER, MOD, FLOOR, SUM, AVG, LTRIM …) are registered by registerFunctions().

namespace kv::oracle::detail {

// --- statement level --------------------------------------------------------

Translated Translator::run(const QString& sql)
{
    std::vector<Token> toks = tokenize(sql);
    // Markers are numbered in the order of the text ("?1", "?2", …): the
    // rewrites move clauses (outer-join predicates into ON, START WITH into
    // the walk, HAVING after GROUP BY), and the n-th value must still bind
    // to the n-th marker written.
    for (Token& t : toks)
        if (t.kind == Token::Param) t.text = QStringLiteral("?%1").arg(++markers_);
    for (const Token& t : toks)
        if (t.isOp(";"))
            refuse(QStringLiteral("The embedded host database does not support ';' in a statement "
                                  "(one statement per text)"));
    Nodes nodes = buildTree(toks);
    if (nodes.empty()) refuse(QStringLiteral("Empty statement"));

    Translated out;
    const Node& first = nodes.front();
    static const char* ddl[] = {"create", "alter", "drop", "grant", "revoke", "truncate",
                                "rename", "comment", "audit", "noaudit", "merge",
                                "savepoint", "begin", "declare", "call", "exec", "execute"};
    for (const char* w : ddl)
        if (first.isWord(w))
            unsupported(QStringLiteral("the statement %1 (DDL, DCL and PL/SQL are not run as SQL)")
                            .arg(first.tok.text.toUpper()));

    if (first.isWord("lock")) return translateLock(nodes);
    if (first.isWord("commit") || first.isWord("rollback")) {
        const bool commit = first.isWord("commit");
        const bool work = nodes.size() == 2 && nodes[1].isWord("work");
        if (nodes.size() != 1 && !work)
            unsupported(QStringLiteral("%1 with options").arg(first.tok.text.toUpper()));
        out.kind = commit ? StatementKind::Commit : StatementKind::Rollback;
        out.sql = commit ? "COMMIT" : "ROLLBACK";
        return out;
    }
    QString text;
    if (first.isWord("select")) {
        out.kind = StatementKind::Select;
        text = translateQuery(nodes);
    } else if (isSubquery(first) && nodes.size() == 1) {
        out.kind = StatementKind::Select;
        text = translateQuery(first.kids());
    } else if (isSubquery(first) || first.isWord("with")) {
        out.kind = StatementKind::Select;
        text = translateQuery(nodes);
    } else if (first.isWord("insert")) {
        out.kind = StatementKind::Insert;
        text = translateInsert(nodes);
    } else if (first.isWord("update")) {
        out.kind = StatementKind::Update;
        text = translateUpdate(nodes);
    } else if (first.isWord("delete")) {
        out.kind = StatementKind::Delete;
        text = translateDelete(nodes);
    } else {
        refuse(QStringLiteral("Unknown statement type \"%1\"").arg(first.tok.text));
    }
    out.sql = text.toStdString();
    out.markerCount = markers_;
    if (out.kind == StatementKind::Select) {
        // FOR UPDATE … NOWAIT at the end of the query.
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            if (nodes[i].isWord("for") && nodes[i + 1].isWord("update"))
                out.noWait = std::any_of(nodes.begin() + long(i) + 2, nodes.end(),
                                         [](const Node& n) { return n.isWord("nowait"); });
        Nodes q = first.group ? first.kids() : nodes;
        while (const size_t start = withClause(q, nullptr)) q = Nodes(q.begin() + long(start), q.end());
        if (!q.empty() && isSubquery(q.front())) q = q.front().kids();
        int position = 0;
        bool positionsKnown = true;
        for (const SelectItem& it : parseItems(parseQuery(q).blocks.front().items)) {
            const Nodes& e = it.expr;
            if (e.empty() || e.back().isOp("*")) positionsKnown = false;
            if (positionsKnown && isTextExpr(e)) out.textColumns.push_back(position);
            ++position;
            if (!isDateExpr(it.expr)) continue;
            const QString name = !it.alias.isEmpty() ? it.alias : oracleHeading(it.expr);
            out.dateColumns.push_back(name.toStdString());
        }
    }
    return out;
}

// LOCK TABLE t [, t …] IN <mode> MODE [NOWAIT | WAIT n].  The engine has
// one writer: every mode is its write lock, taken with the transaction (the
// connection does that); the SQL only reads nothing from each table.
Translated Translator::translateLock(const Nodes& nodes)
{
    Translated out;
    out.kind = StatementKind::Lock;
    size_t i = 1;
    if (i >= nodes.size() || !nodes[i].isWord("table")) refuse(QStringLiteral("ORA-00905: missing keyword"));
    ++i;
    QStringList tables;
    for (;;) {
        if (i >= nodes.size() || !(nodes[i].isKind(Token::Word) || nodes[i].isKind(Token::QuotedIdent)))
            refuse(QStringLiteral("ORA-00903: invalid table name"));
        QString t = nodes[i].tok.text;
        ++i;
        while (i + 1 < nodes.size() && nodes[i].isOp(".")) {
            t += QLatin1Char('.') + nodes[i + 1].tok.text;
            i += 2;
        }
        tables << t;
        if (i < nodes.size() && nodes[i].isOp(",")) {
            ++i;
            continue;
        }
        break;
    }
    if (i >= nodes.size() || !nodes[i].isWord("in")) refuse(QStringLiteral("ORA-00969: missing IN keyword"));
    ++i;
    static const char* modeWords[] = {"row", "share", "exclusive", "update"};
    const size_t modeStart = i;
    while (i < nodes.size() && std::any_of(std::begin(modeWords), std::end(modeWords),
                                           [&](const char* w) { return nodes[i].isWord(w); }))
        ++i;
    if (i == modeStart || i >= nodes.size() || !nodes[i].isWord("mode"))
        refuse(QStringLiteral("ORA-01737: valid modes: [ROW] SHARE, [[SHARE] ROW] EXCLUSIVE, SHARE UPDATE"));
    ++i;
    if (i < nodes.size() && nodes[i].isWord("nowait")) {
        out.noWait = true;
        ++i;
    } else if (i + 1 < nodes.size() && nodes[i].isWord("wait") && nodes[i + 1].isKind(Token::Number)) {
        i += 2;
    }
    if (i != nodes.size()) refuse(QStringLiteral("ORA-00933: SQL command not properly ended"));
    QStringList reads;
    for (const QString& t : tables) reads << QStringLiteral("SELECT 1 FROM ") + t + QStringLiteral(" WHERE 0");
    out.sql = reads.join(QStringLiteral(" UNION ALL ")).toStdString();
    return out;
}

Query Translator::parseQuery(const Nodes& nodes)
{
    Query q;
    Nodes cur;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        QString op;
        if (n.isWord("union")) {
            if (i + 1 < nodes.size() && nodes[i + 1].isWord("all")) { op = QStringLiteral("UNION ALL"); ++i; }
            else op = QStringLiteral("UNION");
        } else if (n.isWord("minus") || n.isWord("except")) {
            op = QStringLiteral("EXCEPT");
        } else if (n.isWord("intersect")) {
            op = QStringLiteral("INTERSECT");
        }
        if (!op.isEmpty()) {
            q.blocks.push_back(parseBlock(cur));
            q.ops << op;
            cur.clear();
        } else {
            cur.push_back(n);
        }
    }
    q.blocks.push_back(parseBlock(cur));
    if (q.blocks.size() > 1) {
        q.orderBy = std::move(q.blocks.back().orderBy);
        q.blocks.back().orderBy.clear();
        for (const Block& b : q.blocks)
            if (!b.orderBy.empty())
                refuse(QStringLiteral("SQL syntax error: ORDER BY inside a branch of %1").arg(q.ops.front()));
    }
    return q;
}

Block Translator::parseBlock(const Nodes& nodes)
{
    if (nodes.empty()) refuse(QStringLiteral("SQL syntax error: missing query"));
    if (isSubquery(nodes.front())) {
        // A parenthesised query as a branch of a set operation, possibly
        // followed by the ORDER BY of the whole query.
        Block b;
        b.selectTok = nodes.front().tok;
        b.paren = nodes.front().kids();
        if (nodes.size() > 1) {
            if (nodes.size() < 4 || !nodes[1].isWord("order") || !nodes[2].isWord("by"))
                refuse(QStringLiteral("SQL syntax error near \"%1\" after a parenthesised query").arg(nodes[1].tok.text));
            b.orderBy.assign(nodes.begin() + 3, nodes.end());
        }
        return b;
    }
    if (!nodes.front().isWord("select")) {
        if (nodes.front().group)
            unsupported(QStringLiteral("a parenthesised expression as a query"));
        refuse(QStringLiteral("SQL syntax error near \"%1\": SELECT expected").arg(nodes.front().tok.text));
    }
    Block b;
    b.selectTok = nodes.front().tok;
    size_t i = 1;
    if (i < nodes.size() && (nodes[i].isWord("distinct") || nodes[i].isWord("unique") || nodes[i].isWord("all"))) {
        b.quantifier = nodes[i].isWord("all") ? QStringLiteral("ALL") : QStringLiteral("DISTINCT");
        ++i;
    }
    Nodes* target = &b.items;
    std::set<QString> seen;
    auto clause = [&](const char* name, Nodes* dest) {
        if (seen.count(QLatin1String(name)))
            refuse(QStringLiteral("SQL syntax error: %1 written twice in one query").arg(QLatin1String(name)));
        seen.insert(QLatin1String(name));
        target = dest;
    };
    for (; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        const bool nextBy = i + 1 < nodes.size() && nodes[i + 1].isWord("by");
        const bool nextWith = i + 1 < nodes.size() && nodes[i + 1].isWord("with");
        if (n.isWord("from")) { clause("FROM", &b.from); continue; }
        if (n.isWord("where")) { clause("WHERE", &b.where); b.hasWhere = true; continue; }
        if (n.isWord("start") && nextWith) { clause("START WITH", &b.startWith); ++i; continue; }
        if (n.isWord("connect") && nextBy) { clause("CONNECT BY", &b.connectBy); ++i; continue; }
        if (n.isWord("group") && nextBy) { clause("GROUP BY", &b.groupBy); ++i; continue; }
        if (n.isWord("having")) { clause("HAVING", &b.having); continue; }
        if (n.isWord("order") && nextBy) { clause("ORDER BY", &b.orderBy); ++i; continue; }
        if (n.isWord("for") && i + 1 < nodes.size() && nodes[i + 1].isWord("update")) {
            // The embedded database has one writer: the rows are as good as locked.
            break;
        }
        target->push_back(n);
    }
    if (b.items.empty()) refuse(QStringLiteral("SQL syntax error: empty select list"));
    if (!seen.count(QStringLiteral("FROM")))
        refuse(QStringLiteral("SQL syntax error: FROM keyword not found where expected"));
    if (seen.count(QStringLiteral("START WITH")) && !seen.count(QStringLiteral("CONNECT BY")))
        refuse(QStringLiteral("SQL syntax error: START WITH without CONNECT BY"));
    return b;
}

// WITH name [(columns)] AS (query) [, …] <query>: the index where the main
// query starts (0 without WITH); the factored queries translated into *prefix.
size_t Translator::withClause(const Nodes& nodes, QString* prefix)
{
    if (nodes.empty() || !nodes.front().isWord("with")) return 0;
    QStringList ctes;
    size_t i = 1;
    for (;;) {
        if (i >= nodes.size() || !(nodes[i].isKind(Token::Word) || nodes[i].isKind(Token::QuotedIdent)))
            refuse(QStringLiteral("SQL syntax error: query name expected after WITH"));
        QString cte = nodes[i].tok.text;
        ++i;
        if (i < nodes.size() && nodes[i].group && !isSubquery(nodes[i])) {
            QStringList cols;
            for (const Nodes& c : splitCommas(nodes[i].kids())) {
                if (c.size() != 1) refuse(QStringLiteral("ORA-00904: invalid identifier in the column list of WITH"));
                cols << c.front().tok.text;
            }
            cte += QLatin1Char('(') + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
            ++i;
        }
        if (i + 1 >= nodes.size() || !nodes[i].isWord("as") || !isSubquery(nodes[i + 1]))
            refuse(QStringLiteral("SQL syntax error: AS (query) expected in WITH"));
        if (prefix) cte += QStringLiteral(" AS (") + translateQuery(nodes[i + 1].kids()) + QLatin1Char(')');
        ctes << cte;
        i += 2;
        if (i < nodes.size() && nodes[i].isOp(",")) { ++i; continue; }
        break;
    }
    if (i >= nodes.size()) refuse(QStringLiteral("SQL syntax error: query expected after WITH"));
    if (prefix) *prefix = QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) + QLatin1Char(' ');
    return i;
}

QString Translator::translateQuery(const Nodes& all)
{
    QString with;
    const size_t start = withClause(all, &with);
    if (start > 0) return with + translateQuery(Nodes(all.begin() + long(start), all.end()));
    const Nodes& nodes = all;
    Query q = parseQuery(nodes);
    QStringList parts;
    const bool compound = q.blocks.size() > 1;
    for (size_t i = 0; i < q.blocks.size(); ++i)
        parts << emitBlock(q.blocks[i], compound);
    // The branches of a set operation agree in type column by column.
    for (size_t i = 1; i < q.blocks.size(); ++i) {
        const std::vector<char>& a = q.blocks.front().itemTypes;
        const std::vector<char>& b = q.blocks[i].itemTypes;
        for (size_t c = 0; c < std::min(a.size(), b.size()); ++c) {
            const bool number = a[c] == 'N' || b[c] == 'N';
            const bool other = (a[c] == 'T' || a[c] == 'D') || (b[c] == 'T' || b[c] == 'D');
            if (number && other && a[c] != b[c])
                refuse(QStringLiteral("ORA-01790: expression must have same datatype as corresponding expression"));
        }
    }
    QString out = parts.front();
    for (int i = 1; i < parts.size(); ++i)
        out += QLatin1Char(' ') + q.ops[i - 1] + QLatin1Char(' ') + parts[i];
    if (!q.orderBy.empty()) out += QStringLiteral(" ORDER BY ") + emitOrderBy(q.orderBy);
    return out;
}

// --- select list --------------------------------------------------------------

std::vector<SelectItem> Translator::parseItems(const Nodes& items)
{
    std::vector<SelectItem> out;
    for (Nodes part : splitCommas(items)) {
        if (part.empty()) refuse(QStringLiteral("SQL syntax error: empty item in the select list"));
        SelectItem it;
        if (part.size() >= 2) {
            const Node& last = part.back();
            const Node& prev = part[part.size() - 2];
            const bool nameLike = (last.isKind(Token::Word) && !isReserved(last)) || last.isKind(Token::QuotedIdent);
            if (nameLike && !prev.isOp(".")) {
                const bool prevEndsExpr = prev.group || prev.isWord("as") || prev.isWord("end")
                    || prev.isWord("null") || prev.isKind(Token::String) || prev.isKind(Token::Number)
                    || prev.isKind(Token::Param) || prev.isKind(Token::QuotedIdent)
                    || (prev.isKind(Token::Word) && !isReserved(prev));
                if (prevEndsExpr) {
                    it.alias = last.tok.kind == Token::QuotedIdent
                        ? QLatin1Char('"') + last.tok.text + QLatin1Char('"') : last.tok.text;
                    part.pop_back();
                    if (part.back().isWord("as")) part.pop_back();
                }
            }
        }
        if (part.empty()) refuse(QStringLiteral("SQL syntax error: item without expression"));
        it.expr = std::move(part);
        out.push_back(std::move(it));
    }
    return out;
}

namespace {

// A column of a table or view as written ([q.]name, [q.]*, *): the engine
// names it as Oracle does.
bool isPlainColumn(const Nodes& e)
{
    for (size_t i = 0; i < e.size(); ++i) {
        const Node& n = e[i];
        if (n.group) return false;
        const bool name = n.isKind(Token::Word) || n.isKind(Token::QuotedIdent) || n.isOp("*");
        if (i % 2 == 0 ? !name : !n.isOp(".")) return false;
    }
    return e.size() % 2 == 1;
}

void appendHeading(const Nodes& e, QString& out)
{
    for (const Node& n : e) {
        if (n.group) {
            out += QLatin1Char('(');
            appendHeading(n.kids(), out);
            out += QLatin1Char(')');
            continue;
        }
        switch (n.tok.kind) {
        case Token::String: out += quoteText(n.tok.text); break;
        case Token::QuotedIdent: out += QLatin1Char('"') + n.tok.text + QLatin1Char('"'); break;
        default: out += n.tok.text.toUpper(); break;
        }
    }
}

}  // namespace

QString oracleHeading(const Nodes& e)
{
    QString out;
    appendHeading(e, out);
    return out;
}

QString Translator::emitItems(const Nodes& items, std::vector<char>* types)
{
    QStringList out;
    Ctx ctx;
    ctx.allowRownum = true;
    for (const SelectItem& it : parseItems(items)) {
        char type = '?';
        char* outer = lastType_;
        lastType_ = &type;
        QString e = expr(it.expr, ctx);
        lastType_ = outer;
        if (it.expr.size() == 1 && isSubquery(it.expr.front())) e = singleRow(e);
        if (types) types->push_back(type);
        QString alias = it.alias;
        if (alias.isEmpty() && it.expr.size() == 1 && !it.expr.front().group) {
            // The pseudo-columns keep their Oracle names.
            const Node& n = it.expr.front();
            for (const char* w : {"sysdate", "user", "rownum", "level"})
                if (n.isWord(w)) alias = QString::fromLatin1(w).toUpper();
        }
        if (alias.isEmpty() && !isPlainColumn(it.expr)) {
            // An expression is headed as Oracle heads it, never with the
            // functions it was rewritten into.
            alias = oracleHeading(it.expr);
            alias = QLatin1Char('"') + alias.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        }
        out << (alias.isEmpty() ? e : e + QStringLiteral(" AS ") + alias);
    }
    return out.join(QStringLiteral(", "));
}

// A scalar subquery gives one row at most: ORA-01427 otherwise.
QString Translator::singleRow(const QString& subquery)
{
    return QStringLiteral("kv_single((SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT 2)), %1)").arg(subquery);
}

// --- FROM ---------------------------------------------------------------------

std::vector<FromItem> Translator::parseFrom(const Nodes& from)
{
    std::vector<FromItem> out;
    for (Nodes part : splitCommas(from)) {
        if (part.empty()) refuse(QStringLiteral("SQL syntax error: empty item in the FROM list"));
        FromItem f;
        for (const Node& n : part)
            if (n.isWord("join")) f.ansiJoin = true;
        if (!f.ansiJoin) {
            size_t i = 0;
            if (part[0].group) {
                i = 1;
            } else if (part[0].isKind(Token::Word) || part[0].isKind(Token::QuotedIdent)) {
                f.isTable = true;
                f.tableText = part[0].tok.text;
                f.name = part[0].tok.text;
                i = 1;
                while (i + 1 < part.size() && part[i].isOp(".")) {
                    f.tableText += QLatin1Char('.') + part[i + 1].tok.text;
                    f.name = part[i + 1].tok.text;
                    i += 2;
                }
            } else {
                refuse(QStringLiteral("SQL syntax error in the FROM list near \"%1\"").arg(part[0].tok.text));
            }
            if (i < part.size() && part[i].isWord("as")) ++i;
            if (i < part.size()) {
                if (!(part[i].isKind(Token::Word) || part[i].isKind(Token::QuotedIdent)) || i + 1 != part.size())
                    refuse(QStringLiteral("SQL syntax error in the FROM list near \"%1\"").arg(part[i].tok.text));
                f.name = part[i].tok.text;
                f.alias = part[i].tok.text;
            }
        }
        f.nodes = std::move(part);
        out.push_back(std::move(f));
    }
    return out;
}

QString Translator::emitFromItem(const FromItem& f)
{
    if (f.ansiJoin) return expr(f.nodes);
    QString out = f.isTable ? f.tableText : expr(Nodes{f.nodes.front()});
    if (!f.alias.isEmpty()) out += QStringLiteral(" AS ") + f.alias;
    return out;
}

// --- ORDER BY -----------------------------------------------------------------

QString Translator::emitOrderBy(const Nodes& order)
{
    QStringList terms;
    for (Nodes term : splitCommas(order)) {
        if (term.empty()) refuse(QStringLiteral("SQL syntax error: empty ORDER BY item"));
        QString nulls;
        if (term.size() >= 3 && term[term.size() - 2].isWord("nulls")) {
            nulls = QStringLiteral("NULLS ") + term.back().tok.text.toUpper();
            term.resize(term.size() - 2);
        }
        bool desc = false;
        if (term.back().isWord("desc")) { desc = true; term.pop_back(); }
        else if (term.back().isWord("asc")) { term.pop_back(); }
        if (term.empty()) refuse(QStringLiteral("SQL syntax error: empty ORDER BY item"));
        if (nulls.isEmpty()) nulls = desc ? QStringLiteral("NULLS FIRST") : QStringLiteral("NULLS LAST");
        // Texts order as the host's GBK database orders them (numbers and
        // dates are unaffected by a collation).
        terms << expr(term) + QStringLiteral(" COLLATE kv_gbk") + (desc ? QStringLiteral(" DESC ") : QStringLiteral(" ASC "))
                     + nulls;
    }
    return terms.join(QStringLiteral(", "));
}

QString Translator::emitWhereList(const std::vector<Nodes>& conjuncts)
{
    QStringList out;
    for (const Nodes& c : conjuncts) out << expr(c);
    return out.join(QStringLiteral(" AND "));
}

// --- a query block ------------------------------------------------------------

QString Translator::emitBlock(Block& b, bool inCompound)
{
    if (!b.paren.empty()) {
        QString out = QStringLiteral("SELECT * FROM (") + translateQuery(b.paren) + QLatin1Char(')');
        if (!b.orderBy.empty()) out += QStringLiteral(" ORDER BY ") + emitOrderBy(b.orderBy);
        return out;
    }
    std::vector<FromItem> from = parseFrom(b.from);
    ScopeGuard scope(scopes_, from);
    if (!b.connectBy.empty()) {
        QString h = emitHierarchical(b, from);
        return inCompound ? QStringLiteral("SELECT * FROM (") + h + QLatin1Char(')') : h;
    }

    // WHERE: rownum filter, outer-join predicates, the rest.
    std::vector<Nodes> conjuncts = b.hasWhere ? splitAnd(b.where) : std::vector<Nodes>{};
    if (b.hasWhere && b.where.empty()) refuse(QStringLiteral("SQL syntax error: empty WHERE clause"));
    long long limit = -1;
    std::vector<Nodes> rest;
    std::map<QString, std::vector<Nodes>> onConds;   // outer table -> its predicates
    std::map<QString, std::set<QString>> parents;
    for (Nodes& c : conjuncts) {
        long long n = 0;
        if (isRownumFilter(c, &n)) {
            if (n == kNoRownumLimit) continue;
            limit = limit >= 0 ? std::min(limit, n) : n;
            continue;
        }
        if (containsWordDeep(c, "rownum"))
            unsupported(QStringLiteral("ROWNUM in a condition other than ROWNUM compared with a number"));
        Marked m;
        if (takeOuterMarks(c, m)) {
            onConds[m.table].push_back(std::move(c));
            parents[m.table].insert(m.refs.begin(), m.refs.end());
        } else {
            rest.push_back(std::move(c));
        }
    }

    QString fromText;
    if (onConds.empty()) {
        QStringList parts;
        for (const FromItem& f : from) parts << emitFromItem(f);
        fromText = parts.join(QStringLiteral(", "));
    } else {
        std::map<QString, const FromItem*> byName;
        for (const FromItem& f : from) {
            if (f.ansiJoin) unsupported(QStringLiteral("the outer-join marker (+) together with ANSI JOIN"));
            byName[lowerKey(f.name)] = &f;
        }
        for (const auto& [t, conds] : onConds) {
            (void)conds;
            if (!byName.count(t))
                refuse(QStringLiteral("ORA-00904: \"%1\": invalid identifier (outer-joined table not in the FROM list)").arg(t));
        }
        QStringList inner;
        for (const FromItem& f : from)
            if (!onConds.count(lowerKey(f.name))) inner << emitFromItem(f);
        if (inner.isEmpty())
            refuse(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
        fromText = inner.join(QStringLiteral(", "));
        // Outer tables in dependency order (a table after the outer tables it hangs on),
        // otherwise in FROM-list order.
        std::set<QString> placed;
        for (const FromItem& f : from)
            if (!onConds.count(lowerKey(f.name))) placed.insert(lowerKey(f.name));
        size_t remaining = onConds.size();
        while (remaining > 0) {
            bool progress = false;
            for (const FromItem& f : from) {
                const QString key = lowerKey(f.name);
                if (!onConds.count(key) || placed.count(key)) continue;
                bool ready = true;
                for (const QString& p : parents[key])
                    if (onConds.count(p) && !placed.count(p)) ready = false;
                if (!ready) continue;
                fromText += QStringLiteral(" LEFT JOIN ") + emitFromItem(f) + QStringLiteral(" ON ")
                    + emitWhereList(onConds[key]);
                placed.insert(key);
                --remaining;
                progress = true;
            }
            if (!progress)
                refuse(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
        }
    }

    const bool grouped = !b.groupBy.empty() || !b.having.empty() || containsAggregate(b.items)
        || b.quantifier == QLatin1String("DISTINCT");

    checkGrouping(b);
    checkDistinctOrder(b);
    QString out = QStringLiteral("SELECT ");
    if (!b.quantifier.isEmpty()) out += b.quantifier + QLatin1Char(' ');
    if (!onConds.empty() && b.items.size() == 1 && b.items.front().isOp("*")) {
        // SELECT * over an outer join: the columns in the order of the FROM
        // list as written, not in the order of the joins.
        Nodes expanded;
        for (const FromItem& f : from) {
            if (!expanded.empty()) { Node comma; comma.tok.kind = Token::Op; comma.tok.text = QStringLiteral(","); expanded.push_back(comma); }
            Node name, dot, star;
            name.tok.kind = Token::Word;
            name.tok.text = f.name;
            dot.tok.kind = Token::Op;
            dot.tok.text = QStringLiteral(".");
            star.tok.kind = Token::Op;
            star.tok.text = QStringLiteral("*");
            expanded.insert(expanded.end(), {name, dot, star});
        }
        b.items = expanded;
    }
    out += emitItems(b.items, &b.itemTypes);
    QString whereText = emitWhereList(rest);
    if (limit >= 0 && grouped) {
        // ROWNUM counts the rows before grouping: limit the table's rows first.
        if (from.size() != 1 || !from.front().isTable || !onConds.empty())
            unsupported(QStringLiteral("a ROWNUM filter on a grouped or DISTINCT query over several tables"));
        const FromItem& f = from.front();
        out += QStringLiteral(" FROM (SELECT * FROM ") + emitFromItem(f);
        if (!whereText.isEmpty()) out += QStringLiteral(" WHERE ") + whereText;
        out += QStringLiteral(" LIMIT %1) AS ").arg(limit) + f.name;
        whereText.clear();
    } else {
        out += QStringLiteral(" FROM ") + fromText;
    }
    if (!whereText.isEmpty()) out += QStringLiteral(" WHERE ") + whereText;
    if (!b.groupBy.empty()) out += QStringLiteral(" GROUP BY ") + expr(b.groupBy);
    if (!b.having.empty()) out += QStringLiteral(" HAVING ") + expr(b.having);

    Nodes order = b.orderBy;
    if (order.empty() && !grouped && !inCompound && from.size() == 1 && !from.front().isTable
        && !from.front().ansiJoin && isSubquery(from.front().nodes.front())) {
        // An ORDER BY inside the only inline view is relied upon: repeat it
        // outside when it orders by output names of the view.
        Query inner = parseQuery(from.front().nodes.front().kids());
        const Nodes& io = inner.blocks.size() > 1 ? inner.orderBy : inner.blocks.front().orderBy;
        if (!io.empty()) {
            std::set<QString> names;
            for (const SelectItem& it : parseItems(inner.blocks.front().items)) {
                if (!it.alias.isEmpty()) names.insert(lowerKey(it.alias));
                else if (it.expr.back().isKind(Token::Word)) names.insert(lowerKey(it.expr.back().tok.text));
            }
            bool liftable = true;
            for (const Nodes& term : splitCommas(io)) {
                if (term.empty() || !term.front().isKind(Token::Word) || !names.count(lowerKey(term.front().tok.text))) {
                    liftable = false;
                    break;
                }
                for (size_t k = 1; k < term.size(); ++k)
                    if (!(term[k].isWord("asc") || term[k].isWord("desc") || term[k].isWord("nulls")
                          || term[k].isWord("first") || term[k].isWord("last")))
                        liftable = false;
            }
            if (liftable) order = io;
        }
    }
    if (limit >= 0 && inCompound) {
        if (!order.empty()) out += QStringLiteral(" ORDER BY ") + emitOrderBy(order);
        if (!grouped) out += QStringLiteral(" LIMIT %1").arg(limit);
        return QStringLiteral("SELECT * FROM (") + out + QLatin1Char(')');
    }
    if (!order.empty()) out += QStringLiteral(" ORDER BY ") + emitOrderBy(order);
    // Oracle numbers the rows before sorting and keeps the first n of them,
    // in no defined order; the first n in the sort order are one of those
    // results, and a repeatable one.
    if (limit >= 0 && !grouped) out += QStringLiteral(" LIMIT %1").arg(limit);
    return out;
}


}  // namespace kv::oracle::detail

namespace kv::oracle {

using detail::Translator;


Translated translate(const QString& oracleSql, SchemaLookup* schema)
{
    Translator t(schema);
    try {
        return t.run(oracleSql);
    } catch (const Error& e) {
        // Every refusal reads as Oracle's: a construct the embedded database
        // does not run is an invalid statement (ORA-00900), a text it cannot
        // parse a statement not properly ended (ORA-00933).
        if (e.description().startsWith(QLatin1String("ORA-"))) throw;
        const bool construct = e.description().contains(QLatin1String("does not support"));
        throw Error((construct ? QStringLiteral("ORA-00900: ") : QStringLiteral("ORA-00933: ")) + e.description(),
                    e.number(), e.source());
    }
}

DeclaredType parseDeclaredType(const QString& declared)
{
    DeclaredType t;
    const QString u = declared.trimmed().toUpper();
    const int open = int(u.indexOf(QLatin1Char('(')));
    const QString base = (open < 0 ? u : u.left(open)).trimmed();
    QList<int> args;
    if (open >= 0) {
        const int close = int(u.indexOf(QLatin1Char(')'), open));
        for (const QString& a : u.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
            QString v = a.trimmed();
            v.remove(QStringLiteral("BYTE"));
            v.remove(QStringLiteral("CHAR"));
            args << v.trimmed().toInt();
        }
    }
    if (base == QLatin1String("DATE")) {
        t.kind = 'D';
    } else if (base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL")) {
        t.kind = 'N';
        if (!args.isEmpty()) { t.precision = args[0]; t.scale = args.size() > 1 ? args[1] : 0; }
    } else if (base.contains(QLatin1String("INT"))) {
        t.kind = 'N';
    } else if (base.contains(QLatin1String("CHAR")) || base == QLatin1String("TEXT") || base.contains(QLatin1String("CLOB"))) {
        t.kind = 'T';
        if (!args.isEmpty() && !base.contains(QLatin1String("CLOB"))) t.length = args[0];
    } else if (base == QLatin1String("FLOAT") || base == QLatin1String("REAL") || base.startsWith(QLatin1String("DOUBLE"))) {
        t.kind = 'N';
    }
    return t;
}

}  // namespace kv::oracle
