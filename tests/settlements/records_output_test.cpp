// Printing, reports and the correction action of the settlement records
// window on the demo database.
#include "records_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "platform/print/document.h"
#include "platform/print/print_ask.h"
#include "settlements/frmMedicareBalance.h"
#include "checkout/frmMedicareReckoning.h"

namespace kv::test {
namespace {

using settlements::frm医保结算;

class RecordsOutput : public RecordsTest {
protected:
    void answerAsk(int mode) {
        ui->dialog(QStringLiteral("frmPrintAsk"), [mode](QDialog& d) {
            if (mode == 0) return int(QDialog::Rejected);
            dynamic_cast<print::PrintAskDialog&>(d).setMode(mode);
            return int(QDialog::Accepted);
        });
    }
    // Where an output went: the whole text of the status bar's output panel.
    static QString statusText(QWidget* w) {
        const auto* panel = w->findChild<QLabel*>(QStringLiteral("stbOutput"));
        return panel && panel->isVisibleTo(w) ? panel->toolTip() : QString();
    }
    QStringList reportIds() const {
        QStringList ids;
        for (const auto& e : print::outputLog().entries())
            if (e.kind == print::OutputEntry::Report) {
                EXPECT_EQ(e.reportCode, QStringLiteral("KV1_INSIDE_1605"));
                EXPECT_EQ(e.style, 1);
                EXPECT_EQ(e.conditions.value(0), u8("险类=697"));
                ids << e.conditions.value(1);
            }
        return ids;
    }
    // Two more inpatient checkouts of today for 赵六: 6002 (50.00) and 6003 (900.00).
    void twoMoreCheckouts() {
        exec(QStringLiteral(R"SQL(
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 操作员姓名, 收费时间, 记录状态) SELECT 6002, 'J0000002', 1004, '操作员', 收费时间, 1 FROM 病人结帐记录 WHERE ID=6001;
INSERT INTO 病人结帐记录 (ID, NO, 病人ID, 操作员姓名, 收费时间, 记录状态) SELECT 6003, 'J0000003', 1004, '操作员', 收费时间, 1 FROM 病人结帐记录 WHERE ID=6001;
INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 个人帐户支付, 校正) VALUES (2, 6002, 697, 1004, 50, 0, 0), (2, 6003, 697, 1004, 900, 0, 0);
)SQL"));
    }
};

TEST_F(RecordsOutput, PreviewPrintAndWorkbookOfTheList) {
    frm医保结算* w = open();
    w->selectTab(2);

    // The print object: the title of the tab, the appendix row, the list.
    const print::PrintDocument doc = print::documentOf(w->listPrintObject());
    EXPECT_EQ(doc.title.Text, u8("医保个人费用结算清单（结算）"));
    EXPECT_EQ(doc.title.Font.name, u8("楷体_GB2312"));
    EXPECT_EQ(doc.title.Font.size, 18);
    EXPECT_TRUE(doc.title.Font.Bold);
    ASSERT_EQ(doc.blocks.size(), 2u);
    EXPECT_EQ(doc.blocks[0].table.rows.size(), 1u);
    const QString today = gobjDatabase->Currentdate().toString(QStringLiteral("yyyy年MM月dd日"));
    EXPECT_EQ(doc.blocks[1].cells, (QStringList{u8("打印人：") + gUserInfo.姓名, u8("打印日期：") + today}));

    ui->dialog(QStringLiteral("kvPrintPreview"), [](QDialog&) { return int(QDialog::Rejected); });
    w->action(QStringLiteral("mnuFilePreview"))->trigger();
    ASSERT_NE(print::outputLog().last(), nullptr);
    EXPECT_EQ(print::outputLog().last()->kind, print::OutputEntry::Preview);
    EXPECT_EQ(print::outputLog().last()->title, u8("医保个人费用结算清单（结算）"));

    // Print answered 取消: nothing out, the same row current.
    print::outputLog().clear();
    answerAsk(0);
    w->action(QStringLiteral("mnuFilePrint"))->trigger();
    EXPECT_TRUE(print::outputLog().empty());
    EXPECT_EQ(w->msh记录_S()->Row(), 1);
    EXPECT_EQ(w->msh记录_S()->ColSel(), w->msh记录_S()->Cols() - 1);

    w->action(QStringLiteral("mnuFileExcel"))->trigger();
    ASSERT_NE(print::outputLog().last(), nullptr);
    EXPECT_EQ(print::outputLog().last()->kind, print::OutputEntry::Excel);
    EXPECT_TRUE(QFile::exists(print::outputLog().last()->file));
    EXPECT_TRUE(ui->allAnswersUsed());
    // The status bar tells where the workbook went.
    EXPECT_EQ(statusText(w), u8("“医保个人费用结算清单（结算）”已输出到 Excel 文件：") +
                                 QDir::toNativeSeparators(print::outputLog().last()->file));
}

// A checkout made at exactly midnight shows its time, 00:00:00, in the
// list and in what is previewed, printed and written to the workbook (the
// list's time column is text, as the statement makes it).
TEST_F(RecordsOutput, ATimeOfMidnightIsShownWhole) {
    const QString day = gobjDatabase->Currentdate().toString(QStringLiteral("yyyy-MM-dd"));
    exec(QStringLiteral("UPDATE 病人结帐记录 SET 收费时间='%1 00:00:00' WHERE ID=6001;").arg(day));
    frm医保结算* w = open();
    w->selectTab(2);
    ui::FlexGrid* g = w->msh记录_S();
    int row = -1;
    for (int r = 1; r < g->Rows(); ++r)
        if (g->TextMatrix(r, 0) == QStringLiteral("6001")) row = r;
    ASSERT_GT(row, 0);
    const QString shown = day + QStringLiteral(" 00:00:00");
    EXPECT_EQ(cell(g, row, u8("结帐时间")), shown);
    const print::PrintDocument doc = print::documentOf(w->listPrintObject());
    ASSERT_EQ(doc.blocks.size(), 2u);
    bool printed = false;
    for (const auto& cells : doc.blocks[0].table.rows)
        printed |= std::find(cells.begin(), cells.end(), shown) != cells.end();
    EXPECT_TRUE(printed);
}

TEST_F(RecordsOutput, FeeDetailReportsOfOneAndOfEveryCheckout) {
    twoMoreCheckouts();
    frm医保结算* w = open();
    w->selectTab(2);
    ASSERT_EQ(w->msh记录_S()->Rows(), 4);
    selectId(w->msh记录_S(), 6001);
    w->action(QStringLiteral("mnuFileDetail"))->trigger();
    EXPECT_EQ(reportIds(), QStringList{QStringLiteral("ID=6001")});
    // No printer here: the report is a PDF file, and the status bar says which.
    ASSERT_NE(print::outputLog().last(), nullptr);
    const QString detail = print::outputLog().last()->file;
    EXPECT_TRUE(QFile::exists(detail));
    EXPECT_TRUE(statusText(w).endsWith(QDir::toNativeSeparators(detail))) << statusText(w).toStdString();
    // The record count stays in sight beside it, and a reload meanwhile is
    // confirmed there.
    QStatusBar* bar = w->findChild<QStatusBar*>(QStringLiteral("stbThis"));
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    const auto* count = w->findChild<QLabel*>(QStringLiteral("Panel2"));
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisibleTo(w));
    EXPECT_EQ(count->text(), u8("当前共有3个医保帐户"));
    exec(QStringLiteral("DELETE FROM 保险结算记录 WHERE 记录ID=6003"));
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    EXPECT_TRUE(count->isVisibleTo(w));
    EXPECT_EQ(count->text(), u8("当前共有2个医保帐户"));
    EXPECT_TRUE(statusText(w).endsWith(QDir::toNativeSeparators(detail)));
    QApplication::processEvents();  // the status bar laid out, as the operator sees it
    EXPECT_TRUE(bar->rect().contains(w->findChild<QLabel*>(QStringLiteral("stbOutput"))->geometry()));
    saveScreenshot(w, QStringLiteral("records_output_panel"));
    exec(QStringLiteral("INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 个人帐户支付, 校正) VALUES (2, 6003, 697, 1004, 900, 0, 0)"));
    w->action(QStringLiteral("mnuViewRefresh"))->trigger();
    selectId(w->msh记录_S(), 6001);

