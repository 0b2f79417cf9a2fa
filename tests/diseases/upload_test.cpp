// The matching window's uploads against the simulated rural-scheme service.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "diseases/frm保险病种对码.h"
#include "diseases_fixture.h"
#include "platform/soap/http_client.h"
#include "shared/trace/journal.h"
#include "shared/webservice.h"
#include "support/host_fixture.h"
#include "support/standing_call.h"

namespace kv::test {
namespace {

using diseases::frm保险病种对码;

class UploadTest : public DiseasesTest {
protected:
    void SetUp() override {
        DiseasesTest::SetUp();
        m = std::make_unique<frm保险病种对码>(nullptr, 697);
    }
    void TearDown() override {
        m.reset();
        DiseasesTest::TearDown();
    }
    std::vector<ruralsim::JournalEntry> calls(const QString& method) {
        std::vector<ruralsim::JournalEntry> out;
        for (const auto& e : rural.journal())
            if (e.method == method) out.push_back(e);
        return out;
    }
    static int count(const QString& text, const QString& what) { return int(text.count(what)); }
    QStringList logLeft() { return rows(QStringLiteral("SELECT HisID FROM 医保对照日志 ORDER BY HisID")); }

    ConnectedRuralService connected;
    ruralsim::RuralService& rural = connected.service;
    std::unique_ptr<frm保险病种对码> m;
};

TEST_F(UploadTest, TwentyFiveEntriesGoInBatchesOfTenAndLeaveTheLog) {
    logMatches(25, "INSERT");
    m->uploadChanges();
    const auto sent = calls(QStringLiteral("uploadDiseaseMatch"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(count(sent[0].request, QStringLiteral("<Nhppb2>")), 10);
    EXPECT_EQ(count(sent[1].request, QStringLiteral("<Nhppb2>")), 10);
    EXPECT_EQ(count(sent[2].request, QStringLiteral("<Nhppb2>")), 5);
    EXPECT_EQ(sent[0].hospitalCode, QStringLiteral("HOSP001"));
    EXPECT_TRUE(logLeft().isEmpty());
    EXPECT_EQ(m->label("labUp")->text(), u8("已上传： 25"));
    EXPECT_TRUE(calls(QStringLiteral("cancelUploadDiseaseMatch")).empty());
    EXPECT_TRUE(m->button("cmdSave")->isEnabled());
    EXPECT_TRUE(m->button("cmdClose")->isVisibleTo(m.get()));
}

TEST_F(UploadTest, TheRequestFrameByteForByteWithValuesEscaped) {
    db->execScript(QStringLiteral("INSERT INTO 疾病编码目录 (ID,编码,名称) VALUES (1001,'H1','A&B<病>');"
                                  "INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES (5001,697,'N1','保1');"
                                  "INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                  "(697,1001,5001,'2026-01-01','INSERT','病种对码');"));
    m->uploadChanges();
    const auto sent = calls(QStringLiteral("uploadDiseaseMatch"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request, u8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<list>\r\n    <Nhppb2>\r\n        <id>\r\n"
                                  "            <orgcode>HOSP001</orgcode>\r\n            <hicd10>H1</hicd10>\r\n"
                                  "        </id>\r\n        <hicdname>A&amp;B&lt;病&gt;</hicdname>\r\n"
                                  "        <icdcode>N1</icdcode>\r\n        <auditing>0</auditing>\r\n"
                                  "        <chkinit></chkinit>\r\n        <chkinittime></chkinittime>\r\n"
                                  "        <auditname></auditname>\r\n        <audittime></audittime>\r\n"
                                  "    </Nhppb2>\r\n</list>\r\n"));
    EXPECT_TRUE(sent[0].wellFormed);
}

// Both phases send the stored codes and names as they are, XML-escaped:
// apostrophes, ampersands and "<" included.
TEST_F(UploadTest, BothPhasesSendTheStoredValuesEscaped) {
    const struct {
        const char* operation;
        const char* method;
    } phases[] = {{"INSERT", "uploadDiseaseMatch"}, {"DELETE", "cancelUploadDiseaseMatch"}};
    const struct {
        const char* code;
        const char* name;
        const char* insured;
        const char* hicd10;
        const char* hicdname;
        const char* icdcode;
    } values[] = {
        {"H'9", "甲'病", "Z'01", "H'9", "甲'病", "Z'01"},
        {"H&9", "甲&病", "Z&01", "H&amp;9", "甲&amp;病", "Z&amp;01"},
        {"H<9", "<甲病>", "Z<01", "H&lt;9", "&lt;甲病&gt;", "Z&lt;01"},
    };
    for (const auto& p : phases) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(p.operation) + " " + v.code);
            db->execScript(QStringLiteral("DELETE FROM 疾病编码目录; DELETE FROM 保险病种; DELETE FROM 医保对照日志;"));
            db->execNative(QStringLiteral("INSERT INTO 疾病编码目录 (ID,编码,名称) VALUES (1001,?,?)"),
                           {Variant(u8(v.code)), Variant(u8(v.name))});
            db->execNative(QStringLiteral("INSERT INTO 保险病种 (ID,险类,编码,名称) VALUES (5001,697,?,'保')"),
                           {Variant(u8(v.insured))});
            db->execNative(QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) VALUES "
                                          "(697,1001,5001,'2026-01-01',?,'病种对码')"),
                           {Variant(QString::fromUtf8(p.operation))});
            const std::size_t before = calls(QString::fromUtf8(p.method)).size();
            m->uploadChanges();
            const auto sent = calls(QString::fromUtf8(p.method));
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_TRUE(sent.back().wellFormed);
            for (const auto& [tag, text] : {std::pair{"hicd10", v.hicd10}, {"hicdname", v.hicdname}, {"icdcode", v.icdcode}})
                EXPECT_TRUE(sent.back().request.contains(u8("<%1>%2</%1>").arg(QString::fromUtf8(tag), u8(text))))
                    << tag << ": " << sent.back().request.toStdString();
            EXPECT_TRUE(logLeft().isEmpty());
        }
    }
}

TEST_F(UploadTest, ARefusedMiddleBatchKeepsItsEntries) {
    logMatches(25, "INSERT");
    m->setRowHook([&](int row) {
        if (row == 11) rural.setSwitch(QStringLiteral("uploadDiseaseMatch"), QStringLiteral("refuse"));
        if (row == 21) rural.clearSwitches();
    });
    m->uploadChanges();
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 3u);
    QStringList expected;
    for (int i = 11; i <= 20; ++i) expected << QString::number(1000 + i);
    EXPECT_EQ(logLeft(), expected);
}

