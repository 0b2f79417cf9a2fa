// The paying unit's data of a checkout travel through 确定 column by column:
// whatever the three texts hold, each insurance line written back keeps its
// own 缴款单位, 单位开户行 and 单位帐号.
#include "checkout/frmMedicareReckoning.h"

#include "reckoning_fixture.h"

namespace kv::test {
namespace {

using checkout::frmMedicareReckoning;

class ReckoningUnit : public ReckoningTest {};

TEST_F(ReckoningUnit, EachUnitColumnKeepsItsOwnValue) {
    struct Case {
        const char* unit;
        const char* bank;
        const char* account;
        const char* stored;  // 缴款单位|单位开户行|单位帐号 of the new 统筹金额 line
    };
    const Case cases[] = {
        {"某机械厂,一分厂", "农业银行", "6228000300", "某机械厂，一分厂|农业银行|6228000300"},
        {"某机械厂", "农行|城东", "6228000300", "某机械厂|农行｜城东|6228000300"},
        {"某机械厂", "农业银行", "62||28", "某机械厂|农业银行|62｜｜28"},
        {"老'厂", "农'行", "62'28", "老'厂|农'行|62'28"},
        {",", "|", "||", "，|｜|｜｜"},
        {"a,b|c'd", ",,", "'", "a，b｜c'd|，，|'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        SetUp();
        db->execNative(QStringLiteral("UPDATE 病人预交记录 SET 缴款单位=?, 单位开户行=?, 单位帐号=? WHERE ID=78"),
                       {Variant(u8(k.unit)), Variant(u8(k.bank)), Variant(u8(k.account))});
        ui->dialog(QString(), [](QDialog& d) {
            ReckoningControls c(shownActive(d));
            c.ok->click();
            return 0;
        });
        EXPECT_TRUE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234));
        EXPECT_EQ(rows(QStringLiteral("SELECT 缴款单位,单位开户行,单位帐号 FROM 病人预交记录 "
                                      "WHERE 结帐ID=1234 AND 记录性质=2 AND 结算方式='统筹金额'")),
                  QStringList{u8(k.stored)});
    }
}

}  // namespace
}  // namespace kv::test
