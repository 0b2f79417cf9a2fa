/*
 * Runs PrintMode's print, preview and Excel paths end to end. The answer to the ask dialog picks
 * the mode; kvPrintOrView1Grd then writes a PDF or a workbook into the fixture's output folder, or
 * shows a preview, and records each output in outputLog with its kind, mode, title, file and page
 * count. The fixture's scripted ui answers dialogs by their names and collects the messages shown,
 * and the recording opener takes the place of opening workbooks. Further tests cover which cell
 * texts isPlainDecimal turns into numbers, the page set-up that kvPrintSet keeps and the next
 * print uses, how an unwritable output is reported, and the messages telling the clerk where a
 * file went.
 */
#include "platform/print/printmode.h"

#include "platform/print/excel_export.h"
#include "platform/print/page_layout.h"
#include "platform/print/print_ask.h"
#include "platform/settings/registry.h"
#include "print_fixture.h"
#include "xlsx_reader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

using namespace kv::print;
using kv::test::u8;

namespace {

class PrintModeTest : public kv::test::PrintFixture {
protected:
    // The account list of the windows: a hidden column, an amount, a code.
    void fillAccounts(kv::ui::FlexGrid& g) {
        g.setFixedCols(0);
        g.setCols(4);
        g.setRows(3);
        const char* cells[3][4] = {{"编码", "隐藏", "金额", "卡号"},
                                   {"A01", "x", "12.50", "0001234"},
                                   {"A02", "y", "-3.00", "7"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) g.setTextMatrix(r, c, u8(cells[r][c]));
        g.setColWidth(0, 900);
        g.setColWidth(1, 0);
        g.setColWidth(2, 1500);
        g.setColWidth(3, 1200);
    }
    // The body is only pointed at, so the grid must outlive the returned object.
    kvPrint1Grd accountsObject(kv::ui::FlexGrid* g) {
        kvPrint1Grd o;
        o.Title.Text = u8("医保帐户清单");
        o.Title.Font = kvPrintFont{u8("楷体_GB2312"), 18, true};
        kvTabAppRow under;
        under.Add(u8("医保类别：甲类"));
        o.UnderAppRows.Add(under);
        kvTabAppRow below;
        below.Add(u8("打印人：张三"));
        below.Add(u8("打印日期：2026年12月14日"));
        o.BelowAppRows.Add(below);
        o.Body = g;
        return o;
    }
    // Answers the print question with `mode` (0 = 取消).
    void answerAsk(int mode, bool screenshot = false) {
        ui->dialog(QStringLiteral("frmPrintAsk"), [mode, screenshot](QDialog& d) {
            auto& ask = dynamic_cast<PrintAskDialog&>(d);
            if (screenshot) {
                ask.setMode(3);
                ask.show();
                QApplication::processEvents();
                kv::test::saveScreenshot(&ask, QStringLiteral("print_ask"));
            }
            // A rejected dialog is what kvPrintAsk is expected to report as 0.
            if (mode == 0) return int(QDialog::Rejected);
            ask.setMode(mode);
            return int(QDialog::Accepted);
        });
    }
    // Lays the document out the way printing to PDF does, with a high-resolution PDF printer, the
    // kept page layout and the paint rectangle at the printer's resolution, so the page count can
    // be compared with the logged one.
    int expectedPrintedPages(const PrintDocument& doc) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageLayout(keptPrinterChoice().layout);
        return PageLayout(doc, printer, printer.pageLayout().paintRectPixels(printer.resolution()).size()).pageCount();
    }
};

TEST_F(PrintModeTest, TheAnswerOfThePrintQuestionDecidesTheOutput) {
    auto grid = makeGrid(200, 4);
    const kvPrint1Grd obj = [&] {
        kvPrint1Grd o;
        o.Title.Text = u8("医保个人费用结算清单（结算）");
        o.Body = grid.get();
        return o;
    }();
    PrintMode pm;
    struct Case {
        int answer;
        OutputEntry::Kind kind;
    };
    // The Print kind given for answer 0 is never checked, because a cancelled answer must leave
    // the log empty.
    const Case cases[] = {{0, OutputEntry::Print}, {1, OutputEntry::Print}, {2, OutputEntry::Preview}, {3, OutputEntry::Excel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        outputLog().clear();
        opened.clear();
        answerAsk(c.answer, c.answer == 3);
        bool previewed = false;
        // The preview handler records whether the dialog is a QPrintPreviewDialog, saves a
        // screenshot and closes it.
        if (c.answer == 2)
            ui->dialog(QStringLiteral("kvPrintPreview"), [&](QDialog& d) {
                previewed = dynamic_cast<QPrintPreviewDialog*>(&d) != nullptr;
                d.show();
                QApplication::processEvents();
                kv::test::saveScreenshot(&d, QStringLiteral("print_preview_grid"));
                return int(QDialog::Rejected);
            });
        // kvPrintAsk must return the scripted answer, which is then passed on unchanged as the
        // output mode.
        const int mode = pm.kvPrintAsk(obj);
        EXPECT_EQ(mode, c.answer);
        if (mode) {
            EXPECT_TRUE(pm.kvPrintOrView1Grd(obj, mode));
        }
        // Every scripted dialog answer must have been used, so a preview that was never opened
        // fails here.
        EXPECT_TRUE(ui->allAnswersUsed());
        if (c.answer == 0) {
            EXPECT_TRUE(outputLog().empty());
            continue;
        }
        ASSERT_EQ(outputLog().entries().size(), 1u);
        const OutputEntry& e = *outputLog().last();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.mode, c.answer);
        EXPECT_EQ(e.title, obj.Title.Text);
        if (c.answer == 1) {
            // No printer here: a PDF in the output folder.
            EXPECT_TRUE(e.file.startsWith(out.path()));
            EXPECT_TRUE(e.file.endsWith(QStringLiteral(".pdf")));
            // The logged page count must match an independent layout of the same document; 200
            // rows make it more than one page.
            EXPECT_EQ(e.pages, expectedPrintedPages(documentOf(obj)));
            EXPECT_GT(e.pages, 1);
            // pdfPages counts /Type /Page objects and skips /Pages, so it reads the number of
            // pages written into the file.
            EXPECT_EQ(pdfPages(e.file), e.pages);
        }
        if (c.answer == 2) {
            EXPECT_TRUE(previewed);
            EXPECT_GT(e.pages, 1);
        }
        if (c.answer == 3) {
            // Only an export calls the opener, once, with the path of the workbook.
            EXPECT_EQ(opened, QStringList{e.file});
            EXPECT_TRUE(QFileInfo::exists(e.file));
        }
    }
}

TEST_F(PrintModeTest, WorkbookHoldsTitleRowsHeadingsAndDataWithNumbersShownAsWritten) {
    kv::ui::FlexGrid grid;
    fillAccounts(grid);
    PrintMode pm;
    ASSERT_TRUE(pm.kvPrintOrView1Grd(accountsObject(&grid), 3));
    const OutputEntry& e = *outputLog().last();
    EXPECT_EQ(opened, QStringList{e.file});
    const auto cells = kv::test::readFirstSheet(e.file);
    struct Expect {
        const char* ref;
        const char* text;
        bool number;
        const char* format;
    };
    // Row 1 holds the title and row 2 the under-row; row 3 holds the headings, with the hidden
    // column removed so 金额 moves to B; rows 4 and 5 hold the data, and row 6 holds the below-row
    // texts across A and B.
    const Expect expected[] = {
        {"A1", "医保帐户清单", false, ""},
        {"A2", "医保类别：甲类", false, ""},
        {"A3", "编码", false, ""},
        {"B3", "金额", false, ""},
        {"C3", "卡号", false, ""},
        {"A4", "A01", false, ""},
        {"B4", "12.5", true, "0.00"},
        {"C4", "0001234", false, ""},
        {"B5", "-3", true, "0.00"},
        {"C5", "7", true, "0"},
        {"A6", "打印人：张三", false, ""},
        {"B6", "打印日期：2026年12月14日", false, ""},
    };
    for (const Expect& x : expected) {
        SCOPED_TRACE(x.ref);
        ASSERT_TRUE(cells.contains(QString::fromLatin1(x.ref)));
        const auto& c = cells[QString::fromLatin1(x.ref)];
        EXPECT_EQ(c.number, x.number);
        if (x.number) {
            EXPECT_DOUBLE_EQ(c.text.toDouble(), QString::fromUtf8(x.text).toDouble());
        } else {
            EXPECT_EQ(c.text, u8(x.text));
        }
        EXPECT_EQ(c.format, u8(x.format));
    }
    // Text from the hidden column appears nowhere, and with only three visible columns there is no
    // D3.
    for (const auto& c : cells) EXPECT_NE(c.text, u8("隐藏"));
    EXPECT_FALSE(cells.contains(QStringLiteral("D3")));
    // Widths follow the shown ones: the amount column is the widest.
    const auto widths = kv::test::readColumnWidths(e.file);
    // Index 1 is the amount column, 1500 wide on the grid, and index 0 is the code column, 900
    // wide.
    EXPECT_GT(widths.value(1), widths.value(0));
}

TEST_F(PrintModeTest, WorkbookFilesAreNeverOverwritten) {
    kv::ui::FlexGrid grid;
    fillAccounts(grid);
    PrintMode pm;
    ASSERT_TRUE(pm.kvPrintOrView1Grd(accountsObject(&grid), 3));
    ASSERT_TRUE(pm.kvPrintOrView1Grd(accountsObject(&grid), 3));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    // The file name starts with the title and an underscore, and two exports of the same title
    // produce two different files.
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith(u8("医保帐户清单_")));
}

