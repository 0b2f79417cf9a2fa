// A stay's admission and its cancel at several desks: one desk calls the
// centre about a stay at a time; a write after a question looks at what
// another desk did meanwhile; a cancel the centre says it has done is
// completed on the operator's word; a completion writes the registration
// under the person the centre registered.
#include "inpatient_fixture.h"

#include "interface/frmIdentifyTAVRYB.h"

#include "platform/core/process.h"
#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"
#include "support/standing_call.h"

#include <QComboBox>
#include <QDateTime>
#include <QPushButton>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

const QString kStayBusy = QStringLiteral("病人[张三]第%1次住院正由其他操作员办理医保业务，请稍后再试。");

class StayDesks : public InpatientRoad {
protected:
    void TearDown() override {
        comlib::setErrPolicy({});
        InpatientRoad::TearDown();
    }
    // Another machine's desk holds a live claim on the stay: its call stands.
    void otherDeskClaims(int stay) {
        db->execute(QStringLiteral("insert into 医保调用占用 (对象类别,对象,主机,进程,进程启动,时间,令牌) values "
                                   "('住院','1001|%1','ward-pc',4242,'1','%2','other')")
                        .arg(stay)
                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    void otherDeskEnds() { db->execute(QStringLiteral("delete from 医保调用占用 where 令牌='other'")); }
    long claimRows() { return count(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")); }
    QString centreCalls() { return centre::simulatorControl({QStringLiteral("calls")}); }

    bool comeIn(int stay) {
        std::int32_t patient = kZhang, page = stay;
        QString no, advance;
        return cls.ComeInSwap(patient, page, no, 697, advance);
    }
    bool comeInDel(int stay) {
        std::int32_t patient = kZhang, page = stay;
        QString advance;
        return cls.ComeInDelSwap(patient, page, 697, advance);
    }
    // Runs `work` as a desk of its own (a child process sharing the
    // business-log folder and the centre) until it ends there.
    void deskThatDies(const std::function<void()>& work) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            work();
            std::_Exit(0);  // it was meant to die inside
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 137) << "the other desk did not die where it was meant to";
    }
    // A new stay whose admission the centre accepted while the hospital's
    // write was refused, its desk killed at the error centre's question:
    // the accepted call stays in the log, its hospital side unwritten.
    int admissionLeftUnwritten() {
        const int stay = hs::admitPatient(*db, kZhang);
        db->execScript(QStringLiteral(
            "CREATE TRIGGER stay_locked BEFORE INSERT ON 就诊登记记录 BEGIN SELECT RAISE(ABORT, '登记已封存'); END;"));
        deskThatDies([&] {
            comlib::setErrPolicy([](const Error&) -> int { KilledHere(); });
            comeIn(stay);
        });
        db->execScript(QStringLiteral("DROP TRIGGER stay_locked;"));
        return stay;
    }
    // A fresh start for the next row of a table.
    void nextRow(bool first) {
        if (first) return;
        TearDown();
        SetUp();
    }
    std::vector<journal::Intent> listed() {
        journal::forget();
        return journal::rescan();
    }
};

// A second desk acting on a stay whose call stands (another desk's live
// claim) is refused before its call, and goes through once that attempt
// has ended.
TEST_F(StayDesks, ASecondDeskIsRefusedBeforeItsCallWhileTheStaysCallStands) {
    const struct {
        const char* name;
        bool cancel;
    } rows[] = {{"admission", false}, {"admission cancel", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nextRow(&r == rows);
        const int stay = r.cancel ? admit() : hs::admitPatient(*db, kZhang);
        otherDeskClaims(stay);
        const QString calls = centreCalls();
        ui->clear();
        EXPECT_FALSE(r.cancel ? comeInDel(stay) : comeIn(stay));
        EXPECT_EQ(ui->prompts(), QStringList{kStayBusy.arg(stay)});
        EXPECT_EQ(centreCalls(), calls);  // nothing sent
        EXPECT_EQ(serialOf(stay).isEmpty(), !r.cancel);  // nothing written
        EXPECT_TRUE(listed().empty());

        otherDeskEnds();
        ui->clear();
        EXPECT_TRUE(r.cancel ? comeInDel(stay) : comeIn(stay)) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(serialOf(stay).isEmpty(), r.cancel);
        EXPECT_EQ(claimRows(), 0);  // the claim went with the hospital's write
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// The hospital's write after an accepted call fails; while the error
// centre's question stands another desk completes the same call from the
// trace (and, in one row, cancels the stay at once): 重试 writes nothing,
// says so, and nothing is listed.  The member answers True where the stay
// stands as the call meant, False where it was cancelled since.
TEST_F(StayDesks, ARetryWritesNothingAnotherDeskCompletedMeanwhile) {
    const struct {
        const char* name;
        bool cancel;           // this desk's call: the admission or its cancel
        bool thenCancelled;    // the other desk also cancels the stay it completed
        const char* told;      // what this desk's 重试 says
        bool result;           // what the member answers
    } rows[] = {
        {"admission, completed", false, false, "医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，本次没有写入。",
         true},
        {"admission, completed and cancelled", false, true,
         "医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，该登记此后已被撤销或更换，本次没有写入。\r\n"
         "医院现在没有该次住院的医保登记。",
         false},
        {"cancel, completed", true, false, "医保中心的入院登记撤销（流水号：%1）已由其他操作员补写了医院的记录，本次没有写入。",
         true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nextRow(&r == rows);
        const int stay = r.cancel ? admit() : hs::admitPatient(*db, kZhang);
        QString serial = serialOf(stay);
        // The hospital's write fails at first.
        db->execScript(QStringLiteral(
            "CREATE TRIGGER stay_locked BEFORE %1 ON 就诊登记记录 BEGIN SELECT RAISE(ABORT, '登记已封存'); END;")
                           .arg(r.cancel ? QStringLiteral("DELETE") : QStringLiteral("INSERT")));
        int asked = 0;
        comlib::setErrPolicy([&](const Error&) {
            if (++asked > 1) return 0;
            db->execScript(QStringLiteral("DROP TRIGGER stay_locked;"));
            // The other desk: the same road completes this desk's accepted
            // call from the trace (this desk's claim was let go before the
            // question).
            EXPECT_TRUE(r.cancel ? comeInDel(stay) : comeIn(stay));
            if (serial.isEmpty()) serial = serialOf(stay);
            if (r.thenCancelled) {
                EXPECT_TRUE(comeInDel(stay));
            }
            return 1;  // 重试
        });
        ui->clear();
        EXPECT_EQ(r.cancel ? comeInDel(stay) : comeIn(stay), r.result);
        comlib::setErrPolicy([](const Error&) { return 0; });
        EXPECT_EQ(asked, 1);
        ASSERT_FALSE(serial.isEmpty());
        ASSERT_FALSE(ui->prompts().isEmpty());
        EXPECT_EQ(ui->prompts().last(), QString::fromUtf8(r.told).arg(serial)) << ui->prompts().join(u'\n').toStdString();
        // The hospital holds what the other desk left, written once.
        const bool registered = !r.cancel && !r.thenCancelled;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)),
                  registered ? 1 : 0);
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(claimRows(), 0);
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// A cancel whose desk died inside the call after the centre cancelled (no
// reply logged): the next cancel hears "已撤销" from the centre and asks;
// 是 makes the stay ordinary once and closes the entry, a later cancel is
// refused plainly; 否 writes nothing and the entry stays listed.  A centre
// refusal with no such entry asks nothing.
TEST_F(StayDesks, ACancelTheCentreHasDoneIsCompletedOnTheOperatorsWord) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "是" : "否");
        nextRow(yes);
        const int stay = admit();
        const QString serial = serialOf(stay);
        ASSERT_FALSE(serial.isEmpty());
        knob(W({"of_updatetreat", "exit", "--times", "1"}));
        deskThatDies([&] { comeInDel(stay); });
        ASSERT_EQ(listed().size(), 1u);

        ui->answer(yes ? ui::vbYes : ui::vbNo, QStringLiteral("是否按已办理补写医院的记录"));
        ui->clear();
        EXPECT_EQ(comeInDel(stay), yes);
        const QStringList told = ui->prompts();
        QString question;
        for (const QString& p : told)
            if (p.startsWith(QStringLiteral("医保中心称"))) question = p;
        EXPECT_TRUE(question.startsWith(QStringLiteral("医保中心称入院登记撤销（流水号：%1）已经办理：该住院登记已撤销。本院")
                                            .arg(serial)))
            << told.join(u'\n').toStdString();
        EXPECT_TRUE(question.endsWith(QStringLiteral(
            "的同一业务未收到应答，医保中心可能已经办理。请与医保中心核对后，是否按已办理补写医院的记录？")))
            << question.toStdString();
        EXPECT_EQ(serialOf(stay).isEmpty(), yes);
        EXPECT_EQ(listed().size(), yes ? 0u : 1u);
        EXPECT_EQ(claimRows(), 0);
        if (yes) {
            EXPECT_TRUE(businessLog().contains(QStringLiteral("按操作员确认补写")));
            // Already cancelled: the plain refusal, no retry question.
            ui->clear();
            EXPECT_FALSE(comeInDel(stay));
            EXPECT_EQ(ui->prompts(),
                      QStringList{QStringLiteral("没有找到病人张三第%1次住院的医保登记（可能已被撤销），不能撤销。").arg(stay)});
        } else {
            // Closed by hand once reconciled: the centre's refusal then asks nothing.
            journal::closeByHand(listed().front(), QStringLiteral("测试"), QStringLiteral("已核对"));
            ui->clear();
            EXPECT_FALSE(comeInDel(stay));
            ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'\n').toStdString();
            EXPECT_TRUE(ui->prompts()[0].startsWith(QStringLiteral("入院撤销失败:该住院登记已撤销")));
            EXPECT_FALSE(serialOf(stay).isEmpty());
        }
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// An admission whose desk died after the centre registered it and its reply
// was logged (its hospital write failing): the completion at a desk holding
// another person's card is refused and writes nothing; with the registered
// person's card it writes the registration under that number, and the stay
// can then be cancelled at the centre.
TEST_F(StayDesks, ACompletionWritesUnderThePersonTheCentreRegistered) {
    const int stay = admissionLeftUnwritten();
    const std::vector<journal::Intent> open = listed();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].insuranceNo, kZhangNo);
    EXPECT_TRUE(businessLog().contains(QStringLiteral("|医保号=") + kZhangNo));

    // This desk verified another person's card for the patient.
    db->execute(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000002' WHERE 病人ID=1001 AND 险类=697"));
    const QString calls = centreCalls();
    ui->clear();
    EXPECT_FALSE(comeIn(stay));
    EXPECT_EQ(ui->prompts().last(),
              QStringLiteral("该次住院已由医保中心按医保号%1登记，与本次读卡（0101000002）不符，请用登记时的医保卡验证后再试。")
                  .arg(kZhangNo));
    EXPECT_TRUE(serialOf(stay).isEmpty());
    EXPECT_EQ(accountState(), 0);
    EXPECT_EQ(listed().size(), 1u);

    // With the registered person's card: completed without the centre.
    db->execute(QStringLiteral("UPDATE 保险帐户 SET 医保号='%1' WHERE 病人ID=1001 AND 险类=697").arg(kZhangNo));
    ui->clear();
    EXPECT_TRUE(comeIn(stay)) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(centreCalls(), calls);
    EXPECT_FALSE(serialOf(stay).isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT IC卡信息 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)).toText(),
              kZhangNo);
    EXPECT_TRUE(listed().empty());
    ui->clear();
    EXPECT_TRUE(comeInDel(stay)) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(serialOf(stay).isEmpty());
}

