// The outpatient settlement list and its filter dialog.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/frm单据查询.h"
#include "platform/hostschema/host_writes.h"
#include "window_fixture.h"

using namespace kv;
using namespace kv::test;
using accounts::frm单据查询;
using accounts::frm结算查找;

namespace {

// Fixture for the settlement list window frm单据查询; its grid msh keeps headings in row 0 and the
// settlement record ID in column 1.
class ListWindowTest : public WindowTest {
protected:
    // A test may override the workstation date, so it is reset before the base teardown to keep it
    // from reaching the next test.
    void TearDown() override {
        accounts::SetWorkstationToday({});
        WindowTest::TearDown();
    }
    // LoadData runs before SetGrid, and events are processed after show() so the grid is laid out
    // before anything reads it; the caller owns the returned window.
    std::unique_ptr<frm单据查询> window() {
        auto w = std::make_unique<frm单据查询>();
        w->LoadData();
        w->SetGrid();
        w->show();
        QApplication::processEvents();
        return w;
    }
    // 张三's one-bill outpatient settlement at the centre; its checkout.
    std::int32_t settleZhangOutpatient() {
        // gint就诊类型 is global state read by the cls calls below, so it is set before them.
        gint就诊类型 = 2;
        // The same 医保号 is written on the account and on the patient record, so both lookups find
        // the insured patient.
        exec("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697");
        exec("UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001");
        hostschema::FeeItem fee;
        fee.itemId = 101;
        fee.quantity = Currency::fromInt(1);
        // One fee line for item 101, quantity 1, is written as an outpatient bill whose number
        // selects its lines below.
        const QString no = hostschema::writeOutpatientBill(*db, 1001, {fee}).no;
        // The bill's live lines (记录状态=1) are read in 序号 order with renamed columns, such as 登记时间
        // as 结算时间 and 数次*付数 as 数量, and handed to ClinicPreSwap.
        RecordsetPtr rs = db->openRecordset(
            u8("SELECT 费别, NO AS No, 实际票号, 登记时间 AS 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, "
               "收费细目ID, 数次*付数 AS 数量, 标准单价 AS 单价, 实收金额, 统筹金额, 保险大类ID AS 保险支付大类ID, "
               "1 AS 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
               "FROM 门诊费用记录 WHERE NO='%1' AND 记录状态=1 ORDER BY 序号").arg(no));
        QString methods, advance;
        // On failure the recorded prompts are printed to show why.
        EXPECT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance)) << ui->prompts().join(u8("|")).toStdString();
        // The checkout pays 1 through 医保帐户; its id is what ClinicSwap settles and what the list
        // later shows in column 1.
        std::int32_t checkout = std::int32_t(
            hostschema::checkOutOutpatientBills(*db, {no}, {{u8("医保帐户"), Currency::fromInt(1), QString()}}));
        // a to d receive ClinicSwap's amounts and are not checked.
        Currency a, b, c, d;
        EXPECT_TRUE(cls.ClinicSwap(checkout, a, b, c, d, 697, advance)) << ui->prompts().join(u8("|")).toStdString();
        return checkout;
    }
    // Scans data rows from 1, comparing column 1; returns -1 when the ID is not listed.
    int rowOf(frm单据查询& w, const char* id) {
        for (int r = 1; r < w.msh()->Rows(); ++r)
            if (w.msh()->TextMatrix(r, 1) == u8(id)) return r;
        return -1;
    }
};

}  // namespace

