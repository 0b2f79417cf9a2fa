// A stay's registration or cancel whose desk hung inside the centre call
// while this desk settled the same stay, then was killed: the settling work
// skipped it (it was still in flight), so the next reading of the log closes
// it by its family's proof, at start-up and when a member touches the stay.
// Killed first, the settling work closes it itself.  An entry of a stay no
// one settled stays listed.
#include "inpatient_fixture.h"
#include "support/forked_desk.h"

#include "shared/trace/journal.h"

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

enum class Family { Admission, Cancel };
enum class Reader { StartUp, Touch };

struct Row {
    const char* name;
    Family family;
    bool settledHere;  // this desk runs the same road on the stay while the other desk hangs
    bool killedFirst;  // the other desk is killed before this desk acts
    Reader reader;
    bool listed;       // the other desk's entry is still told afterwards
};
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.name; }

const Row kRows[] = {
    {"admission hung while registered here, read at start-up", Family::Admission, true, false, Reader::StartUp, false},
    {"admission hung while registered here, read on a touch", Family::Admission, true, false, Reader::Touch, false},
    {"admission killed first, then registered here", Family::Admission, true, true, Reader::StartUp, false},
    {"admission hung, the stay untouched", Family::Admission, false, false, Reader::StartUp, true},
    {"cancel hung while cancelled here, read at start-up", Family::Cancel, true, false, Reader::StartUp, false},
    {"cancel hung while cancelled here, read on a touch", Family::Cancel, true, false, Reader::Touch, false},
    {"cancel killed first, then cancelled here", Family::Cancel, true, true, Reader::Touch, false},
    {"cancel hung, the stay untouched", Family::Cancel, false, false, Reader::Touch, true},
};

class ClosedOnRead : public InpatientRoad, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        other_.end();
        InpatientRoad::TearDown();
    }

    // The other desk runs `work` and then stays until killed.
    void startOtherDesk(const std::function<void()>& work) { ASSERT_TRUE(other_.start(work)); }
    void endOtherDesk() { ASSERT_TRUE(other_.end()); }
    bool waitForKnobTaken() {
        return waitUntil([] { return !centre::simulatorControl({QStringLiteral("knobs")}).trimmed().contains(u'\n'); },
                         30000);
    }

    bool road(Family family, int stay) {
        std::int32_t patient = kZhang, page = stay;
        QString number, advance;
        return family == Family::Admission ? cls.ComeInSwap(patient, page, number, 697, advance)
                                           : cls.ComeInDelSwap(patient, page, 697, advance);
    }
    // What a reading of the log tells: a start-up, or the virtual settlement
    // touching the stay (its lines are the patient's latest).
    QStringList read(Reader reader) {
        QStringList shown;
        if (reader == Reader::StartUp) {
            shown = startUp();
        } else {
            ui->clear();
            journal::forget();
            wipeoff();
            shown = ui->prompts();
        }
        QStringList told;
        for (const QString& p : shown)
            if (p.startsWith(QStringLiteral("发现未完成的医保交易"))) told << p;
        return told;
    }

    test::ForkedDesk other_;
};

TEST_P(ClosedOnRead, TheOtherDesksEntryIsClosedByItsProofOnceItsDeskIsGone) {
    const Row& r = GetParam();
    const bool admission = r.family == Family::Admission;
    const int stay = admission ? hs::admitPatient(*db, kZhang) : admit();
    addFees(stay, firstFees());
    const QString what = admission ? QStringLiteral("入院登记") : QStringLiteral("入院登记撤销");
    knob(W({admission ? "of_registertreat" : "of_updatetreat", "hang", "--times", "1"}));
    startOtherDesk([&] { road(r.family, stay); });
    ASSERT_TRUE(waitForKnobTaken());
    ASSERT_TRUE(waitUntil([&] { return businessLog().contains(QStringLiteral("|%1|结帐ID=0|病人ID=1001|主页ID=%2|").arg(what).arg(stay)); },
                          30000));
    if (r.killedFirst) endOtherDesk();
    if (r.settledHere) {
        ui->clear();
        ASSERT_TRUE(road(r.family, stay)) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(serialOf(stay).isEmpty(), !admission);
    }
    if (!r.killedFirst) endOtherDesk();

    const QStringList told = read(r.reader);
    bool open = false;
    for (const journal::Intent& i : journal::rescan()) open = open || (i.what == what && i.stay == stay);
    if (r.listed) {
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("%1：病人ID 1001，主页ID %2").arg(what).arg(stay))) << told[0].toStdString();
        EXPECT_TRUE(open);
        return;
    }
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    EXPECT_FALSE(open);
    // Nothing told at the next start-up either.
    EXPECT_TRUE(read(Reader::StartUp).isEmpty());
    // The closing names why.
    const QString log = businessLog();
    EXPECT_TRUE(admission ? log.contains(QStringLiteral("该次住院已重新登记"))
                          : log.contains(QStringLiteral("关闭：同一入院登记撤销")) ||
                                log.contains(QStringLiteral("已由其他操作员撤销并记录，医院已无该登记")))
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedOnRead, ::testing::ValuesIn(kRows), RowName());

}  // namespace
