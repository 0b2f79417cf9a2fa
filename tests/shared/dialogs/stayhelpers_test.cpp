/*
 * Tests four stay and record helpers against a seeded database and a scripted UI: 撤为普通病人 reverts
 * one insured stay of an inpatient number to an ordinary stay, Clear病案险类 clears a single stay,
 * Get规格剂型 looks up a drug's dosage form and strength, and Update农合信息 writes the rural record's
 * spare fields. SetUp seeds four patients whose stays are all insured. ordinary() reads back which
 * stays have since become ordinary. ui->shown() records every message and dialog displayed.
 * choose() must be called before the helper under test, because it registers the answer the
 * frmChoiceTimes chooser will get when it opens.
 */
#include "shared/dialogs/stayhelpers.h"

#include <QComboBox>
#include <QPushButton>

#include "dialog_fixture.h"
#include "shared/dialogs/frmChoiceTimes.h"

using namespace kv;
using kv::dialogs::frmChoiceTimes;

namespace {

class StayHelpersTest : public kv::test::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Patient 1 (住院号 5001) has three insured stays; patients 2 and 3
        // share 住院号 5002 with stays 1 and 2, 3.
        addPatient(1, 5001, {1, 2, 3});
        addPatient(2, 5002, {1});
        addPatient(3, 5002, {2, 3});
        // Patient 4 is the only holder of 5004 and has a single stay, so reverting that number
        // needs no chooser.
        addPatient(4, 5004, {1});
    }
    void addPatient(int id, int number, std::initializer_list<int> stays) {
        exec("INSERT INTO 病人信息 (病人ID,住院号,姓名) VALUES (?,?,?)",
             {id, number, QStringLiteral("病人%1").arg(id)});
        // Every seeded stay is insured (险类 697, 医保病人), so ordinary() starts out empty and lists
        // only stays a test changed.
        for (int s : stays)
            exec("INSERT INTO 病案主页 (病人ID,主页ID,险类,病人类型) VALUES (?,?,697,'医保病人')", {id, s});
    }
    // "patient/stay" of every stay turned ordinary, in order.
    QStringList ordinary() {
        // Ordering by patient and then stay makes the list directly comparable to the expected
        // QStringList, for example {"1/2", "3/3"}.
        RecordsetPtr rs = db->queryNative(
            "SELECT 病人ID,主页ID FROM 病案主页 WHERE 险类 IS NULL AND 病人类型='普通病人' ORDER BY 1,2");
        QStringList out;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            out << rs->value(0).toText() + u'/' + rs->value(1).toText();
        return out;
    }
    // Answers the chooser by picking the entry with that text.
    void choose(const QString& entry) {
        ui->dialog("frmChoiceTimes", [entry](QDialog& d) {
            auto& dlg = kv::test::shown<frmChoiceTimes>(d);
            // An empty entry cancels the chooser through Command2. The cases show the helper then
            // returns false and changes nothing.
            if (entry.isEmpty()) {
                QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
            } else {
                const int i = dlg.cmb()->findText(entry);
                // A missing entry is reported, but the handler still goes on with index -1.
                EXPECT_GE(i, 0) << entry.toStdString();
                dlg.cmb()->setCurrentIndex(i);
                QTest::mouseClick(dlg.Command1(), Qt::LeftButton);
            }
            // The dialog's result code becomes the outcome the helper sees from the chooser.
            return dlg.result();
        });
    }
};

}  // namespace

TEST_F(StayHelpersTest, UnknownInpatientNumberIsReported) {
    // A number with an apostrophe and an empty number are reported exactly like an unknown one.
    for (const char* number : {"9999", "1'2", ""}) {
        // Clearing the record per iteration lets each number be checked for exactly one
        // Information box.
        ui->clear();
        EXPECT_FALSE(撤为普通病人(QString::fromUtf8(number))) << number;
        ASSERT_EQ(ui->shown().size(), 1u) << number;
        EXPECT_EQ(ui->shown()[0].message.prompt, QStringLiteral("无法找到病人有效登记记录，无法撤销!?"));
        EXPECT_EQ(ui->shown()[0].message.title, QStringLiteral("提示"));
        EXPECT_EQ(ui->shown()[0].message.icon(), ui::Icon::Information);
    }
    EXPECT_TRUE(ordinary().isEmpty());
}

TEST_F(StayHelpersTest, OneStayIsRevertedWithoutQuestion) {
    // With a single stay the helper asks nothing, shows nothing and reverts 4/1 directly.
    EXPECT_TRUE(撤为普通病人("5004"));
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_EQ(ordinary(), QStringList{"4/1"});
}

TEST_F(StayHelpersTest, SeveralStaysRevertExactlyTheChosenOne) {
    const struct {
        const char* number;
        const char* entry;
        bool result;
        QStringList after;
    } cases[] = {
        {"5001", "", false, {}},
        {"5001", "第2次", true, {"1/2"}},
        // Two patients with one number: the chosen stay of its own patient.
        {"5002", "第3次", true, {"1/2", "3/3"}},
    };
    // The cases share one database, so their effects accumulate. After 5001/第2次, stay 1/2 stays
    // ordinary, and the 5002 case therefore expects {"1/2", "3/3"}. In that case 第3次 exists only
    // for patient 3, so patient 2's stay 1 is left alone.
    for (const auto& c : cases) {
        choose(QString::fromUtf8(c.entry));
        EXPECT_EQ(撤为普通病人(QString::fromUtf8(c.number)), c.result) << c.number << c.entry;
        EXPECT_EQ(ordinary(), c.after) << c.number << c.entry;
        // shown() is never cleared here, so back() checks the dialog of the current case.
        ASSERT_FALSE(ui->shown().empty());
        EXPECT_EQ(ui->shown().back().dialogName, QStringLiteral("frmChoiceTimes"));
    }
}

