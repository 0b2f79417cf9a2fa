// The rural identity check against the simulated scheme service: the query,
// one, several and no person, OK's checks in order, the filing and the
// outpatient visit's scheme data.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "interface/MdlTAVRTB.h"
#include "platform/comlib/sqlselect_popup.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "platform/ui/flexgrid.h"
#include "ruralscheme/frmDS.h"
#include "ruralscheme/frmIdentifyMORQD.h"
#include "ruralscheme/frm出院类别.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/businesslog.h"
#include "shared/webservice.h"

#include <QFile>

namespace kv::test {
namespace {

using ruralscheme::frmIdentifyMORQD;

// Every test starts with the simulated service as the SOAP client. It also sets glng病种ID=7 and
// gstr慢病病种="before", so a test can see whether the window resets or keeps them. The visit kind and
// trauma flag start at 0.
class IdentifyTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useDemoHospital();
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        glng病种ID = 7;
        gstr慢病病种 = u8("before");
        ruralscheme::gint就诊类别 = 0;
        gint外伤 = 0;
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        // The hospital and region codes are cleared so these tests' values do not carry into later
        // ones.
        gstr医院编码.clear();
        gstr区域代码.clear();
        RuralSchemeTest::TearDown();
    }
    void param(const char* name, const char* value, int insure = 697) {
        exec(u8("INSERT INTO 保险参数 (险类, 中心, 参数名, 参数值) VALUES (%1, 0, '%2', '%3')")
                 .arg(insure)
                 .arg(u8(name), u8(value)));
    }
    static QString text(frmIdentifyMORQD& w, const char* box) { return w.box(box)->text(); }
    // The number of requests the simulated service has recorded. Compared before and after an
    // action, it shows whether a call was sent.
    std::size_t calls() { return rural.journal().size(); }
    ruralsim::RuralService rural;
};

// A client that fails every call with the given error.
class FailingClient : public soap::Client {
public:
    explicit FailingClient(QString text) : text_(std::move(text)) {}
    // Every call throws a transport error carrying the given text, so each error text can be
    // checked for how it is shown.
    Variant call(const QString&, const std::vector<Variant>&) override { throw Error(text_, soap::err::Transport); }

private:
    QString text_;
};

QString todaysLog() {
    QFile f(businesslog::dayFile(businesslog::today()));
    // A log file that cannot be opened gives an empty string, so checks for its contents fail
    // instead of throwing.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(IdentifyTest, TheQueryIsSentExactlyAndOnePersonFillsTheBoxes) {
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    w.query(u8("王五"), u8("K1003"));
    const ruralsim::JournalEntry sent = rural.journal().back();
    EXPECT_EQ(sent.code, 202);
    EXPECT_EQ(sent.version, u8("v1.03"));
    EXPECT_EQ(sent.hospitalCode, u8("HOSP001"));
    EXPECT_EQ(sent.hospitalCode2, u8("HOSP001"));
    EXPECT_EQ(sent.regionCode, u8("100000"));
    // The request is exact XML: CRLF line ends, four-space indent, and mediNum before name.
    EXPECT_EQ(sent.request, u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<params>\r\n    <mediNum>K1003</mediNum>\r\n"
                               "    <name>王五</name>\r\n</params>"));
    EXPECT_TRUE(ui->prompts().isEmpty());
    const std::pair<const char*, const char*> expected[] = {
        {"txt医疗证号", "K1003"}, {"txt姓名", "王五"},         {"txt性别", "女"},
        {"txt身份证号", "110101199007010022"}, {"txt个人编号", "YB1003"}, {"txt家庭编号", "DW0102"},
        {"txt户主姓名", "王五"},  {"txt联系地址", "朝阳区望京7号"}, {"txt停用标识", "1"}};
    for (const auto& [box, value] : expected) EXPECT_EQ(text(w, box), u8(value)) << box;
    EXPECT_FALSE(w.vsfSick()->isVisible());
}

