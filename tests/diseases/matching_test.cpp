// The matching window: the three reads, automatic matching with its stop and
// progress, editing a row's match, sorting, and the save with its change log.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QGuiApplication>
#include <QToolButton>

#include "diseases/frm保险病种对码.h"
#include "diseases_fixture.h"
#include <QPainter>

#include "platform/comlib/sqlselect_popup.h"
#include "support/popup_keys.h"
#include "support/leaving.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace kv::test {
namespace {

using diseases::frm保险病种对码;
namespace col = diseases::matchcol;

// Adds matching data to the catalogue fixture and owns one matching window for class 697. Tests
// drive the window either through its methods directly or by simulated keys and clicks after it is
// shown.
class MatchingTest : public DiseasesTest {
protected:
    void SetUp() override {
        DiseasesTest::SetUp();
        // The seed rows are chosen for the expectations below. Disease 5 has a 撤档时间 set. Insurance
        // diseases 32 and 33 share code and name, so a search on I10 offers both. 41 belongs to
        // class 901, so no class 697 list may offer it. 56 repeats disease 6's code and name. The
        // stored matches are disease 4 to 13 in class 697 and disease 3 to 41 in class 901.
        db->execScript(QStringLiteral(
            "INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码, 撤档时间) VALUES "
            "(5,'X01','撤档病','CDB','2020-01-01'),(6,'Z01','甲病','JB',NULL),(7,'Z02','乙病','YB',NULL),"
            "(8,'Z03','丙病','BB',NULL),(9,'Z04','丁病','DB',NULL);"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES "
            "(31,697,'J06.9','急性上呼吸道感染','JXSHXDGR'),(32,697,'I10','原发性高血压','YFXGXY'),"
            "(33,697,'I10','原发性高血压','YFXGXY'),(41,901,'E11.9','2型糖尿病','XTNB'),(56,697,'Z01','甲病','JB');"
            "INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697,4,13),(901,3,41);"));
        // The window has no parent and is built for class 697. A test only shows it when it needs
        // real widgets and geometry. The resize gives every test the same starting size for
        // layouts and screenshots.
        m = std::make_unique<frm保险病种对码>(nullptr, 697);
        m->resize(1000, 534);
    }
    void TearDown() override {
        // The window is destroyed before the base fixture tears down, so it goes while the
        // fixture's objects still exist.
        m.reset();
        DiseasesTest::TearDown();
    }
    // "疾病ID:医保ID:操作:医保更新ID" per row.
    QStringList grid() {
        // Starts at row 1 because row 0 is the header row, whose texts are column titles. For
        // example, "4:::13" is disease 4 with no insurance ID and no operation, and 医保更新ID 13 from
        // its stored match.
        QStringList out;
        for (int r = 1; r < g()->Rows(); ++r)
            out << g()->TextMatrix(r, col::疾病ID) + u':' + g()->TextMatrix(r, col::医保ID) + u':' +
                       g()->TextMatrix(r, col::操作) + u':' + g()->TextMatrix(r, col::医保更新ID);
        return out;
    }
    // The list is taken by value, so the caller's copy keeps its order. The tests sort because the
    // reads' row order is not what they check.
    QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }
    // A linear scan by the 疾病ID text. It returns -1 when no row has the ID, and most callers
    // assert a positive row before using it.
    int rowOf(const char* diseaseId) {
        for (int r = 1; r < g()->Rows(); ++r)
            if (g()->TextMatrix(r, col::疾病ID) == QString::fromUtf8(diseaseId)) return r;
        return -1;
    }
    ui::FlexGrid* g() { return m->vsfDisease(); }

    // What the pop-up list of insurance diseases showed.
    struct Popup {
        // Stays false until the handler runs, so a test can tell that a list came up.
        bool shown = false;
        // Compared against the expected list caption.
        QString title;
        QPoint at;          // its top left corner on the screen
        QStringList ids;    // the IDs it offered, in order
    };
    // The next pop-up list: takes the row whose ID is `pick` with Enter, or
    // leaves with Esc when no row has it.  With a name, a screenshot of the
    // window with the list open over it.
    void popup(const QString& pick, Popup* seen = nullptr, const QString& screenshot = QString()) {
        // Queues a handler for the next dialog with this object name. Its return value stands as
        // that dialog's result, and allAnswersUsed later tells whether it was taken.
        ui->dialog(QStringLiteral("frmSQLSelect"), [this, pick, seen, screenshot](QDialog& d) {
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            // The list is shown and events are processed first, so its position and rows are the
            // real ones when they are read.
            p.show();
            QApplication::processEvents();
            // Title and position are taken before any key is sent, because the keys close the
            // list.
            Popup got{true, p.windowTitle(), p.pos(), {}};
            int row = -1;
            // Collects column 0 of every row in order. If an ID appeared twice, the later row
            // would be the one selected.
            for (int i = 0; i < p.list()->model()->rowCount(); ++i) {
                got.ids << p.list()->model()->index(i, 0).data().toString();
                if (got.ids.last() == pick) row = i;
            }
            if (seen) *seen = got;
            // The list is its own top-level window and is not part of the window's grab. Its image
            // is therefore painted onto the grab at the list's position mapped into the window.
            if (!screenshot.isEmpty()) {
                QPixmap shot = m->grab();
                QPainter painter(&shot);
                painter.drawPixmap(m->mapFromGlobal(p.pos()), p.grab());
                painter.end();
                EXPECT_TRUE(shot.save(outputDir() + u'/' + screenshot + QStringLiteral(".png")));
            }
            // An empty pick, or one the list does not offer, leaves with Esc. This is how the
            // cases that expect the read's match to be cleared are driven.
            if (row < 0) {
                QTest::keyClick(p.list(), Qt::Key_Escape);
            } else {
                p.list()->selectRow(row);
                QTest::keyClick(p.list(), Qt::Key_Return);
            }
            // Hands back whatever result the Enter or Esc left on the dialog, so the code under
            // test sees the operator's choice.
            return p.result();
        });
    }
    // Where the list opens: under the current cell of the grid, in pixels.
    QPoint underCurrentCell() {
        // The grid's top left corner on the screen. The cell's left edge and its bottom edge (top
        // plus height) are divided by 15 and added to it, and the list's corner must equal that
        // point.
        const QPoint origin = g()->mapToGlobal(QPoint(0, 0));
        return origin + QPoint(int(g()->CellLeft() / 15.0), int((g()->CellTop() + g()->CellHeight()) / 15.0));
    }
    // Created fresh in SetUp and reset in TearDown, so each test starts with a new window.
    std::unique_ptr<frm保险病种对码> m;
};

TEST_F(MatchingTest, TheThreeReadsOnTheClass) {
    // Disease 2 yields two rows, one for 32 and one for 33, while disease 5 is absent.
    m->readAll();  // current diseases with every same-code-and-name candidate of 697
    // Disease 4 shows its stored 13 only as 医保更新ID, with no 医保ID and no operation.
    EXPECT_EQ(sorted(grid()), (QStringList{"1:31::", "2:32::", "2:33::", "3:::", "4:::13", "6:56::", "7:::", "8:::", "9:::"}));
    // The count is of grid rows, so disease 2's two rows make nine in all, not eight.
    EXPECT_EQ(m->label("Label1")->text(), u8("提示： 做对码保存前请先上传修改记录 共有9条记录"));
    EXPECT_EQ(g()->TextMatrix(0, col::医保编码), u8("医保编码"));
    // Diseases 1, 2 and 6 drop out because each has an identical class 697 disease. Withdrawn
    // disease 5 appears.
    m->readContrast();  // no identical disease of 697, withdrawn ones included
    EXPECT_EQ(sorted(grid()), (QStringList{"3:::", "4:::13", "5:::", "7:::", "8:::", "9:::"}));
    // Only disease 4 has a class 697 match stored. Disease 3's match is in class 901, so it stays,
    // giving eight rows.
    m->readNotCode();  // no stored match of 697
    EXPECT_EQ(sorted(grid()), (QStringList{"1:::", "2:::", "3:::", "5:::", "6:::", "7:::", "8:::", "9:::"}));
    // Once a read has finished, every command button should be usable again.
    for (const char* b : {"cmdAll", "cmdContrast", "cmdNotCode", "cmdAudto", "cmdSave", "cmdClose"})
        EXPECT_TRUE(m->button(b)->isEnabled()) << b;
    EXPECT_FALSE(saveScreenshot(m.get(), QStringLiteral("frm保险病种对码")).isEmpty());
}