    print::outputLog().clear();
    w->action(QStringLiteral("mnuFileBatch"))->trigger();
    QStringList listed;
    for (int r = 1; r < 4; ++r) listed << QStringLiteral("ID=") + w->msh记录_S()->TextMatrix(r, 0);
    EXPECT_EQ(reportIds(), listed);
    EXPECT_TRUE(statusText(w).endsWith(QDir::toNativeSeparators(print::outputLog().last()->file)))
        << statusText(w).toStdString();
    EXPECT_TRUE(ui->prompts().isEmpty()) << ui->prompts().join(u'|').toStdString();  // told, not asked

    // After sorting by 发生费用 the reports follow the new order.
    int col = 0;
    while (w->msh记录_S()->TextMatrix(0, col) != u8("发生费用")) ++col;
    w->headerClick(col);
    print::outputLog().clear();
    w->action(QStringLiteral("mnuFileBatch"))->trigger();
    EXPECT_EQ(reportIds(), (QStringList{u8("ID=6002"), u8("ID=6003"), u8("ID=6001")}));
}

TEST_F(RecordsOutput, ARowChangeLoadsItsDetailsAndAFailingLoadLeavesThemEmpty) {
    twoMoreCheckouts();
    frm医保结算* w = open();
    w->selectTab(2);
    selectId(w->msh记录_S(), 6001);
    EXPECT_EQ(w->msh明细()->Rows(), 9);
    EXPECT_EQ(w->msh预交()->Rows(), 6);
    // 6002 has no fee lines, grades or payment lines.
    selectId(w->msh记录_S(), 6002);
    EXPECT_EQ(w->msh明细()->Rows(), 2);
    EXPECT_EQ(w->msh分档()->Rows(), 2);
    EXPECT_EQ(w->msh预交()->Rows(), 2);
    EXPECT_EQ(w->msh预交()->TextMatrix(0, 0), u8("结算方式"));
    // The grade statement fails: the error centre gives up, the details are
    // emptied and the window goes on working.
    exec(QStringLiteral("DROP TABLE 保险结算计算"));
    selectId(w->msh记录_S(), 6001);
    EXPECT_EQ(w->msh明细()->Rows(), 2);
    EXPECT_EQ(w->msh预交()->Rows(), 2);
    EXPECT_EQ(w->msh预交()->TextMatrix(1, 0), QString());
    w->selectTab(1);
    EXPECT_EQ(w->msh记录_S()->TextMatrix(1, 0), QStringLiteral("5001"));
    EXPECT_EQ(w->msh明细()->Rows(), 3);
}

