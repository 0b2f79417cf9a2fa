// A stay's earlier registration whose outcome was never learnt is closed by a
// later registration of the stay only when both name the same person (医保号):
// the centre keys a registration by the person, so a registration of the
// stay for another person leaves the earlier one open there.  At the
// registering desk and whenever the log is read (start-up); a line that
// names no person proves nothing and stays listed for the hand close.
#include "inpatient_fixture.h"

#include "shared/trace/journal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

struct PersonRow {
    const char* name;
    const char* earlier;  // the person the earlier entry names ("" = an earlier build's line, none)
    const char* later;    // the person of the later registration of the stay
    bool listed;          // the earlier entry is still listed afterwards
};
std::ostream& operator<<(std::ostream& os, const PersonRow& r) { return os << r.name; }

// 李四's card used for 张三's stay, and 张三's own.
const PersonRow kRows[] = {
    {"another person registered the stay since", "0101000002", "0101000001", true},
    {"the same person registered the stay since", "0101000001", "0101000001", false},
    {"the earlier line names no person", "", "0101000001", true},
};

class EarlierRegistration : public InpatientRoad, public ::testing::WithParamInterface<PersonRow> {
protected:
    QString earlierNo() const { return QString::fromUtf8(GetParam().earlier); }
    QString laterNo() const { return QString::fromUtf8(GetParam().later); }

