// The paying unit's data of a checkout travel through 确定 column by column
// as stored: each insurance line written back keeps its own 缴款单位,
// 单位开户行 and 单位帐号, a "," inside one included; a text holding the
// strings' separator "|" cannot travel and the correction is refused before
// it writes anything.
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
        const char* stored;  // 缴款单位|单位开户行|单位帐号 of the new 统筹金额 line; "" refused
    };
    const Case cases[] = {
        {"某机械厂,一分厂", "农业银行", "6228000300", "某机械厂,一分厂|农业银行|6228000300"},
        {"某机械厂，一分厂", "农业银行", "6228000300", "某机械厂，一分厂|农业银行|6228000300"},
        {"老'厂", "农'行", "62'28", "老'厂|农'行|62'28"},
        {",", ",,", "'", ",|,,|'"},
        {"某机械厂", "农行|城东", "6228000300", ""},
        {"某机械厂", "农业银行", "62||28", ""},
        {"a,b|c'd", ",,", "'", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.unit) + "/" + k.bank + "/" + k.account);
        const bool refused = !*k.stored;
        SetUp();
        db->execNative(QStringLiteral("UPDATE 病人预交记录 SET 缴款单位=?, 单位开户行=?, 单位帐号=? WHERE ID=78"),
                       {Variant(u8(k.unit)), Variant(u8(k.bank)), Variant(u8(k.account))});
        ui->dialog(QString(), [](QDialog& d) {
            ReckoningControls c(shownActive(d));
            c.ok->click();
            return 0;
        });
        EXPECT_EQ(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 1234), !refused);
        EXPECT_EQ(rows(QStringLiteral("SELECT 缴款单位,单位开户行,单位帐号 FROM 病人预交记录 "
                                      "WHERE 结帐ID=1234 AND 记录性质=2 AND 结算方式='统筹金额'")),
                  refused ? QStringList() : QStringList{u8(k.stored)});
        EXPECT_EQ(ui->prompts(), refused ? QStringList{u8("缴款单位[%1,%2,%3]含有“|”，不能校正，请先修改病人的缴款单位。")
                                                           .arg(u8(k.unit), u8(k.bank), u8(k.account))}
                                         : QStringList());
        ui->clear();
    }
}

}  // namespace
}  // namespace kv::test
