/*
 * Implements the text, recordset and input-method helpers declared in the header. The text helpers
 * cut strings by GBK byte count through kv::gbkLeft and kv::gbkMid, or turn separators into their
 * full-width forms so that joined fields keep their places. Record_Init builds an open in-memory
 * recordset that Record_Add then fills one row at a time. GetImeList builds the layout list that
 * OpenImeByName searches before ActivateIme switches to the match.
 */
#include "texthelpers.h"

#include "platform/core/error.h"
#include "platform/core/gbk.h"
#include "platform/comlib/inputmethod.h"
#include "platform/core/vb.h"

namespace kv {

QString NVL(const Variant& value, const Variant& defaultValue) {
    QString text = value.isNull() ? defaultValue.toText() : value.toText();
    // The apostrophes are removed after the choice, so they are also dropped from the default's
    // text.
    text.remove(u'\'');
    return text;
}

QString StoredText(const Variant& value, const QString& defaultText) {
    return value.isNothing() ? defaultText : value.toText();
}

QString TruncZero(const QString& text) {
    const int nul = text.indexOf(QChar(u'\0'));
    // The text is cut at the NUL before trimming, so blanks just before the NUL go too: "AB \0xy"
    // gives "AB".
    return vb::Trim(nul < 0 ? text : text.left(nul));
}

QString TruncByte(const Variant& value, int length) {
    if (value.isNull()) return QString();
    // Null is checked first, so a Null value with a negative length still returns "" instead of
    // raising.
    if (length < 0)
        throw kv::Error(QStringLiteral("无效的长度：%1").arg(length), kv::err::InvalidProcedureCall,
                        QStringLiteral("TruncByte"));
    QString text = kv::gbkLeft(value.toText(), length);
    text.remove(QChar(u'\0'));
    return text;
}

QString MidByte(const QString& text, int start, int length) {
    // A start below 1 or a negative length returns "" without calling gbkMid.
    if (start < 1 || length < 0) return QString();
    QString out = kv::gbkMid(text, start, length);
    out.replace(QChar(u'\0'), QChar(u' '));
    return out;
}

QString FullWidthSeparators(QString value, QStringView separators) {
    // The full-width forms lie 0xFEE0 above the ASCII characters.
    for (const QChar c : separators) value.replace(c, QChar(c.unicode() + 0xFEE0));
    return value;
}

QString JoinSeparated(const QStringList& values, QChar separator) {
    QStringList safe;
    safe.reserve(values.size());
    // Each value is converted before joining, so a separator inside a value cannot be read as a
    // field boundary.
    for (const QString& v : values) safe << FullWidthSeparators(v);
    return safe.join(separator);
}

void Record_Init(RecordsetPtr& rs, const QString& fieldList) {
    auto fresh = Recordset::create();
    for (const QString& entry : fieldList.split(u'|')) {
        // Parts after the third are ignored.
        const QStringList parts = entry.split(u',');
        if (parts.size() < 3)
            throw kv::Error(QStringLiteral("字段定义不完整：%1").arg(entry), kv::err::SubscriptOutOfRange,
                            QStringLiteral("Record_Init"));
        const auto type = vb::parseNumber(parts[1]);
        const auto size = vb::parseNumber(parts[2]);
        if (!type || !size)
            throw kv::Error(QStringLiteral("字段定义的类型或长度不是数值：%1").arg(entry),
                            kv::err::TypeMismatch, QStringLiteral("Record_Init"));
        const int adoType = int(*type);
        int defined = int(*size);
        // A size of 0 takes the type's default: 18 for adDouble, 10 for adVarChar or
        // adLongVarChar, and 20 for any other type.
        if (defined == 0) {
            if (adoType == ado::adDouble)
                defined = 18;
            else if (adoType == ado::adVarChar || adoType == ado::adLongVarChar)
                defined = 10;
            else
                defined = 20;
        }
        fresh->appendField(parts[0], adoType, defined, ado::adFldIsNullable);
    }
    // The caller's rs is replaced only after every entry has parsed and the recordset has opened,
    // so a bad entry leaves the old recordset in place.
    fresh->open();
    rs = fresh;
}

void Record_Add(RecordsetPtr& rs, const QString& fields, const QString& values) {
    if (!rs)
        throw kv::Error(QStringLiteral("记录集不存在。"), kv::err::ObjectClosed,
                        QStringLiteral("Record_Add"));
    const QStringList names = fields.split(u'|');
    const QStringList vals = values.split(u'|');
    if (vals.size() < names.size())
        throw kv::Error(QStringLiteral("字段值的个数少于字段名的个数。"), kv::err::SubscriptOutOfRange,
                        QStringLiteral("Record_Add"));
    // Every name is checked before addNew, so a missing field adds no row; values beyond the
    // names' count are ignored.
    for (const QString& n : names)
        if (!rs->hasField(n))
            throw kv::Error(QStringLiteral("记录集中没有字段：%1").arg(n), kv::err::ItemNotFound,
                            QStringLiteral("Record_Add"));
    rs->addNew();
    try {
        for (int i = 0; i < names.size(); ++i) {
            const QString& v = vals[i];
            rs->setValue(names[i], v.compare(QStringLiteral("NULL"), Qt::CaseInsensitive) == 0
                                       ? Variant::null()
                                       : Variant(v));
        }
        rs->update();
    } catch (...) {
        rs->cancelUpdate();
        throw;
    }
}

void GetImeList(QStringList& list) {
    list.clear();
    list << QString();
    const QStringList layouts = comlib::KeyboardLayoutNames();
    // Entry i holds layout i-1, and QStringList::value gives "" where the service lists fewer
    // layouts.
    for (int i = 1; i < 25; ++i) list << layouts.value(i - 1);
}

bool OpenImeByName(const QString& name) {
    QStringList list;
    GetImeList(list);
    for (int i = 0; i < list.size(); ++i) {
        if (vb::InStr(list[i], name) > 0) {
            // List index i maps back to layout i-1, so a match at entry 1 activates layout 0.
            ActivateIme(i - 1);
            return true;
        }
    }
    return false;
}

void ActivateIme(int index) { comlib::ActivateKeyboardLayout(index); }

}  // namespace kv
