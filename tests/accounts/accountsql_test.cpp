// The statements and conditions of the account window, built without a
// database: exact texts where the host relies on them, tables of inputs.
#include <gtest/gtest.h>

#include "accounts/accountsql.h"
#include "platform/core/variant.h"
#include "support/test_support.h"

using namespace kv;
using namespace kv::accounts;
using kv::test::u8;

// With the flag true, the statement adds the centre catalogue join, selects 住院号 first and sorts by
// centre name then card. With it false, it selects an empty 中心 and sorts by card only. In both,
// the class number and then the caller's filter are appended after A.险类, as 697 followed by " and
// A.就诊时间>=sysdate-2".
TEST(AccountSql, ListStatementOfBothKindsOfClass) {
    // The middle column list is the same text in both statements, so it is compared once for each.
    const QString common2 = u8("        ,E.名称 人员身份,A.人员身份 as 身份编码,A.单位编码,A.退休证号"
                               ",D.名称 as 病种,Decode(A.当前状态,0,'普通','在院') as 状态,A.帐户余额,"
                               "to_char(A.就诊时间,'yyyy-MM-dd') as 就诊时间  ");
    EXPECT_EQ(AccountListSql(697, true, u8(" and A.就诊时间>=sysdate-2")),
              u8(" Select p.住院号 as 住院号,A.医保号 as 医保号,A.医保号,P.病人ID,P.姓名,P.性别,"
                 "To_Char(P.出生日期,'yyyy-MM-dd') as  出生日期,P.身份证号 ") +
                  common2 +
                  u8(" From 保险帐户 A,病人信息 P,保险中心目录 C,保险病种 D,保险人群 E "
                     " Where A.病人ID = P.病人ID and A.险类=C.险类 and A.中心=C.序号 "
                     "       And A.险类=E.险类 and A.在职=E.序号 And A.病种ID=D.ID(+) And A.险类=697"
                     " and A.就诊时间>=sysdate-2 Order by C.名称,A.卡号"));
    EXPECT_EQ(AccountListSql(901, false, QString()),
              u8(" Select '' as 中心,A.卡号,A.医保号,P.病人ID,P.姓名,P.性别,"
                 "To_Char(P.出生日期,'yyyy-MM-dd') as  出生日期,P.身份证号 ") +
                  common2 +
                  u8(" From 保险帐户 A,病人信息 P,保险病种 D,保险人群 E "
                     " Where A.病人ID = P.病人ID And A.险类=E.险类 and A.在职=E.序号 "
                     "       And A.病种ID=D.ID(+) And A.险类=901 Order by A.卡号"));
}

// A box of digits, trimmed, becomes an equality on 住院号, so " 7 " gives 7. An empty box falls back
// to the last-two-days range. Blanks alone, letters, a sign or extra words are refused with the
// notice and give no filter.
TEST(AccountSql, QuickSearchTakesOnlyWholeNumbers) {
    const struct {
        const char* box;
        const char* filter;  // nullptr: refused with the notice
    } cases[] = {
        {"123", " and p.住院号=123"},
        {"", " and A.就诊时间>=sysdate-2 "},
        {"12a", nullptr},
        {" 7 ", " and p.住院号=7"},
        {"   ", nullptr},
        {"1 or 1=1", nullptr},
        {"-5", nullptr},
    };
    for (const auto& c : cases) {
        QString notice;
        const auto f = QuickSearchFilter(u8(c.box), &notice);
        // A filter is given only with an untouched notice, and no filter only with the notice set.
        if (c.filter) {
            ASSERT_TRUE(f.has_value()) << c.box;
            EXPECT_EQ(*f, u8(c.filter)) << c.box;
            EXPECT_TRUE(notice.isEmpty());
        } else {
            EXPECT_FALSE(f.has_value()) << c.box;
            EXPECT_EQ(notice, u8("住院号必须是数字！")) << c.box;
        }
    }
}

// The cell is read by its leading digits after blanks, so " 12abc" gives 12. A header or empty
// cell gives 0.
TEST(AccountSql, CountAndPatientFromCell) {
    EXPECT_EQ(AccountCountText(12), u8("当前共有12个医保帐户"));
    EXPECT_EQ(AccountCountText(0), u8("当前共有0个医保帐户"));
    const struct {
        const char* cell;
        long id;
    } cases[] = {{"1001", 1001}, {"", 0}, {"病人ID", 0}, {"0", 0}, {" 12abc", 12}};
    for (const auto& c : cases) EXPECT_EQ(PatientIdFromCell(u8(c.cell)), c.id) << c.cell;
}