TEST_F(IdentifyTest, TypedTextsAreEscapedInTheRequestAndBlankBoxesSendNothing) {
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    const std::size_t before = calls();
    // With both boxes blank, no request is sent.
    w.query(QString(), QString());
    EXPECT_EQ(calls(), before);
    w.query(u8("王<&>"), u8("K1003"));
    const ruralsim::JournalEntry sent = rural.journal().back();
    EXPECT_TRUE(sent.wellFormed);
    // Typed <, & and > are sent escaped, so the request stays well formed. No person matches,
    // which gives the not-found prompt.
    EXPECT_TRUE(sent.request.contains(u8("    <name>王&lt;&amp;&gt;</name>\r\n</params>")));
    EXPECT_EQ(ui->prompts(), QStringList({u8("没有找到病人！")}));
}

TEST_F(IdentifyTest, SeveralPersonsGoToTheGridAndTheChosenOneIsTaken) {
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    w.show();
    w.query(QString(), u8("NH0001"));
    ASSERT_TRUE(w.vsfSick()->isVisible());
    // One header row plus the three persons on certificate NH0001. Row 2 is 陈桂花, and row 3 is 刘小明,
    // which the filing test takes.
    ASSERT_EQ(w.vsfSick()->Rows(), 4);
    const QStringList second{u8("NH000102"), u8("刘大山"), u8("陈桂花"), u8("430101196708150026"), u8("女"), u8("在用"),
                             u8("沅岚县城关镇东街3号")};
    // Columns 1 to 7 show personal number, householder, name, ID number, sex, status word and
    // address.
    for (int c = 1; c <= 7; ++c) EXPECT_EQ(w.vsfSick()->TextMatrix(2, c), second[c - 1]) << c;
    saveScreenshot(&w, QStringLiteral("frmIdentifyMORQD_grid"));
    w.chooseRow(2);
    EXPECT_FALSE(w.vsfSick()->isVisible());
    EXPECT_EQ(text(w, "txt姓名"), u8("陈桂花"));
    EXPECT_EQ(text(w, "txt医疗证号"), u8("NH0001"));
    EXPECT_EQ(text(w, "txt性别"), u8("女"));
    EXPECT_EQ(text(w, "txt个人编号"), u8("NH000102"));
    EXPECT_EQ(text(w, "txt停用标识"), u8("1"));  // the reply's value, not the word
}

TEST_F(IdentifyTest, FailedQueriesShowTheirReasonAndKeepTheWindowUsable) {
    struct Case { soap::ClientPtr client; const char* shown; };
    const Case cases[] = {
        {nullptr, "对象变量或 With 块变量未设置"},
        {std::make_shared<FailingClient>(u8("request time out")), "连接服务器超时！"},
        {std::make_shared<FailingClient>(u8("无法连接")), "无法连接"},
    };
    // gstrSQL is set so the log line can be checked: the error text followed by this statement,
    // each ending in CRLF.
    gstrSQL = u8("select 1");
    for (const Case& c : cases) {
        SetSoapClient(c.client);
        frmIdentifyMORQD w;
        w.open(0, gintInsure, 0);
        ui->clear();
        w.query(u8("王五"), u8("K1003"));
        ASSERT_EQ(ui->prompts().size(), 1);
        EXPECT_TRUE(ui->prompts().front().startsWith(u8(c.shown))) << ui->prompts().front().toStdString();
        // The mask keeps only the icon bits of the message style.
        EXPECT_EQ(ui->last()->message.style & 0xF0, ui::vbCritical);
        EXPECT_TRUE(w.cmdOK()->isEnabled());
    }
    EXPECT_TRUE(todaysLog().contains(u8("验证窗体读卡错误：request time out\r\nselect 1\r\n")));
    // A service fault.
    SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
    // Switches the simulated service to answer query code 202 with a fault. The fault's text
    // reaches the prompt and the boxes stay empty.
    rural.setSwitch(u8("202"), u8("fault"));
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    ui->clear();
    w.query(u8("王五"), u8("K1003"));
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts().front().contains(u8("模拟服务故障")));
    EXPECT_TRUE(text(w, "txt姓名").isEmpty());
}

