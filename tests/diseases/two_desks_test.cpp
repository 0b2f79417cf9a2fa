// The disease windows with several desks and the rural scheme: a match is
// never saved to an insurance disease another desk deleted, the editor does
// not open a disease another desk deleted, a hospital disease's last state
// alone reaches the change log, and a matched insurance disease is deleted
// only once the scheme no longer holds its match.  The window is one desk;
// a second connection to the same database file is the other.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "diseases/frm保险病种对码.h"
#include "diseases/frm保险病种编辑.h"
#include "diseases_fixture.h"
#include "platform/comlib/sqlselect_popup.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"

namespace kv::test {
namespace {

using diseases::frm保险病种对码;
using diseases::frm保险病种编辑;
namespace col = diseases::matchcol;

class TwoDesksDiseases : public DiseasesTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<SharedHostFile>(false, QStringLiteral("10.20"), serverClock());
        return host->first;
    }
    void SetUp() override {
        DiseasesTest::SetUp();
        other = host->openDesk();
        // Hospital diseases W01, X01, Y02 beside insurance diseases of the
        // same codes and names.
        db->execScript(QStringLiteral(
            "INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码, 撤档时间) VALUES "
            "(10,'W01','丙病','BB',NULL),(11,'X01','甲病','JB',NULL),(12,'Y02','乙病','YB',NULL);"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES "
            "(502,697,'W01','丙病','BB'),(500,697,'X01','甲病','JB'),(501,697,'Y02','乙病','YB');"));
    }
    void TearDown() override {
        m.reset();
        DiseasesTest::TearDown();
        other.reset();
        db.reset();
        host.reset();
    }
    frm保险病种对码& matching() {
        if (!m) {
            m = std::make_unique<frm保险病种对码>(nullptr, 697);
            m->resize(1000, 534);
            m->show();
        }
        return *m;
    }
    void press(const char* button) { QTest::mouseClick(matching().button(button), Qt::LeftButton); }
    ui::FlexGrid* g() { return matching().vsfDisease(); }
    int rowOf(const char* code) {
        for (int r = 1; r < g()->Rows(); ++r)
            if (g()->TextMatrix(r, col::疾病编码) == QString::fromUtf8(code)) return r;
        return -1;
    }
    // The rows of a hospital disease, in grid order.
    std::vector<int> rowsOf(const char* code) {
        std::vector<int> out;
        for (int r = 1; r < g()->Rows(); ++r)
            if (g()->TextMatrix(r, col::疾病编码) == QString::fromUtf8(code)) out.push_back(r);
        return out;
    }
    // Types into the 医保编码 cell of a row and presses Enter; when the text
    // is not empty the pop-up list comes up and the insurance disease `pick`
    // is taken from it.
    void type(int row, const QString& text, const QString& pick = QString()) {
        if (!text.isEmpty())
            ui->dialog(QStringLiteral("frmSQLSelect"), [pick](QDialog& d) {
                auto& p = static_cast<comlib::SqlSelectPopup&>(d);
                for (int i = 0; i < p.list()->model()->rowCount(); ++i) {
                    if (p.list()->model()->index(i, 0).data().toString() != pick) continue;
                    p.list()->selectRow(i);
                    QTest::keyClick(p.list(), Qt::Key_Return);
                    return p.result();
                }
                QTest::keyClick(p.list(), Qt::Key_Escape);
                return p.result();
            });
        g()->setRow(row);
        g()->setCol(col::医保编码);
        QTest::keyClick(g(), Qt::Key_Space);
        matching().txtCell()->selectAll();
        QTest::keyClick(matching().txtCell(), Qt::Key_Backspace);
        QTest::keyClicks(matching().txtCell(), text);
        QTest::keyClick(matching().txtCell(), Qt::Key_Return);
    }
    QStringList matches() {
        return rows(QStringLiteral("SELECT 疾病ID||':'||病种ID FROM 疾病病种对应 WHERE 险类=697 ORDER BY 疾病ID"));
    }
    QStringList logged() {
        return rows(QStringLiteral("SELECT HisID||':'||医保ID||':'||操作 FROM 医保对照日志 ORDER BY HisID, 操作"));
    }
    // What the scheme holds, "hospital code:insurance code".
    QStringList schemeHolds() {
        QStringList out;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.diseaseMatches(); }))
            out << d.hicd10 + u':' + d.icdCode;
        out.sort();
        return out;
    }
    // What the host holds, in the same form.
    QStringList hostHolds() {
        return rows(QStringLiteral("SELECT d.编码||':'||z.编码 FROM 疾病病种对应 m JOIN 疾病编码目录 d ON d.ID=m.疾病ID "
                                   "JOIN 保险病种 z ON z.ID=m.病种ID WHERE m.险类=697 ORDER BY 1"));
    }

    // Runs `work` on the other desk's own window, on its connection.
    void onOtherDesksWindow(const std::function<void(frm保险病种对码&)>& work) {
        const ConnectionPtr mine = gcnOracle;
        gcnOracle = other;
        {
            frm保险病种对码 desk(nullptr, 697);
            work(desk);
        }
        gcnOracle = mine;
    }

    std::unique_ptr<SharedHostFile> host;
    ConnectionPtr other;
    std::unique_ptr<frm保险病种对码> m;
    ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.service;
};

