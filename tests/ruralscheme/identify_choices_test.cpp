// The identity window's opening from the host's patient, the disease list,
// the all-diseases box and the binding to the host's own patient row.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTableView>
#include <QTest>

#include "interface/MdlTAVRTB.h"
#include "platform/comlib/sqlselect_popup.h"
#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/frmDS.h"
#include "ruralscheme/frmIdentifyMORQD.h"
#include "ruralscheme/frm出院类别.h"
#include "ruralscheme_fixture.h"
#include "shared/params.h"
#include "shared/webservice.h"

namespace kv::test {
namespace {

using ruralscheme::frmIdentifyMORQD;
using ruralscheme::frm出院类别;

// Every test starts from the demo hospital and a SOAP client aimed at the `rural` member's
// simulated service. 保险病种 then holds four diseases: 21, 22 and 24 of class 697, where only 21 has
// 类别 1, and 23 of class 901. The settlement rows count 22 twice and 21 once for class 697, and 23
// once for class 901.
class IdentifyChoicesTest : public RuralSchemeTest {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useDemoHospital();
        // The client is set globally, so TearDown has to clear it before `rural`, whose address it
        // holds, is destroyed with the fixture.
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        // These settlement rows drive the frequent list. For class 697, 22 is counted twice and 21
        // once, so the list offers 22, then 21. Record 9004 is of class 901 and never counts for
        // 697.
        db->execScript(u8(
            "DELETE FROM 保险病种;\n"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码, 类别) VALUES (21, 697, 'J00', '急性鼻咽炎', 'JXBYY', 1), "
            "(22, 697, 'I10', '原发性高血压', 'YFXGXY', NULL), (23, 901, 'J00X', '别类鼻炎', 'JX', NULL), "
            "(24, 697, 'K35', '急性阑尾炎', 'JXLWY', NULL);\n"
            "INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 病种ID) VALUES (1, 9001, 697, 1001, 22), "
            "(1, 9002, 697, 1001, 22), (1, 9003, 697, 1002, 21), (1, 9004, 901, 1002, 23);"));
    }
    void TearDown() override {
        // Cleared before the base TearDown, so no later test reaches a service that is gone.
        SetSoapClient(nullptr);
        RuralSchemeTest::TearDown();
    }
    // Adds one 保险参数 row for centre 0, by default for class 697. It only inserts, so each test must
    // set a given name at most once per class.
    void param(const char* name, const char* value, int insure = 697) {
        exec(u8("INSERT INTO 保险参数 (险类, 中心, 参数名, 参数值) VALUES (%1, 0, '%2', '%3')")
                 .arg(insure)
                 .arg(u8(name), u8(value)));
    }
    // The next disease list: records the IDs it offers and takes row `take`
    // (0-based), or nothing when take < 0.
    void pick(QStringList& offered, int take) {
        // Registers the answer for the next frmSQLSelect dialog; it must be called before the call
        // that opens the popup. `offered` is captured by reference, so it must outlive that
        // opening.
        ui->dialog(QStringLiteral("frmSQLSelect"), [&offered, take](QDialog& d) {
            // The cast relies on the dialog named frmSQLSelect being a comlib::SqlSelectPopup.
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            offered.clear();
            // Column 0 of each row is read as the offered disease ID, e.g. "22", "21" for the
            // frequent list.
            for (int r = 0; r < p.list()->model()->rowCount(); ++r)
                offered << p.list()->model()->index(r, 0).data().toString();
            // Returning Rejected without touching the popup stands for the operator closing it.
            // The window then forgets any chosen disease.
            if (take < 0) return int(QDialog::Rejected);
            p.list()->selectRow(take);
            // choose() takes the selected row as the operator's pick, and the popup's own result
            // is returned.
            p.choose();
            return p.result();
        });
    }
    // A chosen disease is marked by red text in the box. Typed text, or a disease that was
    // forgotten, has a non-red palette.
    static bool red(QLineEdit* box) { return box->palette().color(QPalette::Text) == QColor(Qt::red); }
    ruralsim::RuralService rural;
};

