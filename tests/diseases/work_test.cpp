// The disease windows' loops hold their windows: the change upload after a
// retry, the save and the catalogue download, each tried from inside the
// work by every close path, the owner's exit, a click on another window and
// a key in the grid.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "diseases/frm保险病种对码.h"
#include "diseases/frm保险病种目录.h"
#include "diseases_fixture.h"
#include "platform/ui/workinprogress.h"
#include "support/work_attempts.h"

namespace kv::test {
namespace {

using diseases::frm保险病种对码;
using diseases::frm保险病种目录;
namespace col = diseases::matchcol;

// The order of these enumerators matters: caseName indexes its name table by the enumerator's
// value, so a new loop needs its name added at the same position there.
enum class Loop { UploadAfterRetry, Save, Download };

// One test parameter: the piece of work whose loop is tried, paired with one attempt from the
// shared attempt list.
struct WorkCase {
    Loop loop;
    AttemptRow attempt;
};

// Crosses each loop with every row of workAttempts(true), loop by loop, so the suite holds three
// cases per attempt row.
std::vector<WorkCase> cases() {
    std::vector<WorkCase> out;
    for (Loop l : {Loop::UploadAfterRetry, Loop::Save, Loop::Download})
        for (const AttemptRow& a : workAttempts(true)) out.push_back({l, a});
    return out;
}

std::string caseName(const WorkCase& c) {
    // Example: Loop::Save has value 1, so its name is "save_" followed by the attempt's own name.
    static const char* const loops[] = {"upload_after_retry", "save", "download"};
    return std::string(loops[int(c.loop)]) + "_" + attemptName(c.attempt);
}

class DiseaseWork : public DiseasesTest, public ::testing::WithParamInterface<WorkCase> {
protected:
    // The catalogue window must be shown here, before any case runs, because the test body checks
    // at the end that its owner is still visible.
    void SetUp() override {
        DiseasesTest::SetUp();
        open();  // the catalogue window, owner of the working window
        ASSERT_NE(w, nullptr);
        w->show();
    }
    void TearDown() override {
        // The upload case installs an error policy that captures the test body's locals by
        // reference. Those locals are gone by teardown, so the policy is replaced with one that
        // answers 0 before deleting windows can raise anything.
        comlib::setErrPolicy([](const kv::Error&) { return 0; });
        // Each case creates only one of the two windows, and the work may already have destroyed
        // it. The QPointer then yields null, and deleting null does nothing.
        delete matching.data();
        delete download.data();
        DiseasesTest::TearDown();
    }
    // n hospital diseases H1.. matched in the log to insurance diseases N1..
    void logEntries(int n) {
        // Example: for i = 1 the script adds hospital disease 1001 'H1001', insurance disease 5001
        // 'N1001' and a log row at '10:01:00'. For i = 35 it uses 1035, 5035 and minute '35'. The
        // minute is i % 60 padded to two digits.
        QString sql;
        for (int i = 1; i <= n; ++i)
            sql += QStringLiteral("INSERT INTO 疾病编码目录 (ID,编码,名称) VALUES (%1,'H%1','病%1');"
                                  "INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES (%2,697,'N%1','保%1');"
                                  "INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(697,%1,%2,'2026-01-01 10:%3:00','INSERT','病种对码');")
                       .arg(1000 + i)
                       .arg(5000 + i)
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
        // All n entries go to the database as one script.
        db->execScript(sql);
    }
    // The hospital diseases whose matches the service holds.
    QStringList heldMatches() {
        QStringList out;
        // The matches are read inside withState. Sorting makes the comparison independent of the
        // order in which the batches reached the service.
        for (const auto& m : rural.withState([](ruralsim::State& s) { return s.diseaseMatches(); })) out << m.hicd10;
        out.sort();
        return out;
    }
    QStringList gridRows() {
        QStringList out;
        ui::FlexGrid* g = matching->vsfDisease();
        // Starts at row 1, so row 0 is never listed. Each entry reads 疾病ID:医保编码:操作, and value(0)
        // of the result is row 1.
        for (int r = 1; r < g->Rows(); ++r)
            out << g->TextMatrix(r, col::疾病ID) + u':' + g->TextMatrix(r, col::医保编码) + u':' +
                       g->TextMatrix(r, col::操作);
        return out;
    }
    WorkSubject matchingSubject() {
        WorkSubject s;
        // Each lambda reads the QPointer when it is called, so once the window is destroyed the
        // subject sees null rather than a dangling pointer.
        s.window = [this] { return matching.data(); };
        s.owner = [this] { return static_cast<QWidget*>(w); };
        s.keyInGrid = [this] {
            ui::FlexGrid* g = matching->vsfDisease();
            // With fewer than two rows there is no row 1 to aim at, and the key is skipped.
            if (g->Rows() < 2) return;
            // Clicks row 1's 医保编码 cell, then sends Delete, 'A' and Return as an edit of that cell.
            // The test later checks that row 1 reads as it did before the work.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCentre(g, 1, col::医保编码));
            QTest::keyClick(g, Qt::Key_Delete);
            QTest::keyClick(g, Qt::Key_A);
            QTest::keyClick(g, Qt::Key_Return);
        };
        return s;
    }

