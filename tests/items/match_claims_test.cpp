// One desk calls about an item at a time: while this desk's 123/124 for an
// item stands, the item is claimed and another desk sends nothing for it;
// a claim ends with its attempt, before any box, and a claim of a desk that
// is gone counts as none.  The window is one desk; a second connection to
// the same host file, claiming as the window's save does, is the other.
#include <QTest>
#include <memory>
#include <optional>

#include <QDateTime>

#include <QFile>

#include "items/match_entries.h"
#include "platform/core/process.h"
#include "platform/soap/client.h"
#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"
#include "shared/trace/journalscan.h"
#include "support/standing_call.h"
#include "two_desks_fixture.h"

using namespace kv;
using kv::test::u8;
namespace col = kv::items::col;

namespace {

class MatchClaimsTest : public kv::test::ItemsTwoDesksTest {
protected:
    int otherDeskBusyTimeoutMs() const override { return 1000; }
    void SetUp() override {
        ItemsTwoDesksTest::SetUp();
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        rural.clearSwitches();
        openWith201Matched();
    }

    // Runs `act` as the other desk: its connection is the thread's meanwhile.
    template <class F>
    auto asOtherDesk(F&& act) {
        struct Back {
            ConnectionPtr mine = gcnOracle;
            ~Back() { gcnOracle = mine; }
        } back;
        gcnOracle = other;
        return act();
    }
    static callclaims::Object itemObject(long item) {
        return {u8("项目匹配"), QStringLiteral("697|%1").arg(item)};
    }
    // The other desk's save of an item claims it first, as the window's does.
    callclaims::Outcome otherClaims(callclaims::Claim& claim, long item) {
        return asOtherDesk([&] { return callclaims::claim(claim, itemObject(item), [] { return true; }); });
    }
    void otherReleases(callclaims::Claim& claim) {
        asOtherDesk([&] {
            claim.release();
            return 0;
        });
    }
    // The other desk's call and store, under its claim: set `code` ("" removes).
    void otherSendsAndStores(long item, const char* code) {
        QString reply;
        if (*code) {
            ASSERT_TRUE(ExecuteBusiness(123,
                                        MakeXML(QStringLiteral("type^id^name^NHCode"),
                                                u8("01^%1^其他^%2").arg(item).arg(u8(code)), true),
                                        reply, QStringLiteral("上传匹配")));
            other->executeProcedure(u8("KV_保险支付项目_Modify(%1,697,1,'%2','其他','',1)").arg(item).arg(u8(code)));
        } else {
            ASSERT_TRUE(ExecuteBusiness(124, MakeXML(QStringLiteral("type^id"), u8("01^%1").arg(item), true), reply,
                                        QStringLiteral("取消匹配")));
            other->executeProcedure(u8("KV_保险支付项目_Delete(%1,697)").arg(item));
        }
    }

    // This desk's action on 201: a code to set, "" to remove.
    void act(const char* code) {
        if (*code) setMatch(rowOf(201), code);
        else removeMatch(rowOf(201));
    }
    void save() { QTest::mouseClick(w->cmdSave(), Qt::LeftButton); }

