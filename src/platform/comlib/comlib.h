#pragma once
// The host maker's common service components, as the component calls them:
//   ComLib     (kv9Comlib.clsComlib)     error centre, trace, privileges, window state
//   CommFun    (kv9Comlib.clsCommfun)    text helpers
//   Control    (kv9Comlib.clsControl)    control helpers
//   Database   (kv9Comlib.clsDatabase)   queries, procedures, numbering, parameters
//   PrintMode  (kv9PrintMode.kvPrintMethod)
//   Report     (kv9Report.clsReport)
//
// Each host thread creates one instance of each (see the shared layer's
// CreateServiceComponents); the objects keep no state of their own beyond the
// thread's common connection handed over by ComLib::initCommon.
//
// Failures are raised as kv::Error to the caller, which applies the
// retry-or-give-up convention through ComLib::ErrCenter.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/recordset.h"
#include "platform/core/variant.h"
#include "platform/hostdb/connection.h"
#include "placeholders.h"
#include "platform/print/printmode.h"
#include "report.h"

class QWidget;
class QLineEdit;
class QComboBox;
class QTableView;
class QTreeView;

namespace kv::comlib {

// ---------------------------------------------------------------------------
// The thread's connection: what the connection source answers (the shared
// layer installs one that answers the host's current connection), else what
// initCommon was handed.
void setConnection(const ConnectionPtr& cn);
ConnectionPtr connection();  // throws kv::Error when there is none
void setConnectionSource(std::function<ConnectionPtr()> source);

// ---------------------------------------------------------------------------
// Statement trace: what SQLTest is fed, kept in memory only (never written to
// disk: statements may hold patient data).  One sink per thread, bounded.
struct TraceEntry {
    QString product;
    QString title;
    QString statement;
    bool closing = false;  // SQLTest() with no argument: the statement ended
};
class TraceSink {
public:
    // The newest entries, oldest first.
    std::vector<TraceEntry> entries() const;
    // The opening entries only (product/title/statement), in order.
    std::vector<TraceEntry> statements() const;
    void clear();
    // A full sink writes the entry over its oldest one, a statement's text
    // into that entry's own storage: a loop tracing a statement per row
    // allocates nothing for it once the sink is full.
    void add(const TraceEntry& e);
    // The same without an entry made first: an opening entry, and a closing one.
    void add(const QString& product, const QString& title, const QString& statement);
    void addClosing();
    // An opening entry of a bound statement: the scan and the values'
    // literals are kept, and the statement's text is put together when the
    // entries are read.  A loop tracing a statement per row writes only its
    // values, into the storage of the entry it replaces, and keeps no
    // reference to them.
    void addBound(const QString& title, const ScanPtr& scan, const std::vector<Variant>& values);
    void setCapacity(std::size_t n);

private:
    // The ring's entries lie one after another, and a bound statement's
    // placeholder texts of a usual size lie in its entry: a loop writes the
    // ring in order and touches no storage elsewhere.
    struct Slot {
        static constexpr int kShortChars = 60;
        static constexpr int kShortMarkers = 6;
        explicit Slot(TraceEntry e = {}) : entry(std::move(e)) {}
        TraceEntry entry;  // a bound statement's text is empty here
        ScanPtr scan;      // set for a bound statement
        // Its placeholders' texts (writeMarkerTexts): here when they fit...
        int shortSize = -1;  // -1: they did not
        int shortMarkers = 0;
        char16_t shortTexts[kShortChars];
        int shortEnds[kShortMarkers];
        // ...else here.
        QString longTexts;
        std::vector<int> longEnds;
    };
    // The entry the next one is written over, or nullptr when it is to be
    // added (the sink is not full yet, or keeps nothing).
    Slot* oldest();