// The whole road as a caller drives it: a new outpatient of the family
// certificate, chosen from the grid, with an age, trauma and a free-text
// diagnosis.
TEST_F(IdentifyTest, AnOutpatientIsFiledAndItsVisitRecorded) {
    // The handler drives the modal window: it lists certificate NH0001, takes row 3 (刘小明), sets
    // trauma and types a diagnosis holding an apostrophe.
    ui->dialog(u8("frmIdentifyMORQD"), [](QDialog& d) {
        auto& w = static_cast<frmIdentifyMORQD&>(d);
        w.query(QString(), u8("NH0001"));
        w.chooseRow(3);
        w.Option1(1)->setChecked(true);
        w.txt诊断名称()->setText(u8("头痛's"));
        w.confirm();
        return w.result();  // QDialog::Accepted after OK
    });
    // Answers the age prompt that filing a new outpatient raises.
    ui->input(u8("30"));
    int insure = 697;
    long patient = 0;
    const QString identity = frmIdentifyMORQD::GetIdentify(0, insure, patient);
    EXPECT_EQ(ui->prompts(), QStringList({u8("门诊新病人，请输入年龄")}));
    ASSERT_GT(patient, 0);
    // Twenty-four fields with the new patient's ID in field 8. 1995-01-20 is taken from the ID
    // number.
    EXPECT_EQ(identity, u8("NH0001;NH000103;;刘小明;男;1995-01-20;430101199501200035;F0001;%1;0;;刘大山;;0;;1;;30;;;0;;;"
                           "沅岚县城关镇东街3号")
                            .arg(patient));
    EXPECT_EQ(identity.split(u';').size(), 24);
    EXPECT_EQ(rows(u8("SELECT 姓名, 性别, 身份证号 FROM 病人信息 WHERE 病人ID=%1").arg(patient)),
              QStringList({u8("刘小明|男|430101199501200035")}));
    EXPECT_EQ(rows(u8("SELECT 医保号, 卡号 FROM 保险帐户 WHERE 险类=697 AND 病人ID=%1").arg(patient)),
              QStringList({u8("NH000103|NH0001")}));
    // gstrSQL keeps the visit call. The apostrophe is doubled, 11 is the visit kind, and the last
    // argument is trauma|disease ID|diagnosis: 1|0 because the diagnosis is free text.
    EXPECT_EQ(gstrSQL, u8("Kv_农合基本信息_Insert(%1,0,'刘小明','NH0001','','NH000103','F0001','刘大山',"
                          "'430101199501200035','男','沅岚县城关镇东街3号',1,to_date('1995-01-20','yyyy-mm-dd'),11,"
                          "'1|0|头痛''s')")
                           .arg(patient));
    EXPECT_EQ(rows(u8("SELECT 主页ID, 姓名, 医疗证号, 个人编号, 家庭编码, 户主姓名, 性别, 停用标识, "
                      "strftime('%Y-%m-%d', 出生日期), 备用字段1, 备用字段2 FROM 农合基本信息 WHERE 病人ID=%1")
                       .arg(patient)),
              QStringList({u8("0|刘小明|NH0001|NH000103|F0001|刘大山|男|1|1995-01-20|11|1|0|头痛's")}));
    // The filing leaves visit kind 11, trauma 1 and the typed diagnosis in the shared globals.
    EXPECT_EQ(ruralscheme::gint就诊类别, 11);
    EXPECT_EQ(gint外伤, 1);
    EXPECT_EQ(gstr慢病病种, u8("头痛's"));
}

