/*
 * Builds a report from its definition in the host's report store and sends it to preview or print.
 * buildReport looks up the report's id and title by code, then goes through its parts in order.
 * Each part's statement passes through bindConditions, which turns every [name] marker outside
 * single quotes into a "?" parameter whose value comes from the "name=value" conditions. The
 * opened recordset becomes heading lines for kind 1, or a table with an optional total line for
 * any other kind. ReportOpen wraps this and turns a kv::Error into a message box and false.
 */
#include "report.h"

#include "comlib.h"
#include "platform/core/error.h"
#include "platform/print/output_log.h"
#include "platform/print/printmode.h"
#include "platform/ui/messages.h"

#include <QHash>

namespace kv::comlib {

namespace {

// ASCII letters folded, every other character kept: "病人id" is "病人ID".
QString foldName(const QString& name) {
    // Trimmed before folding, so " ID " and "id" reach the same key.
    QString out = name.trimmed();
    for (QChar& c : out)
        if (c.unicode() < 128) c = c.toLower();
    return out;
}

// name -> value of the conditions ("" names are left out; the last wins).
QHash<QString, QString> conditionValues(const QStringList& conditions) {
    QHash<QString, QString> values;
    for (const QString& c : conditions) {
        const int eq = int(c.indexOf(u'='));
        // A condition with no "=" is a name alone and gets a null value, so its marker binds as
        // Null.
        const QString name = foldName(eq < 0 ? c : c.left(eq));
        if (name.isEmpty()) continue;
        values.insert(name, eq < 0 ? QString() : c.mid(eq + 1));
    }
    return values;
}

// The parameter is named PARn by its position, not by the marker, so a marker used twice gives two
// parameters. Examples: "12" binds as the integer 12, "1.5" as the double 1.5, and "病人" as text.
Parameter parameterOf(const QString& name, const QString& value, int position) {
    Parameter p;
    p.name = QStringLiteral("PAR%1").arg(position);
    if (value.isEmpty()) {
        p.type = ado::adVarChar;
        p.size = 10;
        p.value = Variant::null();
        return p;
    }
    int decimals = 0;
    if (print::isPlainDecimal(value, &decimals)) {
        p.type = ado::adVarNumeric;
        p.size = 30;
        p.value = decimals == 0 ? Variant(value.toLongLong()) : Variant(value.toDouble());
        return p;
    }
    p.type = ado::adVarChar;
    // Text size is the UTF-8 byte count, but never below 10: "病人" is 6 bytes and gets size 10.
    p.size = std::max<int>(int(value.toUtf8().size()), 10);
    p.value = Variant(value);
    (void)name;
    return p;
}

QString cellText(const Variant& v) { return v.isNothing() ? QString() : v.toText(); }

// Column widths in twips from the longest text of each column.
int widthFor(const QString& text) {
    int units = 0;
    for (QChar c : text) units += c.unicode() < 128 ? 1 : 2;
    // ASCII counts one unit and every other character two, plus two units of margin, at 110 twips
    // a unit: "合计" gives (4+2)*110 = 660.
    return (units + 2) * 110;
}

void addHeadingLines(print::PrintDocument& doc, const RecordsetPtr& rs) {
    QStringList row;
    for (int i = 0; i < rs->fieldCount(); ++i) {
        // Only the current (first) row is read; an empty recordset still shows every field name
        // with an empty value.
        const QString value = rs->eof() ? QString() : cellText(rs->value(i));
        row << rs->field(i).name + QStringLiteral("：") + value;
        // Three "name：value" items go on a text line: seven fields give lines of 3, 3 and 1.
        if (row.size() == 3) {
            doc.addTextRow(row);
            row.clear();
        }
    }
    if (!row.isEmpty()) doc.addTextRow(row);
}

void addTable(print::PrintDocument& doc, const RecordsetPtr& rs, const QString& totals) {
    print::PrintTable t;
    const int n = rs->fieldCount();
    std::vector<bool> summed(n, false);
    for (const QString& name : totals.split(u',', Qt::SkipEmptyParts)) {
        // A total column name the recordset does not have is skipped.
        const int i = rs->fieldIndex(name.trimmed());
        if (i >= 0) summed[i] = true;
    }
    std::vector<Currency> sums(n);
    for (int i = 0; i < n; ++i) {
        print::PrintColumn c;
        c.heading = rs->field(i).name;
        c.widthTwips = widthFor(c.heading);
        c.align = summed[i] ? 7 : 9;
        t.columns.push_back(c);
    }
    for (; !rs->eof(); rs->moveNext()) {
        std::vector<QString> row(n);
        for (int i = 0; i < n; ++i) {
            const Variant& v = rs->value(i);
            // A Null in a summed column shows empty and adds nothing; other values are shown with
            // two decimals and added as Currency, which throws on overflow.
            if (summed[i] && !v.isNothing()) {
                const Currency amount = v.toCurrency();
                sums[i] += amount;
                row[i] = amount.format(2);
            } else {
                row[i] = cellText(v);
            }
            // Each column grows to fit its widest heading or cell.
            t.columns[i].widthTwips = std::max(t.columns[i].widthTwips, widthFor(row[i]));
        }
        t.rows.push_back(std::move(row));
    }
    // The total line is added only when there is at least one row and at least one summed column.
    if (!t.rows.empty() && std::find(summed.begin(), summed.end(), true) != summed.end()) {
        std::vector<QString> total(n);
        // The "合计" label goes in the first column only when that column is not itself summed.
        if (n > 0 && !summed[0]) total[0] = QStringLiteral("合计");
        for (int i = 0; i < n; ++i)
            if (summed[i]) total[i] = sums[i].format(2);
        t.rows.push_back(std::move(total));
        t.totalRows = 1;
    }
    doc.addTable(std::move(t));
}

}  // namespace

ConditionBinding bindConditions(const QString& statement, const QStringList& conditions) {
    const QHash<QString, QString> values = conditionValues(conditions);
    ConditionBinding out;
    out.sql.reserve(statement.size());
    bool quoted = false;
    for (int i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        // A single quote toggles the quoted state, so a "[" inside a literal is copied as text; a
        // doubled quote toggles twice and stays inside.
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u'[') {
            out.sql += c;
            continue;
        }
        // The search starts after the "["; a second "[" before the "]" becomes part of the name.
        const int close = int(statement.indexOf(u']', i + 1));
        if (close < 0) throw kv::Error(QStringLiteral("报表语句的标记不完整：%1").arg(statement.mid(i, 20)));
        const QString name = statement.mid(i + 1, close - i - 1);
        // The name is looked up folded; a name not among the conditions gets an empty value and so
        // binds as Null.
        out.params.push_back(parameterOf(name, values.value(foldName(name)), int(out.params.size())));
        out.sql += u'?';
        // The loop's ++i then steps past the "]".
        i = close;
    }
    return out;
}