    ConnectedRuralService connected;
    // This is a reference into connected, so connected must stay declared first. Members are
    // initialised in declaration order.
    ruralsim::RuralService& rural = connected.service;
    QPointer<frm保险病种对码> matching;
    QPointer<frm保险病种目录> download;
    // Counts clicks on a window outside the work. Every case expects zero.
    Bystander bystander;
};

TEST_P(DiseaseWork, TheWindowAndItsOwnerStayAndNothingActsAfterwards) {
    const WorkCase& c = GetParam();
    // Guards the owner so the checks after the work can tell whether it was destroyed.
    QPointer<QWidget> owner(w);
    std::shared_ptr<AttemptSeen> seen;
    bool runningAfterRetry = false;
    int fetches = 0;
    QString row1;

    switch (c.loop) {
    case Loop::UploadAfterRetry: {
        // Creates 35 logged matches. After the retry they must all reach the service and leave the
        // log.
        logEntries(35);
        matching = new frm保险病种对码(w, 697);
        matching->show();
        matching->readAll();
        // Row 1 is captured before the upload, as the reference for the key attempt's target.
        row1 = gridRows().value(0);
        // This switch makes the first upload batch fail. The policy below clears it, so the
        // retried batch and those after it go through.
        rural.setSwitch(QStringLiteral("uploadDiseaseMatch"), QStringLiteral("nonxml"));
        // The first batch fails; the operator clears the failure and retries,
        // and from then on tries to leave or to act elsewhere.
        int asked = 0;
        // On the first error the policy clears the failure and arms the attempt, so the attempt
        // runs only in the loop after the retry, and it answers 1 to retry. Any later error
        // answers 0, which the check that asked is 1 would also catch.
        comlib::setErrPolicy([&](const kv::Error&) {
            if (++asked > 1) return 0;
            rural.clearSwitches();
            seen = armAttempt(c.attempt.attempt, matchingSubject(), bystander);
            return 1;
        });
        // Called per row. While the retried run is in progress, it latches true once the stop
        // button shows and save and edit are both disabled.
        matching->setRowHook([&](int) {
            if (asked == 1 && !runningAfterRetry)
                runningAfterRetry = matching->button("cmdStop")->isVisible() &&
                                    !matching->button("cmdSave")->isEnabled() &&
                                    !matching->button("cmdEditUp")->isEnabled();
        });
        matching->uploadChanges();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(runningAfterRetry);
        break;
    }
    case Loop::Save: {
        matching = new frm保险病种对码(w, 697);
        matching->show();
        matching->readAll();
        ui::FlexGrid* g = matching->vsfDisease();
        // More than three rows guarantees at least two marked rows from row 2 on. Row 1 stays
        // unmarked as the key's target.
        ASSERT_GT(g->Rows(), 3);
        // Each row from 2 to the last is marked as an INSERT with an insurance ID, so the save has
        // work for each of them.
        for (int r = 2; r < g->Rows(); ++r) {
            g->setTextMatrix(r, col::医保ID, QStringLiteral("13"));
            g->setTextMatrix(r, col::操作, QStringLiteral("INSERT"));
        }
        row1 = gridRows().value(0);
        // Armed just before the save, so the attempt runs inside the save's loop.
        seen = armAttempt(c.attempt.attempt, matchingSubject(), bystander);
        matching->save();
        break;
    }
    case Loop::Download: {
        rural.withState([](ruralsim::State& s) {
            // Seeds three catalogue entries. These are the S01 to S03 codes checked in the
            // database afterwards.
            s.setCatalogue({{"S01", u8("伤寒"), "SH"}, {"S02", u8("霍乱"), "HL"}, {"S03", u8("痢疾"), "LJ"}});
        });
        download = new frm保险病种目录(w, 697);
        download->show();
        WorkSubject s;
        s.window = [this] { return download.data(); };
        s.owner = [this] { return static_cast<QWidget*>(w); };
        // The window has no grid: its access key 下载(&O) is the key tried.
        s.keyInGrid = [this] { QTest::keyClick(download.data(), Qt::Key_O, Qt::AltModifier); };
        seen = armAttempt(c.attempt.attempt, s, bystander);
        download->download();
        // Counts the catalogue fetches the service logged. A second download started by the access
        // key would show as a second entry.
        for (const auto& e : rural.journal())
            if (e.method == QStringLiteral("getDiseaseCatalog")) ++fetches;
        break;
    }
    }

    // The assertion wrapper ends the test here if the helper failed fatally, so the later checks
    // do not run on a broken state.
    ASSERT_NO_FATAL_FAILURE(kv::test::expectHeldThroughWork(seen));
    // Lets events left queued by the attempt be delivered before the checks, so a close or click
    // that was only posted still gets its chance to act.
    QApplication::processEvents();
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->isVisible());
    EXPECT_EQ(bystander.clicks, 0);
    // The work has ended, and nothing is still marked as running.
    EXPECT_FALSE(ui::WorkInProgress::running());

