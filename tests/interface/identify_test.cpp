// Identification from the insurance card: the card dialog driven headless
// against the simulated centre and the in-memory host database.
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "interface/frmIdentifyTAVRYB.h"
#include "platform/centre/centre.h"
#include "platform/ui/forms.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"
#include "road_fixture.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The scripted UI matches each handler to the dialog it should drive by this name.
const QString kDialog = QStringLiteral("frmIdentifyTAVRYB");
const QString kZhang = QStringLiteral("0101000001");  // 张三, 18-character ID, no approval
const QString kLi = QStringLiteral("0101000002");     // 李四, 15-character ID, approval 1001 糖尿病
const QString kZhao = QStringLiteral("0103000004");   // 赵六, frozen card

// Counts the birth year itself as age 1, so a person born in the previous calendar year is 2. The
// card-read expectations below use the same rule.
int age(int birthYear) { return QDate::currentDate().year() - birthYear + 1; }

class Identify : public test::RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
    }

    // Later reads in the simulated centre return this card number, or none for "none".
    void putCard(const QString& number) { centre::simulatorControl({QStringLiteral("card"), number}); }

    // Identify with the dialog handled by `operate`; the handler's dialog
    // result is what the dialog gives back.
    QString identify(std::uint8_t type, std::int32_t& patient, std::function<void(frmIdentifyTAVRYB&)> operate) {
        // The handler is queued for the next dialog with this name. It returns the result that
        // operate left behind, so a test that only clicks 退出 yields a rejected dialog.
        ui->dialog(kDialog, [operate](QDialog& d) {
            auto& dlg = dynamic_cast<frmIdentifyTAVRYB&>(d);
            operate(dlg);
            return dlg.result();
        });
        std::int16_t insure = 697;
        QString advance = QStringLiteral("adv");
        // The advance argument starts as "adv" and must come back unchanged. All answers queued
        // with ui->answer must also have been asked for.
        const QString identity = cls.Identify(type, patient, insure, advance);
        EXPECT_EQ(advance, QStringLiteral("adv"));
        EXPECT_TRUE(ui->allAnswersUsed());
        return identity;
    }

    // Reads the card, picks the visit type, approves for 3, confirms.
    static void readPickConfirm(frmIdentifyTAVRYB& dlg, QChar type) {
        dlg.Com_读卡()->click();
        QComboBox* types = dlg.Comb_就诊类型();
        // Chooses each item whose first character equals type. For example, '2' picks "2-普通门诊" in
        // the list for type 0.
        for (int i = 0; i < types->count(); ++i)
            if (types->itemText(i).front() == type) dlg.chooseVisitType(i);
        // Only a type-3 visit asks the centre for approval, which 确定 needs for a chronic visit.
        if (type == u'3') dlg.Com_慢病()->click();
        dlg.Com_确定()->click();
        // Closes the dialog through 退出 when 确定 left it open, so exec returns in either case.
        if (dlg.result() != QDialog::Accepted) dlg.Com_退出()->click();
    }


};

TEST_F(Identify, VisitTypeListsFollowTheCallersType) {
    struct Case {
        int bytType;
        QStringList items;
    };
    // Types 0, 1, 2 and 3 each get their own visit-type list. 7 gets an empty list, and its
    // current text is then empty too.
    const Case cases[] = {
        {0, {QStringLiteral("2-普通门诊"), QStringLiteral("3-慢病门诊")}},
        {1, {QStringLiteral("4-普通住院")}},
        {2, {QStringLiteral("2-普通门诊"), QStringLiteral("3-慢病门诊"), QStringLiteral("4-普通住院")}},
        {3, {QStringLiteral("1-门诊挂号")}},
        {7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytType);
        QStringList items;
        QString text, sex, title;
        QStringList sexes;
        bool confirmEnabled = true;
        // Before any card is read, every list shows its first item, the sex list defaults to 男,
        // and 确定 is disabled.
        ui->dialog(kDialog, [&](QDialog& d) {
            auto& dlg = dynamic_cast<frmIdentifyTAVRYB&>(d);
            for (int i = 0; i < dlg.Comb_就诊类型()->count(); ++i) items << dlg.Comb_就诊类型()->itemText(i);
            for (int i = 0; i < dlg.Comb_性别()->count(); ++i) sexes << dlg.Comb_性别()->itemText(i);
            text = dlg.Comb_就诊类型()->currentText();
            sex = dlg.Comb_性别()->currentText();
            title = dlg.windowTitle();
            confirmEnabled = dlg.Com_确定()->isEnabled();
            EXPECT_TRUE(ui::Forms::loaded().contains(&dlg));
            dlg.Com_退出()->click();
            return dlg.result();
        });
        // The dialog itself, so that type 3 (never opened by Identify) is seen too.
        std::int32_t patient = 1003;
        // GetIdentify is called directly because Identify answers type 3 without opening the
        // dialog. Leaving through 退出 returns an empty string and leaves the patient ID at 1003.
        EXPECT_EQ(frmIdentifyTAVRYB::GetIdentify(std::uint8_t(c.bytType), 697, patient), QString());
        EXPECT_EQ(patient, 1003);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(text, c.items.isEmpty() ? QString() : c.items.first());
        EXPECT_EQ(sexes, (QStringList{QStringLiteral("男"), QStringLiteral("女")}));
        EXPECT_EQ(sex, QStringLiteral("男"));
        EXPECT_EQ(title, QStringLiteral("医保卡读取"));
        EXPECT_FALSE(confirmEnabled);
    }
    // Each dialog is in Forms::loaded() while it runs and is gone after it returns, so none is
    // left over.
    EXPECT_EQ(ui::Forms::count(), 0);  // unloaded after each run
}

