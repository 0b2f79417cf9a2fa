// The inpatient road end to end: admission, discharge, admission cancel,
// virtual settlement, settlement and reversal against the simulated centre
// and the in-memory host database, with the centre's failure knobs.
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"
#include "support/host_fixture.h"
#include "support/test_support.h"
#include "road_fixture.h"
#include "inpatient_fixture.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
namespace hs = kv::hostschema;
using namespace kv::test;

namespace {



// ------------------------------------------------------------ admission

TEST_F(InpatientRoad, AdmissionRegistersTheStayAndPutsTheAccountInHospital) {
    // Checks the precondition that 张三's account starts out of hospital (state 0), so the later
    // EXPECT_GT can only pass if admission itself changed the state.
    ASSERT_EQ(accountState(), 0);
    glng病种ID = 5;
    // The apostrophe reaches the call text doubled, but the expectation below requires the
    // registration row to hold it single. This proves the quoting round-trips and does not double
    // it in the stored value.
    gstr慢病病种 = QStringLiteral("1001|糖尿'病");  // an apostrophe reaches the call text doubled
    const int stay = admit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT 慢病病种 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)).toText(),
              QStringLiteral("1001|糖尿'病"));
    // count() here returns the scalar value of the single column, not a row count. So the 5 is the
    // disease id set through glng病种ID, written to both the registration and the account.
    EXPECT_EQ(count(QStringLiteral("SELECT 病种ID FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT 病种ID FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697")), 5);
    // Any positive state counts as in hospital; the tests never pin the exact value after
    // admission.
    EXPECT_GT(accountState(), 0);
    const QString serial = serialOf(stay);
    // The serial kept in the registration must also be the one left in gstr就诊流水号, because later
    // steps read it from there.
    EXPECT_TRUE(serial.startsWith(QStringLiteral("ZY"))) << serial.toStdString();
    EXPECT_EQ(gstr就诊流水号, serial);
    EXPECT_EQ(scalar(QStringLiteral("SELECT IC卡信息 FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)).toText(),
              kZhangNo);
    // The admission input is 13 pipe-separated fields: index 0 is the hospital code, 3 is 张三's
    // number at the centre and 6 is the admission department's name.
    const QStringList input = gstr入参.split(u'|');
    ASSERT_EQ(input.size(), 13);
    EXPECT_EQ(input[0], QStringLiteral("HOSP001"));
    EXPECT_EQ(input[3], kZhangNo);
    EXPECT_EQ(input[6], QStringLiteral("内科"));
    // A successful admission shows no message at all.
    EXPECT_TRUE(ui->shown().empty());
}

// The transaction type is always the visit digit itself. The category maps 1→1, 2→1, 3→4 and 4→2,
// and anything else (here 0 and 7) gives 0.
TEST_F(InpatientRoad, VisitTypeChoosesTransactionTypeAndCategory) {
    struct Case {
        std::int16_t visit;
        const char* type;
        const char* category;
    };
    const Case cases[] = {{1, "1", "1"}, {2, "2", "1"}, {3, "3", "4"}, {4, "4", "2"}, {0, "0", "0"}, {7, "7", "0"}};
    // One stay is registered in the host only; ComeInSwap's result is ignored because only the
    // globals it sets are checked, case after case on the same stay.
    const int stay = hs::admitPatient(*db, kZhang);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visit);
        gint就诊类型 = c.visit;
        std::int32_t patient = kZhang, page = stay;
        QString no, adv;
        cls.ComeInSwap(patient, page, no, 697, adv);
        EXPECT_EQ(gstr交易类型, QString::fromUtf8(c.type));
        EXPECT_EQ(gstr入参.split(u'|').value(2), QString::fromUtf8(c.category));
    }
}

// The current class is set to 901 while the call passes 697. The expected centre number at index 3
// shows the account is read by the class that was passed in, not by the global.
TEST_F(InpatientRoad, AdmissionReadsAndWritesTheClassItWasGiven) {
    // The current class is another one; the account of 697 is registered.
    gintInsure = 901;
    const int stay = admit();
    EXPECT_EQ(gstr入参.split(u'|').value(3), kZhangNo);
    EXPECT_FALSE(serialOf(stay).isEmpty());
}

TEST_F(InpatientRoad, DischargeAndItsCancelToggleTheAccount) {
    admit();
    // Page 99 was never admitted, yet discharge and its cancel still succeed and toggle the
    // account. The account state is toggled per patient and class, not per stay.
    for (std::int32_t page : {2, 99}) {
        std::int32_t patient = kZhang, p = page;
        QString adv;
        EXPECT_TRUE(cls.LeaveSwap(patient, p, 697, adv));
        EXPECT_EQ(accountState(), 0);
        EXPECT_TRUE(cls.LeaveDelSwap(patient, p, 697, adv));
        EXPECT_GT(accountState(), 0);
    }
}

TEST_F(InpatientRoad, AdmissionCancelDeletesTheRegistration) {
    const int stay = admit();
    std::int32_t patient = kZhang, page = stay;
    QString adv;
    EXPECT_TRUE(cls.ComeInDelSwap(patient, page, 697, adv));
    EXPECT_EQ(accountState(), 0);
    // The registration row of the stay is gone, not merely flagged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 就诊登记记录 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)), 0);
    // The stay can be admitted again.
    EXPECT_TRUE(cls.ComeInSwap(patient, page, adv, 697, adv));
}

