/*
 * Tests Save病人信息, which takes a card of 27 semicolon-separated fields, a known patient ID and an
 * insurance class, and either finds or creates the patient. It files the patient through three kv_
 * procedure calls: the patient insert or update, the account insert and the yearly insert. The
 * fixture opens a version-10 host database with a server clock fixed at 2012-03-27 10:05 and
 * installs it as gcnOracle and as the comlib connection. It counts each error-centre question
 * through the error policy, whose answer comes from errAnswer. Tests compare the traced procedure
 * texts and the filed rows.
 */
#include "shared/patientfiling.h"

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

#include <QDate>
#include <gtest/gtest.h>
#include <map>

using namespace kv;

namespace {

// The class appears as 697 in the expected procedure texts.
constexpr int kClass = 697;

using kv::test::u8;

// A card string of 27 fields from the fields given.
QString card(const std::map<int, QString>& fields) {
    QStringList f;
    // Fields absent from the map become empty strings. Values must not contain ';', or the field
    // count would shift.
    for (int i = 0; i < 27; ++i) f << (fields.count(i) ? fields.at(i) : QString());
    return f.join(u';');
}

// The filing time carried by the insert calls, taken from the fixture clock.
QString filedAt() { return QStringLiteral("To_Date('2012-03-27 10:05:00','YYYY-MM-DD HH24:MI:SS')"); }

class PatientFiling : public ::testing::Test {
protected:
    test::TempSettings settings;
    test::ScriptedUi ui;
    std::shared_ptr<SqliteConnection> db;
    int errCenterAsked = 0;
    // Answer 2 ends the filing with 0. A test may swap in 1, which runs the failed call again.
    std::function<int()> errAnswer = [] { return 2; };

    void SetUp() override {
        db = test::openHostDb(false, "10", [] { return makeDateTime(2012, 3, 27, 10, 5, 0); });
        gcnOracle = db;
        CreateServiceComponents();
        comlib::setConnection(db);
        comlib::setErrPolicy([this](const Error&) {
            ++errCenterAsked;
            return errAnswer();
        });
        comlib::traceSink().clear();
        gstrSysName = u8("医保测试");
    }
    // Clears the shared globals so a later test does not find this connection or error policy.
    void TearDown() override {
        comlib::setErrPolicy({});
        comlib::setConnection(nullptr);
        gcnOracle.reset();
        gstrSysName.clear();
    }

    long count(const char* table) {
        RecordsetPtr rs = db->queryNative(u8("select count(*) from ") + u8(table));
        rs->moveFirst();
        return long(rs->value(0).toLong());
    }
    long filedRows() { return count("病人信息") + count("保险帐户") + count("帐户年度信息"); }

    RecordsetPtr row(const char* table, const QString& where) {
        RecordsetPtr rs = db->openRecordset(u8("Select * From ") + u8(table) + u8(" Where ") + where);
        // Moves to the first row only when one exists, so a failed expectation does not also move
        // on an empty result.
        EXPECT_EQ(rs->recordCount(), 1) << table << " " << where.toStdString();
        if (rs->recordCount() > 0) rs->moveFirst();
        return rs;
    }
    RecordsetPtr patient(long id) { return row("病人信息", QStringLiteral("病人ID=%1").arg(id)); }
    RecordsetPtr account(long id) {
        return row("保险帐户", QStringLiteral("病人ID=%1 And 险类=%2").arg(id).arg(kClass));
    }

    // The procedure call texts run, in order.
    QStringList calls() {
        QStringList out;
        for (const auto& e : comlib::traceSink().statements())
            if (e.statement.startsWith(QLatin1String("kv_"))) out << e.statement;
        return out;
    }

    void addPatient(long id, const QString& name, const QString& extraColumns = QString(),
                    const QString& extraValues = QString()) {
        // A null name is filed as SQL NULL, which stands for a patient with no stored name.
        db->execNative(u8("insert into 病人信息 (病人ID, 姓名") + extraColumns + u8(") values (?, ?") + extraValues + u8(")"),
                       {Variant(id), name.isNull() ? Variant::null() : Variant(name)});
    }
    void addAccount(long id, int cls, const QString& insuranceNo, int centre) {
        db->execNative(u8("insert into 保险帐户 (病人ID, 险类, 医保号, 中心, 当前状态) values (?, ?, ?, ?, 0)"),
                       {Variant(id), Variant(cls), Variant(insuranceNo), Variant(centre)});
    }
};

}  // namespace