TEST_F(Identify, TypeThreeAnswersAtOnceAndLeavingKeepsEverything) {
    gintInsure = 901;
    std::int32_t patient = 1003;
    std::int16_t insure = 697;
    QString advance;
    EXPECT_EQ(cls.Identify(std::uint8_t(3), patient, insure, advance), QString());
    EXPECT_EQ(patient, 1003);
    EXPECT_EQ(gintInsure, 901);
    EXPECT_TRUE(ui->shown().empty());

    // Leaving after a card read: no filing, the host's patient ID comes back.
    const long patients = count(QStringLiteral("select count(*) from 病人信息"));
    // A type-0 identification that reads the card and then leaves returns nothing. It keeps the
    // host's patient 1003, files no 病人信息 row, yet sets gintInsure to 697.
    EXPECT_EQ(identify(0, patient, [](frmIdentifyTAVRYB& dlg) {
                  dlg.Com_读卡()->click();
                  dlg.Com_退出()->click();
              }),
              QString());
    EXPECT_EQ(patient, 1003);
    EXPECT_EQ(gintInsure, 697);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 病人信息")), patients);
}

TEST_F(Identify, CardReadFillsTheFieldsBirthDateAndAge) {
    struct Case {
        QString card;
        bool buffer;  // the library ends each output with a zero character
        QStringList labels;  // 个人编号, 姓名, 人员类别, 账户余额, 行政区域
        QString idCard, unit, birth, age;
    };
    // The buffer flag only changes how the simulated library ends its output. Both runs must show
    // the same fields.
    const Case cases[] = {
        {kZhang, false,
         {kZhang, QStringLiteral("张三"), QStringLiteral("在职"), QStringLiteral("1200"), QStringLiteral("岚屿市滨海区")},
         QStringLiteral("350203198005120014"), QStringLiteral("岚屿市机械厂(0101)"), QStringLiteral("1980-05-12"),
         QString::number(age(1980))},
        {kZhang, true,
         {kZhang, QStringLiteral("张三"), QStringLiteral("在职"), QStringLiteral("1200"), QStringLiteral("岚屿市滨海区")},
         QStringLiteral("350203198005120014"), QStringLiteral("岚屿市机械厂(0101)"), QStringLiteral("1980-05-12"),
         QString::number(age(1980))},
        // The old 15-character number: the year is 19YY, the birth date stays empty.
        {kLi, false,
         {kLi, QStringLiteral("李四"), QStringLiteral("退休"), QStringLiteral("800.5"), QStringLiteral("岚屿市滨海区")},
         QStringLiteral("350203550312002"), QStringLiteral("岚屿市机械厂(0101)"), QString(), QString::number(age(1955))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card.toStdString() + (c.buffer ? " buffer" : ""));
        putCard(c.card);
        centre::simulatorControl({QStringLiteral("buffer"), c.buffer ? QStringLiteral("on") : QStringLiteral("off")});
        std::int32_t patient = 0;
        // A good read fills the labels and text boxes and enables 确定. 退出 then leaves without
        // filing, and no box may have been shown.
        identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
            dlg.Com_读卡()->click();
            const QStringList labels{dlg.Lab个人编号()->text().trimmed(), dlg.Lab病人姓名()->text().trimmed(),
                                     dlg.Lab人员类别()->text().trimmed(), dlg.Lab账户余额()->text().trimmed(),
                                     dlg.Lab行政区域()->text().trimmed()};
            EXPECT_EQ(labels, c.labels);
            EXPECT_EQ(dlg.Txt身份证号()->text(), c.idCard);
            EXPECT_EQ(dlg.Txt单位名称()->text(), c.unit);
            EXPECT_EQ(dlg.TXT出生年月()->text(), c.birth);
            EXPECT_EQ(dlg.Txt年龄()->text(), c.age);
            EXPECT_TRUE(dlg.Com_确定()->isEnabled());
            dlg.Com_退出()->click();
        });
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    }
}