// After a virtual settlement has uploaded lines, the cancel is refused with a prompt. The account
// stays in hospital and the serial stays, so nothing was undone on the hospital's side.
TEST_F(InpatientRoad, AdmissionCancelIsRefusedAfterLinesWereUploaded) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    std::int32_t patient = kZhang, page = stay;
    QString adv;
    EXPECT_FALSE(cls.ComeInDelSwap(patient, page, 697, adv));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_TRUE(ui->last()->message.prompt.startsWith(QStringLiteral("入院撤销失败:该住院已上传费用明细")));
    EXPECT_GT(accountState(), 0);
    EXPECT_FALSE(serialOf(stay).isEmpty());
}

// A stay without a registration at the hospital and no accepted cancel to
// complete: a plain refusal, no retry question, nothing sent.
TEST_F(InpatientRoad, AdmissionCancelWithoutRegistrationIsRefusedPlainly) {
    std::int32_t patient = kZhang, page = 1;  // stay 1 is an ordinary stay
    QString adv;
    // A snapshot of the simulator's call log. Comparing it after the refusal proves no call
    // reached the centre.
    const QString calls = centre::simulatorControl({QStringLiteral("calls")});
    EXPECT_FALSE(cls.ComeInDelSwap(patient, page, 697, adv));
    // The prompt is the only one shown, with no retry question, and it names the patient and the
    // stay number.
    EXPECT_EQ(ui->prompts(), QStringList{QStringLiteral("没有找到病人张三第1次住院的医保登记（可能已被撤销），不能撤销。")});
    EXPECT_EQ(centre::simulatorControl({QStringLiteral("calls")}), calls);
    // No error entry is logged, because this is a plain refusal rather than a failure.
    EXPECT_FALSE(businessLog().contains(QStringLiteral("入院登记撤销错误：")));
}

// --------------------------------------------------- virtual settlement

TEST_F(InpatientRoad, VirtualSettlementSendsOnlyTheHighestStaysUnsentLines) {
    const int stay = admit();
    // Stay 1 already exists in the demo data, so the new admission is stay 2. The assertion guards
    // the markedLines(1)/markedLines(2) split below.
    ASSERT_EQ(stay, 2);
    addFees(stay, firstFees());
    RecordsetPtr rs = feeLines();
    std::int32_t patient = kZhang;
    // A non-empty advance goes in, and the expectation below shows WipeoffMoney clears it on
    // success.
    QString no, password, advance = QStringLiteral("1");
    const QString result = cls.WipeoffMoney(rs, patient, no, password, 697, advance);
    EXPECT_EQ(advance, QString());
    // 890 in total; 300 deductible, 85 % of the rest from the pool.
    EXPECT_EQ(result, QStringLiteral("统筹支付;501.5;0|医保帐户;388.5;0|公务员补偿;0;0|大病补助.;0;0"));
    EXPECT_EQ(markedLines(2), 2);
    // Stay 1's unsent lines are in the same recordset but belong to another stay, so they stay
    // unmarked.
    EXPECT_EQ(markedLines(1), 0);  // stay 1's lines are not this stay's
    EXPECT_EQ(centreLines(serialOf(2)), 2);
    EXPECT_EQ(glng主页ID, 2);
    EXPECT_DOUBLE_EQ(gdbl预结算金额, 501.5);
    EXPECT_DOUBLE_EQ(gdbl医院总额, 890);
    // Two rows (stay 2's) remain visible through the caller's recordset, and it is left at eof, so
    // a caller must move back before reading it again.
    EXPECT_EQ(rs->recordCount(), 2);  // the caller's recordset stays filtered to the stay
    EXPECT_TRUE(rs->eof());
}

TEST_F(InpatientRoad, SecondVirtualSettlementSendsOnlyNewLines) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    addFees(stay, {{104, Currency::fromInt(45)}});
    const QString result = wipeoff();
    // The centre counts 935: had the first lines gone again, it would differ.
    EXPECT_TRUE(result.startsWith(QStringLiteral("统筹支付;539.75;0|"))) << result.toStdString();
    EXPECT_EQ(markedLines(stay), 3);
    EXPECT_EQ(centreLines(serialOf(stay)), 3);
    EXPECT_EQ(glng主页ID, stay);
}

TEST_F(InpatientRoad, UploadLineCarriesTheCatalogueItem) {
    const int stay = admit();
    addFees(stay, {{201, Currency::fromDouble(18.5), Currency::fromInt(2)}, {106, Currency::fromInt(800)}});
    ASSERT_FALSE(wipeoff().isEmpty());
    // The simulator's listing is a header line followed by one tab-separated line per uploaded
    // line.
    const QStringList listing =
        centre::simulatorControl({QStringLiteral("lines"), serialOf(stay)}).trimmed().split(u'\n');
    // A header plus the two uploaded lines.
    ASSERT_EQ(listing.size(), 3);
    // code, name, insurance type (drugs of class 5 are 1), price, quantity, amount
    EXPECT_EQ(listing[1].section(u'\t', 1), QStringLiteral("X001\t阿莫西林胶囊\t1\t18.5\t2\t37"));
    // Only the code, name and insurance type (7) of the operation item are compared.
    EXPECT_EQ(listing[2].section(u'\t', 1, 3), QStringLiteral("F001\t阑尾切除术\t7"));
}

