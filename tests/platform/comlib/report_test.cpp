// The report component: definitions of the report store, conditions bound
// to the statements' markers, output through the print component's layout.
#include "platform/comlib/report.h"

#include "platform/core/error.h"
#include "platform/print/output_log.h"
#include "platform/print/page_layout.h"
#include "platform/print/printmode.h"
#include "support/host_fixture.h"
#include "support/test_support.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::comlib;
using kv::test::u8;

namespace {

// SetUp sends output files into a temporary folder and installs an opener that succeeds without
// opening anything. It also clears the output log so each test counts only its own entries;
// TearDown resets the opener.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        print::setOutputFolder(out.path());
        print::setOpener([](const QString&) { return true; });
        print::outputLog().clear();
    }
    void TearDown() override { print::setOpener({}); }

    // The texts of the document's text rows, and its tables.
    static QStringList textRows(const print::PrintDocument& doc) {
        QStringList out;
        for (const auto& b : doc.blocks)
            if (b.kind == print::PrintBlock::TextRow) out << b.cells;
        return out;
    }
    // Returns the n-th Table block (0-based), decrementing n only on table blocks; gives nullptr
    // when there are fewer tables.
    static const print::PrintTable* table(const print::PrintDocument& doc, int n = 0) {
        for (const auto& b : doc.blocks)
            if (b.kind == print::PrintBlock::Table && n-- == 0) return &b.table;
        return nullptr;
    }
    static QStringList headings(const print::PrintTable& t) {
        QStringList out;
        for (const auto& c : t.columns) out << c.heading;
        return out;
    }
    // Finds the column by its heading text; callers pass headings they have just asserted exist.
    static QString cell(const print::PrintTable& t, int row, const QString& heading) {
        return t.rows[row][headings(t).indexOf(heading)];
    }

    kv::test::TempSettings settings;
    kv::test::ScriptedUi ui;
    QTemporaryDir out;
    std::shared_ptr<SqliteConnection> db = kv::test::openHostDb(true);
};