class RecordsRevise : public RecordsOutput {
protected:
    void SetUp() override {
        RecordsOutput::SetUp();
        db->execNative(QStringLiteral("UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14"));
    }
    // Runs 校正结算结果; the correction dialog, when one is expected (a
    // name to note), is confirmed or cancelled.
    QString revise(frm医保结算* w, bool confirm, QString* dialogName = nullptr) {
        ui->clear();
        if (dialogName) ui->dialog(QString(), [confirm, dialogName](QDialog& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            QApplication::processEvents();
            if (dialogName) *dialogName = d.objectName();
            auto* b = d.findChild<QPushButton*>(confirm ? QStringLiteral("cmdOK") : QStringLiteral("cmdCancel"));
            if (b) b->click();
            return d.result();
        });
        w->action(QStringLiteral("mnuBalanceRevise"))->trigger();
        EXPECT_TRUE(ui->allAnswersUsed());
        QStringList p = ui->prompts();
        return p.join(u'|');
    }
};

TEST_F(RecordsRevise, WhenTheCorrectionOpensAndWhatItSays) {
    frm医保结算* w = open();
    const QString list0 = column(w->msh记录_S(), 0).join(u',');

    // 5001 on 收费, confirmed: saved, check rows gone, list unchanged.
    QString name;
    auto methods = [w] {
        QStringList out;
        for (int r = 1; r < w->msh预交()->Rows(); ++r) out << w->msh预交()->TextMatrix(r, 0);
        return out;
    };
    EXPECT_FALSE(methods().contains(u8("统筹金额")));
    EXPECT_EQ(revise(w, true, &name), u8("结算结果校正成功！"));
    EXPECT_EQ(name, QStringLiteral("frmMedicareBalance"));
    // The payment grid shows the corrected lines, the centre's among them.
    EXPECT_TRUE(methods().contains(u8("统筹金额")));
    RecordsetPtr rs = db->queryNative(QStringLiteral("SELECT * FROM 医保核对表 WHERE 结帐ID=5001"));
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_EQ(column(w->msh记录_S(), 0).join(u','), list0);
    EXPECT_EQ(revise(w, true), u8("此次结算已完成校正！"));

    // 校正 0 or Null; 校正 1 without check rows; no settlement row.
    struct Case { const char* what; const char* sql; const char* message; };
    const Case cases[] = {
        {"校正 0", "UPDATE 保险结算记录 SET 校正=0 WHERE 记录ID=5001", "此次结算不需要进行校正！"},
        {"校正 Null", "UPDATE 保险结算记录 SET 校正=NULL WHERE 记录ID=5001", "此次结算不需要进行校正！"},
        {"校正 1 without check rows", "UPDATE 保险结算记录 SET 校正=1 WHERE 记录ID=5001", "此次结算已完成校正！"},
        {"no settlement row", "UPDATE 保险结算记录 SET 记录ID=5999 WHERE 记录ID=5001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db->execNative(QString::fromUtf8(c.sql));
        EXPECT_EQ(revise(w, true), QString::fromUtf8(c.message));
    }

    // 6001 on 结算: the inpatient dialog; cancelled says nothing, confirmed succeeds.
    w->selectTab(2);
    ASSERT_EQ(w->nature(), 2);
    ASSERT_EQ(w->msh记录_S()->TextMatrix(1, 0), QStringLiteral("6001"));
    EXPECT_EQ(revise(w, false, &name), QString());
    EXPECT_EQ(name, QStringLiteral("frmMedicareReckoning"));
    EXPECT_EQ(revise(w, true, &name), u8("结算结果校正成功！"));

    // The 预交 tab: nothing, no statement.
    w->selectTab(3);
    comlib::traceSink().clear();
    EXPECT_EQ(revise(w, true), QString());
    EXPECT_TRUE(statements().isEmpty());
}

TEST_F(RecordsRevise, AnEmptyListDoesNothing) {
    exec(QStringLiteral("DELETE FROM 保险结算记录"));
    frm医保结算* w = open();
    comlib::traceSink().clear();
    EXPECT_EQ(revise(w, true), QString());
    EXPECT_TRUE(statements().isEmpty());
}

class RecordsReviseV9 : public RecordsRevise {
protected:
    void SetUp() override {
        RecordsRevise::SetUp();
        db->execNative(QStringLiteral("UPDATE kvSystems SET 版本号='9.35.0' WHERE 编号=100"));
    }
};

TEST_F(RecordsReviseV9, AVersionNineHostGetsTheVersionNineTwins) {
    frm医保结算* w = open();
    QString name;
    EXPECT_EQ(revise(w, false, &name), QString());
    EXPECT_EQ(name, QStringLiteral("frmMedicareBalance9"));
    w->selectTab(2);
    ASSERT_EQ(w->nature(), 2);
    ASSERT_EQ(w->msh记录_S()->TextMatrix(1, 0), QStringLiteral("6001"));
    EXPECT_EQ(revise(w, false, &name), QString());
    EXPECT_EQ(name, QStringLiteral("frmMedicareReckoning9"));
}

}  // namespace
}  // namespace kv::test
