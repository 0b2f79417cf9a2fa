// The settlement list under the operator's hand: whatever moves its current
// row, the record the payment grid shows is the record the window acts on.
#include "records_fixture.h"

#include <QTest>
#include <functional>

namespace kv::test {
namespace {

using settlements::frm医保结算;

class RecordsMovesTest : public RecordsTest {
public:
    void SetUp() override {
        RecordsTest::SetUp();
        exec(QString::fromUtf8(kFourOutpatientRecords));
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