TEST_F(PrintModeTest, PlainDecimalsAreNumbersAndEveryOtherTextStaysText) {
    struct Case {
        const char* text;
        bool number;
        int decimals;
        double value;
    };
    // The edge cases: a minus sign with digits and an optional fraction passes, as does "0", and
    // so do fifteen integer digits; leading zeros, an exponent, a plus sign, a bare point at
    // either end, a space, a lone minus, eighteen digits and a nineteen-digit fraction are all
    // refused.
    const Case cases[] = {{"12.50", true, 2, 12.5},       {"-3.00", true, 2, -3},        {"0.1", true, 1, 0.1},
                          {"7", true, 0, 7},              {"0", true, 0, 0},             {"2210.07", true, 2, 2210.07},
                          {"123456789012345", true, 0, 123456789012345.0},
                          {"0001234", false, 0, 0},       {"1e5", false, 0, 0},          {"+3", false, 0, 0},
                          {"12.", false, 0, 0},           {".5", false, 0, 0},           {"", false, 0, 0},
                          {"12 ", false, 0, 0},           {"-", false, 0, 0},
                          // an identity card number would lose digits as a number
                          {"110101196401200031", false, 0, 0}, {"1.0000000000000000001", false, 0, 0}};
    for (const Case& c : cases) {
        // Set to -1 so that the test can see the outputs were written.
        int decimals = -1;
        double value = -1;
        EXPECT_EQ(isPlainDecimal(QString::fromUtf8(c.text), &decimals, &value), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(decimals, c.decimals) << c.text;
            EXPECT_EQ(value, c.value) << c.text;  // the double nearest the text
        }
    }
}

