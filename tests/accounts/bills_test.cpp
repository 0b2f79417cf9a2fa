// The outpatient bill settlement window.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/frm门诊单据提取.h"
#include "interface/frmIdentifyTAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "shared/params.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm门诊单据提取;
using kv::frmIdentifyTAVRYB;

namespace {

// Every test in this fixture starts with the accounts members pointing at the fixture's own stub,
// with forward set. A test that installs another stub, such as CardStub, has to call SetMembers
// again and keep that object alive until the window is gone.
class BillsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The stub is a member of the fixture, so the pointer handed to SetMembers stays valid for
        // the whole test. It is installed only after the base SetUp has run.
        accounts::SetMembers(&stub);
        stub.forward = true;
    }
    // A bill of 张三 charged by the hospital (not yet settled with the centre).
    QString zhangBill() {
        // This value is set before the bill is written. The stay scenario in hidden_test sets 4
        // instead.
        gint就诊类型 = 2;
        // The account and the patient get the same number, which is also the first field of the
        // card identity strings the tests use. This lets a verified card match the loaded bill.
        exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
        exec("UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001");
        hostschema::FeeItem a, b;
        a.itemId = 101;
        a.quantity = Currency::fromInt(1);
        b.itemId = 112;
        b.quantity = Currency::fromInt(1);
        // A bill for patient 1001 with two lines, items 101 and 112, one of each. In the first
        // scenario these two lines show up as three rows of mshflex.
        const QString no = hostschema::writeOutpatientBill(*db, 1001, {a, b}).no;
        // The bill is checked out with a single cash payment of 1. The checkout ID is kept so that
        // 保险结算记录 rows written later can be looked up by 记录ID.
        checkout = hostschema::checkOutOutpatientBills(*db, {no}, {{u8("现金"), Currency::fromInt(1), QString()}});
        return no;
    }
    // The window is shown and pending events are processed before it is returned, so its show-time
    // work is done before a test touches it. The caller owns the window.
    std::unique_ptr<frm门诊单据提取> window() {
        auto w = std::make_unique<frm门诊单据提取>();
        w->show();
        QApplication::processEvents();
        return w;
    }
    // Loading works only through the input box: the text is typed into Text5 and Return starts the
    // load. After a successful load Text5 is emptied.
    static void load(frm门诊单据提取& w, const QString& text) {
        w.Text5()->setText(text);
        QTest::keyClick(w.Text5(), Qt::Key_Return);
    }
    StubMembers stub;
    // Stays 0 until zhangBill runs.
    long long checkout = 0;
};

// Identify is the card dialog of the outpatient visit here.
class CardStub : public StubMembers {
public:
    // The first two arguments are ignored. p is overwritten only when filedPatient is nonzero, so
    // with 0 the caller's patient survives. An empty identity is how the tests make verification
    // fail.
    QString GetIdentify(std::uint8_t, std::int16_t, std::int32_t& p) override {
        if (filedPatient) p = filedPatient;
        return identity;
    }
};

}  // namespace

// In mode 0 each comma-separated piece is quoted, apostrophes are doubled and empty pieces are
// dropped, but spaces are kept: "A001, A002" gives ' A002'. In mode 1 each piece is trimmed and
// must be a plain number. "12,x" and even "1e3" return no value at all.
TEST(BillList, InputTable) {
    const struct {
        const char* text;
        int mode;
        const char* list;  // nullptr: refused
    } cases[] = {
        {"A001, A002", 0, "'A001',' A002'"},
        {"A001,,A002", 0, "'A001','A002'"},
        {"A'1", 0, "'A''1'"},
        {"12, 13 ", 1, "'12','13'"},
        {"12,x", 1, nullptr},
        {"1e3", 1, nullptr},
    };
    // ASSERT_TRUE stops the whole test at the first case that unexpectedly has no value. Streaming
    // c.text names the failing case.
    for (const auto& c : cases) {
        const auto l = accounts::BillList(u8(c.text), c.mode);
        if (c.list) {
            ASSERT_TRUE(l.has_value()) << c.text;
            EXPECT_EQ(*l, u8(c.list)) << c.text;
        } else {
            EXPECT_FALSE(l.has_value()) << c.text;
        }
    }
}