TEST_F(PatientFiling, BlankCardReturnsTheGivenIdAndWritesNothing) {
    for (const char* text : {"", "   "}) {
        for (long id : {0L, 17L}) {
            // A blank or spaces-only card returns the given ID (0 or 17). It files nothing, leaves
            // no transaction open and makes no call.
            EXPECT_EQ(Save病人信息(0, u8(text), id, kClass), id);
            EXPECT_EQ(filedRows(), 0);
            EXPECT_EQ(db->transactionLevel(), 0);
        }
    }
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(PatientFiling, ShortCardIsPaddedAndFilesANewPatientWithDefaults) {
    // ";A123" is two fields, padded to 27, with the insurance number in field 1.
    const long id = Save病人信息(0, u8(";A123"), 0, kClass);
    ASSERT_GT(id, 0);
    EXPECT_EQ(db->transactionLevel(), 0);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString n = QString::number(id);
    // Defaults: 费别 '社会基本医疗保险', age '0', birth date today by the local date, 在职 1 and zeros in the
    // yearly row. The year 2012 comes from the server clock.
    const QStringList expected{
        u8("kv_病人信息_Insert(") + n + u8(",NULL,NULL,'社会基本医疗保险','','','0',To_Date('") + today
            + u8("','YYYY-MM-DD'),NULL,'',NULL,NULL,NULL,NULL,NULL,NULL,'',NULL,NULL,NULL,NULL,NULL,NULL,NULL,'',"
                 "NULL,NULL,NULL,NULL,NULL,NULL,697,")
            + filedAt() + u8(")"),
        u8("kv_保险帐户_insert(") + n + u8(",697,0,'','A123','','','','','',0,0,NULL,1,0,'',") + filedAt() + u8(")"),
        u8("kv_帐户年度信息_Insert(") + n + u8(",697,2012,0,0,0,0,0,0,0,0)"),
    };
    EXPECT_EQ(calls(), expected);

    auto p = patient(id);
    EXPECT_TRUE(p->value(u8("姓名")).isNull());
    EXPECT_EQ(p->value(u8("年龄")).toText(), "0");
    EXPECT_EQ(p->value(u8("出生日期")).toDate().date(), QDate::currentDate());
    auto a = account(id);
    EXPECT_EQ(a->value(u8("医保号")).toText(), "A123");
    EXPECT_TRUE(a->value(u8("卡号")).isNull());
    EXPECT_TRUE(a->value(u8("病种ID")).isNull());
    EXPECT_EQ(a->value(u8("在职")).toLong(), 1);
    EXPECT_EQ(count("帐户年度信息"), 1);
}

TEST_F(PatientFiling, CardNumberField0MinusOneMeansTheInsuranceNumber) {
    struct Case { const char* field0; Variant cardNo; };
    // Only a field 0 of exactly "-1" copies the insurance number as the card number. Empty gives
    // NULL, and "-1 " with a space is filed as is.
    const Case cases[] = {{"-1", Variant(u8("A123"))}, {"", Variant::null()}, {"C9", Variant(u8("C9"))},
                          {"-1 ", Variant(u8("-1 "))}};
    long i = 100;
    for (const Case& c : cases) {
        ++i;
        ASSERT_EQ(Save病人信息(0, card({{0, u8(c.field0)}, {1, u8("A123")}, {3, u8("甲")}}), i, kClass), i);
        EXPECT_EQ(account(i)->value(u8("卡号")), c.cardNo) << c.field0;
    }
}

TEST_F(PatientFiling, WorkUnitCodeComesFromTheLastParentheses) {
    struct Case { const char* unit; Variant code; };
    // The code is the text inside the last parentheses, so "A(B)C(D)" gives D. Without parentheses
    // the whole text is the code, and "()" gives NULL.
    const Case cases[] = {{"某单位(1234)", Variant(u8("1234"))}, {"某单位", Variant(u8("某单位"))},
                          {"A(B)C(D)", Variant(u8("D"))}, {"某单位()", Variant::null()}};
    long id = 200;
    for (const Case& c : cases) {
        ++id;
        ASSERT_EQ(Save病人信息(0, card({{1, u8("W1")}, {7, u8(c.unit)}}), id, kClass), id);
        EXPECT_EQ(patient(id)->value(u8("工作单位")).toText(), u8(c.unit));
        EXPECT_EQ(account(id)->value(u8("单位编码")), c.code) << c.unit;
    }
}

TEST_F(PatientFiling, FailuresBeforeTheLookupTakeTheErrorPath) {
    struct Case { const char* what; std::map<int, QString> fields; };
    // A unit ending in "(" and a centre too large for 32 bits fail before any lookup. The error
    // centre is asked once, nothing is filed and no transaction stays open.
    const Case cases[] = {{"unit ending in (", {{1, u8("X")}, {7, u8("某单位(")}}},
                          {"centre beyond 32 bits", {{1, u8("X")}, {8, u8("99999999999")}}}};
    for (const Case& c : cases) {
        errCenterAsked = 0;
        EXPECT_EQ(Save病人信息(0, card(c.fields), 0, kClass), 0) << c.what;
        EXPECT_EQ(errCenterAsked, 1) << c.what;
        EXPECT_EQ(filedRows(), 0) << c.what;
        EXPECT_EQ(db->transactionLevel(), 0) << c.what;
    }
}

TEST_F(PatientFiling, AStoredRowThatCannotBeReadTakesTheErrorPath) {
    // A stored birth date of 'unknown' cannot be read, so the filing asks the error centre and
    // writes no account or yearly row.
    addPatient(60, u8("某人"), u8(", 出生日期"), u8(", 'unknown'"));
    EXPECT_EQ(Save病人信息(0, card({{1, u8("B1")}, {3, u8("某人")}}), 60, kClass), 0);
    EXPECT_EQ(errCenterAsked, 1);
    EXPECT_EQ(count("保险帐户") + count("帐户年度信息"), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(PatientFiling, EveryCardFieldReachesItsArgument) {
    std::map<int, QString> f;
    for (int i = 0; i < 27; ++i) f[i] = QStringLiteral("f%1").arg(i);
    f[5] = u8("1980-05-10");
    f[7] = u8("单位(U7)");
    // Numeric fields carry 100+i so each can be traced to its argument. Field 8 becomes the centre
    // 108, and field 23 appears in no call.
    for (int i : {8, 11, 12, 13, 14, 18, 19, 20, 21, 22, 24, 25, 26}) f[i] = QString::number(100 + i);
    f[16] = u8("116");
    ASSERT_EQ(Save病人信息(0, card(f), 70, kClass), 70);
    const QStringList expected{
        u8("kv_病人信息_Insert(70,NULL,NULL,'社会基本医疗保险','f3','f4','116',To_Date('1980-05-10','YYYY-MM-DD'),"
           "NULL,'f6',NULL,NULL,NULL,NULL,NULL,NULL,'122',NULL,NULL,NULL,NULL,NULL,NULL,NULL,'单位(U7)',"
           "NULL,NULL,NULL,NULL,NULL,NULL,697,")
            + filedAt() + u8(")"),
        u8("kv_保险帐户_insert(70,697,108,'f0','f1','f2','f9','f15','f10','U7',111,112,113,114,116,'f17',") + filedAt()
            + u8(")"),
        u8("kv_帐户年度信息_Insert(70,697,2012,118,119,120,121,122,124,125,126)"),
    };
    EXPECT_EQ(calls(), expected);
}

TEST_F(PatientFiling, AgeIsComputedFromTheServerDateWhenTheCardGivesNone) {
    struct Case { const char* field16; const char* patientAge; long accountAge; };
    // An empty age is computed as 32 = 2012 − 1980, though the May birthday is after 27 March. A
    // card age of "0" keeps "0" on the patient, but the account gets the computed 32.
    const Case cases[] = {{"", "32", 32}, {"0", "0", 32}, {"45", "45", 45}};
    long id = 300;
    for (const Case& c : cases) {
        ++id;
        ASSERT_EQ(Save病人信息(0, card({{1, u8("G1")}, {5, u8("1980-05-10")}, {16, u8(c.field16)}}), id, kClass), id);
        auto p = patient(id);
        EXPECT_EQ(p->value(u8("年龄")).toText(), u8(c.patientAge)) << c.field16;
        EXPECT_EQ(p->value(u8("出生日期")).toDate().date(), QDate(1980, 5, 10));
        EXPECT_EQ(account(id)->value(u8("年龄")).toLong(), c.accountAge) << c.field16;
    }
    EXPECT_EQ(ComputedAge(u8("1980-05-10"), makeDateTime(2012, 3, 27, 10, 5, 0)), 32);
    // A birth date that cannot be parsed gives age 0.
    EXPECT_EQ(ComputedAge(u8("not a date"), makeDateTime(2012, 3, 27)), 0);
}

TEST_F(PatientFiling, LookupGoesThroughTheAccountOfTheClassNumberAndCentre) {
    addPatient(5, u8("张三"));
    addAccount(5, kClass, u8("A123"), 2);
    addPatient(6, u8("李四"));
    addAccount(6, 698, u8("B7"), 2);

    // The lookup needs an account with the same class, insurance number and centre.
    EXPECT_EQ(Save病人信息(0, card({{1, u8("A123")}, {3, u8("张三")}, {8, u8("2")}}), 0, kClass), 5);
    // Another centre or another class finds nobody: a new patient.
    const long other = Save病人信息(0, card({{1, u8("A123")}, {3, u8("张三")}, {8, u8("3")}}), 0, kClass);
    // A different centre, or an account only under class 698, finds nobody, so new patients get
    // higher IDs.
    EXPECT_GT(other, 6);
    const long otherClass = Save病人信息(0, card({{1, u8("B7")}, {3, u8("李四")}, {8, u8("2")}}), 0, kClass);
    EXPECT_GT(otherClass, other);
    EXPECT_EQ(count("病人信息"), 4);
}

TEST_F(PatientFiling, KnownIdFindsThePatientWithoutAnAccountAndCreatesAMissingOne) {
    addPatient(7, u8("王五"));
    // A known ID whose patient has no account gets one with the card's insurance number and
    // centre.
    EXPECT_EQ(Save病人信息(0, card({{1, u8("K1")}, {3, u8("王五")}, {8, u8("1")}}), 7, kClass), 7);
    EXPECT_EQ(account(7)->value(u8("医保号")).toText(), "K1");
    EXPECT_EQ(account(7)->value(u8("中心")).toLong(), 1);

    RecordsetPtr before = db->queryNative(u8("select 最大号码 from 号码控制表 where 项目序号=1"));
    before->moveFirst();
    const Variant numberBefore = before->value(0);
    // An ID not yet on file is used as given, and no number is drawn from item 1.
    EXPECT_EQ(Save病人信息(0, card({{1, u8("K2")}, {3, u8("赵六")}}), 4321, kClass), 4321);
    EXPECT_EQ(patient(4321)->value(u8("姓名")).toText(), u8("赵六"));
    RecordsetPtr after = db->queryNative(u8("select 最大号码 from 号码控制表 where 项目序号=1"));
    after->moveFirst();
    EXPECT_EQ(after->value(0), numberBefore);  // no number drawn
}

TEST_F(PatientFiling, DeactivatedPatientIsNeverRewritten) {
    // A patient with 停用时间 set returns 0 after one information notice titled with gstrSysName. The
    // patient row is left as it was and no account or yearly row is written.
    addPatient(8, u8("停用者"), u8(", 停用时间"), u8(", '2011-01-01 00:00:00'"));
    EXPECT_EQ(Save病人信息(0, card({{1, u8("D1")}, {3, u8("别人")}}), 8, kClass), 0);
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_EQ(ui->shown()[0].message.prompt, u8("该病人的信息已经停用。"));
    EXPECT_EQ(ui->shown()[0].message.style, ui::vbInformation);
    EXPECT_EQ(ui->shown()[0].message.title, u8("医保测试"));
    EXPECT_EQ(patient(8)->value(u8("姓名")).toText(), u8("停用者"));
    EXPECT_EQ(count("保险帐户") + count("帐户年度信息"), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

TEST_F(PatientFiling, NameMismatchAsksAndNoLeavesEverythingUnchanged) {
    addPatient(9, u8("张三"));
    // A trailing space is enough to differ from the stored name. Answering No returns 0 and writes
    // nothing.
    ui->answer(ui::vbNo);
    EXPECT_EQ(Save病人信息(0, card({{1, u8("N1")}, {3, u8("张三 ")}}), 9, kClass), 0);
    ASSERT_EQ(ui->shown().size(), 1u);
    const ui::Message& m = ui->shown()[0].message;
    EXPECT_EQ(m.prompt, u8("病人原有登记的姓名是 张三 ，与刷卡得到的姓名 张三  不符，\r\n继续会更新病人原有的登记信息，是否确定？"));
    EXPECT_EQ(m.style, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2);
    EXPECT_EQ(m.title, u8("医保测试"));
    EXPECT_EQ(patient(9)->value(u8("姓名")).toText(), u8("张三"));
    EXPECT_EQ(count("保险帐户") + count("帐户年度信息"), 0);
    EXPECT_EQ(db->transactionLevel(), 0);

    // Answering Yes overwrites the stored name with the card's name.
    ui->answer(ui::vbYes);
    EXPECT_EQ(Save病人信息(0, card({{1, u8("N1")}, {3, u8("张三 ")}}), 9, kClass), 9);
    EXPECT_EQ(patient(9)->value(u8("姓名")).toText(), u8("张三 "));
    EXPECT_EQ(account(9)->value(u8("医保号")).toText(), "N1");

    // Same name, or no stored name: no question.
    ui->clear();
    EXPECT_EQ(Save病人信息(0, card({{1, u8("N1")}, {3, u8("张三 ")}}), 9, kClass), 9);
    addPatient(10, QString());
    EXPECT_EQ(Save病人信息(0, card({{1, u8("N2")}, {3, u8("某")}}), 10, kClass), 10);
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(PatientFiling, ExistingPatientKeepsStoredValuesAndTakesTheCardOnes) {
    db->execNative(u8("insert into 病人信息 (病人ID, 门诊号, 住院号, 费别, 医疗付款方式, 姓名, 性别, 年龄, 出生日期, "
                      "出生地点, 身份证号, 民族, 家庭地址, 家庭电话, 合同单位ID, 工作单位, 担保人, 担保额) values "
                      "(11, 123, NULL, '公费', '医保', '孙七', '男', '50岁', '1970-01-02 00:00:00', '北京', '1', "
                      "'汉', '旧址', '555', 3, '旧单位', '保人', 100)"));
    ASSERT_EQ(Save病人信息(0, card({{1, u8("E1")}, {3, u8("孙七")}, {4, u8("女")}, {5, u8("1999-09-09")},
                                    {6, u8("110")}, {7, u8("新单位(9)")}, {22, u8("新址")}}),
                           11, kClass),
              11);
    const QStringList c = calls();
    ASSERT_FALSE(c.isEmpty());
    // Stored 门诊号, 费别, age '50岁' and birth date 1970-01-02 stay in place of the card's 1999-09-09.
    // The card's sex, ID number, address and unit replace the stored ones, and 家庭电话 '555' is kept.
    EXPECT_EQ(c[0], u8("kv_病人信息_Update(11,123,NULL,'公费','医保','孙七','女','50岁',To_Date('1970-01-02',"
                       "'YYYY-MM-DD'),'北京','110','','','汉','','','','新址','555','','','','','',3,'新单位(9)',"
                       "'','','','','保人',100,697)"));
    auto p = patient(11);
    EXPECT_EQ(p->value(u8("门诊号")).toLong(), 123);
    EXPECT_EQ(p->value(u8("年龄")).toText(), u8("50岁"));
    EXPECT_EQ(p->value(u8("出生日期")).toDate().date(), QDate(1970, 1, 2));
    EXPECT_EQ(p->value(u8("性别")).toText(), u8("女"));
    EXPECT_EQ(p->value(u8("身份证号")).toText(), "110");
    EXPECT_EQ(p->value(u8("家庭地址")).toText(), u8("新址"));
    EXPECT_EQ(p->value(u8("工作单位")).toText(), u8("新单位(9)"));
    EXPECT_EQ(p->value(u8("担保人")).toText(), u8("保人"));
}

TEST_F(PatientFiling, YearlyRowTakesFields18To26WithoutField23) {
    // Field 23 is left out. "7x" is filed as 7 and "2.5" keeps its fraction.
    const QString c = card({{1, u8("Y1")}, {18, u8("1")}, {19, u8("2.5")}, {20, u8("3")}, {21, u8("4")},
                            {22, u8("5")}, {23, u8("99")}, {24, u8("6")}, {25, u8("7x")}, {26, u8("-8")}});
    ASSERT_EQ(Save病人信息(0, c, 12, kClass), 12);
    EXPECT_EQ(calls().last(), u8("kv_帐户年度信息_Insert(12,697,2012,1,2.5,3,4,5,6,7,-8)"));
    auto y = row("帐户年度信息", u8("病人ID=12 And 险类=697 And 年度=2012"));
    EXPECT_EQ(y->value(u8("住院次数累计")).toLong(), 1);
    EXPECT_EQ(y->value(u8("帐户增加累计")).toCurrency(), Currency::parse("2.5").value());
    EXPECT_EQ(y->value(u8("起付线累计")).toLong(), 5);
    EXPECT_EQ(y->value(u8("统筹报销累计")).toLong(), -8);
    // Filing again rewrites the same account and yearly rows.
    ASSERT_EQ(Save病人信息(0, c, 12, kClass), 12);
    EXPECT_EQ(count("保险帐户"), 1);
    EXPECT_EQ(count("帐户年度信息"), 1);
}

TEST_F(PatientFiling, AFailingThirdCallRollsBackTheFirstTwo) {
    // The trigger aborts the account insert. With answer 2 the error centre is asked once, and the
    // patient insert is undone with it.
    db->execNative(u8("create trigger fail_account before insert on 保险帐户 begin select raise(abort, 'boom'); end"));
    EXPECT_EQ(Save病人信息(0, card({{1, u8("F1")}, {3, u8("钱八")}}), 0, kClass), 0);
    EXPECT_EQ(errCenterAsked, 1);
    EXPECT_EQ(filedRows(), 0);
    EXPECT_EQ(db->transactionLevel(), 0);

    // Answer "retry" once after removing the cause: the failing call runs again.
    errAnswer = [this] {
        db->execNative(u8("drop trigger fail_account"));
        return 1;
    };
    errCenterAsked = 0;
    const long id = Save病人信息(0, card({{1, u8("F1")}, {3, u8("钱八")}}), 0, kClass);
    EXPECT_GT(id, 0);
    EXPECT_EQ(errCenterAsked, 1);
    EXPECT_EQ(count("病人信息"), 1);
    EXPECT_EQ(count("保险帐户"), 1);
    EXPECT_EQ(count("帐户年度信息"), 1);
}

TEST_F(PatientFiling, InsideTheHostsTransactionOnlyItsOwnLevelIsUndone) {
    // Inside a transaction the caller opened, the error is thrown instead of asked. The level
    // stays 1, the caller's own row survives and the filing's rows are gone.
    db->beginTrans();
    addPatient(50, u8("宿主"));
    db->execNative(u8("create trigger fail_year before insert on 帐户年度信息 begin select raise(abort, 'boom'); end"));
    // The error goes to the host, whose own unit asks: nothing is asked
    // inside its transaction.
    EXPECT_THROW(Save病人信息(0, card({{1, u8("H1")}, {3, u8("甲")}}), 51, kClass), kv::Error);
    EXPECT_EQ(errCenterAsked, 0);
    EXPECT_EQ(db->transactionLevel(), 1);
    EXPECT_EQ(count("病人信息"), 1);  // the host's own row stays
    EXPECT_EQ(count("保险帐户"), 0);
    db->execNative(u8("drop trigger fail_year"));

    EXPECT_EQ(Save病人信息(0, card({{1, u8("H1")}, {3, u8("甲")}}), 51, kClass), 51);
    EXPECT_EQ(db->transactionLevel(), 1);
    // A successful filing leaves the caller's level at 1, so rolling it back removes the filed
    // rows too.
    db->rollbackTrans();  // the host gives up: the filing goes with it
    EXPECT_EQ(filedRows(), 0);
}

TEST_F(PatientFiling, TextsWithApostrophesAreFiled) {
    // Apostrophes in the name, address, unit code and insurance number are filed unchanged, and
    // the lookup by "A'1" finds the same patient.
    const QString c = card({{1, u8("A'1")}, {3, u8("O'Brien")}, {7, u8("Smith's(1'2)")}, {22, u8("x'y")},
                            {17, u8("'")}});
    const long id = Save病人信息(0, c, 0, kClass);
    ASSERT_GT(id, 0);
    EXPECT_EQ(patient(id)->value(u8("姓名")).toText(), u8("O'Brien"));
    EXPECT_EQ(patient(id)->value(u8("家庭地址")).toText(), u8("x'y"));
    EXPECT_EQ(account(id)->value(u8("单位编码")).toText(), u8("1'2"));
    EXPECT_EQ(account(id)->value(u8("医保号")).toText(), u8("A'1"));
    // The lookup finds the patient again by the same insurance number.
    EXPECT_EQ(Save病人信息(0, c, 0, kClass), id);
    EXPECT_EQ(count("病人信息"), 1);
    EXPECT_EQ(errCenterAsked, 0);
}

// Two desks on one host file: the name question stands with nothing held,
// so the other desk's statement and procedure call go through within its
// short busy wait; its change to the patient meanwhile makes the filing
// read the patient again and ask about the name as it now stands.
TEST(PatientFilingDesks, TheNameQuestionHoldsNoLockAndAChangeMeanwhileIsAskedAboutAgain) {
    test::TempSettings settings;
    // One host file with two connections: file.first does the filing and other acts as the second
    // desk.
    test::SharedHostFile file(false, "10", [] { return makeDateTime(2012, 3, 27, 10, 5, 0); });
    auto other = file.openDesk(300);
    gcnOracle = file.first;
    CreateServiceComponents();
    comlib::setConnection(file.first);
    // Any error at all fails the test instead of being asked about.
    comlib::setErrPolicy([](const Error& e) -> int {
        ADD_FAILURE() << e.description().toStdString();
        return 2;
    });
    other->execute(u8("insert into 病人信息 (病人ID, 姓名) values (9, '张三')"));

    struct OtherDeskWhileAsked : ui::MessageService {
        std::shared_ptr<SqliteConnection> other;
        QStringList asked;
        int msgBox(const ui::Message& m, QWidget*) override {
            asked << m.prompt;
            // Only during the first question does the other desk change the name and run a
            // procedure. Neither may throw, so the filing holds nothing while it asks.
            if (asked.size() == 1) {
                EXPECT_NO_THROW(other->execute(u8("update 病人信息 set 姓名='李四' where 病人ID=9")));
                EXPECT_NO_THROW(other->executeProcedure(u8("kv_保险参数_Int(697,'另一台','1')")));
            }
            return ui::vbYes;
        }
        std::optional<QString> inputBox(const ui::InputRequest&, QWidget*) override { return std::nullopt; }
        int execDialog(QDialog&) override { return 0; }
    } desk;
    desk.other = other;
    {
        const ui::ServiceGuard answering(&desk);
        EXPECT_EQ(Save病人信息(0, card({{1, u8("N1")}, {3, u8("王五")}}), 9, kClass), 9);
    }
    // The second question quotes 李四, read again after the change. The card's 王五 is filed, and the
    // other desk's parameter row stays.
    ASSERT_EQ(desk.asked.size(), 2);
    EXPECT_TRUE(desk.asked[0].contains(u8("原有登记的姓名是 张三 ")));
    EXPECT_TRUE(desk.asked[1].contains(u8("原有登记的姓名是 李四 ")));
    RecordsetPtr rs = other->openRecordset(u8("Select 姓名 From 病人信息 Where 病人ID=9"));
    EXPECT_EQ(rs->value(0).toText(), u8("王五"));
    rs = other->openRecordset(u8("Select Count(*) From 保险参数 Where 参数名='另一台'"));
    EXPECT_EQ(rs->value(0).toLong(), 1);
    comlib::setErrPolicy({});
    comlib::setConnection(nullptr);
    gcnOracle.reset();
}