// Automatic matching marks W01, X01 and Y02; another desk deletes X01's
// insurance disease before the save, or while the save is at X01's row.
// Nothing is written for X01 (no match, no log entry), it is shown
// unmarked and stays in the unmatched list; the rows not yet written keep
// their marks and a second save writes them.
TEST_F(TwoDesksDiseases, AMatchToAnInsuranceDiseaseAnotherDeskDeletedIsNotSaved) {
    struct Case {
        const char* name;
        bool duringTheSave;
        QStringList writtenFirst;  // matches after the refused save
        QStringList markedAfter;   // the marks of W01, X01, Y02 after it
    };
    const Case cases[] = {
        {"deleted before the save", false, {}, {"INSERT", "", "INSERT"}},
        {"deleted while the save is at its row", true, {"10:502"}, {"INSERT", "", "INSERT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        press("cmdNotCode");
        press("cmdAudto");
        ASSERT_EQ(g()->TextMatrix(rowOf("X01"), col::操作), QStringLiteral("INSERT"));
        ASSERT_EQ(g()->TextMatrix(rowOf("X01"), col::医保ID), QStringLiteral("500"));
        const int x01 = rowOf("X01");
        ASSERT_LT(rowOf("W01"), x01);
        ASSERT_LT(x01, rowOf("Y02"));
        if (c.duringTheSave)
            matching().setRowHook([&](int row) {
                if (row == x01) other->executeProcedure(QStringLiteral("kv_保险病种_DELETE(500)"));
            });
        else
            other->executeProcedure(QStringLiteral("kv_保险病种_DELETE(500)"));
        {
            // The box as the operator sees it, answered by Enter.
            ui::ServiceGuard real(nullptr);
            const auto box = pressOnNextModal(Qt::Key_Return);
            press("cmdSave");
            ASSERT_TRUE(waitUntil([&] { return box->answered; }));
            EXPECT_EQ(box->text, u8("医保病种[X01]已被其他操作员删除，请刷新后重试。"));
        }
        matching().setRowHook({});
        EXPECT_EQ(matches(), c.writtenFirst);
        QStringList expectedLog;
        for (const QString& written : c.writtenFirst) expectedLog << written + QStringLiteral(":INSERT");
        EXPECT_EQ(logged(), expectedLog);
        QStringList marks;
        for (const char* code : {"W01", "X01", "Y02"}) marks << g()->TextMatrix(rowOf(code), col::操作);
        EXPECT_EQ(marks, c.markedAfter);
        for (int k : {col::医保ID, col::医保编码, col::医保名称}) EXPECT_EQ(g()->TextMatrix(x01, k), QString());
        EXPECT_TRUE(matching().button("cmdSave")->isEnabled());

        // The next save writes the rows still marked, once their log is sent.
        press("cmdEditUp");
        ui->clear();
        press("cmdSave");
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_EQ(matches(), (QStringList{QStringLiteral("10:502"), QStringLiteral("12:501")}));
        press("cmdNotCode");
        EXPECT_GT(rowOf("X01"), 0);
    }
}

// The stand-in match procedure refuses an insurance disease that is gone,
// whoever calls it.
TEST_F(TwoDesksDiseases, TheMatchProcedureRefusesAnInsuranceDiseaseThatIsGone) {
    other->executeProcedure(QStringLiteral("kv_保险病种_DELETE(500)"));
    EXPECT_THROW(db->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,11,500)")), kv::Error);
    EXPECT_TRUE(matches().isEmpty());
}

// The editor on a disease another desk deleted: before it opens, or while
// it is open.  It says so, shows no empty form and writes nothing; the
// catalogue list is read again without the disease.
TEST_F(TwoDesksDiseases, TheEditorOnADiseaseAnotherDeskDeletedSaysSoAndTheListIsReadAgain) {
    open();
    w->lvwItem()->select(0);  // A01 慢性肾衰, with special items
    ASSERT_EQ(w->lvwItem()->text(0), QStringLiteral("A01"));
    other->executeProcedure(QStringLiteral("kv_保险病种_DELETE(11)"));
    {
        ui::ServiceGuard real(nullptr);
        const auto box = pressOnNextModal(Qt::Key_Return);
        w->action(QStringLiteral("mnuEditModify"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return box->answered; }));
        EXPECT_EQ(box->text, u8("该病种已不存在"));
    }
    EXPECT_TRUE(ui->shown().empty());  // no editor was opened
    EXPECT_EQ(w->lvwItem()->indexOfKey(QStringLiteral("K11")), -1);
    EXPECT_EQ(w->lvwItem()->selectedIndex(), 0);

    // Open while the other desk deletes it: 确定 writes nothing and closes.
    ui->clear();
    w->lvwItem()->select(w->lvwItem()->indexOfKey(QStringLiteral("K12")));
    bool closed = false;
    ui->dialog(QStringLiteral("frm保险病种编辑"), [&](QDialog& d) {
        auto& e = static_cast<frm保险病种编辑&>(d);
        d.show();
        typeText(e.txtEdit(1), u8("晚期"));
        other->executeProcedure(QStringLiteral("kv_保险病种_DELETE(12)"));
        QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
        closed = !e.isVisible();
        return e.result();
    });
    w->action(QStringLiteral("mnuEditModify"))->trigger();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(ui->prompts().contains(u8("该病种已不存在"))) << ui->prompts().join(u'\n').toStdString();
    EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE ID=12")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("SELECT 病种ID FROM 保险特准项目 WHERE 病种ID=12")).isEmpty());
    EXPECT_EQ(w->lvwItem()->indexOfKey(QStringLiteral("K12")), -1);
}

// One hospital disease listed twice by 读取所有疾病 (two insurance diseases
// carry its code and name): the operator empties the row of the stored
// match and chooses the other candidate, in either row order.  The host
// keeps the chosen match, only that change is logged, and after 修改上传
// the scheme holds what the host holds.
TEST_F(TwoDesksDiseases, ADeleteAndAnInsertOfOneDiseaseLogTheChosenMatchInEitherRowOrder) {
    for (const bool storedFirst : {true, false}) {
        SCOPED_TRACE(storedFirst ? "the stored row emptied first" : "the new candidate chosen first");
        TearDown();
        SetUp();
        db->execScript(QStringLiteral(
            "INSERT INTO 疾病编码目录 (ID, 编码, 名称, 简码, 撤档时间) VALUES (20,'Y01','乙病','YB',NULL);"
            "INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES (600,697,'Y01','乙病','YB'),(601,697,'Y01','乙病','YB');"));
        press("cmdAll");
        std::vector<int> rows20 = rowsOf("Y01");
        ASSERT_EQ(rows20.size(), 2u);
        const QString first = g()->TextMatrix(rows20[0], col::医保ID);
        const QString second = g()->TextMatrix(rows20[1], col::医保ID);
        const QString stored = storedFirst ? first : second;
        const QString chosen = storedFirst ? second : first;

        // The stored match, saved and sent as the window does it.
        press("cmdNotCode");
        type(rowOf("Y01"), QStringLiteral("Y01"), stored);
        press("cmdSave");
        press("cmdEditUp");
        ASSERT_EQ(matches(), QStringList{QStringLiteral("20:") + stored});
        ASSERT_EQ(schemeHolds(), QStringList{QStringLiteral("Y01:Y01")});
        ASSERT_TRUE(logged().isEmpty());

        press("cmdAll");
        rows20 = rowsOf("Y01");
        const int storedRow = storedFirst ? rows20[0] : rows20[1];
        const int chosenRow = storedFirst ? rows20[1] : rows20[0];
        for (int r : storedFirst ? std::vector<int>{storedRow, chosenRow} : std::vector<int>{chosenRow, storedRow}) {
            if (r == storedRow) type(r, QString());
            else type(r, QStringLiteral("Y01"), chosen);
        }
        ASSERT_EQ(g()->TextMatrix(storedRow, col::操作), QStringLiteral("DELETE"));
        ASSERT_EQ(g()->TextMatrix(chosenRow, col::操作), QStringLiteral("INSERT"));
        press("cmdSave");
        EXPECT_EQ(matches(), QStringList{QStringLiteral("20:") + chosen});
        EXPECT_EQ(logged(), QStringList{QStringLiteral("20:") + chosen + QStringLiteral(":INSERT")});
        press("cmdEditUp");
        EXPECT_TRUE(logged().isEmpty());
        EXPECT_EQ(matches(), QStringList{QStringLiteral("20:") + chosen});
        EXPECT_EQ(schemeHolds(), hostHolds());
        EXPECT_EQ(schemeHolds(), QStringList{QStringLiteral("Y01:Y01")});
    }
}

// A matched and uploaded insurance disease: 删除 in the catalogue window is
// refused, naming the hospital diseases, without the question, while the
// match stands and while its removal waits in the log; once the removal is
// sent the delete goes through and the scheme holds what the host holds.
TEST_F(TwoDesksDiseases, AMatchedInsuranceDiseaseIsDeletedOnlyOnceItsRemovalIsSent) {
    press("cmdNotCode");
    press("cmdAudto");
    press("cmdSave");
    press("cmdEditUp");
    ASSERT_EQ(schemeHolds(), (QStringList{QStringLiteral("W01:W01"), QStringLiteral("X01:X01"), QStringLiteral("Y02:Y02")}));
    open();
    const auto deleteX01 = [&] {
        w->Fill病种();
        w->lvwItem()->select(w->lvwItem()->indexOfKey(QStringLiteral("K500")));
        ui->clear();
        w->action(QStringLiteral("mnuEditDelete"))->trigger();
    };
    const QString refusal =
        u8("医保病种[X01]已与以下疾病对码：X01 甲病。请先在保险病种对码中取消对码并修改上传，再删除。");
    {
        // No question: the refusal, answered by Enter.
        ui::ServiceGuard real(nullptr);
        const auto box = pressOnNextModal(Qt::Key_Return);
        deleteX01();
        ASSERT_TRUE(waitUntil([&] { return box->answered; }));
        EXPECT_EQ(box->text, refusal);
    }
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_FALSE(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE ID=500")).isEmpty());

    press("cmdAll");
    type(rowOf("X01"), QString());
    press("cmdSave");
    ASSERT_EQ(logged(), QStringList{QStringLiteral("11:500:DELETE")});
    deleteX01();
    EXPECT_EQ(ui->prompts(), QStringList{refusal});  // the removal is not sent yet

    press("cmdEditUp");
    ui->answer(ui::vbYes, u8("你确认要删除编码为“X01”的医保病种吗？"));
    deleteX01();
    EXPECT_EQ(ui->prompts(), QStringList{u8("你确认要删除编码为“X01”的医保病种吗？")});
    EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE ID=500")).isEmpty());
    EXPECT_EQ(w->lvwItem()->indexOfKey(QStringLiteral("K500")), -1);
    EXPECT_EQ(schemeHolds(), hostHolds());
    EXPECT_EQ(schemeHolds(), (QStringList{QStringLiteral("W01:W01"), QStringLiteral("Y02:Y02")}));
}


// The editor on X01 (甲病, one special item) while the other desk saves the
// disease or its special items, or deletes it: 确定 writes nothing over what
// the other desk stored, says so and shows the disease as it stands now.
TEST_F(TwoDesksDiseases, TheEditorWritesOverOnlyTheDiseaseAndItemsItRead) {
    const QString changed = u8("医保病种[X01]已被其他操作员修改，请刷新后重试。");
    const struct {
        const char* what;
        const char* otherDesk;  // calls on the other desk, ';'-separated; "" nothing
        const char* told;       // "" saved
        const char* nameAfter;  // what the editor shows when refused
    } cases[] = {
        {"nobody else", "", "", ""},
        {"renamed", "kv_保险病种_Update(500,'X01','甲病改','JB',0,0,null)", "changed", "甲病改"},
        {"cap lowered", "kv_保险病种_Update(500,'X01','甲病','JB',0,1,800)", "changed", "甲病"},
        {"special item removed", "kv_保险特准项目_INSERT(500,NULL,0,0,1)", "changed", "甲病"},
        {"special item's nature changed", "kv_保险特准项目_INSERT(500,201,0,2)", "changed", "甲病"},
        {"deleted", "kv_保险病种_DELETE(500)", "该病种已不存在", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        db->execute(QStringLiteral("INSERT INTO 保险特准项目 (病种ID, 收费细目ID, 大类, 性质) VALUES (500, 201, 0, 1)"));
        open();
        w->lvwItem()->select(w->lvwItem()->indexOfKey(QStringLiteral("K500")));
        const QString state = QStringLiteral(
            "SELECT 编码||'|'||名称||'|'||nvl(类别,0)||'|'||nvl(特殊封顶线,0)||'|'||nvl(封顶线金额,0) FROM 保险病种 WHERE ID=500 "
            "UNION ALL SELECT 大类||'|'||收费细目ID||'|'||性质 FROM 保险特准项目 WHERE 病种ID=500");
        QStringList afterOther;
        QString nameAfter;
        bool closed = false, capAfter = false;
        ui->clear();
        ui->dialog(QStringLiteral("frm保险病种编辑"), [&](QDialog& d) {
            auto& e = static_cast<frm保险病种编辑&>(d);
            d.show();
            for (const QString& call : u8(c.otherDesk).split(u';', Qt::SkipEmptyParts)) other->executeProcedure(call);
            afterOther = rows(state);
            QTest::mouseClick(e.opt类别(1), Qt::LeftButton);  // 普通病 ticked
            QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
            closed = !e.isVisible();
            nameAfter = e.txtEdit(1)->text();
            capAfter = e.chk封顶线()->isChecked();
            if (!closed) {
                ui->answer(ui::vbYes);
                e.reject();
            }
            return e.result();
        });
        w->action(QStringLiteral("mnuEditModify"))->trigger();
        if (!*c.told) {
            EXPECT_TRUE(closed);
            EXPECT_EQ(ui->prompts().size(), 0) << ui->prompts().join(u'\n').toStdString();
            EXPECT_EQ(rows(QStringLiteral("SELECT 类别 FROM 保险病种 WHERE ID=500")), QStringList{QStringLiteral("1")});
        } else if (QByteArray(c.told) == "changed") {
            EXPECT_FALSE(closed);
            EXPECT_EQ(ui->prompts().value(0), changed);
            EXPECT_EQ(rows(state), afterOther);  // the other desk's save stands
            EXPECT_EQ(nameAfter, u8(c.nameAfter));
            EXPECT_EQ(capAfter, QByteArray(c.what) == "cap lowered");
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(ui->prompts().value(0), u8(c.told));
            EXPECT_TRUE(rows(QStringLiteral("SELECT ID FROM 保险病种 WHERE ID=500")).isEmpty());
            EXPECT_TRUE(rows(QStringLiteral("SELECT 病种ID FROM 保险特准项目 WHERE 病种ID=500")).isEmpty());
        }
        EXPECT_EQ(db->transactionLevel(), 0);
    }
}

// Host and scheme agree on a matched and uploaded insurance disease: its code
// is not changed while a match or a log entry names it (the scheme knows the
// match by the code), by the editor or by the procedure; a new name changes
// nothing at the scheme.
TEST_F(TwoDesksDiseases, AMatchedDiseaseKeepsItsCodeAndANewNameLeavesTheSchemeInStep) {
    press("cmdNotCode");
    press("cmdAudto");
    press("cmdSave");
    press("cmdEditUp");
    const QStringList uploaded{QStringLiteral("W01:W01"), QStringLiteral("X01:X01"), QStringLiteral("Y02:Y02")};
    ASSERT_EQ(schemeHolds(), uploaded);
    const QString refusal =
        u8("医保病种[X01]已与以下疾病对码：X01 甲病。请先在保险病种对码中取消对码并修改上传，再修改编码。");
    const struct {
        const char* what;
        const char* code;
        const char* name;
        const char* told;  // "" saved
    } cases[] = {
        {"code changed", "X01.0", "甲病", "refusal"},
        {"code and name changed", "X01.0", "甲病甲", "refusal"},
        {"name changed", "X01", "甲病（新）", ""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w->Fill病种();
        w->lvwItem()->select(w->lvwItem()->indexOfKey(QStringLiteral("K500")));
        ui->clear();
        bool closed = false;
        ui->dialog(QStringLiteral("frm保险病种编辑"), [&](QDialog& d) {
            auto& e = static_cast<frm保险病种编辑&>(d);
            d.show();
            for (int i : {0, 1}) {
                e.txtEdit(i)->selectAll();
                typeText(e.txtEdit(i), u8(i == 0 ? c.code : c.name));
            }
            QTest::mouseClick(e.cmdOK(), Qt::LeftButton);
            closed = !e.isVisible();
            if (!closed) {
                ui->answer(ui::vbYes);
                e.reject();
            }
            return e.result();
        });
        w->action(QStringLiteral("mnuEditModify"))->trigger();
        if (*c.told) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(ui->prompts().value(0), refusal);
            EXPECT_EQ(rows(QStringLiteral("SELECT 编码||名称 FROM 保险病种 WHERE ID=500")), QStringList{u8("X01甲病")});
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(rows(QStringLiteral("SELECT 名称 FROM 保险病种 WHERE ID=500")), QStringList{u8(c.name)});
        }
        EXPECT_TRUE(logged().isEmpty());
        EXPECT_EQ(schemeHolds(), uploaded);
        EXPECT_EQ(schemeHolds(), hostHolds());
    }
    // The procedure refuses it too, for any caller.
    EXPECT_THROW(other->executeProcedure(QStringLiteral("kv_保险病种_Update(500,'X01.0','甲病','JB',0,0,null)")),
                 kv::Error);
    // Unmatched and the removal sent, the code may change.
    press("cmdAll");
    type(rowOf("X01"), QString());
    press("cmdSave");
    press("cmdEditUp");
    other->executeProcedure(QStringLiteral("kv_保险病种_Update(500,'X01.0','甲病','JB',0,0,null)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT 编码 FROM 保险病种 WHERE ID=500")), QStringList{QStringLiteral("X01.0")});
    EXPECT_EQ(schemeHolds(), hostHolds());
}

// Two desks press 保存对码数据 together: both find no change waiting for its
// upload before either writes.  This desk pauses before its first row; the
// other desk's save writes its match and log entry meanwhile.  This desk's
// save is refused and writes nothing; after 修改上传 the scheme holds what
// the host holds.
TEST_F(TwoDesksDiseases, OfTwoSavesTogetherTheSecondToWriteIsRefused) {
    press("cmdNotCode");
    press("cmdAudto");
    ASSERT_GT(rowOf("X01"), 0);
    bool paused = false;
    matching().setRowHook([&](int) {
        if (paused) return;
        paused = true;
        // The other desk's save, after its own count found nothing waiting.
        other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,12,501)"));
        other->executeProcedure(QStringLiteral("Kv_医保对照日志_Update (697,'INSERT','病种对码','12','501')"));
    });
    ui->clear();
    press("cmdSave");
    matching().setRowHook({});
    EXPECT_TRUE(paused);
    EXPECT_EQ(ui->prompts(), QStringList{u8("上一次修改的对码数据未上传，请先修改上传后再保存！")});
    EXPECT_EQ(matches(), QStringList{QStringLiteral("12:501")});
    EXPECT_EQ(logged(), QStringList{QStringLiteral("12:501:INSERT")});
    EXPECT_EQ(db->transactionLevel(), 0);
    press("cmdEditUp");
    EXPECT_EQ(schemeHolds(), hostHolds());
    EXPECT_EQ(schemeHolds(), QStringList{QStringLiteral("Y02:Y02")});
}

// Desk A reads every disease and matches W01, X01 and Y02 to their own
// insurance diseases; another desk sets, changes or removes X01's match
// (its save and upload done) after A's read, before A's save or while A's
// save is at an earlier row.  A's save writes W01 and Y02 and refuses X01
// by name: the other desk's match stands, X01 shows it unmarked, and a
// second save writes nothing over it.
TEST_F(TwoDesksDiseases, AMatchAnotherDeskChangedSinceTheReadIsRefusedAndTheOtherRowsSave) {
    const QString refusal = u8("疾病[X01]的医保对码已被其他操作员修改，请刷新后重试。");
    const struct {
        const char* what;
        const char* storedAtRead;  // X01's match when A reads; "" none
        const char* otherDesk;     // the match the other desk leaves; "" none, nullptr untouched
        bool duringTheSave;
    } cases[] = {
        {"set", "", "503", false},
        {"changed", "503", "501", false},
        {"removed", "503", "", false},
        {"changed while the save is at an earlier row", "503", "501", true},
        {"untouched", "503", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        db->execScript(QStringLiteral("INSERT INTO 保险病种 (ID, 险类, 编码, 名称, 简码) VALUES (503,697,'Z09','丁病','DB');"));
        if (*c.storedAtRead)
            db->execute(QStringLiteral("INSERT INTO 疾病病种对应 (险类,疾病ID,病种ID) VALUES (697,11,%1)").arg(u8(c.storedAtRead)));
        press("cmdAll");
        const int x01 = rowOf("X01");
        ASSERT_LT(rowOf("W01"), x01);
        type(rowOf("W01"), QStringLiteral("W01"), QStringLiteral("502"));
        type(x01, QStringLiteral("X01"), QStringLiteral("500"));
        type(rowOf("Y02"), QStringLiteral("Y02"), QStringLiteral("501"));
        const auto otherDeskActs = [&] {
            other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,11,%1)")
                                        .arg(*c.otherDesk ? u8(c.otherDesk) : QStringLiteral("-1")));
        };
        if (c.otherDesk && !c.duringTheSave) otherDeskActs();
        if (c.duringTheSave)
            matching().setRowHook([&](int row) {
                if (row == x01 - 1) otherDeskActs();
            });
        ui->clear();
        if (c.otherDesk) {
            // The refusal as the operator sees it, answered by Enter.
            ui::ServiceGuard real(nullptr);
            const auto box = pressOnNextModal(Qt::Key_Return);
            press("cmdSave");
            ASSERT_TRUE(waitUntil([&] { return box->answered; }));
            EXPECT_EQ(box->text, refusal);
        } else {
            press("cmdSave");
            EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        }
        matching().setRowHook({});
        const QString x01Now = c.otherDesk ? u8(c.otherDesk) : QStringLiteral("500");
        QStringList expected{QStringLiteral("10:502"), QStringLiteral("12:501")};
        QStringList expectedLog{QStringLiteral("10:502:INSERT"), QStringLiteral("12:501:INSERT")};
        if (!x01Now.isEmpty()) expected.insert(1, QStringLiteral("11:") + x01Now);
        if (!c.otherDesk) expectedLog.insert(1, QStringLiteral("11:500:INSERT"));
        EXPECT_EQ(matches(), expected);
        EXPECT_EQ(logged(), expectedLog);
        EXPECT_EQ(db->transactionLevel(), 0);
        if (!c.otherDesk) continue;
        // X01 as stored now, unmarked; the rows saved keep their marks.
        EXPECT_EQ(g()->TextMatrix(x01, col::操作), QString());
        EXPECT_EQ(g()->TextMatrix(x01, col::医保ID), x01Now);
        EXPECT_EQ(g()->TextMatrix(rowOf("Y02"), col::操作), QStringLiteral("INSERT"));
        // Chosen again, it is checked against what the window shows now.
        press("cmdEditUp");
        type(x01, QStringLiteral("X01"), QStringLiteral("500"));
        ui->clear();
        press("cmdSave");
        EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
        EXPECT_TRUE(matches().contains(QStringLiteral("11:500")));
        EXPECT_TRUE(logged().contains(QStringLiteral("11:500:INSERT")));
    }
}