// Runs the full path: load, then verify with Command3, upload with Command2, then pay with
// Command4. Each button is enabled only once the step before it has succeeded.
TEST_F(BillsTest, LoadVerifyUploadAndPayRecordsAfterTheFact) {
    CardStub card;
    card.forward = true;
    card.identity = u8("0101000001;;张三;男;1981-04-12;x;;1001;x");
    accounts::SetMembers(&card);
    const QString no = zhangBill();
    auto w = window();
    load(*w, no);
    EXPECT_EQ(w->Text5()->text(), QString());
    EXPECT_EQ(w->mshflex()->Rows(), 3);
    EXPECT_EQ(w->msh2()->TextMatrix(0, 0), u8("总费用"));
    // The total in msh2 carries a leading space: " 65", not "65".
    EXPECT_EQ(w->msh2()->TextMatrix(0, 1), u8(" 65"));
    EXPECT_TRUE(w->Command3()->isEnabled());
    EXPECT_FALSE(w->Command2()->isEnabled());

    QTest::mouseClick(w->Command3(), Qt::LeftButton);
    EXPECT_TRUE(w->verified());
    EXPECT_TRUE(w->Command2()->isEnabled());
    EXPECT_EQ(w->msh病人信息()->TextMatrix(1, 2), u8(" 张三"));
    saveScreenshot(w.get(), QStringLiteral("frm门诊单据提取"));

    // Clearing the prompts first means a failed ASSERT prints only what the upload said.
    ui->clear();
    QTest::mouseClick(w->Command2(), Qt::LeftButton);
    ASSERT_TRUE(w->Command4()->isEnabled()) << ui->prompts().join(u8("|")).toStdString();
    QTest::mouseClick(w->Command4(), Qt::LeftButton);
    // Paying writes the 性质=1 settlement row under the checkout ID from zhangBill, with 备注 过后报销 and
    // the bill's patient 1001.
    EXPECT_EQ(scalar(u8("SELECT 备注 FROM 保险结算记录 WHERE 记录ID=%1 AND 性质=1").arg(checkout)).toText(), u8("过后报销"));
    EXPECT_EQ(scalar(u8("SELECT 病人ID FROM 保险结算记录 WHERE 记录ID=%1 AND 性质=1").arg(checkout)).toLong(), 1001);
    // After paying, Command4 is disabled again and the window's patient is cleared.
    EXPECT_FALSE(w->Command4()->isEnabled());
    EXPECT_TRUE(w->patient().isEmpty());
}

// Bills loaded after an upload are not paid against the earlier visit: the
// load forgets the verification and disables 确定支付.
TEST_F(BillsTest, ALoadAfterAnUploadStartsOver) {
    // 张三's card read in the card dialog on the simulated centre.
    centre::simulatorControl({QStringLiteral("card"), QStringLiteral("0101000001")});
    // The handler reads the card and confirms, returning the dialog result. simulatorControl is
    // called first so the simulated read returns card 0101000001.
    ui->dialog("frmIdentifyTAVRYB", [](QDialog& d) {
        auto& card = shownAs<frmIdentifyTAVRYB>(d);
        QTest::mouseClick(card.Com_读卡(), Qt::LeftButton);
        QTest::mouseClick(card.Com_确定(), Qt::LeftButton);
        return card.result();
    });
    const QString first = zhangBill();
    const long long firstCheckout = checkout;
    hostschema::FeeItem c;
    c.itemId = 101;
    c.quantity = Currency::fromInt(2);
    // Patient 1002's bill: item 101, quantity 2, never checked out.
    const QString other = hostschema::writeOutpatientBill(*db, 1002, {c}).no;
    auto w = window();
    load(*w, first);
    QTest::mouseClick(w->Command3(), Qt::LeftButton);
    ASSERT_TRUE(w->verified()) << ui->prompts().join(u8("|")).toStdString();
    ui->clear();
    QTest::mouseClick(w->Command2(), Qt::LeftButton);
    ASSERT_TRUE(w->Command4()->isEnabled()) << ui->prompts().join(u8("|")).toStdString();

    // Reloading the very same first bill also starts over, not only a bill of another patient.
    // Each load clears the verification and disables Command4 and cmdCancle, leaving only Command3
    // enabled.
    for (const QString& next : {other, first}) {
        SCOPED_TRACE(next.toStdString());
        load(*w, next);
        EXPECT_FALSE(w->Command4()->isEnabled());
        EXPECT_FALSE(w->verified());
        EXPECT_FALSE(w->cmdCancle()->isEnabled());
        EXPECT_TRUE(w->Command3()->isEnabled());
    }
    // The earlier checkout still has no settlement row, because nothing was paid.
    EXPECT_TRUE(scalar(u8("SELECT count(*) FROM 保险结算记录 WHERE 记录ID=%1").arg(firstCheckout)).toLong() == 0);
}

