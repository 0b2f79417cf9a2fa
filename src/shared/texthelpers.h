#pragma once
// Small text, recordset and input-method helpers used all over the system.
// Byte lengths are those of the text in the GBK code page.
#include <QString>
#include <QStringList>

#include "platform/core/recordset.h"
#include "platform/core/variant.h"

namespace kv {

// The value's text, or the default's text when the value is Null; every
// apostrophe is removed.  A Null default for a Null value raises.
QString NVL(const Variant& value, const Variant& defaultValue = Variant(QString()));

// The value's text exactly as stored (apostrophes kept), or the default when
// the value is Null or Empty: what an editor shows and writes back.
QString StoredText(const Variant& value, const QString& defaultText = QString());

// The text up to its first NUL character, blanks trimmed at both ends.
QString TruncZero(const QString& text);

// The first `length` GBK bytes of the value's text, NULs removed; "" for
// Null.  A double-byte character cut in half is dropped.
QString TruncByte(const Variant& value, int length);

// `length` GBK bytes from byte `start` (from 1), NULs turned into blanks; ""
// when the cut is impossible.
QString MidByte(const QString& text, int start, int length);

// A value placed among others in a separated text (a web-service request
// row joined by "^" and "|", a centre message joined by "|", the identity
// string joined by ";"): each of the separators "^", "|" and ";" (or only
// those listed in `separators`) travels in its full-width form ("＾", "｜",
// "；"), so that the value never shifts the fields after it.
QString FullWidthSeparators(QString value, QStringView separators = u"^|;");
// The values, each made safe as above, joined by `separator`.
QString JoinSeparated(const QStringList& values, QChar separator);

// A new, open, empty in-memory recordset from a field list
// "name,type,size|name,type,size" (size 0 = the type's default size).
void Record_Init(RecordsetPtr& rs, const QString& fieldList);
// Adds one row: names and values separated by "|"; NULL (any case) = Null.
void Record_Add(RecordsetPtr& rs, const QString& fields, const QString& values);

// Input methods, through the workstation's input-method service
// (platform/comlib/inputmethod.h).  The list has 25 entries: 0 is always "",
// 1 to 24 name the keyboard layouts ("" where there is none).  This
// platform's service lists no layout, so every entry is "" and nothing is
// ever activated.
void GetImeList(QStringList& list);
bool OpenImeByName(const QString& name);
void ActivateIme(int index);

}  // namespace kv
