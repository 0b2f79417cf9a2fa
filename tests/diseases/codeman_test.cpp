// CodeMan 1606 opens the disease catalogue window for the host's class.
#include <QElapsedTimer>

#include "diseases_fixture.h"
#include "interface/clsI_TAVRYB.h"
#include "support/host_fixture.h"

namespace kv::test {
namespace {

TEST_F(DiseasesTest, CodeMan1606OpensTheCatalogueWindow) {
    clsI_TAVRYB cls;
    ConnectionPtr cn = db;
    QWidget* owner = nullptr;
    cls.CodeMan(100, 1606, cn, owner, QStringLiteral("KVHIS"), 697);
    QApplication::processEvents();
    w = diseases::frm保险病种::instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->险类(), 697);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lvwItem()->count(), 5);
}

// The same database in a file, with another program's connection to it.
class CodeManBesideAnotherProgram : public DiseasesTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        file = std::make_unique<SharedHostFile>(false, QStringLiteral("10.20"), serverClock());
        return file->first;
    }
    void TearDown() override {
        if (other && other->transactionLevel() > 0) other->rollbackTrans();
        DiseasesTest::TearDown();
        other.reset();
        db.reset();
        file.reset();
    }
    std::unique_ptr<SharedHostFile> file;
    std::shared_ptr<SqliteConnection> other;
};

// While another program holds the host's write lock, a window opened
// through CodeMan comes without waiting for it (the desk's statements wait
// 5 s for a lock): the start-up's tidying of dead claims tries without
// waiting, and leaves a dead claim for the next claim to remove.
TEST_F(CodeManBesideAnotherProgram, TheWindowOpensWithoutWaitingForTheLock) {
    other = file->openDesk();
    other->execNative(QStringLiteral("INSERT INTO 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) VALUES "
                                     "('病种对码','697','另一台',4321,'1','2000-01-01 00:00:00','gone')"));
    other->beginTrans();
    other->execute(QStringLiteral("UPDATE 病人信息 SET 姓名=姓名 WHERE 1=0"));
    clsI_TAVRYB cls;
    ConnectionPtr cn = db;
    QWidget* owner = nullptr;
    QElapsedTimer clock;
    clock.start();
    cls.CodeMan(100, 1606, cn, owner, QStringLiteral("KVHIS"), 697);
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    other->rollbackTrans();
    w = diseases::frm保险病种::instance();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lvwItem()->count(), 5);
    EXPECT_LT(ms, 5000) << "the opening waited for the lock";
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT 令牌 FROM 医保调用占用")), QStringList{QStringLiteral("gone")});
}

}  // namespace
}  // namespace kv::test
