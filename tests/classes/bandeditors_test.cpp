// The age-band and fee-band editors as the operator drives them.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "classes/bandeditor.h"
#include "classes_fixture.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

// The question either editor asks when it is closed after a change; each test that will cancel a
// changed editor first queues an answer to it with ui->answer, and an unanswered one would leave
// the dialog waiting.
const QString kQuit = QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");

class BandEditorsTest : public kv::test::ClassesTest {
protected:
    // Types `text` into cell (row, col) through the in-cell editor and Enter.
    static void type(BandEditor& d, int row, int col, const QString& text) {
        Grid* g = d.msh分段();
        g->setRow(row);
        g->setCol(col);
        d.openEditor();
        // ASSERT_TRUE in a helper returns from the helper alone, so the calling test goes on after
        // this failure.
        ASSERT_TRUE(d.txtInput()->isVisible()) << row << "," << col;
        d.txtInput()->setText(text);
        QTest::keyClick(d.txtInput(), Qt::Key_Return);
    }
    // Unlike the band-count helper, this one does not trim. A bound left blank by a loaded band
    // therefore shows as " ", as in "1:起付段: :1000.00", while a band added in the editor shows "".
    static QString cells(BandEditor& d) {
        QStringList out;
        Grid* g = d.msh分段();
        for (int r = 1; r < g->Rows(); ++r)
            out << QStringLiteral("%1:%2:%3:%4").arg(g->TextMatrix(r, 0), g->TextMatrix(r, 1), g->TextMatrix(r, 2),
                                                     g->TextMatrix(r, 3));
        return out.join(u'|');
    }
};

}  // namespace

// Stored 档次 2, 5 and 7 come back as 1, 2 and 3. The first lower and last upper bound show blank
// and are saved as 0. 1000.00 on screen goes out as 1000 in the single "档次;名称;下限;上限;" list.
TEST_F(BandEditorsTest, FeeBandsAreRenumberedAndSavedAsOneList) {
    exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES "
            "(901,0,2,'起付段',0,1000),(901,0,5,'中段',1000,5000),(901,0,7,'高额段',5000,0)"));
    onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
        EXPECT_EQ(d.windowTitle(), u8("支付费用档设置"));
        EXPECT_EQ(cells(d), u8("1:起付段: :1000.00|2:中段:1000.00:5000.00|3:高额段:5000.00: "));
        EXPECT_EQ(d.txt段数()->text(), QStringLiteral("3"));
        EXPECT_FALSE(d.changed());
        kv::test::saveScreenshot(&d, "frm医保类别档次");
        d.cmdOK()->click();
    });
    // onDialog must come first: it registers the callback that drives the dialog which this static
    // call opens. The call returns true only when 确定 saved.
    EXPECT_TRUE(frm医保类别档次::档次设置(901, 0));
    EXPECT_EQ(calls(), QStringList{u8("kv_保险费用档_Update(901,0,'1;起付段;0;1000;2;中段;1000;5000;3;高额段;5000;0;')")});
    EXPECT_EQ(count(u8("SELECT MAX(档次) FROM 保险费用档 WHERE 险类=901")), 3);
}