print::PrintDocument buildReport(Connection& cn, const QString& code, const QStringList& conditions) {
    RecordsetPtr head = cn.openRecordset(QStringLiteral("select id,名称 from kvtools.kvreports where 编号=?"),
                                         {Parameter{QStringLiteral("PAR0"), ado::adVarChar,
                                                    std::max<int>(int(code.toUtf8().size()), 10), Variant(code)}});
    // An unknown code throws here; ReportOpen catches it and shows the message.
    if (head->eof()) throw kv::Error(QStringLiteral("报表[%1]不存在。").arg(code), err::InvalidProcedureCall);
    print::PrintDocument doc;
    doc.title.Text = cellText(head->value(1));
    doc.title.Font = print::kvPrintFont{QStringLiteral("楷体_GB2312"), 18, true};
    const Variant id = head->value(0);
    RecordsetPtr parts = cn.openRecordset(
        QStringLiteral("select 种类,内容,合计列 from kvtools.kvrptdatas where 报表id=? order by 序号"),
        {Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 30, id}});
    for (; !parts->eof(); parts->moveNext()) {
        // A null kind is treated as a table.
        const int kind = int(parts->value(0).isNothing() ? 2 : parts->value(0).toLong());
        const ConditionBinding bound = bindConditions(cellText(parts->value(1)), conditions);
        RecordsetPtr rs = cn.openRecordset(bound.sql, bound.params);
        if (kind == 1) addHeadingLines(doc, rs);
        else addTable(doc, rs, cellText(parts->value(2)));
    }
    return doc;
}

bool Report::ReportOpen(const ConnectionPtr& cn, const Variant& system, const QString& code, QWidget* owner,
                        const QStringList& conditions, int style) {
    (void)system;
    try {
        // A null connection falls back to connection().
        ConnectionPtr use = cn ? cn : connection();
        const print::PrintDocument doc = buildReport(*use, code, conditions);
        print::OutputEntry entry;
        entry.kind = print::OutputEntry::Report;
        entry.reportCode = code;
        entry.conditions = conditions;
        entry.style = style;
        // Style 0 passes output mode 2 and any other style passes 1; the entry records the code,
        // conditions and style alongside the document.
        return print::PrintMode::output(doc, style == 0 ? 2 : 1, entry, owner);
    } catch (const kv::Error& e) {
        // Only kv::Error is caught here; any other exception passes to the caller.
        ui::MsgBox(e.description(), ui::vbExclamation);
        return false;
    }
}

bool Report::ReportOpen(const ConnectionPtr& cn, const Variant& system, const QString& code, QWidget* owner,
                        int style) {
    return ReportOpen(cn, system, code, owner, QStringList{}, style);
}

}  // namespace kv::comlib
