#pragma once
// The print component ("kv9PrintMode.kvPrintMethod", the windows'
// gobjPrintMode): the printer set-up, the print question and the output of
// the print objects (print_objects.h) to the printer, the preview or a
// workbook.  It reports its own failures to the operator and raises nothing:
// the output members return false instead.
//
//   mode 1: the printer chosen in kvPrintSet, else the system's default
//           printer; without any printer a PDF file in the output folder.
//   mode 2: the print preview (a modal dialog through the message service).
//   mode 3: a workbook in the output folder, handed to the opener.
// A file written is told to the clerk with its path: in a panel of its own
// ("stbOutput", its tip the whole text) in the status bar of the window the
// output came from when it shows one, so that the window's own panels stay
// as they are, else in a message; a workbook the opener cannot open is told
// with its path too.
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>

#include "document.h"
#include "output_log.h"
#include "print_objects.h"

class QPrinter;
class QWidget;

namespace kv::print {

// --- where files go and how they are opened ---
// The output folder: a settings value, by default the user's documents folder.
QString outputFolder();
void setOutputFolder(const QString& folder);
// "<folder>/<title>_<yyyyMMddHHmmss>.<suffix>", with "_2", "_3" … when
// such a file exists: a file is never overwritten.
QString uniqueOutputPath(const QString& title, const QString& suffix);
// The opener a written workbook is handed to; it answers whether the file
// was opened.  Per thread; empty = the default: the desktop's application
// for the file, or, without a display (offscreen), the path printed on
// standard output.
using Opener = std::function<bool(const QString& path)>;
void setOpener(Opener opener);
bool openFile(const QString& path);
// A workbook written: the clerk is told its path (in the output panel of
// `owner`'s window when it shows a status bar, else in a message), then it is handed
// to the opener; one that cannot be opened is told with its path.
void handOverWorkbook(const QString& title, const QString& path, QWidget* owner);

// --- the printer ---
// The printer and page set-up kept by kvPrintSet ("" and A4 portrait with
// 15 mm margins when none was kept).
struct PrinterChoice {
    QString printerName;
    QPageLayout layout;
    bool kept = false;
};
PrinterChoice keptPrinterChoice();
void keepPrinterChoice(const QString& printerName, const QPageLayout& layout);
// A printer for output: the kept one when installed, else the default one,
// else a PDF printer writing `pdfPath` (set only then).
std::unique_ptr<QPrinter> makePrinter(const QString& title, QString* pdfPath);
// The printer's name as the print question shows it.
QString printerDisplayName();
// The document as a PDF file on the kept page set-up; false with the reason
// in `error`.  `pages` receives the page count.
bool writePdf(const PrintDocument& doc, const QString& path, int* pages = nullptr, QString* error = nullptr);

class PrintMode {
public:
    // The printer set-up dialog; a confirmed choice is kept for the next print.
    void kvPrintSet();
    // The print question: 0 cancel, 1 print, 2 preview, 3 Excel.
    int kvPrintAsk(const kvPrint1Grd& obj);
    int kvPrintAsk(const kvPrintGrds& obj);
    int kvPrintAsk(const kvPrintLvw& obj);
    // Outputs the object; false when the mode is unknown or the output failed
    // (the operator has been told why).
    bool kvPrintOrView1Grd(const kvPrint1Grd& obj, int mode);
    bool kvPrintOrViewGrds(const kvPrintGrds& obj, int mode);
    bool kvPrintOrViewLvw(const kvPrintLvw& obj, int mode);

    // A document to printer (1), preview (2) or workbook (3); `entry` holds
    // what the log records besides the mode, file and pages; `owner` is the
    // window told where a file went (none: a message).
    static bool output(const PrintDocument& doc, int mode, OutputEntry entry, QWidget* owner = nullptr);
    static int ask(const QString& title);
};

}  // namespace kv::print
