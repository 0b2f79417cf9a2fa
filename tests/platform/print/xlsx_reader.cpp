/*
 * Reads an .xlsx workbook back for tests. unzip loads every zip member into memory. sharedStrings
 * and styleFormats then turn the shared-string table and the cellXfs style list into lists
 * addressed by index, and readFirstSheet walks sheet1.xml, resolving each cell's string index and
 * style index against those lists. readColumnWidths reads only the col elements of the same sheet.
 * An unreadable file gives an empty map rather than an error, and an index with no entry yields an
 * empty string through QStringList::value.
 */
#include "xlsx_reader.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>
#include <cstring>
#include <zlib.h>

namespace kv::test {

namespace {

quint32 u32(const QByteArray& b, qsizetype at) {
    quint32 v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
quint16 u16(const QByteArray& b, qsizetype at) {
    quint16 v;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// name -> contents of every member of a zip file.
QHash<QString, QByteArray> unzip(const QString& path) {
    QHash<QString, QByteArray> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray zip = f.readAll();
    qsizetype eocd = -1;
    // Scans backwards from the last offset where the 22-byte end-of-central-directory record fits,
    // so a trailing archive comment is skipped; a file shorter than 22 bytes never enters the loop
    // and gives an empty hash.
    for (qsizetype i = zip.size() - 22; i >= 0; --i)
        if (u32(zip, i) == 0x06054b50) { eocd = i; break; }
    if (eocd < 0) return out;
    const int entries = u16(zip, eocd + 10);
    qsizetype at = u32(zip, eocd + 16);
    // Stops at the recorded entry count, at a header that would run past the end, or at a record
    // without the central-header signature, whichever comes first.
    for (int e = 0; e < entries && at + 46 <= zip.size() && u32(zip, at) == 0x02014b50; ++e) {
        const int method = u16(zip, at + 10);
        const quint32 csize = u32(zip, at + 20), usize = u32(zip, at + 24);
        const int nameLen = u16(zip, at + 28), extraLen = u16(zip, at + 30), commentLen = u16(zip, at + 32);
        const quint32 local = u32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        at += 46 + nameLen + extraLen + commentLen;
        // Data starts after the local header's 30 fixed bytes plus its own name and extra lengths,
        // which may differ from the central copy's. For example, local offset 0 with name 19 and
        // extra 0 puts the data at 49.
        const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        const QByteArray packed = zip.mid(data, csize);
        // Method 0 is stored, so the bytes are the content; any other method is inflated as raw
        // deflate with negative window bits.
        if (method == 0) { out.insert(name, packed); continue; }
        QByteArray plain(qsizetype(usize), '\0');
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(plain.data());
        z.avail_out = uInt(plain.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        out.insert(name, plain);
    }
    return out;
}

// Each si yields one entry, so the list index is the shared-string index a cell's v holds; all t
// runs inside one si are concatenated.
QStringList sharedStrings(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool inSi = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) { inSi = true; current.clear(); }
        else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) current += r.readElementText();
        else if (r.isEndElement() && r.name() == QLatin1String("si")) { out << current; inSi = false; }
    }
    return out;
}

// style index -> number format code
QStringList styleFormats(const QByteArray& xml) {
    QHash<int, QString> custom;
    QStringList out;
    QXmlStreamReader r(xml);
    bool inXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement() && !r.isEndElement()) continue;
        if (r.isStartElement() && r.name() == QLatin1String("numFmt"))
            custom.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                          r.attributes().value(QLatin1String("formatCode")).toString());
        // inXfs turns on at <cellXfs> and off at </cellXfs>, so xf elements elsewhere, such as
        // cellStyleXfs, are ignored and the list index equals a cell's s attribute.
        if (r.name() == QLatin1String("cellXfs")) inXfs = r.isStartElement();
        if (inXfs && r.isStartElement() && r.name() == QLatin1String("xf")) {
            const int id = r.attributes().value(QLatin1String("numFmtId")).toInt();
            // Ids 2 and 1 are spelled out; any other id looks up custom, and an id with no numFmt,
            // such as 0, gives the empty code.
            out << (id == 2 ? QStringLiteral("0.00") : id == 1 ? QStringLiteral("0") : custom.value(id));
        }
    }
    return out;
}

}  // namespace

QMap<QString, XlsxCell> readFirstSheet(const QString& path) {
    QMap<QString, XlsxCell> cells;
    const auto files = unzip(path);
    const QStringList strings = sharedStrings(files.value(QStringLiteral("xl/sharedStrings.xml")));
    const QStringList formats = styleFormats(files.value(QStringLiteral("xl/styles.xml")));
    QXmlStreamReader r(files.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref, type;
    int style = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            type = r.attributes().value(QLatin1String("t")).toString();
            style = r.attributes().value(QLatin1String("s")).toInt();
        } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
            const QString v = r.readElementText();
            XlsxCell c;
            // Type s means v is an index into the shared strings, so <c r="A3" t="s"><v>3</v></c>
            // takes strings[3].
            if (type == QLatin1String("s")) c.text = strings.value(v.toInt());
            else c.text = v;
            // Only untyped or n cells count as numbers and take their style's format; other types
            // keep an empty format.
            c.number = type.isEmpty() || type == QLatin1String("n");
            c.format = c.number ? formats.value(style) : QString();
            cells.insert(ref, c);
        }
    }
    return cells;
}

QMap<int, double> readColumnWidths(const QString& path) {
    QMap<int, double> widths;
    const auto files = unzip(path);
    QXmlStreamReader r(files.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("col")) {
            const int min = r.attributes().value(QLatin1String("min")).toInt();
            const int max = r.attributes().value(QLatin1String("max")).toInt();
            // min and max are 1-based and inclusive, and each column in the range is keyed
            // 0-based: min 2, max 3, width 15 gives keys 1 and 2, both 15.
            for (int c = min; c <= max; ++c) widths.insert(c - 1, r.attributes().value(QLatin1String("width")).toDouble());
        }
    }
    return widths;
}

}  // namespace kv::test