TEST_F(Identify, BirthFromIdentityCardNumbers) {
    // An 18-character number gives its year from characters 6 to 9: "1980". A 15-character number
    // has only two year digits, so "55" gives 1955.
    EXPECT_EQ(frmIdentifyTAVRYB::BirthYearOf(QStringLiteral("350203198005120014")), 1980);
    EXPECT_EQ(frmIdentifyTAVRYB::BirthYearOf(QStringLiteral("350203550312002")), 1955);
    // A number of any other length gives year 0.
    EXPECT_EQ(frmIdentifyTAVRYB::BirthYearOf(QStringLiteral("12345")), 0);
    // A trailing X does not prevent the date being read from an 18-character number. A
    // 15-character number gives no date at all.
    EXPECT_EQ(frmIdentifyTAVRYB::BirthDateOf(QStringLiteral("35020319800512001X")), QStringLiteral("1980-05-12"));
    EXPECT_EQ(frmIdentifyTAVRYB::BirthDateOf(QStringLiteral("350203550312002")), QString());
    // Letters where the year digits should be raise Error rather than giving 0.
    EXPECT_THROW(frmIdentifyTAVRYB::BirthYearOf(QStringLiteral("350203ABCD05120014")), Error);
}

TEST_F(Identify, RefusedOrFailedReadsKeepConfirmDisabled) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString prompt;  // the box shown for the second read
        int style;
    };
    const Case cases[] = {
        {"no card", [this] { putCard(QStringLiteral("none")); }, QStringLiteral("读卡器中没有医保卡"), ui::vbOKOnly},
        {"frozen card", [this] { putCard(kZhao); }, QStringLiteral("该卡已冻结，不能办理医保业务"), ui::vbOKOnly},
        {"status no number",
         [] { centre::simulatorControl({QStringLiteral("fail"), QStringLiteral("of_readcardinf"), QStringLiteral("badstatus")}); },
         QStringLiteral("类型不匹配"), ui::vbCritical},
        {"short reply",
         [] { centre::simulatorControl({QStringLiteral("fail"), QStringLiteral("of_readcardinf"), QStringLiteral("short")}); },
         QStringLiteral("医保卡读取失败：读卡返回的数据应为7个字段，实际为3个"), ui::vbCritical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Failures set up for the previous case are cleared first, so each case starts from one
        // good read of 张三.
        centre::simulatorControl({QStringLiteral("clear")});
        putCard(kZhang);
        ui->clear();
        std::int32_t patient = 0;
        bool enabledAfterGoodRead = false, enabledAfterBadRead = true, enabledAfterChoice = true;
        const QString identity = identify(2, patient, [&](frmIdentifyTAVRYB& dlg) {
            dlg.Com_读卡()->click();
            enabledAfterGoodRead = dlg.Com_确定()->isEnabled();
            // The first read succeeded and enabled 确定. arrange now makes the second read fail,
            // which must disable 确定 again.
            c.arrange();
            dlg.Com_读卡()->click();
            enabledAfterBadRead = dlg.Com_确定()->isEnabled();
            dlg.chooseVisitType(0);  // choosing a type does not offer 确定 without a card
            enabledAfterChoice = dlg.Com_确定()->isEnabled();
            // Clicking the disabled 确定 does nothing, so 退出 ends the dialog with an empty identity
            // and patient 0.
            dlg.Com_确定()->click();
            dlg.Com_退出()->click();
        });
        EXPECT_TRUE(enabledAfterGoodRead);
        EXPECT_FALSE(enabledAfterBadRead);
        EXPECT_FALSE(enabledAfterChoice);
        EXPECT_EQ(identity, QString());
        EXPECT_EQ(patient, 0);
        ASSERT_EQ(ui->prompts().size(), 1);
        EXPECT_TRUE(ui->prompts()[0].trimmed().startsWith(c.prompt)) << ui->prompts()[0].toStdString();
        const auto& shown = ui->shown().front();
        // Boxes with only an OK button have an empty title. Critical boxes are titled with
        // gstrSysName.
        EXPECT_EQ(shown.message.style, c.style);
        EXPECT_EQ(shown.message.title, c.style == ui::vbOKOnly ? QString() : gstrSysName);
    }
}

