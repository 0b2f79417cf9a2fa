// The simulated centre through the loader: every call and reply layout the
// transactions read, the settlement rule, refusals and failure knobs.
#include "centre_fixture.h"

#include <QMutex>
#include <functional>
#include <thread>

using namespace kv;
using namespace kv::centre;
using namespace kv::centre::test;

namespace {

// Tests reach the simulated centre only through the loaded library and control().
class SimCentre : public CentreTest {};

// control("card", number) chooses the card in the simulated reader before each read. The sixth
// field is the account balance settlement draws on: the first card's 1200 drops to 1095 in the
// OutpatientClasses case below, the second card's 800.5 to 370.5.
TEST_F(SimCentre, CardReadGivesSevenFields) {
    struct Case { QString no; QStringList fields; };
    const Case cases[] = {
        {ZhangSan, {ZhangSan, "350203198005120014", "张三", "岚屿市机械厂(0101)", "在职", "1200", "岚屿市滨海区"}},
        {LiSi, {LiSi, "350203550312002", "李四", "岚屿市机械厂(0101)", "退休", "800.5", "岚屿市滨海区"}},
        {WangWu, {WangWu, "350206197511230036", "王五", "岚屿市第一中学(0102)", "公务员", "3000", "岚屿市山前区"}},
    };
    for (const Case& c : cases) {
        control({"card", c.no});
        const Reply r = readCard();
        ASSERT_TRUE(isSuccess(r.status));
        EXPECT_EQ(r.fields(), c.fields);
    }
}

// Fields 3 and 4 of the approval reply carry the condition code and name; chronic registrations
// below pass field 3 back as the approval code.
TEST_F(SimCentre, ApprovalGivesCodeAndNameInFieldsThreeAndFour) {
    const Reply r = approve(LiSi);
    ASSERT_TRUE(r.ok()) << r.why().toStdString();
    const QStringList f = r.fields();
    ASSERT_GE(f.size(), 5);
    EXPECT_EQ(f[3], "1001");
    EXPECT_EQ(f[4], "糖尿病");
    EXPECT_EQ(approve(QianQi).fields().value(4), "高血压");
}

TEST_F(SimCentre, RegistrationSerialsAreUnique) {
    QStringList serials;
    serials << serialOf(registerOutpatient(ZhangSan)) << serialOf(registerOutpatient(ZhangSan))
            << serialOf(registerOutpatient(LiSi, 3, "20260310", "1001", "糖尿病"))
            << serialOf(registerInpatient(WangWu)) << serialOf(registerOutpatient(WangWu, 1));
    // Five serials must stay five after removing duplicates, even with two registrations of the
    // same card and a chronic one among them.
    serials.removeDuplicates();
    EXPECT_EQ(serials.size(), 5);
    // Index 3 is the inpatient registration, whose serial starts "ZY"; outpatient serials start
    // "MZ".
    EXPECT_TRUE(serials[3].startsWith("ZY"));
    EXPECT_TRUE(serials[0].startsWith("MZ"));
}

// The published rule (docs/centre.md), figures worked out by hand:
// total|统筹支付|医保帐户|公务员补偿|大病补助|cash|balance after.
struct RuleCase {
    const char* name;
    QString person;
    // Visit type: 2 is an ordinary outpatient, 3 a chronic outpatient needing an approval, 4 an
    // inpatient stay; see the registration choice below.
    int type;
    std::vector<Line> lines;
    // The seven bar-separated fields expected from both pre-settlement and settlement.
    // OutpatientClasses traced: 100 under code 1 at 50 % gives 50, 50 herbal at 30 % gives 15, and
    // the 20 under code 20 gets nothing. Pooled is 65, the remaining 105 comes from the account,
    // 1200 - 105 = 1095.
    QString reply;
    // Account balance right after settlement as balanceOf reads it; reversal must bring back the
    // balance from before.
    QString balanceAfter;
};

class SettlementRule : public CentreTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SettlementRule, PreSettleSettleAndReverse) {
    const RuleCase& c = GetParam();
    const QString before = balanceOf(c.person);
    // Chronic visits register with the approval code from field 3 of the approval reply; other
    // types go straight to outpatient registration with that type.
    const QString serial = c.type == 4 ? serialOf(registerInpatient(c.person))
                         : c.type == 3 ? serialOf(registerOutpatient(c.person, 3, "20260310",
                                                                     approve(c.person).fields().value(3)))
                                       : serialOf(registerOutpatient(c.person, c.type));
    ASSERT_TRUE(upload(serial, c.lines).ok());
    // An inpatient stay cannot be settled before its discharge is reported (see the
    // InpatientWithoutDischarge refusal).
    if (c.type == 4) {
        ASSERT_TRUE(discharge(serial, c.person).ok());
    }

