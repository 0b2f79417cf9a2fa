// The stored procedures of the host database: call text → rows left behind.
#include "hostschema_fixture.h"

#include "platform/core/error.h"

namespace kv::test {
namespace {

// Joins the arguments with bare commas and wraps them in parentheses after the name, so call("p",
// {"1", "'a'"}) gives "p(1,'a')" and an empty list gives "p()". Each argument is written verbatim,
// so quoting, To_Date and NULL are part of the strings the callers pass.
QString call(const QString& name, const QStringList& args) {
    return name + u'(' + args.join(u',') + u')';
}
// Gives n copies of word; a count of zero or less gives an empty list. The default word writes SQL
// NULL, and patientUpdate passes "''" to fill runs of empty-string arguments instead.
QStringList nulls(int n, const QString& word = QStringLiteral("NULL")) {
    QStringList l;
    for (int i = 0; i < n; ++i) l << word;
    return l;
}

// Builds a 33-argument patient insert: 10 leading values, 6 NULLs, the address, 7 NULLs, the
// employer, 6 NULLs, then the class 697 and the registration time. The first case reads these back
// as 险类 697 and 登记时间 09:30. The default ID 1001 is also the patient in kCheckoutFixture, which is
// why the refusal suite can use it to provoke ORA-00001.
QString patientInsert(int id = 1001) {
    return call(QStringLiteral("kv_病人信息_Insert"),
                QStringList{QString::number(id), "NULL", "NULL", "'社会基本医疗保险'", "'张三'", "'男'", "'32'",
                            "To_Date('1994-05-10','YYYY-MM-DD')", "NULL", "'110101199405100011'"}
                    + nulls(6) + QStringList{"'北京市东城区'"} + nulls(7) + QStringList{"'某单位(1234)'"}
                    + nulls(6)
                    + QStringList{"697", "To_Date('2026-03-10 09:30:00','YYYY-MM-DD HH24:MI:SS')"});
}

// Builds a 33-argument rewrite of patient 1001 that mixes NULL, '' and To_Date('') among the
// arguments. The second case expects To_Date('') and '' to leave 出生日期 and 出生地点 NULL, the class to
// become 901, and the registration time from the insert to survive.
QString patientUpdate() {
    return call(QStringLiteral("kv_病人信息_Update"),
                QStringList{"1001", "12", "NULL", "'普通'", "'社会基本医疗保险'", "'张三丰'", "'男'", "'33'",
                            "To_Date('','YYYY-MM-DD')", "''", "'110101199405100011'"}
                    + nulls(6, "''") + QStringList{"'上海市'"} + nulls(6, "''")
                    + QStringList{"NULL", "'新单位'"} + nulls(5, "''") + QStringList{"NULL", "901"});
}

// Builds a 17-argument account insert for patient 1001 in class 697. The fifth argument, taken
// from cardNo, is what the cases read back as 医保号 on both the account and the patient, while
// 'K001' comes back as 卡号. Calling it a second time with a different cardNo exercises the path for
// an account that already exists.
QString accountInsert(const QString& cardNo) {
    return call(QStringLiteral("kv_保险帐户_insert"),
                QStringList{"1001", "697", "0", "'K001'", "'" + cardNo + "'", "''", "'9'", "''", "'在职职工'",
                            "'DW01'", "120.5", "0", "NULL", "1", "32", "''",
                            "To_Date('2026-03-10 09:30:00','YYYY-MM-DD HH24:MI:SS')"});
}

// Positions 1–32 of a settled outpatient bill; `total` and `pooled` are
// written unquoted as the centre returned them.
QString settlement(const QString& checkout, const QString& total, const QString& pooled, const QString& serial,
                   int arity = 32, const QString& patient = QStringLiteral("1001")) {
    // Positions are 1-based in the comments and cases: 2 is the checkout (记录ID), 3 the class 697,
    // 4 the patient, 5 the year, 14 the total, 18 the pooled amount, 21 the personal-account
    // payment 3.5, and 22 the quoted serial that settlements of one visit share.
    QStringList a{"1", checkout, "697", patient, "2026", "0", "0", "0", "0", "NULL", "0", "0", "0", total, "0",
                  "0", "0", pooled, "0", "0", "3.5", "'" + serial + "'", "NULL", "NULL", "'YB001'", "1",
                  "'WS01'", "'YB001'", "1", "''", "0", "''"};
    // The 30-argument placeholder form writes NULL at every listed position, including the total
    // (14) and the pooled amount (18). Callers then pass "" for those two, and they end up NULL
    // either way. The list is cut to the requested arity just after this block.
    if (arity == 30) {
        // Subtracts one because the listed positions are 1-based and QStringList indices are
        // 0-based.
        for (int p : {6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 26, 27, 28, 29})
            a[p - 1] = "NULL";
    }
    while (a.size() > arity) a.removeLast();
    // After trimming, arity 26 keeps only positions 1–26, which is the reversal form. An arity
    // above 32 adds nothing, because the loop only removes entries. The refusal suite gets 31
    // arguments by replacing the trailing ",0,'')" of a 32-argument call with ",0)".
    return call(QStringLiteral("kv_保险结算记录_insert"), a);
}

// A checkout of patient 1001 with two outpatient fee lines and payment lines,
// and the deposit his balance holds.
const char* kCheckoutFixture = R"SQL(
INSERT INTO 病人信息 (病人ID, 姓名) VALUES (1001, '张三');
INSERT INTO 病人余额 (病人ID, 性质, 费用余额, 预交余额) VALUES (1001, 1, 100, 500);
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 操作员姓名, 收费时间, 记录状态) VALUES (77, 'A0001', 1001, '操作员', '2026-03-10 09:00:00', 1);
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 收费细目ID, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 附加标志)
  VALUES (1, 'A0001', 1, 1, 1, 1, 1001, 101, 1, 60, 60, 60, 77, 0),
         (2, 'A0001', 2, 1, 1, 1, 1001, 103, 1, 15, 15, 15, 77, 0),
         (3, 'A0001', 3, 1, 1, 1, 1001, 113, 1, 0.02, 0.02, 0.02, 77, 9);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) VALUES
  (1, 'A0001', 1001, 3, 1, '现金', 50, 77),
  (2, 'A0001', 1001, 3, 1, '统筹支付', 25.02, 77),
  (3, 'A0001', 1001, 11, 1, NULL, 10, 77);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 金额) VALUES (4, 'Y0009', 1001, 1, 1, '现金', 500);
INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (77, '统筹金额', 96);
)SQL";

// An inpatient checkout 88 with two deposits (5 used in part elsewhere).
const char* kInpatientFixture = R"SQL(
INSERT INTO 病人信息 (病人ID, 姓名) VALUES (1001, '张三');
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 操作员姓名, 收费时间, 记录状态) VALUES (88, 'J0001', 1001, '操作员', '2026-03-10 09:00:00', 1);
INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 病人ID, 主页ID, 收费细目ID, 实收金额, 结帐ID, 附加标志)
  VALUES (10, 'Z0001', 1, 2, 1, 1001, 1, 109, 300, 88, 0);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) VALUES
  (4, 'Y0001', 1001, 1, 1, 1, '现金', 1000, 1000, 88, '2026-03-01 08:00:00'),
  (5, 'Y0002', 1001, 1, 1, 1, '支票', 500, 200, 70, '2026-03-02 08:00:00'),
  (6, 'J0001', 1001, 1, 2, 1, '现金', NULL, -700, 88, '2026-03-10 09:00:00');
)SQL";

// One row-checking case: an optional native script, then procedure calls in order, then one query
// whose rendered rows must equal expected exactly.
struct Case {
    const char* label;
    // Both a null pointer and "" skip the script, so cases that start from the seeded database
    // alone pass "".
    const char* fixture;         // native SQL run first (may be empty)
    std::vector<QString> calls;  // procedure calls, in order
    // The query is run through rowsOf, so NULLs, amounts and dates are compared in rendered's text
    // forms.
    QString query;               // native query of the rows left
    // Compared as a whole, ordered list; queries that can return several rows use ORDER BY to fix
    // the order.
    QStringList expected;
};

// Holds no state; each test body opens its own database, so no case sees rows written by another.
class ProcedureRows : public ::testing::TestWithParam<Case> {};

// Opens a fresh seeded database, runs the case's script, then each call in turn, and finally
// compares the rows the query returns.
TEST_P(ProcedureRows, LeaveTheExpectedRows) {
    const Case& c = GetParam();
    // The fixed server clock makes sysdate and every server-stamped column come out as kNow.
    auto db = openHostDatabase();
    // The script runs before any call, so procedures see its checkouts, deposits and matches as
    // rows already stored.
    if (c.fixture && *c.fixture) db->execScript(QString::fromUtf8(c.fixture));
    // Calls run in list order, because later calls depend on earlier ones, for example an update
    // on an account that an earlier insert created.
    for (const QString& text : c.calls) {
        try {
            db->executeProcedure(text);
        } catch (const Error& e) {
            // FAIL() records a fatal failure and returns from the test body, so the remaining
            // calls and the row comparison are skipped. The message names the case, the call text
            // and the error description.
            FAIL() << c.label << ": " << text.toStdString() << " → " << e.description().toStdString();
        }
    }
    // The streamed label identifies which parameter failed, since the generated test names carry
    // only an index.
    EXPECT_EQ(rowsOf(*db, c.query), c.expected) << c.label;
}

// Has the same text as fixedServerTime() rendered through rendered's "yyyy-MM-dd HH:mm:ss" form,
// so it can be concatenated into expected rows.
const QString kNow = QStringLiteral("2026-03-10 10:00:00");