TEST_F(Identify, ApprovalFillsTheChronicDiseaseAndOffersConfirm) {
    putCard(kLi);
    std::int32_t patient = 0;
    QString approval;
    bool beforeApproval = true, afterApproval = false;
    const QString identity = identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        // The dialog still shows the first visit type, so approval is refused. That prompt is the
        // only box the test expects.
        dlg.Com_慢病()->click();  // still 2-普通门诊: refused with a message
        dlg.chooseVisitType(1);
        // With the chronic type chosen, 确定 stays disabled until the approval has been fetched.
        beforeApproval = dlg.Com_确定()->isEnabled();
        dlg.Com_慢病()->click();
        afterApproval = dlg.Com_确定()->isEnabled();
        approval = dlg.Txt慢病病种()->text();
        // The approval request uses transaction type "3" and, as input, the card number and the
        // operator's name joined by '|'.
        EXPECT_EQ(gstr交易类型, QStringLiteral("3"));
        EXPECT_EQ(gstr入参, kLi + u'|' + gUserInfo.姓名);
        dlg.Com_确定()->click();
    });
    EXPECT_EQ(ui->prompts(), QStringList{QStringLiteral("病人当前就诊类型不为慢病，请重新选择")});
    EXPECT_FALSE(beforeApproval);
    EXPECT_TRUE(afterApproval);
    // The approval text is '|'-separated: field 0 is the card number, field 3 the disease code
    // 1001 and field 4 its name. Confirming stores code and name as gstr慢病病种.
    const QStringList fields = approval.split(u'|');
    ASSERT_GE(fields.size(), 5);
    EXPECT_EQ(fields[0], kLi);
    EXPECT_EQ(fields[3], QStringLiteral("1001"));
    EXPECT_EQ(fields[4].trimmed(), QStringLiteral("糖尿病"));
    EXPECT_EQ(identity.split(u';').value(8), QString::number(patient));
    EXPECT_EQ(gint就诊类型, 3);
    EXPECT_EQ(gstr慢病病种.trimmed(), QStringLiteral("1001|糖尿病"));
}

TEST_F(Identify, RefusedApprovalShowsNothingAndKeepsConfirmDisabled) {
    putCard(kZhang);  // no approval at the centre
    std::int32_t patient = 0;
    bool enabled = true;
    QString approval;
    identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        dlg.chooseVisitType(1);
        dlg.Com_慢病()->click();
        enabled = dlg.Com_确定()->isEnabled();
        approval = dlg.Txt慢病病种()->text();
        dlg.Com_退出()->click();
    });
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(ui->prompts().isEmpty());
    // 张三 has no approval, so the text box holds the centre's blank output unchanged, no box is
    // shown, and 确定 stays disabled.
    EXPECT_EQ(approval, centre::blankOutput());  // the data output as it came back
}

// After 读卡 the focus is on 确定, which is not the default button: Enter
// there confirms, as a keyboard operator expects.
TEST_F(Identify, EnterOnTheFocusedConfirmAfterTheCardReadConfirms) {
    putCard(kZhang);
    std::int32_t patient = 0;
    const QString identity = identify(0, patient, [](frmIdentifyTAVRYB& dlg) {
        // The dialog is actually shown and exposed, so that focus and key events behave as they do
        // for an operator.
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTest::mouseClick(dlg.Com_读卡(), Qt::LeftButton);
        // A successful read moves focus to 确定, so Return goes to that button.
        ASSERT_EQ(dlg.focusWidget(), dlg.Com_确定());
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.isVisible());
    });
    EXPECT_GT(patient, 0);
    EXPECT_EQ(identity.section(u';', 1, 1), kZhang);
}

