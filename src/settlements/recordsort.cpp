#include "recordsort.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/core/error.h"

namespace kv::settlements {

bool IsDecimalText(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return re.match(text).hasMatch();
}

namespace {

struct Key {
    int field = -1;
    bool numeric = false;
    bool descending = false;
};

}  // namespace

RecordsetPtr SortedRecords(const RecordsetPtr& rs, const QString& sortText) {
    const int nFields = rs->fieldCount();
    std::vector<std::vector<Variant>> rows;
    rows.reserve(std::size_t(std::max(rs->recordCount(), 0L)));
    if (rs->recordCount() > 0) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            std::vector<Variant> row(static_cast<std::size_t>(nFields));
            for (int i = 0; i < nFields; ++i) row[std::size_t(i)] = rs->value(i);
            rows.push_back(std::move(row));
        }
        rs->moveFirst();
    }

    std::vector<Key> keys;
    const QStringList parts = sortText.split(u',', Qt::SkipEmptyParts);
    for (QString part : parts) {
        part = part.trimmed();
        Key k;
        if (part.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) {
            k.descending = true;
            part = part.left(part.size() - 5).trimmed();
        } else if (part.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) {
            part = part.left(part.size() - 4).trimmed();
        }
        k.field = rs->fieldIndex(part);
        if (k.field < 0) throw kv::Error(QStringLiteral("项目[%1]不存在。").arg(part), kv::err::ItemNotFound);
        bool any = false;
        bool all = true;
        for (const auto& row : rows) {
            const Variant& v = row[std::size_t(k.field)];
            if (v.isNothing()) continue;
            any = true;
            if (!IsDecimalText(v.toText().trimmed())) {
                all = false;
                break;
            }
        }
        k.numeric = any && all;
        keys.push_back(k);
    }

    auto compare = [&keys](const std::vector<Variant>& a, const std::vector<Variant>& b) {
        for (const Key& k : keys) {
            const Variant& x = a[std::size_t(k.field)];
            const Variant& y = b[std::size_t(k.field)];
            int c = 0;
            if (x.isNothing() || y.isNothing()) {
                c = int(!x.isNothing()) - int(!y.isNothing());
            } else if (k.numeric) {
                const double dx = x.toText().trimmed().toDouble();
                const double dy = y.toText().trimmed().toDouble();
                c = dx < dy ? -1 : dx > dy ? 1 : 0;
            } else {
                c = QString::compare(x.toText(), y.toText());
                c = c < 0 ? -1 : c > 0 ? 1 : 0;
            }
            if (c != 0) return k.descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::stable_sort(rows.begin(), rows.end(), compare);

    auto out = Recordset::create();
    for (int i = 0; i < nFields; ++i) {
        const FieldDef& f = rs->field(i);
        out->appendField(f.name, f.type, f.definedSize, f.attributes);
    }
    out->open();
    out->reserveRows(rows.size());
    for (auto& row : rows) out->appendRow(std::move(row));
    if (out->recordCount() > 0) out->moveFirst();
    return out;
}

}  // namespace kv::settlements