TEST_F(UploadTest, StopAtRowFifteenSendsNothingMoreAndSkipsTheDeletions) {
    logMatches(25, "INSERT");
    logMatches(2, "DELETE", 50);
    m->setRowHook([&](int row) {
        if (row == 15) m->stop();
    });
    ui->answer(ui::vbOK);
    m->uploadChanges();
    EXPECT_EQ(ui->prompts(), QStringList{u8("确认取消修改上传吗！")});
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 1u);
    EXPECT_TRUE(calls(QStringLiteral("cancelUploadDiseaseMatch")).empty());
    EXPECT_EQ(logLeft().size(), 17);  // rows 11 to 25 and the two deletions
    EXPECT_FALSE(logLeft().contains(QStringLiteral("1010")));
    EXPECT_TRUE(logLeft().contains(QStringLiteral("1011")));
}

// While the change upload runs, no way of closing the window takes it off the
// screen and none stops the run: every batch is still sent.  Only the stop
// button ends the run, after its question (a real box answered by a key);
// idle again, Esc closes the window.
TEST_F(UploadTest, NoCloseWhileUploadingOnlyTheStopButtonEndsTheRun) {
    logMatches(25, "INSERT");
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.get()));
    QPointer<QWidget> alive(m.get());
    const std::vector<CloseAttempt> attempts = closeAttempts([&] { return m.get(); });
    QStringList closedBy;
    m->setRowHook([&](int row) {
        if (row < 2 || row >= 2 + int(attempts.size())) return;
        const auto& attempt = attempts[std::size_t(row - 2)];
        attempt.second();
        if (!alive || !m->isVisible()) closedBy << QString::fromUtf8(attempt.first);
        if (!alive) (void)m.release();  // unloading deleted it
    });
    m->uploadChanges();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(closedBy.isEmpty()) << closedBy.join(u',').toStdString();
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 3u);
    EXPECT_TRUE(m->isVisible());

    logMatches(25, "INSERT", 100);
    ui::ServiceGuard realBoxes(nullptr);
    std::shared_ptr<ModalAnswer> answer;
    m->setRowHook([&](int row) {
        if (row != 15) return;
        QTest::mouseClick(m->button("cmdStop"), Qt::LeftButton);
        answer = pressOnNextModal(Qt::Key_Space, u8("确定"));
    });
    m->uploadChanges();
    ASSERT_TRUE(answer && answer->answered);
    EXPECT_EQ(answer->text, u8("确认取消修改上传吗！"));
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 4u);  // one more batch, then the stop
    EXPECT_TRUE(m->button("cmdClose")->isVisible());

    QTest::keyClick(m->focusWidget() ? m->focusWidget() : m.get(), Qt::Key_Escape);
    EXPECT_FALSE(m->isVisible());
}