TEST_F(ListWindowTest, DefaultStatementAndTheFilterForm) {
    // Without a filter the list covers settlements of the last seven days, with the amount test
    // left inside a SQL comment.
    EXPECT_EQ(accounts::SettlementListSql(),
              u8("select t.记录ID zz,a.姓名,a.性别,b.卡号,to_char(t.发生费用金额,'fm999990.00') 总费用 ,"
                 "to_char(t.统筹报销金额,'fm999990.00') 农合补偿金额,t.支付顺序号,t.结算时间\r\n"
                 "from 保险结算记录 t,病人信息 a,(select * from 保险帐户 where  险类 =697) b\r\n"
                 "where t.性质=1 and t.冲销id is null /*and t.发生费用金额>0*/ and t.结算时间>sysdate-7\r\n"
                 "    and t.险类 =697 and t.病人id=a.病人id and a.病人id=b.病人id(+)"));
    // The last argument false adds "t.发生费用金额 >0"; true, as in the next case, adds "<>0".
    const QString may = accounts::SettlementFilter(QDateTime(QDate(2024, 5, 1), QTime(0, 0)),
                                                   QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59)), QString(),
                                                   QString(), false);
    EXPECT_EQ(may, u8(" and t.结算时间 between to_date('2024-05-01 00:00:00','yyyy-mm-dd HH24:mi:ss') and "
                      "to_date('2024-05-31 23:59:59','yyyy-mm-dd HH24:mi:ss')  and t.发生费用金额 >0 "));
    // A filter takes the place of the commented amount test and the seven-day limit, sitting
    // between the 冲销id test and the joins.
    EXPECT_TRUE(accounts::SettlementListSql(may).contains(u8("\r\nwhere t.性质=1 and t.冲销id is null  and t.结算时间 between")));
    EXPECT_TRUE(accounts::SettlementListSql(may).endsWith(u8(">0 \r\n     and t.险类 =697 and t.病人id=a.病人id and a.病人id=b.病人id(+)")));
    const QString named = accounts::SettlementFilter(QDateTime(QDate(2024, 5, 1), QTime()), QDateTime(QDate(2024, 5, 2), QTime()),
                                                     u8(" O'N "), u8("K'1"), true);
    // Name and card are trimmed, their single quotes doubled, and each is wrapped in % for a like
    // match.
    EXPECT_TRUE(named.endsWith(u8(" and a.姓名 like '%O''N%'  and b.卡号 like '%K''1%'  and t.发生费用金额 <>0")));
}

TEST_F(ListWindowTest, NegativeRowsAreBlueAndNotVoidable) {
    auto w = window();
    EXPECT_EQ(w->statusText(), u8("当前共有条2记录"));
    const int negative = rowOf(*w, "5000"), positive = rowOf(*w, "5001");
    ASSERT_GT(negative, 0);
    ASSERT_GT(positive, 0);
    {
        // Entering a cell selects the whole row from column 0: read quietly.
        const QSignalBlocker quiet(w->msh());
        // From column 2 on, the negative row's text is 0xFF0000, which as an OLE colour is blue,
        // and the positive row's is black.
        for (int c = 2; c < w->msh()->Cols(); ++c) {
            w->msh()->setRow(negative);
            w->msh()->setCol(c);
            EXPECT_EQ(w->msh()->CellForeColor(), 0xFF0000) << c;
            w->msh()->setRow(positive);
            EXPECT_EQ(w->msh()->CellForeColor(), 0) << c;
        }
    }
    // With signals back on, moving from the positive to the negative row lets the selection change
    // update the void commands.
    w->msh()->setRow(positive);
    w->msh()->setRow(negative);
    EXPECT_FALSE(w->action(u8("menZfzf"))->isEnabled());
    EXPECT_FALSE(w->action(u8("tbr作废"))->isEnabled());
    w->msh()->setRow(positive);
    EXPECT_TRUE(w->action(u8("menZfzf"))->isEnabled());
    EXPECT_TRUE(w->action(u8("tbr作废"))->isEnabled());
    // Column 5 holds the total with two decimals.
    EXPECT_EQ(w->msh()->TextMatrix(positive, 5), u8("78.50"));
    saveScreenshot(w.get(), QStringLiteral("frm单据查询"));

}

TEST_F(ListWindowTest, VoidWritesTheOriginalsPatientAndASecondVoidFails) {
    const std::int32_t checkout = settleZhangOutpatient();
    auto w = window();
    const QByteArray id = QByteArray::number(checkout);
    const int row = rowOf(*w, id.constData());
    ASSERT_GT(row, 0);
    // Selecting another row first makes the move to `row` a real change, so the void commands are
    // updated.
    w->msh()->setRow(row == 1 ? 2 : 1);
    w->msh()->setRow(row);
    ASSERT_TRUE(w->action(u8("menZfzf"))->isEnabled());
    ui->clear();
    w->action(u8("menZfzf"))->trigger();
    ASSERT_FALSE(ui->prompts().isEmpty());
    EXPECT_EQ(ui->prompts().last(), u8("作废成功")) << ui->prompts().join(u8("|")).toStdString();
    // Voiding writes one negative 性质=1 record for 1001, the patient of the voided settlement.
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险结算记录 WHERE 发生费用金额<0 AND 病人ID=1001 AND 性质=1")), 1);
    // The grid is not refreshed, so the voided row is still there and can be voided again.
    EXPECT_EQ(rowOf(*w, id.constData()), row);  // stays until refreshed
    ui->clear();
    w->action(u8("menZfzf"))->trigger();
    ASSERT_FALSE(ui->prompts().isEmpty());
    // The second attempt on the same settlement fails.
    EXPECT_EQ(ui->prompts().last(), u8("作废失败"));
}