// With no stored bands the fee editor starts with one band, 第一档次, and a count of 1.
TEST_F(BandEditorsTest, FeeBandEditingCountsAndLimits) {
    onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
        EXPECT_EQ(cells(d), u8("1:第一档次::"));
        // A typed count resizes the grid, as the arrows do.
        d.txt段数()->setText(QString());
        QTest::keyClicks(d.txt段数(), "3");
        EXPECT_EQ(d.msh分段()->Rows(), 4);
        d.ud段数()->up()->click();
        EXPECT_EQ(d.msh分段()->Rows(), 5);
        EXPECT_EQ(d.txt段数()->text(), QStringLiteral("4"));
        d.ud段数()->down()->click();
        EXPECT_EQ(d.msh分段()->Rows(), 4);
        // A committed upper bound becomes the next band's lower bound unchanged for fees, 1000 and
        // 1000, whereas the age editor adds one.
        type(d, 1, 3, "1000");
        EXPECT_EQ(d.msh分段()->TextMatrix(1, 3), QStringLiteral("1000.00"));
        EXPECT_EQ(d.msh分段()->TextMatrix(2, 2), QStringLiteral("1000.00"));
        // ";" separates fields in the saved list, so "A;B" goes out as "A B".
        type(d, 2, 1, u8("A;B"));
        // 1000000.01 is taken into the cell and refused only at 确定. 1000000 itself passes, so the
        // 100万 limit is inclusive, and band 3 then starts at 1000000.
        type(d, 2, 3, "1000000.01");
        type(d, 3, 1, u8("高额"));
        d.cmdOK()->click();
        EXPECT_EQ(ui->prompts().value(0), u8("费用档的上下限不能超过100万，请检查！"));
        type(d, 2, 3, "1000000");
        d.cmdOK()->click();
    });
    EXPECT_TRUE(frm医保类别档次::档次设置(901, 0));
    EXPECT_EQ(calls(), QStringList{u8("kv_保险费用档_Update(901,0,'1;第一档次;0;1000;2;A B;1000;1000000;3;高额;1000000;0;')")});
}

TEST_F(BandEditorsTest, MoreThanNineStoredBandsAreKept) {
    for (int i = 1; i <= 12; ++i)
        exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (901,0,?,?,?,?)"),
             {i, QStringLiteral("档%1").arg(i), (i - 1) * 100, i == 12 ? 0 : i * 100});
    onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
        // The count's upper limit follows the twelve stored bands instead of capping them at nine.
        EXPECT_EQ(d.ud段数()->maximum(), 12);
        EXPECT_EQ(d.msh分段()->Rows(), 13);
        d.cmdOK()->click();
    });
    EXPECT_TRUE(frm医保类别档次::档次设置(901, 0));
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险费用档 WHERE 险类=901")), 12);
}

TEST_F(BandEditorsTest, AgeBandsOfAGroupWithItsFlags) {
    onDialog<frm医保年龄段>("frm医保年龄段", [&](frm医保年龄段& d) {
        // The title and the default band name both come from the group text passed to 档次设置, here
        // 在职.
        EXPECT_EQ(d.windowTitle(), u8("在职年龄段设置"));
        EXPECT_EQ(cells(d), u8("1:在职::"));
        // Typing a count resizes the grid for ages.
        d.txt段数()->setText(QString());
        QTest::keyClicks(d.txt段数(), "3");
        EXPECT_EQ(d.msh分段()->Rows(), 4);
        type(d, 1, 1, "A");
        type(d, 1, 3, "0");  // refused: the editor stays with the focus
        EXPECT_EQ(ui->prompts().value(0), u8("上限不能为0。"));
        EXPECT_TRUE(d.txtInput()->isVisible());
        d.txtInput()->setText("17");
        QTest::keyClick(d.txtInput(), Qt::Key_Return);
        EXPECT_FALSE(d.txtInput()->isVisible());
        // The age editor starts the next band one above the committed upper bound: 17 gives 18.
        EXPECT_EQ(d.msh分段()->TextMatrix(2, 2), QStringLiteral("18"));
        type(d, 2, 1, "B");
        type(d, 2, 3, "59");
        type(d, 3, 1, "C");
        // Boxes 0 and 2 checked give the flag arguments 1,0,1 after 在职's 1 in the call below. Each
        // of the three stored rows gets 无封顶线=1.
        d.chk属性(0)->click();
        d.chk属性(2)->click();
        kv::test::saveScreenshot(&d, "frm医保年龄段");
        d.cmdOK()->click();
    });
    EXPECT_TRUE(frm医保年龄段::档次设置(901, 0, 1, u8("在职")));
    EXPECT_EQ(calls(), QStringList{u8("kv_保险年龄段_Update(901,0,1,1,0,1,'1;A;0;17;2;B;18;59;3;C;60;0;')")});
    EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险年龄段 WHERE 险类=901 AND 在职=1 AND 无封顶线=1")), 3);
}