    QString stored(long item) {
        return scalar(u8("Select 项目编码 From 保险支付项目 Where 收费细目ID=? And 险类=697"), {Variant(std::int64_t(item))})
            .toText();
    }
    QString schemeHolds(long item) {
        for (const auto& m : rural.withState([](ruralsim::State& s) { return s.itemMatches(); }))
            if (m.id == QString::number(item)) return m.nhCode;
        return QString();
    }
    int matchCalls() {
        int n = 0;
        for (const auto& e : rural.journal()) n += e.code == 123 || e.code == 124;
        return n;
    }
    long claimRows() { return long(scalar(u8("Select Count(*) From 医保调用占用")).toLong()); }
    QString busyText() {
        return u8("项目[") + cell(rowOf(201), col::编码) + u8("]正由其他操作员上传或取消对码，请稍后刷新再试。");
    }
    // The calls go through `during` on their way to the scheme.
    std::shared_ptr<test::StandingCall> standing(test::StandingCall::During before,
                                                 test::StandingCall::During after = {}) {
        auto client = std::make_shared<test::StandingCall>(
            std::make_shared<soap::HttpClient>(rural.address().toString()), std::move(before), std::move(after));
        SetSoapClient(client);
        return client;
    }
    // The scheme took the call, but its answer never came back in time.
    [[noreturn]] static void timesOut() {
        throw kv::Error(u8("Web 服务调用超时（time out，120000 毫秒）"), soap::err::Transport);
    }
    // The item's open entries, those still in flight included.
    std::vector<journal::Intent> openEntries(long item) {
        std::vector<journal::Intent> out;
        for (const journal::Intent& i : journal::detail::scanFolder({}).open)
            if (i.details == QString::number(item)) out.push_back(i);
        return out;
    }
    static bool holds(const std::vector<journal::Intent>& entries, const QString& id) {
        return std::any_of(entries.begin(), entries.end(), [&](const journal::Intent& i) { return i.id == id; });
    }
    // A call of a desk on another machine, as its save logs it (its process
    // is taken to run: within the times, its entry is in flight): the
    // intent, and a time-out logged as its reply when `replied`.
    // With `goneHere`, the call of a desk of this machine whose process is
    // gone (never in flight).  The call sent big class 01, as this window's
    // rows do.
    QString anotherMachinesCall(long item, long cls, bool replied, bool goneHere = false) {
        static int n = 0;
        const QString id = QStringLiteral("ward-pc-%1").arg(++n);
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QString text = u8("医保交易意图|%1|项目匹配上传|结帐ID=0|病人ID=0|主页ID=0|流水号=|金额=|时间=%2|主机=%3|"
                          "进程=%4|进程启动=1700000000000|明细ID=%5|险类=%6|大类=01\r\n")
                           .arg(id, now, goneHere ? currentProcess().host : QStringLiteral("ward-pc"),
                                goneHere ? QStringLiteral("999999999") : QStringLiteral("4242"))
                           .arg(item)
                           .arg(cls);
        if (replied)
            text += u8("医保交易应答|%1|项目匹配上传|流水号=|Web 服务调用超时（time out，120000 毫秒）；时间=%2\r\n")
                        .arg(id, now);
        QFile f(businesslog::dayFile(businesslog::today()));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(text.toUtf8());
        return id;
    }
    // The other desk's call for an item and its store, logged as a save of
    // this build logs them (the intent, the reply, the completion): `code`
    // set, "" removed.  Its claim is held meanwhile.
    QString otherDeskStoresLogged(long item, const char* code) {
        callclaims::Claim theirs;
        EXPECT_EQ(otherClaims(theirs, item), callclaims::Outcome::Claimed);
        journal::Intent i;
        i.what = u8(*code ? "项目匹配上传" : "项目匹配取消");
        i.details = QString::number(item);
        i.insuranceClass = 697;
        i.bigClass = QStringLiteral("01");
        journal::begin(i);
        otherSendsAndStores(item, code);
        journal::replied(i, QStringLiteral("status=true"));
        journal::complete(i, QString::fromUtf8(items::kMatchStored));
        otherReleases(theirs);
        return i.id;
    }

