/*
 * Implements the common library the host modules call: the thread's database connection, a bounded
 * SQL trace, error reporting and logging, input checks, widget helpers and database numbering.
 * Connection, trace sink, current error and error policy are thread_local, so each thread keeps
 * its own; only the error-log folder is process-wide. The Database methods fetch the connection
 * through connection() on every call. Those that run a statement write it to the trace before
 * running it and a closing entry after it. ComLib bundles a Database and a CommFun and keeps
 * window state in the settings store, keyed by product and window name.
 */
#include "comlib.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

#include "platform/core/gbk.h"
#include "platform/core/spellcode.h"
#include "platform/core/vb.h"
#include "platform/settings/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/messages.h"
#include "platform/core/writetransaction.h"

namespace kv::comlib {

namespace {

// The connection given by setConnection()/initCommon(); connection() uses it only when tSource is
// unset or yields none.
thread_local ConnectionPtr tCommon;
thread_local std::function<ConnectionPtr()> tSource;
// Each thread records into its own ring; traceSink() returns the calling thread's.
thread_local TraceSink tTrace;
// The error that ErrCenter() asks about and SaveErrLog() writes; empty until setCurrentError().
thread_local std::optional<kv::Error> tCurrentError;
// Empty means ErrCenter() falls back to defaultErrPolicy().
thread_local ErrPolicy tPolicy;
QString gErrLogFolder;  // process-wide setting, like the settings store's path

const QString kApp = QStringLiteral("KAVLOR");

// Names that may be pasted into SQL as a table or column: letters (Chinese
// included), digits, "_", "." (schema prefix) and "$".
bool isIdentifier(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        // isLetterOrNumber accepts non-Latin letters, so "病人信息" passes, while spaces, quotes,
        // semicolons, parentheses and operators all fail, e.g. "a;b".
        if (c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$') continue;
        return false;
    }
    return true;
}

// Table and column names are pasted into SQL text, so anything else is refused with
// InvalidProcedureCall before any query is built.
void requireIdentifier(const QString& name) {
    if (!isIdentifier(name))
        throw kv::Error(QStringLiteral("无效的对象名：%1").arg(name), kv::err::InvalidProcedureCall,
                        QStringLiteral("clsDatabase"));
}

}  // namespace

// ---------------------------------------------------------------------------
void setConnection(const ConnectionPtr& cn) {
    // Replaces the fallback connection of the calling thread only; other threads keep theirs.
    tCommon = cn;
}

ConnectionPtr connection() {
    // The host's current connection first: the host may hand over a new one
    // after initCommon (a stale reference would run on a closed connection).
    ConnectionPtr cn = tSource ? tSource() : nullptr;
    // The source may return null, in which case the connection set by setConnection() is used.
    if (!cn) cn = tCommon;
    if (!cn)
        throw kv::Error(QStringLiteral("没有可用的数据库连接。"), kv::err::ObjectClosed,
                        QStringLiteral("clsDatabase"));
    return cn;
}

void setConnectionSource(std::function<ConnectionPtr()> source) {
    tSource = std::move(source);
}

// ---------------------------------------------------------------------------
std::vector<TraceEntry> TraceSink::entries() const {
    std::vector<TraceEntry> out;
    out.reserve(ring_.size());
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        const Slot& slot = ring_[(oldest_ + i) % ring_.size()];
        TraceEntry& e = out.emplace_back(slot.entry);
        if (!slot.scan) continue;
        // shortSize -1 marks texts held in longTexts/longEnds; otherwise the inline char16_t
        // buffer holds shortSize characters and shortMarkers marker ends.
        if (slot.shortSize < 0) {
            appendTraceText(e.statement, *slot.scan, slot.longTexts, slot.longEnds);
        } else {
            const QString texts(reinterpret_cast<const QChar*>(slot.shortTexts), slot.shortSize);
            appendTraceText(e.statement, *slot.scan, texts,
                            std::vector<int>(slot.shortEnds, slot.shortEnds + slot.shortMarkers));
        }
    }
    return out;
}

// Same order as entries(), with the closing markers dropped.
std::vector<TraceEntry> TraceSink::statements() const {
    std::vector<TraceEntry> out;
    for (auto& e : entries())
        if (!e.closing) out.push_back(std::move(e));
    return out;
}

// The capacity is kept, so recording goes on into an empty ring.
void TraceSink::clear() {
    ring_.clear();
    oldest_ = 0;
}

