// The hospital's side of an admission and of its cancel, a window's writes
// joined: written in one unit after the centre accepted, re-checked there,
// and the completion only after its commit.  A host killed inside that unit
// leaves the call listed with its serial and remedy.
#include "inpatient_fixture.h"

#include "interface/hostside.h"
#include "shared/trace/journal.h"
#include "support/standing_call.h"

using namespace kv;
using namespace kv::test;

namespace {

class HostSide : public InpatientRoad {
protected:
    // The open intents of `what`, read again from the log.
    std::vector<journal::Intent> open(const QString& what) {
        journal::forget();
        std::vector<journal::Intent> found;
        for (const journal::Intent& i : journal::rescan())
            if (i.what == what) found.push_back(i);
        return found;
    }
};

// Killed after the road's unit began, the centre having accepted: nothing of
// the hospital's side stays, and the call is listed with its serial.
TEST_F(HostSide, KilledInsideTheHostSideOfAnAdmissionIsListed) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the centre file and the log folder
    const int stay = hs::admitPatient(*db, kZhang);
    const auto registerKilled = [&] {
        const JoinHostSide joined([]() -> QString { KilledHere(); });
        std::int32_t patient = kZhang, page = stay;
        QString no, adv;
        cls.ComeInSwap(patient, page, no, 697, adv);
    };
    EXPECT_EXIT(registerKilled(), ::testing::ExitedWithCode(137), "");
    EXPECT_TRUE(serialOf(stay).isEmpty());
    const auto found = open(QStringLiteral("入院登记"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].serial.startsWith(QStringLiteral("ZY"))) << found[0].serial.toStdString();
    EXPECT_FALSE(journal::remedy(found[0]).isEmpty());
}

TEST_F(HostSide, KilledInsideTheHostSideOfACancelIsListed) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const int stay = admit();
    const QString serial = serialOf(stay);
    ASSERT_FALSE(serial.isEmpty());
    const auto cancelKilled = [&] {
        const JoinHostSide joined([]() -> QString { KilledHere(); });
        std::int32_t patient = kZhang, page = stay;
        QString adv;
        cls.ComeInDelSwap(patient, page, 697, adv);
    };
    EXPECT_EXIT(cancelKilled(), ::testing::ExitedWithCode(137), "");
    EXPECT_EQ(serialOf(stay), serial);  // the hospital still holds the registration
    const auto found = open(QStringLiteral("入院登记撤销"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serial, serial);
}

// The window's writes and the road's commit together, and the completion
// follows: nothing is left open.  A refusal of the joined re-check rolls
// the whole host side back, tells what the centre holds and leaves the
// call listed.
// One case per fixture: the centre holds one admission of the patient.
class JoinedWrites : public HostSide, public ::testing::WithParamInterface<const char*> {};

TEST_P(JoinedWrites, CommitWithTheRoadsOrNotAtAll) {
    {
        const int stay = hs::admitPatient(*db, kZhang);
        const QString refusal = QString::fromUtf8(GetParam()).arg(stay);
        int ran = 0;
        const JoinHostSide joined([&]() -> QString {
            ++ran;
            EXPECT_GT(db->transactionLevel(), 0);
            db->executeProcedure(QStringLiteral("kv_病案主页_补办医保入院(%1,%2,697,'急性阑尾炎')").arg(kZhang).arg(stay));
            return refusal;
        });
        ui->clear();
        std::int32_t patient = kZhang, page = stay;
        QString no, adv;
        EXPECT_EQ(cls.ComeInSwap(patient, page, no, 697, adv), refusal.isEmpty());
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(joined.refusal(), refusal);
        EXPECT_EQ(db->transactionLevel(), 0);
        const bool stored = !serialOf(stay).isEmpty();
        EXPECT_EQ(stored, refusal.isEmpty());
        EXPECT_EQ(scalar(QStringLiteral("SELECT 险类 FROM 病案主页 WHERE 病人ID=%1 AND 主页ID=%2").arg(kZhang).arg(stay))
                      .isNothing(),
                  !refusal.isEmpty());
        std::vector<journal::Intent> left;
        for (const journal::Intent& i : journal::rescan())
            if (i.what == QStringLiteral("入院登记") && i.stay == stay) left.push_back(i);
        EXPECT_EQ(left.size(), refusal.isEmpty() ? 0u : 1u);
        if (!refusal.isEmpty()) {
            ASSERT_NE(ui->last(), nullptr);
            const QString told = ui->last()->message.prompt;
            EXPECT_TRUE(told.startsWith(QStringLiteral("医保中心已完成入院登记（流水号：ZY"))) << told.toStdString();
            EXPECT_TRUE(told.contains(refusal)) << told.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JoinedWrites,
                         ::testing::Values("", "病人[张三]第%1次住院已被其他操作员修改，请刷新后重试。"));

}  // namespace