TEST_F(MatchingTest, AutomaticMatchingMarksOnlyCodeAndNameHitsOfTheClass) {
    m->readNotCode();
    // Runs over the eight rows of readNotCode with no hook, so the loop reaches the end.
    m->autoMatch();
    QStringList got = sorted(grid());
    // Sorted, index 3 is "5:::", so disease 5 finds no hit and index 4 is disease 6.
    EXPECT_EQ(got.size(), 8);
    EXPECT_EQ(got[0], QStringLiteral("1:31:INSERT:"));
    // Two candidates fit disease 2, and which one is taken is not fixed, so either is accepted.
    EXPECT_TRUE(got[1] == QStringLiteral("2:32:INSERT:") || got[1] == QStringLiteral("2:33:INSERT:"));
    EXPECT_EQ(got[2], QStringLiteral("3:::"));  // only class 901 carries it
    EXPECT_EQ(got[4], QStringLiteral("6:56:INSERT:"));
    // The last row of eight gives 8/8, which is 100.00 %.
    EXPECT_EQ(m->label("LabStatus")->text(), QStringLiteral("100.00 %"));
    // Once the loop ends, the idle look returns: Close shown and Stop hidden.
    EXPECT_TRUE(m->button("cmdClose")->isVisibleTo(m.get()));
    EXPECT_FALSE(m->button("cmdStop")->isVisibleTo(m.get()));
}

TEST_F(MatchingTest, StopAsksAndOkEndsWhileCancelGoesOn) {
    m->readNotCode();  // 8 rows
    QString shownAtRow4;
    // The hook runs once per row with the grid row number. At row 3 it checks the running look
    // (Stop shown, 自动对码 disabled) and asks to stop.
    m->setRowHook([&](int row) {
        if (row == 4) shownAtRow4 = m->label("LabStatus")->text();
        if (row == 3) {
            EXPECT_TRUE(m->button("cmdStop")->isVisibleTo(m.get()));
            EXPECT_FALSE(m->button("cmdAudto")->isEnabled());
            m->stop();
        }
    });
    // Cancel answers the stop question, so the loop should carry on.
    ui->answer(ui::vbCancel);
    m->autoMatch();
    // 3 of 8 rows is 37.50 %, so when the hook runs for row 4 the label shows the figure reached
    // at row 3.
    EXPECT_EQ(shownAtRow4, QStringLiteral("37.50 %"));
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消诊疗项目下载吗！")});
    // The style is the three flags or-ed together: OK and Cancel, information icon, second button
    // as default.
    EXPECT_EQ(ui->last()->message.style, ui::vbOKCancel | ui::vbInformation | ui::vbDefaultButton2);
    // Disease 6 comes after the stop request and is still marked, which proves the loop continued.
    EXPECT_EQ(g()->TextMatrix(rowOf("6"), col::操作), QStringLiteral("INSERT"));  // went on

    // Re-reading clears the marks. The hook set above is still in place, so Stop is asked again at
    // row 3, this time answered with OK.
    m->readNotCode();
    ui->answer(ui::vbOK);
    m->autoMatch();  // rows 1 and 2 done, the rest untouched
    int marked = 0;
    // Counts the rows with any operation. At most the rows handled before the stop may carry one.
    for (int r = 1; r < g()->Rows(); ++r) marked += g()->TextMatrix(r, col::操作).isEmpty() ? 0 : 1;
    EXPECT_LE(marked, 2);
    EXPECT_EQ(g()->TextMatrix(rowOf("6"), col::操作), QString());
    // Save must still be enabled after a stopped loop.
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
}

// ... and the grid's view has been told of every row written so far (the
// loop announces its cell writes together, before events run).
TEST_F(MatchingTest, AnEventRunMidLoopSeesThePercentageOfTheRowReached) {
    // Eight rows are read, so the percentage after row 3 is 37.50 %.
    m->readNotCode();  // 8 rows
    int lastHookRow = 0;
    int seenAfterRow = -1;
    QString seen;
    // Records every range the grid's model announces as changed during the loop.
    QSignalSpy changed(g()->model(), &QAbstractItemModel::dataChanged);
    // Whether a change announced covers the grid cell.
    auto announced = [&](int row, int col) {
        // The model holds only the data cells. One is subtracted when there are fixed rows or
        // fixed columns before the recorded ranges are compared.
        const int r = row - (g()->FixedRows() > 0 ? 1 : 0), c = col - (g()->FixedCols() > 0 ? 1 : 0);
        // True when any announced top-left to bottom-right range contains the cell.
        for (const QList<QVariant>& args : changed) {
            const QModelIndex a = args[0].value<QModelIndex>(), b = args[1].value<QModelIndex>();
            if (a.row() <= r && r <= b.row() && a.column() <= c && c <= b.column()) return true;
        }
        return false;
    };
    int written = 0, told = 0;
    m->setRowHook([&](int row) {
        if (row == 3) {
            // A zero-delay single shot runs only when the event loop next gets control. That
            // happens inside the matching loop, where it checks for a stop.
            QTimer::singleShot(0, m.get(), [&] {
                seen = m->label("LabStatus")->text();
                seenAfterRow = lastHookRow;
                // Walks every row whose hook has run so far. Each row already marked must have
                // been announced for both its 操作 and its 医保名称 cell.
                for (int r = 1; r <= lastHookRow; ++r)
                    if (!g()->TextMatrix(r, col::操作).isEmpty()) {
                        ++written;
                        told += announced(r, col::操作) && announced(r, col::医保名称) ? 1 : 0;
                    }
            });
            QThread::msleep(40);  // the next stop check lets events run
        }
        // Set after the row 3 branch, so the queued call sees the last row the loop reached when
        // it ran.
        lastHookRow = row;
    });
    m->autoMatch();
    // A value of 3 means the queued call ran before row 4's hook, that is, at the stop check right
    // after row 3.
    EXPECT_EQ(seenAfterRow, 3);
    EXPECT_EQ(seen, QStringLiteral("37.50 %"));
    EXPECT_GT(written, 0);
    // Every row written before the events ran must already have been announced to the view.
    EXPECT_EQ(told, written);
    EXPECT_EQ(m->label("LabStatus")->text(), QStringLiteral("100.00 %"));
}

// A row's match set by hand: a typed text (AfterEdit) or the "..." button
// (CellButtonClick), the pop-up list under the cell, and the row's mark.
struct EditCase {
    // Only for reading the table; test names are built from the index.
    const char* label;
    const char* disease;  // the row, by 疾病ID
    const char* typed;    // nullptr: the "..." button
    const char* pick;     // the ID taken from the list, "" Esc, nullptr: no list may open
    QStringList offered;  // the list's IDs; {"*"}: every disease of the class
    // All three expectations are compared as text. An empty id also means 医保名称 must be empty.
    const char* id;       // 医保ID, 医保编码 and 操作 afterwards
    const char* code;
    const char* op;
};

// Runs the same edit test once for each EditCase below.
class MatchEdit : public MatchingTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(MatchEdit, TheListUnderTheCellFillsOrClearsTheRow) {
    // Each instance gets one case; the fixture's SetUp has already built the window.
    const EditCase& c = GetParam();
    // Shown, because the list's position is compared with the cell's screen position.
    m->show();
    m->readAll();
    const int r = rowOf(c.disease);
    ASSERT_GT(r, 0);
    // The current cell decides where the list opens, so it is set before the edit.
    g()->setRow(r);
    g()->setCol(col::医保编码);
    Popup seen;
    // A handler is queued only when a list is expected. Cases that must not open one leave none to
    // consume.
    if (c.pick) popup(QString::fromUtf8(c.pick), &seen);
    // A typed text goes through editMatch. A null typed value uses chooseMatch, the button's path.
    if (c.typed) m->editMatch(r, QString::fromUtf8(c.typed));
    else m->chooseMatch(r);
    EXPECT_TRUE(ui->allAnswersUsed());  // a list opened exactly when one was expected
    if (c.pick) {
        EXPECT_EQ(seen.title, u8("医保病种选择"));
        EXPECT_EQ(seen.at, underCurrentCell());
        // The entry "*" stands for every insurance disease of class 697, which is read back from
        // the database.
        const QStringList offered =
            c.offered == QStringList{"*"} ? rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE 险类=697")) : c.offered;
        EXPECT_EQ(sorted(seen.ids), sorted(offered));
    }
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QString::fromUtf8(c.id));
    EXPECT_EQ(g()->TextMatrix(r, col::医保编码), QString::fromUtf8(c.code));
    // The name cell is empty exactly when the ID cell is empty.
    EXPECT_EQ(g()->TextMatrix(r, col::医保名称).isEmpty(), QString::fromUtf8(c.id).isEmpty());
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QString::fromUtf8(c.op));
}

