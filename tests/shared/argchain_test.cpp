// Texts are put into statements and messages in one pass: a QString::arg
// that follows another re-reads what the first inserted, so a "%1" or "%5"
// in a name or a note would be replaced again. Every chain in the sources
// is therefore written as one multi-argument arg; this scan keeps it so.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStringList>

namespace {

// The code of a source with comments and the contents of string and
// character literals blanked (line breaks kept, so lines still count).
QString codeOnly(const QString& s) {
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    auto blank = [&out](QChar c) { out += c == u'\n' ? u'\n' : u' '; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c == u'/' && i + 1 < n && s[i + 1] == u'/') {
            while (i < n && s[i] != u'\n') blank(s[i++]);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            while (i < stop) blank(s[i++]);
        } else if (c == u'R' && i + 1 < n && s[i + 1] == u'"' && (i == 0 || !s[i - 1].isLetterOrNumber())) {
            const qsizetype open = s.indexOf(u'(', i + 2);
            const QString close = u')' + s.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = s.indexOf(close, open);
            const qsizetype stop = end < 0 ? n : end + close.size();
            out += QStringLiteral("\"\"");
            i += 2;
            while (i < stop) blank(s[i++]);
        } else if (c == u'"' || c == u'\'') {
            out += c;
            ++i;
            while (i < n && s[i] != c) {
                if (s[i] == u'\\' && i + 1 < n) blank(s[i++]);
                blank(s[i++]);
            }
            if (i < n) out += s[i++];
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The lines where an arg(...) call is followed by another arg on its result.
QList<int> chainedArgs(const QString& source) {
    const QString code = codeOnly(source);
    QList<int> lines;
    static const QString call = QStringLiteral(".arg(");
    for (qsizetype at = code.indexOf(call); at >= 0; at = code.indexOf(call, at + 1)) {
        qsizetype i = at + call.size();
        for (int depth = 1; i < code.size() && depth > 0; ++i) {
            if (code[i] == u'(') ++depth;
            if (code[i] == u')') --depth;
        }
        while (i < code.size() && code[i].isSpace()) ++i;
        if (code.mid(i, call.size()) == call) lines << int(code.left(at).count(u'\n')) + 1;
    }
    return lines;
}

TEST(ArgChains, TheScanFindsAChainOnlyInCode) {
    const struct {
        const char* source;
        QList<int> lines;
    } cases[] = {
        {"QStringLiteral(\"%1 %2\").arg(name).arg(number);", {1}},
        {"s = QStringLiteral(\"%1(%2)\")\n    .arg(f(a, g(b)))\n    .arg(n);", {2}},
        {"s = QStringLiteral(\"%1 %2\").arg(name, QString::number(n));", {}},
        {"// .arg(a).arg(b)\nx = \".arg(a).arg(b)\"; /* .arg(c)\n.arg(d) */ y = ')';", {}},
        {"z = R\"SQL( .arg(a).arg(b) )SQL\";\nw = t.arg(a)\n.arg(b);", {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chainedArgs(QString::fromUtf8(c.source)), c.lines) << c.source;
}

TEST(ArgChains, NoSourceChainsOneArgOnAnother) {
    QStringList found;
    int files = 0;
    QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        ++files;
        for (int line : chainedArgs(QString::fromUtf8(f.readAll())))
            found << QStringLiteral("%1:%2").arg(f.fileName(), QString::number(line));
    }
    EXPECT_GT(files, 0) << "no sources under " KV_SOURCE_DIR "/src";
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

}  // namespace