namespace {

// `to` takes the characters of `from`: in the storage it holds alone when it
// has one (grown if too small), else by sharing `from`'s.
void copyInto(QString& to, const QString& from) {
    // When to's buffer is shared, plain assignment shares from's; when it holds its own, resize(0)
    // and append write into that buffer.
    if (!to.isDetached()) {
        to = from;
        return;
    }
    to.resize(0);
    to.append(from);
}

}  // namespace

// Yields a slot to overwrite only once the ring is full, and advances oldest_ so the overwritten
// slot becomes the newest. nullptr tells the caller to append, or to drop the entry at capacity 0.
// E.g. with capacity 3, a full ring and oldest_ = 2, it returns slot 2 and sets oldest_ to 0.
TraceSink::Slot* TraceSink::oldest() {
    if (capacity_ == 0 || ring_.size() < capacity_) return nullptr;
    Slot* slot = &ring_[oldest_];
    oldest_ = (oldest_ + 1) % ring_.size();
    return slot;
}

void TraceSink::add(const TraceEntry& e) {
    // Closing entries take the closing path; any other goes in as plain text without a scan.
    if (e.closing) addClosing();
    else add(e.product, e.title, e.statement);
}

void TraceSink::add(const QString& product, const QString& title, const QString& statement) {
    Slot* slot = oldest();
    if (!slot) {
        // Below capacity the entry is appended; at capacity 0 nothing is recorded.
        if (capacity_ > 0) ring_.emplace_back(TraceEntry{product, title, statement, false});
        return;
    }
    slot->entry.product = product;
    slot->entry.title = title;
    copyInto(slot->entry.statement, statement);
    slot->entry.closing = false;
    // Dropping the scan makes entries() use the plain statement instead of marker texts left from
    // an earlier bound entry.
    slot->scan.reset();
}

// Stores the scan and the values' marker texts rather than a built statement; entries() joins them
// only when the trace is read.
void TraceSink::addBound(const QString& title, const ScanPtr& scan, const std::vector<Variant>& values) {
    Slot* slot = oldest();
    if (!slot) {
        if (capacity_ == 0) return;
        slot = &ring_.emplace_back();
    }
    assignText(slot->entry.product, QString());
    assignText(slot->entry.title, title);
    assignText(slot->entry.statement, QString());
    slot->entry.closing = false;
    // Skips the shared-pointer assignment when the slot already holds this scan, as in a loop that
    // reuses one statement.
    if (slot->scan != scan) slot->scan = scan;
    // The values' texts are written once, into one buffer of the thread, and
    // copied into the entry.
    thread_local QString texts;
    thread_local std::vector<int> ends;
    // The thread's buffer is emptied but keeps its storage for the next call.
    texts.resize(0);
    writeMarkerTexts(texts, ends, *scan, values);
    // Texts fit inline when they are at most kShortChars characters with at most kShortMarkers
    // markers; anything larger goes to the long fields, marked by shortSize -1.
    if (texts.size() <= Slot::kShortChars && ends.size() <= std::size_t(Slot::kShortMarkers)) {
        std::copy_n(reinterpret_cast<const char16_t*>(texts.constData()), texts.size(), slot->shortTexts);
        std::copy(ends.begin(), ends.end(), slot->shortEnds);
        slot->shortSize = int(texts.size());
        slot->shortMarkers = int(ends.size());
        // Switching from long to short storage frees the long text so entries() never sees stale
        // values.
        if (!slot->longTexts.isNull()) {
            slot->longTexts = QString();
            slot->longEnds = {};
        }
    } else {
        slot->shortSize = -1;
        copyInto(slot->longTexts, texts);
        slot->longEnds = ends;
    }
}

// Marks the end of the last traced statement; a reused slot has its texts emptied and its scan
// released.
void TraceSink::addClosing() {
    Slot* slot = oldest();
    if (!slot) {
        if (capacity_ > 0) ring_.emplace_back(TraceEntry{QString(), QString(), QString(), true});
        return;
    }
    assignText(slot->entry.product, QString());
    assignText(slot->entry.title, QString());
    // The statement is only touched when it still holds text.
    if (!slot->entry.statement.isEmpty()) copyInto(slot->entry.statement, QString());
    slot->entry.closing = true;
    if (slot->scan) slot->scan.reset();
}

// Rebuilds the ring from entries() and keeps only the newest n, already expanded to text. E.g.
// five entries with n = 3 drop the two oldest, and n = 0 empties the ring and stops recording.
void TraceSink::setCapacity(std::size_t n) {
    std::vector<TraceEntry> kept = entries();
    if (kept.size() > n) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(n));
    ring_.clear();
    for (TraceEntry& e : kept) ring_.emplace_back(std::move(e));
    oldest_ = 0;
    capacity_ = n;
}

