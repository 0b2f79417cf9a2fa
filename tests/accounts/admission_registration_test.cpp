// Two desks press 登记 on one stay: a registration committed after this
// desk's window checked the stay, and before its road claims it, is not
// sent to the centre a second time.
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "admission_fixture.h"
#include "interface/completion.h"
#include "platform/centre/centre.h"
#include "shared/trace/journal.h"

using namespace kv;
using namespace kv::test;

namespace {

// The registration calls the simulated centre received.
int registrationCalls() {
    int n = 0;
    for (const QString& row : centre::simulatorControl({QStringLiteral("calls")}).split(u'\n'))
        n += row.startsWith(QStringLiteral("of_registertreat\t"));
    return n;
}

}  // namespace

// This desk's window has checked the stay and asks the class to register
// it; in that moment the other desk's registration of the same stay, for the
// same card, commits: through its own 补办医保入院 window (which marks the
// stay insured), or through the host's admission at the class (which writes
// the registration only).  This desk's claim compares with what its window
// read: refused before the centre, with the stay roads' words, nothing
// written, the window keeping no stay.  Alone, it registers.
TEST_F(AdmissionRoadTest, ARegistrationCommittedAfterTheWindowsCheckIsNotSentAgain) {
    const QString refused = u8("病人[张三]第1次住院的医保业务已由其他操作员办理，本次没有调用医保中心，请刷新后查看。");
    // The other desk: its window verified with the same card beside this
    // one, or nothing to prepare (the host's admission).
    std::unique_ptr<accounts::frm医保帐户补入院> other;
    const struct Row {
        const char* name;
        std::function<void()> prepare;    // before this desk presses 登记
        std::function<void()> otherDesk;  // between this window's check and its road; null for none
    } rows[] = {
        {"alone", [] {}, nullptr},
        {"the other desk's window", [&] { other = verifiedZhang(); },
         [&] {
             other->registerAdmission();
             EXPECT_EQ(stayClass().toLong(), 697);
         }},
        {"the host's admission at the class", [] {}, [&] { otherDeskRegisters(false); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (&r != rows) {
            TearDown();
            SetUp();
        }
        auto d = verifiedZhang();
        ASSERT_EQ(d->patientId(), 1001);
        r.prepare();
        const int before = registrationCalls();
        stub.beforeComeIn = r.otherDesk;
        ui->clear();
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
        ASSERT_FALSE(ui->prompts().isEmpty());
        EXPECT_EQ(registrationCalls(), before + 1);  // the one registration: the other desk's, or this desk's alone
        EXPECT_EQ(registrations(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM 医保调用占用"), 0);
        EXPECT_TRUE(journal::rescan().empty());
        EXPECT_EQ(db->transactionLevel(), 0);
        if (!r.otherDesk) {
            EXPECT_EQ(ui->prompts().last(), u8("病人张三补办医保入院成功！"));
            EXPECT_EQ(stayClass().toLong(), 697);
        } else {
            EXPECT_EQ(ui->prompts().last(), refused) << ui->prompts().join(u'\n').toStdString();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->patientId(), 0);  // looked up again before anything more
            EXPECT_TRUE(d->insuranceNo().isEmpty());
        }
        d.reset();
        other.reset();
    }
}