// Worked cases. "yfx" matches the 简码 YFXGXY of 32 and 33 only. Emptying row 1 clears the read's
// match 31 and marks DELETE with no list. The button's list offers every class 697 disease, so 56
// brings code Z01.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchEdit,
    ::testing::Values(
        EditCase{"lower case finds the short code, class 697 only", "3", "yfx", "33", {"32", "33"}, "33", "I10", "INSERT"},
        EditCase{"a code part", "7", "i1", "32", {"32", "33"}, "32", "I10", "INSERT"},
        EditCase{"nothing found: no list, cleared", "3", "no such", nullptr, {}, "", "", "DELETE"},
        EditCase{"emptied: no list, the read's match cleared", "1", "", nullptr, {}, "", "", "DELETE"},
        EditCase{"the list left with Esc clears the read's match", "1", "i10", "", {"32", "33"}, "", "", "DELETE"},
        EditCase{"the button lists every disease of the class", "7", nullptr, "56", {"*"}, "56", "Z01", "INSERT"},
        EditCase{"the button's list left with Esc", "6", nullptr, "", {"*"}, "", "", "DELETE"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(MatchingTest, ASortKeepsTheCurrentRowAndTheFindBoxWraps) {
    // readAll gives disease 7 its own row, which must stay current through the sort.
    m->readAll();
    const int r = rowOf("7");
    g()->setRow(r);
    // Sorting by 疾病名称 descending moves rows, yet the current row must still be disease 7's.
    m->sortBy(col::疾病名称, ui::flexSortStringDescending);
    EXPECT_EQ(g()->TextMatrix(g()->Row(), col::疾病ID), QStringLiteral("7"));
    m->txtFind()->setText(QStringLiteral("z0"));
    QStringList seen;
    // Four diseases carry Z01 to Z04, so the fifth step is expected to return to the first match
    // found.
    for (int i = 0; i < 5; ++i) {
        m->findNext();
        seen << g()->TextMatrix(g()->Row(), col::疾病编码);
    }
    EXPECT_EQ(seen.mid(0, 4).size(), 4);
    EXPECT_EQ(seen[4], seen[0]);  // wrapped to the first match again
}

struct SaveCase {
    const char* label;
    // Each tuple writes the 医保ID cell, a code cell and the 操作 mark of one row before the save.
    std::vector<std::tuple<const char*, const char*, const char*>> edits;  // 疾病ID, 医保ID, 操作
    // Written as 疾病ID:病种ID and ordered by 疾病ID.
    QStringList matches;   // 疾病病种对应 of 697 afterwards
    QStringList log;       // 医保对照日志 afterwards
};

// Runs the save test once for each SaveCase below.
class MatchSave : public MatchingTest, public ::testing::WithParamInterface<SaveCase> {};

// Expects that only rows with an 操作 mark touch 疾病病种对应 and 医保对照日志.
TEST_P(MatchSave, MarkedRowsWriteTheirMatchAndLog) {
    const SaveCase& c = GetParam();
    m->readAll();
    // The ID text is written into both 医保ID and 医保编码. The checks look only at the stored 病种ID and
    // the log.
    for (auto [disease, insured, op] : c.edits) {
        const int r = rowOf(disease);
        ASSERT_GT(r, 0);
        g()->setTextMatrix(r, col::医保ID, QString::fromUtf8(insured));
        g()->setTextMatrix(r, col::医保编码, QString::fromUtf8(insured));
        g()->setTextMatrix(r, col::操作, QString::fromUtf8(op));
    }
    // save runs with no hook and no stop, so every marked row is handled.
    m->save();
    EXPECT_EQ(rows(QStringLiteral("SELECT 疾病ID||':'||病种ID FROM 疾病病种对应 WHERE 险类=697 ORDER BY 疾病ID")), c.matches);
    EXPECT_EQ(rows(QStringLiteral("SELECT HisID||':'||医保ID||':'||操作 FROM 医保对照日志 ORDER BY HisID")), c.log);
    // Save stays enabled after a completed save.
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
    // Every case edits disease 1 first, and its mark must survive the save unchanged.
    EXPECT_EQ(g()->TextMatrix(rowOf("1"), col::操作), QString::fromUtf8(std::get<2>(c.edits.front())));  // marks stay
}

// In case 1, DELETE on disease 4 removes 4:13 and logs the old 13. Disease 1's row has no mark, so
// its cleared ID changes nothing. In cases 2 and 3, a DELETE with nothing stored, or IDs without
// marks, leave 4:13 and the log as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchSave,
    ::testing::Values(SaveCase{"insert 56", {{"1", "56", "INSERT"}}, {"1:56", "4:13"}, {"1:56:INSERT"}},
                      SaveCase{"delete with a stored match logs the old disease",
                               {{"1", "", ""}, {"4", "", "DELETE"}}, {}, {"4:13:DELETE"}},
                      SaveCase{"delete without a stored match logs nothing",
                               {{"1", "", "DELETE"}}, {"4:13"}, {}},
                      SaveCase{"unmarked rows make no call", {{"1", "56", ""}, {"3", "31", ""}}, {"4:13"}, {}}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(MatchingTest, SaveIsRefusedWhileTheLogHoldsEntriesTheUploadSends) {
    // HisID 99 names no disease in the grid. A log row like this should not hold the save back.
    db->execScript(QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(697,99,98,'2026-01-01','INSERT','病种对码');"));  // an orphan: no such disease
    // Row 1 already carries 31 from the read, so marking it INSERT gives the save work to do.
    m->readAll();
    g()->setTextMatrix(rowOf("1"), col::操作, QStringLiteral("INSERT"));
    // This first save goes through.
    m->save();
    EXPECT_TRUE(ui->prompts().isEmpty());  // the orphan does not lock
    // This row names disease 2, which is in the grid, so it counts as a change still waiting for
    // the upload.
    db->execScript(QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(697,2,32,'2026-01-01','DELETE','病种对码');"));
    m->save();
    // The second save is refused with exactly one critical message.
    EXPECT_EQ(ui->prompts(), QStringList{u8("上一次修改的对码数据未上传，请先修改上传后再保存！")});
    EXPECT_EQ(ui->last()->message.style, ui::vbCritical);
}

TEST_F(MatchingTest, StopBeforeRowFiveKeepsRowsOneToFour) {
    // Eight rows, all marked to insert 56, so each row the save reaches writes one match.
    m->readNotCode();
    for (int r = 1; r < g()->Rows(); ++r) {
        g()->setTextMatrix(r, col::医保ID, QStringLiteral("56"));
        g()->setTextMatrix(r, col::操作, QStringLiteral("INSERT"));
    }
    QStringList firstFour;
    // The expected result is built from whatever the grid's first four rows are, plus the stored
    // 4:13. The read order therefore does not matter.
    for (int r = 1; r <= 4; ++r) firstFour << g()->TextMatrix(r, col::疾病ID) + QStringLiteral(":56");
    firstFour << QStringLiteral("4:13");
    firstFour.sort();
    m->setRowHook([&](int row) {
        // Stop is asked when the hook fires for row 5. The OK answer means row 5 and the rows
        // after it are not written.
        if (row == 5) m->stop();
    });
    ui->answer(ui::vbOK);
    m->save();
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消保存数据吗！")});
    QStringList stored = rows(QStringLiteral("SELECT 疾病ID||':'||病种ID FROM 疾病病种对应 WHERE 险类=697"));
    stored.sort();
    EXPECT_EQ(stored, firstFour);
}

TEST_F(MatchingTest, WhileTheSaveRunsTheCloseBoxIsRefusedAndCancelGoesOn) {
    m->readAll();
    // Disease 1 is the only marked row, so the save has a single row to write.
    g()->setTextMatrix(rowOf("1"), col::医保ID, QStringLiteral("56"));
    g()->setTextMatrix(rowOf("1"), col::操作, QStringLiteral("INSERT"));
    bool closed = true;
    // While the save runs, the hook tries to close the window and then asks to stop.
    m->setRowHook([&](int row) {
        if (row != 1) return;
        closed = m->close();
        m->stop();
    });
    // Cancel answers the stop question, so the save goes on and disease 1's match is stored.
    ui->answer(ui::vbCancel);
    m->save();
    EXPECT_FALSE(closed);
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消保存数据吗！")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 疾病ID||':'||病种ID FROM 疾病病种对应 WHERE 险类=697 ORDER BY 疾病ID")),
              (QStringList{"1:56", "4:13"}));
    // The hook is cleared so the final close runs outside any save. It must then succeed.
    m->setRowHook({});
    EXPECT_TRUE(m->close());
}

TEST_F(MatchingTest, AFailingLogCallLeavesNoMatch) {
    // Every insert into the change log now aborts.
    db->execScript(QStringLiteral("CREATE TRIGGER no_log BEFORE INSERT ON 医保对照日志 BEGIN "
                                  "SELECT RAISE(ABORT, 'ORA-01653: unable to extend table'); END;"));
    m->readAll();
    g()->setTextMatrix(rowOf("1"), col::医保ID, QStringLiteral("56"));
    g()->setTextMatrix(rowOf("1"), col::操作, QStringLiteral("INSERT"));
    // Disease 1's match is not kept when its log row fails, so only the stored 4:13 remains.
    m->save();
    EXPECT_EQ(rows(QStringLiteral("SELECT 疾病ID FROM 疾病病种对应 WHERE 险类=697")), QStringList{"4"});
    // Save is enabled again after the failure.
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
}

TEST_F(MatchingTest, TheCatalogueWindowOpensItModallyForItsClass) {
    open();
    int klass = 0;
    // The handler records the window's class and rejects at once, so nothing is saved.
    ui->dialog(QStringLiteral("frm保险病种对码"), [&](QDialog& d) {
        klass = static_cast<frm保险病种对码&>(d).险类();
        return int(QDialog::Rejected);
    });
    // Triggering the menu action must open the matching window for the catalogue's class 697.
    w->action(QStringLiteral("mnuToolMatch"))->trigger();
    EXPECT_EQ(klass, 697);
}

// ---------------------------------------------------------------- grid editing

TEST_F(MatchingTest, TheCellEditorOpensOnlyIn医保编码AndEnterSearchesWhatWasTyped) {
    // Shown, because the editor's visibility and geometry are what is checked.
    m->show();
    m->readAll();
    const int r = rowOf("3");
    g()->setRow(r);
    g()->setCol(col::疾病名称);
    // Space in 疾病名称 must not open the editor.
    QTest::keyClick(g(), Qt::Key_Space);  // another column: no editor
    EXPECT_FALSE(m->txtCell()->isVisible());

    const int r1 = rowOf("1");  // matched by the read: its code is kept
    g()->setRow(r1);
    g()->setCol(col::医保编码);
    QTest::keyClick(g(), Qt::Key_Space);
    // The editor and its "..." button come up together over the 医保编码 cell.
    ASSERT_TRUE(m->txtCell()->isVisible());
    EXPECT_TRUE(m->cmdCell()->isVisible());
    // The editor starts from the code already in the cell.
    EXPECT_EQ(m->txtCell()->text(), g()->TextMatrix(r1, col::医保编码));
    // Over the cell, the button at its right end.
    const QRect cell = m->txtCell()->geometry().united(m->cmdCell()->geometry());
    // The grid measures cells in its own units. Dividing by the pixel ratio gives pixels, and one
    // pixel of rounding is allowed.
    const double tx = g()->twipsPerPixelX();
    EXPECT_NEAR(cell.left(), g()->x() + g()->CellLeft() / tx, 1);
    EXPECT_NEAR(cell.width(), g()->CellWidth() / tx, 1);
    EXPECT_FALSE(saveScreenshot(m.get(), QStringLiteral("frm保险病种对码_编辑")).isEmpty());
    // Esc leaves the row's mark and code as they were.
    QTest::keyClick(m->txtCell(), Qt::Key_Escape);  // abandoned: nothing changes
    EXPECT_FALSE(m->txtCell()->isVisible());
    EXPECT_EQ(g()->TextMatrix(r1, col::操作), QString());

    g()->setRow(r);
    QTest::keyClick(g(), Qt::Key_Space);
    // Typing "y'fx" leaves "yfx", since the apostrophe key is dropped.
    QTest::keyClicks(m->txtCell(), QStringLiteral("y'fx"));  // the apostrophe is dropped
    EXPECT_EQ(m->txtCell()->text(), QStringLiteral("yfx"));
    Popup seen;
    popup(QStringLiteral("32"), &seen);
    // Enter searches the typed "yfx", which matches 32 and 33 by their 简码; 32 is picked.
    QTest::keyClick(m->txtCell(), Qt::Key_Return);
    EXPECT_FALSE(m->txtCell()->isVisible());
    EXPECT_EQ(seen.ids, (QStringList{"32", "33"}));
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QStringLiteral("32"));
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("INSERT"));

    // Re-opening the editor and emptying it must mark DELETE without opening a list, as no handler
    // is queued for one.
    QTest::keyClick(g(), Qt::Key_Space);  // emptied: DELETE without a list
    m->txtCell()->clear();
    QTest::keyClick(m->txtCell(), Qt::Key_Return);
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QString());
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("DELETE"));
    EXPECT_TRUE(ui->allAnswersUsed());
}

