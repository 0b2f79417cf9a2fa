// The matching window: the three reads, automatic matching with its stop and
// progress, editing a row's match, sorting, and the save with its change log.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "diseases/frm保险病种对码.h"
#include "diseases_fixture.h"
#include "platform/comlib/sqlselect.h"

namespace kv::test {
namespace {

using diseases::frm保险病种对码;
namespace col = diseases::matchcol;

class MatchingTest : public DiseasesTest {
protected:
    void SetUp() override {
        DiseasesTest::SetUp();
        db->execScript(QStringLiteral(
            "INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码, 撤档时间) VALUES "
            "(5,'X01','撤档病','CDB','2020-01-01'),(6,'Z01','甲病','JB',NULL),(7,'Z02','乙病','YB',NULL),"
            "(8,'Z03','丙病','BB',NULL),(9,'Z04','丁病','DB',NULL);"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES "
            "(31,697,'J06.9','急性上呼吸道感染','JXSHXDGR'),(32,697,'I10','原发性高血压','YFXGXY'),"
            "(33,697,'I10','原发性高血压','YFXGXY'),(41,901,'E11.9','2型糖尿病','XTNB'),(56,697,'Z01','甲病','JB');"
            "INSERT INTO 疾病病种对应 (险类, 疾病ID, 病种ID) VALUES (697,4,13),(901,3,41);"));
        m = std::make_unique<frm保险病种对码>(nullptr, 697);
        m->resize(1000, 534);
    }
    void TearDown() override {
        m.reset();
        DiseasesTest::TearDown();
    }
    // "疾病ID:医保ID:操作:医保更新ID" per row.
    QStringList grid() {
        QStringList out;
        for (int r = 1; r < g()->Rows(); ++r)
            out << g()->TextMatrix(r, col::疾病ID) + u':' + g()->TextMatrix(r, col::医保ID) + u':' +
                       g()->TextMatrix(r, col::操作) + u':' + g()->TextMatrix(r, col::医保更新ID);
        return out;
    }
    QStringList sorted(QStringList l) {
        l.sort();
        return l;
    }
    int rowOf(const char* diseaseId) {
        for (int r = 1; r < g()->Rows(); ++r)
            if (g()->TextMatrix(r, col::疾病ID) == QString::fromUtf8(diseaseId)) return r;
        return -1;
    }
    ui::FlexGrid* g() { return m->vsfDisease(); }
    std::unique_ptr<frm保险病种对码> m;
};

TEST_F(MatchingTest, TheThreeReadsOnTheClass) {
    m->readAll();  // current diseases with every same-code-and-name candidate of 697
    EXPECT_EQ(sorted(grid()), (QStringList{"1:31::", "2:32::", "2:33::", "3:::", "4:::13", "6:56::", "7:::", "8:::", "9:::"}));
    EXPECT_EQ(m->label("Label1")->text(), u8("提示： 做对码保存前请先上传修改记录 共有9条记录"));
    EXPECT_EQ(g()->TextMatrix(0, col::医保编码), u8("医保编码"));
    m->readContrast();  // no identical disease of 697, withdrawn ones included
    EXPECT_EQ(sorted(grid()), (QStringList{"3:::", "4:::13", "5:::", "7:::", "8:::", "9:::"}));
    m->readNotCode();  // no stored match of 697
    EXPECT_EQ(sorted(grid()), (QStringList{"1:::", "2:::", "3:::", "5:::", "6:::", "7:::", "8:::", "9:::"}));
    for (const char* b : {"cmdAll", "cmdContrast", "cmdNotCode", "cmdAudto", "cmdSave", "cmdClose"})
        EXPECT_TRUE(m->button(b)->isEnabled()) << b;
    EXPECT_FALSE(saveScreenshot(m.get(), QStringLiteral("frm保险病种对码")).isEmpty());
}

TEST_F(MatchingTest, AutomaticMatchingMarksOnlyCodeAndNameHitsOfTheClass) {
    m->readNotCode();
    m->autoMatch();
    QStringList got = sorted(grid());
    EXPECT_EQ(got.size(), 8);
    EXPECT_EQ(got[0], QStringLiteral("1:31:INSERT:"));
    EXPECT_TRUE(got[1] == QStringLiteral("2:32:INSERT:") || got[1] == QStringLiteral("2:33:INSERT:"));
    EXPECT_EQ(got[2], QStringLiteral("3:::"));  // only class 901 carries it
    EXPECT_EQ(got[4], QStringLiteral("6:56:INSERT:"));
    EXPECT_EQ(m->label("LabStatus")->text(), QStringLiteral("100.00 %"));
    EXPECT_TRUE(m->button("cmdClose")->isVisibleTo(m.get()));
    EXPECT_FALSE(m->button("cmdStop")->isVisibleTo(m.get()));
}

TEST_F(MatchingTest, StopAsksAndOkEndsWhileCancelGoesOn) {
    m->readNotCode();  // 8 rows
    QString shownAtRow4;
    m->setRowHook([&](int row) {
        if (row == 4) shownAtRow4 = m->label("LabStatus")->text();
        if (row == 3) {
            EXPECT_TRUE(m->button("cmdStop")->isVisibleTo(m.get()));
            EXPECT_FALSE(m->button("cmdAudto")->isEnabled());
            m->stop();
        }
    });
    ui->answer(ui::vbCancel);
    m->autoMatch();
    EXPECT_EQ(shownAtRow4, QStringLiteral("37.50 %"));
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消诊疗项目下载吗！")});
    EXPECT_EQ(ui->last()->message.style, ui::vbOKCancel | ui::vbInformation | ui::vbDefaultButton2);
    EXPECT_EQ(g()->TextMatrix(rowOf("6"), col::操作), QStringLiteral("INSERT"));  // went on

    m->readNotCode();
    ui->answer(ui::vbOK);
    m->autoMatch();  // rows 1 and 2 done, the rest untouched
    int marked = 0;
    for (int r = 1; r < g()->Rows(); ++r) marked += g()->TextMatrix(r, col::操作).isEmpty() ? 0 : 1;
    EXPECT_LE(marked, 2);
    EXPECT_EQ(g()->TextMatrix(rowOf("6"), col::操作), QString());
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
}

TEST_F(MatchingTest, EditingMarksInsertOnAChoiceAndDeleteOtherwise) {
    m->readAll();
    const int r = rowOf("3");
    ui->dialog(QStringLiteral("frmSQLSelect"), [](QDialog& d) {
        auto& s = static_cast<comlib::SqlSelectDialog&>(d);
        EXPECT_EQ(s.list()->model()->rowCount(), 2);  // 32 and 33: class 697 only
        s.selectRow(2);
        s.cmdOK()->click();
        return s.result();
    });
    m->editMatch(r, QStringLiteral("yfx"));  // lower case finds the short code
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QStringLiteral("33"));
    EXPECT_EQ(g()->TextMatrix(r, col::医保编码), QStringLiteral("I10"));
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("INSERT"));