    test::ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.rural;
};

// Two desks act on one item, the second while the first's call stands: the
// second is refused before it sends, so one call goes out per item; the
// window refused tells it by the item's code and keeps its mark.  Once the
// first desk is done the second's next save is refused as changed (or goes
// through where the stored row is still as it read it), and the hospital
// and the scheme agree.
TEST_F(MatchClaimsTest, OneCallPerItemWhileTheFirstDesksCallStands) {
    struct Case {
        const char* name;
        bool windowFirst;    // the window's call stands while the other desk acts
        const char* first;   // the first desk's code, "" = remove
        const char* second;  // the second desk's code, "" = remove
    };
    const Case cases[] = {
        {"set/set, this desk first", true, "XY0002", "XY0003"},
        {"set/delete, this desk first", true, "XY0002", ""},
        {"delete/delete, this desk first", true, "", ""},
        {"set/set, the other desk first", false, "XY0002", "XY0003"},
        {"set/delete, the other desk first", false, "XY0002", ""},
        {"delete/delete, the other desk first", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int callsBefore = matchCalls();
        ui->clear();
        if (c.windowFirst) {
            act(c.first);
            callclaims::Outcome met = callclaims::Outcome::Claimed;
            standing([&](const QString&, int call) {
                if (call != 1) return;
                callclaims::Claim theirs;
                met = otherClaims(theirs, 201);  // refused: nothing would be sent
                otherReleases(theirs);
            });
            save();
            EXPECT_EQ(met, callclaims::Outcome::Busy);
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
            EXPECT_EQ(stored(201), u8(c.first));
        } else {
            callclaims::Claim theirs;
            ASSERT_EQ(otherClaims(theirs, 201), callclaims::Outcome::Claimed);
            act(c.second);
            save();
            EXPECT_EQ(ui->prompts(), QStringList{busyText()});
            EXPECT_EQ(matchCalls(), callsBefore);
            EXPECT_FALSE(cell(rowOf(201), col::是否修改).isEmpty());
            EXPECT_TRUE(w->cmdSave()->isEnabled());
            // The other desk's call and store, then its claim ends.
            otherSendsAndStores(201, c.first);
            otherReleases(theirs);
            // This desk's next save: what it read is no longer stored.
            ui->clear();
            save();
            EXPECT_EQ(ui->prompts(), QStringList{u8("项目[") + cell(rowOf(201), col::编码) +
                                                 u8("]的医保对照已被其他操作员修改，请刷新后重试。")});
            EXPECT_EQ(stored(201), u8(c.first));
        }
        EXPECT_EQ(matchCalls(), callsBefore + 1);
        EXPECT_EQ(schemeHolds(201), stored(201));
        EXPECT_EQ(claimRows(), 0);
        EXPECT_TRUE(journal::rescan().empty());
    }
}

// The window's attempt ends, and its claim with it, before any box: the
// scheme's refusal is shown, or the error centre asks, while the other
// desk can already claim the item; after 取消 the other desk saves.  The
// error centre's 重试 claims again, checking the row first: another desk's
// change made during the question refuses it as a first try would be, and
// nothing is sent again.
TEST_F(MatchClaimsTest, TheClaimEndsWithTheAttemptBeforeAnyBox) {
    struct Case {
        const char* name;
        const char* switchKind;  // how the scheme answers 123
        int answer;              // the error centre's answer (1 重试)
        bool changedMeanwhile;   // the other desk stores another code during the question
    };
    const Case cases[] = {
        {"refused by the scheme", "false", 0, false},
        {"an unreadable reply, 取消", "missing", 0, false},
        {"an unreadable reply, 重试 after another desk changed the row", "missing", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        rural.setSwitch(QStringLiteral("123"), QString::fromUtf8(c.switchKind));
        const int callsBefore = matchCalls();
        setMatch(rowOf(201), "XY0002");
        callclaims::Outcome duringQuestion = callclaims::Outcome::Busy, duringBox = callclaims::Outcome::Busy;
        comlib::setErrPolicy([&](const kv::Error&) {
            callclaims::Claim theirs;
            duringQuestion = otherClaims(theirs, 201);
            if (c.changedMeanwhile) {
                rural.clearSwitches();
                otherSendsAndStores(201, "XY0009");
            }
            otherReleases(theirs);
            return c.answer;
        });
        test::StandingBox box(*ui, QString(), [&] {
            callclaims::Claim theirs;
            duringBox = otherClaims(theirs, 201);
            otherReleases(theirs);
        });
        save();
        if (QLatin1String(c.switchKind) == QLatin1String("false")) {
            EXPECT_EQ(duringBox, callclaims::Outcome::Claimed);
        } else {
            EXPECT_EQ(duringQuestion, callclaims::Outcome::Claimed);
        }
        EXPECT_EQ(claimRows(), 0);
        if (c.changedMeanwhile) {
            // The retry's check refused before a second call.
            EXPECT_EQ(matchCalls(), callsBefore + 2);  // this desk's one try and the other desk's call
            EXPECT_EQ(stored(201), QStringLiteral("XY0009"));
            EXPECT_EQ(schemeHolds(201), QStringLiteral("XY0009"));
            EXPECT_TRUE(ui->prompts().contains(u8("项目[") + cell(rowOf(201), col::编码) +
                                               u8("]的医保对照已被其他操作员修改，请刷新后重试。")))
                << ui->prompts().join(u'\n').toStdString();
            EXPECT_EQ(cell(rowOf(201), col::医保项目编码), QStringLiteral("XY0009"));
            continue;
        }
        EXPECT_EQ(stored(201), QStringLiteral("XY0001"));
        EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
        // The other desk then saves the item.
        rural.clearSwitches();
        callclaims::Claim theirs;
        ASSERT_EQ(otherClaims(theirs, 201), callclaims::Outcome::Claimed);
        otherSendsAndStores(201, "XY0005");
        otherReleases(theirs);
        EXPECT_EQ(stored(201), schemeHolds(201));
    }
}

// The hospital's write after an accepted call fails: the claim ends before
// the error centre asks.  When another desk claims the item meanwhile, 重试
// writes nothing (that desk's call now decides the item): the operator is
// told what the scheme holds and the call stays listed.  With nobody else,
// 重试 stores the row.
TEST_F(MatchClaimsTest, TheWritesRetryMeetsAnotherDesksClaim) {
    for (const bool otherDeskClaims : {true, false}) {
        SCOPED_TRACE(otherDeskClaims ? "another desk claims meanwhile" : "nobody else");
        TearDown();
        SetUp();
        exec(u8("Create Trigger 保险支付项目_fail Before Update On 保险支付项目 Begin Select Raise(Abort, '写入失败'); End"));
        const std::size_t openBefore = listed(201).size();
        setMatch(rowOf(201), "XY0002");
        callclaims::Claim theirs;
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error& e) {
            ++asked;
            EXPECT_TRUE(e.description().contains(u8("写入失败"))) << e.description().toStdString();
            EXPECT_FALSE(gcnOracle->holdsWriteTransaction());
            exec(u8("Drop Trigger 保险支付项目_fail"));
            if (otherDeskClaims) {
                EXPECT_EQ(otherClaims(theirs, 201), callclaims::Outcome::Claimed);
            }
            return 1;
        });
        ui->clear();
        save();
        EXPECT_EQ(asked, 1);
        if (otherDeskClaims) {
            ASSERT_EQ(ui->prompts().size(), 1);
            EXPECT_TRUE(ui->prompts()[0].startsWith(u8("项目[") + cell(rowOf(201), col::编码) +
                                                    u8("]正由其他操作员上传或取消对码。")))
                << ui->prompts()[0].toStdString();
            EXPECT_TRUE(ui->prompts()[0].contains(u8("医保中心已接受"))) << ui->prompts()[0].toStdString();
            EXPECT_EQ(stored(201), QStringLiteral("XY0001"));
            EXPECT_EQ(listed(201).size(), openBefore + 1);
            EXPECT_EQ(claimRows(), 1);  // the other desk's
            otherReleases(theirs);
        } else {
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
            EXPECT_EQ(stored(201), QStringLiteral("XY0002"));
            EXPECT_EQ(schemeHolds(201), QStringLiteral("XY0002"));
            EXPECT_EQ(claimRows(), 0);
        }
    }
}

// A desk killed while it held a claim leaves its row behind: on this
// machine its process is gone, so another desk's call goes through at once
// and the dead claim is removed.  A live claim of another machine refuses.
TEST_F(MatchClaimsTest, AClaimOfADeskThatIsGoneDoesNotHoldTheItem) {
    struct Case {
        const char* name;
        bool thisMachine;
        bool refused;
    };
    const Case cases[] = {{"killed on this machine", true, false}, {"live on another machine", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        other->execute(u8("Insert Into 医保调用占用 (对象类别, 对象, 主机, 进程, 进程启动, 时间, 令牌) Values "
                          "('项目匹配', '697|201', '%1', 999999999, '1700000000000', '%2', 'killed')")
                           .arg(c.thisMachine ? currentProcess().host : u8("另一台"),
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        const int callsBefore = matchCalls();
        ui->clear();
        setMatch(rowOf(201), "XY0002");
        save();
        if (c.refused) {
            EXPECT_EQ(ui->prompts(), QStringList{busyText()});
            EXPECT_EQ(matchCalls(), callsBefore);
            EXPECT_EQ(claimRows(), 1);
        } else {
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
            EXPECT_EQ(matchCalls(), callsBefore + 1);
            EXPECT_EQ(stored(201), QStringLiteral("XY0002"));
            EXPECT_EQ(claimRows(), 0);
        }
    }
}

// An item's open entry in the business log (a call the scheme may hold that
// the hospital did not store) is closed once a later call for the item in
// its class and big class is stored, whoever wrote the entry, or once the
// later call finds the stored row already as it sent it (another desk wrote
// it meanwhile: the row is then shown as stored).  Another item's entry
// stays listed, and so does the item's entry of another class, one of
// another big class (the scheme keeps a match per type and item: this save
// leaves what that call sent standing there), or one written without its
// class or big class (an earlier build's line): the save says nothing of
// that match.  What the save leaves listed, a start-up lists too.
TEST_F(MatchClaimsTest, AnItemsEntryIsClosedByALaterStoredCall) {
    struct Case {
        const char* name;
        const char* what;     // the open entry's kind
        long entryClass;      // the open entry's class (the window saves in 697), 0 = not recorded
        const char* big;      // the open entry's big class (the window sends 01), "" = not recorded
        const char* code;     // the remedy: this desk's code, "" = remove
        bool sameMeanwhile;   // another desk stores that match while this desk's call stands
        bool closed;          // the entry is no longer listed after the save
    };
    const Case cases[] = {
        {"an upload entry, the item saved again", "项目匹配上传", 697, "01", "XY0002", false, true},
        {"a removal entry, the match removed again", "项目匹配取消", 697, "01", "", false, true},
        {"an upload entry, the same match stored meanwhile", "项目匹配上传", 697, "01", "XY0002", true, true},
        {"a removal entry, the match removed meanwhile", "项目匹配取消", 697, "01", "", true, true},
        {"an upload entry of another class, the item saved in this one", "项目匹配上传", 698, "01", "XY0002", false,
         false},
        {"a removal entry of another class, the match removed in this one", "项目匹配取消", 698, "01", "", false,
         false},
        {"an upload entry of another class, the same match stored meanwhile", "项目匹配上传", 698, "01", "XY0002",
         true, false},
        {"an upload entry of big class 04, the match removed under 01", "项目匹配上传", 697, "04", "", false, false},
        {"an upload entry of big class 04, the item saved under 01", "项目匹配上传", 697, "04", "XY0002", false,
         false},
        {"a removal entry of big class 04, the match removed meanwhile, then under 01", "项目匹配取消", 697, "04", "",
         true, false},
        {"an upload entry without its class, the item saved", "项目匹配上传", 0, "01", "XY0002", false, false},
        {"an upload entry without its big class, the item saved", "项目匹配上传", 697, "", "XY0002", false, false},
        {"a removal entry without its big class, the match removed", "项目匹配取消", 697, "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QString entry;  // the case's entry for 201 (another case's may still be listed)
        for (long item : {201L, 202L}) {
            journal::Intent i;
            i.what = u8(c.what);
            i.details = QString::number(item);
            i.insuranceClass = item == 201 ? c.entryClass : 697;
            i.bigClass = item == 201 ? u8(c.big) : QStringLiteral("01");
            journal::begin(i);
            journal::replied(i, QStringLiteral("status=true"));
            if (item == 201) entry = i.id;
        }
        const auto stillListed = [&]() -> std::optional<journal::Intent> {
            for (const journal::Intent& i : listed(201))
                if (i.id == entry) return i;
            return std::nullopt;
        };
        ASSERT_TRUE(stillListed());
        const std::size_t untouched = listed(202).size();
        ASSERT_GE(untouched, 1u);
        act(c.code);
        ui->clear();
        standing([&](const QString&, int) {
            if (!c.sameMeanwhile) return;
            if (*c.code)
                other->executeProcedure(u8("KV_保险支付项目_Modify(201,697,1,'%1','其他','',1)").arg(u8(c.code)));
            else
                other->executeProcedure(u8("KV_保险支付项目_Delete(201,697)"));
        });
        save();
        EXPECT_EQ(stored(201), u8(c.code));
        EXPECT_EQ(ui->prompts(), c.sameMeanwhile ? QStringList{u8("项目[") + cell(rowOf(201), col::编码) +
                                                               u8("]的医保对照已被其他操作员修改，请刷新后重试。")}
                                                 : QStringList{});
        EXPECT_EQ(cell(rowOf(201), col::是否修改), QString());
        std::optional<journal::Intent> left = stillListed();
        EXPECT_EQ(left.has_value(), !c.closed);
        if (left) {
            EXPECT_EQ(left->insuranceClass, c.entryClass);
            EXPECT_EQ(left->bigClass, u8(c.big));
        }
        EXPECT_EQ(listed(202).size(), untouched);
        // The window's own call names the big class it sent.
        EXPECT_TRUE(connected.businessLog().contains(u8("|明细ID=201|险类=697|大类=01")));

        // A start-up reads the log: its proofs close nothing more.
        journal::forget();
        ui->clear();
        journal::report(journal::rescanAll());
        left = stillListed();
        EXPECT_EQ(left.has_value(), !c.closed);
        if (left) {
            EXPECT_FALSE(ui->prompts().filter(journal::describe(*left)).isEmpty()) << ui->prompts().join(u'\n').toStdString();
        }
    }
}

}  // namespace

namespace {

// This desk's call sends XY0002 under big class 01; meanwhile another desk
// stores XY0002 under big class 04.  The scheme now holds this desk's
// match under 01, which the hospital does not: the call is not taken for
// stored, the operator is told and the entry stays listed.
TEST_F(MatchClaimsTest, TheSameCodeStoredUnderAnotherBigClassDoesNotSettleTheCall) {
    setMatch(rowOf(201), "XY0002");
    standing([&](const QString&, int) {
        other->executeProcedure(u8("KV_保险支付项目_Modify(201,697,4,'XY0002','其他','',1)"));
    });
    ui->clear();
    save();
    const QString item = u8("项目[") + cell(rowOf(201), col::编码) + u8("]");
    EXPECT_EQ(ui->prompts(),
              QStringList{item + u8("的医保对照已被其他操作员修改，请刷新后重试。\r\n医保中心已接受") + item +
                          u8("的对码上传（XY0002），但医院没有保存，医院现在的对码是XY0002。已记入业务日志，请核对后"
                             "重新保存该项目。")});
    EXPECT_EQ(scalar(u8("Select 大类ID From 保险支付项目 Where 收费细目ID=201 And 险类=697")).toLong(), 4);
    const std::vector<journal::Intent> left = listed(201);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].bigClass, QStringLiteral("01"));
}

}  // namespace

namespace {

// Another desk deletes the window's class, or deletes it and makes another
// under its number (newyd): before 保存, the save sends nothing and says
// so; while a row's call stands (a program that does not look at the
// claims), the accepted call is not stored for the class that is not the
// one read, the operator is told what the scheme holds and the call stays
// listed; during the error question after a time-out, 重试 sends nothing
// again.  A class gone is told as deleted, one made again as changed.  The
// marks stay for the rows not stored.
TEST_F(MatchClaimsTest, NothingIsStoredForAClassAnotherDeskDeletedOrMadeAgain) {
    enum class When { BeforeTheSave, WhileTheCallStands, AtTheQuestion };
    struct Case {
        const char* name;
        When when;
        bool madeAgain;   // another class is made under the number once it is deleted
        int calls;        // match calls sent
        std::size_t listed;  // 201's entries of class 901 listed afterwards
    };
    const Case cases[] = {
        {"deleted before 保存", When::BeforeTheSave, false, 0, 0},
        {"deleted while the call stands", When::WhileTheCallStands, false, 1, 1},
        {"deleted during the question after a time-out, 重试", When::AtTheQuestion, false, 1, 1},
        {"made again before 保存", When::BeforeTheSave, true, 0, 0},
        {"made again while the call stands", When::WhileTheCallStands, true, 1, 1},
        {"made again during the question after a time-out, 重试", When::AtTheQuestion, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        closeWindow();
        open(901);
        click("D5");
        const int callsBefore = matchCalls();
        const auto listedOf901 = [&] {
            std::size_t n = 0;
            for (const journal::Intent& i : listed(201)) n += i.insuranceClass == 901;
            return n;
        };
        const std::size_t listedBefore = listedOf901();
        setMatch(rowOf(201), "XY0002");
        const auto otherDesk = [&] {
            other->executeProcedure(u8("kv_保险类别_delete(901)"));
            if (c.madeAgain)
                other->execute(u8("INSERT INTO 保险类别 (序号,名称,说明,医院编码,是否固定,具有中心,是否禁止) VALUES "
                                  "(901,'newyd','','H01',0,0,0)"));
        };
        if (c.when == When::BeforeTheSave) otherDesk();
        standing(
            [&](const QString&, int call) {
                if (c.when == When::WhileTheCallStands && call == 1) otherDesk();
            },
            [&](const QString&, int call) {
                if (c.when == When::AtTheQuestion && call == 1) timesOut();
            });
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error&) {
            if (++asked == 1) otherDesk();
            return 1;
        });
        ui->clear();
        save();
        const QString refusal = c.madeAgain ? u8("医保类别[901]已被其他操作员修改，请刷新后重试。")
                                            : u8("医保类别[901]已被其他操作员删除，请刷新后重试。");
        EXPECT_EQ(asked, c.when == When::AtTheQuestion ? 1 : 0);
        EXPECT_EQ(matchCalls(), callsBefore + c.calls);
        ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'\n').toStdString();
        if (c.when == When::WhileTheCallStands) {
            EXPECT_EQ(ui->prompts()[0], refusal + u8("\r\n医保中心已接受项目[") + cell(rowOf(201), col::编码) +
                                            u8("]的对码上传（XY0002），但医院没有保存。已记入业务日志，请与医保中心核对后处理。"));
            EXPECT_EQ(schemeHolds(201), QStringLiteral("XY0002"));
        } else {
            EXPECT_EQ(ui->prompts()[0], refusal);
        }
        EXPECT_EQ(scalar(u8("Select Count(*) From 保险支付项目 Where 险类=901")).toLong(), 0);
        EXPECT_EQ(cell(rowOf(201), col::是否修改), u8("新增"));
        EXPECT_EQ(listedOf901() - listedBefore, c.listed);
        EXPECT_EQ(claimRows(), 0);
    }
}

// A stored call closes the item's open entries of its class that were
// written before it was sent and whose reply (a time-out) came before it
// was stored, whatever desk wrote them and while their reply is still
// within its grace (the other desk has not answered its question yet, or
// answered 取消), and those of a desk that is gone without a reply.  An
// entry still waiting for its reply, one written after the call was sent,
// another class's and another item's stay.
TEST_F(MatchClaimsTest, AStoredCallClosesTheEntriesWhoseReplyCameBeforeIt) {
    const QString timedOut = anotherMachinesCall(201, 697, true);
    const QString noReplyYet = anotherMachinesCall(201, 697, false);
    const QString goneWithoutReply = anotherMachinesCall(201, 697, false, true);
    const QString otherClass = anotherMachinesCall(201, 698, true);
    const QString otherItem = anotherMachinesCall(202, 697, true);
    QString afterTheCall;
    standing([&](const QString&, int call) {
        if (call == 1) afterTheCall = anotherMachinesCall(201, 697, true);
    });
    for (const QString& id : {timedOut, noReplyYet, goneWithoutReply, otherClass})
        ASSERT_TRUE(holds(openEntries(201), id));
    // Still in flight: no desk lists them yet.
    EXPECT_EQ(listed(201).size(), 1u);  // the one whose desk is gone
    setMatch(rowOf(201), "XY0002");
    ui->clear();
    save();
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(stored(201), QStringLiteral("XY0002"));
    const std::vector<journal::Intent> open = openEntries(201);
    EXPECT_FALSE(holds(open, timedOut));
    EXPECT_FALSE(holds(open, goneWithoutReply));
    EXPECT_TRUE(holds(open, noReplyYet));
    EXPECT_TRUE(holds(open, otherClass));
    EXPECT_TRUE(holds(open, afterTheCall));
    EXPECT_TRUE(holds(openEntries(202), otherItem));
}

// This desk's call times out and the error centre asks; meanwhile another
// desk's call for the item is sent and stored.  重试 is refused as changed
// (nothing sent again) and closes this desk's entry when the log proves
// the other call came after the time-out and was stored; when the other
// desk wrote its match without a call, nothing proves what the scheme
// holds and the entry stays listed.
TEST_F(MatchClaimsTest, ARefusedRetryClosesItsEntryWhenALaterStoredCallSettlesIt) {
    struct Case {
        const char* name;
        bool otherCallLogged;  // the other desk's call went to the scheme and was logged as stored
        bool listed;
    };
    const Case cases[] = {
        {"another desk's call sent after the time-out was stored", true, false},
        {"another desk wrote the match without a call", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int callsBefore = matchCalls();
        const std::size_t listedBefore = listed(201).size();
        setMatch(rowOf(201), "XY0002");
        standing({}, [&](const QString&, int call) {
            if (call == 1) timesOut();
        });
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error& e) {
            if (asked++) return 0;
            EXPECT_TRUE(e.description().contains(QStringLiteral("time out"))) << e.description().toStdString();
            if (c.otherCallLogged) {
                otherDeskStoresLogged(201, "XY0003");
            } else {
                other->executeProcedure(u8("KV_保险支付项目_Modify(201,697,1,'XY0009','其他','',1)"));
            }
            return 1;
        });
        ui->clear();
        save();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ui->prompts(), QStringList{u8("项目[") + cell(rowOf(201), col::编码) +
                                             u8("]的医保对照已被其他操作员修改，请刷新后重试。")});
        EXPECT_EQ(matchCalls(), callsBefore + (c.otherCallLogged ? 2 : 1));
        EXPECT_EQ(stored(201), QString::fromUtf8(c.otherCallLogged ? "XY0003" : "XY0009"));
        EXPECT_EQ(listed(201).size() - listedBefore, c.listed ? 1u : 0u);
        EXPECT_EQ(claimRows(), 0);
    }
}