// A load that stops with a message leaves billList as the last complete load left it. Only a load
// that finds no bill line resets the later steps.
TEST_F(BillsTest, StoppedLoadsKeepTheLastCompleteOne) {
    const QString no = zhangBill();
    auto w = window();
    load(*w, no);
    const QString list = w->billList();
    // Bills of two patients.
    ui->clear();
    // Mixing bills of two patients gives exactly one prompt, which starts with the warning text,
    // and keeps the old list.
    load(*w, no + u8(",M0000001"));
    ASSERT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts()[0].startsWith(u8("输入的单据不是同一个病人的,请注意查看:\r\n")));
    EXPECT_EQ(w->billList(), list);
    // Checkout mode with a text that is no number.
    w->Combo1()->setCurrentIndex(1);
    ui->clear();
    load(*w, u8("12,x"));
    EXPECT_EQ(ui->prompts(), QStringList{u8("结帐ID必须是数字!")});
    EXPECT_EQ(w->billList(), list);
    // Already paid: No keeps the last load.
    exec(u8("UPDATE 门诊费用记录 SET 是否上传=1 WHERE NO='%1'").arg(no));
    w->Combo1()->setCurrentIndex(0);
    ui->clear();
    ui->answer(ui::vbNo, u8("已经支付,是否重新上传?"));
    load(*w, no);
    EXPECT_EQ(ui->prompts().size(), 1);
    EXPECT_TRUE(ui->prompts()[0].startsWith(u8("单据 ")));
    // No bill line: verification reset and the later steps disabled.
    load(*w, u8("NOSUCH"));
    EXPECT_FALSE(w->Command3()->isEnabled());
    EXPECT_FALSE(w->Command2()->isEnabled());
    EXPECT_FALSE(w->verified());
}

// Combo1's index is written to the private setting 提取方式 when the window closes, and read back when
// the next window opens. The inner block destroys the first window before the setting is checked.
TEST_F(BillsTest, ExtractionModeIsKeptAcrossOpenings) {
    {
        auto w = window();
        w->Combo1()->setCurrentIndex(1);
        w->close();
    }
    EXPECT_EQ(GetPrivateSetting(u8("提取方式"), QString()), u8("1"));
    auto w = window();
    EXPECT_EQ(w->Combo1()->currentIndex(), 1);
}

