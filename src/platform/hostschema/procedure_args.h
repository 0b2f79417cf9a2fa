#pragma once
// What the bodies of the host's stored procedures share: the arguments by
// position, the item strings ("a|b||c|d") the callers pass, and the
// Oracle-like refusals.
#include "row_writer.h"
#include "value_conv.h"

#include <QStringList>
#include <initializer_list>
#include <vector>

namespace kv::hostschema::procedure {

using Args = std::vector<Variant>;

struct Col {
    const char* name;
    Kind kind;
};

inline const Variant& at(const Args& a, int pos) {
    static const Variant null = Variant::null();
    return pos >= 1 && pos <= static_cast<int>(a.size()) ? a[pos - 1] : null;
}

// Columns fed by consecutive argument positions (first = position `from`).
// The arguments from position `from` on, one column each; a column without
// a name takes its argument without storing it.
inline Row byPosition(RowWriter& w, const Args& a, int from, std::initializer_list<Col> cols) {
    Row row;
    int pos = from;
    for (const Col& c : cols) {
        if (c.name) row.emplace_back(QString::fromUtf8(c.name), convert(c.kind, at(a, pos), w.now()));
        ++pos;
    }
    return row;
}

inline Variant num(const Args& a, int pos) { return toNumber(at(a, pos)); }
inline Variant txt(const Args& a, int pos) { return toText(at(a, pos)); }

inline Variant requiredNumber(const Args& a, int pos, const char* what) {
    Variant v = num(a, pos);
    if (v.isNothing())
        raiseOra(QStringLiteral("ORA-01400: 无法将 NULL 插入 (%1)").arg(QString::fromUtf8(what)));
    return v;
}

inline QString q(const char* s) { return QString::fromUtf8(s); }

[[noreturn]] inline void notFound(const QString& what) { raiseOra(QStringLiteral("ORA-20001: %1").arg(what)); }
[[noreturn]] inline void duplicate(const QString& what) {
    raiseOra(QStringLiteral("ORA-00001: 违反唯一约束条件 (%1)").arg(what));
}

// Splits "a|b||c|d" into items at "||" and fields at "|"; empty items are skipped.
inline std::vector<QStringList> items(const Variant& text) {
    std::vector<QStringList> out;
    if (text.isNothing()) return out;
    for (const QString& item : text.toText().split(QStringLiteral("||"))) {
        if (item.trimmed().isEmpty()) continue;
        out.push_back(item.split(u'|'));
    }
    return out;
}

// " " (the callers' placeholder of an empty field) and "" are NULL.
inline Variant field(const QStringList& f, int i) {
    if (i >= f.size()) return Variant::null();
    const QString t = f[i].trimmed();
    return t.isEmpty() ? Variant::null() : Variant(f[i]);
}

inline Variant amount(const QStringList& f, int i) { return toNumber(field(f, i)); }

inline bool isZero(const Variant& v) {
    if (v.isNothing()) return true;
    const Variant n = toNumber(v);
    if (n.type() == VarType::Int) return n.asInt() == 0;
    if (n.type() == VarType::Currency) return n.asCurrency().isZero();
    return n.toDouble() == 0.0;
}

// The correction write-backs of an outpatient charge and of an inpatient
// checkout (corrections.cpp).
void outpatientCorrection(ProcedureContext& ctx, const Args& a);
void inpatientCorrection(ProcedureContext& ctx, const Args& a);

}  // namespace kv::hostschema::procedure