TEST_F(Identify, ConfirmReturnsTheIdentityStringAndFilesThePatient) {
    putCard(kZhang);
    std::int32_t patient = 0;
    const QString identity = identify(0, patient, [](frmIdentifyTAVRYB& dlg) {
        // 女 is chosen before the read. The expected identity keeps 女, so the read does not reset
        // the sex.
        dlg.Comb_性别()->setCurrentText(QStringLiteral("女"));
        readPickConfirm(dlg, u'2');
    });
    ASSERT_GT(patient, 0);
    // The identity string has 24 ';'-separated fields. Only those set below carry values; the rest
    // stay empty.
    QStringList expected;
    for (int i = 0; i < 24; ++i) expected << QString();
    expected[1] = kZhang;
    expected[3] = QStringLiteral("张三");
    expected[4] = QStringLiteral("女");
    expected[5] = QStringLiteral("1980-05-12");
    expected[6] = QStringLiteral("350203198005120014");
    expected[7] = QStringLiteral("岚屿市机械厂(0101)");
    expected[8] = QString::number(patient);
    // Fields 9, 13 and 20 hold "0" for this card.
    expected[9] = expected[13] = expected[20] = QStringLiteral("0");
    expected[11] = QStringLiteral("在职");
    expected[17] = QString::number(age(1980));
    EXPECT_EQ(identity, expected.join(u';'));
    EXPECT_EQ(gint就诊类型, 2);
    EXPECT_EQ(gintInsure, 697);

    // The filing writes both 病人信息 and a 保险帐户 row for class 697 under the card number. Its 单位编码
    // "0101" matches the parenthesised part of the unit name.
    RecordsetPtr rs = db->openRecordset(
        QStringLiteral("select A.姓名,A.性别,A.身份证号,A.工作单位,B.单位编码,B.人员身份 from 病人信息 A,保险帐户 B "
                       "where A.病人ID=B.病人ID and B.险类=697 and B.医保号='0101000001' and A.病人ID=%1")
            .arg(patient));
    ASSERT_EQ(rs->recordCount(), 1);
    rs->moveFirst();
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("张三"));
    EXPECT_EQ(rs->value(1).toText(), QStringLiteral("女"));
    EXPECT_EQ(rs->value(2).toText(), QStringLiteral("350203198005120014"));
    EXPECT_EQ(rs->value(4).toText(), QStringLiteral("0101"));

    // The card string handed to the filing is the identity string without field 8.
    QStringList card = expected;
    // Removing field 8 leaves 23 fields, which is what CardStringOf must produce from the full 24.
    card.removeAt(8);
    EXPECT_EQ(CardStringOf(expected), card.join(u';'));
}

// Filing a known patient from the card leaves the balance the host holds:
// the card's figures reach their own columns, none of them the balance.
TEST_F(Identify, FilingKeepsTheStoredBalance) {
    // Patient 1001 is linked to 张三's card number first, so the filing finds that patient instead
    // of creating a new one.
    db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"));
    const QString before =
        scalar(QStringLiteral("SELECT 帐户余额 FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697")).toText();
    putCard(kZhang);
    std::int32_t patient = 0;
    ASSERT_FALSE(identify(0, patient, [](frmIdentifyTAVRYB& dlg) { readPickConfirm(dlg, u'2'); }).isEmpty());
    EXPECT_EQ(patient, 1001);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 帐户余额 FROM 保险帐户 WHERE 病人ID=1001 AND 险类=697")).toText(), before);
    // The stored balance is 860.5, while the card shows 1200 for 张三. Equal values before and after
    // prove the card's figure was not written over it.
    EXPECT_EQ(before, QStringLiteral("860.5"));
}

// Card data holding the identity string's separator: every field reaches
// its own column of the identity string and of the filed patient (a ";"
// travels as "；").
TEST_F(Identify, CardDataNeverShiftsAField) {
    struct Case {
        const char* card;   // the name as the centre holds it ("\\0": a zero character)
        QString filed;      // the name in the identity string and in 病人信息
    };
    const Case cases[] = {
        {"张;三", QStringLiteral("张；三")},
        {"王;五;六", QStringLiteral("王；五；六")},
    };
    // After the first case, 李四 is already filed under the previous name. The next filing therefore
    // asks about the name mismatch, and the queued Yes answers that question.
    bool filedBefore = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        centre::simulatorControl({QStringLiteral("name"), kLi, QString::fromUtf8(c.card)});
        putCard(kLi);
        // The same person filed before under the previous name: the filing asks.
        if (filedBefore) ui->answer(ui::vbYes, QStringLiteral("与刷卡得到的姓名 %1 不符").arg(c.filed));
        filedBefore = true;
        std::int32_t patient = 0;
        const QString identity = identify(0, patient, [](frmIdentifyTAVRYB& dlg) { readPickConfirm(dlg, u'2'); });
        ASSERT_GT(patient, 0);
        const QStringList f = identity.split(u';');
        // 24 fields, as for any card, show that the ';' in the name split nothing.
        ASSERT_EQ(f.size(), 24) << identity.toStdString();
        EXPECT_EQ(f[1], kLi);
        EXPECT_EQ(f[3], c.filed);
        EXPECT_EQ(f[4], QStringLiteral("男"));
        EXPECT_EQ(f[8], QString::number(patient));
        EXPECT_EQ(f[11], QStringLiteral("退休"));
        RecordsetPtr rs = db->openRecordset(
            QStringLiteral("select A.姓名,A.性别,B.医保号 from 病人信息 A,保险帐户 B "
                           "where A.病人ID=B.病人ID and B.险类=697 and A.病人ID=%1")
                .arg(patient));
        ASSERT_EQ(rs->recordCount(), 1);
        rs->moveFirst();
        EXPECT_EQ(rs->value(0).toText(), c.filed);
        EXPECT_EQ(rs->value(1).toText(), QStringLiteral("男"));
        EXPECT_EQ(rs->value(2).toText(), kLi);
        // Clearing the UI drops the prompts of this case, so the next case's answer and checks
        // start fresh.
        ui->clear();
    }
}