TEST_F(StayHelpersTest, ChooserListsEveryStayOfTheNumber) {
    ui->dialog("frmChoiceTimes", [](QDialog& d) {
        auto& dlg = kv::test::shown<frmChoiceTimes>(d);
        QStringList entries;
        for (int i = 0; i < dlg.cmb()->count(); ++i) entries << dlg.cmb()->itemText(i);
        // The entries are sorted so that the order in which the chooser lists the stays does not
        // matter.
        entries.sort();
        EXPECT_EQ(entries, (QStringList{"第1次", "第2次", "第3次"}));
        QTest::mouseClick(dlg.Command2(), Qt::LeftButton);
        return dlg.result();
    });
    EXPECT_FALSE(撤为普通病人("5001"));
}

TEST_F(StayHelpersTest, ErrorsAreShownAndGiveFalse) {
    // Without the stay table the helper's query fails. The failure comes back as one OK-only
    // message with the prefix, not as an exception.
    exec("DROP TABLE 病案主页");
    EXPECT_FALSE(撤为普通病人("5001"));
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_TRUE(ui->shown()[0].message.prompt.startsWith(QStringLiteral("撤为普通病人错误:")));
    EXPECT_EQ(ui->shown()[0].message.style, ui::vbOKOnly);
}

TEST_F(StayHelpersTest, ClearChangesOnlyThatStay) {
    EXPECT_TRUE(Clear病案险类(1, 3));
    EXPECT_EQ(ordinary(), QStringList{"1/3"});
    // A stay that does not exist still reports success and leaves every row as it was.
    EXPECT_TRUE(Clear病案险类(77, 1));  // no such stay: still true
    EXPECT_EQ(ordinary(), QStringList{"1/3"});
}

TEST_F(StayHelpersTest, StrengthAndDosageForm) {
    exec(
        "INSERT INTO 收费项目目录 (ID,类别,名称) VALUES "
        "(10,'5','甲药'),(11,'5','乙药'),(12,'5','丙药'),(13,'Z','检查')");
    // The doubled quote is SQL escaping, so the stored form is 胶'囊剂.
    exec("INSERT INTO 药品特性 (药名ID,药品剂型) VALUES (100,'片剂'),(101,'胶''囊剂')");
    exec(
        "INSERT INTO 药品目录 (药品ID,药名ID,规格) VALUES "
        "(10,100,'0.25g*24片/盒ABCDEFGHIJ'),(11,101,'5''ml'),(12,999,NULL)");
    const struct {
        const char* id;
        const char* form;
        const char* strength;
    } cases[] = {
        {"10", "片剂", "0.25g*24片/盒ABCD"},  // 20 characters cut to 15
        {"11", "胶'囊剂", "5'ml"},            // as stored, apostrophes kept
        {"12", "", ""},                       // no properties, no strength
        {"13", "", ""},                       // not a drug
        {"99", "", ""},                       // no such item
        {"1 or 1=1", "", ""},                 // not an ID
    };
    for (const auto& c : cases) {
        // Starting from "x" and "y" shows that both outputs are overwritten, with empty text when
        // nothing is found.
        QString form = "x", strength = "y";
        Get规格剂型(QString::fromUtf8(c.id), form, strength);
        EXPECT_EQ(form, QString::fromUtf8(c.form)) << c.id;
        EXPECT_EQ(strength, QString::fromUtf8(c.strength)) << c.id;
    }
    // Even the non-numeric ID produces no message.
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(StayHelpersTest, RuralRecordSpareFields) {
    // Stay 3 is a second record of the same patient; the check after the loop shows it is never
    // touched.
    exec("INSERT INTO 农合基本信息 (病人ID,主页ID,姓名) VALUES (1,2,'甲'),(1,3,'甲')");
    const struct {
        const char* v1;
        const char* v2;
        Variant want1;
    } cases[] = {
        {"3", "0|12|肺炎", 3},
        {"NULL", "1|7|O'Brien 综合征", Variant::null()},
    };
    for (const auto& c : cases) {
        // v1 is passed as text: "3" is stored as the number 3, and "NULL" as a real null. v2 is
        // stored verbatim, apostrophe included.
        Update农合信息(1, 2, QString::fromUtf8(c.v1), QString::fromUtf8(c.v2));
        EXPECT_EQ(scalar("SELECT 备用字段1 FROM 农合基本信息 WHERE 病人ID=1 AND 主页ID=2"), c.want1) << c.v1;
        EXPECT_EQ(scalar("SELECT 备用字段2 FROM 农合基本信息 WHERE 病人ID=1 AND 主页ID=2"), Variant(c.v2));
    }
    EXPECT_EQ(scalar("SELECT 备用字段2 FROM 农合基本信息 WHERE 主页ID=3"), Variant::null());
    exec("DROP TABLE 农合基本信息");
    // Unlike 撤为普通病人, a failure here is thrown as kv::Error rather than shown.
    EXPECT_THROW(Update农合信息(1, 2, "1", "x"), kv::Error);
}