// Cancel at the stop question goes on with the row where the stop was seen:
// the run ends as if no stop had been asked for.
struct CancelCase {
    const char* label;
    bool catalogue;
    int stopAt;
    const char* question;
    const char* method;
    std::size_t batches;
};

class UploadCancel : public UploadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(UploadCancel, TheRunGoesOnToTheEnd) {
    const CancelCase& c = GetParam();
    QStringList expectedPrompts;
    if (c.catalogue) {
        db->execScript(QStringLiteral(
            "DELETE FROM 保险病种;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<250) "
            "INSERT INTO 保险病种 (ID,险类,编码,名称) SELECT i, 697, 'C'||i, '病'||i FROM n;"));
        ui->answer(ui::vbOK);  // "continue?" of the whole upload
        expectedPrompts << u8("如果全部上传的话速度会比较慢，继续上传吗？");
    } else {
        logMatches(25, "INSERT");
        logMatches(2, "DELETE", 50);
    }
    expectedPrompts << QString::fromUtf8(c.question);
    int hooked = 0;
    m->setRowHook([&](int row) {
        if (row == c.stopAt) {
            ++hooked;
            m->stop();
        }
    });
    ui->answer(ui::vbCancel);
    c.catalogue ? m->uploadCatalogue() : m->uploadChanges();
    EXPECT_EQ(ui->prompts(), expectedPrompts);
    EXPECT_EQ(hooked, 1);  // the row is not repeated
    EXPECT_EQ(calls(QString::fromUtf8(c.method)).size(), c.batches);
    if (c.catalogue) {
        EXPECT_EQ(m->label("labUp")->text(), u8("已上传： 250"));
    } else {
        EXPECT_TRUE(logLeft().isEmpty());  // both phases ran
        EXPECT_EQ(calls(QStringLiteral("cancelUploadDiseaseMatch")).size(), 1u);
        EXPECT_EQ(m->label("labUp")->text(), u8("已上传： 25"));
    }
    EXPECT_TRUE(m->button("cmdClose")->isVisibleTo(m.get()));
    EXPECT_TRUE(ui->allAnswersUsed());
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, UploadCancel,
    ::testing::Values(CancelCase{"changes", false, 15, "确认取消修改上传吗！", "uploadDiseaseMatch", 3},
                      CancelCase{"catalogue", true, 150, "确认取消诊疗项目下载吗！", "ncmsAction", 3}),
    [](const ::testing::TestParamInfo<CancelCase>& i) { return std::string(i.param.label); });