TEST_F(IdentifyTest, OkChecksInOrderAndRefusalsFileNothing) {
    struct Case {
        std::uint8_t mode;
        const char* name;
        const char* certificate;
        std::vector<std::pair<const char*, const char*>> params;
        const char* typedDiagnosis;
        QStringList shown;
    };
    // Each case is refused by a different check, in the order OK applies them. Only the first
    // prompt is expected, and no patient is filed.
    const Case cases[] = {
        {0, "", "", {}, "", {u8("请确定病人！")}},
        // One person found by the certificate alone: the typed (empty) name is kept.
        {0, "", "K1003", {}, "", {u8("请确定病人！")}},
        // In hospital comes before the missing outpatient diagnosis.
        {0, "李四", "K1002", {{"门诊诊断", "1"}}, "", {u8("该病人已经在院，不能通过身份验证。")}},
        {0, "王五", "K1003", {{"门诊诊断", "1"}}, "", {u8("请输入门诊诊断！")}},
        // A typed text is no chosen disease.
        {1, "王五", "K1003", {{"住院诊断", "1"}, {"门诊诊断", "1"}}, "感冒", {u8("住院病人必须输入诊断")}},
        // A new outpatient who is given no age.
        {0, "刘大山", "NH0001", {}, "", {u8("门诊新病人，请输入年龄")}},
    };
    const QString patients = u8("SELECT COUNT(*) FROM 病人信息");
    const QStringList before = rows(patients);
    for (const Case& c : cases) {
        exec(u8("DELETE FROM 保险参数 WHERE 参数名 IN ('门诊诊断', '住院诊断')"));
        for (const auto& [name, value] : c.params) param(name, value);
        frmIdentifyMORQD w;
        w.open(c.mode, gintInsure, 0);
        w.query(u8(c.name), u8(c.certificate));
        w.txt诊断名称()->setText(u8(c.typedDiagnosis));
        ui->clear();
        // Only the age case asks; the empty answer given is refused.
        if (c.shown.front().contains(u8("年龄"))) ui->input(QString());
        w.confirm();
        EXPECT_EQ(ui->prompts(), c.shown) << c.name;
        EXPECT_TRUE(w.identity().isEmpty());
        EXPECT_NE(w.QDialog::result(), int(QDialog::Accepted));
        if (c.mode == 1) {
            // For an inpatient, a typed text that is no chosen disease is cleared from the box.
            EXPECT_TRUE(w.txt诊断名称()->text().isEmpty());
        }
        EXPECT_EQ(rows(patients), before);
    }
}

// Inpatients and identification only file the patient without a visit
// record; identification only keeps the visit kind and trauma flag.
TEST_F(IdentifyTest, OnlyOutpatientsGetAVisitRecord) {
    struct Case { std::uint8_t mode; int kinds; int kind; };
    // The inpatient mode offers four visit kinds and sets 21. Modes 2 and 7 have an empty,
    // disabled combo and keep the preset kind 5.
    const Case cases[] = {{1, 4, 21}, {2, 0, 5}, {7, 0, 5}};
    const QString visits = u8("SELECT COUNT(*) FROM 农合基本信息");
    const QStringList before = rows(visits);
    for (const Case& c : cases) {
        ruralscheme::gint就诊类别 = 5;
        gint外伤 = 3;
        frmIdentifyMORQD w;
        w.open(c.mode, gintInsure, 0);
        EXPECT_EQ(w.cmb就诊类别()->count(), c.kinds);
        EXPECT_EQ(w.cmb就诊类别()->isEnabled(), c.kinds > 0);
        w.query(u8("王五"), u8("K1003"));
        w.confirm();
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'/').toStdString();
        EXPECT_EQ(w.patientId(), 1003);
        EXPECT_EQ(w.identity().section(u';', 8, 8), u8("1003"));
        EXPECT_EQ(ruralscheme::gint就诊类别, c.kind);
        // Only the inpatient mode resets trauma to 0; the others keep the preset 3.
        EXPECT_EQ(gint外伤, c.mode == 1 ? 0 : 3);
        // No mode here adds a 农合基本信息 row.
        EXPECT_EQ(rows(visits), before);
    }
}

