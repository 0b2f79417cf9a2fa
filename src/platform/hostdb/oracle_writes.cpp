// INSERT, UPDATE and DELETE: table aliases as SQLite takes them, and every
// written value given the column's declared type (kv_store), so a write
// rounds, refuses or converts as Oracle's column would.
#include "platform/hostdb/oracle_translator_p.h"

namespace kv::oracle::detail {

// A value written to a column takes the column's declared type:
// kv_store() rounds a NUMBER(p,s) to its scale, refuses too many digits
// (ORA-01438), a VARCHAR2(n) too long in GBK bytes (ORA-12899) and a text
// that is no number (ORA-01722).
QString Translator::stored(const QString& value, const QString& table, const QString& column)
{
    // Without a schema no declared type is known, so the value is written exactly as translated.
    if (!schema_) return value;
    QString declared;
    bool found = false;
    // Column names compare case-insensitively; if more than one column matches, the last one's
    // declared type is used.
    for (const ColumnInfo& c : columnsOf(table))
        if (c.name.toLower() == column.toLower()) { declared = c.declaredType; found = true; }
    // A column the schema does not list gets no kv_store wrapping, and neither does a declared
    // type whose kind is 'X'.
    if (!found) return value;
    const DeclaredType t = parseDeclaredType(declared);
    if (t.kind == 'X') return value;
    // kv_store receives the table without any schema prefix, so "hr.emp" gives "emp".
    QString bare = table.mid(table.lastIndexOf(QLatin1Char('.')) + 1);
    // kv_store takes its arguments in this order: value, kind letter, precision, scale, length,
    // bare table name and column name, the last two as quoted texts.
    return QStringLiteral("kv_store(%1, '%2', %3, %4, %5, %6, %7)")
        .arg(value, QChar::fromLatin1(t.kind), QString::number(t.precision), QString::number(t.scale),
             QString::number(t.length), quoteText(bare), quoteText(column));
}

// n[0] is INSERT and n[1] must be INTO. The table name starts at n[2], and its dotted parts are
// joined into one name such as "hr.emp".
QString Translator::translateInsert(const Nodes& n)
{
    if (n.size() < 3 || !n[1].isWord("into")) refuse(QStringLiteral("ORA-00925: missing INTO keyword"));
    size_t i = 2;
    QString table = n[i].tok.text;
    ++i;
    while (i + 1 < n.size() && n[i].isOp(".")) { table += QLatin1Char('.') + n[i + 1].tok.text; i += 2; }
    QString out = QStringLiteral("INSERT INTO ") + table;
    QStringList columns;
    // A parenthesised group that is no subquery is the column list, and each of its entries must
    // be a single token.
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
        // The counts are checked only when columns are known. With none known, every value is
        // written as translated.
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
    // Handles INSERT … SELECT and INSERT … (subquery).
    if (i < n.size() && n[i].isWord("select")) query = translateQuery(Nodes(n.begin() + long(i), n.end()));
    else if (i + 1 == n.size() && isSubquery(n[i])) query = translateQuery(n[i].kids());
    else refuse(QStringLiteral("ORA-00926: missing VALUES keyword"));
    bool typed = false;
    QStringList names, items;
    // Each selected column is named kv_c1, kv_c2, … and wrapped by stored(). typed becomes true
    // once any wrapper differs from the bare name.
    for (int k = 0; k < columns.size(); ++k) {
        names << QStringLiteral("kv_c%1").arg(k + 1);
        items << stored(names.back(), table, columns[k]);
        typed = typed || items.back() != names.back();
    }
    // No column needs typing, so the query is appended unchanged.
    if (!typed) return out + QLatin1Char(' ') + query;
    // The rewritten form needs an explicit column list. A table name holds no '(', so a missing
    // list is added from the schema.
    if (!out.contains(QLatin1Char('('))) out += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    // Example: with columns x and y, where only x is typed, INSERT INTO t SELECT a, b FROM s
    // becomes WITH kv_src(kv_c1, kv_c2) AS (SELECT a, b FROM s) INSERT INTO t (x, y) SELECT
    // kv_store(kv_c1, …), kv_c2 FROM kv_src.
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
    // A plain word after the name is the alias unless it is SET or WHERE, which begin the next
    // clause. Because AS is skipped first, both "emp e" and "emp AS e" give "emp AS e".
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
    // Tokens after the first WHERE form the condition, and everything before it is the SET list.
    for (; i < n.size(); ++i) {
        if (!inWhere && n[i].isWord("where")) { inWhere = true; continue; }
        (inWhere ? where : sets).push_back(n[i]);
    }
    // The target table becomes the only scope while scope lives, so names in SET and WHERE
    // expressions resolve against its alias, or against the bare table name when there is no
    // alias.
    FromItem self;
    self.isTable = true;
    self.tableText = table;
    self.name = alias.isEmpty() ? table.mid(table.lastIndexOf(QLatin1Char('.')) + 1) : alias;
    ScopeGuard scope(scopes_, {self});
    QStringList assigns;
    for (Nodes a : splitCommas(sets)) {
        // "y.c = …" -> "c = …" (SQLite takes no qualifier on a SET target)
        if (a.size() > 3 && a[1].isOp(".") && a[3].isOp("=")) a.erase(a.begin(), a.begin() + 2);
        // SET (a, b) = (subquery): qualifiers are stripped from each column, and the assignment is
        // not passed through stored().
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
        // The subquery is translated twice: kv_single receives its row count and its value.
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
    // Reached when the SET list is empty, as in "UPDATE t SET WHERE …".
    if (assigns.isEmpty()) refuse(QStringLiteral("ORA-00927: missing equal sign"));
    out += QStringLiteral(" SET ") + assigns.join(QStringLiteral(", "));
    if (inWhere) out += QStringLiteral(" WHERE ") + expr(where);
    return out;
}

// FROM is optional, and only a WHERE clause may follow the table and alias.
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

}  // namespace kv::oracle::detail