// An admission entry written before the registrations named their 医保号
// (the desk died after the centre registered the stay): its completion is
// refused when the card this desk verified is another person's, whether the
// filing overwrote the patient's name with the card's (是) or not (否), and
// writes nothing; with the stay's own person it is completed.
TEST_F(StayDesks, AnOldEntryIsCompletedOnlyForThePersonTheStayHolds) {
    const struct {
        const char* name;
        QString card;      // the card verified at this desk
        int nameAnswer;    // the answer to the name question; 0: not asked
        bool completed;
    } rows[] = {
        {"another person, name overwritten", QStringLiteral("0101000002"), ui::vbYes, false},
        {"another person, name kept", QStringLiteral("0101000002"), ui::vbNo, false},
        {"the stay's own person", kZhangNo, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nextRow(&r == rows);
        for (const journal::Intent& left : listed())  // the last row's entry, in the same log folder
            journal::closeByHand(left, QStringLiteral("测试"), QStringLiteral("下一行"));
        gVerifiedCard = VerifiedCard{};
        const int stay = admissionLeftUnwritten();
        // The entry as an earlier build wrote it: no 医保号.
        {
            QFile f(businesslog::dayFile(businesslog::today()));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(f.readAll());
            f.close();
            ASSERT_TRUE(text.contains(QStringLiteral("|医保号=") + kZhangNo));
            text.remove(QStringLiteral("|医保号=") + kZhangNo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        std::vector<journal::Intent> open = listed();
        ASSERT_EQ(open.size(), 1u);
        ASSERT_TRUE(open[0].insuranceNo.isEmpty());

        // This desk verifies the card for the patient.
        centre::simulatorControl({QStringLiteral("card"), r.card});
        if (r.nameAnswer) ui->answer(r.nameAnswer, QStringLiteral("不符"));
        ui->dialog(QStringLiteral("frmIdentifyTAVRYB"), [](QDialog& d) {
            auto& dlg = dynamic_cast<frmIdentifyTAVRYB&>(d);
            dlg.Com_读卡()->click();
            QComboBox* types = dlg.Comb_就诊类型();
            for (int i = 0; i < types->count(); ++i)
                if (types->itemText(i).front() == u'4') dlg.chooseVisitType(i);
            dlg.Com_确定()->click();
            if (dlg.result() != QDialog::Accepted) dlg.Com_退出()->click();
            return dlg.result();
        });
        std::int32_t patient = kZhang;
        std::int16_t insure = 697;
        QString advance;
        cls.Identify(1, patient, insure, advance);
        gint就诊类型 = 4;

        const QString calls = centreCalls();
        ui->clear();
        EXPECT_EQ(comeIn(stay), r.completed) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(centreCalls(), calls);  // the centre is not called either way
        EXPECT_EQ(serialOf(stay).isEmpty(), !r.completed);
        EXPECT_EQ(listed().size(), r.completed ? 0u : 1u);
        if (!r.completed) {
            EXPECT_EQ(ui->prompts(),
                      QStringList{QStringLiteral("该次住院的医保登记记录没有医保号，读卡人李四与该次住院的病人张三不符，"
                                                 "无法确认登记的人，请与医保中心核对后用 kvhost intents --close 关闭该记录。")});
            EXPECT_EQ(accountState(), 0);
        }
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// The plain refusals and the retry's word on the real message box, answered
// by a key.
TEST_F(StayDesks, TheCancelOfAStayWithoutARegistrationAtTheRealBox) {
    const int stay = hs::admitPatient(*db, kZhang);
    RealBoxes real(Qt::Key_Return);
    EXPECT_FALSE(comeInDel(stay));
    EXPECT_EQ(real.prompts(),
              QStringList{QStringLiteral("没有找到病人张三第%1次住院的医保登记（可能已被撤销），不能撤销。").arg(stay)});
    EXPECT_TRUE(listed().empty());
}

}  // namespace