TraceSink& traceSink() {
    return tTrace;
}

// ---------------------------------------------------------------------------
void setCurrentError(const kv::Error& e) {
    tCurrentError = e;
}
void clearCurrentError() {
    tCurrentError.reset();
}
std::optional<kv::Error> currentError() {
    return tCurrentError;
}

void setErrPolicy(ErrPolicy policy) {
    tPolicy = std::move(policy);
}

// Asks the operator Retry/Cancel; Retry gives 1, any other answer 0.
int defaultErrPolicy(const kv::Error& e) {
    const QString prompt = kv::ui::errorCentreQuestion(e);
    const int answer = kv::ui::MsgBox(prompt, kv::ui::vbRetryCancel | kv::ui::vbExclamation);
    return answer == kv::ui::vbRetry ? 1 : 0;
}

void setErrLogFolder(const QString& folder) {
    gErrLogFolder = folder;
}

// By default the log folder sits beside the settings store file, in its "log" subfolder.
QString errLogFolder() {
    if (!gErrLogFolder.isEmpty()) return gErrLogFolder;
    return QFileInfo(kv::registry::storePath()).absolutePath() + QStringLiteral("/log");
}

QString errLogFile() {
    return errLogFolder() + QStringLiteral("/errlog.txt");
}

// ---------------------------------------------------------------------------
int CommFun::ActualLen(const QString& text) const {
    // GBK byte count, so each Chinese character counts 2 and each ASCII character 1.
    return kv::gbkLength(text);
}

Variant CommFun::Nvl(const Variant& value, const Variant& defaultValue) const {
    // Returns the default when value isNothing().
    return value.isNothing() ? defaultValue : value;
}

QString CommFun::SpellCode(const QString& text) const { return kv::spellCode(text); }

QString CommFun::GetLike(const QString& alias, const QString& column, const QString& value) const {
    // The setting "输入匹配" at "0", the default, puts a leading % for a contains match; any other
    // value matches a prefix only.
    const QString match = registry::GetSetting(QStringLiteral("KAVLOR"), QStringLiteral("公共模块\\操作"),
                                               QStringLiteral("输入匹配"), QStringLiteral("0"));
    const QString lead = match == QStringLiteral("0") ? QStringLiteral("%") : QString();
    QString v = value.toUpper();
    // Quotes are doubled so the value stays inside the SQL literal. E.g. alias "a", column "名称",
    // value "ab'c" at setting 0 give Upper(a.名称) Like '%AB''C%'.
    v.replace(u'\'', QStringLiteral("''"));
    const QString col = alias.isEmpty() ? column : alias + u'.' + column;
    return QStringLiteral("Upper(%1) Like '%2%3%'").arg(col, lead, v);
}

