// Closing by proof whenever the log is read: what the log holds after an
// entry (in the order the lines were written), the families' proofs run over
// the entries whose desk is gone, and a log that refuses the completion.
#include "journal_fixture.h"

#include "platform/core/process.h"
#include "shared/trace/journalpass.h"

#include <QDateTime>

using namespace kv;

namespace {

class ClosingByProof : public TornLog {
protected:
    void TearDown() override {
        journal::setProof(QStringLiteral("入院登记"), {});
        TornLog::TearDown();
    }
    QString today() const { return businesslog::today().toString(QStringLiteral("yyyy-MM-dd")); }
    // An intent line of a desk that is gone (it names no process), at `time` today.
    QByteArray intent(const char* id, const char* what, int patient, int stay, const char* time) const {
        return QStringLiteral("医保交易意图|%1|%2|结帐ID=0|病人ID=%3|主页ID=%4|流水号=|金额=|时间=%5 %6\r\n")
            .arg(QString::fromUtf8(id), QString::fromUtf8(what))
            .arg(patient)
            .arg(stay)
            .arg(today(), QString::fromUtf8(time))
            .toUtf8();
    }
    static QStringList ids(const std::vector<journal::Logged>& calls) {
        QStringList out;
        for (const journal::Logged& c : calls) out << c.intent.id;
        return out;
    }
    static QStringList ids(const std::vector<journal::Intent>& open) {
        QStringList out;
        for (const journal::Intent& i : open) out << i.id;
        return out;
    }
    const journal::Intent& entry(const QString& id) {
        open_ = journal::rescan();
        const journal::Intent* i = find(open_, id);
        if (!i) {
            ADD_FAILURE() << "not open: " << id.toStdString();
            static const journal::Intent none;
            return none;
        }
        return *i;
    }
    std::vector<journal::Intent> open_;
};

// What the log holds after an entry is read in the order the lines stand,
// whatever the times they name: a call begun before the entry is not after
// it, one begun before its reply is not after the reply, and a call whose
// kind or object the proof does not ask about is left out.
TEST_F(ClosingByProof, WhatTheLogHoldsAfterAnEntryIsReadInTheOrderOfItsLines) {
    appendRaw(intent("z", "入院登记", 1001, 2, "09:00:09"));  // before a in the file, a later time by its clock
    appendRaw(intent("a", "入院登记", 1001, 2, "09:00:00"));
    appendRaw(intent("b", "入院登记", 1001, 2, "08:59:00"));  // after a, an earlier time by its desk's clock
    appendRaw("执行业务:123\n入参:\n<params/>\n");  // a note whose lines end with bare line breaks
    appendRaw(QStringLiteral("医保交易应答|a|入院登记|流水号=|time out；时间=%1 09:02:00\r\n").arg(today()).toUtf8());
    appendRaw(intent("c", "入院登记", 1001, 2, "09:03:00"));
    appendRaw(intent("d", "入院登记", 1002, 7, "09:03:30"));  // another stay
    appendRaw(intent("e", "入院登记撤销", 1001, 2, "09:03:40"));  // another kind
    appendRaw(QStringLiteral("医保交易应答|c|入院登记|流水号=ZY00000004|状态=1；返回=ZY00000004；时间=%1 09:03:05\r\n")
                  .arg(today())
                  .toUtf8());
    appendRaw("医保交易完成|c|入院登记|已记录：流水号=ZY00000004\r\n");

    const journal::Intent a = entry(QStringLiteral("a"));
    const auto sameStay = [](const journal::Intent& i) { return i.patient == 1001 && i.stay == 2; };
    const QStringList kinds{QStringLiteral("入院登记")};

    const std::vector<journal::Logged> afterIntent = journal::loggedAfter(a, false, kinds, sameStay);
    EXPECT_EQ(ids(afterIntent), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    const std::vector<journal::Logged> afterReply = journal::loggedAfter(a, true, kinds, sameStay);
    ASSERT_EQ(ids(afterReply), QStringList{QStringLiteral("c")});
    const journal::Logged& c = afterReply.front();
    EXPECT_EQ(c.intent.serial, QStringLiteral("ZY00000004"));
    EXPECT_TRUE(c.intent.replied);
    EXPECT_EQ(c.intent.repliedAt, today() + QStringLiteral(" 09:03:05"));
    EXPECT_EQ(c.answer, QStringLiteral("状态=1；返回=ZY00000004"));
    EXPECT_TRUE(c.completed);
    EXPECT_EQ(c.outcome, QStringLiteral("已记录：流水号=ZY00000004"));
    // An entry without a reply has nothing after its reply.
    EXPECT_TRUE(journal::loggedAfter(entry(QStringLiteral("b")), true, kinds, sameStay).empty());
}

// The proofs of one reading share one pass over the day files from the
// oldest entry's on: what the log holds after each entry, and what its call
// answered, read from that pass as each entry alone reads it, across the
// day files and whatever the order of the questions.
TEST_F(ClosingByProof, TheProofsOfOneReadingSeeTheLogAsEachEntryAloneSeesIt) {
    const QDate yesterday = businesslog::today().addDays(-1);
    const QString day = yesterday.toString(QStringLiteral("yyyy-MM-dd"));
    {
        QDir().mkpath(folder);
        QFile f(businesslog::dayFile(yesterday));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("医保交易意图|y1|入院登记|结帐ID=0|病人ID=1001|主页ID=2|流水号=|金额=|时间=%1 23:59:00\r\n"
                               "医保交易应答|y1|入院登记|流水号=|time out；时间=%1 23:59:30\r\n"
                               "医保交易意图|y2|入院登记|结帐ID=0|病人ID=1001|主页ID=2|流水号=|金额=|时间=%1 23:59:40\r\n"
                               "医保交易意图|y3|入院登记撤销|结帐ID=0|病人ID=1001|主页ID=2|流水号=ZY1|金额=|时间=%1 23:59:50")
                    .arg(day)
                    .toUtf8());  // its last line cut
    }
    appendRaw(QStringLiteral("医保交易应答|y2|入院登记|流水号=ZY2|状态=1；返回=ZY2；时间=%1 00:00:01\r\n").arg(today()).toUtf8());
    appendRaw(intent("a", "入院登记", 1001, 2, "00:01:00"));
    appendRaw("医保交易完成|y2|入院登记|已记录：流水号=ZY2\r\n");
    appendRaw(QStringLiteral("医保交易应答|y1|入院登记|流水号=|状态=0；返回=；时间=%1 00:02:00\r\n").arg(today()).toUtf8());
    appendRaw(intent("c", "入院登记", 1001, 2, "00:03:00"));
    appendRaw(intent("d", "入院登记撤销", 1001, 2, "00:03:30"));
    appendRaw(QStringLiteral("医保交易应答|a|入院登记|流水号=|time out；时间=%1 00:04:00\r\n").arg(today()).toUtf8());
    appendRaw("医保交易完成|d|入院登记撤销|已记录\r\n");

    const auto sameStay = [](const journal::Intent& i) { return i.patient == 1001 && i.stay == 2; };
    struct Question {
        const char* entry;
        bool afterReply;
        QStringList kinds;
    };
    const Question questions[] = {
        {"y1", false, {QStringLiteral("入院登记")}},
        {"y1", true, {QStringLiteral("入院登记")}},
        {"y3", false, {QStringLiteral("入院登记"), QStringLiteral("入院登记撤销")}},
        {"a", true, {QStringLiteral("入院登记")}},
        {"a", false, {QStringLiteral("入院登记撤销")}},
        {"c", false, {QStringLiteral("入院登记"), QStringLiteral("入院登记撤销")}},
    };
    const auto text = [](const std::vector<journal::Logged>& calls) {
        QStringList out;
        for (const journal::Logged& c : calls)
            out << QStringList{c.intent.id, c.intent.serial, c.intent.repliedAt, c.answer,
                               c.completed ? QStringLiteral("完成") : QString(), c.outcome}
                       .join(u'/');
        return out.join(u';');
    };
    std::vector<QString> alone, answers;
    for (const Question& q : questions) {
        const journal::Intent e = entry(QString::fromUtf8(q.entry));
        alone.push_back(text(journal::loggedAfter(e, q.afterReply, q.kinds, sameStay)));
        answers.push_back(journal::recordedAnswer(e));
    }
    EXPECT_EQ(alone[0], QStringLiteral("y2/ZY2/%1 00:00:01/状态=1；返回=ZY2/完成/已记录：流水号=ZY2;a//%1 00:04:00/time out//;c/////")
                            .arg(today()));
    EXPECT_EQ(alone[1], QStringLiteral("c/////"));
    EXPECT_EQ(alone[2], QString());  // its own line cut: nothing follows it
    EXPECT_EQ(alone[4], QStringLiteral("d////完成/已记录"));
    EXPECT_EQ(answers[0], QStringLiteral("状态=0；返回="));

    for (const bool reversed : {false, true}) {
        const journal::detail::ProofReading reading(yesterday.addDays(-1));
        for (std::size_t n = 0; n < std::size(questions); ++n) {
            const std::size_t k = reversed ? std::size(questions) - 1 - n : n;
            const Question& q = questions[k];
            const journal::Intent e = entry(QString::fromUtf8(q.entry));
            EXPECT_EQ(text(journal::loggedAfter(e, q.afterReply, q.kinds, sameStay)), alone[k]) << q.entry << " " << q.afterReply;
            EXPECT_EQ(journal::recordedAnswer(e), answers[k]) << q.entry;
        }
    }
}

// The proof of an entry's kind closes the entries whose desk is gone, with
// its words; one it does not prove stays listed, and one still in flight
// is not even asked about.
TEST_F(ClosingByProof, AnEntryWhoseDeskIsGoneIsClosedByItsKindsProofWhenTheLogIsRead) {
    const ProcessIdentity me = currentProcess();
    appendRaw(intent("gone", "入院登记", 1001, 2, "09:00:00"));
    appendRaw(intent("unproved", "入院登记", 1001, 3, "09:00:00"));
    appendRaw(QStringLiteral("医保交易意图|inflight|入院登记|结帐ID=0|病人ID=1001|主页ID=2|流水号=|金额=|时间=%1|主机=%2|进程=%3|进程启动=%4\r\n")
                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), me.host)
                  .arg(me.pid)
                  .arg(me.started)
                  .toUtf8());
    QStringList asked;
    journal::setProof(QStringLiteral("入院登记"), [&](const journal::Intent& i) {
        asked << i.id;
        return i.stay == 2 ? QStringLiteral("由x关闭：已证明") : QString();
    });

    std::vector<journal::Intent> read = journal::openFor(0, 1001, 2, true);
    for (const journal::Intent& i : journal::openFor(0, 1001, 3)) read.push_back(i);
    const std::vector<journal::Intent> listed = journal::closeProven(read);
    EXPECT_EQ(ids(listed), (QStringList{QStringLiteral("inflight"), QStringLiteral("unproved")}));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("gone"), QStringLiteral("unproved")}));
    EXPECT_TRUE(contents().contains("医保交易完成|gone|入院登记|由x关闭：已证明\r\n"));

    // A start-up's report: the unproved entry is told, the closed one never again.
    ui->clear();
    journal::forget();
    journal::report(journal::rescanAll());
    const QStringList shown = ui->prompts();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("主页ID 3"))) << shown[0].toStdString();
}