TEST_F(BandEditorsTest, AgeLimitAndTheExitQuestion) {
    exec(u8("INSERT INTO 保险年龄段 (险类,中心,在职,年龄段,名称,下限,上限,全额统筹,无起付线,无封顶线) VALUES "
            "(901,0,1,1,'少',0,17,0,1,0),(901,0,1,2,'老',18,0,0,1,0)"));
    // Closing unchanged asks nothing.
    onDialog<frm医保年龄段>("frm医保年龄段", [&](frm医保年龄段& d) {
        // Stored flags 0,1,0 check box 1 alone, so box 1 carries 无起付线.
        EXPECT_TRUE(d.chk属性(1)->isChecked());
        EXPECT_EQ(cells(d), u8("1:少: :17|2:老:18: "));
        d.cmdCancel()->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(frm医保年龄段::档次设置(901, 0, 1, u8("在职")));
    EXPECT_TRUE(ui->prompts().isEmpty());

    // 199 passes, 200 stops; after a change closing asks, No keeps it open.
    ui->answer(ui::vbNo, kQuit).answer(ui::vbYes, kQuit);
    onDialog<frm医保年龄段>("frm医保年龄段", [&](frm医保年龄段& d) {
        // 200 is refused at 确定 and 199 passes. Band 2 is then stored with 下限 200, which is 199 +
        // 1.
        type(d, 1, 3, "200");
        d.cmdOK()->click();
        EXPECT_EQ(ui->prompts().value(0), u8("年龄的上下限不能超过200，请检查！"));
        EXPECT_TRUE(d.isVisible());
        d.close();
        EXPECT_TRUE(d.isVisible());
        d.cmdCancel()->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(frm医保年龄段::档次设置(901, 0, 1, u8("在职")));
    onDialog<frm医保年龄段>("frm医保年龄段", [&](frm医保年龄段& d) {
        type(d, 1, 3, "199");
        d.cmdOK()->click();
    });
    EXPECT_TRUE(frm医保年龄段::档次设置(901, 0, 1, u8("在职")));
    EXPECT_EQ(scalar(u8("SELECT 下限 FROM 保险年龄段 WHERE 险类=901 AND 年龄段=2")).toLong(), 200);
}

TEST_F(BandEditorsTest, GridKeysMoveAndOpenTheEditor) {
    onDialog<frm医保年龄段>("frm医保年龄段", [&](frm医保年龄段& d) {
        d.ud段数()->up()->click();
        Grid* g = d.msh分段();
        g->setRow(1);
        g->setCol(1);
        g->setFocus();
        // Enter in the grid moves one column right without opening the editor.
        QTest::keyClick(g, Qt::Key_Return);  // one column right
        EXPECT_EQ(g->Col(), 2);
        // Column 2, the lower bound, never opens the editor, whatever key is pressed.
        QTest::keyClick(g, Qt::Key_X);  // the lower bound is never edited
        EXPECT_FALSE(d.txtInput()->isVisible());
        g->setCol(3);
        // A letter over an upper bound opens the editor but is not typed into it.
        QTest::keyClick(g, Qt::Key_A);  // letters are not typed into a bound
        ASSERT_TRUE(d.txtInput()->isVisible());
        EXPECT_EQ(d.txtInput()->text(), QString());
        // The editor keeps digits only, so of "Z/-4" just "4" remains.
        QTest::keyClicks(d.txtInput(), "Z/-4");  // Z, "/" and "-" are refused
        EXPECT_EQ(d.txtInput()->text(), QStringLiteral("4"));
        QTest::keyClick(d.txtInput(), Qt::Key_Escape);  // the cell keeps its text
        EXPECT_FALSE(d.txtInput()->isVisible());
        EXPECT_EQ(g->TextMatrix(1, 3), QString());
        // A digit over a bound opens the editor holding that digit.
        QTest::keyClick(g, Qt::Key_5);
        EXPECT_EQ(d.txtInput()->text(), QStringLiteral("5"));
        QTest::keyClick(d.txtInput(), Qt::Key_Return);  // committed, then Enter in the last column
        EXPECT_EQ(g->Row(), 2);
        EXPECT_EQ(g->Col(), 1);
        // Row 2's lower bound is 5 + 1 = 6 in the age editor.
        EXPECT_EQ(g->TextMatrix(2, 2), QStringLiteral("6"));
        // The editor is hidden directly so that the next Escape reaches the grid. In the grid,
        // Escape cancels the dialog, and since bands were changed it asks kQuit.
        d.txtInput()->hide();
        ui->answer(ui::vbYes, kQuit);
        QTest::keyClick(g, Qt::Key_Escape);  // Esc in the grid cancels
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(frm医保年龄段::档次设置(901, 0, 1, u8("在职")));
}

// A stored band name longer than the editor takes is shown whole in its cell
// and in the in-cell editor; confirmed unchanged it goes back as stored,
// never cut.  A name the operator typed over is measured.
TEST_F(BandEditorsTest, AStoredNameIsShownWholeAndSavedBackUnchanged) {
    // The limit is 16 bytes, a CJK character counting two. Typing over replaces the last character
    // with Z: "高龄段一二三四五" becomes 7 CJK + Z = 15 bytes and is taken, while nine CJK become 8 + Z =
    // 17 bytes and are refused.
    const QString tooLong = u8("所输入内容不能超过16个字符或8个汉字。");
    const struct {
        const char* name;
        bool tooLongTyped;  // refused once a character is typed over
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", false},
        {"ABCDEFGHIJKLMNOPQ", true},
        {"ABCDEFGHIJKLMNOPQRST", true},
        {"高龄段一二三四五", false},    // 8 CJK characters: 16 bytes
        {"高龄段一二三四五六", true},   // 9: 18 bytes
        {"退休人员高龄年龄段一", true},    // 10: 20 bytes, what the column holds
    };
    for (const bool age : {false, true}) {
        for (const bool typed : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(age ? "age " : "fee ") + (typed ? "typed over " : "untouched ") + c.name);
                const bool refused = typed && c.tooLongTyped;
                exec(u8("DELETE FROM 保险费用档"));
                exec(u8("DELETE FROM 保险年龄段"));
                if (age)
                    exec(u8("INSERT INTO 保险年龄段 (险类,中心,在职,年龄段,名称,下限,上限) VALUES (901,0,1,1,?,0,0)"),
                         {u8(c.name)});
                else
                    exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (901,0,1,?,0,0)"),
                         {u8(c.name)});
                ui->clear();
                comlib::traceSink().clear();
                // Only a refused name leaves the dialog open after 确定; the drive then cancels it,
                // and that needs this answer.
                if (refused) ui->answer(ui::vbYes, kQuit);
                QString inEditor, sent = u8(c.name);
                const auto drive = [&](BandEditor& d) {
                    Grid* g = d.msh分段();
                    EXPECT_EQ(g->TextMatrix(1, 1), u8(c.name));
                    kv::test::clickCell(g, 1, 1);
                    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, kv::test::cellCentre(g, 1, 1));
                    inEditor = d.txtInput()->text();
                    if (typed) {
                        d.txtInput()->end(false);
                        QTest::keyClick(d.txtInput(), Qt::Key_Backspace);
                        QTest::keyClicks(d.txtInput(), QStringLiteral("Z"));
                        sent = d.txtInput()->text();
                    }
                    QTest::keyClick(d.txtInput(), Qt::Key_Return);
                    QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
                    // If 确定 was refused the dialog is still up, and 取消 closes it so the static
                    // call can return.
                    if (d.isVisible()) QTest::mouseClick(d.cmdCancel(), Qt::LeftButton);
                };
                bool saved = false;
                if (age) {
                    onDialog<frm医保年龄段>("frm医保年龄段", drive);
                    saved = frm医保年龄段::档次设置(901, 0, 1, u8("在职"));
                } else {
                    onDialog<frm医保类别档次>("frm医保类别档次", drive);
                    saved = frm医保类别档次::档次设置(901, 0);
                }
                EXPECT_EQ(inEditor, u8(c.name));
                // Whatever the fixture gathered in errors during the dialog is reported here and
                // cleared, so the next case starts empty.
                for (const QString& e : errors) ADD_FAILURE() << e.toStdString();
                errors.clear();
                EXPECT_EQ(saved, !refused);
                EXPECT_EQ(ui->prompts().value(0), refused ? tooLong : QString());
                EXPECT_EQ(calls().isEmpty(), refused);
                const char* stored =
                    age ? "SELECT 名称 FROM 保险年龄段 WHERE 险类=901" : "SELECT 名称 FROM 保险费用档 WHERE 险类=901";
                // A refused name leaves the stored row as it was. Otherwise the row holds exactly
                // what was sent: the whole stored name if untouched, the edited one if typed over.
                EXPECT_EQ(scalar(u8(stored)).toText(), refused ? u8(c.name) : sent);
            }
        }
    }
}

// A name typed longer than the box's bytes is told the same way.
TEST_F(BandEditorsTest, ATypedNameOverSixteenBytesGetsTheLengthNotice) {
    ui->answer(ui::vbYes, kQuit);
    onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
        // Ten CJK characters are 20 bytes. The cell takes them, and the length is checked only at
        // 确定.
        type(d, 1, 1, u8("一二三四五六七八九十"));
        EXPECT_EQ(d.msh分段()->TextMatrix(1, 1), u8("一二三四五六七八九十"));
        d.cmdOK()->click();
        EXPECT_TRUE(d.isVisible());
        d.cmdCancel()->click();
    });
    EXPECT_FALSE(frm医保类别档次::档次设置(901, 0));
    EXPECT_EQ(ui->prompts().value(0), u8("所输入内容不能超过16个字符或8个汉字。"));
    EXPECT_TRUE(calls().isEmpty());
}