    // The card this desk verified for 张三 (the person his registration is for).
    void useCard(const QString& no) {
        db->execute(QStringLiteral("UPDATE 保险帐户 SET 医保号='%1' WHERE 病人ID=1001 AND 险类=697").arg(no));
    }
    bool comeIn(int stay) {
        std::int32_t patient = kZhang, page = stay;
        QString no, advance;
        return cls.ComeInSwap(patient, page, no, 697, advance);
    }
    // A line of a desk on another machine, gone long since ("%1": its time).
    static QString goneDesk(const QString& line) {
        const QString time = QDateTime::currentDateTime()
                                 .addSecs(-journal::kInFlightSeconds - 60)
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return QString(line).replace(QStringLiteral("%T"), time);
    }
    void appendToLog(const QString& lines) {
        QDir().mkpath(businesslog::folder());
        QFile f(businesslog::dayFile(businesslog::today()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(lines.toUtf8());
    }
    static QString person(const QString& no) { return no.isEmpty() ? QString() : QStringLiteral("|医保号=") + no; }

    // A new stay of 张三 whose registration for `no` was left open: its desk
    // killed inside the centre's call once the centre had registered the
    // person.  For "", an earlier build's line that names no person, its
    // desk gone.
    int earlierRegistration(const QString& no) {
        const int stay = hs::admitPatient(*db, kZhang);
        if (no.isEmpty()) {
            appendToLog(goneDesk(QStringLiteral("医保交易意图|old1|入院登记|结帐ID=0|病人ID=1001|主页ID=%1|流水号=|金额=|"
                                                "时间=%T|主机=另一台电脑|进程=4242|进程启动=1\r\n")
                                     .arg(stay)));
            return stay;
        }
        useCard(no);
        knob(W({"of_registertreat", "exit", "--times", "1"}));
        const pid_t child = ::fork();
        if (child == 0) {
            comeIn(stay);
            std::_Exit(0);  // it was meant to die inside
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137) << "the desk did not die inside the call";
        return stay;
    }
    // The serial of the person's registration the centre holds open.
    QString heldAtTheCentre(const QString& no) {
        for (const QString& row : centreRows({QStringLiteral("visits")}))
            if (row.section(u'\t', 2, 2) == no && row.section(u'\t', -1) == QStringLiteral("未结算"))
                return row.section(u'\t', 0, 0);
        return QString();
    }
    // The centre cancels that registration, as the hospital tells it to.
    void centreCancels(const QString& no) {
        const QString held = heldAtTheCentre(no);
        ASSERT_FALSE(held.isEmpty());
        centre::Client client;
        QString status, data, message;
        QStringList input{gstr医院编码, held, QStringLiteral("2"), no};
        while (input.size() < 13) input << QString();
        client.of_updatetreat(QStringLiteral("-1"), input.join(u'|'), status, data, message);
        ASSERT_TRUE(centre::isSuccess(status)) << message.toStdString();
    }
    // The stay's open entries, as a fresh reading of the log finds them.
    std::vector<journal::Intent> openOf(int stay) {
        journal::forget();
        std::vector<journal::Intent> out;
        for (journal::Intent& i : journal::rescan())
            if (i.stay == stay) out.push_back(std::move(i));
        return out;
    }
    // Whether a start-up tells an open entry of the stay.
    bool toldAtStartUp(int stay) {
        for (const QString& p : startUp())
            if (p.startsWith(QStringLiteral("发现未完成的医保交易")) && p.contains(QStringLiteral("主页ID %1").arg(stay)))
                return true;
        return false;
    }
    // The log's line closing entry `id` because the stay was registered again.
    bool closedAsRegisteredAgain(const QString& id, const QString& serial) {
        return businessLog().contains(QStringLiteral("医保交易完成|%1|入院登记|由").arg(id)) &&
               businessLog().contains(QStringLiteral("关闭：该次住院已重新登记（流水号：%1）").arg(serial));
    }
};

// At the registering desk: the later registration goes through; the earlier
// entry is closed there only for the same person, and what is left open is
// told at the next start-up.
TEST_P(EarlierRegistration, TheRegisteringDeskClosesItOnlyForTheSamePerson) {
    const PersonRow& r = GetParam();
    const int stay = earlierRegistration(earlierNo());
    std::vector<journal::Intent> open = openOf(stay);
    ASSERT_EQ(open.size(), 1u);
    const QString id = open[0].id;
    EXPECT_EQ(open[0].insuranceNo, earlierNo());
    // The centre refuses a person it holds in hospital: the hospital has it
    // cancel the earlier registration of that person first.
    if (!heldAtTheCentre(laterNo()).isEmpty()) centreCancels(laterNo());

    useCard(laterNo());
    gint就诊类型 = 4;
    ui->clear();
    ASSERT_TRUE(comeIn(stay)) << ui->prompts().join(u'\n').toStdString();
    const QString serial = serialOf(stay);
    ASSERT_FALSE(serial.isEmpty());
    // The later registration's own line names its person.
    QString laterLine;
    for (const QString& line : businessLog().split(QStringLiteral("\r\n")))
        if (line.startsWith(QStringLiteral("医保交易意图|")) && line.contains(QStringLiteral("|入院登记|")) &&
            line.contains(QStringLiteral("|主页ID=%1|").arg(stay)))
            laterLine = line;
    EXPECT_TRUE(laterLine.endsWith(person(laterNo()))) << laterLine.toStdString();
    open = openOf(stay);
    EXPECT_EQ(open.size(), r.listed ? 1u : 0u);
    if (r.listed && !open.empty()) EXPECT_EQ(open[0].id, id);
    EXPECT_EQ(closedAsRegisteredAgain(id, serial), !r.listed) << businessLog().toStdString();
    EXPECT_EQ(toldAtStartUp(stay), r.listed);
    // Another person's registration is still open at the centre.
    if (!earlierNo().isEmpty() && earlierNo() != laterNo()) EXPECT_FALSE(heldAtTheCentre(earlierNo()).isEmpty());
    EXPECT_EQ(db->transactionLevel(), 0);
}

// Whenever the log is read: both registrations from desks gone long since,
// the later one recorded by the hospital; a start-up closes the earlier entry
// only for the same person.
TEST_P(EarlierRegistration, AStartUpClosesItOnlyForTheSamePerson) {
    const PersonRow& r = GetParam();
    const int stay = hs::admitPatient(*db, kZhang);
    appendToLog(goneDesk(QStringLiteral("医保交易意图|e1|入院登记|结帐ID=0|病人ID=1001|主页ID=%1|流水号=|金额=|"
                                        "时间=%T|主机=另一台电脑|进程=4242|进程启动=1%2\r\n"
                                        "医保交易意图|r1|入院登记|结帐ID=0|病人ID=1001|主页ID=%1|流水号=|金额=|"
                                        "时间=%T|主机=另一台电脑|进程=4243|进程启动=1%3\r\n"
                                        "医保交易应答|r1|入院登记|流水号=ZY00000077|状态=1；返回=ZY00000077；时间=%T\r\n"
                                        "医保交易完成|r1|入院登记|已记录：流水号=ZY00000077\r\n")
                                 .arg(stay)
                                 .arg(person(earlierNo()), person(laterNo()))));
    EXPECT_EQ(toldAtStartUp(stay), r.listed);
    EXPECT_EQ(closedAsRegisteredAgain(QStringLiteral("e1"), QStringLiteral("ZY00000077")), !r.listed)
        << businessLog().toStdString();
    EXPECT_EQ(openOf(stay).size(), r.listed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, EarlierRegistration, ::testing::ValuesIn(kRows), RowName());

}  // namespace
