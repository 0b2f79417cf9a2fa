// The fee upload holds its window while the scheme answers slowly: every
// attempt to close it, a click on the clearing window and a key on the
// window are refused or dropped, so nothing joins a batch's transaction and
// the lines' marks agree with what the scheme holds.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/ruralsim/service.h"
#include "platform/soap/http_client.h"
#include "platform/ui/workinprogress.h"
#include "ruralscheme/Gfrm_UPcostrecord.h"
#include "ruralscheme/frm清空明细.h"
#include "ruralscheme_fixture.h"
#include "shared/webservice.h"
#include "support/work_attempts.h"

namespace kv::test {
namespace {

using ruralscheme::Gfrm_UPcostrecord;

constexpr int kLines = 93;

class UploadWork : public RuralSchemeTest, public ::testing::WithParamInterface<AttemptRow> {
protected:
    void SetUp() override {
        RuralSchemeTest::SetUp();
        useDemoHospital();
        db->execScript(u8("INSERT INTO 病人信息 (病人ID, 住院号, 姓名) VALUES (12, 300012, '十二');\n"
                          "INSERT INTO 病案主页 (病人ID, 主页ID, 入院日期) VALUES (12, 10, '2026-02-01');"));
        for (int i = 0; i < kLines; ++i)
            exec(QStringLiteral("INSERT INTO 住院费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 主页ID,"
                                " 收费细目ID, 计算单位, 付数, 数次, 标准单价, 实收金额, 记帐费用, 开单部门ID, 开单人,"
                                " 发生时间, 附加标志, 是否上传) VALUES (%1, 'T%2', %3, 2, 1, 2, 12, 10, 201, '盒',"
                                " NULL, 2, 18.5, 37, 1, 20, '李医生', '2026-02-03 09:30:00', 0, NULL)")
                     .arg(9001 + i)
                     .arg(i / 5)
                     .arg(i % 5 + 1));
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        rural.setSwitch(QStringLiteral("404"), QStringLiteral("delay"), 300);
    }
    void TearDown() override {
        SetSoapClient(nullptr);
        gstr医院编码.clear();
        gstr区域代码.clear();
        RuralSchemeTest::TearDown();
    }
    // The lines marked sent, and the lines the scheme holds for the stay.
    QStringList marked() {
        return rows(u8("SELECT ID FROM 住院费用记录 WHERE 病人ID=12 AND nvl(是否上传,0)=1 ORDER BY ID"));
    }
    QStringList held() {
        QStringList ids;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.feeDetails(u8("1210")); }))
            ids << d.detailId;
        ids.sort();
        return ids;
    }

    ruralsim::RuralService rural;
};

TEST_P(UploadWork, TheWindowStaysAndTheMarksAgreeWithTheScheme) {
    auto* upload = new Gfrm_UPcostrecord;
    QPointer<Gfrm_UPcostrecord> alive(upload);
    upload->show();
    // The clearing window of the same stay, where a stray click would
    // withdraw the lines in the middle of the upload.
    ruralscheme::frm清空明细 clearing;
    clearing.Text1()->setText(u8("300012"));
    clearing.lookup();
    clearing.show();
    Bystander bystander;
    WorkSubject subject;
    subject.window = [upload] { return static_cast<QWidget*>(upload); };
    subject.keyInGrid = [upload, &clearing] {
        QTest::keyClick(upload, Qt::Key_X, Qt::AltModifier);  // 退出(&X)
        QTest::mouseClick(clearing.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    };
    const auto seen = armAttempt(GetParam().attempt, subject, bystander);
    EXPECT_TRUE(upload->G_UPcostrecord(12, 10));
    ASSERT_NO_FATAL_FAILURE(kv::test::expectHeldThroughWork(seen));
    QApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(upload->isVisible());
    EXPECT_EQ(marked().size(), kLines);
    EXPECT_EQ(held(), marked());
    EXPECT_EQ(bystander.clicks, 0);
    EXPECT_FALSE(ui::WorkInProgress::running());
    EXPECT_FALSE(Gfrm_UPcostrecord::uploading());
    delete upload;
}

INSTANTIATE_TEST_SUITE_P(Upload, UploadWork, ::testing::ValuesIn(workAttempts(false)),
                         [](const ::testing::TestParamInfo<AttemptRow>& i) { return attemptName(i.param); });

}  // namespace
}  // namespace kv::test
