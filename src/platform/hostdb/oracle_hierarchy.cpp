// START WITH … CONNECT BY PRIOR: a recursive walk in pre-order, with
// ORA-01436 on a loop.
#include "platform/hostdb/oracle_translator_p.h"

namespace kv::oracle::detail {

// Turns a one-table Oracle hierarchical block into a WITH RECURSIVE query. The anchor selects the
// root rows (START WITH, or every row). The recursive step joins the table to the CTE on the PRIOR
// link plus any other CONNECT BY conditions, carrying kv_level and kv_walk_path. The outer SELECT
// applies the block's items, WHERE and ORDER BY to the walk. The Translator fields priorAlias_,
// levelExpr_ and qualifyBare_ are set around the expr() calls here, and Restore clears them when
// the function leaves.
QString Translator::emitHierarchical(Block& b, const std::vector<FromItem>& from)
{
    // Both halves of the CTE re-read f.tableText, so only a single named table can be walked.
    if (from.size() != 1 || !from.front().isTable)
        unsupported(QStringLiteral("CONNECT BY over a join or an inline view"));
    if (!b.groupBy.empty() || !b.having.empty())
        unsupported(QStringLiteral("GROUP BY in a hierarchical query"));
    // An item whose last node is "*" (both "*" and "t.*") is refused, because the CTE adds
    // kv_walk_path and kv_level to the table's columns.
    for (const SelectItem& it : parseItems(b.items))
        if (it.expr.back().isOp("*"))
            unsupported(QStringLiteral("SELECT * in a hierarchical query (name the columns)"));
    // containsWordDeep descends into parenthesised groups but skips subqueries, so these words are
    // caught only outside a nested SELECT.
    for (const Nodes* part : {&b.items, &b.where, &b.startWith, &b.orderBy})
        for (const char* w : {"prior", "connect_by_root", "sys_connect_by_path", "connect_by_isleaf",
                              "connect_by_iscycle", "rownum"})
            if (containsWordDeep(*part, w))
                unsupported(QStringLiteral("%1 in a hierarchical query").arg(QString::fromLatin1(w).toUpper()));
    if (!b.orderBy.empty() && b.orderBy.front().isWord("siblings"))
        unsupported(QStringLiteral("ORDER SIBLINGS BY"));

    Nodes cb = b.connectBy;
    if (!cb.empty() && cb.front().isWord("nocycle")) unsupported(QStringLiteral("CONNECT BY NOCYCLE"));
    // The link: PRIOR a = b | b = PRIOR a (columns of the one table); the
    // other conditions (more PRIOR links, LEVEL <= n, filters on the child
    // row) join the walk's step.
    auto column = [&](const Nodes& side) -> QString {
        // A side is a link column if it is one non-reserved identifier, or table.column whose
        // qualifier matches the table name case-insensitively. For example, "emp.mgr" over table
        // EMP yields "mgr", while "x.mgr" yields an empty string.
        if (side.size() == 1 && (side[0].isKind(Token::Word) || side[0].isKind(Token::QuotedIdent)) && !isReserved(side[0]))
            return side[0].tok.text;
        if (side.size() == 3 && side[1].isOp(".") && lowerKey(side[0].tok.text) == lowerKey(from.front().name))
            return side[2].tok.text;
        return QString();
    };
    QString parentCol, childCol;
    std::vector<Nodes> extra;
    // Only the first conjunct with exactly one top-level "=", PRIOR leading one side and a column
    // on each side becomes the link. Every other conjunct, later PRIOR links included, goes to
    // extra. For example, "PRIOR empno = mgr" and "mgr = PRIOR empno" both give parentCol empno
    // and childCol mgr.
    for (const Nodes& c : splitAnd(cb)) {
        if (parentCol.isEmpty()) {
            size_t eq = 0;
            int eqCount = 0;
            for (size_t i = 0; i < c.size(); ++i)
                if (c[i].isOp("=")) { eq = i; ++eqCount; }
            if (eqCount == 1) {
                Nodes left(c.begin(), c.begin() + long(eq)), right(c.begin() + long(eq) + 1, c.end());
                if (!left.empty() && left.front().isWord("prior")) {
                    parentCol = column(Nodes(left.begin() + 1, left.end()));
                    childCol = column(right);
                } else if (!right.empty() && right.front().isWord("prior")) {
                    parentCol = column(Nodes(right.begin() + 1, right.end()));
                    childCol = column(left);
                }
                // A PRIOR side that is not a plain column leaves the conjunct as an ordinary
                // condition in extra.
                if (parentCol.isEmpty() || childCol.isEmpty()) parentCol.clear();
                else continue;
            }
        }
        extra.push_back(c);
    }
    if (parentCol.isEmpty()) unsupported(QStringLiteral("CONNECT BY without a PRIOR <column> = <column> link"));

    const FromItem& f = from.front();
    // The counter gives each walk its own CTE name, so two hierarchical blocks in one statement do
    // not collide.
    const QString cte = QStringLiteral("kv_walk%1").arg(++cteCounter_);
    const QString a = f.name;
    // The destructor also runs during exception unwinding, so a failing expr() cannot leave the
    // PRIOR or LEVEL state set for later blocks.
    struct Restore {
        Translator* t;
        ~Restore() { t->priorAlias_.clear(); t->levelExpr_.clear(); t->qualifyBare_.clear(); }
    } restore{this};
    // Without START WITH every row is a root.
    levelExpr_ = QStringLiteral("1");
    const QString roots = b.startWith.empty() ? QStringLiteral("1") : expr(b.startWith);
    // With the link above, this produces "emp.mgr = kv_up.empno": the child's column matches the
    // parent row's key.
    QString step = QStringLiteral("%1.%2 = kv_up.%3").arg(a, childCol, parentCol);
    if (!extra.empty()) {
        // Inside the step, PRIOR columns read from the parent row kv_up, LEVEL is the parent's
        // level plus one, and bare columns are qualified with the table name. levelExpr_ keeps
        // that value until it is reset below.
        priorAlias_ = QStringLiteral("kv_up");
        levelExpr_ = QStringLiteral("(kv_up.kv_level + 1)");
        qualifyBare_ = a;
        for (const Nodes& c : extra) step += QStringLiteral(" AND (") + expr(c) + QLatin1Char(')');
        priorAlias_.clear();
        qualifyBare_.clear();
    }
    // The walk carries the path of key values from the root; sorting by it
    // gives pre-order, and a key already on the path is a loop.
    QString out = QStringLiteral("WITH RECURSIVE %1 AS (SELECT %2.*, kv_walk_path(NULL, %2.%5) AS kv_walk_path, 1 AS kv_level "
                                 "FROM %3 AS %2 WHERE %4")
                      .arg(cte, a, f.tableText, roots, parentCol);
    out += QStringLiteral(" UNION ALL SELECT %2.*, kv_walk_path(kv_up.kv_walk_path, %2.%4), kv_up.kv_level + 1 "
                          "FROM %3 AS %2 JOIN %1 AS kv_up ON %5)")
               .arg(cte, a, f.tableText, parentCol, step);
    // Past the CTE, LEVEL reads the kv_level column stored by the walk.
    levelExpr_ = a + QStringLiteral(".kv_level");
    out += QStringLiteral(" SELECT ");
    if (!b.quantifier.isEmpty()) out += b.quantifier + QLatin1Char(' ');
    out += emitItems(b.items, &b.itemTypes) + QStringLiteral(" FROM %1 AS %2").arg(cte, a);
    if (b.hasWhere) {
        // A WHERE keyword with nothing after it is refused rather than emitting an empty
        // condition.
        if (b.where.empty()) refuse(QStringLiteral("SQL syntax error: empty WHERE clause"));
        out += QStringLiteral(" WHERE (") + expr(b.where) + QLatin1Char(')');
    }
    // A user ORDER BY replaces the pre-order entirely. Without one, rows come back sorted by their
    // path.
    if (!b.orderBy.empty()) out += QStringLiteral(" ORDER BY ") + emitOrderBy(b.orderBy);
    else out += QStringLiteral(" ORDER BY %1.kv_walk_path").arg(a);
    return out;
}

}  // namespace kv::oracle::detail
