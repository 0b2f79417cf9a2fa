// kvhost report: reports of the store rendered to a PDF from the command line.
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A status of -1 covers three cases: the program never started, it ran past two minutes, or it
// crashed.
struct ProgramRun {
    int status = -1;
    QString out, err;
};

// The program run as from a terminal without a desktop: no display and no
// platform chosen.
ProgramRun kvhost(const QStringList& args) {
    QProcess p;
    // Removing these variables makes the report render with no window system, as from a bare
    // terminal, even when the tests run on a desktop.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_HOST_PROGRAM), args);
    ProgramRun r;
    if (!p.waitForStarted() || !p.waitForFinished(120000)) return r;
    // After a crash the exit code means nothing, so it is reported as -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(HostProgram, ReportWritesThePdfOfACheckoutsFeeDetails) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("host.db"));
    // The report reads the demo data written here into a fresh database.
    ASSERT_EQ(kvhost({QStringLiteral("sql"), QStringLiteral("--db"), db, QStringLiteral("--init"), QStringLiteral("--demo")}).status, 0);

    const QString pdf = dir.filePath(QStringLiteral("6001.pdf"));
    const ProgramRun ok = kvhost({QStringLiteral("report"), QStringLiteral("--db"), db, QStringLiteral("KV1_INSIDE_1605"),
                           kv::test::u8("险类=697"), QStringLiteral("ID=6001"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.startsWith(pdf)) << ok.out.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, so binary PDF content survives for the text checks.
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("%PDF")));
    // The `[^s]` excludes the `/Pages` tree node, so the count is page objects only: exactly one
    // page.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);

    const ProgramRun unknown = kvhost({QStringLiteral("report"), QStringLiteral("--db"), db, QStringLiteral("KV1_NONE"),
                                QStringLiteral("--pdf"), dir.filePath(QStringLiteral("x.pdf"))});
    // An unknown report name gives exit code 1 and writes its message to standard error.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(kv::test::u8("报表[KV1_NONE]不存在。"))) << unknown.err.toStdString();
}

}  // namespace