// The log lock holds for the whole save.  Desk A's save: W01's match
// removed where none is stored (its row logs nothing), then Y02 matched.
// While A's save is paused after W01's row another desk saves a match (its
// match and log entry written as its save writes them), also followed by
// its 修改上传, or saves on its own window.  One save is refused before it
// writes a logged row after the other's, a 修改上传 while A's save runs is
// refused, and after A's 修改上传 the scheme holds what the host holds.
TEST_F(TwoDesksDiseases, TheLogLockHoldsForTheWholeSave) {
    const QString locked = u8("上一次修改的对码数据未上传，请先修改上传后再保存！");
    const QString saveBusy = u8("保险病种对码正由其他操作员保存或修改上传，请稍后再试。");
    enum Other { Written, WrittenAndUploaded, SavedOnItsWindow };
    const struct {
        const char* what;
        Other other;
        QStringList told;            // both desks, in order
        QStringList matchesAfter;    // after A's save
        QStringList loggedAfter;
        QStringList schemeAfter;     // after A's 修改上传, = the host
    } cases[] = {
        {"another desk's save", Written, {locked}, {"11:500"}, {"11:500:INSERT"}, {"X01:X01"}},
        {"another desk's save and its 修改上传", WrittenAndUploaded, {saveBusy, locked}, {"11:500"}, {"11:500:INSERT"},
         {"X01:X01"}},
        {"another desk's save on its window", SavedOnItsWindow, {saveBusy}, {"12:501"}, {"12:501:INSERT"}, {"Y02:Y02"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rural.reset();
        press("cmdAll");
        const int w01 = rowOf("W01"), y02 = rowOf("Y02");
        ASSERT_LT(w01, y02);
        type(w01, QString());
        type(y02, QStringLiteral("Y02"), QStringLiteral("501"));
        ASSERT_EQ(g()->TextMatrix(w01, col::操作), QStringLiteral("DELETE"));
        // The other desk's own window, on its connection.
        bool paused = false;
        matching().setRowHook([&](int row) {
            if (paused || row <= w01) return;
            paused = true;
            if (c.other == SavedOnItsWindow) {
                onOtherDesksWindow([](frm保险病种对码& desk) {
                    desk.readNotCode();
                    desk.autoMatch();
                    desk.save();
                });
                return;
            }
            other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,11,500)"));
            other->executeProcedure(QStringLiteral("Kv_医保对照日志_Update (697,'INSERT','病种对码','11','500')"));
            if (c.other == WrittenAndUploaded) onOtherDesksWindow([](frm保险病种对码& desk) { desk.uploadChanges(); });
        });
        ui->clear();
        press("cmdSave");
        matching().setRowHook({});
        EXPECT_TRUE(paused);
        EXPECT_EQ(ui->prompts(), c.told);
        EXPECT_EQ(matches(), c.matchesAfter);
        EXPECT_EQ(logged(), c.loggedAfter);
        EXPECT_EQ(db->transactionLevel(), 0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), QStringList{QStringLiteral("0")});
        press("cmdEditUp");
        EXPECT_TRUE(logged().isEmpty());
        EXPECT_EQ(schemeHolds(), hostHolds());
        EXPECT_EQ(schemeHolds(), c.schemeAfter);
    }
}

