#pragma once
// BillEdit: the host maker's bill-edit grid control (KV9BillEdit.BillEdit).
//
// A grid of text cells with a header row 0, a number kept with each row
// (RowData), per-column edit modes and one in-cell editor, drop-down list
// and cell button shared by all cells.  The inner grid (MsfObj) is the flex
// grid of the windows, which keeps every text, RowData and colour in its
// model and paints the visible rows only: no widget and no item object
// exists per cell.
//
// Notifications are signals, raised on the calling thread in this order:
//  - every key raises keyDownCancel (with a cancel flag); unless cancelled
//    the grid acts on the key; then it raises keyDown;
//  - on a text cell (mode 1) F2 or a typed character opens the editor (a
//    typed character replaces the text); Enter in the editor writes
//    EditText into the cell, closes the editor, raises editNotify and moves
//    to the next input column of the row, else to PrimaryCol of the next
//    row; Esc closes the editor without writing;  Enter with the editor
//    closed just moves on;
//  - the editor belongs to the cell it was opened over: Tab or Shift+Tab in
//    it, a click on another cell or the header, the cell button, the wheel
//    and the scroll bars commit it first as Enter does (keyDownCancel with
//    13, then the text written into that cell and editNotify); a cancelled
//    commit keeps the editor open there and the other action does not
//    happen;
//  - a click on another control of the window (its focus taken by the
//    mouse) commits the editor as Enter does; refused, the editor keeps the
//    focus.  A click on a button outside the grid is committed by the
//    window's ui::CommitBeforeClick before the button acts; the activation
//    going to another window or application leaves the editor open over
//    its cell (ui::CellEditor, the windows' one in-cell editor);
//  - Rows reshaping the grid commits the editor first; one whose cell the
//    new shape takes away closes;
//  - Tab and Shift+Tab move to the next or previous visible cell, row after
//    row; past the last cell (before the first) the focus leaves the grid;
//  - on a list cell (mode 3) a click, F2, Space or Alt+Down opens the list,
//    whose first entry is empty (ListIndex -1); a choice (click, or Enter in
//    the open list) raises listChosen without writing the cell; keys in the
//    open list raise listKeyDown after the grid has handled them;
//  - a click or Space on a check cell (mode -1) toggles "√" and raises
//    cellChange;
//  - Delete with the editor closed raises rowDeleteRequest; unless
//    cancelled the grid removes the row and raises stateNotify;
//  - the grid gaining focus raises stateNotify2;
//  - moving the current cell raises cellEntered(row, col);
//  - mouse moves and releases over the cells or the header raise mouseMoved
//    and mouseUp, with MouseRow/MouseCol set to the cell under the pointer.
// While Active is False the grid edits nothing (no editor, list, toggle,
// cell button or row removal), but the current cell still moves and every
// notification still comes.  While Redraw is False nothing is painted and
// no notification is raised.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <set>
#include <vector>

#include "platform/ui/flexgrid.h"

class QLineEdit;
class QListWidget;
class QToolButton;

namespace kv::ui {
class CellEditor;
}

namespace kv::billedit {

// ColEditMode values.
enum EditMode : int { ModeNone = 5, ModeText = 1, ModeList = 3, ModeCheck = -1, ModeShowOnly = 0 };

inline constexpr const char* kCheckMark = "√";

class BillEdit : public QWidget {
    Q_OBJECT
public:
    explicit BillEdit(QWidget* parent = nullptr);
    ~BillEdit() override;

    // --- shape and cells ---
    int Cols() const { return view_->Cols(); }
    void setCols(int cols);
    int Rows() const { return view_->Rows(); }
    void setRows(int rows);
    const QString& TextMatrix(int row, int col) const { return view_->TextMatrix(row, col); }
    void setTextMatrix(int row, int col, const QString& text) { view_->setTextMatrix(row, col, text); }
    long RowData(int row) const { return view_->RowData(row); }
    void setRowData(int row, long value) { view_->setRowData(row, value); }

    // --- current cell and the cell under the mouse ---
    int Row() const { return std::clamp(row_, 1, std::max(view_->Rows() - 1, 1)); }
    void setRow(int row);
    int Col() const { return col_; }
    void setCol(int col);
    int MouseRow() const { return mouseRow_; }
    int MouseCol() const { return mouseCol_; }

    // --- columns ---
    int ColWidth(int col) const;  // twips; 0 = hidden
    void setColWidth(int col, int twips);
    int ColAlignment(int col) const { return view_->ColAlignment(col); }
    void setColAlignment(int col, int code) { view_->setColAlignment(col, code); }
    int ColEditMode(int col) const;
    void setColEditMode(int col, int mode);
    int PrimaryCol() const { return primaryCol_; }
    void setPrimaryCol(int col) { primaryCol_ = col; }

