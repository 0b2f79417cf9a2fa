#include "placeholders.h"

#include "platform/core/error.h"
#include "platform/core/gbk.h"

namespace kv::comlib {
namespace {

bool isBindableNumber(const Variant& v) {
    const VarType t = v.type();
    return t == VarType::Int || t == VarType::Double || t == VarType::Currency;
}

// The literal of one value appended to a trace text (no temporary text:
// loops trace a statement per row).  False for a value of no literal.
bool appendTraceLiteral(QString& out, const Variant& v) {
    if (v.type() == VarType::Int) {
        // A whole number's digits straight into the trace.
        char16_t digits[24];
        int n = 0;
        const std::int64_t i = v.asInt();
        std::uint64_t rest = i < 0 ? 0 - std::uint64_t(i) : std::uint64_t(i);
        do {
            digits[23 - n++] = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        if (i < 0) digits[23 - n++] = u'-';
        out.append(reinterpret_cast<const QChar*>(digits + 24 - n), n);
        return true;
    }
    if (isBindableNumber(v)) {
        out += v.toText();
        return true;
    }
    if (v.isText()) {
        const QString& text = v.asText();
        out += u'\'';
        if (!text.contains(u'\'')) {
            out += text;
        } else {
            for (QChar c : text) {
                out += c;
                if (c == u'\'') out += c;
            }
        }
        out += u'\'';
        return true;
    }
    if (v.isDate()) {
        out += QStringLiteral("To_Date('%1','YYYY-MM-DD HH24:MI:SS')")
                   .arg(v.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return true;
    }
    return false;
}

// "PAR0", "PAR1", …: the names are built once per thread.
const QString& parameterName(int occurrence) {
    thread_local std::vector<QString> names;
    while (int(names.size()) <= occurrence) names.push_back(QStringLiteral("PAR") + QString::number(names.size()));
    return names[std::size_t(occurrence)];
}

// One parameter for a scalar value, written over `out`; false (and `out`
// left as it was) when the value is of a kind that is not bound.
bool makeParameter(const Variant& v, const QString& name, const std::function<int(const QString&)>& actualLen,
                   Parameter& out) {
    if (isBindableNumber(v)) {
        out.type = ado::adVarNumeric;
        out.size = 30;
    } else if (v.isText()) {
        const int len = actualLen ? actualLen(v.asText()) : kv::gbkLength(v.asText());
        out.type = ado::adVarChar;
        out.size = len < 10 ? 10 : len;
    } else if (v.isDate()) {
        out.type = ado::adDBTimeStamp;
        out.size = 0;
    } else {
        return false;
    }
    assignText(out.name, name);
    out.value = v;
    return true;
}

std::shared_ptr<StatementScan> scan(const QString& statement) {
    auto out = std::make_shared<StatementScan>();
    int from = 0;
    QString pending;
    for (;;) {
        const int open = statement.indexOf(u'[', from);
        if (open < 0) {
            pending += statement.mid(from);
            break;
        }
        const int close = statement.indexOf(u']', open + 1);
        if (close < 0)
            throw kv::Error(QStringLiteral("SQL语句中的参数标记缺少\"]\"。"), kv::err::InvalidProcedureCall,
                            QStringLiteral("OpenRecordByPara"));
        const QString inner = statement.mid(open + 1, close - open - 1);
        bool digits = !inner.isEmpty();
        for (QChar c : inner)
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
        bool ok = false;
        const int n = digits ? inner.toInt(&ok) : 0;
        if (digits && ok && n >= 1) {
            pending += statement.mid(from, open - from);
            out->segments.push_back({pending, 0});
            pending.clear();
            out->segments.push_back({QString(), n});
            out->maxN = std::max(out->maxN, n);
        } else {
            pending += statement.mid(from, close + 1 - from);
        }
        from = close + 1;
    }
    out->segments.push_back({pending, 0});
    for (const StatementScan::Segment& p : out->segments) out->sql += p.n == 0 ? p.text : QStringLiteral("?");
    out->statement = statement;
    return out;
}

// Calls f(n, value, element) for each placeholder [n] of the statement in
// order.  `value` is what it stands for; for an array value, `element` counts
// the placeholder's uses in a row (the array's element taken), else it is -1.
// `value` is null when there is none: [n] above the values given, or an
// array with no element left.
template <class F>
void forEachMarker(const StatementScan& scan, const std::vector<Variant>& values, F&& f) {
    int lastArrayN = 0;
    int k = 0;
    for (const StatementScan::Segment& p : scan.segments) {
        if (p.n == 0) continue;
        const Variant* v = std::size_t(p.n) <= values.size() ? &values[std::size_t(p.n - 1)] : nullptr;
        int element = -1;
        if (v && v->isArray()) {
            if (p.n != lastArrayN) k = 0;
            lastArrayN = p.n;
            const auto& arr = v->toArray();
            element = k++;
            v = element < int(arr.size()) ? &arr[std::size_t(element)] : nullptr;
        }
        f(p.n, v, element);
    }
}

}  // namespace

void assignText(QString& to, const QString& from) {
    if (to.constData() == from.constData() && to.size() == from.size()) return;
    to = from;
}

const ScanPtr& scanStatement(const QString& statement) {
    thread_local ScanPtr last;
    // A loop passes the same text object row after row: its data is shared.
    if (last && ((last->statement.constData() == statement.constData() &&
                  last->statement.size() == statement.size()) ||
                 last->statement == statement))
        return last;
    last = scan(statement);
    return last;
}

void bindScanned(const StatementScan& scan, const std::vector<Variant>& values,
                 const std::function<int(const QString&)>& actualLen, BoundStatement& out) {
    if (scan.maxN > int(values.size()))
        throw kv::Error(QStringLiteral("SQL语句中的参数[%1]没有对应的值。").arg(scan.maxN),
                        kv::err::SubscriptOutOfRange, QStringLiteral("OpenRecordByPara"));
    assignText(out.sql, scan.sql);
    out.unbound = 0;
    std::size_t used = 0;
    // Each bound value fills the next parameter in place; an unbound one is
    // counted and takes none.
    auto bind = [&](const Variant& value, const QString& name) {
        if (used == out.params.size()) out.params.emplace_back();
        if (makeParameter(value, name, actualLen, out.params[used])) ++used;
        else ++out.unbound;
    };
    int occurrence = 0;
    forEachMarker(scan, values, [&](int n, const Variant* v, int element) {
        if (element < 0) {
            bind(*v, parameterName(occurrence));
        } else {
            if (!v)
                throw kv::Error(QStringLiteral("参数[%1]的数组元素不足。").arg(n), kv::err::SubscriptOutOfRange,
                                QStringLiteral("OpenRecordByPara"));
            bind(*v, parameterName(occurrence) + QStringLiteral("_%1").arg(element));
        }
        ++occurrence;
    });
    out.params.resize(used);
}

void writeMarkerTexts(QString& out, std::vector<int>& ends, const StatementScan& scan,
                      const std::vector<Variant>& values) {
    ends.clear();
    forEachMarker(scan, values, [&](int n, const Variant* v, int) {
        if (!v || !appendTraceLiteral(out, *v)) {
            out += u'[';
            out += QString::number(n);
            out += u']';
        }
        ends.push_back(int(out.size()));
    });
}

void appendTraceText(QString& out, const StatementScan& scan, const QString& markerTexts,
                     const std::vector<int>& ends) {
    out.reserve(out.size() + scan.statement.size() + markerTexts.size());
    std::size_t marker = 0;
    int from = 0;
    for (const StatementScan::Segment& p : scan.segments) {
        if (p.n == 0) {
            out += p.text;
            continue;
        }
        const int to = marker < ends.size() ? ends[marker++] : from;
        out += QStringView(markerTexts).mid(from, to - from);
        from = to;
    }
}

BoundStatement bindPlaceholders(const QString& statement, const std::vector<Variant>& values,
                                const std::function<int(const QString&)>& actualLen) {
    const ScanPtr s = scanStatement(statement);  // held: `actualLen` may scan another
    BoundStatement out;
    bindScanned(*s, values, actualLen, out);
    QString texts;
    std::vector<int> ends;
    writeMarkerTexts(texts, ends, *s, values);
    appendTraceText(out.trace, *s, texts, ends);
    return out;
}

}  // namespace kv::comlib
