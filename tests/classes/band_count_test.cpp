// The band count of both band editors changed the three ways the operator
// changes it (the arrows, Up and Down in its box, a typed count), with and
// without an upper bound being edited, and the in-cell editor left by the
// wheel: the last band stays open upwards and what is stored is what was
// shown.
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

#include "classes/bandeditor.h"
#include "classes_fixture.h"

using namespace kv;
using namespace kv::classes;
using kv::test::u8;

namespace {

class BandCountTest : public kv::test::ClassesTest {
protected:
    // The bands as shown; a blank bound is blank however it was written.
    static QString cells(BandEditor& d) {
        QStringList out;
        Grid* g = d.msh分段();
        for (int r = 1; r < g->Rows(); ++r)
            out << QStringLiteral("%1:%2:%3:%4").arg(g->TextMatrix(r, 0), g->TextMatrix(r, 1),
                                                     g->TextMatrix(r, 2).trimmed(), g->TextMatrix(r, 3).trimmed());
        return out.join(u'|');
    }
    // Opens the editor over (row, col) by a double-click and types `text`.
    static void edit(BandEditor& d, int row, int col, const QString& text) {
        Grid* g = d.msh分段();
        g->setRow(row);
        g->setCol(col);
        const QRect cell = grid::cellRect(g).translated(-g->pos());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->viewport()->mapFrom(g, cell.center()));
        ASSERT_TRUE(d.txtInput()->isVisible()) << row << "," << col;
        d.txtInput()->selectAll();
        QTest::keyClicks(d.txtInput(), text);
    }
    // The bands of class 901 as the editor of `age` shows them when opened.
    QString shownAtOpening(bool age) {
        QString shown;
        const auto look = [&](BandEditor& d) {
            shown = cells(d);
            d.cmdCancel()->click();
        };
        if (age) {
            onDialog<frm医保年龄段>("frm医保年龄段", look);
            frm医保年龄段::档次设置(901, 0, 1, u8("在职"));
        } else {
            onDialog<frm医保类别档次>("frm医保类别档次", look);
            frm医保类别档次::档次设置(901, 0);
        }
        return shown;
    }
};

enum class Way { Arrows, Keys, Typed };

// One step of the count, the way the operator takes.
void step(BandEditor& d, Way way, bool up) {
    switch (way) {
    case Way::Arrows: QTest::mouseClick(up ? d.ud段数()->up() : d.ud段数()->down(), Qt::LeftButton); break;
    case Way::Keys:
        QTest::mouseClick(d.txt段数(), Qt::LeftButton);
        QTest::keyClick(d.txt段数(), up ? Qt::Key_Up : Qt::Key_Down);
        break;
    case Way::Typed: {
        QTest::mouseClick(d.txt段数(), Qt::LeftButton);
        const int n = d.txt段数()->text().toInt() + (up ? 1 : -1);
        d.txt段数()->selectAll();
        QTest::keyClicks(d.txt段数(), QString::number(n));
        break;
    }
    }
}

}  // namespace