// Card data whose bytes are no GBK text is refused, naming the field, and
// nothing is shown or filed: the bytes come from the centre as they are.
TEST_F(Identify, CardDataThatIsNotGbkIsRefused) {
    const struct {
        const char* field;  // counted from 0
        const char* bytes;  // hexadecimal
        const char* name;
    } cases[] = {
        {"2", "FFFE", "姓名"},
        {"2", "E4B880", "姓名"},            // "一" in UTF-8: its last byte starts no GBK character
        {"3", "80D5C5C8FD", "单位名称"},    // a stray 0x80 before GBK "张三"
        {"6", "D5C5FF", "行政区域"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each case clears the simulator and then plants the given bytes in one field of the read.
        centre::simulatorControl({QStringLiteral("clear")});
        centre::simulatorControl({QStringLiteral("fail"), QStringLiteral("of_readcardinf"), QStringLiteral("rawbytes"),
                                  QString::fromUtf8(c.field), QString::fromUtf8(c.bytes)});
        putCard(kLi);
        // The filed count is taken before the read. After a refusal it must be unchanged.
        const long filedBefore = count(QStringLiteral("select count(*) from 保险帐户 where 医保号='%1'").arg(kLi));
        ui->clear();
        std::int32_t patient = 0;
        QString shownName;
        bool confirmOffered = true;
        const QString identity = identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
            QTest::mouseClick(dlg.Com_读卡(), Qt::LeftButton);
            shownName = dlg.Lab病人姓名()->text();
            confirmOffered = dlg.Com_确定()->isEnabled();
            QTest::mouseClick(dlg.Com_确定(), Qt::LeftButton);
            // 退出 is clicked only if the dialog is still visible after the 确定 click.
            if (dlg.isVisible()) QTest::mouseClick(dlg.Com_退出(), Qt::LeftButton);
        });
        EXPECT_EQ(ui->prompts(), QStringList{QStringLiteral("医保卡读取失败：读卡返回的%1含有不是 GBK 编码的字节，"
                                                            "无法读出，没有读入任何内容。")
                                                 .arg(QString::fromUtf8(c.name))});
        EXPECT_EQ(ui->shown().front().message.style, ui::vbCritical);
        EXPECT_FALSE(confirmOffered);
        EXPECT_EQ(shownName, QString());
        EXPECT_TRUE(identity.isEmpty());
        EXPECT_EQ(patient, 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from 保险帐户 where 医保号='%1'").arg(kLi)), filedBefore);
    }
    centre::simulatorControl({QStringLiteral("clear")});
}

