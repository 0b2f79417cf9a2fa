/*
 * Sends a print document to the printer, a preview or a workbook, and keeps the printer choice and
 * the output folder in settings. keptPrinterChoice and keepPrinterChoice read and write the
 * printer name, paper, orientation and margins under one settings section. makePrinter joins that
 * choice with the installed printers and falls back to a PDF file named by uniqueOutputPath.
 * PrintMode::output switches on the mode: printing and preview paginate through a PageLayout over
 * the printer's paint area, and Excel writes a workbook and hands it to openFile. Each successful
 * output is added to outputLog, and tellWhere tells where a written file went.
 */
#include "printmode.h"

#include "excel_export.h"
#include "page_layout.h"
#include "print_ask.h"
#include "platform/settings/registry.h"
#include "platform/ui/messages.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextStream>
#include <QUrl>
#include <algorithm>

namespace kv::print {

namespace {

const QString kApp = QStringLiteral("KAVLOR");
const QString kSection = QStringLiteral("公共模块\\打印设置");

// Per thread: an opener set in one thread is not seen by another. While it is empty, openFile
// takes its default branch.
thread_local Opener tOpener;

// Used both when nothing was kept and as the starting value in keptPrinterChoice.
QPageLayout defaultLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

QString safeFileTitle(const QString& title) {
    QString t = title.trimmed();
    // Characters that cannot stand in a Windows file name, plus tab and line breaks, become
    // underscores, so "a/b:c" gives "a_b_c".
    for (QChar c : QStringLiteral("\\/:*?\"<>|\t\r\n")) t.replace(c, u'_');
    // A leading dot would make the file hidden on Unix-like systems, so ".x" becomes "_.x".
    if (t.startsWith(u'.')) t.prepend(u'_');
    // A title that is empty after trimming becomes "输出"; any other title is cut to 80 characters.
    return t.isEmpty() ? QStringLiteral("输出") : t.left(80);
}

void report(const QString& text) { ui::MsgBox(text, ui::vbExclamation); }

// Where an output went, told in a panel of its own at the end of the
// owner's status bar when its window shows one (a status message would hide
// the window's panels), else in a message.  The panel shows the text cut in
// its middle to at most half the bar, so that the file's name stays in
// sight; its tip holds the whole text.
void tellWhere(const QString& text, QWidget* owner) {
    // With no owner, the text goes straight to the message at the end.
    QWidget* window = owner ? owner->window() : nullptr;
    if (window)
        for (QStatusBar* bar : window->findChildren<QStatusBar*>())
            if (bar->isVisibleTo(window)) {
                const QString name = QStringLiteral("stbOutput");
                // Only direct children are searched, so the panel added on an earlier output is
                // found and reused, and each bar keeps a single output panel.
                auto* panel = bar->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
                if (!panel) {
                    panel = new QLabel(bar);
                    panel->setObjectName(name);
                    panel->setFrameShape(QFrame::Panel);
                    panel->setFrameShadow(QFrame::Sunken);
                    bar->addPermanentWidget(panel);
                }
                // Half the bar's width, but at least 240 pixels: a 400-pixel bar gives 240 and a
                // 1000-pixel bar gives 500.
                const int room = std::max(bar->width() / 2, 240);
                panel->setText(panel->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
                panel->setToolTip(text);
                return;
            }
    // Reached when the window shows no visible status bar.
    ui::MsgBox(text, ui::vbInformation, QString(), owner);
}

// Parents messages and panels to the top-level window rather than to the grid or view itself.
QWidget* ownerOf(const QWidget* shown) { return shown ? shown->window() : nullptr; }

QSizeF paintSize(const QPrinter& printer) {
    // PageLayout paginates against the printable area measured in device pixels at the printer's
    // own resolution.
    return printer.pageLayout().paintRectPixels(printer.resolution()).size();
}

}  // namespace

// ---------------------------------------------------------------------------
// files

QString outputFolder() {
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString kept = registry::GetSetting(kApp, kSection, QStringLiteral("输出目录"));
    // The kept setting wins; without it, the documents folder; if that is unknown too, the home
    // folder.
    return kept.isEmpty() ? (fallback.isEmpty() ? QDir::homePath() : fallback) : kept;
}

void setOutputFolder(const QString& folder) {
    registry::SaveSetting(kApp, kSection, QStringLiteral("输出目录"), folder);
}

QString uniqueOutputPath(const QString& title, const QString& suffix) {
    const QDir dir(outputFolder());
    // Makes the folder, with its parents, when it is missing.
    dir.mkpath(QStringLiteral("."));
    // The stamp has one-second precision, so two outputs of the same title within a second get the
    // same base; the loop below tells them apart.
    const QString base = safeFileTitle(title) + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = dir.filePath(base + u'.' + suffix);
    // If "T_<stamp>.pdf" exists, the loop tries "T_<stamp>_2.pdf", then "_3", and so on until a
    // name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1_%2.%3").arg(base, QString::number(n), suffix));
    return path;
}

void setOpener(Opener opener) { tOpener = std::move(opener); }

bool openFile(const QString& path) {
    // A set opener decides alone, and its answer is returned as is.
    if (tOpener) return tOpener(path);
    const QString platform = QGuiApplication::platformName();
    // Offscreen and minimal platforms have no desktop to open a file with, so the path goes to
    // standard output and counts as opened.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        QTextStream(stdout) << path << Qt::endl;
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void handOverWorkbook(const QString& title, const QString& path, QWidget* owner) {
    // Native separators are for the text shown only; openFile gets the path unchanged.
    const QString shown = QDir::toNativeSeparators(path);
    tellWhere(QStringLiteral("“%1”已输出到 Excel 文件：%2").arg(title, shown), owner);
    // A workbook that cannot be opened stays written; only a warning is shown.
    if (!openFile(path)) report(QStringLiteral("无法打开 Excel 文件：%1\n文件已写好，可以在输出目录中打开。").arg(shown));
}

// ---------------------------------------------------------------------------
// printer

PrinterChoice keptPrinterChoice() {
    // The paper value serves as the marker: until one is stored, kept stays false and the default
    // A4 layout is returned.
    PrinterChoice c;
    c.layout = defaultLayout();
    const QString size = registry::GetSetting(kApp, kSection, QStringLiteral("纸张"));
    if (size.isEmpty()) return c;
    c.kept = true;
    c.printerName = registry::GetSetting(kApp, kSection, QStringLiteral("打印机"));
    // The value has the form written by keepPrinterChoice; one that does not split into exactly
    // three parts leaves A4.
    const QStringList s = size.split(u',');  // id,width,height (mm)
    QPageSize pageSize(QPageSize::A4);
    if (s.size() == 3) {
        const auto id = QPageSize::PageSizeId(s[0].toInt());
        // A custom id is rebuilt from its millimetre width and height; any other id is rebuilt
        // from the id alone, and the stored sizes are ignored.
        pageSize = id == QPageSize::Custom ? QPageSize(QSizeF(s[1].toDouble(), s[2].toDouble()), QPageSize::Millimeter)
                                           : QPageSize(id);
    }
    // "1" means landscape; any other value, including a missing one, means portrait.
    const auto orientation = registry::GetSetting(kApp, kSection, QStringLiteral("方向")) == QLatin1String("1")
                                 ? QPageLayout::Landscape
                                 : QPageLayout::Portrait;
    const QStringList m = registry::GetSetting(kApp, kSection, QStringLiteral("边距")).split(u',');
    QMarginsF margins(15, 15, 15, 15);
    // Margins need exactly four parts, left, top, right and bottom; otherwise each margin stays at
    // 15 mm.
    if (m.size() == 4) margins = QMarginsF(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble());
    c.layout = QPageLayout(pageSize, orientation, margins, QPageLayout::Millimeter);
    return c;
}

// The paper is stored both as an id and as a millimetre size, so that a custom size can be
// rebuilt.
void keepPrinterChoice(const QString& printerName, const QPageLayout& layout) {
    const QPageSize ps = layout.pageSize();
    const QSizeF mm = ps.size(QPageSize::Millimeter);
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    registry::SaveSetting(kApp, kSection, QStringLiteral("打印机"), printerName);
    registry::SaveSetting(
        kApp, kSection, QStringLiteral("纸张"),
        QStringLiteral("%1,%2,%3")
            .arg(QString::number(int(ps.id())), QString::number(mm.width()), QString::number(mm.height())));
    registry::SaveSetting(kApp, kSection, QStringLiteral("方向"),
                          layout.orientation() == QPageLayout::Landscape ? QStringLiteral("1") : QStringLiteral("0"));
    registry::SaveSetting(kApp, kSection, QStringLiteral("边距"),
                          QStringLiteral("%1,%2,%3,%4")
                              .arg(QString::number(m.left()), QString::number(m.top()),
                                   QString::number(m.right()), QString::number(m.bottom())));
}

namespace {

// The installed printer output goes to: the kept one, else the default one.
QString installedPrinter(const QString& kept) {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    // With no printer installed, the empty answer makes makePrinter write a PDF.
    if (names.isEmpty()) return QString();
    // The kept name counts only while that printer is still installed; otherwise the system
    // default is used, and if there is none, the first printer listed.
    if (!kept.isEmpty() && names.contains(kept)) return kept;
    const QString def = QPrinterInfo::defaultPrinterName();
    return def.isEmpty() ? names.first() : def;
}

}  // namespace

std::unique_ptr<QPrinter> makePrinter(const QString& title, QString* pdfPath) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const PrinterChoice c = keptPrinterChoice();
    const QString name = installedPrinter(c.printerName);
    if (!name.isEmpty()) {
        printer->setPrinterName(name);
    } else {
        printer->setOutputFormat(QPrinter::PdfFormat);
        // A file name is chosen only when the caller asks for the path; kvPrintSet and the preview
        // pass null.
        if (pdfPath) {
            *pdfPath = uniqueOutputPath(title, QStringLiteral("pdf"));
            printer->setOutputFileName(*pdfPath);
        }
    }
    // The kept layout applies whether output goes to a printer or to the PDF fallback.
    printer->setPageLayout(c.layout);
    printer->setDocName(title);
    return printer;
}

QString printerDisplayName() {
    const QString name = installedPrinter(keptPrinterChoice().printerName);
    // An empty name shows the PDF fallback that makePrinter would use.
    return name.isEmpty() ? QStringLiteral("PDF 文件（输出目录）") : name;
}

bool writePdf(const PrintDocument& doc, const QString& path, int* pages, QString* error) {
    installFontSubstitutes();
    QPrinter printer(QPrinter::HighResolution);
    // PDF regardless of the installed printers, written to `path` exactly, with no search for a
    // unique name.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(keptPrinterChoice().layout);
    printer.setDocName(doc.title.Text);
    // The pages are laid out before painting starts, against the paint size of this PDF printer.
    const PageLayout layout(doc, printer, paintSize(printer));
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    for (int i = 0; i < layout.pageCount(); ++i) {
        // newPage comes before each page after the first; calling it before the first page would
        // leave a blank page.
        if (i > 0) printer.newPage();
        layout.paintPage(painter, i);
    }
    painter.end();
    // The count is set only on success.
    if (pages) *pages = layout.pageCount();
    return true;
}

// ---------------------------------------------------------------------------
// the component

void PrintMode::kvPrintSet() {
    installFontSubstitutes();
    auto printer = makePrinter(QString(), nullptr);
    QPageSetupDialog dlg(printer.get());
    dlg.setObjectName(QStringLiteral("kvPrintSet"));
    dlg.setWindowTitle(QStringLiteral("打印设置"));
    if (ui::execModal(dlg) != QDialog::Accepted) return;
    // The name is kept only for a native printer; for the PDF fallback an empty name is stored, so
    // the next makePrinter uses the default printer again.
    const QString name = printer->outputFormat() == QPrinter::NativeFormat ? printer->printerName() : QString();
    keepPrinterChoice(name, printer->pageLayout());
}

int PrintMode::ask(const QString& title) {
    PrintAskDialog dlg(title, printerDisplayName());
    // Cancelling or closing the dialog answers 0.
    if (ui::execModal(dlg) != QDialog::Accepted) return 0;
    return dlg.mode();
}

// Only the object's title is used; the body plays no part in the question.
int PrintMode::kvPrintAsk(const kvPrint1Grd& obj) { return ask(obj.Title.Text); }
int PrintMode::kvPrintAsk(const kvPrintGrds& obj) { return ask(obj.Title.Text); }
int PrintMode::kvPrintAsk(const kvPrintLvw& obj) { return ask(obj.Title.Text); }

bool PrintMode::output(const PrintDocument& doc, int mode, OutputEntry entry, QWidget* owner) {
    installFontSubstitutes();
    // The mode is stamped before the switch, but an unknown mode returns before anything is
    // logged.
    entry.mode = mode;
    if (entry.title.isEmpty()) entry.title = doc.title.Text;
    // File names fall back from the entry's title, to the document's title, to the report code.
    const QString fileTitle = entry.title.isEmpty() ? entry.reportCode : entry.title;
    switch (mode) {
    case 1: {
        // An entry already marked Report stays Report; any other kind becomes Print. The preview
        // and Excel cases keep Report the same way.
        entry.kind = entry.kind == OutputEntry::Report ? OutputEntry::Report : OutputEntry::Print;
        QString pdf;
        // pdf is filled only when no printer is installed; its emptiness then chooses the message
        // and the log fields below.
        auto printer = makePrinter(fileTitle, &pdf);
        PageLayout layout(doc, *printer, paintSize(*printer));
        QPainter painter;
        if (!painter.begin(printer.get())) {
            // The message names the PDF path in the fallback case and the printer's name
            // otherwise.
            report(QStringLiteral("无法打印“%1”：%2").arg(fileTitle, pdf.isEmpty() ? printer->printerName() : pdf));
            return false;
        }
        for (int i = 0; i < layout.pageCount(); ++i) {
            if (i > 0) printer->newPage();
            layout.paintPage(painter, i);
        }
        // A false end means the job did not complete; nothing is logged then.
        if (!painter.end()) {
            report(QStringLiteral("打印“%1”未完成。").arg(fileTitle));
            return false;
        }
        entry.file = pdf;
        // An entry records either a file or a printer, never both.
        entry.printer = pdf.isEmpty() ? printer->printerName() : QString();
        entry.pages = layout.pageCount();
        outputLog().add(entry);
        // Only the PDF fallback is told; a job sent to a real printer gets no notice.
        if (!pdf.isEmpty())
            tellWhere(QStringLiteral("没有打印机，“%1”已输出到文件：%2").arg(fileTitle, QDir::toNativeSeparators(pdf)), owner);
        return true;
    }
    case 2: {
        if (entry.kind != OutputEntry::Report) entry.kind = OutputEntry::Preview;
        auto printer = makePrinter(fileTitle, nullptr);
        QPrintPreviewDialog dlg(printer.get());
        dlg.setObjectName(QStringLiteral("kvPrintPreview"));
        dlg.setWindowTitle(QStringLiteral("打印预览 - %1").arg(fileTitle));
        // Counted before the dialog, so the entry has a page count even if paintRequested never
        // fires; the handler replaces it on each repaint, for example after a page set-up change
        // inside the dialog.
        int pages = PageLayout(doc, *printer, paintSize(*printer)).pageCount();
        // doc and pages are captured by reference; they stay valid while dlg runs, and dlg ends
        // inside this block.
        QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&doc, &pages](QPrinter* p) {
            PageLayout layout(doc, *p, paintSize(*p));
            layout.paintAll(*p);
            pages = layout.pageCount();
        });
        dlg.resize(900, 700);
        // The dialog's result is not checked: the preview is logged whether it was printed from or
        // just closed.
        ui::execModal(dlg);
        entry.printer = printer->outputFormat() == QPrinter::NativeFormat ? printer->printerName() : QString();
        entry.pages = pages;
        outputLog().add(entry);
        return true;
    }
    case 3: {
        if (entry.kind != OutputEntry::Report) entry.kind = OutputEntry::Excel;
        // A fresh name keeps an earlier workbook of the same title from being replaced.
        const QString path = uniqueOutputPath(fileTitle, QStringLiteral("xlsx"));
        QString error;
        if (!writeWorkbook(doc, path, &error)) {
            report(QStringLiteral("输出到Excel失败：%1").arg(error));
            return false;
        }
        entry.file = path;
        // Logged before the hand-over, so a workbook that fails to open still has its log entry.
        outputLog().add(entry);
        handOverWorkbook(fileTitle, path, owner);
        return true;
    }
    // Unknown modes, including the 0 a cancelled question gives, return false without a message or
    // a log entry.
    default:
        return false;
    }
}

bool PrintMode::kvPrintOrView1Grd(const kvPrint1Grd& obj, int mode) {
    // The grid's window is told where a file went; a null Body gives no owner, and the text goes
    // to a message.
    return output(documentOf(obj), mode, OutputEntry{}, ownerOf(obj.Body));
}

bool PrintMode::kvPrintOrViewGrds(const kvPrintGrds& obj, int mode) {
    const auto& grids = obj.Grds.grids();
    // The first grid's window stands for them all; an empty list gives no owner.
    return output(documentOf(obj), mode, OutputEntry{}, grids.empty() ? nullptr : ownerOf(grids.front()));
}

bool PrintMode::kvPrintOrViewLvw(const kvPrintLvw& obj, int mode) {
    // The list view's window is the owner; a null view leads to a message.
    return output(documentOf(obj), mode, OutputEntry{}, ownerOf(obj.Body.objData));
}

}  // namespace kv::print