    std::vector<Slot> ring_;  // up to capacity_ entries; when full the oldest is at oldest_
    std::size_t oldest_ = 0;
    std::size_t capacity_ = 2000;
};
TraceSink& traceSink();  // the calling thread's sink

// ---------------------------------------------------------------------------
// The current error (VB's Err as the error centre sees it).  Handlers record
// the caught error before they ask ErrCenter / SaveErrLog.
void setCurrentError(const kv::Error& e);
void clearCurrentError();
std::optional<kv::Error> currentError();

// What ErrCenter does with an error: returns 1 to run the failing statement
// again, anything else to give up.  The default policy asks the operator a
// retry/cancel question through the message service (tests script it).
using ErrPolicy = std::function<int(const kv::Error&)>;
void setErrPolicy(ErrPolicy policy);  // empty = the default (question)
int defaultErrPolicy(const kv::Error& e);

// Folder of the error log written by SaveErrLog.  Default: the folder "log"
// next to the settings store's file.
void setErrLogFolder(const QString& folder);
QString errLogFolder();
QString errLogFile();  // full path of the file SaveErrLog appends to

// Table of the host database that holds the operators' privileges per system
// and module (user name, system, module, privilege text).
inline constexpr const char* kPrivilegeTable = "kv模块权限";

// ---------------------------------------------------------------------------
class Database;
class CommFun;

class CommFun {
public:
    // Length of the value's text in GBK bytes.
    int ActualLen(const QString& text) const;
    // Value's text, or the default for Null/Empty.
    Variant Nvl(const Variant& value, const Variant& defaultValue = Variant(QString())) const;
    // True when the text holds none of the characters that break the
    // host's SQL texts and fits in maxBytes GBK bytes (0 = no limit).  Shows
    // a notice when it does not.
    bool StrIsValid(const QString& text, int maxBytes = 0, QWidget* focusOn = nullptr,
                    const QString& fieldName = QString()) const;
    // The length half of StrIsValid alone, for a text that may hold an
    // apostrophe (a stored value the operator did not change): true when it
    // fits in maxBytes GBK bytes, else the same notice.
    bool StrLenIsValid(const QString& text, int maxBytes, QWidget* focusOn = nullptr,
                       const QString& fieldName = QString()) const;
    // Moves the focus on as the given key would (9 = Tab, 13 = Enter).
    void PressKey(int key) const;
    // Opens (true) or closes the input method of the focused control.  A
    // machine without input methods has nothing to switch: returns false.
    bool OpenIme(bool open = false) const;
    // Upper-case pinyin initials of a text (the host's kvSpellCode).
    QString SpellCode(const QString& text) const;
    // A LIKE condition on an upper-cased column:
    //   Upper(alias.column) Like '<p>VALUE%'
    // with the value upper-cased and its apostrophes doubled; <p> is "%"
    // when the operator's input matching (KAVLOR 公共模块\操作 输入匹配) is
    // "0" (match anywhere, the default), else empty (match the start).
    QString GetLike(const QString& alias, const QString& column, const QString& value) const;
    // True when the text is a number of at most maxDigits whole digits;
    // positiveOnly refuses a negative number, allowDecimals a fraction part
    // when false.  Shows a notice naming the field and focuses focusOn when
    // it refuses.
    bool IntIsValid(const QString& text, int maxDigits, bool positiveOnly, bool allowDecimals,
                    QWidget* focusOn = nullptr, const QString& fieldName = QString()) const;
};

// Key modes of Control::TxtCheckKeyPress.
enum KeyMode { m文本式 = 0 };

class Control {
public:
    void TxtSelAll(QLineEdit* edit) const;
    void CboSetHeight(QComboBox* combo, int visibleItems = 20) const;
    // Selects the first item whose text (or the part before "-") equals
    // text; returns whether one was found.
    bool CboSetIndex(QComboBox* combo, const QString& text) const;
    // Selects the entry at `index` (-1 selects none); false when there is
    // no such entry.
    bool CboSetIndex(QComboBox* combo, int index) const;
    void MshSetColWidth(QTableView* grid, QWidget* window = nullptr) const;
    void LvwSetColWidth(QTreeView* list) const;
    // Builds the list's columns from a layout "name,width,flag,flag;…"
    // (width in twips; the first flag is the alignment: 0 left, 1 right,
    // 2 centre).  The model must accept inserted columns.
    void LvwSelectColumns(QTreeView* list, const QString& layout, bool reset = true) const;
    // The list's columns in the same form, with their current widths.
    QString LvwColumnSpec(QTreeView* list) const;
    // Sorts the list by the column: ascending, or the other way round when
    // it is already sorted by that column.
    void LvwSortColumn(QTreeView* list, int column) const;
    // Zeroes a key the mode refuses (m文本式: the apostrophe, which breaks
    // the host's SQL texts).
    void TxtCheckKeyPress(QLineEdit* edit, int& keyAscii, KeyMode mode = m文本式) const;
};

class Database {
public:
    // Runs a stored-procedure call text; raises a failure to the caller.
    void ExecuteProcedure(const QString& callText, const QString& title) const;
    // The database server's date and time.
    QDateTime Currentdate() const;
    // Opens a plain statement.
    void OpenRecordset(RecordsetPtr& rs, const QString& statement, const QString& title) const;
    // A statement with [1], [2], … placeholders bound to the values.
    RecordsetPtr OpenSQLRecord(const QString& statement, const QString& title,
                               const std::vector<Variant>& values = {}) const;
    // Next number of a numbering item: item 1 = patient ID (a whole number),
    // other items an eight-character text; `number` is reserved by the host
    // maker's interface and unused.  Null when the item is not set up.
    Variant GetNextNO(int item, long number = 0) const;
    // Next ID of a table (its column ID): one more than the highest in use.
    long GetNextId(const QString& table) const;
    // The next code of a column: its highest value plus one, padded with
    // zeros to `length` (0 = the width of the highest value); "1" for an
    // empty table.  `condition` is the caller's own Where text, with or
    // without its leading "where".
    QString GetMax(const QString& table, const QString& column, int length = 0,
                   const QString& condition = QString()) const;
    // A system parameter by name (text) or number, as text; the default when
    // it is missing or empty.  System, module and the flags are accepted for
    // the interface's sake.
    QString GetPara(const Variant& parameter, long system = 0, long module = 0, bool flag1 = false,
                    const QString& defaultValue = QString(), bool flag2 = false) const;
    // The selector over a statement's rows ([n] placeholders bound to the
    // values): a modal list through the message service.  The chosen row as
    // a recordset of one row, nullptr when cancelled; a statement without
    // rows shows nothing and gives nullptr.  Multiple choice is not offered.
    RecordsetPtr ShowSQLSelect(QWidget* parent, const QString& statement, int type, const QString& title,
                               bool multi = false, const std::vector<Variant>& values = {}) const;
    // The pop-up list of the statement's rows (sqlselect_popup.h) below the anchor
    // given in screen twips.  "[1]" in the statement is bound to `value`,
    // which is left unchanged.  The recordset positioned on the chosen row,
    // or Nothing when nothing was chosen; a statement without rows shows no
    // list and gives its empty recordset.  The flags and texts between are
    // accepted for the interface's sake.
    RecordsetPtr ShowSQLSelect(QWidget* owner, QString& statement, int type, const QString& title, bool flag1,
                               const QString& text1, const QString& text2, bool flag2, bool flag3, bool flag4,
                               float& left, float& top, float& height, bool flag5, bool flag6, bool flag7,
                               Variant& value) const;
};

// The print component (platform/print) and the report component (report.h).
using PrintMode = print::PrintMode;

class ComLib {
public:
    ComLib();
    std::shared_ptr<Database> kvDatabase;
    std::shared_ptr<CommFun> kvCommFun;