TEST_F(ListWindowTest, FilterDialogChecksAndCancels) {
    // A fixed workstation date makes the dialog's default range 2026-05-20 00:00:00 to 23:59:59.
    accounts::SetWorkstationToday([] { return QDate(2026, 5, 20); });
    auto w = window();
    const QString before = w->sql();
    // Start after end: warned, stays open; then the close box changes nothing.
    ui->dialog("frm结算查找", [this](QDialog& d) {
        auto& f = shownAs<frm结算查找>(d);
        EXPECT_EQ(f.dp1()->dateTime(), QDateTime(QDate(2026, 5, 20), QTime(0, 0)));
        EXPECT_EQ(f.dp2()->dateTime(), QDateTime(QDate(2026, 5, 20), QTime(23, 59, 59)));
        f.dp1()->setDateTime(QDateTime(QDate(2026, 5, 21), QTime(0, 0)));
        QTest::mouseClick(f.Command1(), Qt::LeftButton);
        EXPECT_EQ(ui->prompts().last(), u8("开始时间大于结束时间了。"));
        EXPECT_TRUE(f.isVisible());
        saveScreenshot(&f, QStringLiteral("frm结算查找"));
        // Closing through the close box leaves a rejected result, so the statement stays as it
        // was.
        f.close();
        return f.result();
    });
    w->action(u8("menFind"))->trigger();
    EXPECT_EQ(w->sql(), before);

    ui->dialog("frm结算查找", [](QDialog& d) {
        auto& f = shownAs<frm结算查找>(d);
        f.dp1()->setDateTime(QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
        // Check1 turns the amount test into "<>0", so both the positive and the negative
        // settlement are listed.
        f.Check1()->setChecked(true);
        QTest::mouseClick(f.Command1(), Qt::LeftButton);
        return f.result();
    });
    // The toolbar command opens the same dialog as the menu.
    w->action(u8("tbr查找"))->trigger();
    EXPECT_TRUE(w->sql().contains(u8("t.发生费用金额 <>0")));
    EXPECT_EQ(w->statusText(), u8("当前共有条2记录"));

    // With the date moved to 2020 the default range holds no settlement, and the status says so.
    accounts::SetWorkstationToday([] { return QDate(2020, 1, 1); });
    ui->dialog("frm结算查找", [](QDialog& d) {
        auto& f = shownAs<frm结算查找>(d);
        QTest::mouseClick(f.Command1(), Qt::LeftButton);
        return f.result();
    });
    w->action(u8("menFind"))->trigger();
    EXPECT_EQ(w->statusText(), u8("当前没有任何记录"));
}

TEST_F(ListWindowTest, ShakeEndsWhereItBeganAndNotWhenMaximised) {
    auto w = window();
    w->move(100, 80);
    const QPoint start = w->pos();
    accounts::PlayedSounds().clear();
    w->ShakeForm();
    EXPECT_EQ(w->pos(), start);
    EXPECT_TRUE(accounts::PlayedSounds().empty());  // no sound file next to the program

    // An empty file next to the program is enough; its presence decides whether a sound is played.
    const QString wav = QCoreApplication::applicationDirPath() + u8("/shake.wav");
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    w->ShakeForm();
    QFile::remove(wav);
    ASSERT_EQ(accounts::PlayedSounds().size(), 1u);
    // The recorded path has doubled backslashes before the file name, and the flags are 1.
    EXPECT_TRUE(accounts::PlayedSounds()[0].file.endsWith(u8("\\\\shake.wav")));
    EXPECT_EQ(accounts::PlayedSounds()[0].flags, 1);

    accounts::PlayedSounds().clear();
    w->showMaximized();
    QApplication::processEvents();
    // Maximising may not take effect on every platform, so the check runs only when it did.
    if (w->isMaximized()) {
        const QPoint at = w->pos();
        w->ShakeForm();
        EXPECT_EQ(w->pos(), at);
        EXPECT_TRUE(accounts::PlayedSounds().empty());
    }
}