TEST_F(InpatientRoad, TotalMismatchAnswersFalseAndMarksNothing) {
    const int stay = admit();
    addFees(stay, firstFees());
    // The drop knob makes the centre's received lines disagree with the hospital's total.
    // WipeoffMoney then answers the literal "False", marks nothing and resets glng主页ID to 0.
    knob({QStringLiteral("of_insertfor_vb"), QStringLiteral("drop")});
    EXPECT_EQ(wipeoff(), QStringLiteral("False"));
    EXPECT_EQ(markedLines(stay), 0);
    EXPECT_EQ(glng主页ID, 0);
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_TRUE(ui->last()->message.prompt.startsWith(QStringLiteral("住院预结算失败！")));
    // The hospital total is shown with two decimals (890 → 890.00).
    EXPECT_TRUE(ui->last()->message.prompt.contains(QStringLiteral("医院发票总额为： 890.00 元")));
}

TEST_F(InpatientRoad, EmptyRecordsetIsRefusedBeforeTheCentre) {
    // Patient −1 has no fee lines, so the recordset is empty and the call must stop before any
    // centre call, answering an empty string.
    RecordsetPtr rs = db->openRecordset(QStringLiteral(
        "SELECT 主页ID,记录状态,是否上传,收费细目ID,发生时间,开单人 AS 医生,标准单价 AS 价格,数次 AS 数量,实收金额 AS 金额,"
        "NO,序号 FROM 住院费用记录 WHERE 病人ID=-1"));
    EXPECT_EQ(wipeoff(rs), QString());
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("没有费用明细，不能结算!"));
}

// ------------------------------------------------------------ settlement

TEST_F(InpatientRoad, SettlementNeedsTheDischargeDate) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    // checkOut skips the discharge, so the stay has no discharge date.
    const std::int32_t checkout = checkOut(stay);
    EXPECT_FALSE(settle(checkout));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("该病人还没有出院，不允许进行结算！"));
    EXPECT_EQ(records(checkout), 0);
    // The centre has no settlement for this serial, so the refusal happened before sending.
    EXPECT_FALSE(centre::simulatorControl({QStringLiteral("settlements")}).contains(serialOf(stay)));
}

TEST_F(InpatientRoad, SettlementWritesRecordPrintRowAndDischarges) {
    int stay = 0;
    // settledStay runs the whole road and returns the checkout id; stay receives the stay number.
    const std::int32_t checkout = settledStay(&stay);
    const QString serial = serialOf(stay);
    RecordsetPtr r = db->openRecordset(QStringLiteral("SELECT * FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout));
    ASSERT_EQ(r->recordCount(), 1);
    r->moveFirst();
    EXPECT_EQ(r->value(QStringLiteral("性质")).toLong(), 2);
    EXPECT_EQ(r->value(QStringLiteral("病人ID")).toLong(), kZhang);
    EXPECT_EQ(r->value(QStringLiteral("主页ID")).toLong(), stay);
    EXPECT_EQ(r->value(QStringLiteral("支付顺序号")).toText(), serial);
    EXPECT_EQ(r->value(QStringLiteral("备注")).toText(), kZhangNo);
    // The record carries the virtual settlement's split: 890 total, 501.5 pool and 388.5 account.
    EXPECT_EQ(r->value(QStringLiteral("发生费用金额")).toCurrency(), Currency::fromInt(890));
    EXPECT_EQ(r->value(QStringLiteral("统筹报销金额")).toCurrency(), *Currency::parse(QStringLiteral("501.5")));
    EXPECT_EQ(r->value(QStringLiteral("个人帐户支付")).toCurrency(), *Currency::parse(QStringLiteral("388.5")));
    // 校正 is 0 when the settlement matches the virtual settlement; compare
    // PooledDifferenceWritesTheCheckRow.
    EXPECT_EQ(r->value(QStringLiteral("校正")).toLong(), 0);
    EXPECT_EQ(r->value(QStringLiteral("医疗类别")).toLong(), 2);
    // No difference means no row in the check table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=%1").arg(checkout)), 0);
    // Exactly one print row is written per checkout, holding the hospital code and the serial.
    RecordsetPtr p = db->openRecordset(QStringLiteral("SELECT * FROM tvqx_住院结算数据 WHERE 结帐ID=%1").arg(checkout));
    ASSERT_EQ(p->recordCount(), 1);
    p->moveFirst();
    EXPECT_EQ(p->value(QStringLiteral("主页ID")).toLong(), stay);
    EXPECT_EQ(p->value(QStringLiteral("字段1")).toText(), QStringLiteral("HOSP001"));
    EXPECT_EQ(p->value(QStringLiteral("字段2")).toText(), serial);
    // Settlement also discharges the insured account, bringing its state back to 0.
    EXPECT_EQ(accountState(), 0);
    EXPECT_TRUE(businessLog().contains(serial));  // the centre's reply is logged
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(InpatientRoad, DischargedStayWithoutDischargeDepartmentEndsInTheErrorPath) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    // Removing the discharge department makes settlement fail on the hospital's side before it
    // builds its input.
    db->execScript(QStringLiteral("UPDATE 病案主页 SET 出院科室ID=NULL WHERE 病人ID=1001 AND 主页ID=%1;").arg(stay));
    // Clearing the transaction type first means an empty value afterwards proves no call was made
    // to the centre.
    gstr交易类型.clear();
    EXPECT_FALSE(settle(checkout));
    EXPECT_TRUE(businessLog().contains(QStringLiteral("住院结算错误：")));
    EXPECT_TRUE(gstr交易类型.isEmpty());  // nothing sent to the centre
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_EQ(records(checkout), 0);
    // No discharge happened, so the account is still in hospital.
    EXPECT_GT(accountState(), 0);
}

TEST_F(InpatientRoad, PooledDifferenceWritesTheCheckRow) {
    struct Case {
        const char* shift;
        bool check;
        const char* advance;
    };
    // With no shift the advance is left untouched ("keep"). With a shift of 20 the centre pays
    // 521.5 from the pool (501.5 + 20), so the advance reports it and a check row is written.
    const Case cases[] = {{"0", false, "keep"}, {"20", true, "统筹金额|521.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        const int stay = admit();
        addFees(stay, firstFees());
        ASSERT_FALSE(wipeoff().isEmpty());
        const std::int32_t checkout = dischargeAndCheckOut(stay);
        // The shift knob is armed only after the virtual settlement, so it only affects the
        // settlement's reply.
        knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QString::fromUtf8(c.shift),
              QStringLiteral("--times"), QStringLiteral("1")});
        QString advance = QStringLiteral("keep");
        EXPECT_TRUE(settle(checkout, advance));
        EXPECT_EQ(advance, QString::fromUtf8(c.advance));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=%1").arg(checkout)), c.check ? 1 : 0);
        // count() returns the 校正 value itself, which is 1 when a difference was recorded and 0
        // otherwise.
        EXPECT_EQ(count(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)), c.check ? 1 : 0);
    }
}