// The outpatient opening fills its boxes from the host's patient 1003. It also shows that the
// certificate look-up uses the class passed to open.
TEST_F(IdentifyChoicesTest, OpeningFromAnOutpatient) {
    // 自动填证件号 makes the opening fill name and certificate from the host patient. 所有病种 makes the
    // all-diseases box start checked.
    param("自动填证件号", "1");
    param("所有病种", "1");
    // The label's expected 诊断:发热 shows which record wins. The type 2 record is later, but it is
    // passed over. Among the types 1 and 11, the 09:00 record is taken over the 08:00 one and the
    // previous day's one.
    db->execScript(u8(
        "DELETE FROM 病人诊断记录 WHERE 病人ID = 1003;\n"
        "INSERT INTO 病人诊断记录 (病人ID, 诊断类型, 诊断描述, 记录日期) VALUES (1003, 1, '咳嗽', '2026-03-10 08:00:00'), "
        "(1003, 11, '发热', '2026-03-10 09:00:00'), (1003, 1, '昨天的', '2026-03-09 23:00:00'), "
        "(1003, 2, '不是门诊', '2026-03-10 09:30:00');"));
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 1003);
    EXPECT_EQ(w.lbzd()->text(), u8("诊断:发热"));
    EXPECT_EQ(w.txt输入姓名()->text(), u8("王五"));
    EXPECT_EQ(w.txt输入医疗证号()->text(), u8("K1003"));
    EXPECT_TRUE(w.Check2()->isChecked());
    // The binding box stays hidden for an outpatient, even without 账号绑定.
    EXPECT_TRUE(w.Check1()->isHidden());
    EXPECT_EQ(glng病种ID, 0);
    // The certificate look-up alone reads the class handed in.
    frmIdentifyMORQD other;
    other.open(0, 901, 1003);
    EXPECT_EQ(other.txt输入医疗证号()->text(), QString());
    // A double-click takes the recorded diagnosis as free text; the disease
    // shared with the discharge dialog waits for OK.
    ruralscheme::gstr病种ID = u8("X");
    glng病种ID = 3;
    QTest::mouseDClick(w.txt诊断名称(), Qt::LeftButton);
    EXPECT_EQ(w.txt诊断名称()->text(), u8("发热"));
    // Taking the recorded diagnosis as free text drops any chosen disease ID. The discharge
    // dialog's gstr病种ID is left to OK.
    EXPECT_EQ(glng病种ID, 0);
    EXPECT_EQ(ruralscheme::gstr病种ID, u8("X"));
}