TEST_F(BandCountTest, TheCountKeepsTheLastBandOpenAndStoresWhatIsShown) {
    const struct {
        const char* name;
        Way way;
        const char* typed;  // into band 2's upper bound while three bands stand; nullptr: no editor
    } ways[] = {
        {"the arrows", Way::Arrows, nullptr},        {"the arrows over an open editor", Way::Arrows, "30"},
        {"Up and Down", Way::Keys, nullptr},         {"Up and Down over an open editor", Way::Keys, "30"},
        {"a typed count", Way::Typed, nullptr},      {"a typed count over an open editor", Way::Typed, "30"},
    };
    for (const bool age : {false, true}) {
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(age ? "age: " : "fee: ") + w.name);
            exec(u8("DELETE FROM 保险费用档"));
            exec(u8("DELETE FROM 保险年龄段"));
            if (age)
                exec(u8("INSERT INTO 保险年龄段 (险类,中心,在职,年龄段,名称,下限,上限) VALUES "
                        "(901,0,1,1,'A1',0,17),(901,0,1,2,'A2',18,0)"));
            else
                exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES "
                        "(901,0,1,'F1a',0,1000),(901,0,2,'F1b',1000,0)"));
            ui->clear();
            QString shown, atThree;
            bool editorLeft = true;
            const auto drive = [&](BandEditor& d) {
                step(d, w.way, true);
                EXPECT_EQ(d.msh分段()->Rows(), 4);
                EXPECT_EQ(d.txt段数()->text(), QStringLiteral("3"));
                if (w.typed) edit(d, 2, 3, QString::fromUtf8(w.typed));
                step(d, w.way, false);
                atThree = d.txt段数()->text();
                editorLeft = !d.txtInput()->isVisible();
                shown = cells(d);
                d.cmdOK()->click();
            };
            bool saved = false;
            if (age) {
                onDialog<frm医保年龄段>("frm医保年龄段", drive);
                saved = frm医保年龄段::档次设置(901, 0, 1, u8("在职"));
            } else {
                onDialog<frm医保类别档次>("frm医保类别档次", drive);
                saved = frm医保类别档次::档次设置(901, 0);
            }
            EXPECT_TRUE(saved);
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u' ').toStdString();
            EXPECT_EQ(atThree, QStringLiteral("2"));
            EXPECT_TRUE(editorLeft);
            // Two bands, the last one open upwards, whatever was typed over
            // the band that became the last.
            EXPECT_EQ(shown, age ? u8("1:A1::17|2:A2:18:") : u8("1:F1a::1000.00|2:F1b:1000.00:"));
            if (age)
                EXPECT_EQ(calls(), QStringList{u8("kv_保险年龄段_Update(901,0,1,0,0,0,'1;A1;0;17;2;A2;18;0;')")});
            else
                EXPECT_EQ(calls(), QStringList{u8("kv_保险费用档_Update(901,0,'1;F1a;0;1000;2;F1b;1000;0;')")});
            comlib::traceSink().clear();
            EXPECT_EQ(shownAtOpening(age), shown);
        }
    }
}

// An upper bound the count's arrows find refused keeps the editor and the
// count; one taken goes into its own band before the count changes.
TEST_F(BandCountTest, TheArrowsValidateTheEditedBoundFirst) {
    exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES "
            "(901,0,1,'F1a',0,1000),(901,0,2,'F1b',1000,0)"));
    ui->answer(ui::vbYes, u8("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？"));
    onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
        QTest::mouseClick(d.ud段数()->up(), Qt::LeftButton);
        edit(d, 2, 3, "0");
        QTest::mouseClick(d.ud段数()->up(), Qt::LeftButton);
        EXPECT_EQ(ui->prompts(), QStringList{u8("上限不能为0。")});
        EXPECT_EQ(d.txt段数()->text(), QStringLiteral("3"));
        EXPECT_TRUE(d.txtInput()->isVisible());
        EXPECT_EQ(d.focusWidget(), d.txtInput());
        kv::test::saveScreenshot(&d, "frm医保类别档次_refused_bound");
        EXPECT_EQ(cells(d), u8("1:F1a::1000.00|2:F1b:1000.00:|3:::"));
        // Taken: band 2 ends at 3000, band 3 starts there, then a fourth band.
        d.txtInput()->selectAll();
        QTest::keyClicks(d.txtInput(), "3000");
        QTest::mouseClick(d.ud段数()->up(), Qt::LeftButton);
        EXPECT_FALSE(d.txtInput()->isVisible());
        EXPECT_EQ(cells(d), u8("1:F1a::1000.00|2:F1b:1000.00:3000.00|3::3000.00:|4:::"));
        d.cmdCancel()->click();
    });
    EXPECT_FALSE(frm医保类别档次::档次设置(901, 0));
}