TEST_F(InpatientRoad, SecondSettlementOfTheStayIsRefused) {
    const std::int32_t checkout = settledStay();
    // The checkout already has a settlement record, so the second attempt is refused and the
    // record count stays at 1.
    EXPECT_FALSE(settle(checkout));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("该病人本次住院已经结算，不能重复结算！"));
    EXPECT_EQ(records(checkout), 1);
}

TEST_F(InpatientRoad, SettlementOfAnotherPatientThanTheVirtualSettlementsIsRefused) {
    const int stay = admit();
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    // Checkout 6001 belongs to another patient, while the virtual settlement just done was 张三's;
    // the mismatch is refused.
    std::int32_t otherCheckout = 6001;  // 赵六's checkout of the demo data
    EXPECT_FALSE(cls.SettleSwap(otherCheckout, 697));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("该病人没有进行住院虚拟结算，不能执行结算交易！"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=6001 AND 主页ID=2")), 0);
}

TEST_F(InpatientRoad, CheckoutWithoutInsuredAccountIsRefused) {
    // No checkout has id −5, so no insured account is found and the call is refused with the
    // no-information prompt.
    std::int32_t checkout = -5;
    EXPECT_FALSE(cls.SettleSwap(checkout, 697));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("没有发现该病人的结算信息,不能执行交易！"));
}

// -------------------------------------------------------------- reversal

TEST_F(InpatientRoad, ReversalWritesTheNegatedRecordAndUndoesTheStay) {
    int stay = 0;
    const std::int32_t checkout = settledStay(&stay);
    const QString serial = serialOf(stay);
    // Settlement discharged the account and the test restores an insured, in-hospital stay, so the
    // reversal runs from the state it expects.
    db->execScript(QStringLiteral("UPDATE 病案主页 SET 险类=697, 病人类型='医保病人' WHERE 病人ID=1001 AND 主页ID=%1;").arg(stay));
    db->execScript(QStringLiteral("UPDATE 保险帐户 SET 当前状态=1 WHERE 病人ID=1001;"));
    ASSERT_TRUE(reverse(checkout));
    RecordsetPtr r = db->openRecordset(
        QStringLiteral("SELECT * FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额<0").arg(checkout));
    ASSERT_EQ(r->recordCount(), 1);
    r->moveFirst();
    EXPECT_EQ(r->value(QStringLiteral("发生费用金额")).toCurrency(), Currency::fromInt(-890));
    EXPECT_EQ(r->value(QStringLiteral("统筹报销金额")).toCurrency(), -*Currency::parse(QStringLiteral("501.5")));
    // Only the total and the pool are negated. The over-limit and account parts of the reversal
    // record are zero, not −388.5.
    EXPECT_EQ(r->value(QStringLiteral("超限自付金额")).toCurrency(), Currency());
    EXPECT_EQ(r->value(QStringLiteral("个人帐户支付")).toCurrency(), Currency());
    EXPECT_EQ(r->value(QStringLiteral("主页ID")).toLong(), stay);
    EXPECT_EQ(r->value(QStringLiteral("支付顺序号")).toText(), serial);
    EXPECT_EQ(accountState(), 0);
    // The reversal also cancels the admission, so the serial is gone and the stay's patient type
    // falls back to 普通病人.
    EXPECT_EQ(serialOf(stay), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT 病人类型 FROM 病案主页 WHERE 病人ID=1001 AND 主页ID=%1").arg(stay)).toText(),
              QStringLiteral("普通病人"));

    // A second reversal is refused before the centre.
    EXPECT_FALSE(reverse(checkout));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("该住院结算已经冲销，不能重复冲销！"));
    // Two records remain: the original settlement and its negated counterpart.
    EXPECT_EQ(records(checkout), 2);
}

TEST_F(InpatientRoad, ReversalRefusesARecordWithoutStayOrWithoutRecord) {
    // A settlement record with no 主页ID, written straight into the table.
    db->execScript(QStringLiteral(
        "INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 支付顺序号) VALUES (2, 777, 697, 1001, 100, 'ZY9');"));
    // It is refused for having no stay, and no negated row is added.
    EXPECT_FALSE(reverse(777));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("该结算记录没有住院信息，不能冲销！"));
    EXPECT_EQ(records(777), 1);

    // Checkout 778 has no record at all. That case takes the error path, which logs rather than
    // prompting.
    EXPECT_FALSE(reverse(778));
    EXPECT_TRUE(businessLog().contains(QStringLiteral("住院冲销错误：")));
}