// A stored code holding an apostrophe is edited as it stands: F2 and Enter
// search for it whole and keep the match with its name as stored.
TEST_F(MatchingTest, AStoredCodeWithAnApostropheIsSearchedWhole) {
    // The doubled quotes store Z'02 and 乙'病 with a single apostrophe. Disease 7 is given the same
    // code and name, so the read pairs it with 57.
    db->execScript(u8("INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES (57,697,'Z''02','乙''病','YB');"
                      "UPDATE 疾病编码目录 SET 编码='Z''02', 名称='乙''病' WHERE ID=7;"));  // read as a match
    m->show();
    m->readAll();
    const int r = rowOf("7");
    ASSERT_EQ(g()->TextMatrix(r, col::医保编码), u8("Z'02"));
    g()->setRow(r);
    g()->setCol(col::医保编码);
    // F2 opens the editor with the stored text, apostrophe kept.
    QTest::keyClick(g(), Qt::Key_F2);
    ASSERT_TRUE(m->txtCell()->isVisible());
    EXPECT_EQ(m->txtCell()->text(), u8("Z'02"));
    Popup seen;
    popup(QStringLiteral("57"), &seen);
    QTest::keyClick(m->txtCell(), Qt::Key_Return);
    // Only 57 is offered, so the search used the whole code, apostrophe included.
    EXPECT_EQ(seen.ids, QStringList{QStringLiteral("57")});
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QStringLiteral("57"));
    EXPECT_EQ(g()->TextMatrix(r, col::医保编码), u8("Z'02"));
    // The name is kept as stored, apostrophe included.
    EXPECT_EQ(g()->TextMatrix(r, col::医保名称), u8("乙'病"));
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("INSERT"));
    // The 医保名称 column must keep the width of 900 after the match is written.
    EXPECT_EQ(g()->ColWidth(col::医保名称), 900);
}

