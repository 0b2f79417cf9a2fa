#pragma once
// What the tests of the insured-account windows start from: the simulated
// centre, the host database with the demo data on a fixed server clock, the
// component initialised for class 697, a scripted operator, a private
// settings store and a fresh window state.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <utility>

#include "accounts/accountstate.h"
#include "accounts/classmembers.h"
#include "interface/hostside.h"
#include "interface/road_fixture.h"
#include "platform/hostdb/unitofwork.h"
#include "shared/globals.h"
#include "platform/comlib/comlib.h"
#include "support/host_fixture.h"

namespace kv::test {

// The server's clock in these tests: 2026-05-20 10:00.
inline QDateTime FixedNow() { return QDateTime(QDate(2026, 5, 20), QTime(10, 0), QTimeZone::utc()); }

// Members of the class that answer from the test.
class StubMembers : public accounts::ClassMembers {
public:
    int initCalls = 0;
    bool initResult = true;
    bool capability18 = false;
    // The identity string Identify returns, and the patient it files to
    // (0 leaves the caller's patient).
    QString identity;
    std::int32_t filedPatient = 0;
    int identifyCalls = 0;
    bool comeIn = true;
    int comeInCalls = 0;
    bool forward = false;  // InitInsure / Identify / ComeInSwap reach the class itself
    std::function<void()> during;  // what happens while ComeInSwap's centre call stands
    // What happens once the window has checked its stay and asks for the
    // registration, before the class's road runs (once: it is cleared first).
    std::function<void()> beforeComeIn;

    bool InitInsure(std::int16_t intInsure) override {
        ++initCalls;
        return forward ? ClassMembers::InitInsure(intInsure) : initResult;
    }
    QString Identify(std::uint8_t type, std::int32_t& lng病人ID, std::int16_t insure) override {
        ++identifyCalls;
        if (forward) return ClassMembers::Identify(type, lng病人ID, insure);
        if (filedPatient != 0) lng病人ID = filedPatient;
        return identity;
    }
    bool ComeInSwap(std::int32_t& p, std::int32_t& s, QString& no, std::int16_t c) override {
        ++comeInCalls;
        if (const std::function<void()> before = std::exchange(beforeComeIn, {})) before();
        if (forward) return ClassMembers::ComeInSwap(p, s, no, c);
        if (during) during();  // while the centre's call stands
        if (!comeIn) return false;
        // An accepted registration: the hospital's side, the window's joined
        // writes included, in one unit after the call, as a road writes it.
        UnitOfWork unit(gcnOracle);
        if (!RunJoinedWrites().isEmpty()) return false;
        unit.commit();
        return true;
    }
    bool GetCapability(std::int16_t cap, std::int16_t) override { return cap == 18 && capability18; }
};

class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(centreDir.isValid());
        centre::useSimulatedCentre(centreDir.filePath(QStringLiteral("centre.db")), true);
        ResetTransactionState();
        db = openHostDb(true, QStringLiteral("10"), [] { return FixedNow(); });
        cn = db;
        std::int16_t insure = 697;
        ASSERT_TRUE(cls.InitInsure(cn, insure));
        gstrDbUser = QStringLiteral("TESTER");
        comlib::setErrPolicy([](const kv::Error&) { return 0; });  // give up at once
        accounts::WindowState() = accounts::AccountWindowState{};
        ui->clear();
    }
    void TearDown() override {
        accounts::SetMembers(nullptr);
        comlib::setErrPolicy({});
    }

    Variant scalar(const QString& sql) {
        RecordsetPtr rs = db->queryNative(sql, {});
        if (rs->recordCount() < 1) return Variant::null();
        rs->moveFirst();
        return rs->value(0);
    }
    long count(const QString& sql) { return long(scalar(sql).toLong()); }
    void exec(const QString& sql) { db->execNative(sql, {}); }
    QString businessLog() {
        QFile f(businesslog::dayFile(businesslog::today()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempSettings settings;
    ScriptedUi ui;
    QTemporaryDir centreDir;
    std::shared_ptr<SqliteConnection> db;
    ConnectionPtr cn;
    clsI_TAVRYB cls;
};

// The scripted dialog handler shows the dialog as exec() would.
template <class D>
D& shownAs(QDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
    auto* d = dynamic_cast<D*>(&dialog);
    if (!d) throw std::logic_error("unexpected dialog class");
    return *d;
}

// Two desks on one host file: the test's own desk and `other`, a second
// connection to the same database, over any of these fixtures.
template <class Base>
class TwoDesks : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        host = std::make_unique<SharedHostFile>(true, QStringLiteral("10"), [] { return FixedNow(); });
        this->db = host->first;
        this->cn = this->db;
        std::int16_t insure = 697;
        ASSERT_TRUE(this->cls.InitInsure(this->cn, insure));
        other = host->openDesk();
    }
    void TearDown() override {
        Base::TearDown();
        gcnOracle.reset();
        this->cn.reset();
        this->db.reset();
        other.reset();
        host.reset();
    }
    std::unique_ptr<SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

}  // namespace kv::test
