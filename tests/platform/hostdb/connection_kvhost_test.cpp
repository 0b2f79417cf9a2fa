// "kvhost sql" run as a program: output format, exit status, errors.
#include "connection_test_util.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KVHOST_PATH

using namespace kv;

namespace {

// A status of -1 means the process timed out, was killed or did not exit normally.
struct ToolRun {
    int status = -1;
    QString out, err;
};

// Runs the binary at KVHOST_PATH and waits up to 60 s. On timeout it kills the process and returns
// status -1 with empty output. Both output streams are decoded as UTF-8.
ToolRun kvhost(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KVHOST_PATH), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class KvhostSql : public ::testing::Test {
protected:
    // Builds host.db and its kvtools file through the library. The connection closes when SetUp
    // returns, before the tool opens the file. The third row puts a tab and a backslash inside
    // text.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("host.db"));
        SqliteConnection::Options o;
        o.path = file;
        o.kvtoolsPath = dir.filePath(QStringLiteral("host.kvtools.db"));
        auto db = SqliteConnection::open(o);
        db->execScript(QStringLiteral(
            "CREATE TABLE 保险参数(险类 NUMBER(5), 参数名 VARCHAR2(40), 参数值 VARCHAR2(200), 修改时间 DATE, 金额 NUMBER(16,5));"
            "INSERT INTO 保险参数 VALUES (697, '服务器地址', 'http://x', '2012-03-27 10:05:00', 96.5),"
            " (697, '空值', NULL, NULL, 0), (697, 'a\tb', 'x\\y', NULL, -0.02);"));
    }
    QTemporaryDir dir;
    QString file;
};

TEST_F(KvhostSql, PrintsTabSeparatedRowsWithAHeader) {
    const ToolRun r = kvhost({QStringLiteral("sql"), QStringLiteral("--db"), file,
                          QStringLiteral("Select 险类, 参数名, 参数值, 修改时间, 金额 From 保险参数 Where 险类=697")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // A NULL prints as an empty field. The tab inside a value is written as \t and the backslash
    // is doubled, so every row keeps exactly five tab-separated fields.
    EXPECT_EQ(r.out, QStringLiteral("险类\t参数名\t参数值\t修改时间\t金额\n"
                                    "697\t服务器地址\thttp://x\t2012-03-27 10:05:00\t96.5\n"
                                    "697\t空值\t\t\t0\n"
                                    "697\ta\\tb\tx\\\\y\t\t-0.02\n"));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST_F(KvhostSql, ChangesDataAndReportsErrors) {
    ToolRun r = kvhost({QStringLiteral("sql"), QStringLiteral("--db"), file,
                    QStringLiteral("Delete From 保险参数 Where 参数名='空值'")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    r = kvhost({QStringLiteral("sql"), QStringLiteral("--db"), file, QStringLiteral("Select count(*) n From 保险参数")});
    // The alias n is printed upper-cased as N, and two rows remain after the delete.
    EXPECT_EQ(r.out, QStringLiteral("N\n2\n"));

    struct Case {
        QStringList args;
        const char* error;
    };
    // Each case must exit with status 1, name its error on stderr and print nothing on stdout. The
    // cases are a missing table, an unknown procedure, a malformed argument list, no statement,
    // and --init with host version 8.
    const Case cases[] = {
        {{QStringLiteral("Select * From 无此表")}, "ORA-00942"},
        {{QStringLiteral("--proc"), QStringLiteral("kv_无此过程(1,'a')")}, "PLS-00201"},
        {{QStringLiteral("--proc"), QStringLiteral("kv_x(1,,2)")}, "ORA-06550"},
        {{}, "exactly one"},
        {{QStringLiteral("--init"), QStringLiteral("--host-version"), QStringLiteral("8")}, "host-version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        r = kvhost(QStringList{QStringLiteral("sql"), QStringLiteral("--db"), file} + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(KvhostSql, InitCreatesTheDatabaseFile) {
    const QString fresh = dir.filePath(QStringLiteral("new.db"));
    // --init with a host version creates the database and, beside it, new.kvtools.db, named after
    // the database file.
    const ToolRun r = kvhost({QStringLiteral("sql"), QStringLiteral("--db"), fresh, QStringLiteral("--init"),
                          QStringLiteral("--host-version"), QStringLiteral("10.19")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("new.kvtools.db"))));
    // Without --init a missing file is an error, not a new empty database.
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    const ToolRun m = kvhost({QStringLiteral("sql"), QStringLiteral("--db"), missing, QStringLiteral("Select 1 From dual")});
    EXPECT_EQ(m.status, 1);
    // The failed run must not leave a file behind.
    EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace

#endif