    // The first argument selects the action: "2" computes without booking, "1" settles, "-1"
    // reverses. Pre-settlement and settlement must give the same reply text.
    const Reply pre = balance("2", serial);
    ASSERT_TRUE(pre.ok()) << pre.why().toStdString();
    EXPECT_EQ(pre.text(), c.reply);
    EXPECT_EQ(balanceOf(c.person), before) << "pre-settlement changes nothing";

    const Reply settled = balance("1", serial);
    ASSERT_TRUE(settled.ok()) << settled.why().toStdString();
    EXPECT_EQ(settled.text(), c.reply);
    EXPECT_EQ(balanceOf(c.person), c.balanceAfter);

    const Reply reversed = balance("-1", serial);
    ASSERT_TRUE(reversed.ok()) << reversed.why().toStdString();
    EXPECT_EQ(balanceOf(c.person), before);

    // A second reversal is refused and must leave the restored balance alone.
    const Reply again = balance("-1", serial);
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.why(), "该结算已经冲销");
    EXPECT_EQ(balanceOf(c.person), before);
}

// CivilServant totals 100.004 as 100 and pays 60 pooled. It splits the 40 left into 20
// compensation and 20 account, 3000 - 20 = 2980. OutpatientCap would pay 500 at 50 % but stops at
// 300, so 700 comes from the account. InpatientDeductible takes 300 off the 1000: 700 at 90 % is
// 630 and 200 herbal at 70 % is 140, so pooled is 770 and 430 of 800.5 comes from the account.
// InpatientSerious: 50000 + 1200 + 800 + 8300 = 60300, the account giving its whole 1200.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettlementRule,
    ::testing::Values(
        // 在职 outpatient 50 %; herbal pieces 30 %; code 20 not covered.
        RuleCase{"OutpatientClasses", ZhangSan, 2, {{1, "100"}, {20, "20"}, {21, "50"}},
                 "170|65|105|0|0|0|1095", "1095"},
        // 公务员 60 %, half of the covered remainder; 100.004 totals 100.
        RuleCase{"CivilServant", WangWu, 2, {{3, "80.5"}, {1, "19.504"}}, "100|60|20|20|0|0|2980", "2980"},
        // 退休 chronic 85 %; an empty account leaves the rest to cash.
        RuleCase{"ChronicEmptyAccount", QianQi, 3, {{2, "200"}}, "200|170|0|0|0|30|0", "0"},
        // Outpatient pooled payment capped at 300.
        RuleCase{"OutpatientCap", ZhangSan, 2, {{3, "1000"}}, "1000|300|700|0|0|0|500", "500"},
        // Inpatient: deductible 300 from the fully covered part, 退休 90 % / herbal 70 %.
        RuleCase{"InpatientDeductible", LiSi, 4, {{4, "1000"}, {21, "200"}}, "1200|770|430|0|0|0|370.5",
                 "370.5"},
        // Inpatient above the cap: 80 % of the excess as 大病补助, account up to its balance.
        RuleCase{"InpatientSerious", ZhangSan, 4, {{4, "60300"}}, "60300|50000|1200|0|800|8300|0", "0"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(SimCentre, RegistrationsFromSeveralThreadsGetDistinctSerials) {
    QMutex mutex;
    QStringList serials;
    std::vector<std::thread> threads;
    // Each thread owns its Client and registers ten times. Only appending to the shared list is
    // under the mutex, so keeping serials apart across threads is left to the centre.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            Client client;
            for (int i = 0; i < 10; ++i) {
                // Fresh blank buffers on every call, since the library writes into them.
                QString status = blankOutput(), data = blankOutput(), message = blankOutput();
                const QStringList in{Hospital, "", "1", ZhangSan, "1", "上呼吸道感染", "内科", "李医生", "1",
                                     "20260310", "20260310", Operator, Operator};
                // Registration input is the thirteen fields joined by bars; the serial comes back
                // in data, cut at the zero and trimmed.
                client.of_registertreat("2", in.join('|'), status, data, message);
                QMutexLocker lock(&mutex);
                serials << (isSuccess(status) ? truncZero(data).trimmed() : QStringLiteral("refused"));
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(serials.contains("refused"));
    serials.removeDuplicates();
    // 4 threads × 10 registrations = 40 distinct serials.
    EXPECT_EQ(serials.size(), 40);
}

TEST_F(SimCentre, UploadAccumulatesPerSerialAndSkipsEmptySlots) {
    const QString serial = serialOf(registerOutpatient(ZhangSan));
    const Reply first = upload(serial, {{1, "10"}});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.text(), "1");
    ASSERT_TRUE(upload(serial, {{1, "20"}, {3, "5.5"}}).ok());
    // Field 0 of the pre-settlement reply is the visit total: 10 + 20 + 5.5 = 35.5, so a second
    // upload adds to the first rather than replacing it.
    EXPECT_EQ(balance("2", serial).fields().value(0), "35.5");
    // Lines of another visit do not count.
    const QString other = serialOf(registerOutpatient(ZhangSan));
    ASSERT_TRUE(upload(other, {{1, "1"}}).ok());
    // The other visit's line of 1 stays under its own serial and leaves this total at 35.5.
    EXPECT_EQ(balance("2", serial).fields().value(0), "35.5");
}

TEST_F(SimCentre, OutpatientPrintLinesHaveNineteenFields) {
    const QString serial = serialOf(registerOutpatient(ZhangSan));
    ASSERT_TRUE(upload(serial, {{1, "100"}, {20, "20"}, {21, "50"}}).ok());

    Variant lines;
    // Before settlement the print call returns a negative count and leaves the Variant empty.
    EXPECT_LT(client_.of_mz_print(Hospital, serial, lines), 0) << "nothing to print before the settlement";
    EXPECT_TRUE(lines.isEmpty());

    ASSERT_TRUE(balance("1", serial).ok());
    // After settlement it returns one text per uploaded line, three here, as an array.
    EXPECT_EQ(client_.of_mz_print(Hospital, serial, lines), 3);
    ASSERT_TRUE(lines.isArray());
    ASSERT_EQ(lines.toArray().size(), 3u);
    for (const Variant& line : lines.toArray()) {
        const QStringList f = fields(line.toText());
        ASSERT_GE(f.size(), 19);
        EXPECT_EQ(f[1], serial);
        EXPECT_EQ(f[3], "张三");
        // Fields 11 to 15 of every line repeat the visit's figures, the same 170|65|105|0|0 as the
        // OutpatientClasses case.
        EXPECT_EQ(f.mid(11, 5), (QStringList{"170", "65", "105", "0", "0"}));
    }
    // Field 10 holds the line's own amount: the third uploaded line was 50.
    EXPECT_EQ(fields(lines.toArray()[2].toText())[10], "50");
}

TEST_F(SimCentre, InpatientPrintIsOneLineOfNineteenFields) {
    const QString serial = serialOf(registerInpatient(LiSi));
    ASSERT_TRUE(upload(serial, {{4, "1000"}, {21, "200"}}).ok());
    ASSERT_TRUE(discharge(serial, LiSi, "20260301", "20260312").ok());
    QString line = "untouched";
    // Unlike the "unavailable" knob, a refused print writes an empty text into the output.
    EXPECT_LT(client_.of_zy_print(Hospital, serial, line), 0);
    EXPECT_EQ(line, "");
    ASSERT_TRUE(balance("1", serial).ok());
    EXPECT_EQ(client_.of_zy_print(Hospital, serial, line), 1);
    const QStringList f = fields(line);
    ASSERT_EQ(f.size(), 19);
    EXPECT_EQ(f[1], serial);
    // Fields 6 and 7 are the admission and discharge dates passed to discharge().
    EXPECT_EQ(f.mid(6, 4), (QStringList{"20260301", "20260312", "外科", "上呼吸道感染"}));
    EXPECT_EQ(f.mid(10, 5), (QStringList{"1200", "770", "430", "0", "0"}));
    EXPECT_EQ(f[17], "11");
    // The balance before is the balance after plus what the account paid.
    EXPECT_EQ(f[18].toDouble(), f[16].toDouble() + f[12].toDouble());
}

TEST_F(SimCentre, AdmissionCancelEndsTheStay) {
    const QString serial = serialOf(registerInpatient(ZhangSan));
    const Reply cancelled = cancelAdmission(serial, ZhangSan);
    ASSERT_TRUE(cancelled.ok()) << cancelled.why().toStdString();
    // The second cancel is refused, showing the first took effect.
    EXPECT_EQ(cancelAdmission(serial, ZhangSan).why(), "该住院登记已撤销");
    // No longer in hospital: a new admission is accepted.
    EXPECT_TRUE(registerInpatient(ZhangSan).ok());
}

TEST_F(SimCentre, CatalogueQueryReturnsTheRowsChangedInTheRange) {
    QString text;
    Variant rows;
    // The date bounds go in as condition texts; the reply counts the catalogue rows between them.
    const short n = client_.of_mitem_query("2", "0", ">to_date('20120101','yyyymmdd')",
                                           "<to_date('20120327','yyyymmdd')", text, rows);
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(rows.isArray());
    QStringList codes;
    for (const Variant& r : rows.toArray()) codes << fields(r.toText()).value(0);
    EXPECT_EQ(codes, (QStringList{"Y0001", "Y0002", "Y0003"}));
    // The summary in the text output must be cut at the zero before trimming.
    EXPECT_EQ(truncZero(text).trimmed(), "共3条");

    Variant none;
    // Empty bounds give a negative result and no rows.
    EXPECT_LT(client_.of_mitem_query("2", "0", "", "", text, none), 0);
    EXPECT_TRUE(none.isEmpty());
}

// Every condition the centre refuses, with its status and message.
class Refusals;
// One refusal: run drives the fixture through the steps leading to it and returns the refused
// reply; message is the exact text expected from why().
struct Refusal {
    const char* name;
    std::function<Reply(Refusals&)> run;
    QString message;
};

// These using-declarations make the fixture's protected helpers public, so the table's lambdas,
// which get the fixture only as an R&, can call them.
class Refusals : public SimCentre, public ::testing::WithParamInterface<Refusal> {
public:
    // Helpers reachable from the table.
    using SimCentre::approve;
    using SimCentre::balance;
    using SimCentre::call;
    using SimCentre::cancelAdmission;
    using SimCentre::control;
    using SimCentre::discharge;
    using SimCentre::readCard;
    using SimCentre::registerInpatient;
    using SimCentre::registerOutpatient;
    using SimCentre::serialOf;
    using SimCentre::upload;
};

TEST_P(Refusals, RefuseWithStatusAndMessage) {
    const Refusal& c = GetParam();
    const Reply r = c.run(*this);
    EXPECT_FALSE(r.ok());
    // Every refusal carries status -1; a status with no number raises instead (see
    // FaultyRepliesFailTheCallersReading).
    EXPECT_EQ(r.status.trimmed(), "-1");
    EXPECT_EQ(r.why(), c.message);
}

using R = Refusals;
// In each lambda the steps before the returned call only set the scene; their results are not
// checked, only the last reply is judged.
INSTANTIATE_TEST_SUITE_P(
    Conditions, Refusals,
    ::testing::Values(
        Refusal{"NoCard", [](R& t) { t.control({"card", "none"}); return t.readCard(); }, "读卡器中没有医保卡"},
        Refusal{"FrozenCardRead", [](R& t) { t.control({"card", ZhaoLiu}); return t.readCard(); },
                "该卡已冻结，不能办理医保业务"},
        Refusal{"FrozenRegistration", [](R& t) { return t.registerOutpatient(ZhaoLiu); },
                "该卡已冻结，不能办理医保业务"},
        Refusal{"UnknownPerson", [](R& t) { return t.registerOutpatient("9999999999"); }, "无此参保人员信息"},
        Refusal{"UnknownPersonApproval", [](R& t) { return t.approve("9999999999"); }, "无此参保人员信息"},
        Refusal{"NoApproval", [](R& t) { return t.approve(ZhangSan); }, "该参保人员没有慢病审批记录"},
        Refusal{"ChronicNotApproved",
                [](R& t) { return t.registerOutpatient(ZhangSan, 3, "20260310", "1001", "糖尿病"); },
                "该慢病未经审批"},
        Refusal{"VisitTypeZero",
                [](R& t) { return t.call(&Client::of_registertreat, "0", Hospital + "|||" + ZhangSan); },
                "交易类型错误"},
        Refusal{"AlreadyInHospital",
                [](R& t) { t.registerInpatient(LiSi); return t.registerInpatient(LiSi); },
                "该参保人员已在院，不能重复办理入院登记"},
        Refusal{"UnknownSerial", [](R& t) { return t.balance("2", "MZ99999999"); }, "无此就诊流水号"},
        Refusal{"UnknownSerialOtherHospital",
                [](R& t) {
                    // The visit is registered under the fixture's hospital but queried under
                    // H0002, so the serial is not found there.
                    const QString s = t.serialOf(t.registerOutpatient(ZhangSan));
                    t.upload(s, {{1, "10"}});
                    // call passes the input text exactly as written, bypassing the balance
                    // helper's own input.
                    return t.call(&Client::of_balancefee, "2", "H0002|" + s + "|" + Operator);
                },
                "无此就诊流水号"},
        Refusal{"NoLines", [](R& t) { return t.balance("2", t.serialOf(t.registerOutpatient(ZhangSan))); },
                "该就诊没有上传费用明细，不能结算"},
        Refusal{"AlreadySettled",
                [](R& t) {
                    const QString s = t.serialOf(t.registerOutpatient(ZhangSan));
                    t.upload(s, {{1, "10"}});
                    t.balance("1", s);
                    // Settling a visit that is already settled is refused.
                    return t.balance("1", s);
                },
                "该就诊已经结算"},
        Refusal{"UploadAfterSettlement",
                [](R& t) {
                    const QString s = t.serialOf(t.registerOutpatient(ZhangSan));
                    t.upload(s, {{1, "10"}});
                    t.balance("1", s);
                    // An upload to a settled visit gets the same refusal as settling it again.
                    return t.upload(s, {{1, "10"}});
                },
                "该就诊已经结算"},
        Refusal{"NotSettled",
                [](R& t) {
                    const QString s = t.serialOf(t.registerOutpatient(ZhangSan));
                    t.upload(s, {{1, "10"}});
                    return t.balance("-1", s);
                },
                "该就诊尚未结算，不能冲销"},
        Refusal{"SettleAfterReversal",
                [](R& t) {
                    const QString s = t.serialOf(t.registerOutpatient(ZhangSan));
                    t.upload(s, {{1, "10"}});
                    t.balance("1", s);
                    t.balance("-1", s);
                    // After a reversal the visit cannot be settled again.
                    return t.balance("1", s);
                },
                "该结算已经冲销"},
        Refusal{"CancelAfterUpload",
                [](R& t) {
                    const QString s = t.serialOf(t.registerInpatient(ZhangSan));
                    t.upload(s, {{4, "10"}});
                    // A stay with uploaded lines can no longer be cancelled.
                    return t.cancelAdmission(s, ZhangSan);
                },
                "该住院已上传费用明细，不能撤销入院登记"},
        Refusal{"CancelAfterSettlement",
                [](R& t) {
                    const QString s = t.serialOf(t.registerInpatient(ZhangSan));
                    t.upload(s, {{4, "10"}});
                    t.discharge(s, ZhangSan);
                    t.balance("1", s);
                    return t.cancelAdmission(s, ZhangSan);
                },
                "该住院已经结算，不能撤销入院登记"},
        Refusal{"InpatientWithoutDischarge",
                [](R& t) {
                    const QString s = t.serialOf(t.registerInpatient(ZhangSan));
                    t.upload(s, {{4, "10"}});
                    return t.balance("1", s);
                },
                "该住院未上传出院信息，不能结算"},
        Refusal{"DischargeOfOutpatientVisit",
                [](R& t) { return t.discharge(t.serialOf(t.registerOutpatient(ZhangSan)), ZhangSan); },
                "该流水号不是住院登记"},
        Refusal{"DischargeOtherCard",
                [](R& t) { return t.discharge(t.serialOf(t.registerInpatient(ZhangSan)), LiSi); },
                "医保号与登记信息不符"},
        Refusal{"BadRegistrationDate", [](R& t) { return t.registerOutpatient(ZhangSan, 2, "20261301"); },
                "日期格式错误"},
        Refusal{"BadAdmissionDate", [](R& t) { return t.registerInpatient(ZhangSan, ""); }, "日期格式错误"},
        Refusal{"BadDischargeDate",
                [](R& t) {
                    // The dashed discharge date is refused with the same message as month 13 in
                    // 20261301 and the empty admission date.
                    return t.discharge(t.serialOf(t.registerInpatient(ZhangSan)), ZhangSan, "20260301", "2026-03-12");
                },
                "日期格式错误"},
        Refusal{"DischargeBeforeAdmission",
                [](R& t) {
                    // Both dates are well formed, but 20260228 comes before the admission on
                    // 20260301.
                    return t.discharge(t.serialOf(t.registerInpatient(ZhangSan)), ZhangSan, "20260301", "20260228");
                },
                "出院日期早于入院日期"},
        Refusal{"BadLineAmount",
                [](R& t) { return t.upload(t.serialOf(t.registerOutpatient(ZhangSan)), {{1, "12元"}}); },
                "费用明细金额格式错误：第1条"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(SimCentre, RefusalChangesNothing) {
    const QString serial = serialOf(registerOutpatient(ZhangSan));
    ASSERT_TRUE(upload(serial, {{1, "100"}}).ok());
    // The knob refuses of_balancefee once with the given message and is then spent.
    control({"fail", "of_balancefee", "refuse", "中心维护中", "--times", "1"});
    const Reply refused = balance("1", serial);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.why(), "中心维护中");
    // The refused settlement booked nothing.
    EXPECT_EQ(balanceOf(ZhangSan), "1200");
    // Counted knob spent: the next call settles.
    EXPECT_TRUE(balance("1", serial).ok());
    // 100 at 50 % leaves 50 for the account: 1200 - 50 = 1150.
    EXPECT_EQ(balanceOf(ZhangSan), "1150");
}

TEST_F(SimCentre, DroppedLinesMakeTheTotalsDiffer) {
    const QString serial = serialOf(registerOutpatient(ZhangSan));
    // "drop" loses upload lines while the reply still reports success with 1, so only the total
    // shows it: 100 instead of 120.
    control({"fail", "of_insertfor_vb", "drop", "1"});
    const Reply up = upload(serial, {{1, "100"}, {3, "20"}});
    EXPECT_TRUE(up.ok());
    EXPECT_EQ(up.text(), "1");
    EXPECT_EQ(balance("2", serial).fields().value(0), "100");
}

TEST_F(SimCentre, ShiftedSettlementDiffersFromThePreSettlement) {
    const QString serial = serialOf(registerOutpatient(ZhangSan));
    ASSERT_TRUE(upload(serial, {{1, "100"}}).ok());
    // "shift 20" changes settlement only. Pre-settlement still gives 100 with 50 pooled,
    // settlement reports 120 and 70, so a caller comparing the two sees the difference.
    control({"fail", "of_balancefee", "shift", "20"});
    EXPECT_EQ(balance("2", serial).fields().mid(0, 2), (QStringList{"100", "50"}));
    EXPECT_EQ(balance("1", serial).fields().mid(0, 2), (QStringList{"120", "70"}));
}

TEST_F(SimCentre, FaultyRepliesFailTheCallersReading) {
    // The "short" knob cuts the card reply to three fields instead of seven.
    control({"fail", "of_readcardinf", "short"});
    EXPECT_EQ(readCard().fields().size(), 3);
    control({"clear"});

    const QString serial = serialOf(registerOutpatient(ZhangSan));
    ASSERT_TRUE(upload(serial, {{1, "100"}}).ok());
    // "badamount" keeps a success status but writes amounts that Currency::parse rejects in fields
    // 0 and 1.
    control({"fail", "of_balancefee", "badamount"});
    const Reply bad = balance("2", serial);
    EXPECT_TRUE(bad.ok());
    EXPECT_FALSE(Currency::parse(bad.fields().value(0)).has_value());
    EXPECT_FALSE(Currency::parse(bad.fields().value(1)).has_value());
    // Clearing with a function name removes only that function's knob; plain "clear" removes all.
    control({"clear", "of_balancefee"});

    control({"fail", "of_registertreat", "badstatus"});
    // "badstatus" gives a status with no number, so ok() raises like isSuccess does.
    EXPECT_THROW(registerOutpatient(ZhangSan).ok(), Error);
    control({"clear"});
    EXPECT_TRUE(registerOutpatient(ZhangSan).ok());
}

TEST_F(SimCentre, BufferModeKeepsRepliesReadable) {
    const QString serial = serialOf(registerOutpatient(ZhangSan));
    ASSERT_TRUE(upload(serial, {{1, "100"}, {20, "20"}, {21, "50"}}).ok());
    control({"buffer", "on"});
    const Reply pre = balance("2", serial);
    EXPECT_TRUE(pre.ok());
    // In buffer mode data keeps its full 90 characters, with the zero right after the text.
    EXPECT_EQ(pre.data.size(), 90);
    EXPECT_EQ(pre.data.indexOf(QChar(0)), pre.text().size());
    // text() cuts at the zero, so the figures match the normal-mode OutpatientClasses reply.
    EXPECT_EQ(pre.text(), "170|65|105|0|0|0|1095");
    // Split without the cut, the last field carries the zero and the blanks.
    EXPECT_TRUE(fields(pre.data).last().startsWith(QStringLiteral("1095") + QChar(0)));
}

}  // namespace