TEST_F(IdentifyChoicesTest, OpeningFromAnInpatientAndBindingToItsRow) {
    param("账号绑定", "1");
    // Patient 1005 has stays 5 and 6. Stay 6 lists disease 1 twice, so the label showing exactly
    // the names of diseases 1 and 2 proves that duplicates are dropped. Disease 2 maps to 22 for
    // class 697, and disease 1 maps only for class 901.
    db->execScript(u8(
        "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (1005, 5, '2026-01-01'), (1005, 6, '2026-03-01');\n"
        "INSERT INTO 病人诊断记录 (病人ID, 主页ID, 疾病ID, 诊断类型) VALUES (1005, 6, 1, 3), (1005, 6, 2, 13), "
        "(1005, 6, 1, 3), (1005, 5, 2, 3);\n"
        "DELETE FROM 疾病病种对应; INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697, 2, 22), (901, 1, 23);"));
    const QString names = GetSQLValue(u8("select 名称 from 疾病编码目录 where id=1")) + u8(",") +
                          GetSQLValue(u8("select 名称 from 疾病编码目录 where id=2"));
    frmIdentifyMORQD w;
    w.open(1, gintInsure, 1005);
    // The names are sorted on both sides because the test does not fix their order in the label.
    QStringList shown = w.lbzd()->text().remove(u8("诊断:")).split(u',');
    shown.sort();
    QStringList expected = names.split(u',');
    expected.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(w.cmb就诊类别()->currentText(), u8("21.普通住院"));
    // Focus on the blank diagnosis proposes the matched disease of class 697.
    w.show();
    QApplication::setActiveWindow(&w);
    w.txt诊断名称()->setFocus();
    // Lets the focus change be handled before the box is checked.
    QApplication::processEvents();
    // 原发性高血压 is disease 22, the class 697 match of diagnosis 2. Disease 1's mapping is of class
    // 901 and is not proposed.
    EXPECT_EQ(w.txt诊断名称()->text(), u8("原发性高血压"));
    // The proposal is text only: no disease ID is set until one is chosen.
    EXPECT_EQ(glng病种ID, 0);

    ASSERT_FALSE(w.Check1()->isHidden());
    w.query(u8("王五"), u8("K1003"));
    // Checking the box shows the host's own row for patient 1005. Unchecking it restores what the
    // scheme returned for 王五.
    w.Check1()->click();
    EXPECT_EQ(w.box("txt姓名")->text(), u8("孙七"));
    EXPECT_EQ(w.box("txt性别")->text(), u8("女"));
    EXPECT_EQ(w.box("txt身份证号")->text(), u8("110101199709300062"));
    w.Check1()->click();
    EXPECT_EQ(w.box("txt姓名")->text(), u8("王五"));
    EXPECT_EQ(w.box("txt身份证号")->text(), u8("110101199007010022"));

    // Without the parameter, or for an outpatient, the box stays hidden.
    frmIdentifyMORQD outpatient;
    outpatient.open(0, gintInsure, 1005);
    EXPECT_TRUE(outpatient.Check1()->isHidden());
}

// Choosing from the frequent list sets the window's disease at once. The discharge dialog's
// gstr病种ID waits for OK.
TEST_F(IdentifyChoicesTest, TheFrequentListAndTheChoice) {
    ruralscheme::gstr病种ID = u8("before");
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    QStringList offered;
    pick(offered, 0);
    w.listDiseases();
    // Used twice, then once (the common mark and its use count once).
    EXPECT_EQ(offered, QStringList({u8("22"), u8("21")}));
    EXPECT_EQ(w.txt诊断名称()->text(), u8("原发性高血压"));
    EXPECT_TRUE(red(w.txt诊断名称()));
    EXPECT_EQ(glng病种ID, 22);
    EXPECT_EQ(gstr慢病病种, u8("原发性高血压"));
    EXPECT_EQ(ruralscheme::gstr病种ID, u8("before"));  // set by OK only

    // Without the all-diseases box the search offers only 21. 24's short code JXLWY also starts
    // with JX, but it lacks 类别 1. 23 is of class 901.
    w.txt诊断名称()->setText(u8("jx"));
    pick(offered, -1);
    w.searchDiseases();
    EXPECT_EQ(offered, QStringList({u8("21")}));
    // Closing the popup without a pick forgets the disease chosen just before: the colour,
    // glng病种ID and gstr慢病病种 are all reset.
    EXPECT_FALSE(red(w.txt诊断名称()));
    EXPECT_EQ(glng病种ID, 0);
    EXPECT_EQ(gstr慢病病种, QString());
    EXPECT_EQ(ruralscheme::gstr病种ID, u8("before"));
}

// The box is stored for the current class; the lists stay those of 697,
// and a search over all diseases finds none of another class.
TEST_F(IdentifyChoicesTest, AllDiseasesBoxIsStoredForTheCurrentClass) {
    // Class 699 has no parameters of its own, so the all-diseases box starts unchecked.
    gintInsure = 699;
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    ASSERT_FALSE(w.Check2()->isChecked());
    w.Check2()->click();
    // The click stores 所有病种=1 under 699 only.
    EXPECT_EQ(GetInsurePara(u8("所有病种"), QString(), 699), u8("1"));
    EXPECT_EQ(GetInsurePara(u8("所有病种"), QString(), 697), QString());
    QStringList offered;
    w.txt诊断名称()->setText(u8("jx"));
    pick(offered, 1);
    w.searchDiseases();
    // With the box checked, the jx search offers 24 as well as 21; row 1, which is 24, is taken.
    // 23 of class 901 still does not appear.
    EXPECT_EQ(offered, QStringList({u8("21"), u8("24")}));
    EXPECT_EQ(glng病种ID, 24);
    w.Check2()->click();
    EXPECT_EQ(GetInsurePara(u8("所有病种"), QString(), 699), QString());
    pick(offered, -1);
    w.listDiseases();
    // Unchecked again, the frequent list is still 22, 21, counted from class 697's settlements
    // although the class is 699.
    EXPECT_EQ(offered, QStringList({u8("22"), u8("21")}));
}