TEST_F(PrintModeTest, PrintSetKeepsThePageSetUpAndTheNextPrintUsesIt) {
    PrintMode pm;
    // The page set-up is answered with A5 landscape and 10 mm margins, applied directly to the
    // dialog's printer.
    ui->dialog(QStringLiteral("kvPrintSet"), [](QDialog& d) {
        auto& setup = dynamic_cast<QPageSetupDialog&>(d);
        setup.printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                                   QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        return int(QDialog::Accepted);
    });
    pm.kvPrintSet();
    const PrinterChoice kept = keptPrinterChoice();
    EXPECT_TRUE(kept.kept);
    EXPECT_EQ(kept.layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(kept.layout.pageSize().id(), QPageSize::A5);
    // Accepting the dialog also stores the paper choice in the settings store.
    EXPECT_FALSE(kv::registry::GetSetting(QStringLiteral("KAVLOR"), u8("公共模块\\打印设置"), u8("纸张")).isEmpty());

    // A cancelled set-up keeps the earlier choice.
    ui->dialog(QStringLiteral("kvPrintSet"), [](QDialog&) { return int(QDialog::Rejected); });
    pm.kvPrintSet();
    EXPECT_EQ(keptPrinterChoice().layout.pageSize().id(), QPageSize::A5);

    kv::ui::FlexGrid grid;
    fillAccounts(grid);
    ASSERT_TRUE(pm.kvPrintOrView1Grd(accountsObject(&grid), 1));
    QFile pdf(outputLog().last()->file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(pdf.readAll());
    // Captures the width and height of the first MediaBox in the written PDF.
    const auto m = QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)")).match(text);
    ASSERT_TRUE(m.hasMatch());
    // 210 × 148 mm in points: 210 / 25.4 × 72 ≈ 595.3 and 148 / 25.4 × 72 ≈ 419.5.
    EXPECT_NEAR(m.captured(1).toDouble(), 595.3, 1.0);  // A5 landscape in points
    EXPECT_NEAR(m.captured(2).toDouble(), 419.5, 1.0);
}

TEST_F(PrintModeTest, AnOutputThatCannotBeWrittenIsReportedAndAnsweredFalse) {
    // The output folder is a file: nothing can be written under it.
    const QString blocked = out.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The output folder points at the plain file created just above.
    setOutputFolder(blocked);
    kv::ui::FlexGrid grid;
    fillAccounts(grid);
    PrintMode pm;
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        // Each round starts with no scripted answers and queues a single OK for the one error
        // message expected.
        ui->clear();
        ui->answer(kv::ui::vbOK);
        // Both printing and export must fail, show exactly one message, log nothing and open
        // nothing.
        EXPECT_FALSE(pm.kvPrintOrView1Grd(accountsObject(&grid), mode));
        ASSERT_EQ(ui->shown().size(), 1u);
        EXPECT_TRUE(outputLog().empty());
        EXPECT_TRUE(opened.isEmpty());
    }
    EXPECT_FALSE(pm.kvPrintOrView1Grd(accountsObject(&grid), 4));  // no such mode
}