    m->editMatch(r, QStringLiteral("no such"));  // no hit: no list, cleared
    EXPECT_EQ(g()->TextMatrix(r, col::医保ID), QString());
    EXPECT_EQ(g()->TextMatrix(r, col::操作), QStringLiteral("DELETE"));

    const int r1 = rowOf("1");
    m->editMatch(r1, QString());
    EXPECT_EQ(g()->TextMatrix(r1, col::操作), QStringLiteral("DELETE"));
    EXPECT_EQ(g()->TextMatrix(r1, col::医保名称), QString());

    ui->dialog(QStringLiteral("frmSQLSelect"), [](QDialog& d) {
        static_cast<comlib::SqlSelectDialog&>(d).cmdCancel()->click();
        return d.result();
    });
    const int r6 = rowOf("6");
    m->chooseMatch(r6);
    EXPECT_EQ(g()->TextMatrix(r6, col::操作), QStringLiteral("DELETE"));
    EXPECT_TRUE(ui->allAnswersUsed());
}

TEST_F(MatchingTest, ASortKeepsTheCurrentRowAndTheFindBoxWraps) {
    m->readAll();
    const int r = rowOf("7");
    g()->setRow(r);
    m->sortBy(col::疾病名称, ui::flexSortStringDescending);
    EXPECT_EQ(g()->TextMatrix(g()->Row(), col::疾病ID), QStringLiteral("7"));
    m->txtFind()->setText(QStringLiteral("z0"));
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        m->findNext();
        seen << g()->TextMatrix(g()->Row(), col::疾病编码);
    }
    EXPECT_EQ(seen.mid(0, 4).size(), 4);
    EXPECT_EQ(seen[4], seen[0]);  // wrapped to the first match again
}

struct SaveCase {
    const char* label;
    std::vector<std::tuple<const char*, const char*, const char*>> edits;  // 疾病ID, 医保ID, 操作
    QStringList matches;   // 疾病病种对应 of 697 afterwards
    QStringList log;       // 医保对照日志 afterwards
};