TEST_F(IdentifyTest, CancellingAfterAFailedFilingHandsBackItsPatientId) {
    // Setting 停用时间 on 1003 makes OK refuse with the 停用 prompt and keeps the window open.
    exec(u8("UPDATE 病人信息 SET 停用时间 = '2026-01-01 00:00:00' WHERE 病人ID = 1003"));
    ui->dialog(u8("frmIdentifyMORQD"), [](QDialog& d) {
        auto& w = static_cast<frmIdentifyMORQD&>(d);
        w.query(u8("王五"), u8("K1003"));
        w.confirm();
        EXPECT_TRUE(w.isVisible() || w.QDialog::result() != QDialog::Accepted);
        w.cancel();
        return w.result();
    });
    int insure = 697;
    long patient = 1003;
    EXPECT_EQ(frmIdentifyMORQD::GetIdentify(2, insure, patient), QString());
    // After the refused filing and cancel, the caller's 1003 comes back as 0, not unchanged.
    EXPECT_EQ(patient, 0);
    EXPECT_EQ(ui->prompts(), QStringList({u8("该病人的信息已经停用。")}));
}

TEST_F(IdentifyTest, IdentityAndCardStrings) {
    ruralscheme::VerifiedPerson p;
    p.医疗证号 = u8("C1");
    p.个人编号 = u8("P1");
    p.姓名 = u8("甲");
    p.性别 = u8("女");
    p.身份证号 = u8("430101950120003");  // 15 characters: no birth date
    p.家庭编号 = u8("F1");
    p.户主姓名 = u8("乙");
    p.停用标识 = u8("1");
    p.联系地址 = u8("地址");
    p.年龄 = u8("40");
    // The 15-character ID number gives an empty birth date in field 5. The patient ID 77 goes to
    // field 8.
    EXPECT_EQ(ruralscheme::IdentityString(p, 77), u8("C1;P1;;甲;女;;430101950120003;F1;77;0;;乙;;0;;1;;40;;;0;;;地址"));
    const QStringList card = ruralscheme::CardString(p).split(u';');
    ASSERT_EQ(card.size(), 23);
    // The card string has no patient ID field, so identity field i above 8 is card field i-1. For
    // example, holder 乙 is field 11 of the identity and field 10 of the card.
    const std::pair<int, const char*> moved[] = {{8, "0"}, {10, "乙"}, {12, "0"}, {14, "1"}, {16, "40"}, {19, "0"}, {22, "地址"}};
    for (const auto& [i, v] : moved) EXPECT_EQ(card[i], u8(v)) << i;
}

TEST_F(IdentifyTest, TheVisitCallWritesOnlyNumbersAndDatesItCanTrust) {
    struct Case { const char* idCard; const char* status; const char* birth; const char* statusArg; };
    // Only an 18-character ID number with a real date gives a to_date: 30 February and the
    // 15-character number give NULL. The status goes in as a number when it reads as one, such as
    // 1 or 0.5, and as NULL otherwise.
    const Case cases[] = {
        {"43010119950120003X", "1", "to_date('1995-01-20','yyyy-mm-dd')", "1"},
        {"430101199502300035", "0.5", "NULL", "0.5"},   // 30 February
        {"430101950120003", "在用", "NULL", "NULL"},     // 15 characters
        {"43010119950120003Y", "1);drop", "NULL", "NULL"},
    };
    for (const Case& c : cases) {
        ruralscheme::RuralVisit v;
        v.patientId = 9;
        v.person.姓名 = u8("O'Neil");
        v.person.身份证号 = u8(c.idCard);
        v.person.停用标识 = u8(c.status);
        v.person.性别 = u8("未知");
        v.就诊类别 = 12;
        v.病种ID = 4;
        v.诊断 = u8("a'b");
        EXPECT_EQ(ruralscheme::RuralVisitCall(v),
                  u8("Kv_农合基本信息_Insert(9,0,'O''Neil','','','','','','%1','女','',%2,%3,12,'0|4|a''b')")
                      .arg(u8(c.idCard), u8(c.statusArg), u8(c.birth)))
            << c.idCard;
    }
}