// A file written is told with its path (here in a message: the grid has no
// window with a status bar); a workbook that cannot be opened is told too.
TEST_F(PrintModeTest, TheClerkIsToldWhereTheFileWent) {
    kv::ui::FlexGrid grid;
    fillAccounts(grid);
    const struct {
        const char* what;
        int mode;
        bool opens;
        const char* told;    // the message's beginning; the path follows
        const char* failed;  // then this warning with the path ("" none)
    } cases[] = {
        {"printed without a printer", 1, true, "没有打印机，“医保帐户清单”已输出到文件：", ""},
        {"exported", 3, true, "“医保帐户清单”已输出到 Excel 文件：", ""},
        {"exported, the opener fails", 3, false, "“医保帐户清单”已输出到 Excel 文件：", "无法打开 Excel 文件："},
    };
    PrintMode pm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui->clear();
        // The opener returns the outcome set for this case; c lives through the whole iteration
        // that uses it.
        setOpener([&c](const QString&) { return c.opens; });
        ASSERT_TRUE(pm.kvPrintOrView1Grd(accountsObject(&grid), c.mode));
        // The path is given with native separators, as the messages show it.
        const QString path = QDir::toNativeSeparators(outputLog().last()->file);
        ASSERT_TRUE(QFileInfo::exists(path));
        const QStringList prompts = ui->prompts();
        // There is one message for a file written, and a second one only when the opener fails.
        ASSERT_EQ(prompts.size(), *c.failed ? 2 : 1) << prompts.join(u'|').toStdString();
        EXPECT_EQ(prompts[0], u8(c.told) + path);
        if (*c.failed) {
            EXPECT_TRUE(prompts[1].startsWith(u8(c.failed) + path)) << prompts[1].toStdString();
        }
    }
}

// Qt's own dialogs of printing speak Chinese: the preview's tool buttons.
TEST_F(PrintModeTest, ThePreviewSpeaksChinese) {
    kv::ui::FlexGrid grid;
    fillAccounts(grid);
    QStringList tips;
    // Collects the text of every action in the preview dialog, then closes it.
    ui->dialog(QStringLiteral("kvPrintPreview"), [&tips](QDialog& d) {
        for (const QAction* a : d.findChildren<QAction*>())
            if (!a->text().isEmpty()) tips << a->text();
        return int(QDialog::Rejected);
    });
    PrintMode pm;
    ASSERT_TRUE(pm.kvPrintOrView1Grd(accountsObject(&grid), 2));
    ASSERT_FALSE(tips.isEmpty());
    // The English "Print" must be absent and the Chinese "打印" present.
    EXPECT_FALSE(tips.contains(QStringLiteral("Print"))) << tips.join(u'|').toStdString();
    EXPECT_TRUE(tips.contains(u8("打印"))) << tips.join(u'|').toStdString();
}

}  // namespace