TEST_F(MatchingTest, TheCellButtonListsEveryDiseaseOfTheClass) {
    m->show();
    // Disease 7 has no match in readNotCode, so the list decides the row.
    m->readNotCode();
    const int r = rowOf("7");
    g()->setRow(r);
    g()->setCol(col::医保编码);
    QTest::keyClick(g(), Qt::Key_F2);
    ASSERT_TRUE(m->cmdCell()->isVisible());
    Popup seen;
    // The handler also saves a screenshot of the window with the list drawn over it.
    popup(QStringLiteral("56"), &seen, QStringLiteral("frm保险病种对码_选择"));
    // The button closes the editor and opens the list of the whole class.
    m->cmdCell()->click();
    EXPECT_FALSE(m->txtCell()->isVisible());
    EXPECT_TRUE(seen.ids.contains(QStringLiteral("56")));
    // Disease 41 belongs to class 901 and must not be offered.
    EXPECT_FALSE(seen.ids.contains(QStringLiteral("41")));  // class 901
    EXPECT_EQ(seen.at, underCurrentCell());
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QStringLiteral("56"));
    EXPECT_EQ(g()->TextMatrix(r, col::医保编码), QStringLiteral("Z01"));
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("INSERT"));
}

TEST(MatchProgress, ThePercentageHasTwoDecimalsRoundedHalfAwayFromZero) {
    const struct {
        int row, rows;
        const char* text;
    } cases[] = {{3, 8, "37.50 %"},   {1, 3, "33.33 %"},   {2, 3, "66.67 %"},       {1, 1, "100.00 %"},
                 {0, 5, "0.00 %"},    {1, 20000, "0.01 %"}, {1, 40001, "0.00 %"}, {29999, 30000, "100.00 %"},
                 {1234, 10000, "12.34 %"}, {9, 10, "90.00 %"}};
    // Each failure prints the row and the row count that produced it.
    for (const auto& c : cases)
        EXPECT_EQ(diseases::matchPercent(c.row, c.rows), QString::fromUtf8(c.text)) << c.row << "/" << c.rows;
}

TEST(MatchColumnMoves, TheKeyColumnAndEverythingLeftOfItStay) {
    struct Case {
        int col, position, result;
    } cases[] = {{3, 6, -1}, {5, 1, 5}, {5, 3, 5}, {5, 8, 8}, {2, 7, 7}, {8, 4, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(diseases::allowedColumnPosition(c.col, c.position, 3), c.result) << c.col << "->" << c.position;
}

TEST_F(MatchingTest, DraggedColumnsObeyTheKeyColumnAndItCannotBeResized) {
    m->show();
    m->readAll();
    // Header sections count only the non-fixed columns, hence the subtraction in section.
    auto* h = g()->horizontalHeader();
    const int fixed = g()->FixedCols();
    auto section = [&](int col) { return col - fixed; };
    auto visual = [&](int col) { return h->visualIndex(section(col)); };
    // A move to the far left is refused, and the column stays at its own position.
    h->moveSection(visual(col::疾病名称), 0);  // to the far left: stays
    EXPECT_EQ(visual(col::疾病名称), section(col::疾病名称));
    // The key column 疾病ID cannot be moved at all.
    h->moveSection(visual(col::疾病ID), visual(col::医保名称));  // the key column itself: stays
    EXPECT_EQ(visual(col::疾病ID), section(col::疾病ID));
    // A target right of 医保名称 is allowed, making 疾病名称 the last visual section.
    h->moveSection(visual(col::疾病名称), visual(col::医保名称));  // right of 医保名称: moves
    EXPECT_EQ(visual(col::疾病名称), h->count() - 1);
    // Logical column numbers still reach the data after a visual move.
    EXPECT_EQ(g()->TextMatrix(rowOf("6"), col::疾病名称), QStringLiteral("甲病"));  // keys still find it
    // The key column cannot be resized, while the others can.
    EXPECT_EQ(h->sectionResizeMode(section(col::疾病ID)), QHeaderView::Fixed);
    EXPECT_EQ(h->sectionResizeMode(section(col::疾病编码)), QHeaderView::Interactive);
}

TEST_F(MatchingTest, AHeaderClickSortsBothWaysKeepingTheCurrentRow) {
    m->show();
    // Disease 7 is made current so the check can show it follows its row through both sorts.
    m->readNotCode();
    g()->setRow(rowOf("7"));
    auto* h = g()->horizontalHeader();
    const int section = col::疾病编码 - g()->FixedCols();
    // The click lands in the middle of the 疾病编码 header section.
    const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
    auto codes = [&] {
        QStringList out;
        for (int r = 1; r < g()->Rows(); ++r) out << g()->TextMatrix(r, col::疾病编码);
        return out;
    };
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    QStringList ascending = codes();
    // The first click sorts ascending, and disease 7's row stays current.
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end())) << ascending.join(u',').toStdString();
    EXPECT_EQ(g()->TextMatrix(g()->Row(), col::疾病ID), QStringLiteral("7"));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    QStringList descending = codes();
    // The second click sorts descending, so reversing it must give the ascending list.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
    EXPECT_EQ(g()->TextMatrix(g()->Row(), col::疾病ID), QStringLiteral("7"));
}

TEST_F(MatchingTest, ADoubleClickCopiesADataCellOnly) {
    m->show();
    m->readAll();
    // A known text, so a double click that copies nothing leaves it unchanged.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The centre of a data cell in viewport coordinates, with fixed rows and columns removed.
    auto cellCentre = [&](int row, int col) {
        return QPoint(g()->columnViewportPosition(col - g()->FixedCols()) + g()->columnWidth(col - g()->FixedCols()) / 2,
                      g()->rowViewportPosition(row - g()->FixedRows()) + g()->rowHeight(row - g()->FixedRows()) / 2);
    };
    const int r = rowOf("2");
    // A filled data cell is copied exactly as the grid holds it.
    QTest::mouseDClick(g()->viewport(), Qt::LeftButton, {}, cellCentre(r, col::疾病名称));
    EXPECT_EQ(QApplication::clipboard()->text(), g()->TextMatrix(r, col::疾病名称));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    const int r3 = rowOf("3");  // no match: an empty cell
    // An empty cell copies nothing.
    QTest::mouseDClick(g()->viewport(), Qt::LeftButton, {}, cellCentre(r3, col::医保名称));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    auto* h = g()->horizontalHeader();  // the header row
    // A double click on the header copies nothing either.
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(3) + 4, h->height() / 2));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(MatchingTest, EnterInAnEmptyFindBoxSkipsRowsWithoutCodeAndName) {
    // Diseases 10 and 11 have neither code nor name.
    db->execScript(QStringLiteral("INSERT INTO 疾病编码目录 (ID, 编码, 名称) VALUES (10, NULL, NULL), (11, NULL, NULL);"));
    m->show();
    QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton);
    g()->setRow(1);
    QTest::mouseClick(m->txtFind(), Qt::LeftButton);
    QStringList seen;
    // Enter is pressed once per grid row, which is enough to step past every row that can be
    // found.
    for (int i = 0; i < g()->Rows(); ++i) {
        QTest::keyClick(m->txtFind(), Qt::Key_Return);
        seen << g()->TextMatrix(g()->Row(), col::疾病ID);
    }
    // Enter in the empty find box must never land on rows 10 or 11.
    EXPECT_FALSE(seen.contains(QStringLiteral("10"))) << seen.join(u' ').toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("11"))) << seen.join(u' ').toStdString();
    EXPECT_EQ(seen.size(), g()->Rows());
}

