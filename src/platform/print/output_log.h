#pragma once
// What the print and report components put out, per host thread, kept in
// memory only (like the statement trace): tests read it, nothing writes it
// to disk.
#include <QString>
#include <QStringList>
#include <vector>

namespace kv::print {

struct OutputEntry {
    enum Kind { Print, Preview, Excel, Report };
    Kind kind = Print;
    QString title;          // the print object's title, or the report's name
    QString reportCode;     // Report: the code as passed
    QStringList conditions; // Report: the condition texts exactly as passed
    int mode = 0;           // print objects: 1 print, 2 preview, 3 Excel
    int style = -1;         // Report: the style as passed
    QString file;           // the file written ("" for a printer or the preview)
    QString printer;        // the printer's name ("" for a file)
    int pages = 0;          // pages printed or previewed
};

class OutputLog {
public:
    const std::vector<OutputEntry>& entries() const { return entries_; }
    void add(OutputEntry e);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    const OutputEntry* last() const { return entries_.empty() ? nullptr : &entries_.back(); }

private:
    std::vector<OutputEntry> entries_;
    std::size_t capacity_ = 2000;
};

OutputLog& outputLog();  // the calling thread's log

}  // namespace kv::print