// The hospital's write after this desk's accepted call fails; during the
// error question another desk stores another match.  重试 writes nothing,
// and its message (a real box, answered by Enter) says what the scheme and
// the hospital hold now and whether anything is listed: when another
// desk's call sent after this one was stored (that desk closed this desk's
// entry, or left it to the proof), both hold that desk's code and nothing
// is listed; when the other desk wrote without a call, the scheme holds
// this desk's code, the hospital the other's, and the entry is listed.
TEST_F(MatchClaimsTest, ARefusedWriteRetrySaysWhatTheSchemeAndTheHospitalHold) {
    struct Case {
        const char* name;
        const char* other;      // "call": a logged call and store; "write": a store without a call
        bool closesOurEntry;    // the other desk's save closed this desk's entry itself
        const char* told;       // after "项目[<code>]"
        bool listed;
    };
    const Case cases[] = {
        {"a later stored call that closed the entry", "call", true,
         "]的医保对照已被其他操作员修改，请刷新后重试。\r\n医保中心曾接受项目[%1]的对码上传（XY0002），"
         "此后其他操作员已重新上传或取消该项目的对码并保存，医保中心和医院现在的对码是XY0003。"
         "本次没有保存，业务日志中没有待处理的记录。",
         false},
        {"a later stored call that left the entry", "call", false,
         "]的医保对照已被其他操作员修改，请刷新后重试。\r\n医保中心曾接受项目[%1]的对码上传（XY0002），"
         "此后其他操作员已重新上传或取消该项目的对码并保存，医保中心和医院现在的对码是XY0003。"
         "本次没有保存，业务日志中没有待处理的记录。",
         false},
        {"a store without a call", "write", false,
         "]的医保对照已被其他操作员修改，请刷新后重试。\r\n医保中心已接受项目[%1]的对码上传（XY0002），"
         "但医院没有保存，医院现在的对码是XY0009。已记入业务日志，请核对后重新保存该项目。",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        exec(u8("Create Trigger 保险支付项目_fail Before Update On 保险支付项目 Begin Select Raise(Abort, '写入失败'); End"));
        const std::size_t listedBefore = listed(201).size();
        setMatch(rowOf(201), "XY0002");
        const QString code = cell(rowOf(201), col::编码);
        int asked = 0;
        comlib::setErrPolicy([&](const kv::Error&) {
            if (asked++) return 0;
            exec(u8("Drop Trigger 保险支付项目_fail"));
            if (QByteArray(c.other) == "call") {
                const QString theirs = otherDeskStoresLogged(201, "XY0003");
                if (c.closesOurEntry)
                    for (const journal::Intent& i : openEntries(201))
                        if (i.id != theirs && i.replied)
                            journal::complete(i, u8("由%1关闭：该项目的对码已重新上传并保存").arg(theirs));
            } else {
                other->executeProcedure(u8("KV_保险支付项目_Modify(201,697,1,'XY0009','其他','',1)"));
            }
            return 1;
        });
        QStringList told;
        {
            kv::test::RealBoxes real(Qt::Key_Return);
            save();
            told = real.prompts();
        }
        EXPECT_EQ(told, QStringList{u8("项目[") + code + u8(c.told).arg(code)});
        EXPECT_EQ(schemeHolds(201), QString::fromUtf8(QByteArray(c.other) == "call" ? "XY0003" : "XY0002"));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(listed(201).size() - listedBefore, c.listed ? 1u : 0u);
        EXPECT_EQ(cell(rowOf(201), col::医保项目编码), stored(201));
        EXPECT_EQ(claimRows(), 0);
    }
}

}  // namespace
