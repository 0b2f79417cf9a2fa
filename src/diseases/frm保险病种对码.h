#pragma once
// frm保险病种对码, "保险病种对码": the hospital's diseases beside the insurance
// diseases they are (or can be) matched to.  Three reads fill the grid,
// automatic matching marks the rows whose code and name an insurance disease
// carries, a row's match is set or removed by hand, and the save writes the
// marked rows with their change log.  Every read, lookup and write works on
// the class the catalogue window was opened for.
#include "platform/ui/formbase.h"
#include <QAbstractButton>
#include <QStringList>
#include <QPointer>
#include <functional>

#include "platform/core/recordset.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/workinprogress.h"
#include "shared/trace/callclaims.h"
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv::ui {
class CellEditor;
}

namespace kv::diseases {

// The grid's columns, found by key.
namespace matchcol {
constexpr int 医保更新ID = 1, 操作 = 2, 疾病ID = 3, 疾病编码 = 4, 疾病名称 = 5, 医保ID = 6, 医保编码 = 7, 医保名称 = 8;
constexpr int count = 9;
}  // namespace matchcol

// The change upload's reading of the log entries of a class and operation
// ('INSERT' or 'DELETE'), in date order; with `diseases` above 0, the
// entries of the hospital diseases bound as [1] to [diseases] only.
QString changeLogQuery(const QString& operation, int klass, int diseases = 0);
// "37.50 %": row of rows in hundredths, half away from zero.
QString matchPercent(int row, int rows);
// Where a column dragged from position col to position may go, the key
// column 疾病ID standing at idPosition: -1 when the column is 疾病ID itself,
// col (it stays) when the target is at or left of 疾病ID, else position.
int allowedColumnPosition(int col, int position, int idPosition);

class frm保险病种对码 : public ui::FormDialog {
public:
    // Shows the window modally over owner for the class.
    static void ShowMe(QWidget* owner, int 险类);

    frm保险病种对码(QWidget* owner, int 险类);

    ui::FlexGrid* vsfDisease() const { return vsfDisease_; }
    QPushButton* button(const char* name) const;
    QLabel* label(const char* name) const;
    QLineEdit* txtFind() const { return txtFind_; }

    // The three reads: all diseases, code or name differs, unmatched.
    void readAll();
    void readContrast();
    void readNotCode();
    void autoMatch();
    void stop() { mblnStop_ = true; }
    void save();
    // The find box's Enter: the next row whose code or name holds the text.
    void findNext();
    // A new text of a row's 医保编码 cell (the cell editor's end): the
    // selector over the insurance diseases holding it; "" removes the match.
    void editMatch(int row, const QString& text);
    // The cell's "..." button: the selector over every insurance disease.
    void chooseMatch(int row);
    // The change upload (修改上传) and the whole-catalogue upload (全部上传).
    void uploadChanges();
    void uploadCatalogue();
    // s with every blank-separated token of ss removed.
    static QString rep(const QString& s, const QString& ss);

    // Sorts by a column keeping the current row.
    void sortBy(int col, int order);

    // The in-cell editor of the 医保编码 column: a line edit over the current
    // cell with its "..." button.  Enter and every other way out (a click
    // elsewhere, Tab, the wheel, a scroll, a read) commit the edit into its
    // cell (editMatch); Esc abandons it; the button abandons what was typed
    // and opens chooseMatch for that cell.
    // Editing starts only in 医保编码 of a data row; false elsewhere.
    bool beginEdit(const QString& text);
    QLineEdit* txtCell() const { return txtCell_; }
    QToolButton* cmdCell() const { return cmdCell_; }

    // A log entry the change upload read: what it sends, and removes once sent.
    struct ChangeEntry {
        QString diseaseId, insuredId, logged, block;
    };

    // What each change-upload batch reads again in the unit that claims the
    // class: its own entries (always, but for the benchmarks' baselines:
    // the whole log of the class and operation, as earlier builds read it,
    // or nothing, sending the batch as first read).  Per thread.
    enum class BatchReread { OwnEntries, WholeLog, None };
    static void setBatchReread(BatchReread how);