// Enter in the find box right after a read, before any row was clicked:
// the found row is current, highlighted and in sight, in a column that is
// shown; Enter again goes on to the next match.
TEST_F(MatchingTest, EnterAfterAReadFindsTheRowBeforeAnyClick) {
    // Twenty filler rows push ZZ9 down the list, so finding it needs a scroll.
    db->execScript(QStringLiteral("INSERT INTO 疾病编码目录 (ID, 编码, 名称) VALUES "
                                  "(20,'Y20','填充20'),(21,'Y21','填充21'),(22,'Y22','填充22'),(23,'Y23','填充23'),"
                                  "(24,'Y24','填充24'),(25,'Y25','填充25'),(26,'Y26','填充26'),(27,'Y27','填充27'),"
                                  "(28,'Y28','填充28'),(29,'Y29','填充29'),(30,'Y30','填充30'),(31,'Y31','填充31'),"
                                  "(32,'Y32','填充32'),(33,'Y33','填充33'),(34,'Y34','填充34'),(35,'Y35','填充35'),"
                                  "(36,'Y36','填充36'),(37,'Y37','填充37'),(38,'Y38','填充38'),(39,'Y39','填充39'),"
                                  "(40,'ZZ9','末行病');"));
    m->show();
    m->activateWindow();
    // The window must be active so the typed keys reach the find box.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m.get()));
    QTest::mouseClick(m->button("cmdAll"), Qt::LeftButton);
    QTest::mouseClick(m->txtFind(), Qt::LeftButton);
    QTest::keyClicks(m->txtFind(), QStringLiteral("zz9"));
    // Enter searches "zz9", which only disease 40's code matches.
    QTest::keyClick(m->txtFind(), Qt::Key_Return);
    QApplication::processEvents();
    const int found = rowOf("40");
    ASSERT_GT(found, 0);
    EXPECT_EQ(g()->Row(), found);
    const QModelIndex current = g()->currentIndex();
    // The view's current index is the same row as the grid's Row.
    EXPECT_EQ(current.row(), found - g()->FixedRows());
    EXPECT_FALSE(g()->isColumnHidden(current.column()));
    // In sight and highlighted.
    const QRect seen = g()->visualRect(g()->model()->index(found - g()->FixedRows(), col::疾病名称 - g()->FixedCols()));
    // The centre of the found row's name cell lies inside the viewport, so the row is in sight.
    EXPECT_TRUE(g()->viewport()->rect().contains(seen.center()));
    EXPECT_TRUE(g()->selectionModel()->isRowSelected(found - g()->FixedRows(), QModelIndex()));
}

// Every character key in the find box brings the grid back to its first
// columns, found or not; keys that type nothing leave the scroll alone.
TEST_F(MatchingTest, EveryKeyInTheFindBoxScrollsBackToTheFirstColumn) {
    // The window is narrow enough that the grid scrolls sideways.
    m->resize(300, 534);  // narrow: the grid scrolls sideways
    m->show();
    QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton);
    QTest::mouseClick(m->txtFind(), Qt::LeftButton);
    const struct {
        const char* key;
        Qt::Key code;
        bool scrolled;
    } keys[] = {
        {"a letter", Qt::Key_Z, true}, {"a digit", Qt::Key_0, true}, {"Backspace", Qt::Key_Backspace, true},
        {"Enter", Qt::Key_Return, true}, {"Left", Qt::Key_Left, false}, {"Shift", Qt::Key_Shift, false},
    };
    // The left column reached after setLeftCol(1) counts as the first one shown.
    g()->setLeftCol(1);
    const int leftmost = g()->LeftCol();  // the first column shown
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        // Each key starts from a grid scrolled right, to 医保名称.
        g()->setLeftCol(col::医保名称);
        ASSERT_GT(g()->LeftCol(), leftmost);
        const int before = g()->LeftCol();
        QTest::keyClick(m->txtFind(), k.code, Qt::NoModifier);
        // Keys that change or submit the text scroll back. Left and Shift do not.
        EXPECT_EQ(g()->LeftCol(), k.scrolled ? leftmost : before);
    }
    // Z adds "z", 0 makes "z0", Backspace leaves "z", and the remaining keys type nothing.
    EXPECT_EQ(m->txtFind()->text(), QStringLiteral("z"));  // the keys reached the box
}

// The list under the cell takes the keys from the moment it shows, as the
// window system delivers them (to the window the operator last used): Down
// and Enter choose the second candidate, Esc and a click outside it give
// the cancel (the read's match cleared), and nothing reaches the grid.
TEST_F(MatchingTest, TheListUnderTheCellTakesTheKeysFromTheMomentItShows) {
    using enum kv::test::PopupWay;
    // The three ways to answer the list: Down then Enter, Esc, and a click outside it.
    const struct {
        const char* name;
        kv::test::PopupWay way;
    } ways[] = {{"Down, Enter", DownEnter}, {"Esc", Escape}, {"a click outside", ClickOutside}};
    m->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m.get()));
    // The centre of a data cell in viewport coordinates, with fixed rows and columns removed.
    const auto at = [&](int row, int column) {
        return g()->visualRect(g()->model()->index(row - g()->FixedRows(), column - g()->FixedCols())).center();
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        m->activateWindow();
        // Each way starts from a fresh read, so row 1 again holds its read match 31.
        m->readAll();
        const int r = rowOf("1"), other = rowOf("7");
        // A click makes row 1 current in 医保编码.
        QTest::mouseClick(g()->viewport(), Qt::LeftButton, {}, at(r, col::医保编码));
        ASSERT_EQ(g()->Row(), r);
        // Typing "i" on the grid opens the editor with that letter, and "10" completes "i10".
        QTest::keyClicks(g(), QStringLiteral("i"));
        ASSERT_TRUE(m->txtCell()->isVisible());
        QTest::keyClicks(m->txtCell(), QStringLiteral("10"));
        QStringList offered;
        bool listFocused = false;
        int gridRowMeanwhile = -1;
        ui->dialog(QStringLiteral("frmSQLSelect"), [&](QDialog& d) {
            auto& p = static_cast<comlib::SqlSelectPopup&>(d);
            // answerPopup answers the list the given way. Its callback clicks disease 7's name
            // cell through the window, as a click outside the list.
            const kv::test::PopupSeen seen = kv::test::answerPopup(p, 0, w.way, [&] {
                QTest::mouseClick(m->windowHandle(), Qt::LeftButton, {},
                                  g()->viewport()->mapTo(m.get(), at(other, col::疾病名称)));
            });
            offered = seen.offered;
            listFocused = seen.listFocused;
            // Records the grid's row while the list is still up. It must still be row 1 even after
            // the click outside.
            gridRowMeanwhile = g()->Row();
            EXPECT_FALSE(p.isVisible());
            return p.result();
        });
        // Enter searches "i10", which offers 32 and 33.
        QTest::keyClick(m->txtCell(), Qt::Key_Return);
        EXPECT_TRUE(ui->allAnswersUsed());
        EXPECT_TRUE(listFocused);
        EXPECT_EQ(gridRowMeanwhile, r);
        EXPECT_EQ(g()->Row(), r);  // the click outside went no further
        ASSERT_EQ(offered.size(), 2);
        if (w.way == DownEnter) {
            // Down then Enter takes the second candidate.
            EXPECT_EQ(g()->TextMatrix(r, col::医保ID), offered[1]);
            EXPECT_EQ(g()->TextMatrix(r, col::医保编码), QStringLiteral("I10"));
            EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("INSERT"));
        } else {
            // Esc and the click outside both clear the read's match and mark DELETE.
            EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QString());
            EXPECT_EQ(g()->TextMatrix(r, col::医保编码), QString());
            EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("DELETE"));
        }
        // The row that was clicked outside the list gets no mark.
        EXPECT_EQ(g()->TextMatrix(other, col::操作), QString());
    }
}

TEST_F(MatchingTest, TheMatchEditorLeftByAClickKeepsWhatWasTyped) {
    m->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m.get()));
    // Disease 6 has no stored match in this read, so the typed code decides it.
    QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton);
    const int r = rowOf("6"), other = rowOf("7");
    // The grid's model holds the data cells: row and column less the fixed ones.
    const auto at = [&](int row, int column) {
        return g()->visualRect(g()->model()->index(row - g()->FixedRows(), column - g()->FixedCols())).center();
    };
    QTest::mouseClick(g()->viewport(), Qt::LeftButton, {}, at(r, col::医保编码));
    ASSERT_EQ(g()->Row(), r);
    // "z" on the grid opens the editor, and "01" makes "z01".
    QTest::keyClicks(g(), QStringLiteral("z"));
    ASSERT_TRUE(m->txtCell()->isVisible());
    QTest::keyClicks(m->txtCell(), QStringLiteral("01"));
    // The list for "z01" will be answered with 56.
    popup(QStringLiteral("56"));
    // A click on another row's cell leaves the editor and commits what was typed into row 6, not
    // into the clicked row.
    QTest::mouseClick(g()->viewport(), Qt::LeftButton, {}, at(other, col::疾病名称));
    EXPECT_FALSE(m->txtCell()->isVisible());
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QStringLiteral("56"));
    EXPECT_EQ(g()->TextMatrix(r, col::医保编码), QStringLiteral("Z01"));
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("INSERT"));
    EXPECT_TRUE(ui->allAnswersUsed());
}

