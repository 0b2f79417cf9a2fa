#pragma once
// The translator's parse tree and its parts, shared by the files of the
// rewrite families (statements and blocks in oracle_translator.cpp,
// expressions with arithmetic, dates and conversions in
// oracle_expressions.cpp, outer joins in oracle_joins.cpp, hierarchies in
// oracle_hierarchy.cpp).  Internal to the embedded host database.
#include "platform/hostdb/oracle_translator.h"

#include "platform/core/error.h"
#include "platform/hostdb/oracle_tokenizer.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>

namespace kv::oracle::detail {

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

inline const Nodes& Node::kids() const
{
    static const Nodes none;
    return sub ? *sub : none;
}

[[noreturn]] inline void refuse(const QString& what)
{
    throw Error(what, err::Database);
}

[[noreturn]] inline void unsupported(const QString& construct)
{
    refuse(QStringLiteral("The embedded host database does not support %1").arg(construct));
}

inline Nodes buildTree(const std::vector<Token>& toks)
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

inline bool isSubquery(const Node& n)
{
    return n.group && !n.kids().empty() && (n.kids().front().isWord("select") || n.kids().front().isWord("with"));
}

// Split a node range at top-level commas.
inline std::vector<Nodes> splitCommas(const Nodes& nodes)
{
    std::vector<Nodes> parts(1);
    for (const Node& n : nodes) {
        if (n.isOp(",")) parts.emplace_back();
        else parts.back().push_back(n);
    }
    if (parts.size() == 1 && parts.front().empty()) parts.clear();
    return parts;
}

inline bool hasTopLevelWord(const Nodes& nodes, const char* w)
{
    return std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.isWord(w); });
}

// Split a condition into its top-level AND conjuncts.  A condition with a
// top-level OR is one conjunct (AND binds tighter).  The AND of BETWEEN stays.
inline std::vector<Nodes> splitAnd(const Nodes& nodes)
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

inline QString quoteText(const QString& s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Words that end a primary (operators and clause keywords); never an alias.
inline bool isReserved(const Node& n)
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

inline const char* const kAggregates[] = {"count", "sum", "avg", "max", "min", "wm_concat", "group_concat"};

inline bool containsAggregate(const Nodes& nodes)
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
inline bool isDateExpr(const Nodes& e)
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

// Whether an expression gives text in Oracle whatever its value looks like:
// TO_CHAR(…) and the text functions over anything.
inline bool isTextExpr(const Nodes& e)
{
    if (e.size() != 2 || !e[1].group) return false;
    static const char* texts[] = {"to_char", "ltrim", "rtrim", "trim", "substr", "upper",
                                  "lower",   "lpad",  "rpad",  "replace"};
    for (const char* name : texts)
        if (e[0].isWord(name)) return true;
    return false;
}

// The heading Oracle gives an unaliased select item: the expression as
// written, upper-cased outside quotes, without blanks ("NVL(NULL,0)",
// "SUM(ID)/COUNT(*)").
QString oracleHeading(const Nodes& expr);

// ---------------------------------------------------------------------------

struct Block {
    Token selectTok;
    QString quantifier;   // DISTINCT / ALL / UNIQUE
    Nodes items, from, where, startWith, connectBy, groupBy, having, orderBy;
    Nodes paren;          // a parenthesised query standing as the block
    std::vector<char> itemTypes;   // static types of the select items (N, T, D, ?)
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
    explicit Translator(SchemaLookup* schema) : schema_(schema) {}
    Translated run(const QString& sql);

private:
    int cteCounter_ = 0;
    int markers_ = 0;

    // statements
    QString translateQuery(const Nodes& nodes);
    size_t withClause(const Nodes& nodes, QString* prefix);
    Query parseQuery(const Nodes& nodes);
    Block parseBlock(const Nodes& nodes);
    QString emitBlock(Block& b, bool inCompound);
    QString emitHierarchical(Block& b, const std::vector<FromItem>& from);
    QString translateInsert(const Nodes& nodes);
    QString translateUpdate(const Nodes& nodes);
    QString translateDelete(const Nodes& nodes);
    Translated translateLock(const Nodes& nodes);
    QString stored(const QString& value, const QString& table, const QString& column);

    // clauses
    std::vector<SelectItem> parseItems(const Nodes& items);
    QString emitItems(const Nodes& items, std::vector<char>* types = nullptr);
    QString singleRow(const QString& subquery);
    // Oracle's refusals SQLite would answer (oracle_errors.cpp).
    void checkGrouping(const Block& b);
    void checkDistinctOrder(const Block& b);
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
    // Inside a hierarchical query: the parent row's name (PRIOR) and the
    // expression of LEVEL.
    QString priorAlias_, levelExpr_;
    QString qualifyBare_;   // qualifies a column written without its table's name

    // Declared types: the names in scope, one level per query block being
    // emitted (name or alias, lower-cased -> table as written), and the
    // columns of the tables met so far.
    SchemaLookup* schema_ = nullptr;
    std::vector<std::vector<std::pair<QString, QString>>> scopes_;
    std::map<QString, std::vector<ColumnInfo>> columnCache_;
    const ColumnInfo* findColumn(const QString& qualifier, const QString& name);
    std::vector<ColumnInfo> columnsOf(const QString& table);

private:
    QString emitPrimary(const Nodes& n, size_t b, size_t e, Ctx ctx);
    QString emitToken(const Node& n, Ctx ctx);
    QString emitCall(const QString& name, const Node& args, Ctx ctx);
    QString typedExpr(const Nodes& n, Ctx ctx, char* type);
    QString emitTypedChoice(const QString& name, const Node& args, Ctx ctx, bool decode);
    QString emitArgs(const Node& args, Ctx ctx);
};


inline QString lowerKey(const QString& s) { return s.toLower(); }

// --- outer joins (oracle_joins.cpp) ----------------------------------------------

struct Marked {
    QString table;        // the outer-joined table (lower-case key)
    std::set<QString> refs;  // other qualifiers in the predicate (lower-case)
};

// The table names or aliases a condition qualifies columns with ("A" of A.x).
void collectQualifiers(const Nodes& n, std::set<QString>& out);
bool containsMark(const Nodes& n);
// Examines one WHERE conjunct for "(+)"; returns true and fills `m` when it
// carries markers.  Removes the markers from `c`.
bool takeOuterMarks(Nodes& c, Marked& m);
// rownum < n, <= n, = n, > n, >= n: the number of first rows kept
// (kNoRownumLimit: every row).
constexpr long long kNoRownumLimit = LLONG_MAX;
bool isRownumFilter(const Nodes& c, long long* limit);
bool containsWordDeep(const Nodes& n, const char* w);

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


}  // namespace kv::oracle::detail