    // Called once per row of the long loops, before the row (tests stop there).
    void setRowHook(std::function<void(int row)> hook) { rowHook_ = std::move(hook); }
    int 险类() const { return 险类_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void read(const QString& sql);
    void fillUpdateIds();
    // A loop's start and end: the work that holds the window (its stop
    // button live) and the running look.
    void setWorking(bool working);
    // The running look alone: 终止 in place of 关闭, the work buttons off.
    void showRunning(bool running);
    void setAllEnabled(bool on);
    // The loop's stop test: true to end the loop.
    // `beforeQuestion` runs just before the question is shown.
    bool stopAsked(const QString& question, const std::function<void()>& beforeQuestion = {});
    void progress(int row, int rows);
    void showProgress();
    void endProgress();
    // One step of a running loop under the error convention: the window
    // looks idle while the error centre asks, and a repeated step runs with
    // the running look again (the work holds the window throughout).  False
    // when the error centre gave up.
    // `beforeAsk`: what to let go before the error centre asks (a claim).
    bool runStep(const std::function<void()>& step, const std::function<void()>& beforeAsk = {});
    // The selector over mstrSQL_ ("[1]" the search text) under the current cell.
    RecordsetPtr selectInsured(const QString& search);
    void applyChoice(int row, const RecordsetPtr& chosen);
    void markRow(int row);
    // For each data row (index = row), the row whose mark decides its
    // hospital disease in a save: its last row with a chosen match, else its
    // first marked row (0 for unmarked diseases).
    std::vector<int> decidingRows() const;
    // The marked rows whose chosen insurance disease is gone, checked in a
    // transaction that locks what it reads; nothing when the error centre
    // gave up.
    std::optional<std::vector<int>> rowsOfDeletedInsured();
    // Says why the rows were refused (`said`) and shows them unmarked, as
    // stored now.
    void refuseRows(const std::vector<int>& rows, const QStringList& said);
    // "医保病种[<code>]已被其他操作员删除…" for each insurance disease the rows chose.
    QStringList deletedInsuredTexts(const std::vector<int>& rows) const;
    // How a step of the change upload leaves the run: going on, stopped by
    // the operator, or ended refused or given up.
    enum class Run { On, Stopped, Failed };
    // One phase of the change upload.
    Run uploadPhase(const QString& operation, long& total);
    // Sends the entries of a batch the log still holds and, once the service
    // took them, removes them from the log.
    Run sendBatch(const QString& operation, const std::vector<ChangeEntry>& read, long& total);
    // The progress strip as at load: no percentage, no bar.
    void clearProgress();
    // The entries of `read` the log still holds (the same disease,
    // insurance disease and date), as they read now.
    std::vector<ChangeEntry> stillLogged(const QString& operation, const std::vector<ChangeEntry>& read);
    // Closes the open change-upload batches whose entries the log no longer
    // holds.
    void closeSettledBatches();
    // What the change upload claims while a batch's call stands: the class.
    callclaims::Object classClaim() const;
    void endEdit(bool commit);
    void guardColumns();
    void columnMoved(int section, int from, int to);
    void headerClicked();

    int 险类_;
    // Found once when the window is built: loops set them without looking
    // them up by name.
    std::vector<QPushButton*> workButtons_;
    QPushButton* cmdClose_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    bool runningShown_ = false;  // the running look is on
    bool mblnStop_ = false;
    std::optional<ui::WorkInProgress> work_;
    RecordsetPtr mrsData_;
    QString mstrSQL_;
    int mlngRow_ = 0;
    std::function<void(int)> rowHook_;
    ui::EventPump pump_;
    // The match editor's binding to its cell; a button of this window
    // pressed while it is open acts after the edit is committed.
    ui::CellEditor* cell_ = nullptr;
    bool headerDragged_ = false;
    bool reverting_ = false;
    int sortCol_ = -1;
    qint64 shownHundredths_ = -1;
    int progressRow_ = 0;   // the row reached; the label catches up when seen
    int progressRows_ = 0;  // 0: no loop under way
    QString shownPercent_;
    int sortOrder_ = 0;

    ui::FlexGrid* vsfDisease_ = nullptr;
    QWidget* picBut_ = nullptr;
    QLineEdit* txtFind_ = nullptr;
    QLineEdit* txtCell_ = nullptr;
    QToolButton* cmdCell_ = nullptr;
    QLabel* Label1_ = nullptr;
    QLabel* labUp_ = nullptr;
    QLabel* LabDel_ = nullptr;
    QLabel* pbrBar_ = nullptr;
    QLabel* labBar_ = nullptr;
    QLabel* LabStatus_ = nullptr;
};

}  // namespace kv::diseases
