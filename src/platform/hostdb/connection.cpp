/*
 * Builds a stored-procedure call as text from typed parameters, in order, and runs it through
 * executeProcedure; engines with a native stored-procedure command can override this.
 */
#include "connection.h"

namespace kv {

namespace {

QString literal(const Parameter& p) {
    const Variant& v = p.value;
    // Dates become To_Date literals to the second; texts are quoted with inner quotes doubled
    // (O'Neil gives 'O''Neil'); doubles use 17 significant digits so they read back unchanged.
    if (v.isNothing()) return QStringLiteral("NULL");
    if (v.isDate())
        return QStringLiteral("To_Date('%1','YYYY-MM-DD HH24:MI:SS')")
            .arg(v.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (v.isText()) {
        QString t = v.asText();
        t.replace(u'\'', QStringLiteral("''"));
        return u'\'' + t + u'\'';
    }
    if (v.type() == VarType::Double) return QString::number(v.asDouble(), 'g', 17);
    return v.toText();
}

}  // namespace

void Connection::executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) {
    QString call = name + u'(';
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) call += u',';
        call += literal(params[i]);
    }
    executeProcedure(call + u')');
}

}  // namespace kv