// The labels contain spaces, punctuation and Chinese text, which gtest does not accept in test
// names, so the generator names each case "case" plus its index, giving case0, case1 and so on.
// Each case runs against its own database; for example, the reversal case expects the earlier 50
// settlement on serial ZY01 to be marked with 冲销ID 79 while the 120 one stays unmarked.
INSTANTIATE_TEST_SUITE_P(
    Calls, ProcedureRows,
    ::testing::Values(
        Case{"patient filed with To_Date, '' and NULL arguments", "", {patientInsert()},
             "SELECT 病人ID,门诊号,医疗付款方式,姓名,性别,年龄,出生日期,身份证号,身份,家庭地址,工作单位,险类,登记时间 "
             "FROM 病人信息",
             {"1001|NULL|社会基本医疗保险|张三|男|32|1994-05-10 00:00:00|110101199405100011|NULL|北京市东城区|"
              "某单位(1234)|697|2026-03-10 09:30:00"}},
        Case{"patient rewritten; To_Date('') and '' clear values", "", {patientInsert(), patientUpdate()},
             "SELECT 门诊号,费别,姓名,年龄,出生日期,出生地点,家庭地址,工作单位,险类,登记时间 FROM 病人信息",
             {"12|普通|张三丰|33|NULL|NULL|上海市|新单位|901|2026-03-10 09:30:00"}},
        Case{"new account: state 0, insurance number copied to the patient", "",
             {patientInsert(), accountInsert("YB001")},
             "SELECT a.中心,a.卡号,a.医保号,a.密码,a.顺序号,a.人员身份,a.单位编码,a.帐户余额,a.在职,a.年龄,a.就诊时间,"
             "a.当前状态,p.医保号 FROM 保险帐户 a JOIN 病人信息 p ON p.病人ID=a.病人ID",
             {"0|K001|YB001|NULL|9|在职职工|DW01|NULL|1|32|2026-03-10 09:30:00|0|YB001"}},
        Case{"filing an existing account leaves its balance as stored", "",
             {patientInsert(), accountInsert("YB001"), "kv_保险帐户_更新信息(1001,697,'帐户余额','860.5')",
              accountInsert("YB002")},
             "SELECT 医保号,帐户余额 FROM 保险帐户", {"YB002|860.5"}},
        Case{"existing account keeps its state and takes the new values", "",
             {patientInsert(), accountInsert("YB001"), "kv_保险帐户_入院(1001,697)", accountInsert("YB002")},
             "SELECT 医保号,当前状态,就诊时间 FROM 保险帐户",
             {"YB002|1|2026-03-10 09:30:00"}},
        Case{"yearly record upserted", "",
             {"kv_帐户年度信息_Insert(1001,697,2026,1,100,20.5,800,0,30000,0,0)",
              "kv_帐户年度信息_Insert(1001,697,2026,2,100,40,800,800,30000,1200,960)"},
             "SELECT 年度,住院次数累计,帐户增加累计,帐户支出累计,本次起付线,起付线累计,基本统筹限额,进入统筹累计,统筹报销累计 "
             "FROM 帐户年度信息",
             {"2026|2|100|40|800|800|30000|1200|960"}},
        Case{"parameter: three spellings, '' stores NULL, new rows numbered after the class's last", "",
             {"kv_保险参数_Int(697,'服务器地址','http://x/NcmsService?wsdl')",
              "Kv_保险参数_Int(697,'更新常用疾病','20260306')", "kv_保险参数_int(697,'所有病种','')"},
             "SELECT 参数名,参数值,中心,序号 FROM 保险参数 WHERE 险类=697 ORDER BY 序号",
             {"服务器地址|http://x/NcmsService?wsdl|NULL|1", "区域代码|100000|NULL|2", "更新常用疾病|20260306|NULL|3",
              "所有病种|NULL|NULL|4"}},
        Case{"parameter insert replaces an existing name whatever its centre", "",
             {"kv_保险参数_Insert(697,0,'区域代码','200000',5)", "kv_保险参数_Insert(697,0,'O''Neil参数','a''b',0)"},
             "SELECT 参数名,参数值,中心,序号 FROM 保险参数 WHERE 险类=697 ORDER BY 参数名",
             {"O'Neil参数|a'b|0|0", "区域代码|200000|NULL|5", "服务器地址|NULL|NULL|1"}},
        Case{"admission, disease update with a quoted number, discharge", "",
             {patientInsert(), accountInsert("YB001"), "kv_保险帐户_入院(1001,697)",
              "kv_保险帐户_更新信息(1001,697,'病种ID','12')"},
             "SELECT 当前状态,病种ID,就诊时间 FROM 保险帐户", {"1|12|" + kNow}},
        Case{"discharge sets state 0", "",
             {patientInsert(), accountInsert("YB001"), "kv_保险帐户_入院(1001,697)", "kv_保险帐户_出院(1001,697)"},
             "SELECT 当前状态 FROM 保险帐户", {"0"}},
        Case{"visit registration with sysdate, upserted", "",
             {"kv_就诊登记记录_UPDATE(697,1001,1,sysdate,0,null,0,'12','',Null,'YB001','ZY0001')",
              "KV_就诊登记记录_update(697,1001,1,sysdate,0,null,0,'12','M01|糖尿病',Null,'YB001','ZY0002')"},
             "SELECT 登记时间,扩展5,扩展6,病种ID,慢病病种,IC卡信息,HIS流水号 FROM 就诊登记记录",
             {kNow + "|0|NULL|12|M01|糖尿病|YB001|ZY0002"}},
        Case{"visit registration deleted (absent row is no error)", "",
             {"kv_就诊登记记录_UPDATE(697,1001,1,sysdate,0,null,0,'12','',Null,'YB001','ZY0001')",
              "kv_就诊登记记录_DELETE(697,1001,1)", "kv_就诊登记记录_DELETE(697,1001,1)"},
             "SELECT COUNT(*) FROM 就诊登记记录", {"0"}},
        Case{"settlement of 32 arguments: positions, amounts as the centre wrote them, server time", "",
             {settlement("77", "120.00", "96.50", "MZ01")},
             "SELECT 性质,记录ID,险类,病人ID,年度,外伤,发生费用金额,统筹报销金额,个人帐户支付,支付顺序号,主页ID,备注,校正,"
             "计算机名,医疗类别,结算附加,病种ID,慢病病种,结算时间,冲销ID FROM 保险结算记录",
             {"1|77|697|1001|2026|0|120|96.5|3.5|MZ01|NULL|YB001|1|WS01|1|NULL|0|NULL|" + kNow + "|NULL"}},
        Case{"placeholder of 30 arguments leaves the amounts empty", "", {settlement("78", "", "", "MZ01", 30)},
             "SELECT 记录ID,发生费用金额,支付顺序号,备注,校正,病种ID,慢病病种 FROM 保险结算记录",
             {"78|NULL|MZ01|YB001|NULL|NULL|NULL"}},
        Case{"a placeholder or a settlement after a settlement of the same visit marks nothing", "",
             {settlement("77", "120", "96", "MZ01"), settlement("78", "", "", "MZ01", 30),
              settlement("78", "0", "0", "MZ01"), settlement("79", "30.5", "20", "MZ01")},
             "SELECT 记录ID,发生费用金额,冲销ID FROM 保险结算记录 ORDER BY rowid",
             {"77|120|NULL", "78|NULL|NULL", "78|0|NULL", "79|30.5|NULL"}},
        Case{"reversal of 26 arguments marks the newest unreversed settlement", "",
             {settlement("77", "120", "96", "ZY01"), settlement("79", "50", "40", "ZY01"),
              settlement("79", "-50", "-40", "ZY01", 26)},
             "SELECT 记录ID,发生费用金额,冲销ID FROM 保险结算记录 ORDER BY rowid",
             {"77|120|NULL", "79|50|79", "79|-50|NULL"}},
        Case{"a reversal written with patient 0 marks the settlement of its serial on its own checkout", "",
             {settlement("77", "120", "96", "MZ01"), settlement("79", "50", "40", "MZ01"),
              settlement("77", "-120", "-96", "MZ01", 32, "0")},
             "SELECT 记录ID,病人ID,发生费用金额,冲销ID FROM 保险结算记录 ORDER BY rowid",
             {"77|1001|120|77", "79|1001|50|NULL", "77|0|-120|NULL"}},
        Case{"check row from the check string, replaced by a second call", "",
             {"kv_医保核对表_Insert(77,'统筹金额|96')", "kv_医保核对表_Insert(77,'统筹金额|80.5')"},
             "SELECT 结帐ID,结算方式,金额 FROM 医保核对表", {"77|统筹金额|80.5"}},
        Case{"check rows carry the checkout's other insurance lines beside the pooled amount",
             "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) VALUES "
             "(1, 'A1', 1, 3, 1, '现金', 5, 77), (2, 'A1', 1, 3, 1, '统筹支付', 60, 77), "
             "(3, 'A1', 1, 3, 1, '医保帐户', 12.5, 77), (4, 'A1', 1, 3, 1, '公务员补偿', 0, 77), "
             "(5, 'B1', 1, 2, 1, '大病补助.', 3, 78), (6, 'A1', 1, 3, 2, '个人帐户', 9, 77);",
             {"kv_医保核对表_Insert(77,'统筹金额|58')", "kv_医保核对表_Insert(78,'统筹金额|7')"},
             "SELECT 结帐ID,结算方式,金额 FROM 医保核对表 ORDER BY 结帐ID,rowid",
             {"77|统筹金额|58", "77|医保帐户|12.5", "78|统筹金额|7", "78|大病补助.|3"}},
        Case{"supplementary insured admission and its revocation",
             "INSERT INTO 病人信息 (病人ID) VALUES (1001);"
             "INSERT INTO 病案主页 (病人ID, 主页ID, 病人类型) VALUES (1001, 1, '普通病人');",
             {"kv_病案主页_补办医保入院(1001,1,697,'急性阑尾炎')"},
             "SELECT m.险类,m.病人类型,p.险类 FROM 病案主页 m JOIN 病人信息 p ON p.病人ID=m.病人ID",
             {"697|医保病人|697"}},
        Case{"insured admission revoked (mixed-case name)",
             "INSERT INTO 病案主页 (病人ID, 主页ID, 险类, 病人类型) VALUES (1001, 1, 697, '医保病人');",
             {"kv_病案主页_撤消医保入院(1001,1)"}, "SELECT 险类,病人类型 FROM 病案主页", {"NULL|普通病人"}},
        Case{"class above 900: the stay's fee lines take the big class of their match",
             "INSERT INTO 病案主页 (病人ID, 主页ID) VALUES (1001, 1);"
             "INSERT INTO 住院费用记录 (ID, 病人ID, 主页ID, 收费细目ID) VALUES (1, 1001, 1, 101), (2, 1001, 1, 102);"
             "INSERT INTO 保险支付项目 (收费细目ID, 险类, 大类ID) VALUES (101, 901, 3);",
             {"kv_病案主页_补办医保入院(1001,1,901,'')"}, "SELECT ID,保险大类ID FROM 住院费用记录 ORDER BY ID",
             {"1|3", "2|NULL"}},
        Case{"outpatient correction: paid lines kept, each change a line of its own, deposit offset and balance, "
             "rounding difference, tendered, check rows",
             kCheckoutFixture,
             {"kv_门诊收费结算_Update(77,'现金|40.01| ||支票|10|C123',20,'统筹支付|25',0.01,100,59.99)"},
             "SELECT 'P',记录性质,结算方式,冲预交,结算号码,病人ID,NO FROM 病人预交记录 WHERE 结帐ID=77 "
             "UNION ALL SELECT 'F',ID,NO,序号,实收金额,结帐金额,附加标志 FROM 门诊费用记录 WHERE 附加标志=9 "
             "UNION ALL SELECT 'B',预交余额,费用余额,NULL,NULL,NULL,NULL FROM 病人余额 "
             "UNION ALL SELECT 'C',缴款,找补,NULL,NULL,NULL,NULL FROM 病人结帐记录 "
             "UNION ALL SELECT 'K',COUNT(*),NULL,NULL,NULL,NULL,NULL FROM 医保核对表",
             // The offset line of 10 stays; the rise to 20 is a line of 10.
             {"P|3|现金|50|NULL|1001|A0001", "P|3|统筹支付|25.02|NULL|1001|A0001", "P|11|NULL|10|NULL|1001|A0001",
              "P|3|现金|-9.99|NULL|1001|A0001", "P|3|支票|10|C123|1001|A0001", "P|3|统筹支付|-0.02|NULL|1001|A0001",
              "P|11|现金|10|NULL|1001|A0001",
              "F|3|A0001|3|0.02|0.02|9", "F|4|A0001|4|-0.01|-0.01|9", "B|490|100|NULL|NULL|NULL|NULL",
              "C|100|59.99|NULL|NULL|NULL|NULL", "K|0|NULL|NULL|NULL|NULL|NULL"}},
        Case{"outpatient correction leaving the deposit offset as it was keeps its line and the balance",
             kCheckoutFixture, {"kv_门诊收费结算_Update(77,'现金|40.01| ||支票|10|C123',10,'统筹支付|25',0.01)"},
             "SELECT 'P',ID,记录性质,结算方式,冲预交 FROM 病人预交记录 WHERE 记录性质=11 "
             "UNION ALL SELECT 'B',预交余额,NULL,NULL,NULL FROM 病人余额",
             {"P|3|11|NULL|10", "B|500|NULL|NULL|NULL"}},
        Case{"outpatient correction of 5 arguments with no cash items and no rounding", kCheckoutFixture,
             {"kv_门诊收费结算_Update(77,'',0,'统筹支付|75',0)"},
             "SELECT 记录性质,结算方式,冲预交 FROM 病人预交记录 WHERE 结帐ID=77 "
             "UNION ALL SELECT 'F',COUNT(*),NULL FROM 门诊费用记录 WHERE 附加标志=9 "
             "UNION ALL SELECT 'B',预交余额,NULL FROM 病人余额 "
             "UNION ALL SELECT 'C',缴款,找补 FROM 病人结帐记录",
             {"3|现金|50", "3|统筹支付|25.02", "11|NULL|10", "3|统筹支付|49.98", "3|现金|-50", "11|现金|-10", "F|2|NULL",
              "B|510|NULL", "C|NULL|NULL"}},
        Case{"inpatient correction: paid line kept, changes dated now, deposits tied and split, rounding bill",
             kInpatientFixture,
             {"kv_住院收费结算_Update(88,'现金|399.9| ||统筹金额|3600|某单位, ,6222001','4|Y0001|900|1||0|Y0002|300|1',"
              "-0.1,'E0000001')"},
             "SELECT ID,NO,记录性质,结算方式,金额,冲预交,结算号码,缴款单位,单位开户行,单位帐号,收款时间 FROM 病人预交记录 "
             "WHERE 结帐ID=88 OR ID=5 ORDER BY 记录性质,ID",
             {"4|Y0001|1|现金|1000|900|NULL|NULL|NULL|NULL|2026-03-01 08:00:00",
              "5|Y0002|1|支票|500|200|NULL|NULL|NULL|NULL|2026-03-02 08:00:00",
              "6|J0001|2|现金|NULL|-700|NULL|NULL|NULL|NULL|2026-03-10 09:00:00",
              "7|J0001|2|现金|NULL|1099.9|NULL|NULL|NULL|NULL|" + kNow,
              "8|J0001|2|统筹金额|NULL|3600|NULL|某单位|NULL|6222001|" + kNow,
              "9|Y0002|11|支票|NULL|300|NULL|NULL|NULL|NULL|2026-03-02 08:00:00"}},
        Case{"inpatient correction writes the rounding line under the error bill number, naming no charge item", kInpatientFixture,
             {"kv_住院收费结算_Update(88,'','',-0.1,'E0000001',500,100)"},
             "SELECT NO,序号,实收金额,结帐金额,主页ID,收费细目ID FROM 住院费用记录 WHERE 附加标志=9 "
             "UNION ALL SELECT '缴款',缴款,找补,NULL,NULL,NULL FROM 病人结帐记录 "
             "UNION ALL SELECT '预交',COUNT(*),NULL,NULL,NULL,NULL FROM 病人预交记录 WHERE 结帐ID=88",
             {"E0000001|1|-0.1|-0.1|1|NULL", "缴款|500|100|NULL|NULL|NULL", "预交|3|NULL|NULL|NULL|NULL"}},
        Case{"class with its single centre, then updated", "",
             {"kv_保险类别_Insert(902,'异地医保','','H02',0,0)", "kv_保险中心目录_Insert(902,0,'1','异地医保')",
              "kv_保险类别_Update(902,'省内异地','说明','H02;X',1)"},
             "SELECT c.序号,c.名称,c.说明,c.医院编码,c.是否固定,c.具有中心,c.是否禁止,z.编码,z.名称 "
             "FROM 保险类别 c JOIN 保险中心目录 z ON z.险类=c.序号 WHERE c.序号=902",
             {"902|省内异地|说明|H02;X|0|0|1|1|异地医保"}},
        Case{"class deleted with its setup rows", "",
             {"kv_保险类别_Insert(902,'异地医保','','H02',1,0)", "kv_保险中心目录_Insert(902,3,'02','东区')",
              "kv_保险费用档_Update(902,3,'1;A;0;1000;')", "kv_保险类别_delete(902)"},
             "SELECT (SELECT COUNT(*) FROM 保险类别 WHERE 序号=902),(SELECT COUNT(*) FROM 保险中心目录 WHERE 险类=902),"
             "(SELECT COUNT(*) FROM 保险费用档 WHERE 险类=902)",
             {"0|0|0"}},
        Case{"centre updated and deleted with its bands", "",
             {"kv_保险中心目录_Insert(901,3,'02','东区')", "kv_保险中心目录_Update(901,3,'03','西区')",
              "kv_保险年龄段_Update(901,3,1,0,1,0,'1;A;0;17;2;B;18;0;')"},
             "SELECT 编码,名称,(SELECT COUNT(*) FROM 保险年龄段 WHERE 中心=3) FROM 保险中心目录 WHERE 险类=901 AND 序号=3",
             {"03|西区|2"}},
        Case{"fee bands replaced and renumbered", "",
             {"kv_保险费用档_Update(697,0,'1;起付段;0;1000;2;中段;1000;5000;3;高额段;5000;0;')",
              "kv_保险费用档_Update(697,0,'1;低段;0;2000.5;2;高段;2000.5;0;')"},
             "SELECT 档次,名称,下限,上限 FROM 保险费用档 WHERE 险类=697 ORDER BY 档次",
             {"1|低段|0|2000.5", "2|高段|2000.5|0"}},
        Case{"age bands of a group with the group flags on every row", "",
             {"kv_保险年龄段_Update(697,0,1,1,0,1,'1;A;0;17;2;B;18;59;3;C;;0;')"},
             "SELECT 在职,年龄段,名称,下限,上限,全额统筹,无起付线,无封顶线 FROM 保险年龄段 ORDER BY 年龄段",
             {"1|1|A|0|17|1|0|1", "1|2|B|18|59|1|0|1", "1|3|C|0|0|1|0|1"}},
        Case{"item match created, replaced (approval reset) and deleted",
             "INSERT INTO 保险支付项目 (收费细目ID, 险类, 项目编码, 要求审批) VALUES (101, 697, 'ZL0001', 0);",
             {"KV_保险支付项目_Modify(101,697,null,'ZL0001','胸片','',0)",
              "KV_保险支付项目_Modify(102,697,3,'ZL0009','B超','',1)", "KV_保险支付项目_Delete(102,697)"},
             "SELECT 收费细目ID,大类ID,项目编码,项目名称,附注,是否医保,要求审批 FROM 保险支付项目",
             {"101|NULL|ZL0001|胸片|NULL|0|NULL"}},
        Case{"auxiliary codes: upsert by code, deletes by one, two and three arguments", "",
             {"KV_医保对照明细_Modify(697,101,1,'WJ01','物价')", "KV_医保对照明细_Modify(697,101,2,'WJ01','改')",
              "KV_医保对照明细_Modify(697,101,1,'WJ02','')", "KV_医保对照明细_Modify(697,102,1,'WJ03','')",
              "KV_医保对照明细_Modify(697,103,1,'WJ04','')", "KV_医保对照明细_Modify(901,103,1,'WJ05','')",
              "KV_医保对照明细_Delete(697,101,'WJ02')", "KV_医保对照明细_Delete(697,102)"},
             "SELECT 险类,收费细目ID,类别,项目编码,说明 FROM 医保对照明细 ORDER BY 险类,收费细目ID",
             {"697|101|2|WJ01|改", "697|103|1|WJ04|NULL", "901|103|1|WJ05|NULL"}},
        Case{"auxiliary codes of a class deleted", "",
             {"KV_医保对照明细_Modify(697,101,1,'WJ01','')", "KV_医保对照明细_Modify(901,101,1,'WJ01','')",
              "KV_医保对照明细_Delete(697)"},
             "SELECT 险类 FROM 医保对照明细", {"901"}},
        Case{"catalogue cleared and refilled", "",
             {"kv_保险项目_Clear(697)", "kv_保险项目_Insert(697,'XY9','阿司匹林','ASPL','01','')"},
             "SELECT 编码,名称,简码,大类编码,附注 FROM 保险项目 WHERE 险类=697", {"XY9|阿司匹林|ASPL|01|NULL"}},
        Case{"disease created, rewritten, special items added and cleared", "",
             {"kv_保险病种_INSERT(10,697,'M01','慢性肾衰','MXSS',1,1,null)",
              "kv_保险病种_Update(10,'M02','慢性肾衰竭','MXSSJ',2,1,50000)",
              "kv_保险特准项目_INSERT(10,3,1,1)", "kv_保险特准项目_INSERT(10,101,0,2)",
              "kv_保险特准项目_INSERT(10,101,0,1)"},
             "SELECT ID,险类,编码,名称,简码,类别,特殊封顶线,封顶线金额,"
             "(SELECT group_concat(大类||':'||收费细目ID||':'||性质) FROM 保险特准项目 WHERE 病种ID=10) FROM 保险病种 WHERE ID=10",
             {"10|697|M02|慢性肾衰竭|MXSSJ|2|1|50000|0:101:1,1:3:1"}},
        Case{"a fifth argument 1 with no item removes every special item", "",
             {"kv_保险特准项目_INSERT(4,3,1,1)", "kv_保险特准项目_INSERT(4,101,0,2)",
              "kv_保险特准项目_INSERT(4,NULL,0,0,1)", "kv_保险特准项目_INSERT(4,102,0,1)"},
             "SELECT 病种ID,收费细目ID,大类,性质 FROM 保险特准项目", {"4|102|0|1"}},
        Case{"disease deleted with its special items once its match is removed", "",
             {"kv_保险特准项目_INSERT(4,3,1,1)", "Kv_疾病病种对应_沅岚合医 (697,4,4)",
              "Kv_疾病病种对应_沅岚合医 (697,4,-1)", "kv_保险病种_DELETE(4)"},
             "SELECT (SELECT COUNT(*) FROM 保险病种 WHERE ID=4),(SELECT COUNT(*) FROM 保险特准项目),"
             "(SELECT COUNT(*) FROM 疾病病种对应)",
             {"0|0|0"}},
        Case{"downloaded disease: new one inserted, known code renamed", "",
             {"kv_保险病种_沅岚合医 (1201 ,697 ,'A01','伤寒','SH','0')",
              "kv_保险病种_沅岚合医 (1202 ,697 ,'I10','高血压病','GXYB','0')"},
             "SELECT ID,编码,名称,简码,类别,特殊封顶线 FROM 保险病种 WHERE ID IN (2,1201,1202) ORDER BY ID",
             {"2|I10|高血压病|GXYB|1|0", "1201|A01|伤寒|SH|0|0"}},
        Case{"disease match set, replaced, removed with -1", "",
             {"Kv_疾病病种对应_沅岚合医 (697,1,1)", "Kv_疾病病种对应_沅岚合医 (697,1,2)",
              "Kv_疾病病种对应_沅岚合医 (697,3,3)", "Kv_疾病病种对应_沅岚合医 (697,3,-1)"},
             "SELECT 险类,疾病ID,病种ID FROM 疾病病种对应", {"697|1|2"}},
        Case{"match log: entries added with server time, deleted by HisID", "",
             {"Kv_医保对照日志_Update(697,'INSERT','病种对码','1234','56')",
              "Kv_医保对照日志_Update(697,'DELETE','病种对码','1234','56')",
              "Kv_医保对照日志_Update(697,'INSERT','病种对码','99','57')",
              "Kv_医保对照日志_Delete(697,'INSERT','病种对码','1234')"},
             "SELECT 险类,HisID,医保ID,日期,操作,日志类别 FROM 医保对照日志 ORDER BY rowid",
             {"697|1234|56|" + kNow + "|DELETE|病种对码", "697|99|57|" + kNow + "|INSERT|病种对码"}},
        Case{"match log written and removed in the call forms of the save and the upload", "",
             {"Kv_医保对照日志_Update (697,'INSERT','病种对码','1234','56')",
              "Kv_医保对照日志_Update (697,'DELETE','病种对码','77','3')",
              "Kv_医保对照日志_Delete (697,'INSERT','病种对码','1234')",
              "kv_保险病种_沅岚合医 (1301 ,697 ,'O''B1','奥''氏病','OSB','0')"},
             "SELECT (SELECT group_concat(HisID||':'||医保ID||':'||操作) FROM 医保对照日志),编码,名称 "
             "FROM 保险病种 WHERE ID=1301",
             {"77:3:DELETE|O'B1|奥'氏病"}},
        Case{"rural visit recorded (unquoted flag, to_date birth date)", "",
             {"Kv_农合基本信息_Insert(1001,0,'张三','YL001','K01','P01','F01','张大','110101','男','某村',0,"
              "to_date('1980-05-10','yyyy-mm-dd'),1,'0|12|感冒')"},
             "SELECT 病人ID,主页ID,姓名,家庭编码,户主姓名,停用标识,出生日期,备用字段1,备用字段2 FROM 农合基本信息",
             {"1001|0|张三|F01|张大|0|1980-05-10 00:00:00|1|0|12|感冒"}},
        Case{"frequent disease counted", "",
             {"Kv_常用疾病_insert(2,1,'原发性高血压')", "Kv_常用疾病_insert(2,1,'原发性高血压')"},
             "SELECT 疾病ID,累计,名称 FROM 常用疾病", {"2|2|原发性高血压"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// --------------------------------------------------------------- refusals

struct Refusal {
    // Printed with failures to tell the refusals apart.
    const char* label;
    // Sent verbatim to executeProcedure; some entries are built with patientInsert or settlement.
    QString callText;
    // Must appear somewhere in the error description. It can be a bare code such as a PLS- number
    // or a code followed by its message.
    const char* expectedFragment;
};

// Holds no state; each refusal gets a fresh database loaded with kCheckoutFixture.
class ProcedureRefusals : public ::testing::TestWithParam<Refusal> {};

// Each refusal must raise an Error whose description begins "ORA-" and contains the expected
// fragment, and it must leave the row counts of five tables unchanged.
TEST_P(ProcedureRefusals, RaiseAnOracleErrorAndWriteNothing) {
    const Refusal& r = GetParam();
    auto db = openHostDatabase();
    // The checkout fixture gives the calls real rows to collide with or refer to: patient 1001 for
    // the duplicate filing, checkout 77, class 697 and the deposit rows.
    db->execScript(QString::fromUtf8(kCheckoutFixture));
    // Counts rows in settlements, classes, catalogue items, deposit records and patients before
    // the call. The call can be compared against these afterwards.
    const QStringList before = rowsOf(*db, QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM 保险结算记录),(SELECT COUNT(*) FROM 保险类别),(SELECT COUNT(*) FROM 保险项目),"
        "(SELECT COUNT(*) FROM 病人预交记录),(SELECT COUNT(*) FROM 病人信息)"));
    // A call that returns normally hits FAIL(), which reports "no error" and ends the test before
    // the counts are compared.
    try {
        db->executeProcedure(r.callText);
        FAIL() << r.label << ": no error";
    } catch (const Error& e) {
        // Even an expected PLS- code has to sit inside a description that starts with "ORA-".
        EXPECT_TRUE(e.description().startsWith(QLatin1String("ORA-"))) << e.description().toStdString();
        // Checks with contains rather than equality, so a fragment can be just the code or the
        // code with its message.
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(r.expectedFragment)))
            << r.label << ": " << e.description().toStdString();
    }
    // Only row counts are compared: a refused call must neither add nor delete rows in these five
    // tables.
    EXPECT_EQ(rowsOf(*db, QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM 保险结算记录),(SELECT COUNT(*) FROM 保险类别),(SELECT COUNT(*) FROM 保险项目),"
        "(SELECT COUNT(*) FROM 病人预交记录),(SELECT COUNT(*) FROM 病人信息)")),
              before)
        << r.label;
}