    // --- switches ---
    bool Active() const { return active_; }
    void setActive(bool active);
    bool Redraw() const { return redraw_; }
    void setRedraw(bool redraw);
    // Display switches: the current row shown selected, a frame around the
    // current cell.  BorderStyle: 0 flat, 1 sunken.  AllowUserResizing:
    // whether the column captions can be dragged wider or narrower.
    bool ShowSelection() const { return showSelection_; }
    void setShowSelection(bool on);
    bool ShowFocusRect() const { return showFocusRect_; }
    void setShowFocusRect(bool on);
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int style);
    bool AllowUserResizing() const { return allowResizing_; }
    void setAllowUserResizing(bool on);

    // --- in-cell editor ---
    bool EditVisible() const { return editVisible_; }
    void setEditVisible(bool visible);
    QString EditText() const;
    void setEditText(const QString& text);
    // Opens the editor again on the current cell, keeping EditText.
    void ShowEdit();
    // Commits the open editor into the cell it was opened over as Enter does
    // (keyDownCancel with 13, the text written, editNotify), without moving;
    // false when the commit was cancelled and the editor stays open.
    bool CommitEdit() { return commitEditor(); }

    // --- drop-down list of the list columns ---
    void AddItem(const QString& text);
    void ClearList();
    int ListCount() const { return int(list_.size()); }
    QString List(int i) const;
    long ItemData(int i) const;
    void setItemData(int i, long value);
    int NewIndex() const { return newIndex_; }
    int ListIndex() const { return listIndex_; }
    void setListIndex(int i);
    QString ListText() const;
    bool listVisible() const;

    // Colours a row (a blue-green-red value); `only` clears the colour of
    // every other row first.
    void SetRowColor(int row, long vbColour, bool only);
    // The colour of a row, -1 when it has none.
    long RowColor(int row) const;

    // The inner flex grid.
    ui::FlexGrid* MsfObj() const { return view_; }
    // The editor's widgets (tests and screenshots).
    QLineEdit* editor() const { return editor_; }
    QListWidget* dropList() const { return dropList_; }
    QToolButton* cellButton() const { return cellButton_; }

signals:
    void stateNotify();
    void stateNotify2();
    void rowDeleteRequest(int row, bool& cancel);
    void cellEntered(int row, int col);
    void editNotify(long unused);
    void keyDownCancel(int keyCode, int shift, bool& cancel);
    void cellChange(long unused);
    void mouseMoved(int button, int shift, double x, double y);
    void mouseUp(int button, int shift, double x, double y);
    void cellButtonClick();
    void listKeyDown(int keyCode, int shift);
    void listChosen(long unused);
    void keyDown(int keyCode, int shift);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool notifying() const { return redraw_; }
    void gridKey(QKeyEvent* e);
    void editorKey(QKeyEvent* e);
    void listKey(QKeyEvent* e);
    void actOnGridKey(int code, int shift, const QString& typed);
    void openEditor(const QString& text, bool selectAll);
    void closeEditor();
    // Commits the open editor into its cell as Enter does; false when the
    // commit was cancelled (the editor stays open).  True when none is open.
    bool commitEditor();
    // Enter's commit itself: keyDownCancel with 13, then writeEditor unless
    // cancelled; false when the editor stays open.
    bool takeEditor();
    // Writes the editor's text into its cell, closes it, raises editNotify.
    void writeEditor();
    // Tab: the next (or previous) visible cell; false at the grid's end.
    bool tabMove(bool back);
    void tabKey(int shift);
    void openList();
    void closeList();
    void chooseListRow(int listRow);
    void toggleCheck();
    void requestRowDelete();
    void moveNext();
    void moveTo(int row, int col);
    void placeOverlays();
    void syncFromView();
    void paintRow(int row, int bgr);
    void mouseOver(QObject* watched, QMouseEvent* e, bool release);
    bool inputCol(int col) const;

    ui::FlexGrid* view_;
    QLineEdit* editor_;
    QToolButton* cellButton_;
    QListWidget* dropList_;

    std::vector<int> modes_;
    std::vector<int> widths_;
    int primaryCol_ = 0;
    int row_ = 1;
    int col_ = 0;
    int mouseRow_ = 0;
    int mouseCol_ = 0;
    bool active_ = true;
    bool redraw_ = true;
    bool editVisible_ = false;
    ui::CellEditor* cell_ = nullptr;  // the editor's binding to the cell it was opened over
    bool showSelection_ = true;
    std::set<int> coloured_;
    bool showFocusRect_ = true;
    int borderStyle_ = 1;
    bool allowResizing_ = true;
    bool syncing_ = false;

    QStringList list_;
    std::vector<long> itemData_;
    int newIndex_ = -1;
    int listIndex_ = -1;
};

}  // namespace kv::billedit