    // Hands over the host's connection (kept as the thread's common one).
    void initCommon(ConnectionPtr& cn);
    // Statement trace: SQLTest(product, title, statement) before, SQLTest() after.
    void SQLTest(const QString& product, const QString& title, const QString& statement);
    void SQLTest();
    // 1: run the failing statement again; anything else: give up.
    int ErrCenter();
    // Appends the current error to the error log.
    void SaveErrLog();
    // Privilege text of the connection's user for a system and module: the
    // privileges separated by ";", "" when none.
    QString GetPrivFunc(long system, long module);
    // The hospital's name (系统参数表 "单位名称"), "" when unknown.
    QString GetUnitName();
    // Window size and position, and the columns of every list in it whose
    // Tag property is "可变化的".
    void RestoreWinState(QWidget* window, const QString& product = QString(),
                         const QString& caption = QString());
    void SaveWinState(QWidget* window, const QString& product = QString(),
                      const QString& caption = QString());
    void PressKey(int key);
    void ShowHelp(const QString& product, long hwnd = 0, const QString& topic = QString(), int flag = 0);
    void ShowAbout(QWidget* window, const QString& title, const QString& product, const QString& version);
    void kvHomePage(long hwnd = 0);
    void kvMailTo(long hwnd = 0);
};

// Settings section under which RestoreWinState/SaveWinState keep a window.
QString winStateSection(const QString& product, const QString& caption);

}  // namespace kv::comlib