// The card data is read by its field count, as the centre returns it: seven
// fields (blanks and an empty field after them are no field) are filed;
// any other count, a "|" inside a field included, is refused with a box
// naming the card read, and nothing is shown or filed.
TEST_F(Identify, CardDataIsReadByItsFieldCount) {
    // Wraps the simulator's control call so the cases can pass plain string literals.
    auto control = [](std::initializer_list<const char*> words) { centre::simulatorControl(test::W(words)); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int fields;  // 7: filed
    };
    // Only the first two cases give seven fields and are filed. The others give 8, 6, 4 and 3
    // fields, which the refusal prompt must state.
    const Case cases[] = {
        {"seven fields", [] {}, 7},
        {"seven fields, a separator and blanks after them", [&] { control({"fail", "of_readcardinf", "trailing"}); }, 7},
        {"eight fields: a separator in the name", [&] { control({"name", "0101000002", "张|三"}); }, 8},
        {"six fields", [&] { control({"fail", "of_readcardinf", "short", "6"}); }, 6},
        {"cut at the buffer's 90 bytes by a long name",
         [] { centre::simulatorControl({QStringLiteral("name"), kLi, QString(30, QChar(u'张'))}); }, 4},
        {"a zero character in the name", [&] { control({"name", "0101000002", "张\\0三"}); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control({"clear"});
        // Each case first restores the name 李四, so a name set by an earlier case does not carry
        // over.
        control({"name", "0101000002", "李四"});
        putCard(kLi);
        c.arrange();
        const long filedBefore = count(QStringLiteral("select count(*) from 保险帐户 where 医保号='%1'").arg(kLi));
        ui->clear();
        std::int32_t patient = 0;
        QString shownName;
        bool confirmOffered = false;
        const QString identity = identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
            dlg.Com_读卡()->click();
            shownName = dlg.Lab病人姓名()->text();
            confirmOffered = dlg.Com_确定()->isEnabled();
            dlg.Com_确定()->click();
            if (dlg.result() != QDialog::Accepted) dlg.Com_退出()->click();
        });
        const bool filed = c.fields == 7;
        EXPECT_EQ(confirmOffered, filed);
        EXPECT_EQ(shownName, filed ? QStringLiteral("李四") : QString());
        EXPECT_EQ(identity.section(u';', 3, 3), filed ? QStringLiteral("李四") : QString());
        EXPECT_EQ(patient > 0, filed);
        // A filed case leaves exactly one 保险帐户 row for the card. A refused case leaves the count
        // as it was.
        EXPECT_EQ(count(QStringLiteral("select count(*) from 保险帐户 where 医保号='%1'").arg(kLi)), filed ? 1 : filedBefore);
        if (filed) {
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(ui->prompts().size(), 1);
        EXPECT_TRUE(ui->prompts()[0].startsWith(
            QStringLiteral("医保卡读取失败：读卡返回的数据应为7个字段，实际为%1个").arg(c.fields)))
            << ui->prompts()[0].toStdString();
        EXPECT_EQ(ui->shown().front().message.style, ui::vbCritical);
    }
}

TEST_F(Identify, InpatientIdentificationOfAKnownPatientAndApostrophesInEditedFields) {
    putCard(kZhang);
    // Type 1 is the inpatient type, whose only visit type is 4-普通住院, hence gint就诊类型 4.
    std::int32_t patient = 1001;  // the host's 张三
    const QString identity = identify(1, patient, [](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        dlg.Txt单位名称()->setText(QStringLiteral("O'Neil 工厂(0109)"));
        dlg.Com_确定()->click();
    });
    EXPECT_EQ(patient, 1001);
    EXPECT_EQ(identity.split(u';').value(8), QStringLiteral("1001"));
    EXPECT_EQ(gint就诊类型, 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 病人信息 where 病人ID=1001 and 工作单位='O''Neil 工厂(0109)'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 保险帐户 where 病人ID=1001 and 险类=697 and 医保号='0101000001'")),
              1);
}

TEST_F(Identify, PatientInHospitalIsRefused) {
    // Patient 1002 now holds 张三's card number with 当前状态 1, which the check below treats as being
    // in hospital.
    db->execNative("UPDATE 保险帐户 SET 医保号='0101000001', 当前状态=1 WHERE 病人ID=1002 AND 险类=697");
    putCard(kZhang);
    const long patients = count(QStringLiteral("select count(*) from 病人信息"));
    std::int32_t patient = 0;
    bool stayedOpen = false;
    const QString identity = identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        dlg.Com_确定()->click();
        stayedOpen = dlg.result() != QDialog::Accepted;
        dlg.Com_退出()->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(identity, QString());
    EXPECT_EQ(patient, 0);
    // gstrSQL keeps the last status query: nvl turns a NULL state into 0 before the comparison.
    EXPECT_EQ(gstrSQL, QStringLiteral("select nvl(当前状态,0) as 状态,顺序号 from 保险帐户 where 险类=697 and "
                                      "医保号='0101000001'"));
    ASSERT_EQ(ui->prompts(), QStringList{QStringLiteral("该病人已经在院，不能通过身份验证。")});
    EXPECT_EQ(ui->shown().front().message.style, ui::vbInformation);
    EXPECT_EQ(ui->shown().front().message.title, gstrSysName);
    EXPECT_EQ(count(QStringLiteral("select count(*) from 病人信息")), patients);
    // A refused identification leaves no visit type set.
    EXPECT_EQ(gint就诊类型, 0);
}

TEST_F(Identify, FailedFilingKeepsTheHostsPatientId) {
    putCard(kZhang);
    // The card's 张三 differs from the host's 王五, so filing asks about the name. Each No stops that
    // filing.
    std::int32_t patient = 1003;  // the host's 王五: the name question comes
    // One No for each 确定 click, and both must be used, as identify checks.
    ui->answer(ui::vbNo, QStringLiteral("王五")).answer(ui::vbNo, QStringLiteral("王五"));
    bool stayedOpen = false;
    const QString identity = identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        dlg.Com_确定()->click();
        dlg.Com_确定()->click();  // again: the host's patient is asked about again
        stayedOpen = dlg.result() != QDialog::Accepted;
        EXPECT_EQ(dlg.patientId(), 1003);
        dlg.Com_退出()->click();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(identity, QString());
    EXPECT_EQ(patient, 1003);
    EXPECT_EQ(ui->prompts().size(), 2);
    // No 保险帐户 row was created for the card in either attempt.
    EXPECT_EQ(count(QStringLiteral("select count(*) from 保险帐户 where 医保号='0101000001'")), 0);
}

TEST_F(Identify, ChronicVisitWithoutApprovalLogsAndStaysOpen) {
    putCard(kLi);
    std::int32_t patient = 0;
    bool stayedOpen = false;
    identify(0, patient, [&](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        // Typed over instead of chosen from the list: 确定 stays offered.
        dlg.Comb_就诊类型()->setEditText(QStringLiteral("3-慢病门诊"));
        dlg.Com_确定()->click();
        stayedOpen = dlg.result() != QDialog::Accepted;
        dlg.Com_退出()->click();
    });
    EXPECT_TRUE(stayedOpen);
    QFile log(businesslog::dayFile(businesslog::today()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The failure is written to today's business log with a CRLF ending and shown as an
    // information box.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("验证窗体错误：下标越界\r\n")));
    ASSERT_EQ(ui->prompts(), QStringList{QStringLiteral("下标越界")});
    EXPECT_EQ(ui->shown().front().message.style, ui::vbInformation);
    EXPECT_EQ(patient, 0);
}

TEST_F(Identify, OrdinaryVisitAfterChronicVisitClearsTheChronicDisease) {
    putCard(kLi);
    std::int32_t li = 0;
    // The first visit, of 李四, is chronic and leaves visit type 3 and a chronic disease behind.
    identify(0, li, [](frmIdentifyTAVRYB& dlg) { readPickConfirm(dlg, u'3'); });
    ASSERT_EQ(gint就诊类型, 3);
    ASSERT_FALSE(gstr慢病病种.isEmpty());

    putCard(kZhang);
    std::int32_t zhang = 0;
    // The ordinary visit of another card must clear the chronic disease, so that no later
    // transaction carries it.
    const QString identity = identify(2, zhang, [](frmIdentifyTAVRYB& dlg) { readPickConfirm(dlg, u'2'); });
    EXPECT_FALSE(identity.isEmpty());
    EXPECT_EQ(gint就诊类型, 2);
    EXPECT_EQ(gstr慢病病种, QString());
    EXPECT_NE(li, zhang);
}

TEST_F(Identify, ScreenshotOfTheDialog) {
    putCard(kZhang);
    QString path;
    std::int32_t patient = 0;
    identify(2, patient, [&](frmIdentifyTAVRYB& dlg) {
        dlg.Com_读卡()->click();
        // The picture is taken after the read, so it shows the filled fields.
        path = test::saveScreenshot(&dlg, QStringLiteral("frmIdentifyTAVRYB"));
        dlg.Com_退出()->click();
    });
    ASSERT_FALSE(path.isEmpty());
    EXPECT_GT(QFileInfo(path).size(), 0);
}

}  // namespace

namespace {

// Card data shown in the dialog is text, whatever it looks like.
TEST(IdentifyDialog, CardValuesAreShownAsPlainText) {
    kv::frmIdentifyTAVRYB dlg;
    auto* name = dlg.findChild<QLabel*>(QStringLiteral("Lab病人姓名"));
    ASSERT_NE(name, nullptr);
    // PlainText makes Qt show markup characters in a card value literally instead of rendering
    // them.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

}  // namespace