// A click on 保存对码数据 while a code is being typed: the code is committed
// (its list comes up and is answered) and the save then runs on the
// committed row.  With an emptied code the save follows at once.
TEST_F(MatchingTest, SaveClickedWhileACodeIsEditedSavesAfterTheCommit) {
    m->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m.get()));
    const auto at = [&](int row, int column) {
        return g()->visualRect(g()->model()->index(row - g()->FixedRows(), column - g()->FixedCols())).center();
    };
    const struct {
        const char* typed;
        // This field is a flag, not a key.
        bool accessKey;  // Alt+S in place of the click
        bool listShown;
        // Disease 6 is stored to 56 when z01 is picked, and nothing is stored when the code is
        // emptied.
        QStringList stored;  // 疾病病种对应 of disease 6 afterwards
    } cases[] = {
        {"z01", false, true, {"56"}},
        {"", false, false, {}},
        {"z01", true, true, {"56"}},
        {"", true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.accessKey ? "Alt+S " : "click ") + c.typed);
        // A save leaves log rows that would refuse the next save until they are uploaded, so each
        // round clears them first.
        db->execScript(QStringLiteral("DELETE FROM 医保对照日志;"));  // the lock a save leaves for the upload
        m->activateWindow();  // back from the last list
        ASSERT_TRUE(QTest::qWaitForWindowActive(m.get()));
        // Re-reading with 全部 restores disease 6's read match for each round.
        QTest::mouseClick(m->button("cmdAll"), Qt::LeftButton);
        const int r = rowOf("6");
        QTest::mouseClick(g()->viewport(), Qt::LeftButton, {}, at(r, col::医保编码));
        ASSERT_EQ(g()->Row(), r);
        QTest::keyClick(g(), Qt::Key_F2);
        ASSERT_TRUE(m->txtCell()->isVisible());
        // Select all, then Backspace, empties the editor before the case's text is typed.
        m->txtCell()->selectAll();
        QTest::keyClick(m->txtCell(), Qt::Key_Backspace);
        QTest::keyClicks(m->txtCell(), QString::fromUtf8(c.typed));
        bool listAnswered = false;
        {
            ui::ServiceGuard real(nullptr);  // the list comes up as a real pop-up window
            // Every 10 ms this looks for a visible list among the top-level windows, picks its
            // first row with Enter, and stops polling.
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* list = dynamic_cast<comlib::SqlSelectPopup*>(top);
                    if (!list || !list->isVisible()) continue;
                    poll.stop();
                    listAnswered = true;
                    list->list()->selectRow(0);
                    QTest::keyClick(list->list(), Qt::Key_Return);
                    return;
                }
            });
            // Polling runs only when a list is expected, so an unexpected list would stay
            // unanswered and listAnswered would stay false.
            if (c.listShown) poll.start();
            const auto stored = [&] { return rows(QStringLiteral("SELECT 病种ID FROM 疾病病种对应 WHERE 险类=697 AND 疾病ID=6")); };
            if (c.accessKey) {
                // The button acts after its press animation.
                QTest::keyClick(m->txtCell(), Qt::Key_S, Qt::AltModifier);
                // Alt+S works through the button's animated press, so the test waits for the
                // editor to close and the stored match to appear.
                EXPECT_TRUE(waitUntil([&] { return !m->txtCell()->isVisible() && stored() == c.stored; }));
            } else {
                QTest::mouseClick(m->button("cmdSave"), Qt::LeftButton);
            }
            poll.stop();
        }
        EXPECT_EQ(listAnswered, c.listShown);
        EXPECT_FALSE(m->txtCell()->isVisible());
        EXPECT_EQ(rows(QStringLiteral("SELECT 病种ID FROM 疾病病种对应 WHERE 险类=697 AND 疾病ID=6")), c.stored);
        // The save button must not be left pressed.
        EXPECT_FALSE(m->button("cmdSave")->isDown());
        EXPECT_TRUE(ui->allAnswersUsed());
    }
}

// The match editor open with a typed code, left every way: the code is
// committed into its own row as Enter commits it (its list comes up and is
// answered), before the grid scrolls, sorts or is read again; nothing is
// written into another row.  The activation going to another application
// leaves the editor waiting over its cell (its list would come up while the
// operator is elsewhere); Enter then commits there.
TEST_F(MatchingTest, EveryWayOutOfTheMatchEditorCommitsIntoItsOwnRow) {
    // Forty more diseases, numbered 100 to 139, make the grid scroll. The zero padding turns i=5
    // into Z905.
    for (int i = 0; i < 40; ++i)
        db->execNative(QStringLiteral("INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码) VALUES (?,?,?,?)"),
                       {Variant(100 + i), Variant(QStringLiteral("Z9%1").arg(i, 2, 10, QChar(u'0'))),
                        Variant(QStringLiteral("病%1").arg(i)), Variant(QStringLiteral("B%1").arg(i))});
    enum Way { Enter, Tab, ShiftTab, ClickCell, Wheel, ScrollBar, Header, Read, OtherApplication };
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"Enter", Enter},     {"Tab", Tab},          {"Shift+Tab", ShiftTab}, {"a click on another cell", ClickCell},
        {"the wheel", Wheel}, {"the scroll bar", ScrollBar}, {"a press on the header", Header},
        {"a read", Read},     {"another application", OtherApplication},
    };
    m->show();
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        // Clears prompts and answers left from the previous way.
        ui->clear();
        m->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m.get()));
        // Each way starts from a fresh read of all rows.
        QTest::mouseClick(m->button("cmdAll"), Qt::LeftButton);
        // A snapshot of the grid before editing, to show later that no other row changed.
        const QStringList before = grid();
        const int r = rowOf("6");
        // Row 6 is put at the top so the wheel and the scroll bar have room to move.
        g()->setTopRow(r);
        QTest::mouseClick(g()->viewport(), Qt::LeftButton, {}, cellCentre(g(), r, col::医保编码));
        ASSERT_EQ(g()->Row(), r);
        QTest::keyClicks(g(), QStringLiteral("z"));
        ASSERT_TRUE(m->txtCell()->isVisible());
        QTest::keyClicks(m->txtCell(), QStringLiteral("01"));
        // The top row is recorded to prove the wheel and scroll-bar ways really scrolled.
        const int top = g()->TopRow();
        // The list for "z01" will be answered with 56 whichever way the editor is left.
        popup(QStringLiteral("56"));
        switch (w.way) {
        case Enter: QTest::keyClick(m->txtCell(), Qt::Key_Return); break;
        case Tab: QTest::keyClick(m->txtCell(), Qt::Key_Tab); break;
        case ShiftTab: QTest::keyClick(m->txtCell(), Qt::Key_Backtab, Qt::ShiftModifier); break;
        case ClickCell: QTest::mouseClick(g()->viewport(), Qt::LeftButton, {}, cellCentre(g(), r + 1, col::疾病名称)); break;
        case Wheel: wheelOver(g(), r, col::疾病名称); break;
        case ScrollBar: {
            QScrollBar* bar = g()->verticalScrollBar();
            ASSERT_TRUE(bar->isVisible());
            // A click near the bottom of the vertical bar scrolls the grid down.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
            break;
        }
        case Header: {
            QHeaderView* h = g()->horizontalHeader();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(col::疾病名称 - g()->FixedCols()) + 10, 5));
            break;
        }
        case Read: QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton); break;
        case OtherApplication:
            // Losing activation stands for another application. The editor stays open with its
            // text, and the queued list is still waiting.
            QApplication::setActiveWindow(nullptr);
            QApplication::processEvents();
            EXPECT_TRUE(m->txtCell()->isVisible());
            EXPECT_EQ(m->txtCell()->text(), QStringLiteral("z01"));
            EXPECT_FALSE(ui->allAnswersUsed());  // no list while the operator is elsewhere
            QApplication::setActiveWindow(m.get());
            QApplication::processEvents();
            // Back in the window, focus returns to the editor, so Enter commits there.
            EXPECT_EQ(QApplication::focusWidget(), m->txtCell());
            QTest::keyClick(m->txtCell(), Qt::Key_Return);
            break;
        }
        QApplication::processEvents();
        EXPECT_TRUE(ui->allAnswersUsed());  // the list came up for the typed code
        EXPECT_FALSE(m->txtCell()->isVisible());
        // After a read the rows come from the database again, so the row checks do not apply.
        if (w.way == Read) continue;  // read again: the rows are the stored ones
        const int at = rowOf("6");
        EXPECT_EQ(g()->TextMatrix(at, col::医保ID), QStringLiteral("56"));
        EXPECT_EQ(g()->TextMatrix(at, col::医保编码), QStringLiteral("Z01"));
        EXPECT_EQ(g()->TextMatrix(at, col::操作), QStringLiteral("INSERT"));
        // Drops disease 6's row from a grid listing, leaving the rows that must not change.
        const auto rest = [](QStringList rows) {
            rows.removeIf([](const QString& row) { return row.startsWith(QLatin1String("6:")); });
            return rows;
        };
        const QStringList others = rest(grid()), was = rest(before);
        // Joined into one string, so a failure prints both lists.
        EXPECT_EQ(sorted(others).join(u' ').toStdString(), sorted(was).join(u' ').toStdString());
        // Only these two ways scroll, and the top row must have moved.
        if (w.way == Wheel || w.way == ScrollBar) {
            EXPECT_NE(g()->TopRow(), top);
        }
    }
}