TEST_F(BillsTest, CardOfAnotherPatientIsWarnedAndBecomesTheOneVerified) {
    CardStub card;
    accounts::SetMembers(&card);
    const QString no = zhangBill();
    auto w = window();
    ui->clear();
    // A click on Command3 while it is disabled shows nothing. Calling verify() directly gets past
    // the disabled button and shows the "extract first" prompt.
    QTest::mouseClick(w->Command3(), Qt::LeftButton);  // disabled before a load: nothing
    EXPECT_TRUE(ui->shown().empty());
    w->verify();
    EXPECT_EQ(ui->prompts(), QStringList{u8("请先提取单据,再验证 ！")});
    load(*w, no);

    // An empty identity from GetIdentify makes verification fail with 农合验证失败！, and the window
    // stays unverified.
    card.identity.clear();
    ui->clear();
    QTest::mouseClick(w->Command3(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList{u8("农合验证失败！")});
    EXPECT_FALSE(w->verified());

    // The card belongs to 王五 while the bill belongs to 张三. The window warns with both names, still
    // counts the check as verified, and takes the card's patient 1003 as its own.
    card.identity = u8("YB1003;;王五;女;1990-07-01;x;;1003;x");
    card.filedPatient = 1003;
    ui->clear();
    QTest::mouseClick(w->Command3(), Qt::LeftButton);
    EXPECT_EQ(ui->prompts(), QStringList{u8("请注意，验证的病人姓名和单据提取的病人姓名不一致\r\n张三 王五")});
    EXPECT_EQ(ui->last()->message.title, u8("xx"));
    EXPECT_TRUE(w->verified());
    EXPECT_EQ(w->patient(), u8("1003"));

    // A verified patient without an account of the class: the grid stays
    // empty and the verification counts.
    card.filedPatient = 1005;
    ui->clear();
    QTest::mouseClick(w->Command3(), Qt::LeftButton);
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_TRUE(w->verified());
    EXPECT_EQ(w->msh病人信息()->TextMatrix(1, 2), QString());
    EXPECT_TRUE(w->Command2()->isEnabled());
}

// The exact SQL the window sends over load, verify, upload and pay, captured from the trace sink.
// The sink is cleared only after the window is built, so statements run when it opens do not
// count.
TEST_F(BillsTest, StatementsOfTheRoad) {
    CardStub card;
    card.forward = true;
    card.identity = u8("0101000001;;张三;男;1981-04-12;x;;1001;x");
    accounts::SetMembers(&card);
    const QString no = zhangBill();
    auto w = window();
    comlib::traceSink().clear();
    load(*w, no);
    QTest::mouseClick(w->Command3(), Qt::LeftButton);
    QTest::mouseClick(w->Command2(), Qt::LeftButton);
    QTest::mouseClick(w->Command4(), Qt::LeftButton);
    QStringList traced;
    for (const comlib::TraceEntry& e : comlib::traceSink().statements()) traced << e.statement;
    // The bill list takes the same quoted form that mode 0 of BillList produces for a single bill
    // number.
    const QString in = u8("'%1'").arg(no);
    const QStringList expected{
        u8("Select t.病人id,t.No 单据号,k.名称 费用名称,t.数次 数量,t.计算单位 计算单位,ltrim(to_char(t.实收金额,'9999999990.00')) 金额,"
           "t.开单人,t.发生时间,t.姓名,t.性别  From 门诊费用记录 t,收费细目 k Where t.no in (%1) And k.ID=t.收费细目id and "
           "t.记录状态=1 and t.记录性质=1 and t.实收金额<>0 and t.门诊标志=1  /*And to_char(Sysdate,'yyyy')=to_char(t.发生时间,'yyyy')*/ ")
            .arg(in),
        u8("select distinct z.病人ID,z.姓名\r\nfrom 门诊费用记录 z\r\nwhere z.no in(%1)").arg(in),
        u8("select distinct t.结帐ID\r\nfrom 病人费用记录 t\r\nwhere t.no in(%1) and nvl(t.是否上传,0)=1 and t.附加标志<>9").arg(in),
        u8("Select t.姓名,t.年龄,t.性别,z.医保号 医疗证号,t.身份证号,t.家庭地址,t.门诊号 \r\nFrom 病人信息 t,保险帐户 z\r\n"
           "Where t.病人id=z.病人Id And z.险类=697 and t.病人id=1001"),
        u8(" Select 费别,NO,实际票号,发生时间 as 结算时间,病人ID,收费类别,收据费目,计算单位,开单人,收费细目ID,数次 as 数量,"
           "标准单价 as 单价, 实收金额,统筹金额,保险大类ID as 保险支付大类ID,1 as 是否医保,保险编码,摘要,是否急诊,开单部门ID,"
           "执行部门ID  From 门诊费用记录 where Nvl(实收金额,0)<>0  And no in(%1)").arg(in),
        u8("select distinct  z.结帐id\r\nfrom 门诊费用记录 z\r\nwhere z.no in(%1)").arg(in),
    };
    // Only presence is checked. Extra statements or a different order do not fail, but any change
    // of spacing or line breaks inside a statement does.
    for (const QString& s : expected) EXPECT_TRUE(traced.contains(s)) << s.toStdString();
}