TEST_F(ReportTest, CheckoutFeeDetailsPrintTheDemoCheckoutWithTotals) {
    const QStringList conditions{u8("险类=697"), u8("ID=6001")};
    // buildReport runs the report's statements with the conditions and returns the document
    // without printing it, so the layout can be checked on its own.
    const print::PrintDocument doc = buildReport(*db, u8("KV1_INSIDE_1605"), conditions);
    EXPECT_EQ(doc.title.Text, u8("医保结算记录单"));
    const QStringList heads = textRows(doc);
    for (const char* s : {"姓名：赵六", "住院号：20260004", "医保号：YB1004", "单据号：J0000001"})
        EXPECT_TRUE(heads.contains(u8(s))) << s << " in " << heads.join(u'|').toStdString();
    const print::PrintTable* t = table(doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(headings(*t), (QStringList{u8("收费类别"), u8("收费细目"), u8("规格"), u8("单位"), u8("数次"),
                                         u8("单价"), u8("实收金额"), u8("统筹金额")}));
    // totalRows counts the trailing total line. 2210.00 is the sum of 实收金额 over the eight fee
    // lines, and the 统筹金额 total is 0.00.
    ASSERT_EQ(t->rows.size(), 9u);  // 8 fee lines and the total line
    EXPECT_EQ(t->totalRows, 1);
    EXPECT_EQ(cell(*t, 0, u8("收费细目")), u8("阑尾切除术"));
    EXPECT_EQ(cell(*t, 0, u8("实收金额")), u8("800.00"));
    EXPECT_EQ(cell(*t, 8, u8("实收金额")), u8("2210.00"));
    EXPECT_EQ(cell(*t, 8, u8("统筹金额")), u8("0.00"));
    EXPECT_EQ(cell(*t, 8, u8("收费类别")), u8("合计"));

    Report report;
    // Style 1 prints straight away with no preview. It writes one log entry with mode 1 and a file
    // on disk.
    EXPECT_TRUE(report.ReportOpen(db, Variant(100L), u8("KV1_INSIDE_1605"), nullptr, conditions, 1));
    ASSERT_EQ(print::outputLog().entries().size(), 1u);
    const print::OutputEntry& e = *print::outputLog().last();
    EXPECT_EQ(e.kind, print::OutputEntry::Report);
    EXPECT_EQ(e.reportCode, u8("KV1_INSIDE_1605"));
    EXPECT_EQ(e.conditions, conditions);
    EXPECT_EQ(e.style, 1);
    EXPECT_EQ(e.mode, 1);
    EXPECT_TRUE(QFileInfo::exists(e.file));
    // Printed without asking; without a printer the clerk is told the file.
    ASSERT_EQ(ui->prompts().size(), 1) << ui->prompts().join(u'|').toStdString();
    EXPECT_FALSE(ui->last()->message.isQuestion());
    EXPECT_TRUE(ui->prompts().first().contains(QDir::toNativeSeparators(e.file))) << ui->prompts().first().toStdString();

    // Renders the first page and saves it next to the other test output for visual inspection.
    const QImage page = print::pageImage(doc, 0);
    EXPECT_TRUE(page.save(kv::test::outputDir() + QStringLiteral("/report_KV1_INSIDE_1605_6001.png")));
}

// Two preview dialogs are scripted, one per style-0 call. Rejecting the preview still returns true
// and logs an entry.
TEST_F(ReportTest, StyleZeroPreviewsAndTheFiveArgumentFormOpensAReportWithoutConditions) {
    int previews = 0;
    ui->dialog(QStringLiteral("kvPrintPreview"), [&](QDialog&) { ++previews; return int(QDialog::Rejected); });
    ui->dialog(QStringLiteral("kvPrintPreview"), [&](QDialog&) { ++previews; return int(QDialog::Rejected); });
    Report report;
    EXPECT_TRUE(report.ReportOpen(db, Variant("0"), u8("KV1_INSIDE_1605"), nullptr,
                                  {u8("险类=697"), u8("ID=6001")}, 0));
    EXPECT_TRUE(report.ReportOpen(db, Variant("0"), u8("KV1_REPORT_1603_1"), nullptr, 0));
    EXPECT_EQ(previews, 2);
    ASSERT_EQ(print::outputLog().entries().size(), 2u);
    // A style-0 report is logged with mode 2; styles 1 and 2 both log mode 1.
    EXPECT_EQ(print::outputLog().entries()[0].mode, 2);
    const print::OutputEntry& e = print::outputLog().entries()[1];
    EXPECT_EQ(e.reportCode, u8("KV1_REPORT_1603_1"));
    // The five-argument form logs an empty condition list, and the title comes from the report's
    // own definition.
    EXPECT_TRUE(e.conditions.isEmpty());
    EXPECT_EQ(e.style, 0);
    EXPECT_EQ(e.title, u8("医保项目对照表"));
}

TEST_F(ReportTest, TheLogKeepsTheConditionsExactlyAsPassedEmptyOnesIncluded) {
    // The two empty strings must survive into the log; they are not dropped or merged.
    const QStringList conditions{u8("病人id=1003"), QString(), QString()};
    Report report;
    EXPECT_TRUE(report.ReportOpen(db, Variant("0"), u8("KV1_REPORT_1604_1"), nullptr, conditions, 2));
    ASSERT_EQ(print::outputLog().entries().size(), 1u);
    EXPECT_EQ(print::outputLog().last()->conditions, conditions);
    EXPECT_EQ(print::outputLog().last()->style, 2);
    EXPECT_EQ(print::outputLog().last()->mode, 1);
}

TEST_F(ReportTest, ACheckoutThatDoesNotExistGivesEmptyHeadingLinesAndHeadingsWithoutRows) {
    const print::PrintDocument doc = buildReport(*db, u8("KV1_INSIDE_1605"), {u8("险类=697"), u8("ID=0")});
    const QStringList heads = textRows(doc);
    // Each heading label still appears, with an empty value after the colon.
    for (const char* s : {"姓名：", "住院号：", "医保号：", "单据号：", "结帐时间："}) EXPECT_TRUE(heads.contains(u8(s))) << s;
    const print::PrintTable* t = table(doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns.size(), 8u);
    // All eight columns are kept, and there is no total line when no fee rows exist.
    EXPECT_TRUE(t->rows.empty());
}

TEST_F(ReportTest, AnUnknownCodeIsReportedAndAnsweredFalse) {
    ui->answer(ui::vbOK);
    Report report;
    EXPECT_FALSE(report.ReportOpen(db, Variant("0"), u8("KV1_NONE"), nullptr, {u8("ID=1")}, 1));
    // The message names the missing code in brackets; nothing reaches the output log.
    EXPECT_EQ(ui->prompts(), QStringList{u8("报表[KV1_NONE]不存在。")});
    EXPECT_TRUE(print::outputLog().empty());
}

TEST_F(ReportTest, ConditionsBindByNameAndNeverBecomeSqlText) {
    // An account whose insurance number holds an apostrophe is found by it.
    db->execute(u8("update 保险帐户 set 医保号='YB''9' where 病人ID=1002 and 险类=697"));
    const print::PrintDocument card =
        buildReport(*db, u8("KV1_INSIDE_1604"), {u8("险类=697"), u8("医保号=YB'9")});
    EXPECT_TRUE(textRows(card).contains(u8("医保号：YB'9")));
    EXPECT_TRUE(textRows(card).contains(u8("姓名：李四")));
    // "病人id" fills [病人ID]; a condition nobody asks for is ignored.
    const print::PrintDocument list =
        buildReport(*db, u8("KV1_REPORT_1604_1"), {u8("病人id=1003"), u8("主页id="), u8("结帐id=0")});
    const print::PrintTable* t = table(list);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows.size(), 2u);  // the account and the total line
    EXPECT_EQ(cell(*t, 0, u8("医保号")), u8("YB1003"));

    struct Case {
        const char* statement;
        QStringList conditions;
        const char* sql;
        std::vector<Variant> values;
        std::vector<int> types;
    };
    // Each [name] becomes ?, and its value comes from the condition of that name, matched
    // case-insensitively. Numeric text binds as adVarNumeric, but leading zeros keep it text. An
    // empty or absent condition binds null as adVarChar. A marker inside quotes stays literal,
    // unused conditions are ignored, and "1 or 1=1" stays a single text value.
    const Case cases[] = {
        {"a=[ID] and b=[姓名]", {u8("id=6001"), u8("姓名=O'Neil")}, "a=? and b=?",
         {Variant(6001LL), Variant(u8("O'Neil"))}, {ado::adVarNumeric, ado::adVarChar}},
        {"a=[金额]", {u8("金额=-12.50")}, "a=?", {Variant(-12.5)}, {ado::adVarNumeric}},
        {"a=[号]", {u8("号=0001234")}, "a=?", {Variant(u8("0001234"))}, {ado::adVarChar}},
        {"a=[空] or b=[缺]", {u8("空=")}, "a=? or b=?", {Variant::null(), Variant::null()}, {ado::adVarChar, ado::adVarChar}},
        {"a='[ID]' and c=[ID]", {u8("ID=1"), u8("未用=2")}, "a='[ID]' and c=?", {Variant(1LL)}, {ado::adVarNumeric}},
        {"a=[x]", {u8("x=1 or 1=1")}, "a=?", {Variant(u8("1 or 1=1"))}, {ado::adVarChar}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const ConditionBinding b = bindConditions(u8(c.statement), c.conditions);
        EXPECT_EQ(b.sql, u8(c.sql));
        ASSERT_EQ(b.params.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_TRUE(b.params[i].value == c.values[i]) << b.params[i].value.debugText().toStdString();
            EXPECT_EQ(b.params[i].type, c.types[i]);
        }
    }
    // A marker without its closing bracket is an error, not plain text.
    EXPECT_THROW(bindConditions(u8("a=[ID"), {}), kv::Error);
}

TEST_F(ReportTest, AFailingStatementIsShownAndAnsweredFalse) {
    // Replaces the statement stored for 报表id 3, the one this test opens as KV1_REPORT_1603_1, with
    // a query on a table that does not exist.
    db->execute(u8("update kvtools.kvrptdatas set 内容='select x from 无此表' where 报表id=3"));
    ui->answer(ui::vbOK);
    Report report;
    EXPECT_FALSE(report.ReportOpen(db, Variant("0"), u8("KV1_REPORT_1603_1"), nullptr, 1));
    // The database error is shown once with a non-empty prompt, the call answers false, and
    // nothing is logged.
    ASSERT_EQ(ui->shown().size(), 1u);
    EXPECT_FALSE(ui->shown()[0].message.prompt.isEmpty());
    EXPECT_TRUE(print::outputLog().empty());
}

}  // namespace