// Accepts an optional sign, digits and an optional fraction. Each refusal shows fieldName plus the
// reason and moves focus back to focusOn when one is given.
bool CommFun::IntIsValid(const QString& text, int maxDigits, bool positiveOnly, bool allowDecimals,
                         QWidget* focusOn, const QString& fieldName) const {
    const QString t = text.trimmed();
    auto refuse = [&](const QString& why) {
        kv::ui::MsgBox(fieldName + why, kv::ui::vbExclamation);
        if (focusOn) focusOn->setFocus();
        return false;
    };
    static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = number.match(t);
    // "+", "." and "" are refused because both digit groups are empty; "5." and ".5" pass.
    if (t.isEmpty() || !m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return refuse(QStringLiteral("必须是数值。"));
    // "-0" and "-0.0" pass even with positiveOnly, since their value is 0.
    if (positiveOnly && m.captured(1) == QStringLiteral("-") && t.toDouble() != 0)
        return refuse(QStringLiteral("不能为负数。"));
    // A zero fraction counts as whole, so "3.00" passes and "3.5" is refused.
    if (!allowDecimals && !m.captured(3).isEmpty() && m.captured(3).toLongLong() != 0)
        return refuse(QStringLiteral("必须是整数。"));
    QString whole = m.captured(2);
    while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
    // maxDigits of 0 or less sets no limit.
    if (maxDigits > 0 && whole.size() > maxDigits)
        return refuse(QStringLiteral("的整数部分不能超过%1位。").arg(maxDigits));
    return true;
}

bool CommFun::StrIsValid(const QString& text, int maxBytes, QWidget* focusOn,
                         const QString& fieldName) const {
    const QString what = fieldName.isEmpty() ? QString() : fieldName;
    // A single quote is refused before the length is checked.
    if (text.contains(u'\'')) {
        kv::ui::MsgBox(QStringLiteral("%1所输入内容含有非法字符(')。").arg(what), kv::ui::vbExclamation);
        if (focusOn) focusOn->setFocus();
        return false;
    }
    return StrLenIsValid(text, maxBytes, focusOn, fieldName);
}

bool CommFun::StrLenIsValid(const QString& text, int maxBytes, QWidget* focusOn, const QString& fieldName) const {
    // The limit is in GBK bytes, and the message gives half of it as Chinese characters: 10 reads
    // "10个字符或5个汉字". maxBytes of 0 or less sets no limit.
    if (maxBytes > 0 && kv::gbkLength(text) > maxBytes) {
        kv::ui::MsgBox(QStringLiteral("%1所输入内容不能超过%2个字符或%3个汉字。")
                           .arg(fieldName, QString::number(maxBytes), QString::number(maxBytes / 2)),
                       kv::ui::vbExclamation);
        if (focusOn) focusOn->setFocus();
        return false;
    }
    return true;
}

void CommFun::PressKey(int key) const {
    QWidget* w = QApplication::focusWidget();
    if (!w) return;
    // Key codes 9 and 13 map to Tab and Return; any other code is passed on as a Qt key unchanged.
    const int qtKey = key == 9 ? Qt::Key_Tab : key == 13 ? Qt::Key_Return : key;
    if (qtKey == Qt::Key_Tab) {
        // Move on as Tab does, without sending a key the control could eat.
        QWidget* next = w->nextInFocusChain();
        // A control that hands its focus on (a date box's text) is no stop.
        while (next && next != w &&
               (!(next->focusPolicy() & Qt::TabFocus) || next->focusProxy() || !next->isVisible() ||
                !next->isEnabled()))
            next = next->nextInFocusChain();
        // If the walk comes back to w, no other widget can take focus and focus stays where it is.
        if (next && next != w) next->setFocus(Qt::TabFocusReason);
        return;
    }
    // Any other key is sent as a single key press to the focused widget.
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Always false; the flag is ignored.
bool CommFun::OpenIme(bool) const {
    return false;
}

// ---------------------------------------------------------------------------
void Control::TxtSelAll(QLineEdit* edit) const {
    if (edit) edit->selectAll();
}

void Control::CboSetHeight(QComboBox* combo, int visibleItems) const {
    // A count of 0 or less falls back to 20 visible items.
    if (combo) combo->setMaxVisibleItems(visibleItems > 0 ? visibleItems : 20);
}

bool Control::CboSetIndex(QComboBox* combo, const QString& text) const {
    if (!combo) return false;
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        // An item matches on its whole text or on the part before its first "-", so "01" finds
        // "01-内科". The first match wins.
        if (item == text || item.section(u'-', 0, 0) == text) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool Control::CboSetIndex(QComboBox* combo, int index) const {
    // -1 is accepted and leaves the combo with no current item.
    if (!combo || index < -1 || index >= combo->count()) return false;
    combo->setCurrentIndex(index);
    return true;
}

void Control::MshSetColWidth(QTableView* grid, QWidget*) const {
    if (grid) grid->resizeColumnsToContents();
}

// layout is "header,width,align,flag;…". All existing columns are replaced by these, and widths in
// twips become pixels at 15 per pixel, rounded: 1500 gives (1500+7)/15 = 100.
void Control::LvwSelectColumns(QTreeView* list, const QString& layout, bool) const {
    if (!list || !list->model()) return;
    QAbstractItemModel* model = list->model();
    const QStringList columns = layout.split(u';', Qt::SkipEmptyParts);
    if (model->columnCount() > 0) model->removeColumns(0, model->columnCount());
    model->insertColumns(0, int(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        const QStringList parts = columns.at(c).split(u',');
        model->setHeaderData(c, Qt::Horizontal, parts.value(0));
        // The two flags: the column's alignment (0 left, 1 right, 2 centre)
        // and a second flag kept as given.
        const int align = parts.value(2).toInt();
        model->setHeaderData(c, Qt::Horizontal,
                             int(align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft) |
                                 Qt::AlignVCenter,
                             Qt::TextAlignmentRole);
        // UserRole keeps every field from the third on, so LvwColumnSpec writes the flags back
        // unchanged.
        model->setHeaderData(c, Qt::Horizontal, parts.mid(2).join(u','), Qt::UserRole);
        const int twips = parts.value(1).toInt();
        // A width of 0 or missing leaves the section at its current size.
        if (twips > 0) list->header()->resizeSection(c, (twips + 7) / 15);
    }
}

// Writes the format LvwSelectColumns reads, with pixels back in twips: a 100-pixel "姓名" column
// without flags gives "姓名,1500,0,0".
QString Control::LvwColumnSpec(QTreeView* list) const {
    if (!list || !list->model()) return QString();
    QAbstractItemModel* model = list->model();
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c) {
        QString flags = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        if (flags.isEmpty()) flags = QStringLiteral("0,0");
        out << QStringLiteral("%1,%2,%3")
                   .arg(model->headerData(c, Qt::Horizontal).toString(),
                        QString::number(list->header()->sectionSize(c) * 15), flags);
    }
    return out.join(u';');
}

void Control::LvwSortColumn(QTreeView* list, int column) const {
    if (!list || !list->model() || column < 0 || column >= list->model()->columnCount()) return;
    QHeaderView* header = list->header();
    Qt::SortOrder order = Qt::AscendingOrder;
    // Clicking the column already sorted ascending sorts it descending; any other click sorts
    // ascending.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
        header->sortIndicatorOrder() == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    list->model()->sort(column, order);
    // Keeps the current row in view after the rows move.
    if (list->currentIndex().isValid()) list->scrollTo(list->currentIndex());
}

void Control::TxtCheckKeyPress(QLineEdit*, int& keyAscii, KeyMode mode) const {
    switch (mode) {
    case m文本式:
        // In text mode a quote keystroke is cancelled by setting keyAscii to 0; other modes leave
        // it as typed.
        if (keyAscii == '\'') keyAscii = 0;
        break;
    }
}

void Control::LvwSetColWidth(QTreeView* list) const {
    if (!list || !list->model()) return;
    for (int c = 0; c < list->model()->columnCount(); ++c) list->resizeColumnToContents(c);
}

// ---------------------------------------------------------------------------
void Database::ExecuteProcedure(const QString& callText, const QString& title) const {
    // The connection is fetched before tracing, so a missing connection traces nothing. The
    // closing entry is written only when the call returns; an exception leaves the call as the
    // latest trace entry.
    ConnectionPtr cn = connection();
    tTrace.add(QString(), title, callText);
    cn->executeProcedure(callText);
    tTrace.addClosing();
}

QDateTime Database::Currentdate() const {
    // Sysdate gives the database server's clock, not the workstation's.
    RecordsetPtr rs = connection()->openRecordset(QStringLiteral("Select Sysdate From Dual"));
    rs->moveFirst();
    return rs->value(0).toDate();
}

void Database::OpenRecordset(RecordsetPtr& rs, const QString& statement, const QString& title) const {
    ConnectionPtr cn = connection();
    // An open recordset passed in is closed before rs is replaced.
    if (rs && rs->isOpen()) rs->close();
    tTrace.add(QString(), title, statement);
    rs = cn->openRecordset(statement);
    tTrace.addClosing();
}

RecordsetPtr Database::OpenSQLRecord(const QString& statement, const QString& title,
                                     const std::vector<Variant>& values) const {
    ConnectionPtr cn = connection();
    // A loop opens a statement per row: the scan is the thread's last one,
    // the parameters are written over those of the last row, and the sink
    // keeps the values with the scan (the trace text is made when read).
    const ScanPtr& scan = scanStatement(statement);
    // One BoundStatement per thread, refilled by bindScanned on each call.
    thread_local BoundStatement b;
    bindScanned(*scan, values, {}, b);
    // The trace is written before the unbound check, so a statement refused there still appears in
    // the trace.
    tTrace.addBound(title, scan, values);
    // Any marker left without a value stops the call before the database is asked.
    if (b.unbound > 0)
        throw kv::Error(QStringLiteral("SQL语句的参数没有全部绑定。"), kv::err::Database,
                        QStringLiteral("clsDatabase"));
    RecordsetPtr rs = cn->openRecordset(b.sql, b.params);
    tTrace.addClosing();
    return rs;
}

namespace {

// Writes the new 最大号码 only when the row still holds the value read
// (another workstation may have numbered in between).
bool swapMaxNo(Connection& cn, int item, const Variant& old, const QString& next) {
    // Returns true only when exactly one row changed, i.e. no other writer changed 最大号码 since it
    // was read.
    std::vector<Parameter> ps;
    ps.push_back({QStringLiteral("PAR0"), ado::adVarChar, 20, Variant(next)});
    ps.push_back({QStringLiteral("PAR1"), ado::adVarNumeric, 30, Variant(item)});
    // A null or empty old value is matched with Is Null, since "=" never matches a null column.
    if (old.isNothing() || old.toText().isEmpty()) {
        return cn.execute(
                   QStringLiteral("Update 号码控制表 Set 最大号码=? Where 项目序号=? And 最大号码 Is Null"),
                   ps) == 1;
    }
    ps.push_back({QStringLiteral("PAR2"), ado::adVarChar, 20, Variant(old.toText())});
    return cn.execute(QStringLiteral("Update 号码控制表 Set 最大号码=? Where 项目序号=? And 最大号码=?"),
                      ps) == 1;
}

}  // namespace

// Reads the control row, computes the next number and writes it only if the row is unchanged,
// retrying for up to 50 rounds. An item without a control row yields a null Variant, and the
// second argument is ignored.
Variant Database::GetNextNO(int item, long) const {
    ConnectionPtr cn = connection();
    // A few rounds at most: each lost round means another workstation has
    // just handed out a number, so the next read sees it.
    for (int round = 0; round < 50; ++round) {
        RecordsetPtr ctl = cn->openRecordset(
            QStringLiteral("Select 最大号码,编号规则,Sysdate as Today From 号码控制表 Where 项目序号=?"),
            {{QStringLiteral("PAR0"), ado::adVarNumeric, 30, Variant(item)}});
        if (ctl->recordCount() == 0) return Variant::null();
        ctl->moveFirst();
        const Variant last = ctl->value(0);

        if (item == 1) {
            // Patient IDs: one above both the last one handed out and every ID
            // already filed, so an ID is never handed out twice.
            const long lastId = last.isNothing() ? 0 : long(vb::Val(last.toText()));
            RecordsetPtr mx =
                cn->openRecordset(QStringLiteral("Select Nvl(Max(病人ID),0) as 病人ID From 病人信息"));
            mx->moveFirst();
            const long filed = mx->value(0).isNothing() ? 0 : long(mx->value(0).toLong());
            // E.g. last handed out 120 and the highest filed 病人ID 125 give 126.
            const long next = std::max(lastId, filed) + 1;
            if (swapMaxNo(*cn, item, last, QString::number(next))) return Variant(next);
            continue;
        }

        // Document numbers: two-digit year, then a six-digit yearly counter
        // or (daily rule) the day of the year and a three-digit counter.
        const QDateTime today = ctl->value(2).toDate();
        // Rule 1 means daily numbering; null or any other rule means yearly.
        const bool daily = !ctl->value(1).isNothing() && ctl->value(1).toLong() == 1;
        const QString yy = today.toString(QStringLiteral("yy"));
        const QString prefix =
            daily ? yy + QStringLiteral("%1").arg(today.date().dayOfYear(), 3, 10, QChar(u'0')) : yy;
        // The whole number is always 8 characters: a yearly prefix "YY" leaves a 6-digit counter,
        // and a daily prefix "YY" plus a day such as 045 leaves 3 digits.
        const int width = 8 - int(prefix.size());
        const QString lastText = last.isNothing() ? QString() : last.toText();
        long counter = 0;
        // A last number of another length or with another year or day prefix restarts the counter,
        // so the first yearly number is "YY000001".
        if (lastText.size() == 8 && lastText.startsWith(prefix)) {
            bool ok = false;
            counter = lastText.mid(prefix.size()).toLong(&ok);
            if (!ok) counter = 0;
        }
        long limit = 1;
        for (int i = 0; i < width; ++i) limit *= 10;
        // The counter cannot reach 10^width: under the daily rule, 999 numbers per day at most.
        if (counter + 1 >= limit)
            throw kv::Error(QStringLiteral("编号项目%1的号码已用完。").arg(item), kv::err::Overflow,
                            QStringLiteral("clsDatabase"));
        const QString next = prefix + QStringLiteral("%1").arg(counter + 1, width, 10, QChar(u'0'));
        if (swapMaxNo(*cn, item, last, next)) return Variant(next);
    }
    // Fifty lost rounds in a row end in a Database error rather than a duplicate number.
    throw kv::Error(QStringLiteral("编号项目%1暂时无法取得新号码，请稍后再试。").arg(item), kv::err::Database,
                    QStringLiteral("clsDatabase"));
}

long Database::GetNextId(const QString& table) const {
    requireIdentifier(table);
    // Nvl makes an empty table start at 1.
    RecordsetPtr rs =
        connection()->openRecordset(QStringLiteral("Select Nvl(Max(ID),0)+1 From %1").arg(table));
    rs->moveFirst();
    return long(rs->value(0).toLong());
}

QString Database::GetMax(const QString& table, const QString& column, int length,
                         const QString& condition) const {
    requireIdentifier(table);
    requireIdentifier(column);
    QString sql = QStringLiteral("Select Max(%1) From %2").arg(column, table);
    // The condition may come with its own leading "where" or without.
    QString where = condition.trimmed();
    // A leading "where" is stripped only as a whole word, so a condition starting "whereabouts=1"
    // is kept as written.
    if (where.startsWith(QLatin1String("where"), Qt::CaseInsensitive) &&
        (where.size() == 5 || where.at(5).isSpace()))
        where = where.mid(5).trimmed();
    if (!where.isEmpty()) sql += QStringLiteral(" Where ") + where;
    RecordsetPtr rs = connection()->openRecordset(sql);
    rs->moveFirst();
    const Variant v = rs->value(0);
    const QString last = v.isNothing() ? QString() : v.toText().trimmed();
    // Val of an empty or absent maximum is 0, so the first result is "1" padded to the requested
    // length.
    const qlonglong next = qlonglong(vb::Val(last)) + 1;
    // Without a length the previous width is kept: "00042" becomes "00043". The text is padded but
    // never cut, so with length 3, "999" becomes "1000".
    int width = length > 0 ? length : int(last.size());
    QString text = QString::number(next);
    if (text.size() < width) text = QString(width - text.size(), u'0') + text;
    return text;
}

QString Database::GetPara(const Variant& parameter, long, long, bool, const QString& defaultValue,
                          bool) const {
    ConnectionPtr cn = connection();
    RecordsetPtr rs;
    // A text parameter is looked up by 参数名, anything else by 参数号, with nothing read as 0. The
    // other arguments are ignored.
    if (parameter.isText()) {
        rs = cn->openRecordset(QStringLiteral("Select 参数值 From 系统参数表 Where 参数名=?"),
                               {{QStringLiteral("PAR0"), ado::adVarChar, 50, parameter}});
    } else {
        const double n = parameter.isNothing() ? 0.0 : parameter.toDouble();
        rs = cn->openRecordset(QStringLiteral("Select 参数值 From 系统参数表 Where 参数号=?"),
                               {{QStringLiteral("PAR0"), ado::adVarNumeric, 30, Variant(n)}});
    }
    if (rs->recordCount() == 0) return defaultValue;
    rs->moveFirst();
    const Variant v = rs->value(0);
    // A missing row and a null or empty value both give defaultValue.
    if (v.isNothing() || v.toText().isEmpty()) return defaultValue;
    return v.toText();
}


// ---------------------------------------------------------------------------
ComLib::ComLib() : kvDatabase(std::make_shared<Database>()), kvCommFun(std::make_shared<CommFun>()) {}

// Sets only the calling thread's fallback connection.
void ComLib::initCommon(ConnectionPtr& cn) {
    setConnection(cn);
}

// Lets the host record a statement it runs itself; the overload without arguments closes it.
void ComLib::SQLTest(const QString& product, const QString& title, const QString& statement) {
    tTrace.add(product, title, statement);
}

void ComLib::SQLTest() {
    tTrace.addClosing();
}

int ComLib::ErrCenter() {
    // With no error recorded, the policy is asked about a generic "未知错误" error.
    const kv::Error e = tCurrentError.value_or(kv::Error(QStringLiteral("未知错误")));
    // Whatever its policy answers, the question waits on the operator: the
    // unit that failed is rolled back before it is asked.
    writeTransactions::expectNone("ErrCenter", e.description());
    // The policy's answer is returned as is; the default gives 1 for Retry and 0 for Cancel.
    return tPolicy ? tPolicy(e) : defaultErrPolicy(e);
}

void ComLib::SaveErrLog() {
    // Nothing is written unless an error is recorded.
    if (!tCurrentError) return;
    // The log can carry a 个人编号: its folder and file are the owner's only.
    const QString folder = errLogFolder();
    // Permissions are set only when this call creates the folder; an existing folder keeps its
    // own.
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile f(errLogFile());
    const bool isNew = !f.exists();
    // A log that cannot be opened is skipped without an error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    if (isNew) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString description = tCurrentError->description();
    // Line breaks are flattened so each error stays on one tab-separated line: time, number,
    // source, description.
    description.replace(u'\n', u' ').replace(u'\r', u' ');
    QTextStream out(&f);
    out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t'
        << tCurrentError->number() << '\t' << tCurrentError->source() << '\t' << description << '\n';
}

QString ComLib::GetPrivFunc(long system, long module) {
    ConnectionPtr cn = connection();
    // The user name is compared case-insensitively; no row or a null 权限 gives an empty string.
    RecordsetPtr rs = cn->openRecordset(
        QStringLiteral("Select 权限 From %1 Where Upper(用户名)=Upper(?) And 系统=? And 模块=?")
            .arg(QString::fromUtf8(kPrivilegeTable)),
        {{QStringLiteral("PAR0"), ado::adVarChar, 30, Variant(cn->user())},
         {QStringLiteral("PAR1"), ado::adVarNumeric, 30, Variant(system)},
         {QStringLiteral("PAR2"), ado::adVarNumeric, 30, Variant(module)}});
    if (rs->recordCount() == 0) return QString();
    rs->moveFirst();
    const Variant v = rs->value(0);
    return v.isNothing() ? QString() : v.toText();
}

QString ComLib::GetUnitName() {
    // Reads the system parameter 单位名称 by name; an empty string when it is absent.
    return kvDatabase->GetPara(Variant(QStringLiteral("单位名称")), 0, 0, false, QString(), false);
}

QString winStateSection(const QString& product, const QString& caption) {
    // Slashes are replaced so product and caption each stay one key level, and an empty part
    // becomes "_"; e.g. "门诊/收费" with an empty caption gives 公共模块\窗体状态\门诊_收费\_.
    auto clean = [](QString s) {
        s.replace(u'\\', u'_').replace(u'/', u'_');
        return s.isEmpty() ? QStringLiteral("_") : s;
    };
    return QStringLiteral("公共模块\\窗体状态\\") + clean(product) + u'\\' + clean(caption);
}

namespace {
QString windowName(QWidget* w, const QString& caption) {
    // Caption first, then objectName, then the class name, so an unnamed window still gets a
    // stable section.
    if (!caption.isEmpty()) return caption;
    if (!w->objectName().isEmpty()) return w->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}
}  // namespace

namespace {
// Lists whose columns the window state keeps: those whose Tag property is
// "可变化的" (the list's details view is the list itself or its first tree).
std::vector<std::pair<QString, QTreeView*>> variableLists(QWidget* window) {
    std::vector<std::pair<QString, QTreeView*>> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The objectName is required because it names the stored key "列_<name>".
        if (w->property("Tag").toString() != QStringLiteral("可变化的") || w->objectName().isEmpty()) continue;
        auto* tree = qobject_cast<QTreeView*>(w);
        // A container tagged this way uses its first QTreeView descendant.
        if (!tree) tree = w->findChild<QTreeView*>();
        if (tree) out.emplace_back(w->objectName(), tree);
    }
    return out;
}
}  // namespace

void ComLib::RestoreWinState(QWidget* window, const QString& product, const QString& caption) {
    if (!window) return;
    const QString section = winStateSection(product, windowName(window, caption));
    Control control;
    for (const auto& [name, tree] : variableLists(window)) {
        const QString columns = kv::registry::GetSetting(kApp, section, QStringLiteral("列_") + name);
        // Column layouts are applied even when no window position has been saved.
        if (!columns.isEmpty()) control.LvwSelectColumns(tree, columns, true);
    }
    const QString saved = kv::registry::GetSetting(kApp, section, QStringLiteral("位置"));
    if (saved.isEmpty()) return;
    // The geometry is stored as base64 text, the form SaveWinState writes.
    window->restoreGeometry(QByteArray::fromBase64(saved.toLatin1()));
}

void ComLib::SaveWinState(QWidget* window, const QString& product, const QString& caption) {
    if (!window) return;
    const QString section = winStateSection(product, windowName(window, caption));
    Control control;
    for (const auto& [name, tree] : variableLists(window))
        kv::registry::SaveSetting(kApp, section, QStringLiteral("列_") + name, control.LvwColumnSpec(tree));
    kv::registry::SaveSetting(kApp, section, QStringLiteral("位置"),
                              QString::fromLatin1(window->saveGeometry().toBase64()));
}

void ComLib::PressKey(int key) {
    kvCommFun->PressKey(key);
}

void ComLib::ShowHelp(const QString&, long, const QString&, int) {
    // The help arguments are ignored; only a notice is shown.
    kv::ui::MsgBox(QStringLiteral("帮助文件尚未安装。"), kv::ui::vbInformation);
}

void ComLib::ShowAbout(QWidget*, const QString& title, const QString& product, const QString& version) {
    kv::ui::MsgBox(QStringLiteral("%1\n%2 %3").arg(title, product, version), kv::ui::vbInformation, title);
}

// Both do nothing, and their argument is ignored.
void ComLib::kvHomePage(long) {}
void ComLib::kvMailTo(long) {}

}  // namespace kv::comlib