// A log that refuses the completion: the proven entry is still listed and
// told, marked as closable with what closes it, and nothing fails; once the
// log takes writes again the next reading closes it.
TEST_F(ClosingByProof, AProvenEntryTheLogCannotCloseIsListedAsClosable) {
    appendRaw(intent("gone", "入院登记", 1001, 2, "09:00:00"));
    journal::setProof(QStringLiteral("入院登记"), [](const journal::Intent&) { return QStringLiteral("由x关闭：已证明"); });
    businesslog::setDiskLimit([](const QByteArray&) { return qsizetype(0); });

    const std::vector<journal::Intent> listed = journal::closeProven(journal::rescan());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].closable, QStringLiteral("由x关闭：已证明"));
    EXPECT_TRUE(journal::describe(listed[0]).contains(QStringLiteral("【可关闭：由x关闭：已证明；业务日志无法写入，未能关闭】")))
        << journal::describe(listed[0]).toStdString();

    ui->clear();
    EXPECT_NO_THROW(journal::report(journal::rescanAll()));
    QStringList shown;
    for (const QString& p : ui->prompts())
        if (p.startsWith(QStringLiteral("发现未完成的医保交易"))) shown << p;
    ASSERT_EQ(shown.size(), 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("可关闭"))) << shown[0].toStdString();

    businesslog::setDiskLimit({});
    ui->clear();
    journal::report(journal::rescanAll());
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(journal::rescan().empty());
}

}  // namespace