// 修改上传 refused or given up: the box says why (the real box, answered by
// a key), and the window shows neither the percentage the run reached nor
// the count of an earlier run: this run sent nothing.  The class is held
// by another desk's save (paused once it has written a row) or by another
// desk's 修改上传 whose call stands, or there is no web-service client (the
// error centre's question, answered 取消 by Esc).
TEST_F(TwoDesksDiseases, ARefusedOrFailedChangeUploadSaysWhyAndShowsNothingDone) {
    const QString busy = u8("保险病种对码正由其他操作员保存或修改上传，请稍后再试。");
    enum Holder { OthersSave, OthersUpload, NoClient };
    const struct {
        const char* what;
        Holder holder;
        int key;
        QString told;             // the box's text, or its end for the error centre's
        std::size_t schemeCalls;  // uploadDiseaseMatch calls, the earlier run's included
    } cases[] = {
        {"another desk's save holds the class", OthersSave, Qt::Key_Return, busy, 1},
        {"another desk's 修改上传 holds the class while its call stands", OthersUpload, Qt::Key_Return, busy, 2},
        {"no web-service client", NoClient, Qt::Key_Escape, u8("是否重试？"), 1},
    };
    const auto uploads = [&] {
        std::size_t n = 0;
        for (const auto& e : rural.journal()) n += e.method == QStringLiteral("uploadDiseaseMatch") ? 1 : 0;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        rural.reset();
        // An earlier run sent W01's match: its count and percentage stand.
        other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,10,502)"));
        other->executeProcedure(QStringLiteral("Kv_医保对照日志_Update (697,'INSERT','病种对码','10','502')"));
        press("cmdEditUp");
        ASSERT_EQ(matching().label("labUp")->text(), u8("已上传： 1"));
        ASSERT_EQ(matching().label("LabStatus")->text(), u8("数据上传中 ( 100.00 %)"));

        std::shared_ptr<ModalAnswer> box;
        // This desk's 修改上传 with the real boxes, called while the other
        // desk works (its work holds the windows: the call is the click's).
        const auto uploadHere = [&] {
            const ConnectionPtr theirs = gcnOracle;
            gcnOracle = db;
            {
                ui::ServiceGuard real(nullptr);
                box = pressOnNextModal(c.key);
                matching().uploadChanges();
                waitUntil([&] { return box->answered; });
            }
            gcnOracle = theirs;
        };
        switch (c.holder) {
        case OthersSave:
            onOtherDesksWindow([&](frm保险病种对码& desk) {
                desk.readNotCode();
                desk.autoMatch();
                int x01 = 0;  // its first marked row
                for (int r = 1; r < desk.vsfDisease()->Rows() && !x01; ++r)
                    if (desk.vsfDisease()->TextMatrix(r, col::疾病编码) == QStringLiteral("X01")) x01 = r;
                ASSERT_GT(x01, 0);
                bool paused = false;
                desk.setRowHook([&](int row) {
                    if (paused || row <= x01) return;
                    paused = true;
                    uploadHere();
                });
                desk.save();
                EXPECT_TRUE(paused);
            });
            break;
        case OthersUpload: {
            other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,11,500)"));
            other->executeProcedure(QStringLiteral("Kv_医保对照日志_Update (697,'INSERT','病种对码','11','500')"));
            SetSoapClient(std::make_shared<StandingCall>(
                std::make_shared<soap::HttpClient>(rural.address().toString()), [&](const QString&, int call) {
                    if (call == 1) uploadHere();
                }));
            onOtherDesksWindow([](frm保险病种对码& desk) { desk.uploadChanges(); });
            SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
            break;
        }
        case NoClient:
            other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,11,500)"));
            other->executeProcedure(QStringLiteral("Kv_医保对照日志_Update (697,'INSERT','病种对码','11','500')"));
            SetSoapClient(nullptr);
            comlib::setErrPolicy([](const kv::Error& e) { return comlib::defaultErrPolicy(e); });
            uploadHere();
            comlib::setErrPolicy([](const kv::Error&) { return 0; });
            SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
            break;
        }
        ASSERT_TRUE(box && box->answered);
        EXPECT_TRUE(box->text == c.told || (c.holder == NoClient && box->text.endsWith(c.told)))
            << box->text.toStdString();
        EXPECT_EQ(matching().label("LabStatus")->text(), QString());
        EXPECT_EQ(matching().label("labBar")->width(), 0);
        EXPECT_EQ(matching().label("labUp")->text(), u8("已上传： "));
        EXPECT_EQ(matching().label("LabDel")->text(), u8("已删除： "));
        EXPECT_TRUE(matching().button("cmdEditUp")->isEnabled());
        EXPECT_EQ(uploads(), c.schemeCalls);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), QStringList{QStringLiteral("0")});
    }
}