TEST_F(IdentifyChoicesTest, KeysAndScreenshot) {
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    w.txt输入姓名()->setFocus();
    // The focused box gets a light blue background, which goes back to white when focus leaves.
    EXPECT_EQ(w.txt输入姓名()->palette().color(QPalette::Base), QColor(0xD7, 0xEB, 0xFF));
    w.txt输入姓名()->setText(u8("王五"));
    QTest::keyClick(w.txt输入姓名(), Qt::Key_Return);
    EXPECT_TRUE(w.txt输入医疗证号()->hasFocus());
    EXPECT_EQ(w.txt输入姓名()->palette().color(QPalette::Base), QColor(Qt::white));
    QTest::keyClicks(w.txt输入医疗证号(), u8("K1003"));
    const std::size_t before = rural.journal().size();
    QTest::keyClick(w.txt输入医疗证号(), Qt::Key_Return);
    // Return in the certificate box sends exactly one query to the service.
    EXPECT_EQ(rural.journal().size(), before + 1);
    EXPECT_EQ(w.box("txt个人编号")->text(), u8("YB1003"));
    // A single match moves focus to OK. Choosing a disease from the list afterwards leaves it
    // there.
    EXPECT_TRUE(w.cmdOK()->hasFocus());
    QStringList offered;
    pick(offered, 0);
    w.listDiseases();
    EXPECT_TRUE(w.cmdOK()->hasFocus());
    // A backspace in the diagnosis forgets the chosen disease.
    w.txt诊断名称()->setFocus();
    QTest::keyClick(w.txt诊断名称(), Qt::Key_Backspace);
    EXPECT_EQ(glng病种ID, 0);
    EXPECT_FALSE(red(w.txt诊断名称()));
    w.txt诊断名称()->setText(u8("原发性高血压"));
    saveScreenshot(&w, QStringLiteral("frmIdentifyMORQD"));
    // Esc cancels.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    // Esc closes the window without an identity.
    EXPECT_TRUE(w.identity().isEmpty());
}

