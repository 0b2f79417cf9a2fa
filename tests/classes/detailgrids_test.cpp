// What the parameter grid shows for a stored value, and the remark of an
// age band row.
#include <gtest/gtest.h>

#include "classes/detailgrids.h"
#include "support/test_support.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

// Each case pairs a parameter name and a stored value with the text the grid shows. For 卡种类, the
// number 1 reads like the text "1", and empty and null read like "0". The 使用范围 values are digit
// flags in the order 全自费, 首先自付, 超限: "011" names the second and third parts, joined by 、, while
// "000" and null show nothing. Password names show eight asterisks whatever is stored, null and
// empty included.
TEST(DetailGrids, ParameterValuesAsTheGridShowsThem) {
    const Variant null = Variant::null();
    const struct {
        const char* name;
        Variant value;
        const char* shown;
    } cases[] = {
        {"卡种类", Variant("1"), "输入型"},
        {"卡种类", Variant("0"), "读取型"},
        {"卡种类", Variant(""), "读取型"},
        {"卡种类", null, "读取型"},
        {"卡种类", Variant(1), "输入型"},
        {"收费使用医保基金", Variant("1"), "可以"},
        {"收费使用医保基金", Variant("2"), "不可以"},
        {"支持慢性病、特种病", Variant("1"), "是"},
        {"定点医疗机构", null, "否"},
        {"传输数据", Variant("1"), "是"},
        {"门诊连续收费", Variant("0"), "否"},
        {"支持特殊门诊", Variant("1"), "是"},
        {"入院时选择参保前在院", Variant("1"), "是"},
        {"先扣起付线", Variant("11"), "否"},
        {"结算个人帐户使用范围", Variant("000"), ""},
        {"结算个人帐户使用范围", null, ""},
        {"结算个人帐户使用范围", Variant("011"), "首先自付部分、超限部分"},
        {"结算个人帐户使用范围", Variant("1"), "全自费部分"},
        {"收费个人帐户使用范围", Variant("101"), "全自费部分、超限部分"},
        {"收费个人帐户使用范围", Variant("111"), "全自费部分、首先自付部分、超限部分"},
        {"中心管理口令", Variant("abc"), "********"},
        {"口令", null, "********"},
        {"口令", Variant(""), "********"},
        {"区域代码", Variant("100000"), "100000"},
        {"区域代码", null, ""},
        {"卡种类 ", Variant("1"), "1"},  // names compare exactly
    };
    // The name and the value's debug text are streamed on failure, so a failing row can be told
    // apart inside the loop.
    for (const auto& c : cases)
        EXPECT_EQ(DisplayedParameter(u8(c.name), c.value), u8(c.shown)) << c.name << " " << c.value.debugText().toStdString();
}

// With the first argument false the remark is 尚未定义 whatever the flags hold. With it true, each
// flag equal to 1 adds its phrase: first 全额统筹, second 无起付线, third 无封顶线, joined by a comma. Zero
// and null add nothing, and no flag set gives a null QString rather than an empty text.
TEST(DetailGrids, AgeRemarkNamesTheFlagsSet) {
    const Variant one(1), zero(0), null = Variant::null();
    EXPECT_EQ(AgeRemark(false, one, one, one), u8("尚未定义"));
    EXPECT_EQ(AgeRemark(true, one, zero, one), u8("全额统筹,无封顶线"));
    EXPECT_EQ(AgeRemark(true, zero, one, null), u8("无起付线"));
    EXPECT_EQ(AgeRemark(true, null, null, null), QString());
}
