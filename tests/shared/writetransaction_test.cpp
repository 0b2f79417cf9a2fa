// Nothing waits inside a write transaction of the host connection: every
// wait refuses while one is open, whoever began it, and the error centre's
// unit of work asks its question only once the unit has rolled back.
#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include "platform/centre/centre.h"
#include "platform/centre/loader.h"
#include "platform/core/writetransaction.h"
#include "platform/soap/client.h"
#include "platform/ui/workinprogress.h"
#include "shared_fixture.h"
#include "support/host_fixture.h"

using namespace kv;
using kv::test::u8;

namespace {

// Records the breaches the check reports instead of failing the test.
class BreachLog {
public:
    BreachLog()
        : previous_(writeTransactions::setBreachHook([this](const QString& what) { breaches.push_back(what); })) {}
    ~BreachLog() { writeTransactions::setBreachHook(std::move(previous_)); }
    std::vector<QString> breaches;

private:
    writeTransactions::BreachHook previous_;
};

class AnsweringClient : public soap::Client {
public:
    int calls = 0;

protected:
    Variant call(const QString&, const std::vector<Variant>&) override {
        ++calls;
        return Variant(QStringLiteral("<ok/>"));
    }
};

struct Wait {
    const char* name;
    const char* named;  // what the breach's message names
    std::function<void()> run;
};

std::vector<Wait> waits(AnsweringClient& client) {
    return {
        {"box", "MsgBox", [] { ui::MsgBox(u8("已保存。")); }},
        {"question", "MsgBox", [] { ui::MsgBox(u8("是否继续？"), ui::vbYesNo); }},
        {"input", "InputBox", [] { ui::InputBox(u8("请输入：")); }},
        {"dialog", "a modal dialog",
         [] {
             QDialog d;
             d.setObjectName(QStringLiteral("dlgAsk"));
             ui::execModal(d);
         }},
        {"errorCentre", "ErrCenter",
         [] {
             comlib::setCurrentError(Error(u8("ORA-00054: 资源正忙")));
             gobjComLib->ErrCenter();
         }},
        {"letEventsRun", "letEventsRun", [] { ui::WorkInProgress::letEventsRun(); }},
        {"pump", "EventPump",
         [] {
             ui::EventPump pump;
             pump();
         }},
        {"wait", "a wait",
         [] {
             QEventLoop loop;
             QTimer::singleShot(0, &loop, &QEventLoop::quit);
             ui::WorkInProgress::wait(loop);
         }},
        {"centre", "of_readcardinf",
         [] {
             QString status, data, message;
             centre::Client().of_readcardinf(QStringLiteral("1"), QString(), status, data, message);
         }},
        {"webService", "web-service call", [&client] { client.getDiseaseCatalog(QStringLiteral("H1")); }},
    };
}

class WriteTransactionTest : public kv::test::SharedTest {
protected:
    void SetUp() override {
        SharedTest::SetUp();
        // The centre's library is missing: a call that is made fails as
        // not sent, a call refused before it is made never gets there.
        centre::setLibraryPath(QStringLiteral("/nonexistent/libcentre.so"));
    }
    void TearDown() override {
        centre::setLibraryPath(QString());
        SharedTest::TearDown();
    }

    // Runs `w` with every question answered; true when the check refused it.
    bool refused(const Wait& w, AnsweringClient& client, QString& message) {
        kv::test::ScriptedUi ui;
        ui->answer(ui::vbYes).input(QStringLiteral("x")).dialog(QStringLiteral("dlgAsk"), [](QDialog&) {
            return int(QDialog::Rejected);
        });
        comlib::setErrPolicy([](const Error&) { return 0; });
        const int before = client.calls;
        try {
            w.run();
        } catch (const ProgrammingError& e) {
            message = QString::fromStdString(e.what());
            EXPECT_EQ(client.calls, before) << w.name << ": sent although refused";
            EXPECT_TRUE(ui->shown().empty()) << w.name << ": shown although refused";
            return true;
        } catch (const Error&) {
            // The wait itself failed (the centre's library is missing): it was made.
        }
        return false;
    }
};

}  // namespace

TEST_F(WriteTransactionTest, EveryWaitRefusesInsideAWriteTransactionWhoeverBeganItAndRunsOutside) {
    AnsweringClient client;
    const std::vector<std::pair<const char*, std::function<std::function<void()>()>>> holders = {
        {"unit of work",
         [this] {
             auto unit = std::make_shared<UnitOfWork>(db);
             return [unit] { unit->rollback(); };
         }},
        {"raw begin",
         [this] {
             db->beginTrans();
             return [this] { db->rollbackTrans(); };
         }},
        {"nested savepoint",
         [this] {
             db->beginTrans();
             db->beginTrans();
             return [this] {
                 db->commitTrans();
                 db->rollbackTrans();
             };
         }},
    };
    for (const Wait& w : waits(client)) {
        QString message;
        EXPECT_FALSE(refused(w, client, message)) << w.name << " outside: " << message.toStdString();
        for (const auto& [holder, hold] : holders) {
            BreachLog log;
            const auto release = hold();
            ASSERT_TRUE(db->holdsWriteTransaction());
            message.clear();
            EXPECT_TRUE(refused(w, client, message)) << w.name << " inside a " << holder;
            EXPECT_TRUE(message.contains(QString::fromUtf8(w.named))) << w.name << ": " << message.toStdString();
            ASSERT_EQ(log.breaches.size(), 1u) << w.name << " inside a " << holder;
            EXPECT_EQ(log.breaches[0], message);
            release();
        }
        // A procedure's own savepoint outside any transaction is over when
        // the call returns: nothing is held afterwards.
        ExecuteProcedure(QStringLiteral("kv_保险参数_Int(697,'x','1')"), QStringLiteral("t"));
        EXPECT_FALSE(db->holdsWriteTransaction());
    }
}