    if (c.loop == Loop::Download) {
        ASSERT_TRUE(download);
        EXPECT_TRUE(download->isVisible());
        EXPECT_EQ(fetches, 1);  // no second download started by the key
        EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE 编码 LIKE 'S0%' ORDER BY 编码")),
                  (QStringList{"S01", "S02", "S03"}));
        EXPECT_TRUE(download->cmdDown()->isVisible());
        return;
    }
    ASSERT_TRUE(matching);
    EXPECT_TRUE(matching->isVisible());
    // The cell editor is hidden, so the key did not open an edit in the grid.
    EXPECT_FALSE(matching->txtCell()->isVisible());
    EXPECT_EQ(gridRows().value(0), row1);  // the row the key aimed at
    EXPECT_TRUE(matching->button("cmdClose")->isVisible());
    if (c.loop == Loop::UploadAfterRetry) {
        // Everything left the log, and the service holds exactly what left it.
        EXPECT_TRUE(rows(QStringLiteral("SELECT HisID FROM 医保对照日志")).isEmpty());
        QStringList all;
        // The expected list is H1001 to H1035, sorted as text the same way heldMatches sorts its
        // own list.
        for (int i = 1; i <= 35; ++i) all << QStringLiteral("H%1").arg(1000 + i);
        all.sort();
        EXPECT_EQ(heldMatches(), all);
    } else {
        // Every marked row saved.
        const int rowsSaved = matching->vsfDisease()->Rows() - 2;
        EXPECT_EQ(rows(QStringLiteral("SELECT HisID FROM 医保对照日志 WHERE 操作='INSERT'")).size(), rowsSaved);
    }
}

// Each case is named by caseName, so a failure names the loop and the attempt.
INSTANTIATE_TEST_SUITE_P(LoopsAndAttempts, DiseaseWork, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<WorkCase>& i) { return caseName(i.param); });

}  // namespace
}  // namespace kv::test
