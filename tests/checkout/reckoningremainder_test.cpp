// What other checkouts left of a deposit is offered in the deposit grid one
// row per method; the write-back ties each offset to the method its row
// showed, so no method of a deposit bill ends below nothing or above what
// was paid in.
#include "checkout/frmMedicareReckoning.h"

#include "reckoning_fixture.h"
#include "shared/correction/correctionmoney.h"

namespace kv::test {
namespace {

// Drives the real reckoning form on patient 9's deposits and then reads the deposit table back, so
// each case can compare what the grid offered with what the save left per bill and method.
class ReckoningRemainder : public ReckoningTest {
protected:
    // Per deposit bill and method: what was paid in and what is left once
    // every checkout's offsets are taken off ("NO|method|paid|left").
    QStringList leftOver() {
        // paid totals only the 金额 of nature-1 rows, while used totals the 冲预交 of every row bound
        // to any checkout, so both the rows used by 999 and the nature-11 lines of 1234 count.
        // TOTAL gives 0 rather than NULL when nothing matches. For Y9 现金, with 100 paid, 50 used
        // by 999 and 50 held by 1234, left is 0.
        return rows(QStringLiteral(
            "SELECT NO, 结算方式, paid, ROUND(paid-used,5) FROM (SELECT NO, 结算方式, "
            "TOTAL(CASE WHEN 记录性质=1 THEN IFNULL(金额,0) END) AS paid, "
            "TOTAL(CASE WHEN 结帐ID IS NOT NULL THEN IFNULL(冲预交,0) END) AS used "
            "FROM 病人预交记录 WHERE 病人ID=9 AND 记录性质 IN (1,11) GROUP BY NO, 结算方式) ORDER BY NO, 结算方式"));
    }
    // Row 0 is the heading, so rows start at 1; column 2 is skipped, which gives
    // ID|NO|method|balance|offset as the cases write them.
    QStringList offered(ReckoningControls& c) {
        QStringList out;
        for (int r = 1; r < c.deposit->Rows(); ++r)
            out << c.deposit->TextMatrix(r, 0) + u'|' + c.deposit->TextMatrix(r, 1) + u'|' +
                       c.deposit->TextMatrix(r, 3) + u'|' + c.deposit->TextMatrix(r, 4) + u'|' +
                       c.deposit->TextMatrix(r, 5);
        return out;
    }
};

// Parses a typed amount and formats it with money2, so the typed text can be compared with what
// the grid cell shows after the commit.
QString money(const char* amount) {
    return correction::money2(correction::readAmount(QString::fromLatin1(amount)));
}

// Deposits of patient 9 that checkout 999 used, at one time of payment.
QString deposit(int id, const char* no, const char* method, const char* paid, const char* used) {
    // Each row is a nature-1 payment already bound to checkout 999, with its 冲预交 as the part 999
    // used. The grid offers only what is left, so 100 paid and 50 used shows a balance of 50.00.
    return QStringLiteral("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, "
                          "结帐ID, 收款时间) VALUES (%1, '%2', 9, 1, 1, 1, '%3', %4, %5, 999, '2026-03-02 08:00:00');")
        .arg(QString::number(id), QString::fromLatin1(no), QString::fromUtf8(method), QString::fromLatin1(paid),
             QString::fromLatin1(used));
}

// What checkout 1234 holds of a remainder: its offset line of the bill and
// method.
QString held(const char* no, const char* method, const char* amount) {
    // ID is one above the table's current maximum, so these inserts come after the deposits they
    // belong to. The line is nature 11 with no 金额, so leftOver counts it as used but never as
    // paid.
    return QStringLiteral("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID, "
                          "收款时间) VALUES ((SELECT MAX(ID)+1 FROM 病人预交记录), '%1', 9, 1, 11, 1, '%2', %3, 1234, "
                          "'2026-03-02 08:00:00');")
        .arg(QString::fromLatin1(no), QString::fromUtf8(method), QString::fromLatin1(amount));
}

// What checkout 1234 holds of deposit 77 (0: it is free).
QString held77(const char* amount) {
    // Only the exact text "0" unbinds deposit 77 from its checkout; any other amount keeps the
    // binding and sets how much of 77 checkout 1234 holds.
    return QString::fromLatin1(amount) == QStringLiteral("0")
               ? QStringLiteral("UPDATE 病人预交记录 SET 结帐ID=NULL, 冲预交=NULL WHERE ID=77;")
               : QStringLiteral("UPDATE 病人预交记录 SET 冲预交=%1 WHERE ID=77;").arg(QString::fromLatin1(amount));
}

TEST_F(ReckoningRemainder, EachOffsetIsTiedToTheMethodItsRowShowed) {
    struct Case {
        const char* what;
        QString deposits;
        QStringList offered;  // the grid as opened: ID|NO|method|balance|offset
        std::function<void(ReckoningControls&)> edit;
        QStringList left;     // NO|method|paid|left afterwards
    };
    // Used where the grid is saved exactly as it opened.
    const auto untouched = [](ReckoningControls&) {};
    const Case cases[] = {
        {"a bill of two methods, each used in part",
         deposit(91, "Y9", "现金", "100", "50") + deposit(92, "Y9", "支票", "200", "50") + held("Y9", "现金", "50") +
             held("Y9", "支票", "100.5") + held77("0"),
         {u8("0|Y9|现金|50.00|50.00"), u8("0|Y9|支票|150.00|100.50"), u8("77|0001|现金|100.00|0.00")}, untouched,
         {u8("0001|现金|100|100"), u8("Y9|支票|200|49.5"), u8("Y9|现金|100|0")}},
        {"a bill of two methods, the first row's offset typed away",
         deposit(91, "Y9", "现金", "100", "50") + deposit(92, "Y9", "支票", "200", "50") + held("Y9", "现金", "50") +
             held("Y9", "支票", "100.5") + held77("0"),
         {u8("0|Y9|现金|50.00|50.00"), u8("0|Y9|支票|150.00|100.50"), u8("77|0001|现金|100.00|0.00")},
         [](ReckoningControls& c) {
             // Column 5 is the offset. Typing opens the editor and Return commits, so zeroing row
             // 1 gives the 50 held by 1234 back to Y9 现金, which the case expects as 50 left.
             clickCell(c.deposit, 1, 5);
             typeText(c.deposit, QStringLiteral("0"));
             press(c.editor, Qt::Key_Return);
             EXPECT_EQ(c.deposit->TextMatrix(1, 5), QStringLiteral("0.00"));
         },
         {u8("0001|现金|100|100"), u8("Y9|支票|200|49.5"), u8("Y9|现金|100|50")}},
        {"a bill of one method", deposit(93, "Y8", "现金", "300", "100") + held("Y8", "现金", "150.5") + held77("0"),
         {u8("0|Y8|现金|200.00|150.50"), u8("77|0001|现金|100.00|0.00")}, untouched,
         {u8("0001|现金|100|100"), u8("Y8|现金|300|49.5")}},
        {"a bill whose first method has nothing left",
         deposit(94, "Y7", "现金", "100", "100") + deposit(95, "Y7", "支票", "200", "50") + held("Y7", "支票", "150") +
             held77("0.5"),
         {u8("0|Y7|支票|150.00|150.00"), u8("77|0001|现金|100.00|0.50")}, untouched,
         {u8("0001|现金|100|99.5"), u8("Y7|支票|200|0"), u8("Y7|现金|100|0")}},
    };
    // SCOPED_TRACE tags each failure with its case. Each case reruns the fixture's SetUp before
    // loading its own rows.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        db->execScript(k.deposits);
        // Cleared after loading, so the later check sees only prompts raised while the form was
        // open and saving; any prompt fails the case.
        prompts.clear();
        const bool saved = openWithRealBoxes([&](ReckoningControls& c) {
            EXPECT_EQ(offered(c), k.offered);
            k.edit(c);
            // After the edit, the offsets must still leave a zero margin before OK is clicked.
            EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
            click(c.ok);
        });
        EXPECT_TRUE(saved);
        EXPECT_EQ(prompts, QStringList());
        const QStringList left = leftOver();
        EXPECT_EQ(left, k.left);
        // Besides the exact list, every bill and method must end with 0 ≤ left ≤ paid.
        for (const QString& l : left) {
            const QStringList f = l.split(u'|');
            EXPECT_GE(f.value(3).toDouble(), 0.0) << l.toStdString();
            EXPECT_LE(f.value(3).toDouble(), f.value(2).toDouble()) << l.toStdString();
        }
    }
}

// A deposit bill paid by two or three methods, each partly used by another
// checkout, offered one remainder row per method; the cashier zeroes one
// row or offsets less on one.  Whatever the amounts, each method's remainder
// gives exactly what its row showed.
TEST_F(ReckoningRemainder, EveryMethodGivesWhatItsRowShowed) {
    // Y9 现金 has 100-50=50 left and 支票 has 200-150=50 left, each held in full by 1234, plus 50.5 of
    // deposit 77.
    const QString twoMethods = deposit(91, "Y9", "现金", "100", "50") + deposit(92, "Y9", "支票", "200", "150") +
                               held("Y9", "现金", "50") + held("Y9", "支票", "50") + held77("50.5");
    // 汇票 is first added as a nature-2 method so a deposit can be paid in it. The bill then leaves
    // 汇票 60, 现金 50 and 支票 40, each held in full by 1234.
    const QString threeMethods = QStringLiteral("INSERT INTO 结算方式 (编码, 名称, 性质) VALUES ('11', '汇票', 2);") +
                                 deposit(93, "Y8", "汇票", "300", "240") + deposit(94, "Y8", "现金", "100", "50") +
                                 deposit(95, "Y8", "支票", "200", "160") + held("Y8", "汇票", "60") +
                                 held("Y8", "现金", "50") + held("Y8", "支票", "40") + held77("0.5");
    // Builds an edit that types an amount into the offset cell of one row and checks that the cell
    // shows it in money2 form.
    const auto offset = [](int row, const char* amount) {
        return [row, amount](ReckoningControls& c) {
            // The first key opens the editor over the cell; the rest go to it.
            const QString typed = QString::fromLatin1(amount);
            clickCell(c.deposit, row, 5);
            // For "0" the rest is empty, so only the grid receives a key before Return.
            typeText(c.deposit, typed.left(1));
            typeText(c.editor, typed.mid(1));
            press(c.editor, Qt::Key_Return);
            EXPECT_EQ(c.deposit->TextMatrix(row, 5), money(amount));
        };
    };
    struct Case {
        const char* what;
        QString deposits;
        QStringList offered;  // ID|NO|method|balance|offset as opened
        std::function<void(ReckoningControls&)> edit;
    };
    // Cases with an empty offered list skip the opening check; the first three-method case already
    // checks that grid.
    const Case cases[] = {
        {"two methods, the first zeroed", twoMethods,
         {u8("0|Y9|现金|50.00|50.00"), u8("0|Y9|支票|50.00|50.00"), u8("77|0001|现金|100.00|50.50")}, offset(1, "0")},
        {"two methods, the last zeroed", twoMethods,
         {u8("0|Y9|现金|50.00|50.00"), u8("0|Y9|支票|50.00|50.00"), u8("77|0001|现金|100.00|50.50")}, offset(2, "0")},
        {"three methods, the first zeroed", threeMethods,
         {u8("0|Y8|汇票|60.00|60.00"), u8("0|Y8|现金|50.00|50.00"), u8("0|Y8|支票|40.00|40.00"),
          u8("77|0001|现金|100.00|0.50")},
         offset(1, "0")},
        {"three methods, the middle zeroed", threeMethods, {}, offset(2, "0")},
        {"three methods, the last zeroed", threeMethods, {}, offset(3, "0")},
        {"three methods, less on the middle", threeMethods, {}, offset(2, "25")},
        {"three methods, less on the first", threeMethods, {}, offset(1, "35")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        db->execScript(k.deposits);
        prompts.clear();
        QStringList shown;  // NO|method|offset of each remainder row offsetting something
        const bool saved = openWithRealBoxes([&](ReckoningControls& c) {
            if (!k.offered.isEmpty()) {
                EXPECT_EQ(offered(c), k.offered);
            }
            k.edit(c);
            EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
            // Collected before OK, while the grid still shows the edited rows. ID 0 marks a
            // remainder row, and a 0.00 offset is left out, just as the HAVING clause below drops
            // zero totals.
            for (int r = 1; r < c.deposit->Rows(); ++r)
                if (c.deposit->TextMatrix(r, 0) == QStringLiteral("0") &&
                    c.deposit->TextMatrix(r, 5) != QStringLiteral("0.00"))
                    shown << c.deposit->TextMatrix(r, 1) + u'|' + c.deposit->TextMatrix(r, 3) + u'|' +
                                 c.deposit->TextMatrix(r, 5);
            click(c.ok);
        });
        EXPECT_TRUE(saved);
        EXPECT_EQ(prompts, QStringList());
        // Sorted because the rows come in grid order, while the query orders by NO and method.
        shown.sort();
        // Checkout 1234's nature-11 lines, summed per bill and method, must match the grid rows
        // exactly, so no method takes what another row was showing.
        EXPECT_EQ(rows(QStringLiteral("SELECT NO, 结算方式, printf('%.2f', TOTAL(冲预交)) FROM 病人预交记录 "
                                      "WHERE 结帐ID=1234 AND 记录性质=11 GROUP BY NO, 结算方式 "
                                      "HAVING ROUND(TOTAL(冲预交),2)<>0 ORDER BY NO, 结算方式")),
                  shown);
        // Whatever was zeroed or lowered, every bill and method must end with 0 ≤ left ≤ paid.
        for (const QString& l : leftOver()) {
            const QStringList f = l.split(u'|');
            EXPECT_GE(f.value(3).toDouble(), 0.0) << l.toStdString();
            EXPECT_LE(f.value(3).toDouble(), f.value(2).toDouble()) << l.toStdString();
        }
    }
}

// Together the deposit rows never offset more than 预交余额, the sum of
// every row's 余额: a remainder below nothing (what a charge's offset took
// of a bill no row lists) lowers what the other rows may take.
TEST(ReckoningDepositCap, AnOffsetTakesAtMostWhatTheGridLeavesBesideTheOtherRows) {
    using correction::DepositRow;
    // Row fields are ID, NO, a field left empty, method, 余额, offset and state. First case: 余额
    // totals -20+200=180 and no other row offsets anything, so typing 200 on row 2 keeps 180.00.
    // In the second, 余额 totals 150 and row 2 already offsets 100, leaving 50 for row 3. In the
    // fourth, 300 is cut to the row's own 100.
    const struct {
        const char* what;
        std::vector<DepositRow> rows;  // after the heading
        int row;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"a charge's offset row below nothing",
         {{u8("0"), u8("M0000001"), {}, u8("个人帐户"), u8("-20.00"), u8("0.00"), 1},
          {u8("8"), u8("Y0000003"), {}, u8("个人帐户"), u8("200.00"), u8("0.00"), 1}},
         2, "200", "180.00"},
        {"what another row offsets already",
         {{u8("0"), u8("M0000001"), {}, u8("现金"), u8("-50.00"), u8("0.00"), 1},
          {u8("1"), u8("Y1"), {}, u8("现金"), u8("100.00"), u8("100.00"), 1},
          {u8("2"), u8("Y2"), {}, u8("现金"), u8("100.00"), u8("0.00"), 1}},
         3, "100", "50.00"},
        {"the row's own offset is not counted twice",
         {{u8("0"), u8("M0000001"), {}, u8("现金"), u8("-50.00"), u8("0.00"), 1},
          {u8("1"), u8("Y1"), {}, u8("现金"), u8("100.00"), u8("100.00"), 1},
          {u8("2"), u8("Y2"), {}, u8("现金"), u8("100.00"), u8("0.00"), 1}},
         2, "90", "90.00"},
        {"no row below nothing: the row's 余额",
         {{u8("1"), u8("Y1"), {}, u8("现金"), u8("100.00"), u8("0.00"), 1},
          {u8("2"), u8("Y2"), {}, u8("现金"), u8("100.00"), u8("0.00"), 1}},
         1, "300", "100.00"},
        {"the other rows took everything",
         {{u8("0"), u8("M0000001"), {}, u8("现金"), u8("-100.00"), u8("0.00"), 1},
          {u8("1"), u8("Y1"), {}, u8("现金"), u8("100.00"), u8("100.00"), 1},
          {u8("2"), u8("Y2"), {}, u8("现金"), u8("100.00"), u8("0.00"), 1}},
         3, "30", "0.00"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        correction::ReckoningSheet sheet;
        // Index 0 stands in for the grid heading, so k.row matches grid row numbers.
        sheet.deposits.assign(1, DepositRow{});
        for (const DepositRow& d : k.rows) sheet.deposits.push_back(d);
        sheet.commitOffset(k.row, QString::fromLatin1(k.typed));
        EXPECT_EQ(sheet.deposits[std::size_t(k.row)].offset, QString::fromLatin1(k.shown));
        // Whatever each case typed, the offsets of all rows together must stay within the
        // depositBalance reported by SumMoney.
        Currency offsets;
        for (std::size_t r = 1; r < sheet.deposits.size(); ++r)
            offsets += correction::readAmount(sheet.deposits[r].offset);
        EXPECT_LE(offsets, sheet.SumMoney().depositBalance);
    }
}

}  // namespace
}  // namespace kv::test