TEST_F(UploadTest, EachPhaseCountsItsOwn) {
    logMatches(7, "INSERT");
    // The first three matches are removed again.
    db->execScript(QStringLiteral("INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) "
                                  "SELECT 险类,HisID,医保ID,'2026-02-01','DELETE',日志类别 FROM 医保对照日志 WHERE HisID<=1003;"));
    m->uploadChanges();
    EXPECT_EQ(m->label("labUp")->text(), u8("已上传： 7"));
    EXPECT_EQ(m->label("LabDel")->text(), u8("已删除： 3"));
    EXPECT_TRUE(logLeft().isEmpty());
}

TEST_F(UploadTest, WithoutAClientTheRunEndsIdleThroughTheErrorCentre) {
    logMatches(3, "INSERT");
    SetSoapClient(nullptr);
    int asked = 0;
    comlib::setErrPolicy([&](const kv::Error&) {
        ++asked;
        return 0;
    });
    m->uploadChanges();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(logLeft().size(), 3);
    EXPECT_TRUE(m->button("cmdEditUp")->isEnabled());
    EXPECT_FALSE(m->button("cmdStop")->isVisibleTo(m.get()));
}

TEST_F(UploadTest, TheWholeCatalogueGoesInBatchesOfAHundred) {
    db->execScript(QStringLiteral(
        "DELETE FROM 保险病种;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<250) "
        "INSERT INTO 保险病种 (ID,险类,编码,名称) SELECT i, 697, 'C'||i, '病<'||i||'>' FROM n;"));
    ui->answer(ui::vbOK);
    QStringList upLabels;
    m->setRowHook([&](int row) {
        if (row == 101 || row == 201) upLabels << m->label("labUp")->text();
    });
    m->uploadCatalogue();
    EXPECT_EQ(ui->prompts(), QStringList{u8("如果全部上传的话速度会比较慢，继续上传吗？")});
    const auto sent = calls(QStringLiteral("ncmsAction"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(count(sent[0].request, QStringLiteral("<bean>")), 100);
    EXPECT_EQ(count(sent[2].request, QStringLiteral("<bean>")), 50);
    EXPECT_EQ(sent[0].code, 126);
    EXPECT_EQ(sent[0].version, QStringLiteral("v1.00"));
    EXPECT_TRUE(sent[0].request.contains(QStringLiteral("<name><![CDATA[病1]]></name>")));
    EXPECT_EQ(upLabels, (QStringList{u8("已上传： 100"), u8("已上传： 200")}));
    EXPECT_EQ(m->label("labUp")->text(), u8("已上传： 250"));
    EXPECT_EQ(m->label("LabDel")->text(), QStringLiteral("250"));
}

TEST_F(UploadTest, StatusFalseShowsTheDetailAndStops) {
    rural.setSwitch(QStringLiteral("126"), QStringLiteral("FALSE"));
    ui->answer(ui::vbOK);
    m->uploadCatalogue();
    EXPECT_EQ(calls(QStringLiteral("ncmsAction")).size(), 1u);
    ASSERT_EQ(ui->prompts().size(), 2);
    EXPECT_EQ(ui->prompts()[1], u8("模拟故障"));
    EXPECT_EQ(ui->last()->message.style, ui::vbOKOnly);
    EXPECT_TRUE(m->button("cmdUpServer")->isEnabled());

    ui->answer(ui::vbCancel);
    m->uploadCatalogue();  // any answer but OK: nothing
    EXPECT_EQ(calls(QStringLiteral("ncmsAction")).size(), 1u);
}

TEST(MatchRep, RemovesEveryTokenAndKeepsBlanks) {
    struct Case {
        const char* s;
        const char* ss;
        const char* expected;
    };
    for (const Case& c : {Case{"a[b]<c>'d?e", "[ ] < > ' ?", "abcde"}, Case{"a[b]", "", "a[b]"},
                          Case{"高 血压[1]", "[ ] < > ' ?", "高 血压1"}, Case{"abab", "ab  b", ""}}) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(frm保险病种对码::rep(u8(c.s), u8(c.ss)), u8(c.expected));
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Two desks on one host database file: this desk runs 修改上传, the other
// works while each batch's call to the rural service stands.
class UploadDesksTest : public UploadTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<SharedHostFile>(false, QStringLiteral("10.20"), serverClock());
        other = host->openDesk(1000);
        return host->first;
    }
    void TearDown() override {
        UploadTest::TearDown();
        other.reset();
    }
    // The other desk's own matching window, on its connection.
    void onOtherDesk(int klass, const std::function<void(frm保险病种对码&)>& work) {
        const ConnectionPtr mine = gcnOracle;
        gcnOracle = other;
        {
            frm保险病种对码 desk(nullptr, klass);
            work(desk);
        }
        gcnOracle = mine;
    }
    // The change-upload batches listed as open (by kvhost intents, at start-up).
    static QStringList listed() {
        QStringList out;
        for (const journal::Intent& i : journal::rescan())
            if (i.what.startsWith(u8("农合病种对码"))) out << i.what + u':' + i.details;
        return out;
    }
    QStringList schemeHolds() {
        QStringList out;
        for (const auto& d : rural.withState([](ruralsim::State& s) { return s.diseaseMatches(); }))
            if (d.hicd10.startsWith(u'H')) out << d.hicd10 + u':' + d.icdCode;
        out.sort();
        return out;
    }
    QStringList hostHolds() {
        return rows(QStringLiteral("SELECT d.编码||':'||z.编码 FROM 疾病病种对应 m JOIN 疾病编码目录 d ON d.ID=m.疾病ID "
                                   "JOIN 保险病种 z ON z.ID=m.病种ID WHERE m.险类=697 ORDER BY 1"));
    }
    std::unique_ptr<SharedHostFile> host;
    std::shared_ptr<SqliteConnection> other;
};

// While a batch's call stands the other desk writes (a plain statement and
// the log's own procedure): it logs disease 1001 again, changed after the
// batch read it.  The batch removes only the entries it read: the new
// entry stays to be sent by the next upload.
TEST_F(UploadDesksTest, AnEntryLoggedWhileTheCallStandsStaysInTheLog) {
    logMatches(12, "INSERT");
    int during = 0;
    SetSoapClient(std::make_shared<StandingCall>(
        std::make_shared<soap::HttpClient>(rural.address().toString()), [&](const QString& method, int call) {
            ASSERT_EQ(method, QStringLiteral("uploadDiseaseMatch"));
            ++during;
            if (call == 1)
                OtherDeskWrites(*other, QStringLiteral("UPDATE 保险病种 SET 名称='保1改' WHERE ID=5001"),
                                QStringLiteral("Kv_医保对照日志_Update(697,'INSERT','病种对码',1001,5001)"));
        }));
    m->uploadChanges();
    EXPECT_EQ(during, 2);
    EXPECT_EQ(logLeft(), QStringList{QStringLiteral("1001")});
    // The next upload sends it, with the name the other desk gave.
    m->uploadChanges();
    EXPECT_TRUE(logLeft().isEmpty());
    const auto sent = calls(QStringLiteral("uploadDiseaseMatch"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(count(sent[2].request, QStringLiteral("<Nhppb2>")), 1);
    EXPECT_TRUE(sent[2].request.contains(u8("<hicd10>H1001</hicd10>"))) << sent[2].request.toStdString();
    // Every batch's outcome is known: nothing is left open.
    for (const journal::Intent& i : journal::rescan()) EXPECT_FALSE(i.what.startsWith(u8("农合病种对码"))) << i.what.toStdString();
}

// Two desks press 修改上传 for one class.  While this desk's call stands the
// other desk's window is refused before it sends, with its message (the
// box answered by Enter); this desk's batch is sent once, and afterwards
// the other desk's upload goes through with nothing left to send.  The
// claim of a call given up at its error question is released before the
// question (the retry table below).
TEST_F(UploadDesksTest, OfTwoChangeUploadsOfAClassOnlyOneSendsWhileItsCallStands) {
    logMatches(3, "INSERT");
    QString told;
    int standing = 0;
    SetSoapClient(std::make_shared<StandingCall>(
        std::make_shared<soap::HttpClient>(rural.address().toString()), [&](const QString&, int call) {
            if (call != 1) return;
            ++standing;
            onOtherDesk(697, [&](frm保险病种对码& desk) {
                ui::ServiceGuard real(nullptr);
                const auto box = pressOnNextModal(Qt::Key_Return);
                desk.uploadChanges();
                if (waitUntil([&] { return box->answered; })) told = box->text;
            });
        }));
    m->uploadChanges();
    EXPECT_EQ(standing, 1);
    EXPECT_EQ(told, u8("保险病种对码正由其他操作员保存或修改上传，请稍后再试。"));
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 1u);
    EXPECT_TRUE(logLeft().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 医保调用占用")), QStringList{QStringLiteral("0")});
    ui->clear();
    onOtherDesk(697, [](frm保险病种对码& desk) { desk.uploadChanges(); });
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 1u);
    EXPECT_TRUE(listed().isEmpty()) << listed().join(u'\n').toStdString();
}

// Each batch reads its own entries again, in the unit that claims the
// class, just before its call: what another desk did to them after the
// phase read the log (sent one, changed one, logged one of its diseases
// again) is seen there, and a change to another batch's entries leaves
// this batch whole.  The other desk works once the second batch's rows
// have been read (rows 11 to 20 of 25).
TEST_F(UploadDesksTest, EachBatchReadsItsOwnEntriesAgainBeforeItsCall) {
    const struct {
        const char* what;
        const char* otherDesk;  // native SQL on the other desk's connection
        QStringList secondBatchLacks;
        int thirdBatch;  // entries sent by the third batch
        QStringList logAfter;
    } cases[] = {
        {"one of its entries sent by another desk", "DELETE FROM 医保对照日志 WHERE HisID=1012", {"H1012"}, 5, {}},
        {"one of its entries changed", "UPDATE 医保对照日志 SET 医保ID=5025 WHERE HisID=1015", {"H1015"}, 5, {"1015"}},
        {"one of its diseases logged again",
         "INSERT INTO 医保对照日志 (险类,HisID,医保ID,日期,操作,日志类别) "
         "VALUES (697,1013,5003,'2026-02-01 10:00:00','INSERT','病种对码')",
         {},
         5,
         {"1013"}},
        {"an entry of the next batch changed", "UPDATE 医保对照日志 SET 医保ID=5001 WHERE HisID=1022", {}, 4, {"1022"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->execScript(QStringLiteral("DELETE FROM 疾病编码目录; DELETE FROM 保险病种; DELETE FROM 医保对照日志;"));
        rural.reset();
        logMatches(25, "INSERT");
        m->setRowHook([&](int row) {
            if (row == 20) other->execNative(QString::fromUtf8(c.otherDesk));
        });
        m->uploadChanges();
        m->setRowHook({});
        const auto sent = calls(QStringLiteral("uploadDiseaseMatch"));
        ASSERT_EQ(sent.size(), 3u);
        QStringList lacks;
        for (int i = 11; i <= 20; ++i) {
            const QString code = QStringLiteral("H%1").arg(1000 + i);
            if (!sent[1].request.contains(u8("<hicd10>%1</hicd10>").arg(code))) lacks << code;
        }
        EXPECT_EQ(lacks, c.secondBatchLacks);
        EXPECT_EQ(count(sent[1].request, QStringLiteral("<Nhppb2>")), 10 - int(c.secondBatchLacks.size()));
        EXPECT_EQ(count(sent[0].request, QStringLiteral("<Nhppb2>")), 10);
        EXPECT_EQ(count(sent[2].request, QStringLiteral("<Nhppb2>")), c.thirdBatch);
        EXPECT_EQ(logLeft(), c.logAfter);
        EXPECT_TRUE(listed().isEmpty()) << listed().join(u'\n').toStdString();
    }
}

// 修改上传 meets a fault and its error question stands.  Meanwhile the
// other desk, on its own window, uploads the same entry, removes the match
// and uploads the removal.  重试 reads the batch again first: its entry has
// left the log, so nothing is sent; the scheme holds what the host holds
// and no batch is listed.
TEST_F(UploadDesksTest, ARetryReadsItsBatchAgainAndSendsNothingAnotherDeskSent) {
    logMatches(1, "INSERT");
    db->execute(QStringLiteral("INSERT INTO 疾病病种对应 (险类,疾病ID,病种ID) VALUES (697,1001,5001)"));
    rural.setSwitch(QStringLiteral("uploadDiseaseMatch"), QStringLiteral("fault"));
    comlib::setErrPolicy([](const kv::Error& e) { return comlib::defaultErrPolicy(e); });
    QStringList schemeMeanwhile;
    StandingBox standing(*ui, u8("是否重试"), [&] {
        rural.clearSwitches();
        onOtherDesk(697, [&](frm保险病种对码& desk) {
            desk.uploadChanges();
            schemeMeanwhile << schemeHolds().join(u' ');
            other->executeProcedure(QStringLiteral("Kv_疾病病种对应_沅岚合医 (697,1001,-1)"));
            other->executeProcedure(QStringLiteral("Kv_医保对照日志_Update (697,'DELETE','病种对码','1001','5001')"));
            desk.uploadChanges();
            schemeMeanwhile << schemeHolds().join(u' ');
        });
    });
    ui->answer(ui::vbRetry, u8("是否重试"));
    m->uploadChanges();
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    EXPECT_EQ(standing.times(), 1);
    EXPECT_TRUE(ui->prompts().filter(u8("Web 服务返回错误")).size() == 1) << ui->prompts().join(u'\n').toStdString();
    EXPECT_EQ(schemeMeanwhile, (QStringList{QStringLiteral("H1001:N1001"), QString()}));
    // The calls in order: this desk's fault, the other desk's upload and its
    // removal; nothing after.
    QStringList methods;
    for (const auto& e : rural.journal())
        if (e.method.contains(QStringLiteral("DiseaseMatch"))) methods << e.method;
    EXPECT_EQ(methods, (QStringList{QStringLiteral("uploadDiseaseMatch"), QStringLiteral("uploadDiseaseMatch"),
                                    QStringLiteral("cancelUploadDiseaseMatch")}));
    EXPECT_TRUE(logLeft().isEmpty());
    EXPECT_TRUE(schemeHolds().isEmpty());
    EXPECT_EQ(schemeHolds(), hostHolds());
    EXPECT_TRUE(listed().isEmpty()) << listed().join(u'\n').toStdString();
}


// This desk gives up on a held lock quickly; the other desk holds it past
// that wait once a batch's call is answered.
class UploadLockedTest : public UploadDesksTest {
protected:
    std::shared_ptr<SqliteConnection> openDatabase() override {
        host = std::make_unique<SharedHostFile>(false, QStringLiteral("10.20"), serverClock());
        other = host->openDesk(1000);
        return host->openDesk(150);
    }
    void TearDown() override {
        if (other && other->transactionLevel() > 0) other->rollbackTrans();
        UploadDesksTest::TearDown();
    }
};

// The process ends between the service's acceptance of a batch and the
// removal of its log entries: the removal cannot have its lock and the
// error centre is given up, then this process's journal state is forgotten
// as a new process's would be.  The batch is listed, as `kvhost intents`
// lists it, with its remedy, and its entries stay in the log.
TEST_F(UploadLockedTest, AnAcceptedBatchWhoseLogRemovalNeverCameIsListedWithItsRemedy) {
    logMatches(3, "INSERT");
    SetSoapClient(std::make_shared<StandingCall>(
        std::make_shared<soap::HttpClient>(rural.address().toString()), StandingCall::During{},
        [&](const QString&, int) {
            other->beginTrans();
            other->execute(QStringLiteral("UPDATE 保险病种 SET 名称=名称 WHERE ID=5001"));
        }));
    ui->answer(ui::vbCancel, u8("是否重试"));
    comlib::setErrPolicy([](const kv::Error& e) { return comlib::defaultErrPolicy(e); });
    m->uploadChanges();
    comlib::setErrPolicy([](const kv::Error&) { return 0; });
    other->rollbackTrans();
    EXPECT_EQ(ui->prompts().filter(u8("是否重试")).size(), 1);
    EXPECT_EQ(calls(QStringLiteral("uploadDiseaseMatch")).size(), 1u);
    EXPECT_EQ(logLeft(), (QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")}));
    journal::forget();
    const journal::Findings found = journal::rescanAll();
    ASSERT_EQ(found.open.size(), 1u);
    const journal::Intent& open = found.open[0];
    EXPECT_EQ(open.what, u8("农合病种对码上传"));
    EXPECT_EQ(open.details, QStringLiteral("1001,1002,1003"));
    EXPECT_TRUE(journal::describe(open).contains(u8("农合病种对码上传"))) << journal::describe(open).toStdString();
    EXPECT_TRUE(journal::remedy(open).contains(u8("修改上传"))) << journal::remedy(open).toStdString();
    EXPECT_TRUE(found.torn.empty());
}

// A change-upload batch left open is closed by the work that settles it,
// and only by that.  The batch (three entries) was accepted while the other
// desk held the lock past this desk's wait, and the removal was given up;
// or it could not connect at all.
TEST_F(UploadLockedTest, AnOpenBatchIsClosedOnceItsEntriesAreSentAndOnlyThen) {
    const QStringList open{u8("农合病种对码上传:1001,1002,1003")};
    const struct {
        const char* what;
        bool connects;
        int otherDeskUploads;  // the class of the other desk's 修改上传 afterwards; 0 none
        QStringList listedAfter;
        QStringList logAfter;
    } cases[] = {
        {"its entries sent again by another desk", true, 697, {}, {}},
        {"another class uploaded", true, 901, open, {"1001", "1002", "1003"}},
        {"untouched", true, 0, open, {"1001", "1002", "1003"}},
        {"the connection refused", false, 0, {}, {"1001", "1002", "1003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const TempSettings ownLog;  // a business log of the row's own
        journal::forget();
        logMatches(3, "INSERT");
        QUrl address = rural.address();
        if (!c.connects) {
            ruralsim::RuralService gone;  // its port is closed once it is gone
            address = gone.address();
        }
        SetSoapClient(std::make_shared<StandingCall>(
            std::make_shared<soap::HttpClient>(address.toString()), StandingCall::During{},
            [&](const QString&, int) {
                other->beginTrans();
                other->execute(QStringLiteral("UPDATE 保险病种 SET 名称=名称 WHERE ID=5001"));
            }));
        m->uploadChanges();
        if (other->transactionLevel() > 0) other->rollbackTrans();
        EXPECT_EQ(listed(), c.connects ? open : QStringList{});
        SetSoapClient(std::make_shared<soap::HttpClient>(rural.address().toString()));
        if (c.otherDeskUploads) onOtherDesk(c.otherDeskUploads, [](frm保险病种对码& desk) { desk.uploadChanges(); });
        EXPECT_EQ(listed(), c.listedAfter);
        EXPECT_EQ(logLeft(), c.logAfter);
        // As a new process reads the business log.
        journal::forget();
        EXPECT_EQ(listed(), c.listedAfter);
    }
}

}  // namespace
}  // namespace kv::test