TEST_F(MatchingTest, TheErrorCentreIsAskedOverAnIdleWindow) {
    // Each case breaks one table and then clicks the button that runs into it.
    const struct {
        const char* name;
        const char* failure;
        std::function<void(frm保险病种对码&)> run;
    } cases[] = {
        {"save",
         "CREATE TRIGGER no_match BEFORE INSERT ON 疾病病种对应 BEGIN SELECT RAISE(ABORT, 'ORA-01653: unable to extend'); END;",
         [](frm保险病种对码& w) { QTest::mouseClick(w.button("cmdSave"), Qt::LeftButton); }},
        {"automatic matching", "ALTER TABLE 保险病种 RENAME TO 保险病种_gone;",
         [](frm保险病种对码& w) { QTest::mouseClick(w.button("cmdAudto"), Qt::LeftButton); }},
    };
    m->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh 未对码 read, with disease 6 marked to insert 56.
        QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton);
        g()->setTextMatrix(rowOf("6"), col::医保ID, QStringLiteral("56"));
        g()->setTextMatrix(rowOf("6"), col::操作, QStringLiteral("INSERT"));
        db->execScript(QString::fromUtf8(c.failure));
        int asked = 0;
        // The error centre is replaced by a callback that counts its calls and checks the window's
        // look at that moment.
        comlib::setErrPolicy([&](const kv::Error&) {
            ++asked;
            // When the error is reported the window must look idle: Stop hidden, Close shown, and
            // the command buttons enabled.
            EXPECT_FALSE(m->button("cmdStop")->isVisibleTo(m.get()));
            EXPECT_TRUE(m->button("cmdClose")->isVisibleTo(m.get()));
            for (const char* b : {"cmdAll", "cmdSave", "cmdAudto", "cmdEditUp"}) {
                EXPECT_TRUE(m->button(b)->isEnabled()) << b;
            }
            // Returning 0 ends the step without running it again.
            return 0;
        });
        c.run(*m);
        // One failing step is reported exactly once.
        EXPECT_EQ(asked, 1);
        // The policy is reset before the next case, so the counter and checks are not reused.
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
    }
}

// A step the error centre runs again runs with the running look again, and
// every row after it too; the loop's end leaves the window idle.
TEST_F(MatchingTest, AStepRunAgainAfterTheErrorCentreRunsWithTheRunningLook) {
    m->show();
    QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton);
    // Renaming the table makes the automatic matching fail at its first lookup.
    db->execScript(QStringLiteral("ALTER TABLE 保险病种 RENAME TO 保险病种_gone;"));
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error&) {
        ++asked;
        EXPECT_FALSE(m->button("cmdStop")->isVisibleTo(m.get()));
        // The table is renamed back before the step is run again, so the retry succeeds.
        db->execScript(QStringLiteral("ALTER TABLE 保险病种_gone RENAME TO 保险病种;"));
        // Returning 1 asks for the failed step to run again.
        return 1;  // run the step again
    });
    QStringList lookAfterRetry;
    m->setRowHook([&](int row) {
        // Rows handled before the error are not checked.
        if (asked == 0) return;
        // Any row after the retry that lacks the running look (Stop shown, Close hidden, 自动对码
        // disabled) is recorded.
        if (!m->button("cmdStop")->isVisibleTo(m.get()) || m->button("cmdClose")->isVisibleTo(m.get()) ||
            m->button("cmdAudto")->isEnabled())
            lookAfterRetry << QString::number(row);
    });
    QTest::mouseClick(m->button("cmdAudto"), Qt::LeftButton);
    // The default policy is restored before the checks.
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(lookAfterRetry.isEmpty()) << lookAfterRetry.join(u',').toStdString();
    // Disease 6 is matched, which shows the loop finished after the retry.
    EXPECT_EQ(g()->TextMatrix(rowOf("6"), col::操作), QStringLiteral("INSERT"));
    EXPECT_TRUE(m->button("cmdClose")->isVisibleTo(m.get()));
    EXPECT_FALSE(m->button("cmdStop")->isVisibleTo(m.get()));
    EXPECT_TRUE(m->button("cmdAudto")->isEnabled());
}

// The matching window with the simulated rural-scheme service for its uploads.
class MatchingUploadTest : public MatchingTest {
protected:
    // Types into the 医保编码 cell of a row and presses Enter.
    void type(int row, const QString& text) {
        // The helper selects the row's 医保编码 cell before Space opens the editor.
        g()->setRow(row);
        g()->setCol(col::医保编码);
        QTest::keyClick(g(), Qt::Key_Space);
        // Empties the editor first, so an empty text leaves it empty and Enter commits a removal.
        m->txtCell()->selectAll();
        QTest::keyClick(m->txtCell(), Qt::Key_Backspace);
        QTest::keyClicks(m->txtCell(), text);
        QTest::keyClick(m->txtCell(), Qt::Key_Return);
    }
    // Lists the hicd10 codes of the disease matches the simulated service holds.
    QStringList schemeHolds() {
        QStringList out;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.diseaseMatches(); })) out << d.hicd10;
        return out;
    }
    // Declared before rural, so the reference is bound to a service that is already constructed.
    ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.service;
};

TEST_F(MatchingUploadTest, ARemovalAfterASaveInTheSameGridIsLoggedAndCancelledAtTheScheme) {
    m->show();
    QTest::mouseClick(m->button("cmdNotCode"), Qt::LeftButton);
    const int r = rowOf("6");
    // The list for "z01" will be answered with 56.
    popup(QStringLiteral("56"));
    type(r, QStringLiteral("z01"));
    // The save stores 6:56 and logs an INSERT. The upload then sends it and empties the log.
    QTest::mouseClick(m->button("cmdSave"), Qt::LeftButton);
    QTest::mouseClick(m->button("cmdEditUp"), Qt::LeftButton);
    ASSERT_TRUE(schemeHolds().contains(QStringLiteral("Z01")));
    ASSERT_TRUE(rows(QStringLiteral("SELECT HisID FROM 医保对照日志")).isEmpty());

    // Emptying the cell marks DELETE without a list, because no handler is queued.
    type(r, QString());  // emptied: the match goes
    ASSERT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("DELETE"));
    QTest::mouseClick(m->button("cmdSave"), Qt::LeftButton);
    EXPECT_TRUE(rows(QStringLiteral("SELECT 疾病ID FROM 疾病病种对应 WHERE 疾病ID=6")).isEmpty());
    // The removal is logged with the 56 that was saved earlier in this same grid.
    EXPECT_EQ(rows(QStringLiteral("SELECT HisID||':'||医保ID||':'||操作 FROM 医保对照日志")), QStringList{"6:56:DELETE"});
    QTest::mouseClick(m->button("cmdEditUp"), Qt::LeftButton);
    // The upload cancels Z01 at the simulated service and empties the log.
    EXPECT_FALSE(schemeHolds().contains(QStringLiteral("Z01")));
    EXPECT_TRUE(rows(QStringLiteral("SELECT HisID FROM 医保对照日志")).isEmpty());
}

}  // namespace
}  // namespace kv::test