// ------------------------------------------------- call texts and inputs

// The stored-procedure calls run since the trace was cleared: title, then call text.
QStringList ProcedureCalls() {
    // Keeps only traced statements that start with kv_ in any case (KV_病案主页_… matches too), each
    // prefixed by the title of the step that ran it.
    QStringList calls;
    for (const comlib::TraceEntry& e : comlib::traceSink().statements())
        if (e.statement.startsWith(QStringLiteral("kv_"), Qt::CaseInsensitive))
            calls << e.title + QStringLiteral(" → ") + e.statement;
    return calls;
}

TEST_F(InpatientRoad, EveryStepSendsItsInputAndCallsItsProceduresInOrder) {
    glng病种ID = 5;
    gstr慢病病种 = QStringLiteral("1001|糖尿病");
    // The settlement and reversal texts carry the current year and the computer name, so both are
    // computed at run time.
    const QString year = QString::number(QDate::currentDate().year());
    const QString host = GetLocalComputerName();
    // Opens a query and positions it on its first row; an empty result is not handled.
    auto row = [&](const QString& sql) {
        RecordsetPtr r = db->openRecordset(sql);
        r->moveFirst();
        return r;
    };

    // Admission.
    comlib::traceSink().clear();
    const int stay = admit();
    const QString serial = serialOf(stay);
    RecordsetPtr page = row(QStringLiteral("SELECT b.门诊医师,b.入院日期,c.名称 FROM 病案主页 b,部门表 c "
                                           "WHERE c.ID=b.入院科室ID AND b.病人ID=1001 AND b.主页ID=%1").arg(stay));
    // The admission date goes into the input as yyyyMMdd.
    const QString admitted = page->value(1).toDate().toString(QStringLiteral("yyyyMMdd"));
    // The fields are the hospital code, an empty field, category 2, the centre number, 1, the
    // diagnosis, the department, the doctor, 1, the admission date, two empty fields and the
    // operator's name.
    EXPECT_EQ(gstr入参, QStringLiteral("HOSP001||2|0101000001|1|上呼吸道感染|%1|%2|1|%3|||%4")
                          .arg(page->value(2).toText(), page->value(0).toText(), admitted, gUserInfo.姓名));
    // Admission writes the account, then the disease id, then the registration, in that order.
    EXPECT_EQ(ProcedureCalls(),
              QStringList({QStringLiteral("MdlTAVRYB/入院登记_TAVRYB → kv_保险帐户_入院(1001,697)"),
                           QStringLiteral("MdlTAVRYB/入院登记_TAVRYB → kv_保险帐户_更新信息(1001,697,'病种ID','5')"),
                           QStringLiteral("MdlTAVRYB/入院登记_TAVRYB → kv_就诊登记记录_UPDATE(697,1001,%1,sysdate,0,null,0,"
                                          "'5','1001|糖尿病',Null,'0101000001','%2')")
                               .arg(stay)
                               .arg(serial)}));

    // Discharge and its cancel.
    comlib::traceSink().clear();
    std::int32_t patient = kZhang, p = stay;
    QString adv;
    ASSERT_TRUE(cls.LeaveSwap(patient, p, 697, adv));
    ASSERT_TRUE(cls.LeaveDelSwap(patient, p, 697, adv));
    EXPECT_EQ(ProcedureCalls(),
              QStringList({QStringLiteral("MdlTAVRYB/出院登记_TAVRYB → kv_保险帐户_出院(1001,697)"),
                           QStringLiteral("MdlTAVRYB/出院登记撤销_TAVRYB → kv_保险帐户_入院(1001,697)")}));

    // Virtual settlement and settlement with a pooled difference.
    addFees(stay, firstFees());
    ASSERT_FALSE(wipeoff().isEmpty());
    // The virtual settlement's transaction type is "2" and its input is the hospital code, the
    // serial and the operator.
    EXPECT_EQ(gstr交易类型, QStringLiteral("2"));
    EXPECT_EQ(gstr入参, QStringLiteral("HOSP001|%1|%2").arg(serial, gUserInfo.姓名));
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    // A shift of 20 applies to the settlement: 890 becomes 910 and the pool 501.5 becomes 521.5,
    // while the account stays 388.5.
    knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QStringLiteral("20"), QStringLiteral("--times"),
          QStringLiteral("1")});
    comlib::traceSink().clear();
    ASSERT_TRUE(settle(checkout));
    // The check row is inserted before the settlement record, and the account discharge comes
    // last.
    EXPECT_EQ(ProcedureCalls(),
              QStringList({QStringLiteral("MdlTAVRYB/门诊结算_TAVRYB → kv_医保核对表_Insert(%1,'统筹金额|521.5')").arg(checkout),
                           QStringLiteral("MdlTAVRYB/住院结算_TAVRYB → kv_保险结算记录_insert(2,%1,697,1001,%2,0,0,0,0,NULL,0,0,0,"
                                          "910,0,0,0,521.5,0,0,388.5,'%3',%4,NULL,'0101000001',1,'%5','0101000001',2,'',5,"
                                          "'1001|糖尿病')")
                               .arg(checkout)
                               .arg(year, serial)
                               .arg(stay)
                               .arg(host),
                           QStringLiteral("MdlTAVRYB/出院登记_TAVRYB → kv_保险帐户_出院(1001,697)")}));

    // Reversal.
    comlib::traceSink().clear();
    ASSERT_TRUE(reverse(checkout));
    // The reversal's transaction type is "-1", the same as the admission cancel's.
    EXPECT_EQ(gstr交易类型, QStringLiteral("-1"));
    EXPECT_EQ(gstr入参, QStringLiteral("HOSP001|%1|%2").arg(serial, gUserInfo.姓名));
    // The negated record carries −910 and −521.5 with the account slot at 0. It is followed by the
    // three steps of the admission cancel.
    EXPECT_EQ(ProcedureCalls(),
              QStringList({QStringLiteral("MdlTAVRYB/住院结算冲销_TAVRYB → kv_保险结算记录_insert(2,%1,697,1001,%2,0,0,0,0,NULL,"
                                          "0,0,0,-910,0,0,0,-521.5,0,0,0,'%3',%4,NULL,'0101000001',0)")
                               .arg(checkout)
                               .arg(year, serial)
                               .arg(stay),
                           QStringLiteral("MdlTAVRYB/入院登记撤销_TAVRYB → kv_保险帐户_出院(1001,697)"),
                           QStringLiteral("MdlTAVRYB/入院登记撤销_TAVRYB → kv_就诊登记记录_DELETE(697,1001,%1)").arg(stay),
                           QStringLiteral("撤消医保入院 → KV_病案主页_撤消医保入院(1001,%1)").arg(stay)}));
}