// A visit record the database refuses keeps the window open, logs the call
// and hands back nothing when the operator then cancels.
TEST_F(IdentifyTest, AFailedVisitRecordIsShownLoggedAndReturnsNothing) {
    // Makes every insert into 农合基本信息 abort with 写入失败, so the visit record fails after the patient
    // check has passed.
    db->execNative(u8("Create Trigger 农合基本信息_fail Before Insert On 农合基本信息 Begin "
                      "Select Raise(Abort, '写入失败'); End"));
    ui->dialog(u8("frmIdentifyMORQD"), [](QDialog& d) {
        auto& w = static_cast<frmIdentifyMORQD&>(d);
        w.query(u8("王五"), u8("K1003"));
        w.confirm();
        EXPECT_NE(w.QDialog::result(), int(QDialog::Accepted));
        EXPECT_TRUE(w.identity().isEmpty());
        w.cancel();
        return w.result();
    });
    int insure = 697;
    long patient = 1003;
    EXPECT_EQ(frmIdentifyMORQD::GetIdentify(0, insure, patient), QString());
    // Unlike the 停用 refusal, this failure leaves the caller's 1003 as it was.
    EXPECT_EQ(patient, 1003);
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts().front().contains(u8("写入失败")));
    EXPECT_TRUE(todaysLog().contains(u8("验证窗体错误：")));
    // The log holds the failed call itself, starting with the patient, 1003, and the name.
    EXPECT_TRUE(todaysLog().contains(u8("\r\nKv_农合基本信息_Insert(1003,0,'王五'")));
}

// Apostrophes of the scheme's answer and of the typed texts reach the
// database as they are.
TEST_F(IdentifyTest, ApostrophesInTheAnswerAreFiledUnchanged) {
    // A person whose every text field holds an apostrophe, to show that none is dropped or doubled
    // when filed.
    rural.withState([](ruralsim::State& s) {
        s.addPerson({u8("YB'9"), u8("F'9"), u8("NH'9"), u8("户'主"), u8("O'Neil"), u8("430101199501200035"), u8("1"),
                     u8("地'址"), u8("1")});
    });
    ui->dialog(u8("frmIdentifyMORQD"), [](QDialog& d) {
        auto& w = static_cast<frmIdentifyMORQD&>(d);
        w.query(u8("O'Neil"), u8("NH'9"));
        w.txt诊断名称()->setText(u8("it's"));
        w.confirm();
        return w.result();
    });
    ui->input(u8("30"));
    int insure = 697;
    long patient = 0;
    const QString identity = frmIdentifyMORQD::GetIdentify(0, insure, patient);
    ASSERT_GT(patient, 0) << ui->prompts().join(u'/').toStdString();
    EXPECT_TRUE(identity.startsWith(u8("NH'9;YB'9;;O'Neil;")));
    EXPECT_EQ(rows(u8("SELECT 医保号, 卡号 FROM 保险帐户 WHERE 病人ID=%1").arg(patient)), QStringList({u8("YB'9|NH'9")}));
    EXPECT_EQ(rows(u8("SELECT 姓名, 个人编号, 家庭编码, 户主姓名, 地址, 备用字段2 FROM 农合基本信息 WHERE 病人ID=%1")
                       .arg(patient)),
              QStringList({u8("O'Neil|YB'9|F'9|户'主|地'址|0|0|it's")}));
}

