// The fee details of a corrected checkout list its rounding line, which
// names no charge item.
#include "records_fixture.h"

namespace kv::test {
namespace {

using RecordsRounding = RecordsTest;

TEST_F(RecordsRounding, ACorrectedCheckoutListsItsRoundingLine) {
    // The correction as the host writes it: checkout 6001 with an error of
    // 0.03 under its own bill number.
    CreateServiceComponents();
    gobjDatabase->ExecuteProcedure(
        QStringLiteral("kv_住院收费结算_Update(6001,'现金|10| ','',0.03,'E0000001')"), QStringLiteral("校正"));
    settlements::frm医保结算* w = open();
    w->selectTab(2);
    ASSERT_EQ(w->msh记录_S()->TextMatrix(1, 0), u8("6001"));
    auto* fee = w->msh明细();
    ASSERT_EQ(fee->Rows(), 10);  // 8 fee lines and the rounding line
    int found = 0;
    for (int r = 1; r < fee->Rows(); ++r) {
        if (cell(fee, r, u8("NO")) != u8("E0000001")) continue;
        ++found;
        EXPECT_EQ(cell(fee, r, u8("类别")), u8("误差"));
        EXPECT_EQ(cell(fee, r, u8("名称")), QString());
        EXPECT_EQ(cell(fee, r, u8("实收金额")), u8("0.03"));
        EXPECT_EQ(cell(fee, r, u8("结帐金额")), u8("0.03"));
        EXPECT_EQ(cell(fee, r, u8("收退")), u8("收"));
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace kv::test