TEST_F(InpatientRoad, AdmissionCancelSendsTheRegistrationAndDeletesIt) {
    const int stay = admit();
    const QString serial = serialOf(stay);
    comlib::traceSink().clear();
    std::int32_t patient = kZhang, page = stay;
    QString adv;
    ASSERT_TRUE(cls.ComeInDelSwap(patient, page, 697, adv));
    EXPECT_EQ(gstr交易类型, QStringLiteral("-1"));
    // The cancel's input has the same 13 fields as the admission: hospital, serial, category 2 and
    // number, followed by nine empty fields.
    EXPECT_EQ(gstr入参, QStringLiteral("HOSP001|%1|2|0101000001|||||||||").arg(serial));
    EXPECT_EQ(ProcedureCalls(),
              QStringList({QStringLiteral("MdlTAVRYB/入院登记撤销_TAVRYB → kv_保险帐户_出院(1001,697)"),
                           QStringLiteral("MdlTAVRYB/入院登记撤销_TAVRYB → kv_就诊登记记录_DELETE(697,1001,%1)").arg(stay)}));
}

// ------------------------------------------------------ fault injection

// Where the knob is set: before the step under test, after the steps before it.
enum class Stage { Admission, Cancel, Virtual, Settlement, Reversal };

// One row of the fault table. It holds the step under test, the knob or trigger to arm, the
// expected result and message, and the expected state of account, registration, marks, records and
// print rows.
struct Fault {
    const char* name;
    Stage stage;
    QStringList knob;          // kvcentre fail words (empty: none)
    const char* trigger;       // SQL trigger making a host write fail (empty: none)
    bool result;               // the member's result
    const char* message;       // start of the last message shown ("" = none shown)
    // Expected final state.
    bool inHospital;
    bool registered;
    long marked;               // marked lines of the stay
    long records;              // 保险结算记录 rows of the checkout
    long printRows;
};

// Gives parameter printouts in gtest failure messages the row's name.
std::ostream& operator<<(std::ostream& os, const Fault& f) { return os << f.name; }

using test::W;

// Each trigger is named t_fail and aborts the write with RAISE(ABORT, …), so the host write fails
// after the centre has already answered.
const char* const kFailSettlementRecord =
    "CREATE TRIGGER t_fail BEFORE INSERT ON 保险结算记录 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;";
const char* const kFailRegistration =
    "CREATE TRIGGER t_fail BEFORE INSERT ON 就诊登记记录 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;";
// Fires only when the state is set to 0. Admission (state > 0) still passes, while discharge and
// the admission cancel fail.
const char* const kFailAccountLeave =
    "CREATE TRIGGER t_fail BEFORE UPDATE OF 当前状态 ON 保险帐户 WHEN NEW.当前状态=0 BEGIN SELECT RAISE(ABORT, '帐户被锁定'); END;";
const char* const kFailMarks =
    "CREATE TRIGGER t_fail BEFORE UPDATE OF 是否上传 ON 住院费用记录 BEGIN SELECT RAISE(ABORT, '记录被锁定'); END;";
const char* const kFailPrint =
    "CREATE TRIGGER t_fail BEFORE INSERT ON tvqx_住院结算数据 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;";

