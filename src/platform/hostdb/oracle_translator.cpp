#include "platform/hostdb/oracle_translator.h"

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
//
// Rewrites (each one keeps Oracle's result):
//   ''                      -> NULL
//   a || b || c             -> kv_concat(a, b, c)      (NULL operands ignored)
//   x / y                   -> x * 1.0 / kv_divisor(y) (decimal division;
//                                                       ORA-01476 on zero)
//   sysdate, sysdate - n    -> kv_sysdate(), kv_date_add(kv_sysdate(), -n)
//   user                    -> kv_user()
//   wm_concat(x)            -> group_concat(x, ',')
//   rownum (select list)    -> row_number() OVER ()
//   rownum < n (WHERE)      -> LIMIT n-1
//   ORDER BY t [ASC|DESC]   -> t ASC NULLS LAST / t DESC NULLS FIRST
//   MINUS                   -> EXCEPT
//   (+) outer joins         -> LEFT JOIN … ON <marked predicates>
//   START WITH/CONNECT BY   -> WITH RECURSIVE walk in pre-order
//   HAVING before GROUP BY  -> clauses emitted in SQLite's order
//   UPDATE t y SET y.c=…    -> UPDATE t AS y SET c=…
//   DELETE FROM t x …       -> DELETE FROM t AS x …
// The remaining Oracle functions (NVL, DECODE, TO_CHAR, TO_DATE, SUBSTR, LIKE,
// UPPER, MOD, FLOOR, SUM, AVG, LTRIM …) are registered by registerFunctions().

namespace kv::oracle {
namespace {

struct Node {
    Token tok;            // for a group: the "(" token
    bool group = false;
    // The content of a group.  Shared and never changed after the tree is
    // built, so that splitting a statement into clauses copies no subtree.
    std::shared_ptr<const std::vector<Node>> sub;

    const std::vector<Node>& kids() const;

    bool isWord(const char* w) const { return !group && tok.isWord(w); }
    bool isOp(const char* o) const { return !group && tok.isOp(o); }
    bool isKind(Token::Kind k) const { return !group && tok.kind == k; }
};
using Nodes = std::vector<Node>;

const Nodes& Node::kids() const
{
    static const Nodes none;
    return sub ? *sub : none;
}

[[noreturn]] void refuse(const QString& what)
{
    throw Error(what, err::Database);
}

[[noreturn]] void unsupported(const QString& construct)
{
    refuse(QStringLiteral("The embedded host database does not support %1").arg(construct));
}

Nodes buildTree(const std::vector<Token>& toks)
{
    std::vector<Nodes> stack(1);
    std::vector<Token> opens;
    for (const Token& t : toks) {
        if (t.isOp("(")) {
            opens.push_back(t);
            stack.emplace_back();
        } else if (t.isOp(")")) {
            if (opens.empty())
                refuse(QStringLiteral("SQL syntax error at position %1: unmatched ')'").arg(t.pos + 1));
            Node g;
            g.group = true;
            g.tok = opens.back();
            g.sub = std::make_shared<const Nodes>(std::move(stack.back()));
            opens.pop_back();
            stack.pop_back();
            stack.back().push_back(std::move(g));
        } else {
            Node n;
            n.tok = t;
            stack.back().push_back(std::move(n));
        }
    }
    if (!opens.empty())
        refuse(QStringLiteral("SQL syntax error at position %1: missing ')'").arg(opens.back().pos + 1));
    return std::move(stack.front());
}

bool isSubquery(const Node& n)
{
    return n.group && !n.kids().empty() && (n.kids().front().isWord("select") || n.kids().front().isWord("with"));
}

// Split a node range at top-level commas.
std::vector<Nodes> splitCommas(const Nodes& nodes)
{
    std::vector<Nodes> parts(1);
    for (const Node& n : nodes) {
        if (n.isOp(",")) parts.emplace_back();
        else parts.back().push_back(n);
    }
    if (parts.size() == 1 && parts.front().empty()) parts.clear();
    return parts;
}

bool hasTopLevelWord(const Nodes& nodes, const char* w)
{
    return std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.isWord(w); });
}

// Split a condition into its top-level AND conjuncts.  A condition with a
// top-level OR is one conjunct (AND binds tighter).  The AND of BETWEEN stays.
std::vector<Nodes> splitAnd(const Nodes& nodes)
{
    if (hasTopLevelWord(nodes, "or")) return {nodes};
    std::vector<Nodes> parts(1);
    int pendingBetween = 0;
    for (const Node& n : nodes) {
        if (n.isWord("between")) ++pendingBetween;
        if (n.isWord("and")) {
            if (pendingBetween > 0) {
                --pendingBetween;
            } else {
                parts.emplace_back();
                continue;
            }
        }
        parts.back().push_back(n);
    }
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](const Nodes& p) { return p.empty(); }),
                parts.end());
    return parts;
}

