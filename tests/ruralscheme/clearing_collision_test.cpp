// Two stays whose patient ID and stay number spell one 流水号 share their
// details at the scheme: clearing either asks first, naming both, and then
// leaves both stays' marks agreeing with what the scheme holds.
#include <QLineEdit>
#include <QTest>

#include "platform/ruralsim/service.h"
#include "platform/settings/registry.h"
#include "platform/soap/http_client.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"

#include <memory>

namespace kv::test {
namespace {

using ruralscheme::frm清空明细;

const QString kKey = QStringLiteral("20061");  // patient 2006 stay 1, and patient 200 stay 61

class ClearingCollision : public SimulatedRuralTest {
protected:
    void SetUp() override {
        SimulatedRuralTest::SetUp();
        db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (2006, 302006, '甲'), (200, 300200, '乙');\n"
                          "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (2006, 1, '2026-02-01'), "
                          "(200, 61, '2026-02-01');"));
        addFeeLines(2006, 1, 7001, 3);
        addFeeLines(200, 61, 7101, 3);
    }
    // The lines marked sent, and the details the scheme holds, as IDs.
    QStringList marked() {
        return rows(u8("SELECT ID FROM 住院费用记录 WHERE ID BETWEEN 7001 AND 7200 AND 是否上传=1 ORDER BY ID"));
    }
    QStringList held() {
        QStringList ids;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.feeDetails(kKey); })) ids << d.detailId;
        ids.sort();
        return ids;
    }
    // Both stays uploaded through the upload.
    void uploadBoth() {
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(2006, 1));
        ASSERT_TRUE(ruralscheme::G_UPcostrecord(200, 61));
    }
};

TEST_F(ClearingCollision, EitherStayAsksAndOnYesBothStaysAgreeWithTheScheme) {
    const QStringList all = {u8("7001"), u8("7002"), u8("7003"), u8("7101"), u8("7102"), u8("7103")};
    const QString asked = u8("农合将同时删除以下住院的明细：乙（病人ID 200，主页ID 61）、甲（病人ID 2006，主页ID 1），是否继续？");
    struct Case {
        const char* name;
        const char* typed;  // the 住院号 looked up
        bool yes;
    };
    const Case cases[] = {
        {"patient 2006's stay, yes", "302006", true},
        {"patient 200's stay, yes", "300200", true},
        {"patient 2006's stay, no", "302006", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBusinessLog();
        rural.reset();
        exec(u8("UPDATE 住院费用记录 SET 是否上传=NULL WHERE ID BETWEEN 7001 AND 7200"));
        uploadBoth();
        ASSERT_EQ(held(), all);
        ASSERT_EQ(marked(), all);
        const long before = calls(405);

        frm清空明细 w;
        w.Text1()->setText(u8(c.typed));
        QTest::keyClick(w.Text1(), Qt::Key_Return);
        EXPECT_EQ(w.Text2()->text(), kKey);
        ui->clear();
        ui->answer(c.yes ? ui::vbYes : ui::vbNo);
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        const QStringList told = ui->prompts();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told[0], asked);
        if (!c.yes) {
            EXPECT_EQ(told.size(), 1);
            EXPECT_EQ(calls(405), before);
            EXPECT_EQ(held(), all);
            EXPECT_EQ(marked(), all);
            EXPECT_TRUE(journal::rescan().empty());
            continue;
        }
        EXPECT_EQ(told.value(1), u8("明细删除成功，你可以重新上传了！"));
        EXPECT_EQ(calls(405), before + 1);
        EXPECT_TRUE(held().isEmpty());
        EXPECT_TRUE(marked().isEmpty());  // neither stay's lines still read sent
        EXPECT_TRUE(journal::rescan().empty());
        // Each stay's clearing is written ahead and completed.
        QFile log(businesslog::dayFile(businesslog::today()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        for (const char* stay : {"病人ID=2006|主页ID=1|流水号=20061", "病人ID=200|主页ID=61|流水号=20061"})
            EXPECT_TRUE(text.contains(u8("|农合明细清空|结帐ID=0|") + u8(stay))) << stay;
        EXPECT_EQ(text.count(u8("|农合明细清空|已清空")), 2) << text.toStdString();

        // Uploaded again, every line of both stays is held once more.
        uploadBoth();
        EXPECT_EQ(held(), all);
        EXPECT_EQ(marked(), all);
    }
}

// The question in a real box, answered by Escape: nothing is sent.
TEST_F(ClearingCollision, DeclinedAtTheRealBoxSendsNothing) {
    uploadBoth();
    const long before = calls(405);
    frm清空明细 w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.Text1()->setText(u8("300200"));
    QTest::keyClick(w.Text1(), Qt::Key_Return);
    {
        RealBoxes boxes(Qt::Key_Escape);
        QTest::mouseClick(w.findChild<QWidget*>(u8("Command1")), Qt::LeftButton);
        ASSERT_EQ(boxes.prompts().size(), 1);
        EXPECT_TRUE(boxes.prompts()[0].startsWith(u8("农合将同时删除以下住院的明细："))) << boxes.prompts()[0].toStdString();
    }
    EXPECT_EQ(calls(405), before);
    EXPECT_EQ(held().size(), 6);
    EXPECT_EQ(marked().size(), 6);
}

}  // namespace
}  // namespace kv::test