// The rows are grouped by stage. Where the centre accepted but a host write failed, the prompt
// starts with "医保中心已完成…" and the expected state shows that none of that step's hospital writes
// remain.
const Fault kFaults[] = {
    // Admission.
    {"admission refused", Stage::Admission, W({"of_registertreat", "refuse", "网络中断"}), "", false, "登记失败:网络中断",
     false, false, 0, 0, 0},
    {"admission status no number", Stage::Admission, W({"of_registertreat", "badstatus"}), "", false,
     "医保中心的入院登记应答无法识别（流水号：ZY", false, false, 0, 0, 0},
    // The hospital's side is one unit: none of it stays when a write fails.
    {"admission accepted, registration write fails", Stage::Admission, {}, kFailRegistration, false, "医保中心已完成入院登记（流水号：ZY",
     false, false, 0, 0, 0},
    // Admission cancel.
    {"cancel refused", Stage::Cancel, W({"of_updatetreat", "refuse", "网络中断"}), "", false, "入院撤销失败:网络中断", true, true, 0,
     0, 0},
    {"cancel accepted, account write fails", Stage::Cancel, {}, kFailAccountLeave, false, "医保中心已完成入院登记撤销", true, true,
     0, 0, 0},
    // Virtual settlement.
    {"pre-settlement refused", Stage::Virtual, W({"of_balancefee", "refuse", "网络中断"}), "", false, "澜州医保中心提示：网络中断",
     true, true, 2, 0, 0},
    {"pre-settlement short reply", Stage::Virtual, W({"of_balancefee", "short"}), "", false, "", true, true, 2, 0, 0},
    {"pre-settlement amount no number", Stage::Virtual, W({"of_balancefee", "badamount"}), "", false, "", true, true, 2, 0, 0},
    {"pre-settlement status no number", Stage::Virtual, W({"of_balancefee", "badstatus"}), "", false, "", true, true, 2, 0, 0},
    {"upload unavailable", Stage::Virtual, W({"of_insertfor_vb", "unavailable"}), "", false, "", true, true, 0, 0, 0},
    {"upload drops a line", Stage::Virtual, W({"of_insertfor_vb", "drop"}), "", false, "住院预结算失败！", true, true, 0, 0, 0},
    {"accepted, marks fail", Stage::Virtual, {}, kFailMarks, false, "医保中心已完成费用明细上传", true, true, 0, 0, 0},
    // Settlement.
    {"discharge data refused", Stage::Settlement, W({"of_updatetreat", "refuse", "网络中断"}), "", false,
     "修改病人信息撤销失败:", true, true, 2, 0, 0},
    {"settlement refused", Stage::Settlement, W({"of_balancefee", "refuse", "网络中断"}), "", false, "住院结算失败：网络中断", true,
     true, 2, 0, 0},
    {"settlement short reply", Stage::Settlement, W({"of_balancefee", "short"}), "", false, "医保中心已完成住院结算", true, true, 2,
     0, 0},
    {"settlement amount no number", Stage::Settlement, W({"of_balancefee", "badamount"}), "", false, "医保中心已完成住院结算", true,
     true, 2, 0, 0},
    {"settlement accepted, record write fails", Stage::Settlement, {}, kFailSettlementRecord, false, "医保中心已完成住院结算",
     true, true, 2, 0, 0},
    {"print refused", Stage::Settlement, W({"of_zy_print", "refuse"}), "", true, "", false, true, 2, 1, 0},
    {"print row write fails", Stage::Settlement, {}, kFailPrint, true, "", false, true, 2, 1, 0},
    // The discharge is one unit with the records: none of them stays.
    {"insured discharge fails", Stage::Settlement, {}, kFailAccountLeave, false, "医保中心已完成住院结算", true, true, 2, 0, 0},
    // Reversal.
    {"reversal refused", Stage::Reversal, W({"of_balancefee", "refuse", "网络中断"}), "", false, "住院冲销结算失败：网络中断", false,
     true, 2, 1, 1},
    {"reversal status no number", Stage::Reversal, W({"of_balancefee", "badstatus"}), "", false,
     "医保中心的住院结算冲销应答无法识别（流水号：ZY", false, true, 2, 1, 1},
    {"reversal accepted, record write fails", Stage::Reversal, {}, kFailSettlementRecord, false, "医保中心已完成住院结算冲销",
     false, true, 2, 1, 1},
};

class InpatientFaults : public InpatientRoad, public ::testing::WithParamInterface<Fault> {};

