// An output file stands under its name only when whole: it is written under
// a temporary name in its folder and takes the name when complete, replacing
// what was there; a failure removes the temporary file, leaves the name as
// it was and says why.
#include "platform/print/wholefile.h"

#include "platform/print/excel_export.h"
#include "print_fixture.h"
#include "xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kv::print;
using kv::test::u8;

namespace {

class WholeFileTest : public kv::test::PrintFixture {
protected:
    QString path(const QString& name) const { return QDir(out.path()).filePath(name); }
    // Everything in the output folder, hidden files included.
    QStringList folder() const {
        return QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static void put(const QString& file, const QByteArray& content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    static QByteArray contentOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // A document of one table: heading 编码/金额 and one row.
    static PrintDocument document() {
        PrintDocument doc;
        doc.title.Text = u8("清单");
        PrintTable t;
        t.columns = {PrintColumn{u8("编码"), 900}, PrintColumn{u8("金额"), 1500}};
        t.rows = {{QStringLiteral("A01"), QStringLiteral("12.50")}};
        doc.addTable(t);
        return doc;
    }
};

}  // namespace

// The writer writes its half, then finishes or fails; the name held a file
// before or not.  While it writes, the name holds what was there before.
TEST_F(WholeFileTest, TheNameHoldsTheOldFileOrTheWholeNewOneNeverAPart) {
    const struct {
        const char* what;
        const char* before;  // the file under the name beforehand, nullptr none
        bool fails;          // the writer fails after writing half
        const char* after;   // the name's content afterwards, "<none>" no file
    } cases[] = {
        {"a new file written whole", nullptr, false, "half,whole"},
        {"an old file replaced", "old", false, "half,whole"},
        {"a new file failing midway", nullptr, true, "<none>"},
        {"an old file kept when the new one fails", "old", true, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(QStringLiteral("清单.xlsx"));
        QFile::remove(file);
        if (c.before) put(file, c.before);
        QByteArray duringWrite;
        QStringList folderDuringWrite;
        QString error;
        const bool written = writeWholeFile(
            file,
            [&](const QString& temporary, QString* reason) {
                EXPECT_NE(temporary, file);
                EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(file).absolutePath());
                put(temporary, "half,");
                duringWrite = contentOf(file);
                folderDuringWrite = folder();
                if (c.fails) {
                    *reason = u8("磁盘已满");
                    return false;
                }
                QFile f(temporary);
                EXPECT_TRUE(f.open(QIODevice::Append));
                f.write("whole");
                return true;
            },
            &error);
        EXPECT_EQ(written, !c.fails);
        EXPECT_EQ(error, c.fails ? u8("磁盘已满") : QString());
        EXPECT_EQ(duringWrite, QByteArray(c.before ? c.before : "<none>"));
        EXPECT_EQ(folderDuringWrite.size(), c.before ? 2 : 1);  // the temporary file beside the name
        EXPECT_EQ(contentOf(file), QByteArray(c.after));
        // Nothing else stays in the folder.
        EXPECT_EQ(folder(), QFileInfo::exists(file) ? QStringList{QStringLiteral("清单.xlsx")} : QStringList{});
    }
}

// A whole file that cannot take its name (a folder holds it), and a folder
// that cannot be made: refused with the reason, nothing left behind.
TEST_F(WholeFileTest, AFileThatCannotTakeItsNameIsReportedAndRemoved) {
    const QString taken = path(QStringLiteral("taken.xlsx"));
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
    put(path(QStringLiteral("plain")), "a file, not a folder");
    const QString underAFile = path(QStringLiteral("plain/sub/out.xlsx"));
    const struct {
        const char* what;
        QString file;
        QString errorStart;
        bool writerCalled;
    } cases[] = {
        {"a folder holds the name", taken, u8("无法写入文件：") + taken + u8("（"), true},
        {"the folder cannot be made", underAFile, u8("无法创建文件：") + underAFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool called = false;
        QString error;
        EXPECT_FALSE(writeWholeFile(
            c.file,
            [&](const QString& temporary, QString*) {
                called = true;
                put(temporary, "whole");
                return true;
            },
            &error));
        EXPECT_EQ(called, c.writerCalled);
        EXPECT_TRUE(error.startsWith(c.errorStart)) << error.toStdString();
        EXPECT_EQ(folder(), (QStringList{QStringLiteral("plain"), QStringLiteral("taken.xlsx")}));
        EXPECT_EQ(QDir(taken).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("inside")});
    }
}

// The workbook writer: a workbook replaces an older file under its name and
// reads back whole; one whose name a folder holds is refused, no temporary
// file left.
TEST_F(WholeFileTest, TheWorkbookTakesItsNameOnlyWhenWhole) {
    const QString file = path(QStringLiteral("清单.xlsx"));
    put(file, "an older, broken workbook");
    QString error;
    ASSERT_TRUE(writeWorkbook(document(), file, &error)) << error.toStdString();
    const auto cells = kv::test::readFirstSheet(file);
    EXPECT_EQ(cells.value(QStringLiteral("A1")).text, u8("清单"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")).text, QStringLiteral("A01"));
    EXPECT_EQ(cells.value(QStringLiteral("B3")).text, QStringLiteral("12.5"));
    EXPECT_EQ(folder(), QStringList{QStringLiteral("清单.xlsx")});

    const QString taken = path(QStringLiteral("taken.xlsx"));
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/inside")));
    EXPECT_FALSE(writeWorkbook(document(), taken, &error));
    EXPECT_TRUE(error.startsWith(u8("无法写入文件：") + taken)) << error.toStdString();
    EXPECT_EQ(folder(), (QStringList{QStringLiteral("taken.xlsx"), QStringLiteral("清单.xlsx")}));
}