TEST_F(WriteTransactionTest, AKnownBreachIsOnlyWarnedOfOnItsThread) {
    BreachLog log;
    kv::test::ScriptedUi ui;
    UnitOfWork unit(db);
    {
        const writeTransactions::KnownBreach known("moved out later");
        EXPECT_NO_THROW(ui::MsgBox(u8("已保存。")));
    }
    EXPECT_THROW(ui::MsgBox(u8("已保存。")), ProgrammingError);
    EXPECT_EQ(log.breaches.size(), 1u);
    EXPECT_EQ(ui->shown().size(), 1u);
}

// The unit of work under the error centre, over a host file another desk
// shares: the question is asked with nothing held, 重试 runs the unit again
// from its first check, 取消 leaves nothing written.
TEST(UnitOfWorkUnderErrorCentre, AnotherDesksLockIsAskedAboutOutsideAndRetriedWhole) {
    kv::test::SharedHostFile file(false);
    auto other = file.openDesk();
    gcnOracle = file.openDesk(150);  // this desk gives up on a lock quickly
    CreateServiceComponents();
    comlib::setErrPolicy({});
    const auto stored = [&] {
        RecordsetPtr rs = other->openRecordset(QStringLiteral("Select Count(*) From 保险参数 Where 参数名='锁'"));
        return rs->value(0).toLong();
    };
    struct Case {
        const char* name;
        int answer;
        UnitEnd end;
        long rows;
    };
    for (const Case& c : {Case{"retry", ui::vbRetry, UnitEnd::Committed, 1}, Case{"cancel", ui::vbCancel, UnitEnd::GaveUp, 0}}) {
        SCOPED_TRACE(c.name);
        other->execute(QStringLiteral("Delete From 保险参数 Where 参数名='锁'"));
        kv::test::ScriptedUi ui;
        other->beginTrans();  // the other desk holds the lock
        ui->answer(c.answer);
        // The other desk ends its work while the question stands.
        bool heldWhenAsked = true;
        comlib::setErrPolicy([&](const Error& e) {
            heldWhenAsked = gcnOracle->holdsWriteTransaction();
            if (other->transactionLevel() > 0) other->rollbackTrans();
            return comlib::defaultErrPolicy(e);
        });
        int runs = 0;
        const UnitEnd end = inUnitOfWork([&] {
            ++runs;
            gcnOracle->execute(QStringLiteral("Insert Into 保险参数 (险类, 参数名, 参数值) Values (697, '锁', '1')"));
            return true;
        });
        comlib::setErrPolicy({});
        EXPECT_EQ(end, c.end);
        EXPECT_FALSE(heldWhenAsked);
        EXPECT_EQ(runs, c.rows) << "the body runs only once the unit has begun";
        ASSERT_EQ(ui->shown().size(), 1u);
        EXPECT_TRUE(ui->shown()[0].message.prompt.endsWith(u8("是否重试？")));
        EXPECT_EQ(stored(), c.rows);
        EXPECT_FALSE(gcnOracle->holdsWriteTransaction());
    }
    gcnOracle.reset();
}

TEST_F(WriteTransactionTest, AnErrorInsideTheUnitRollsBackBeforeTheQuestionAndRetryRunsItFromItsCheck) {
    kv::test::ScriptedUi ui;
    ui->answer(ui::vbRetry);
    int checks = 0;
    const UnitEnd end = inUnitOfWork([&] {
        ++checks;
        db->execute(QStringLiteral("Insert Into 保险参数 (险类, 参数名, 参数值) Values (697, '重试', '1')"));
        if (checks == 1) throw Error(u8("ORA-00001: 违反唯一约束条件"), err::Database);
        return true;
    });
    EXPECT_EQ(end, UnitEnd::Committed);
    EXPECT_EQ(checks, 2);
    RecordsetPtr rs = db->openRecordset(QStringLiteral("Select Count(*) From 保险参数 Where 参数名='重试'"));
    EXPECT_EQ(rs->value(0).toLong(), 1) << "the first run's write was not rolled back";
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_TRUE(ui->shown()[0].message.prompt.contains(QStringLiteral("ORA-00001")));

    // A refused check rolls back without a question.
    ui->clear();
    EXPECT_EQ(inUnitOfWork([&] {
                  db->execute(QStringLiteral("Delete From 保险参数 Where 参数名='重试'"));
                  return false;
              }),
              UnitEnd::Refused);
    rs = db->openRecordset(QStringLiteral("Select Count(*) From 保险参数 Where 参数名='重试'"));
    EXPECT_EQ(rs->value(0).toLong(), 1);
    EXPECT_TRUE(ui->shown().empty());
}