TEST_P(InpatientFaults, EachFailureLeavesAKnownState) {
    const Fault& f = GetParam();
    // armFault takes either the knob words or the trigger. Each row sets one and leaves the other
    // empty.
    auto arm = [&] { armFault(f.knob, f.trigger); };
    // The stay is only written to the host here; every stage after admission performs its own
    // ComeInSwap.
    const int stay = hs::admitPatient(*db, kZhang);
    std::int32_t patient = kZhang, page = stay;
    QString no, adv;
    bool result = false;
    std::int32_t checkout = 0;
    if (f.stage == Stage::Admission) {
        arm();
        result = cls.ComeInSwap(patient, page, no, 697, adv);
    } else {
        ASSERT_TRUE(cls.ComeInSwap(patient, page, no, 697, adv));
        if (f.stage == Stage::Cancel) {
            arm();
            result = cls.ComeInDelSwap(patient, page, 697, adv);
        } else {
            addFees(stay, firstFees());
            if (f.stage == Stage::Virtual) {
                arm();
                const QString r = wipeoff();
                // A virtual settlement counts as succeeding only if it answers neither empty nor
                // "False".
                result = !r.isEmpty() && r != QLatin1String("False");
                // A mismatch of the totals answers "False", every other failure "".
                if (!f.result) {
                    // Rows whose message starts with 住院预结算失败！ are total mismatches, which answer
                    // "False"; every other failure answers "".
                    EXPECT_EQ(r, QString::fromUtf8(f.message).startsWith(QStringLiteral("住院预结算失败！"))
                                     ? QStringLiteral("False")
                                     : QString());
                }
            } else {
                ASSERT_FALSE(wipeoff().isEmpty());
                // checkout stays 0 for the admission, cancel and virtual stages, which is what the
                // checkout checks below rely on.
                checkout = dischargeAndCheckOut(stay);
                if (f.stage == Stage::Settlement) {
                    arm();
                    result = settle(checkout);
                } else {
                    ASSERT_TRUE(settle(checkout));
                    // Pins the account to out of hospital before arming, so the reversal rows'
                    // inHospital column checks the state after the failed reversal.
                    db->execScript(QStringLiteral("UPDATE 保险帐户 SET 当前状态=0 WHERE 病人ID=1001;"));
                    arm();
                    result = reverse(checkout);
                }
            }
        }
    }
    EXPECT_EQ(result, f.result);
    const QString expected = QString::fromUtf8(f.message);
    // With no message expected, any message shown at all fails the row.
    if (expected.isEmpty()) {
        for (const auto& s : ui->shown()) ADD_FAILURE() << "shown: " << s.message.prompt.toStdString();
    } else {
        ASSERT_NE(ui->last(), nullptr);
        EXPECT_TRUE(ui->last()->message.prompt.startsWith(expected)) << ui->last()->message.prompt.toStdString();
        // Icon and title of the centre's refusals ("" title: the application's own).
        struct Box {
            const char* prefix;
            int style;
            QString title;
        };
        // For each prompt prefix this gives the expected icon style and title. An empty title
        // means the application's own; checks run only where the expected message starts with one
        // of these prefixes.
        const Box boxes[] = {{"登记失败:", ui::vbCritical, QStringLiteral("医保提示")},
                             {"入院撤销失败:", ui::vbOKOnly, QString()},
                             {"澜州医保中心提示：", ui::vbCritical, QStringLiteral("医保提示")},
                             {"住院预结算失败！", ui::vbCritical, gstrSysName},
                             {"修改病人信息撤销失败:", ui::vbOKOnly, QString()},
                             {"住院结算失败：", ui::vbOKOnly, QString()},
                             {"住院冲销结算失败：", ui::vbOKOnly, QString()}};
        for (const Box& b : boxes)
            if (expected.startsWith(QString::fromUtf8(b.prefix))) {
                EXPECT_EQ(ui->last()->message.style, b.style);
                EXPECT_EQ(ui->last()->message.title, b.title);
            }
    }
    // The expected state is compared in every row, whatever the result.
    EXPECT_EQ(accountState() > 0, f.inHospital);
    EXPECT_EQ(!serialOf(stay).isEmpty(), f.registered);
    EXPECT_EQ(markedLines(stay), f.marked);
    // Settlement records and print rows are checked only when a checkout exists, that is, for the
    // settlement and reversal stages.
    if (checkout) {
        EXPECT_EQ(records(checkout), f.records);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tvqx_住院结算数据 WHERE 结帐ID=%1").arg(checkout)), f.printRows);
    }
}

// Runs the test once for each entry of kFaults.
INSTANTIATE_TEST_SUITE_P(Table, InpatientFaults, ::testing::ValuesIn(kFaults), RowName());

}  // namespace

namespace kv::test {
namespace {

// Across the year's end a stay's settlement and its reversal each carry the
// year and time of their own write.
TEST_F(InpatientRoad, SettlementAndReversalAreDatedByTheirOwnWriteAcrossTheYearsEnd) {
    // The server clock starts shortly before the year's end, so the admission and the virtual
    // settlement fall in the old year.
    QDateTime clock(QDate(2026, 12, 31), QTime(23, 50, 0));
    // The lambda captures clock by reference, so each later assignment to clock moves the server's
    // time.
    db->setServerClock([&clock] { return clock; });
    const int stay = admit();
    addFees(stay, firstFees());
    EXPECT_TRUE(wipeoff().startsWith(QStringLiteral("统筹支付;")));
    const std::int32_t checkout = dischargeAndCheckOut(stay);
    struct Step {
        const char* what;
        QDateTime at;
        std::function<void()> act;
        const char* year;
    };
    // Settlement happens just after midnight and reversal just after the following New Year, each
    // expected to carry its own year.
    const Step steps[] = {
        {"settled after midnight", QDateTime(QDate(2027, 1, 1), QTime(0, 0, 2)), [&] { EXPECT_TRUE(settle(checkout)); },
         "2027"},
        {"reversed at the next year's end", QDateTime(QDate(2028, 1, 1), QTime(0, 0, 1)),
         [&] {
             // Restores the insured, in-hospital state that settlement undid, as
             // ReversalWritesTheNegatedRecordAndUndoesTheStay does before reversing.
             db->execScript(
                 QStringLiteral("UPDATE 病案主页 SET 险类=697, 病人类型='医保病人' WHERE 病人ID=1001 AND 主页ID=%1;"
                                "UPDATE 保险帐户 SET 当前状态=1 WHERE 病人ID=1001;")
                     .arg(stay));
             EXPECT_TRUE(reverse(checkout));
         },
         "2028"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clock = s.at;
        s.act();
        // Ordered newest first by 结算时间, so scalar() reads the record written by this step.
        const QString newest = QStringLiteral("FROM 保险结算记录 WHERE 记录ID=%1 ORDER BY 结算时间 DESC").arg(checkout);
        EXPECT_EQ(scalar(QStringLiteral("SELECT 年度 ") + newest).toText(), QString::fromLatin1(s.year));
        // The settlement time must equal the clock at the write, to the second.
        EXPECT_EQ(scalar(QStringLiteral("SELECT 结算时间 ") + newest).toDate(), s.at);
    }
}

}  // namespace
}  // namespace kv::test