// Also uses index names, because the labels are not valid test names. The 31-argument settlement
// refusal comes from dropping the final '' of the 32-argument form, and it expects PLS-00306.
INSTANTIATE_TEST_SUITE_P(
    Calls, ProcedureRefusals,
    ::testing::Values(
        Refusal{"undoubled apostrophe", "kv_保险参数_Int(697,'名称','O'Neil')", "ORA-06550"},
        Refusal{"empty bare argument", "Kv_农合基本信息_Insert(1,0,'a','b','c','d','e','f','g','男','h',,"
                                       "to_date('1980-05-10','yyyy-mm-dd'),1,'0|1|x')",
                "ORA-06550"},
        Refusal{"31 arguments to the settlement record", settlement("77", "1", "1", "X", 32).replace(",0,'')", ",0)"),
                "PLS-00306"},
        Refusal{"unknown procedure", "kv_不存在_Insert(1)", "PLS-00201"},
        Refusal{"unknown checkout", "kv_门诊收费结算_Update(12345,'现金|1| ',0,'',0)", "ORA-20001"},
        Refusal{"duplicate class", "kv_保险类别_Insert(697,'x','','H',0,0)", "ORA-00001"},
        Refusal{"fixed class", "kv_保险类别_delete(697)", "ORA-20002"},
        Refusal{"catalogue name over 40 bytes",
                "kv_保险项目_Insert(697,'X1','一二三四五六七八九十一二三四五六七八九十一','S','01','')", "ORA-12899"},
        // Written by a procedure, a text is held to its column's bytes as a
        // direct statement's would be.
        Refusal{"age band name of 24 bytes in VARCHAR2(20)",
                "kv_保险年龄段_Update(697,0,1,0,0,0,'1;一二三四五六七八九十十一;0;0;')", "ORA-12899"},
        Refusal{"parameter name of 52 bytes in VARCHAR2(50)",
                "kv_保险参数_Insert(697,0,'一二三四五六七八九十一二三四五六七八九十一二三四五六','x',0)", "ORA-12899"},
        Refusal{"patient filed twice under one ID", patientInsert(1001), "ORA-00001"},
        Refusal{"account column outside the list", "kv_保险帐户_更新信息(1001,697,'当前状态;drop','1')", "ORA-00904"},
        Refusal{"text where a number belongs", "kv_保险帐户_入院('abc',697)", "ORA-01722"},
        Refusal{"disease matched to an insurance disease that does not exist",
                "Kv_疾病病种对应_沅岚合医 (697,1,999)", "ORA-20001: 保险病种[999]不存在"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return "case" + std::to_string(info.index); });

// An insurance disease that a hospital disease is matched to, or that a
// change not yet sent to the scheme names, is not deleted: the log could no
// longer name its code to the scheme.
TEST(DiseaseDelete, IsRefusedWhileMatchedOrLoggedAndNamesTheHospitalDiseases) {
    // A local Case that shadows the parameterised Case of this namespace within this test only.
    struct Case {
        const char* label;
        const char* setup;
        // Empty means the delete is expected to go through; otherwise the text must appear in the
        // error description.
        const char* refusal;  // "" = deleted
    };
    // Each setup refers to insurance disease 4. The first names two hospital diseases in classes
    // 697 and 901, and the message lists both. The third logs the removal of hospital disease 77,
    // which has no row, and the message names it by the bare ID 77. The last refers only to
    // disease 3, so disease 4 may go.
    const Case cases[] = {
        {"matched", "INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697, 1, 4), (901, 2, 4);",
         "ORA-20001: 医保病种[K35.9]已与以下疾病对码：I10 原发性高血压、J06.9 急性上呼吸道感染。"
         "请先在保险病种对码中取消对码并修改上传，再删除。"},
        {"a match logged, not sent",
         "INSERT INTO 医保对照日志 (险类, HisID, 医保ID, 日期, 操作, 日志类别) "
         "VALUES (697, 1, 4, '2026-01-01', 'INSERT', '病种对码');",
         "医保病种[K35.9]已与以下疾病对码：J06.9 急性上呼吸道感染。"},
        {"a removal logged, not sent, of a hospital disease that is gone",
         "INSERT INTO 医保对照日志 (险类, HisID, 医保ID, 日期, 操作, 日志类别) "
         "VALUES (697, 77, 4, '2026-01-01', 'DELETE', '病种对码');",
         "医保病种[K35.9]已与以下疾病对码：77。"},
        {"matched to another insurance disease only",
         "INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697, 1, 3);"
         "INSERT INTO 医保对照日志 (险类, HisID, 医保ID, 日期, 操作, 日志类别) "
         "VALUES (697, 1, 3, '2026-01-01', 'INSERT', '病种对码');",
         ""},
    };
    // Each case gets a fresh database, so one case's deletions cannot affect the next.
    for (const Case& c : cases) {
        // Tags every failure inside this iteration with the case label.
        SCOPED_TRACE(c.label);
        auto db = openHostDatabase();
        // Every case first gives disease 4 one special item, so a successful delete can be seen
        // taking it along. The case's setup is appended to the same script.
        db->execScript(QStringLiteral("INSERT INTO 保险特准项目 (病种ID, 收费细目ID, 大类, 性质) VALUES (4, 3, 1, 1);") +
                       QString::fromUtf8(c.setup));
        // Counts disease 4, its special items, all disease matches and all log rows. The last two
        // show whether matches and log entries survive the call.
        const QString counts = QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM 保险病种 WHERE ID=4),(SELECT COUNT(*) FROM 保险特准项目 WHERE 病种ID=4),"
            "(SELECT COUNT(*) FROM 疾病病种对应),(SELECT COUNT(*) FROM 医保对照日志)");
        // Taken after setup, so a refused delete is judged against the state it was refused in.
        const QStringList before = rowsOf(*db, counts);
        // For the allowed case, "0|0|1|1" means disease 4 and its special item are gone, while the
        // one match and the one log row, both about disease 3, remain.
        if (!*c.refusal) {
            db->executeProcedure(QStringLiteral("kv_保险病种_DELETE(4)"));
            EXPECT_EQ(rowsOf(*db, counts), QStringList{QStringLiteral("0|0|1|1")});
            // Skips the refusal check, which applies only to cases that name an expected message.
            continue;
        }
        try {
            db->executeProcedure(QStringLiteral("kv_保险病种_DELETE(4)"));
            // ADD_FAILURE is non-fatal, so the count comparison below and the remaining cases
            // still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // Uses contains, so the second and third cases can give just the message without its
            // ORA-20001 prefix.
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.refusal))) << e.description().toStdString();
        }
        // A refused delete must leave the disease, its special item, the matches and the log
        // exactly as counted before.
        EXPECT_EQ(rowsOf(*db, counts), before);
    }
}