// The wheel over the grid validates the edited cell: taken, the editor goes
// (it never floats over another band); refused, it stays with its message.
TEST_F(BandCountTest, TheWheelLeavesNoEditorOverAnotherBand) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        exec(u8("DELETE FROM 保险费用档"));
        for (int i = 1; i <= 9; ++i)
            exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (901,0,?,?,?,?)"),
                 {i, QStringLiteral("档%1").arg(i), (i - 1) * 100, i == 9 ? 0 : i * 100});
        ui->clear();
        ui->answer(ui::vbYes, u8("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？"));
        onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
            Grid* g = d.msh分段();
            edit(d, 2, 3, refused ? "0" : "250");
            const QPoint at = g->viewport()->rect().center();
            QWheelEvent wheel(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g->viewport(), &wheel);
            if (refused) {
                EXPECT_EQ(ui->prompts(), QStringList{u8("上限不能为0。")});
                EXPECT_TRUE(d.txtInput()->isVisible());
                EXPECT_EQ(g->TextMatrix(2, 3), QStringLiteral("200.00"));
            } else {
                EXPECT_TRUE(ui->prompts().isEmpty());
                EXPECT_FALSE(d.txtInput()->isVisible());
                EXPECT_EQ(g->TextMatrix(2, 3), QStringLiteral("250.00"));
                EXPECT_EQ(g->TextMatrix(3, 2), QStringLiteral("250.00"));
            }
            for (int r = 1; r < g->Rows(); ++r)
                if (r != 2) {
                    EXPECT_NE(g->TextMatrix(r, 3), QStringLiteral("250.00")) << r;
                }
            if (d.txtInput()->isVisible()) QTest::keyClick(d.txtInput(), Qt::Key_Escape);
            d.cmdCancel()->click();
        });
        frm医保类别档次::档次设置(901, 0);
    }
}

// Band 1's upper bound being edited, left every way: taken into its own
// band (the next band starting there) or refused with its message and the
// editor still open; nothing written into another band.
TEST_F(BandCountTest, EveryWayOutOfTheEditorValidatesItsOwnBand) {
    enum Way { Enter, Tab, ShiftTab, ClickCell, ClickOk, Wheel, OtherApplication };
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"Enter", Enter}, {"Tab", Tab},         {"Shift+Tab", ShiftTab},
        {"a click on another cell", ClickCell}, {"a click on 确定", ClickOk},
        {"the wheel", Wheel},                   {"another application", OtherApplication},
    };
    const QString quit = u8("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？");
    for (const auto& w : ways) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (refused ? ", refused" : ""));
            exec(u8("DELETE FROM 保险费用档"));
            exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES "
                    "(901,0,1,'F1a',0,1000),(901,0,2,'F1b',1000,0)"));
            ui->clear();
            comlib::traceSink().clear();
            QString shown;
            bool open = false, focused = false;
            onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
                QApplication::setActiveWindow(&d);
                Grid* g = d.msh分段();
                edit(d, 1, 3, refused ? "0" : "500");
                switch (w.way) {
                case Enter: QTest::keyClick(d.txtInput(), Qt::Key_Return); break;
                case Tab: QTest::keyClick(d.txtInput(), Qt::Key_Tab); break;
                case ShiftTab: QTest::keyClick(d.txtInput(), Qt::Key_Backtab, Qt::ShiftModifier); break;
                case ClickCell: {
                    g->setRow(1);  // the cell the click lands on: band 2's name
                    const QRect cell = grid::cellRect(g).translated(-g->pos());
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                                      g->viewport()->mapFrom(g, cell.center() + QPoint(-cell.width() * 2, cell.height())));
                    break;
                }
                case ClickOk: QTest::mouseClick(d.cmdOK(), Qt::LeftButton); break;
                case Wheel: {
                    const QPoint at = g->viewport()->rect().center();
                    QWheelEvent wheel(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(g->viewport(), &wheel);
                    break;
                }
                case OtherApplication:
                    QApplication::setActiveWindow(nullptr);
                    QApplication::processEvents();
                    QApplication::setActiveWindow(&d);
                    break;
                }
                QApplication::processEvents();
                if (!d.isVisible()) return;  // saved by 确定
                open = d.txtInput()->isVisible();
                focused = QApplication::focusWidget() == d.txtInput();
                shown = cells(d);
                if (open) QTest::keyClick(d.txtInput(), Qt::Key_Escape);
                ui->answer(ui::vbYes, quit);
                d.cmdCancel()->click();
            });
            const bool saved = frm医保类别档次::档次设置(901, 0);
            if (refused) {
                EXPECT_EQ(ui->prompts().value(0), u8("上限不能为0。"));
                EXPECT_EQ(ui->prompts().count(u8("上限不能为0。")), 1);
                EXPECT_TRUE(open);
                EXPECT_TRUE(focused);
                EXPECT_EQ(shown, u8("1:F1a::1000.00|2:F1b:1000.00:"));
                EXPECT_FALSE(saved);
                continue;
            }
            if (w.way == ClickOk) {
                EXPECT_TRUE(saved);
                EXPECT_EQ(calls(), QStringList{u8("kv_保险费用档_Update(901,0,'1;F1a;0;500;2;F1b;500;0;')")});
                continue;
            }
            EXPECT_FALSE(open);
            EXPECT_EQ(shown, u8("1:F1a::500.00|2:F1b:500.00:"));
        }
    }
}