// Typed upper bounds and what each editor answers: at the commit (the editor
// stays open with the focus) or at the save.
TEST_F(BandEditorsTest, TypedUpperBoundsAndTheirMessages) {
    const struct {
        bool age;
        const char* typed;
        // When both atCommit and atSave are "", the bound is accepted and saved.
        const char* atCommit;  // "" = taken into the cell
        const char* atSave;    // "" = saved
    } cases[] = {
        {false, "0", "上限不能为0。", ""},
        {false, "1000000", "", ""},
        {false, "1000000.01", "", "费用档的上下限不能超过100万，请检查！"},
        {false, "9999999999999999", "费用档的上下限不能超过100万，请检查！", ""},
        {true, "0", "上限不能为0。", ""},
        {true, "9999999999999999", "年龄的上下限不能超过200，请检查！", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        exec(u8("DELETE FROM 保险费用档"));
        exec(u8("DELETE FROM 保险年龄段"));
        ui->clear();
        comlib::traceSink().clear();
        const bool refused = *c.atCommit || *c.atSave;
        if (refused) ui->answer(ui::vbYes, kQuit);
        bool editorStayed = false;
        QString upper;
        const auto drive = [&](BandEditor& d) {
            // Two bands, so that band 1 has an upper bound to edit.
            d.ud段数()->up()->click();
            type(d, 1, 1, "A");
            type(d, 2, 1, "B");
            type(d, 1, 3, u8(c.typed));
            editorStayed = d.txtInput()->isVisible() && d.focusWidget() == d.txtInput();
            upper = d.msh分段()->TextMatrix(1, 3);
            if (editorStayed) QTest::keyClick(d.txtInput(), Qt::Key_Escape);
            else d.cmdOK()->click();
            if (d.isVisible()) d.cmdCancel()->click();
        };
        bool saved = false;
        if (c.age) {
            onDialog<frm医保年龄段>("frm医保年龄段", drive);
            saved = frm医保年龄段::档次设置(901, 0, 1, u8("在职"));
        } else {
            onDialog<frm医保类别档次>("frm医保类别档次", drive);
            saved = frm医保类别档次::档次设置(901, 0);
        }
        QStringList expected;
        // A refusal prompts its message first, then kQuit when the changed dialog is cancelled.
        if (refused) expected << u8(*c.atCommit ? c.atCommit : c.atSave) << kQuit;
        EXPECT_EQ(ui->prompts(), expected);
        EXPECT_EQ(editorStayed, *c.atCommit != 0);
        if (*c.atCommit) {
            // A bound refused at the commit never reaches the cell, so it stays blank.
            EXPECT_EQ(upper, QString());
        }
        EXPECT_EQ(saved, !refused);
        // A save is called exactly when no prompt was raised.
        EXPECT_EQ(calls().isEmpty(), !expected.isEmpty());
    }
}

// A count typed over a list of more than nine bands resizes the list once
// the typed number is whole: at the digit after which no longer count can
// follow, or when the typing ends.  A digit that may begin a longer count
// changes nothing, and the bands the operator typed stay.
TEST_F(BandEditorsTest, ATypedCountResizesOnceItIsWhole) {
    enum End { None, Enter, Tab, ClickGrid };
    const struct {
        const char* typed;
        End end;
        int bands;
    } cases[] = {
        {"11", None, 11}, {"12", None, 12}, {"1", Enter, 1}, {"1", Tab, 1}, {"1", ClickGrid, 1},
        {"10", None, 10}, {"9", None, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " end " + std::to_string(c.end));
        exec(u8("DELETE FROM 保险费用档"));
        // Twelve stored bands make counts 10 to 12 possible, so a typed "1" may still be the start
        // of a longer count.
        for (int i = 1; i <= 12; ++i)
            exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (901,0,?,?,?,?)"),
                 {i, QStringLiteral("档%1").arg(i), (i - 1) * 100, i == 12 ? 0 : i * 100});
        ui->clear();
        ui->answer(ui::vbYes, kQuit);
        QList<int> afterEachDigit;
        int bands = 0;
        QString first, shown;
        onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
            // The window must be shown and active for the focus changes from Tab and the grid
            // click to take effect.
            d.show();
            QApplication::setActiveWindow(&d);
            // The renamed first band must survive every resize, which is checked below.
            type(d, 1, 1, u8("改名"));
            QTest::mouseClick(d.txt段数(), Qt::LeftButton);
            QTest::keyClick(d.txt段数(), Qt::Key_A, Qt::ControlModifier);
            for (const char ch : std::string(c.typed)) {
                // Each digit character is turned into its key code, Key_0 plus the digit.
                QTest::keyClick(d.txt段数(), Qt::Key(Qt::Key_0 + (ch - '0')), Qt::NoModifier);
                afterEachDigit << d.msh分段()->Rows() - 1;
            }
            switch (c.end) {
            case None: break;
            case Enter: QTest::keyClick(d.txt段数(), Qt::Key_Return); break;
            case Tab: QTest::keyClick(d.txt段数(), Qt::Key_Tab); break;
            case ClickGrid: {
                Grid* g = d.msh分段();
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
                break;
            }
            }
            // Lets the focus-out from Tab or the click run before the grid is read.
            QApplication::processEvents();
            bands = d.msh分段()->Rows() - 1;
            first = d.msh分段()->TextMatrix(1, 1);
            shown = d.txt段数()->text();
            d.cmdCancel()->click();
        });
        // The result is not checked: every case is cancelled.
        frm医保类别档次::档次设置(901, 0);
        // A first digit that may begin a longer count changes nothing.
        EXPECT_EQ(afterEachDigit.value(0), c.typed[0] == '9' ? 9 : 12);
        EXPECT_EQ(bands, c.bands);
        EXPECT_EQ(shown, QString::number(c.bands));
        EXPECT_EQ(first, u8("改名"));
    }
}