// What a class's setup is written under must be there when the call
// arrives (another desk may have deleted it), and a stay is marked insured
// once: such a second caller is refused and nothing changes.  Centre 0 of a
// class without several centres is the class's own, with or without a row.
TEST(ProcedureChecks, WritesUnderWhatIsGoneAreRefused) {
    // Class 903 has centres (具有中心 1) with centre 1 and crowd 1 only, and class 904 has no centres
    // and no centre row. Stay 1 of patient 1001 is already insured under 697, and stay 2 is an
    // ordinary stay with no class.
    const char* fixture =
        "INSERT INTO 保险类别 (序号,名称,是否固定,具有中心,是否禁止) VALUES (903,'多中心',0,1,0),(904,'单',0,0,0);"
        "INSERT INTO 保险中心目录 (险类,序号,编码,名称) VALUES (903,1,'01','dong');"
        "INSERT INTO 保险人群 (险类,序号,名称) VALUES (903,1,'在职');"
        "INSERT INTO 病人信息 (病人ID) VALUES (1001);"
        "INSERT INTO 病案主页 (病人ID,主页ID,险类,病人类型) VALUES (1001,1,697,'医保病人'),(1001,2,NULL,'普通病人');";
    // Folds the four counts and a per-stay class-and-type list into one text row. A stay with no
    // class shows "-", so the fixture's stays render as "697医保病人,-普通病人", and any write or stay
    // marking changes the string.
    const QString state = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM 保险费用档)||'|'||(SELECT COUNT(*) FROM 保险年龄段)||'|'||"
        "(SELECT COUNT(*) FROM 保险参数)||'|'||(SELECT COUNT(*) FROM 保险中心目录)||'|'||"
        "(SELECT group_concat(coalesce(险类,'-')||病人类型) FROM 病案主页)");
    // Each check is one call from the fixture state; an empty refusal means the call must succeed.
    const struct {
        const char* call;
        const char* refusal;  // "" = goes through
    } checks[] = {
        {"kv_保险费用档_Update(903,2,'1;A;0;0;')", "ORA-20001: 保险中心[903,2]不存在"},
        {"kv_保险费用档_Update(903,0,'1;A;0;0;')", "ORA-20001: 保险中心[903,0]不存在"},
        {"kv_保险费用档_Update(950,0,'1;A;0;0;')", "ORA-20001: 保险类别[950]不存在"},
        {"kv_保险费用档_Update(904,0,'1;A;0;0;')", ""},
        {"kv_保险费用档_Update(903,1,'1;A;0;0;')", ""},
        {"kv_保险年龄段_Update(903,2,1,0,0,0,'1;A;0;0;')", "ORA-20001: 保险中心[903,2]不存在"},
        {"kv_保险年龄段_Update(903,1,2,0,0,0,'1;A;0;0;')", "ORA-20001: 保险人群[903,2]不存在"},
        {"kv_保险年龄段_Update(903,1,1,0,0,0,'1;A;0;0;')", ""},
        {"kv_保险参数_Insert(903,2,'P','x',1)", "ORA-20001: 保险中心[903,2]不存在"},
        {"kv_保险参数_Insert(950,0,'P','x',1)", "ORA-20001: 保险类别[950]不存在"},
        {"kv_保险参数_Insert(903,NULL,'P','x',1)", ""},
        {"kv_保险中心目录_Insert(950,1,'01','x')", "ORA-20001: 保险类别[950]不存在"},
        {"kv_保险中心目录_Update(950,1,'01','x')", "ORA-20001: 保险类别[950]不存在"},
        {"kv_病案主页_补办医保入院(1001,1,901,'')", "ORA-20002: 病人[1001]第1次住院已是医保病人"},
        {"kv_病案主页_补办医保入院(1001,2,901,'')", ""},
    };
    // Every check starts from a fresh database and the same fixture, so checks do not build on one
    // another.
    for (const auto& c : checks) {
        SCOPED_TRACE(c.call);
        auto db = openHostDatabase();
        db->execScript(QString::fromUtf8(fixture));
        const QStringList before = rowsOf(*db, state);
        // Stays empty when the call succeeds, so a successful call compares equal to the ""
        // written in the table.
        QString refusal;
        try {
            db->executeProcedure(QString::fromUtf8(c.call));
        } catch (const Error& e) {
            refusal = e.description();
        }
        // Compares the whole description, not a fragment, so each refusal must carry exactly this
        // code and message. For example, centre 0 of class 903 is refused because 903 has centres
        // and no row 0, while centre 0 of 904 passes without any row.
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
        // A refused call must leave the state string exactly as it was.
        if (*c.refusal) {
            EXPECT_EQ(rowsOf(*db, state), before);
        } else {
            // A call that goes through must change the state string. For example, marking stay 2
            // under 901 alters its "-普通病人" entry, and each accepted setup write adds rows to a
            // counted table.
            EXPECT_NE(rowsOf(*db, state), before);
        }
    }
}

}  // namespace
}  // namespace kv::test