class MatchSave : public MatchingTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(MatchSave, MarkedRowsWriteTheirMatchAndLog) {
    const SaveCase& c = GetParam();
    m->readAll();
    for (auto [disease, insured, op] : c.edits) {
        const int r = rowOf(disease);
        ASSERT_GT(r, 0);
        g()->setTextMatrix(r, col::医保ID, QString::fromUtf8(insured));
        g()->setTextMatrix(r, col::医保编码, QString::fromUtf8(insured));
        g()->setTextMatrix(r, col::操作, QString::fromUtf8(op));
    }
    m->save();
    EXPECT_EQ(rows(QStringLiteral("SELECT 疾病ID||':'||病种ID FROM 疾病病种对应 WHERE 险类=697 ORDER BY 疾病ID")), c.matches);
    EXPECT_EQ(rows(QStringLiteral("SELECT HisID||':'||医保ID||':'||操作 FROM 医保对照日志 ORDER BY HisID")), c.log);
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
    EXPECT_EQ(g()->TextMatrix(rowOf("1"), col::操作), QString::fromUtf8(std::get<2>(c.edits.front())));  // marks stay
}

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
    db->execScript(QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(697,99,98,'2026-01-01','INSERT','病种对码');"));  // an orphan: no such disease
    m->readAll();
    g()->setTextMatrix(rowOf("1"), col::操作, QStringLiteral("INSERT"));
    m->save();
    EXPECT_TRUE(ui->prompts().isEmpty());  // the orphan does not lock
    db->execScript(QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(697,2,32,'2026-01-01','DELETE','病种对码');"));
    m->save();
    EXPECT_EQ(ui->prompts(), QStringList{u8("上一次修改的对码数据未上传，请先修改上传后再保存！")});
    EXPECT_EQ(ui->last()->message.style, ui::vbCritical);
}

TEST_F(MatchingTest, StopBeforeRowFiveKeepsRowsOneToFour) {
    m->readNotCode();
    for (int r = 1; r < g()->Rows(); ++r) {
        g()->setTextMatrix(r, col::医保ID, QStringLiteral("56"));
        g()->setTextMatrix(r, col::操作, QStringLiteral("INSERT"));
    }
    QStringList firstFour;
    for (int r = 1; r <= 4; ++r) firstFour << g()->TextMatrix(r, col::疾病ID) + QStringLiteral(":56");
    firstFour << QStringLiteral("4:13");
    firstFour.sort();
    m->setRowHook([&](int row) {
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
    g()->setTextMatrix(rowOf("1"), col::医保ID, QStringLiteral("56"));
    g()->setTextMatrix(rowOf("1"), col::操作, QStringLiteral("INSERT"));
    bool closed = true;
    m->setRowHook([&](int row) {
        if (row != 1) return;
        closed = m->close();
        m->stop();
    });
    ui->answer(ui::vbCancel);
    m->save();
    EXPECT_FALSE(closed);
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消保存数据吗！")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 疾病ID||':'||病种ID FROM 疾病病种对应 WHERE 险类=697 ORDER BY 疾病ID")),
              (QStringList{"1:56", "4:13"}));
    m->setRowHook({});
    EXPECT_TRUE(m->close());
}

TEST_F(MatchingTest, AFailingLogCallLeavesNoMatch) {
    db->execScript(QStringLiteral("CREATE TRIGGER no_log BEFORE INSERT ON 医保对照日志 BEGIN "
                                  "SELECT RAISE(ABORT, 'ORA-01653: unable to extend table'); END;"));
    m->readAll();
    g()->setTextMatrix(rowOf("1"), col::医保ID, QStringLiteral("56"));
    g()->setTextMatrix(rowOf("1"), col::操作, QStringLiteral("INSERT"));
    m->save();
    EXPECT_EQ(rows(QStringLiteral("SELECT 疾病ID FROM 疾病病种对应 WHERE 险类=697")), QStringList{"4"});
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
}

TEST_F(MatchingTest, TheCatalogueWindowOpensItModallyForItsClass) {
    open();
    int klass = 0;
    ui->dialog(QStringLiteral("frm保险病种对码"), [&](QDialog& d) {
        klass = static_cast<frm保险病种对码&>(d).险类();
        return int(QDialog::Rejected);
    });
    w->action(QStringLiteral("mnuToolMatch"))->trigger();
    EXPECT_EQ(klass, 697);
}

}  // namespace
}  // namespace kv::test