// A count typed beyond what the box allows ("13" over twelve bands, "0") is
// refused with a beep and the box shows the count in force again; the grid
// keeps its bands and 确定 saves what the box and the grid show.  A count
// still being typed when 确定 is pressed by its access key, or an arrow, is
// taken first.
TEST_F(BandCountTest, ACountBeyondTheRangeShowsTheCountInForce) {
    enum Finish { ClickOk, EnterThenClickOk, DownArrowThenClickOk, AltO };
    const struct {
        const char* name;
        int stored;  // bands stored
        const char* typed;
        Finish finish;
        const char* shown;  // the box once typed
        int beeps;
        int saved;  // bands saved
    } rows[] = {
        {"13 over twelve bands", 12, "13", ClickOk, "12", 1, 12},
        {"0 over twelve bands", 12, "0", EnterThenClickOk, "12", 1, 12},
        {"0 over two bands", 2, "0", AltO, "2", 1, 2},
        {"10 over twelve bands", 12, "10", ClickOk, "10", 0, 10},
        {"1 over twelve bands, 确定 by its access key", 12, "1", AltO, "1", 0, 1},
        // The arrow goes on from the count typed, as Up and Down in the box do.
        {"1 over twelve bands, then the down arrow", 12, "1", DownArrowThenClickOk, "1", 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        exec(u8("DELETE FROM 保险费用档"));
        for (int i = 1; i <= row.stored; ++i)
            exec(u8("INSERT INTO 保险费用档 (险类,中心,档次,名称,下限,上限) VALUES (901,0,?,?,?,?)"),
                 {i, QStringLiteral("档%1").arg(i), (i - 1) * 100, i == row.stored ? 0 : i * 100});
        ui->clear();
        comlib::traceSink().clear();
        QString shown, before;
        int gridBands = 0, beeps = 0;
        onDialog<frm医保类别档次>("frm医保类别档次", [&](frm医保类别档次& d) {
            QApplication::setActiveWindow(&d);
            QLineEdit* box = d.txt段数();
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            kv::test::typeText(box, QString::fromLatin1(row.typed));
            shown = box->text();
            beeps = ui->beeps();
            if (row.finish == EnterThenClickOk) {
                QTest::keyClick(box, Qt::Key_Return);
                EXPECT_NE(QApplication::focusWidget(), box);
            }
            if (row.finish == DownArrowThenClickOk) QTest::mouseClick(d.ud段数()->down(), Qt::LeftButton);
            if (row.finish != AltO) {
                // What the operator sees before 确定: the box and the grid agree.
                before = box->text();
                gridBands = d.msh分段()->Rows() - 1;
                EXPECT_EQ(before, QString::number(gridBands));
                QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
            } else {
                kv::test::pressAccessKey(&d, Qt::Key_O);
            }
        });
        EXPECT_TRUE(frm医保类别档次::档次设置(901, 0));
        EXPECT_EQ(shown, QString::fromLatin1(row.shown));
        EXPECT_EQ(beeps, row.beeps);
        EXPECT_EQ(ui->beeps(), row.beeps);
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u' ').toStdString();
        QString bands;
        for (int i = 1; i <= row.saved; ++i)
            bands += QStringLiteral("%1;档%1;%2;%3;").arg(i).arg((i - 1) * 100).arg(i == row.saved ? 0 : i * 100);
        EXPECT_EQ(calls(), QStringList{u8("kv_保险费用档_Update(901,0,'") + bands + u8("')")});
        EXPECT_EQ(count(u8("SELECT COUNT(*) FROM 保险费用档 WHERE 险类=901 AND 中心=0")), row.saved);
    }
}