// Zero shows as a single blank in both formats, and null as empty text. Counts round half away
// from zero, so -3.5 gives -4 and 0.5 gives 1. Amounts keep two decimals, so 1520.456 gives
// 1520.46.
TEST(AccountSql, YearlyFigureFormats) {
    const struct {
        Variant value;
        const char* count;
        const char* amount;
    } cases[] = {
        {Variant(0), " ", " "},
        {Variant(-3.5), "-4", "-3.50"},
        {Variant(2), "2", "2.00"},
        {Variant::null(), "", ""},
        {Variant(1520.456), "1520", "1520.46"},
        {Variant(0.5), "1", "0.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCount(c.value), u8(c.count)) << c.value.debugText().toStdString();
        EXPECT_EQ(FormatAmount(c.value), u8(c.amount)) << c.value.debugText().toStdString();
    }
}

TEST(AccountSql, DetailsStatements) {
    // The chosen fields follow the four fixed columns in the order given, even where one repeats a
    // fixed column, as 住院号 does here.
    EXPECT_EQ(IdentitySql({u8("住院号"), u8("民族")}, 697, 1002),
              u8(" Select P.住院号,P.出生日期,P.工作单位,P.婚姻状况,P.住院号,P.民族 From 保险帐户 A,病人信息 P "
                 " Where A.病人ID = P.病人ID        And A.险类=697 And A.病人ID=1002"));
    // The year arrives as text but goes into the statement unquoted.
    EXPECT_EQ(YearSql(697, "2026", 1002),
              u8(" Select *  From 帐户年度信息 Y Where Y.险类=697 And Y.年度=2026 And Y.病人ID=1002"));
}

TEST(AccountSql, FindConditionOfTheExampleAndItsEdges) {
    FindCriteria c;
    c.卡号 = u8(" ab12 ");
    c.姓名 = u8("张");
    c.住院号 = u8("123");
    c.begin = QDate(2024, 5, 1);
    c.end = QDate(2024, 5, 31);
    // 卡号 is trimmed and upper-cased. 姓名 matches as a prefix. The end day is made exclusive by
    // moving one day on, so 05-31 becomes 06-01. 住院号 comes after the date range.
    EXPECT_EQ(FindCondition(c),
              u8(" And A.卡号 = 'AB12' And P.姓名 Like '张%' And A.就诊时间>=to_date('2024-05-01','yyyy-MM-dd') "
                 "And A.就诊时间<to_date('2024-06-01','yyyy-MM-dd') and p.住院号=123"));

    FindCriteria d;
    d.begin = QDate(2026, 4, 20);
    d.end = QDate(2026, 5, 20);
    // With only the dates set, the condition is the range alone.
    const QString range = u8(" And A.就诊时间>=to_date('2026-04-20','yyyy-MM-dd') "
                             "And A.就诊时间<to_date('2026-05-21','yyyy-MM-dd')");
    EXPECT_EQ(FindCondition(d), range);

    const struct {
        const char* 医保号;
        const char* 身份证;
        const char* 工作单位;
        const char* 住院号;
        const char* before;  // parts ahead of the range
        const char* after;   // part after it
    } cases[] = {
        {"yb'1", "", "", "", " And A.医保号 = 'YB''1'", ""},
        {"", "11010x", "", "  ", " And P.身份证号 = '11010x'", ""},
        {"", "", "O'Neil", "12a", " And P.工作单位 like 'O''Neil%'", ""},
        {"", "", "", " 0045 ", "", " and p.住院号=45"},
    };
    // Each row changes one field over the dated criteria. Quotes are doubled, and 医保号 is
    // upper-cased while 身份证号 keeps its case. A 住院号 that is blank or not all digits is dropped. "
    // 0045 " is trimmed and read as 45.
    for (const auto& k : cases) {
        FindCriteria e = d;
        e.医保号 = u8(k.医保号);
        e.身份证 = u8(k.身份证);
        e.工作单位 = u8(k.工作单位);
        e.住院号 = u8(k.住院号);
        EXPECT_EQ(FindCondition(e), u8(k.before) + range + u8(k.after)) << k.医保号 << k.工作单位 << k.住院号;
    }
}

// A leading A or - means a patient ID and + or B means an inpatient number, but only when digits
// alone follow. Otherwise the whole box is a name, so "A1e3", "+33x" and a lone "A" are names. The
// box is trimmed first.
TEST(AccountSql, PatientBoxKinds) {
    using K = PatientBoxKey;
    const struct {
        const char* box;
        K::Kind kind;
        const char* key;
    } cases[] = {
        {"A120", K::PatientId, "120"},   {"-120", K::PatientId, "120"},  {"120", K::Name, "120"},
        {"+33x", K::Name, "+33x"},       {"A1e3", K::Name, "A1e3"},      {"O'Neil", K::Name, "O'Neil"},
        {"+3345", K::InpatientNo, "3345"}, {"B3345", K::InpatientNo, "3345"}, {"A", K::Name, "A"},
        {" A7 ", K::PatientId, "7"},
    };
    for (const auto& c : cases) {
        const K k = ReadPatientBox(u8(c.box));
        EXPECT_EQ(k.kind, c.kind) << c.box;
        // The key is compared against digits for the numeric kinds and against the text for names.
        EXPECT_EQ(k.kind == K::Name ? k.text : k.digits, u8(c.key)) << c.box;
    }
}

TEST(AccountSql, AdmissionStatementsQuoteNames) {
    const PatientBoxKey name = ReadPatientBox(u8("O'Neil"));
    EXPECT_TRUE(StaySearchSql(name, false).contains(u8("z.姓名='O''Neil' and")));
    EXPECT_TRUE(StayListSql(name).contains(u8("A.姓名='O''Neil'")));
    // With false, the search takes the patient's latest stay without a class. Leading zeros of the
    // ID are dropped, so "A0120" gives 120.
    EXPECT_EQ(StaySearchSql(ReadPatientBox(u8("A0120")), false),
              u8("Select C.病人ID,C.主页ID From 病人信息 A,病案主页 C Where A.病人ID=C.病人ID And "
                 "Nvl(A.住院次数,0)=C.主页ID   And A.病人ID=120   And C.险类 is null "));
    // With true, the search finds stays without a class that have no registration record, newest
    // first, and uses CRLF line breaks.
    EXPECT_EQ(StaySearchSql(ReadPatientBox(u8("B3345")), true),
              u8("select t.病人id,t.主页id\r\nfrom 病案主页  t,病人信息 c\r\nwhere t.险类 is null and "
                 "c.病人id=t.病人id  and c.住院号=3345 and\r\n       not exists(select 1 from 就诊登记记录 z where "
                 "z.病人id=t.病人id and z.主页id=t.主页id)\r\norder by t.主页id desc"));
    EXPECT_EQ(SupplementAdmissionCall(1001, 1, 697, u8("急性阑尾炎")), u8("kv_病案主页_补办医保入院(1001,1,697,'急性阑尾炎')"));
    // The diagnosis is quoted with its quotes doubled, as a'b becomes 'a''b'.
    EXPECT_EQ(SupplementAdmissionCall(1, 2, 901, u8("a'b")), u8("kv_病案主页_补办医保入院(1,2,901,'a''b')"));
}

TEST(AccountSql, StoredFieldsRoundTrip) {
    // Names are stored quoted and comma-joined, and an empty list stores a null string.
    EXPECT_EQ(StoredFieldsValue({u8("住院号"), u8("民族")}), u8("'住院号','民族'"));
    EXPECT_EQ(StoredFieldsValue({}), QString());
    EXPECT_EQ(StoredFieldNames(u8("'住院号','民族'")), (QStringList{u8("住院号"), u8("民族")}));
    // Reading drops the quotes and skips empty parts between or after commas.
    EXPECT_EQ(StoredFieldNames(u8("住院号,,民族,")), (QStringList{u8("住院号"), u8("民族")}));
    EXPECT_TRUE(StoredFieldNames(QString()).isEmpty());
    // With no fields chosen, the chooser lists 病人信息 columns without ID in their names, leaving out
    // the three fixed detail columns.
    EXPECT_EQ(ChooserColumnsSql({}),
              u8(" Select * From ( Select Distinct Column_Name ,1 State From All_Tab_Columns Where "
                 "Table_Name='病人信息' And Not (Column_Name Like '%ID%') And Column_Name Not In "
                 "('出生日期','工作单位','婚姻状况'))"));
}