// The identity window and the discharge dialog share one disease, its ID
// and its name together: a disease chosen in the identity window and then
// cancelled leaves the discharge dialog's choice whole; one confirmed
// replaces it whole.
TEST_F(IdentifyChoicesTest, TheDischargeDialogAlwaysWritesOneDisease) {
    // Adds disease 3 with short code XTNB, and one empty scheme row for stay 1 of 1002, which the
    // discharge dialog writes to.
    db->execScript(u8("INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES (3, 697, 'E11.9', '2型糖尿病', 'XTNB');\n"
                      "DELETE FROM 农合基本信息; INSERT INTO 农合基本信息 (病人ID, 主页ID) VALUES (1002, 1);"));
    struct Case { const char* what; bool confirmed; const char* preset; const char* written; };
    const Case cases[] = {{"cancelled", false, "2型糖尿病", "0|3|2型糖尿病"},
                          {"confirmed", true, "原发性高血压", "0|22|原发性高血压"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ruralscheme::gstr病种ID.clear();
        ruralscheme::gstr诊断.clear();
        {
            frm出院类别 d;
            d.病人ID = u8("1002");
            d.主页id = u8("1");
            d.load();
            d.show();
            QTest::mouseClick(d.Text1(), Qt::LeftButton);
            QTest::keyClicks(d.Text1(), u8("xtnb"));
            QTest::keyClick(d.Text1(), Qt::Key_Return);
            QTest::mouseClick(d.findChild<QPushButton*>(u8("cmdOK")), Qt::LeftButton);
        }
        EXPECT_EQ(rows(u8("SELECT 备用字段2 FROM 农合基本信息")), QStringList({u8("0|3|2型糖尿病")}));

        frmIdentifyMORQD w;
        w.open(2, gintInsure, 0);
        w.show();
        w.query(u8("王五"), u8("K1003"));
        QStringList offered;
        pick(offered, 0);
        // cmd病种 opens the frequent list, and pick takes its first row, 22 (原发性高血压).
        QTest::mouseClick(w.findChild<QPushButton*>(u8("cmd病种")), Qt::LeftButton);
        ASSERT_EQ(w.txt诊断名称()->text(), u8("原发性高血压"));
        if (c.confirmed) {
            QTest::mouseClick(w.cmdOK(), Qt::LeftButton);
            ASSERT_FALSE(w.identity().isEmpty()) << ui->prompts().join(u'|').toStdString();
        } else {
            QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Escape);
        }
        EXPECT_FALSE(w.isVisible());

        frm出院类别 d;
        d.病人ID = u8("1002");
        d.主页id = u8("1");
        d.load();
        d.show();
        // Cancelled, the dialog's preset is still disease 3 with its name. Confirmed, ID 22 and
        // 原发性高血压 replace both, never one without the other.
        EXPECT_EQ(d.Text1()->text(), u8(c.preset));
        auto* ok = d.findChild<QPushButton*>(u8("cmdOK"));
        ok->setFocus();
        // Return on the focused OK writes the preset as it is, without any retyping.
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(rows(u8("SELECT 备用字段2 FROM 农合基本信息")), QStringList({u8(c.written)}));
    }
}

// A label's access key is shown underlined (the label has a buddy, so Qt
// draws no "&") and moves the focus to the box it labels, typing nothing.
TEST_F(IdentifyChoicesTest, LabelAccessKeysReachTheirBoxes) {
    frmIdentifyMORQD w;
    w.open(0, gintInsure, 0);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->text().contains(u'&')) {
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
    struct Case { Qt::Key key; QLineEdit* from; QLineEdit* to; };
    // Alt+D reaches the certificate box, from the name box and from the diagnosis. Alt+N reaches
    // the name box.
    const Case cases[] = {{Qt::Key_D, w.txt输入姓名(), w.txt输入医疗证号()},
                          {Qt::Key_N, w.txt输入医疗证号(), w.txt输入姓名()},
                          {Qt::Key_D, w.txt诊断名称(), w.txt输入医疗证号()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to->objectName().toStdString());
        QTest::mouseClick(c.from, Qt::LeftButton);
        ASSERT_TRUE(c.from->hasFocus());
        const QString before = c.from->text();
        QTest::keyClick(c.from, c.key, Qt::AltModifier);
        EXPECT_TRUE(c.to->hasFocus());
        // The access key must type nothing into either box: both texts are compared before and
        // after.
        EXPECT_EQ(c.from->text(), before);
        EXPECT_EQ(c.to->text(), QString());
    }
}

// bindcb fills the combo from the recordset's current row to its end. The one moveNext skips J00
// (ID 21), so only 22 and 24 appear, as 编码--名称. The old item is gone, and the recordset is left at
// eof.
TEST_F(IdentifyChoicesTest, BindcbListsTheRemainingRows) {
    QComboBox cb;
    cb.addItem(u8("old"));
    RecordsetPtr rs = db->openRecordset(u8("SELECT 编码, 名称 FROM 保险病种 WHERE 险类 = 697 ORDER BY ID"));
    rs->moveNext();
    frmIdentifyMORQD::bindcb(&cb, rs);
    QStringList items;
    for (int i = 0; i < cb.count(); ++i) items << cb.itemText(i);
    EXPECT_EQ(items, QStringList({u8("I10--原发性高血压"), u8("K35--急性阑尾炎")}));
    EXPECT_TRUE(rs->eof());
}

}  // namespace
}  // namespace kv::test
