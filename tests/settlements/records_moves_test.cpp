// The settlement list under the operator's hand: whatever moves its current
// row, the record the payment grid shows is the record the window acts on.
#include "records_fixture.h"

#include <QTest>
#include <functional>

namespace kv::test {
namespace {

using settlements::frm医保结算;

// Outpatient settlements today: 5001 (the demo's), 5091, 5092 (a reversal)
// and 5093, each with its payments.
const char* kFourRecords = R"SQL(
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 收费细目ID, 收费类别, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 操作员姓名, 登记时间, 发生时间)
  SELECT 901, 'M0000091', 1, 1, 1, 1, 1003, 1003, '王五', 收费细目ID, 收费类别, 1, 20, 20, 20, 5091, '操作员', 登记时间, 发生时间 FROM 门诊费用记录 WHERE ID=1;
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 收费细目ID, 收费类别, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 操作员姓名, 登记时间, 发生时间)
  SELECT 902, 'M0000092', 1, 1, 2, 1, 1003, 1003, '王五', 收费细目ID, 收费类别, 1, 100, 100, 100, 5092, '操作员', 登记时间, 发生时间 FROM 门诊费用记录 WHERE ID=1;
INSERT INTO 门诊费用记录 (ID, NO, 序号, 记录性质, 记录状态, 门诊标志, 病人ID, 标识号, 姓名, 收费细目ID, 收费类别, 数次, 标准单价, 实收金额, 结帐金额, 结帐ID, 操作员姓名, 登记时间, 发生时间)
  SELECT 903, 'M0000093', 1, 1, 1, 1, 1003, 1003, '王五', 收费细目ID, 收费类别, 1, 100, 100, 100, 5093, '操作员', 登记时间, 发生时间 FROM 门诊费用记录 WHERE ID=1;
INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 个人帐户支付, 进入统筹金额, 校正) VALUES
  (1, 5091, 697, 1003, 20, 0, 20, 0), (1, 5092, 697, 1003, -100, -5, -100, 0), (1, 5093, 697, 1003, 100, 0, 100, 0);
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) VALUES
  (91, 'M0000091', 1003, 3, 1, '现金', 20, 5091), (92, 'M0000092', 1003, 3, 2, '现金', -100, 5092),
  (93, 'M0000093', 1003, 3, 1, '现金', 100, 5093);
)SQL";

class RecordsMovesTest : public RecordsTest {
public:
    void SetUp() override {
        RecordsTest::SetUp();
        exec(QString::fromUtf8(kFourRecords));
        w = open();
        w->resize(1000, 700);
        w->show();
        QApplication::setActiveWindow(w);
        list()->setFocus();
        QApplication::processEvents();
    }
    ui::FlexGrid* list() const { return w->msh记录_S(); }
    void clickRow(int row) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(list()->model()->index(row - 1, 3)).center());
    }
    long rowId(int row) const { return list()->TextMatrix(row, 0).toLong(); }
    // The cash paid for a record as the payment grid shows it, and as stored.
    QString shownPayment() const {
        for (int r = 1; r < w->msh预交()->Rows(); ++r)
            if (w->msh预交()->TextMatrix(r, 0) == u8("现金")) return w->msh预交()->TextMatrix(r, 1);
        return QString();
    }
    QString storedPayment(long id) {
        RecordsetPtr rs = db->queryNative(u8("SELECT 冲预交 FROM 病人预交记录 WHERE 结帐ID=? AND 结算方式='现金'"), {Variant(qlonglong(id))});
        if (rs->recordCount() == 0) return QString();
        rs->moveFirst();
        return QString::number(rs->value(0).toDouble(), 'g', 10);
    }
    frm医保结算* w = nullptr;
};

// Each move of the table from row 2: the current row is the highlighted one
// and the payments shown are those stored for its record.
TEST_F(RecordsMovesTest, EveryMoveKeepsTheRowTheRecordAndItsPaymentsTogether) {
    using Self = RecordsMovesTest;
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](Self& t) { QTest::keyClick(t.list(), k, m); };
    };
    ASSERT_EQ(list()->Rows(), 5);
    const struct {
        const char* move;
        std::function<void(Self&)> act;
        int row;
    } moves[] = {
        {"click on a row", [](Self& t) { t.clickRow(4); }, 4},
        {"click below the rows",
         [](Self& t) {
             QWidget* vp = t.list()->viewport();
             QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, vp->height() - 3));
         },
         2},
        {"Ctrl+Space", key(Qt::Key_Space, Qt::ControlModifier), 2},
        {"Down", key(Qt::Key_Down), 3},
        {"Up", key(Qt::Key_Up), 1},
        {"Home", key(Qt::Key_Home, Qt::ControlModifier), 1},
        {"End", key(Qt::Key_End, Qt::ControlModifier), 4},
        {"the right button on another row",
         [](Self& t) {
             QTest::mouseClick(t.list()->viewport(), Qt::RightButton, {},
                               t.list()->visualRect(t.list()->model()->index(3, 3)).center());
         },
         2},
        {"refresh, then Down",
         [key](Self& t) {
             key(Qt::Key_F5)(t);
             key(Qt::Key_Down)(t);
         },
         2},
        {"set by code, then a click on it",
         [](Self& t) {
             t.list()->setRow(3);
             t.clickRow(3);
         },
         3},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        clickRow(2);
        ASSERT_EQ(list()->Row(), 2);
        m.act(*this);
        EXPECT_EQ(list()->Row(), m.row);
        EXPECT_EQ(shownPayment().toDouble(), storedPayment(rowId(m.row)).toDouble());
    }
}

}  // namespace
}  // namespace kv::test