// The save holds the class only between its questions: while its stop
// question stands another desk's 修改上传 sends what the save has written so
// far; answered 取消, the save claims the class again and writes the rest.
TEST_F(TwoDesksDiseases, TheSaveLetsGoOfTheClassWhileItsStopQuestionStands) {
    press("cmdNotCode");
    press("cmdAudto");
    const int x01 = rowOf("X01");
    ASSERT_LT(rowOf("W01"), x01);
    ASSERT_LT(x01, rowOf("Y02"));
    matching().setRowHook([&](int row) {
        if (row == x01) matching().stop();
    });
    QStringList schemeMeanwhile;
    StandingBox standing(*ui, u8("确认取消保存数据吗！"), [&] {
        const ConnectionPtr mine = gcnOracle;
        gcnOracle = other;
        {
            frm保险病种对码 desk(nullptr, 697);
            desk.uploadChanges();
        }
        gcnOracle = mine;
        schemeMeanwhile = schemeHolds();
    });
    ui->answer(ui::vbCancel, u8("确认取消保存数据吗！"));
    press("cmdSave");
    matching().setRowHook({});
    EXPECT_EQ(standing.times(), 1);
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消保存数据吗！")});
    EXPECT_EQ(schemeMeanwhile, QStringList{QStringLiteral("W01:W01")});
    EXPECT_EQ(matches(), (QStringList{QStringLiteral("10:502"), QStringLiteral("11:500"), QStringLiteral("12:501")}));
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("11:500:INSERT"), QStringLiteral("12:501:INSERT")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), QStringList{QStringLiteral("0")});
    press("cmdEditUp");
    EXPECT_EQ(schemeHolds(), hostHolds());
}
}  // namespace
}  // namespace kv::test