QString quoteText(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Words that end a primary (operators and clause keywords); never an alias.
bool isReserved(const Node& n)
{
    static const char* words[] = {
        "and", "or", "not", "like", "in", "is", "null", "between", "exists", "case", "when",
        "then", "else", "end", "as", "asc", "desc", "select", "from", "where", "group", "by",
        "having", "order", "union", "minus", "intersect", "except", "all", "distinct", "start",
        "with", "connect", "prior", "on", "join", "left", "right", "inner", "outer", "full",
        "cross", "set", "values", "into", "escape", "nulls", "first", "last", "unique"};
    if (n.group || n.tok.kind != Token::Word) return false;
    for (const char* w : words)
        if (n.tok.isWord(w)) return true;
    return false;
}

const char* const kAggregates[] = {"count", "sum", "avg", "max", "min", "wm_concat", "group_concat"};

bool containsAggregate(const Nodes& nodes)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        if (n.group) {
            if (!isSubquery(n) && containsAggregate(n.kids())) return true;
            continue;
        }
        if (n.tok.kind == Token::Word && i + 1 < nodes.size() && nodes[i + 1].group) {
            for (const char* a : kAggregates)
                if (n.tok.isWord(a)) return true;
        }
    }
    return false;
}

// A select item whose value is a date (kept as text by the engine).
bool isDateExpr(const Nodes& e)
{
    if (e.size() == 1) return e[0].isWord("sysdate");
    if (e.size() == 3 && e[0].isWord("sysdate") && (e[1].isOp("-") || e[1].isOp("+")) && e[2].isKind(Token::Number))
        return true;
    if (e.size() == 2 && e[1].group) {
        if (e[0].isWord("to_date")) return true;
        if (e[0].isWord("nvl")) {
            for (const Nodes& arg : splitCommas(e[1].kids()))
                if (isDateExpr(arg)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

struct Block {
    Token selectTok;
    QString quantifier;   // DISTINCT / ALL / UNIQUE
    Nodes items, from, where, startWith, connectBy, groupBy, having, orderBy;
    bool hasWhere = false;
};

struct Query {
    std::vector<Block> blocks;
    QStringList ops;      // between blocks, SQLite spelling
    Nodes orderBy;        // of a compound query
};

struct SelectItem {
    Nodes expr;
    QString alias;        // as written, may be empty
};

struct FromItem {
    Nodes nodes;          // as written (table or view, alias)
    QString name;         // the name the item is referred to by (alias or table)
    bool isTable = false; // a plain (possibly schema-qualified) table
    QString tableText;    // "kvtools.x" / "x"
    QString alias;        // as written, may be empty
    bool ansiJoin = false;
};

class Translator {
public:
    Translated run(const QString& sql);

private:
    int cteCounter_ = 0;
    int markers_ = 0;

    // statements
    QString translateQuery(const Nodes& nodes);
    Query parseQuery(const Nodes& nodes);
    Block parseBlock(const Nodes& nodes);
    QString emitBlock(Block& b, bool inCompound);
    QString emitHierarchical(Block& b, const std::vector<FromItem>& from);
    QString translateInsert(const Nodes& nodes);
    QString translateUpdate(const Nodes& nodes);
    QString translateDelete(const Nodes& nodes);
    QString stored(const QString& value, const QString& table, const QString& column);

    // clauses
    std::vector<SelectItem> parseItems(const Nodes& items);
    QString emitItems(const Nodes& items);
    std::vector<FromItem> parseFrom(const Nodes& from);
    QString emitFromItem(const FromItem& f);
    QString emitOrderBy(const Nodes& order);
    QString emitWhereList(const std::vector<Nodes>& conjuncts);

    // expressions
    struct Ctx { bool allowRownum = false; };
    QString expr(const Nodes& n) { return expr(n, 0, n.size(), Ctx()); }
    QString expr(const Nodes& n, Ctx ctx) { return expr(n, 0, n.size(), ctx); }
    QString expr(const Nodes& n, size_t b, size_t e, Ctx ctx);
    size_t primaryEnd(const Nodes& n, size_t p, size_t e) const;
    bool startsPrimary(const Node& n) const;
    bool signAt(const Nodes& n, size_t i, size_t e) const;
    size_t termEnd(const Nodes& n, size_t p, size_t e) const;
    size_t chainEnd(const Nodes& n, size_t p, size_t e) const;
    QString emitTerm(const Nodes& n, size_t b, size_t e, Ctx ctx, char* type);
    QString emitChain(const Nodes& n, size_t b, size_t e, Ctx ctx, char* type);
    char primaryType(const Nodes& n, size_t b, size_t e);
    char* lastType_ = nullptr;

public:
    // Names in scope: one level per query block being emitted (name or
    // alias, lower-cased -> table as written).
    std::vector<std::vector<std::pair<QString, QString>>> scopes_;
    SchemaLookup* schema_ = nullptr;
    const ColumnInfo* findColumn(const QString& qualifier, const QString& name);
    std::vector<ColumnInfo> columnsOf(const QString& table);
    std::map<QString, std::vector<ColumnInfo>> columnCache_;
private:
    QString emitPrimary(const Nodes& n, size_t b, size_t e, Ctx ctx);
    QString emitToken(const Node& n, Ctx ctx);
    QString emitCall(const QString& name, const Node& args, Ctx ctx);
    QString emitArgs(const Node& args, Ctx ctx);
};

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
                                "rename", "comment", "audit", "noaudit", "lock", "merge",
                                "savepoint", "begin", "declare", "call", "exec", "execute"};
    for (const char* w : ddl)
        if (first.isWord(w))
            unsupported(QStringLiteral("the statement %1 (DDL, DCL and PL/SQL are not run as SQL)")
                            .arg(first.tok.text.toUpper()));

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
    } else if (first.isWord("insert")) {
        out.kind = StatementKind::Insert;
        text = translateInsert(nodes);
    } else if (first.isWord("update")) {
        out.kind = StatementKind::Update;
        text = translateUpdate(nodes);
    } else if (first.isWord("delete")) {
        out.kind = StatementKind::Delete;
        text = translateDelete(nodes);
    } else if (first.isWord("with")) {
        unsupported(QStringLiteral("a WITH clause at the start of a statement"));
    } else {
        refuse(QStringLiteral("Unknown statement type \"%1\"").arg(first.tok.text));
    }
    out.sql = text.toStdString();
    out.markerCount = markers_;
    if (out.kind == StatementKind::Select) {
        const Nodes& q = first.group ? first.kids() : nodes;
        for (const SelectItem& it : parseItems(parseQuery(q).blocks.front().items)) {
            if (!isDateExpr(it.expr)) continue;
            const QString name = !it.alias.isEmpty() ? it.alias
                : it.expr.size() == 1 ? QStringLiteral("SYSDATE") : QString();
            if (!name.isEmpty()) out.dateColumns.push_back(name.toStdString());
        }
    }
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
    if (!nodes.front().isWord("select")) {
        if (nodes.front().group)
            unsupported(QStringLiteral("a parenthesised query as a branch of a set operation"));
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

QString Translator::translateQuery(const Nodes& nodes)
{
    Query q = parseQuery(nodes);
    QStringList parts;
    const bool compound = q.blocks.size() > 1;
    for (size_t i = 0; i < q.blocks.size(); ++i)
        parts << emitBlock(q.blocks[i], compound);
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

QString Translator::emitItems(const Nodes& items)
{
    QStringList out;
    Ctx ctx;
    ctx.allowRownum = true;
    for (const SelectItem& it : parseItems(items)) {
        QString e = expr(it.expr, ctx);
        QString alias = it.alias;
        if (alias.isEmpty() && it.expr.size() == 1 && !it.expr.front().group) {
            // The pseudo-columns keep their Oracle names.
            const Node& n = it.expr.front();
            for (const char* w : {"sysdate", "user", "rownum"})
                if (n.isWord(w)) alias = QString::fromLatin1(w).toUpper();
        }
        out << (alias.isEmpty() ? e : e + QStringLiteral(" AS ") + alias);
    }
    return out.join(QStringLiteral(", "));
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

struct Marked {
    QString table;        // the outer-joined table (lower-case key)
    std::set<QString> refs;  // other qualifiers in the predicate (lower-case)
};

QString lowerKey(const QString& s) { return s.toLower(); }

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
    // rownum < n, rownum <= n, n > rownum, n >= rownum
    if (c.size() != 3) return false;
    const Node *col = nullptr, *num = nullptr;
    QString op;
    if (c[0].isWord("rownum") && c[2].isKind(Token::Number)) {
        col = &c[0]; num = &c[2]; op = c[1].tok.text;
    } else if (c[2].isWord("rownum") && c[0].isKind(Token::Number)) {
        col = &c[2]; num = &c[0];
        op = c[1].tok.text == QLatin1String(">") ? QStringLiteral("<")
            : c[1].tok.text == QLatin1String(">=") ? QStringLiteral("<=") : QStringLiteral("?");
    }
    if (!col || c[1].group) return false;
    bool ok = false;
    const double v = num->tok.text.toDouble(&ok);
    if (!ok) return false;
    long long n;
    if (op == QLatin1String("<")) n = (long long)std::ceil(v) - 1;
    else if (op == QLatin1String("<=")) n = (long long)std::floor(v);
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
struct ScopeGuard {
    std::vector<std::vector<std::pair<QString, QString>>>& scopes;
    ScopeGuard(std::vector<std::vector<std::pair<QString, QString>>>& s, const std::vector<FromItem>& from) : scopes(s)
    {
        std::vector<std::pair<QString, QString>> level;
        for (const FromItem& f : from)
            if (f.isTable) level.emplace_back(f.name.toLower(), f.tableText);
        scopes.push_back(std::move(level));
    }
    ~ScopeGuard() { scopes.pop_back(); }
};

QString Translator::emitBlock(Block& b, bool inCompound)
{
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
            if (limit >= 0) unsupported(QStringLiteral("two ROWNUM filters in one query"));
            limit = n;
            continue;
        }
        if (containsWordDeep(c, "rownum"))
            unsupported(QStringLiteral("ROWNUM in a condition other than ROWNUM < n or ROWNUM <= n"));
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

    QString out = QStringLiteral("SELECT ");
    if (!b.quantifier.isEmpty()) out += b.quantifier + QLatin1Char(' ');
    out += emitItems(b.items);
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

QString Translator::emitHierarchical(Block& b, const std::vector<FromItem>& from)
{
    if (from.size() != 1 || !from.front().isTable)
        unsupported(QStringLiteral("CONNECT BY over a join or an inline view"));
    if (!b.groupBy.empty() || !b.having.empty())
        unsupported(QStringLiteral("GROUP BY in a hierarchical query"));
    if (b.startWith.empty())
        unsupported(QStringLiteral("CONNECT BY without START WITH"));
    for (const SelectItem& it : parseItems(b.items))
        if (it.expr.back().isOp("*"))
            unsupported(QStringLiteral("SELECT * in a hierarchical query (name the columns)"));
    for (const Nodes* part : {&b.items, &b.where, &b.startWith, &b.orderBy})
        for (const char* w : {"level", "prior", "connect_by_root", "sys_connect_by_path", "connect_by_isleaf",
                              "connect_by_iscycle", "rownum"})
            if (containsWordDeep(*part, w))
                unsupported(QStringLiteral("%1 in a hierarchical query").arg(QString::fromLatin1(w).toUpper()));
    if (!b.orderBy.empty() && b.orderBy.front().isWord("siblings"))
        unsupported(QStringLiteral("ORDER SIBLINGS BY"));

    // CONNECT BY PRIOR a = b  |  b = PRIOR a   (columns of the one table)
    Nodes cb = b.connectBy;
    if (!cb.empty() && cb.front().isWord("nocycle")) unsupported(QStringLiteral("CONNECT BY NOCYCLE"));
    auto column = [&](const Nodes& side) -> QString {
        if (side.size() == 1 && (side[0].isKind(Token::Word) || side[0].isKind(Token::QuotedIdent)) && !isReserved(side[0]))
            return side[0].tok.text;
        if (side.size() == 3 && side[1].isOp(".") && lowerKey(side[0].tok.text) == lowerKey(from.front().name))
            return side[2].tok.text;
        unsupported(QStringLiteral("CONNECT BY conditions other than PRIOR <column> = <column>"));
    };
    size_t eq = 0;
    int eqCount = 0;
    for (size_t i = 0; i < cb.size(); ++i)
        if (cb[i].isOp("=")) { eq = i; ++eqCount; }
    if (eqCount != 1) unsupported(QStringLiteral("CONNECT BY conditions other than PRIOR <column> = <column>"));
    Nodes left(cb.begin(), cb.begin() + long(eq)), right(cb.begin() + long(eq) + 1, cb.end());
    QString parentCol, childCol;
    if (!left.empty() && left.front().isWord("prior")) {
        parentCol = column(Nodes(left.begin() + 1, left.end()));
        childCol = column(right);
    } else if (!right.empty() && right.front().isWord("prior")) {
        parentCol = column(Nodes(right.begin() + 1, right.end()));
        childCol = column(left);
    } else {
        unsupported(QStringLiteral("CONNECT BY without PRIOR"));
    }

    const FromItem& f = from.front();
    const QString cte = QStringLiteral("kv_walk%1").arg(++cteCounter_);
    const QString a = f.name;
    // The walk carries the path of key values from the root; sorting by it
    // gives pre-order, and a key already on the path is a loop.
    QString out = QStringLiteral("WITH RECURSIVE %1 AS (SELECT %2.*, kv_walk_path(NULL, %2.%5) AS kv_walk_path FROM %3 AS %2 WHERE %4")
                      .arg(cte, a, f.tableText, expr(b.startWith), parentCol);
    out += QStringLiteral(" UNION ALL SELECT %2.*, kv_walk_path(kv_up.kv_walk_path, %2.%5) FROM %3 AS %2 JOIN %1 AS kv_up ON %2.%4 = kv_up.%5)")
               .arg(cte, a, f.tableText, childCol, parentCol);
    out += QStringLiteral(" SELECT ");
    if (!b.quantifier.isEmpty()) out += b.quantifier + QLatin1Char(' ');
    out += emitItems(b.items) + QStringLiteral(" FROM %1 AS %2").arg(cte, a);
    if (b.hasWhere) {
        if (b.where.empty()) refuse(QStringLiteral("SQL syntax error: empty WHERE clause"));
        out += QStringLiteral(" WHERE (") + expr(b.where) + QLatin1Char(')');
    }
    if (!b.orderBy.empty()) out += QStringLiteral(" ORDER BY ") + emitOrderBy(b.orderBy);
    else out += QStringLiteral(" ORDER BY %1.kv_walk_path").arg(a);
    return out;
}

// --- INSERT / UPDATE / DELETE ---------------------------------------------------

// A value written to a column takes the column's declared type:
// kv_store() rounds a NUMBER(p,s) to its scale, refuses too many digits
// (ORA-01438), a VARCHAR2(n) too long in GBK bytes (ORA-12899) and a text
// that is no number (ORA-01722).
QString Translator::stored(const QString& value, const QString& table, const QString& column)
{
    if (!schema_) return value;
    QString declared;
    bool found = false;
    for (const ColumnInfo& c : columnsOf(table))
        if (c.name.toLower() == column.toLower()) { declared = c.declaredType; found = true; }
    if (!found) return value;
    const DeclaredType t = parseDeclaredType(declared);
    if (t.kind == 'X') return value;
    QString bare = table.mid(table.lastIndexOf(QLatin1Char('.')) + 1);
    return QStringLiteral("kv_store(%1, '%2', %3, %4, %5, %6, %7)")
        .arg(value, QChar::fromLatin1(t.kind))
        .arg(t.precision)
        .arg(t.scale)
        .arg(t.length)
        .arg(quoteText(bare), quoteText(column));
}

QString Translator::translateInsert(const Nodes& n)
{
    if (n.size() < 3 || !n[1].isWord("into")) refuse(QStringLiteral("ORA-00925: missing INTO keyword"));
    size_t i = 2;
    QString table = n[i].tok.text;
    ++i;
    while (i + 1 < n.size() && n[i].isOp(".")) { table += QLatin1Char('.') + n[i + 1].tok.text; i += 2; }
    QString out = QStringLiteral("INSERT INTO ") + table;
    QStringList columns;
    if (i < n.size() && n[i].group && !isSubquery(n[i])) {
        for (const Nodes& c : splitCommas(n[i].kids())) {
            if (c.size() != 1) refuse(QStringLiteral("ORA-00904: invalid identifier in the column list of INSERT"));
            columns << c.front().tok.text;
        }
        out += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        ++i;
    } else if (schema_) {
        for (const ColumnInfo& c : columnsOf(table)) columns << c.name;
    }
    if (i < n.size() && n[i].isWord("values")) {
        if (i + 2 != n.size() || !n[i + 1].group) refuse(QStringLiteral("ORA-00933: SQL command not properly ended (after VALUES)"));
        const std::vector<Nodes> values = splitCommas(n[i + 1].kids());
        if (!columns.isEmpty() && values.size() > size_t(columns.size())) refuse(QStringLiteral("ORA-00913: too many values"));
        if (!columns.isEmpty() && values.size() < size_t(columns.size())) refuse(QStringLiteral("ORA-00947: not enough values"));
        QStringList items;
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k].empty()) refuse(QStringLiteral("ORA-00936: missing expression"));
            const QString v = expr(values[k]);
            items << (k < size_t(columns.size()) ? stored(v, table, columns[int(k)]) : v);
        }
        return out + QStringLiteral(" VALUES (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QString query;
    if (i < n.size() && n[i].isWord("select")) query = translateQuery(Nodes(n.begin() + long(i), n.end()));
    else if (i + 1 == n.size() && isSubquery(n[i])) query = translateQuery(n[i].kids());
    else refuse(QStringLiteral("ORA-00926: missing VALUES keyword"));
    bool typed = false;
    QStringList names, items;
    for (int k = 0; k < columns.size(); ++k) {
        names << QStringLiteral("kv_c%1").arg(k + 1);
        items << stored(names.back(), table, columns[k]);
        typed = typed || items.back() != names.back();
    }
    if (!typed) return out + QLatin1Char(' ') + query;
    if (!out.contains(QLatin1Char('('))) out += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    return QStringLiteral("WITH kv_src(%1) AS (%2) ").arg(names.join(QStringLiteral(", ")), query) + out
        + QStringLiteral(" SELECT ") + items.join(QStringLiteral(", ")) + QStringLiteral(" FROM kv_src");
}

// Table name and optional alias at n[i…]; returns the text and advances i.
static QString tableWithAlias(const Nodes& n, size_t& i, QString* alias, QString* table = nullptr)
{
    if (i >= n.size() || !(n[i].isKind(Token::Word) || n[i].isKind(Token::QuotedIdent)))
        refuse(QStringLiteral("ORA-00903: invalid table name"));
    QString t = n[i].tok.text;
    ++i;
    while (i + 1 < n.size() && n[i].isOp(".")) { t += QLatin1Char('.') + n[i + 1].tok.text; i += 2; }
    if (table) *table = t;
    if (i < n.size() && n[i].isWord("as")) ++i;
    if (i < n.size() && n[i].isKind(Token::Word) && !n[i].isWord("set") && !n[i].isWord("where")) {
        *alias = n[i].tok.text;
        ++i;
        return t + QStringLiteral(" AS ") + *alias;
    }
    return t;
}

QString Translator::translateUpdate(const Nodes& n)
{
    size_t i = 1;
    QString alias, table;
    QString out = QStringLiteral("UPDATE ") + tableWithAlias(n, i, &alias, &table);
    if (i >= n.size() || !n[i].isWord("set")) refuse(QStringLiteral("ORA-00971: missing SET keyword"));
    ++i;
    Nodes sets, where;
    bool inWhere = false;
    for (; i < n.size(); ++i) {
        if (!inWhere && n[i].isWord("where")) { inWhere = true; continue; }
        (inWhere ? where : sets).push_back(n[i]);
    }
    FromItem self;
    self.isTable = true;
    self.tableText = table;
    self.name = alias.isEmpty() ? table.mid(table.lastIndexOf(QLatin1Char('.')) + 1) : alias;
    ScopeGuard scope(scopes_, {self});
    QStringList assigns;
    for (Nodes a : splitCommas(sets)) {
        // "y.c = …" -> "c = …" (SQLite takes no qualifier on a SET target)
        if (a.size() > 3 && a[1].isOp(".") && a[3].isOp("=")) a.erase(a.begin(), a.begin() + 2);
        if (a.size() == 3 && a[0].group && !isSubquery(a[0]) && a[1].isOp("=") && isSubquery(a[2])) {
            // SET (a, b) = (subquery)
            QStringList cols;
            for (Nodes c : splitCommas(a[0].kids())) {
                if (c.size() == 3 && c[1].isOp(".")) c.erase(c.begin(), c.begin() + 2);
                if (c.size() != 1) unsupported(QStringLiteral("this form of UPDATE … SET (…)"));
                cols << c.front().tok.text;
            }
            assigns << QLatin1Char('(') + cols.join(QStringLiteral(", ")) + QStringLiteral(") = (")
                    + translateQuery(a[2].kids()) + QLatin1Char(')');
            continue;
        }
        if (a.size() < 3 || !a[1].isOp("="))
            unsupported(QStringLiteral("this form of UPDATE … SET"));
        if (a.size() == 3 && isSubquery(a[2])) {
            // A scalar subquery must give one row at most (ORA-01427).
            assigns << a[0].tok.text + QStringLiteral(" = ")
                    + stored(QStringLiteral("kv_single((SELECT count(*) FROM (") + translateQuery(a[2].kids())
                                 + QStringLiteral(")), (") + translateQuery(a[2].kids()) + QStringLiteral("))"),
                             table, a[0].tok.text);
            continue;
        }
        assigns << a[0].tok.text + QStringLiteral(" = ")
                + stored(expr(Nodes(a.begin() + 2, a.end())), table, a[0].tok.text);
    }
    if (assigns.isEmpty()) refuse(QStringLiteral("ORA-00927: missing equal sign"));
    out += QStringLiteral(" SET ") + assigns.join(QStringLiteral(", "));
    if (inWhere) out += QStringLiteral(" WHERE ") + expr(where);
    return out;
}

QString Translator::translateDelete(const Nodes& n)
{
    size_t i = 1;
    if (i < n.size() && n[i].isWord("from")) ++i;
    QString alias;
    QString out = QStringLiteral("DELETE FROM ") + tableWithAlias(n, i, &alias);
    if (i < n.size()) {
        if (!n[i].isWord("where")) refuse(QStringLiteral("SQL syntax error near \"%1\" in DELETE").arg(n[i].tok.text));
        out += QStringLiteral(" WHERE ") + expr(Nodes(n.begin() + long(i) + 1, n.end()));
    }
    return out;
}

// --- expressions ----------------------------------------------------------------


bool Translator::startsPrimary(const Node& n) const
{
    if (n.group) return true;
    switch (n.tok.kind) {
    case Token::String: case Token::Number: case Token::Param: case Token::QuotedIdent: return true;
    case Token::Word: return !isReserved(n) || n.isWord("null") || n.isWord("case");
    default: return false;
    }
}

size_t Translator::primaryEnd(const Nodes& n, size_t p, size_t e) const
{
    const Node& x = n[p];
    if (x.isWord("case")) {
        int depth = 0;
        for (size_t i = p; i < e; ++i) {
            if (n[i].isWord("case")) ++depth;
            else if (n[i].isWord("end") && --depth == 0) return i + 1;
        }
        refuse(QStringLiteral("SQL syntax error: CASE without END"));
    }
    if (x.isKind(Token::Word) || x.isKind(Token::QuotedIdent)) {
        size_t i = p + 1;
        while (i + 1 < e && n[i].isOp(".") && (n[i + 1].isKind(Token::Word) || n[i + 1].isKind(Token::QuotedIdent) || n[i + 1].isOp("*")))
            i += 2;
        if (i < e && n[i].group) ++i;                       // function call
        if (i < e && n[i].isKind(Token::OuterMark)) ++i;     // left in place only for errors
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
    return i + 1 < e && (n[i].isOp("-") || n[i].isOp("+")) && startsPrimary(n[i + 1]);
}

size_t Translator::termEnd(const Nodes& n, size_t p, size_t e) const
{
    size_t i = p;
    if (signAt(n, i, e)) ++i;
    i = primaryEnd(n, i, e);
    while (i + 1 < e && (n[i].isOp("*") || n[i].isOp("/"))) {
        size_t j = i + 1;
        if (signAt(n, j, e)) ++j;
        if (!startsPrimary(n[j])) break;
        i = primaryEnd(n, j, e);
    }
    return i;
}

QString Translator::emitTerm(const Nodes& n, size_t b, size_t e, Ctx ctx, char* type)
{
    auto operand = [&](size_t& i, char* t) {
        QString sign;
        if (signAt(n, i, e)) { sign = n[i].tok.text == QLatin1String("-") ? QStringLiteral("-") : QString(); ++i; }
        const size_t p = primaryEnd(n, i, e);
        QString text = emitPrimary(n, i, p, ctx);
        *t = primaryType(n, i, p);
        if (!sign.isEmpty()) {
            text = n[i].isKind(Token::Number) ? sign + text : QStringLiteral("kv_neg(") + text + QLatin1Char(')');
            *t = 'N';
        }
        i = p;
        return text;
    };
    size_t i = b;
    QString out = operand(i, type);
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

QString Translator::emitChain(const Nodes& n, size_t b, size_t e, Ctx ctx, char* type)
{
    size_t i = b;
    size_t t = termEnd(n, i, e);
    QString acc = emitTerm(n, i, t, ctx, type);
    i = t;
    QStringList concat;
    bool anyNumberTerm = *type == 'N', anyDateTerm = *type == 'D', additive = false;
    while (i < e && (n[i].isOp("+") || n[i].isOp("-") || n[i].isOp("||"))) {
        const QString op = n[i].tok.text;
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
    if (!concat.isEmpty()) {
        acc = QStringLiteral("kv_concat(") + concat.join(QStringLiteral(", ")) + QLatin1Char(')');
        *type = 'T';
    } else if (additive) {
        *type = anyDateTerm ? 'D' : anyNumberTerm ? 'N' : '?';
    }
    if (i != e) refuse(QStringLiteral("ORA-00933: SQL command not properly ended (near \"%1\")").arg(n[i].tok.text));
    return acc;
}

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
    struct Piece {
        QString text;
        char type = 0;   // 0: an operator or keyword; else the value's type N, T, D or ?
        bool comparison = false;
    };
    std::vector<Piece> pieces;
    size_t i = b;
    while (i < e) {
        const bool operandHere = pieces.empty() || pieces.back().type == 0;
        if (startsPrimary(n[i]) || (operandHere && signAt(n, i, e))) {
            const size_t c = chainEnd(n, i, e);
            Piece p;
            p.type = '?';
            p.text = emitChain(n, i, c, ctx, &p.type);
            pieces.push_back(std::move(p));
            i = c;
            continue;
        }
        if (n[i].isOp("||")) refuse(QStringLiteral("ORA-00936: missing expression (operand missing before ||)"));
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
    }
    QString out;
    for (const Piece& p : pieces) {
        const QString& s = p.text;
        if (s.isEmpty()) continue;
        if (!out.isEmpty()) {
            const QChar last = out.back();
            const QChar first = s.front();
            const bool tight = last == QLatin1Char('(') || last == QLatin1Char('.') || first == QLatin1Char(')')
                || first == QLatin1Char(',') || first == QLatin1Char('.');
            if (!tight) out += QLatin1Char(' ');
        }
        out += s;
    }
    if (lastType_) *lastType_ = pieces.size() == 1 ? pieces.front().type : '?';
    return out;
}

char Translator::primaryType(const Nodes& n, size_t b, size_t e)
{
    const Node& x = n[b];
    if (x.group) return '?';
    switch (x.tok.kind) {
    case Token::Number: return 'N';
    case Token::String: return x.tok.text.isEmpty() ? '?' : 'T';
    case Token::Word: break;
    case Token::QuotedIdent: break;
    default: return '?';
    }
    if (x.isWord("sysdate")) return 'D';
    if (x.isWord("date") && e == b + 2) return 'D';
    if (e > b + 1 && n[e - 1].group) {
        static const char* numbers[] = {"to_number", "abs", "floor", "ceil", "mod", "sign", "power", "length",
                                        "lengthb", "instr", "count", "sum", "avg", "months_between", "ascii",
                                        "sqrt"};
        static const char* texts[] = {"to_char", "substr", "upper", "lower", "ltrim", "rtrim", "trim", "replace",
                                      "lpad", "rpad", "concat", "chr"};
        static const char* dates[] = {"to_date", "add_months", "last_day"};
        if (e == b + 2) {
            for (const char* f : numbers) if (x.isWord(f)) return 'N';
            for (const char* f : texts) if (x.isWord(f)) return 'T';
            for (const char* f : dates) if (x.isWord(f)) return 'D';
        }
        return '?';
    }
    // A column: its declared type.
    QString qualifier, name = x.tok.text;
    if (e == b + 3 && n[b + 1].isOp(".")) { qualifier = x.tok.text; name = n[b + 2].tok.text; }
    else if (e != b + 1) return '?';
    if (const ColumnInfo* c = findColumn(qualifier, name)) {
        const DeclaredType t = parseDeclaredType(c->declaredType);
        return t.kind == 'X' ? '?' : t.kind;
    }
    return '?';
}

std::vector<ColumnInfo> Translator::columnsOf(const QString& table)
{
    if (!schema_) return {};
    const QString key = table.toLower();
    auto it = columnCache_.find(key);
    if (it == columnCache_.end()) it = columnCache_.emplace(key, schema_->columns(table)).first;
    return it->second;
}

const ColumnInfo* Translator::findColumn(const QString& qualifier, const QString& name)
{
    if (!schema_) return nullptr;
    const QString q = qualifier.toLower(), c = name.toLower();
    for (auto level = scopes_.rbegin(); level != scopes_.rend(); ++level) {
        for (const auto& [alias, table] : *level) {
            if (!q.isEmpty() && alias != q) continue;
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
        if (n.tok.isWord("prior")) unsupported(QStringLiteral("PRIOR outside CONNECT BY"));
        return n.tok.text;
    default:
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
            return QStringLiteral("CASE ") + expr(n, b + 1, e - 1, inner) + QStringLiteral(" END");
        }
        break;
    }
    // Names: [q.]name, function calls, pseudo-columns.
    size_t i = b;
    QString name;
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
    const bool single = (i == b + 1) && x.isKind(Token::Word);
    if (i < e && n[i].group) {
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
                unsupported(QStringLiteral("ROWNUM in a condition other than ROWNUM < n or ROWNUM <= n"));
            return QStringLiteral("row_number() OVER ()");
        }
        if (x.isWord("level") || x.isWord("prior") || x.isWord("connect_by_isleaf") || x.isWord("rowid")
            || x.isWord("systimestamp") || x.isWord("uid"))
            unsupported(x.tok.text.toUpper());
    }
    return name;
}

QString Translator::emitArgs(const Node& args, Ctx ctx)
{
    if (isSubquery(args)) return QLatin1Char('(') + translateQuery(args.kids()) + QLatin1Char(')');
    return QLatin1Char('(') + expr(args.kids(), ctx) + QLatin1Char(')');
}

QString Translator::emitCall(const QString& name, const Node& args, Ctx ctx)
{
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
        if (from < k.size()) {
            size_t p = 0;
            QString mode = QStringLiteral("B");
            if (p < from && k[p].isWord("leading")) { mode = QStringLiteral("L"); ++p; }
            else if (p < from && k[p].isWord("trailing")) { mode = QStringLiteral("T"); ++p; }
            else if (p < from && k[p].isWord("both")) ++p;
            const QString set = p < from ? expr(Nodes(k.begin() + long(p), k.begin() + long(from)), ctx)
                                         : QStringLiteral("' '");
            if (from + 1 >= k.size()) refuse(QStringLiteral("ORA-00936: missing expression (TRIM … FROM)"));
            return QStringLiteral("kv_trim(%1, '%2', %3)")
                .arg(expr(Nodes(k.begin() + long(from) + 1, k.end()), ctx), mode, set);
        }
    }
    if (equalsWord(name, "wm_concat")) {
        if (splitCommas(args.kids()).size() != 1) refuse(QStringLiteral("ORA-00909: invalid number of arguments (WM_CONCAT)"));
        return QStringLiteral("group_concat(") + expr(args.kids(), ctx) + QStringLiteral(", ',')");
    }
    return name + emitArgs(args, ctx);
}

}  // namespace

Translated translate(const QString& oracleSql, SchemaLookup* schema)
{
    Translator t;
    t.schema_ = schema;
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