// A ";" in any text of the scheme's answer, or in the name the operator
// typed, stays inside its own field of the identity string and of the filed
// patient.
TEST_F(IdentifyTest, SemicolonsInTextsNeverShiftAField) {
    struct Case {
        const char* what;
        ruralsim::Person person;
        const char* typed;  // the name typed for the query; nullptr: none, the person chosen from the grid
        const char* name;       // as filed
        const char* holder;     // field 11
        const char* status;     // field 15
        const char* address;    // field 23, as filed
    };
    // Base person for the cases. `with` copies it and replaces one field through a member pointer.
    const ruralsim::Person base{u8("YBS1"), u8("FS1"), u8("NHS1"), u8("户主"), u8("赵一"), u8("430101199501200035"),
                                u8("1"), u8("东街3号"), u8("1")};
    auto with = [&](QString ruralsim::Person::*field, const char* value) {
        ruralsim::Person p = base;
        p.*field = u8(value);
        return p;
    };
    // In every case a ";" is filed as the full-width "；". The field counts and positions stay as
    // for a person without one.
    const Case cases[] = {
        {"name", with(&ruralsim::Person::name, "赵一;甲"), nullptr, "赵一；甲", "户主", "1", "东街3号"},
        {"holder", with(&ruralsim::Person::holderName, "户;主"), "赵一", "赵一", "户；主", "1", "东街3号"},
        {"address", with(&ruralsim::Person::address, "东街;3号"), "赵一", "赵一", "户主", "1", "东街；3号"},
        {"status", with(&ruralsim::Person::status, "1;2"), "赵一", "赵一", "户主", "1；2", "东街3号"},
        {"typed name", with(&ruralsim::Person::name, "赵一;乙"), "赵一;乙", "赵一；乙", "户主", "1", "东街3号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the account makes each case file a new patient. rural.reset() clears the
        // service's persons before this case's two are added.
        exec(u8("DELETE FROM 保险帐户 WHERE 医保号='YBS1'"));
        rural.reset();
        rural.withState([&](ruralsim::State& s) {
            s.addPerson(c.person);
            // A second person on the certificate: a query without a name lists both.
            s.addPerson({u8("YBS2"), u8("FS1"), u8("NHS1"), u8("户主"), u8("钱二"), u8("430101199601200035"), u8("2"),
                         u8("东街3号"), u8("1")});
        });
        ui->clear();
        ui->dialog(u8("frmIdentifyMORQD"), [&](QDialog& d) {
            auto& w = static_cast<frmIdentifyMORQD&>(d);
            w.query(c.typed ? u8(c.typed) : QString(), u8("NHS1"));
            // Without a typed name the query lists both persons, and row 1 is the case's person.
            if (!c.typed) w.chooseRow(1);
            w.confirm();
            return w.result();
        });
        // The typed age also carries a ";", which must reach field 17 and 年龄 as "3；0".
        ui->input(u8("3;0"));  // the age the operator types, with its own ";"
        int insure = 697;
        long patient = 0;
        const QString identity = frmIdentifyMORQD::GetIdentify(0, insure, patient);
        ASSERT_GT(patient, 0) << ui->prompts().join(u'/').toStdString();
        const QStringList f = identity.split(u';');
        // Exactly 24 fields, with the patient ID at index 8, proves that no ";" split a field.
        ASSERT_EQ(f.size(), 24) << identity.toStdString();
        EXPECT_EQ(f[8], QString::number(patient));
        EXPECT_EQ(f[3], u8(c.name));
        EXPECT_EQ(f[4], u8("男"));
        EXPECT_EQ(f[6], u8("430101199501200035"));
        EXPECT_EQ(f[11], u8(c.holder));
        EXPECT_EQ(f[15], u8(c.status));
        EXPECT_EQ(f[17], u8("3；0"));
        EXPECT_EQ(f[23], u8(c.address));
        EXPECT_EQ(rows(u8("SELECT 姓名, 性别, 身份证号, 年龄, 家庭地址 FROM 病人信息 WHERE 病人ID=%1").arg(patient)),
                  QStringList({u8("%1|男|430101199501200035|3；0|%2").arg(u8(c.name), u8(c.address))}));
    }
}

}  // namespace
}  // namespace kv::test
