#pragma once
// frm保险项目 ("医保项目管理"): the item matching window.  The hospital's
// charge items are browsed by class in the tree on the left; the grid on the
// right shows each item of the selected node with its match to an item of
// the insurance centre's catalogue for the window's insurance class, where
// the operator sets, changes or removes matches and saves them (each change
// is reported to the centre first).
//
// One window per host thread, modeless.  CodeMan opens it for the module
// numbers 1601 and 1603 through ShowForm.
//
// The window's procedures live in several files, one idea each:
//   frm保险项目.cpp        shell: opening, load, layout, menus, registry, unload
//   items_shellcmds.cpp    report menu, printed list, 上传新项目
//   items_tree.cpp         the class tree (FillTree)
//   items_query.cpp        the item and match query (FillSum)
//   items_grid.cpp         the match grid: layout, fill, sort, menu state
//   items_edit.cpp         match editing
//   items_save.cpp         saving matches and the centre upload
//   items_advance.cpp      the auxiliary codes: 编辑 menu and panel
#include "platform/ui/formbase.h"
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/core/recordset.h"
#include "platform/print/print_objects.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QTreeView;

namespace kv::billedit {
class BillEdit;
}  // namespace kv::billedit
namespace kv::ui {
class FlexGrid;
}  // namespace kv::ui

namespace kv::items {

class frm保险项目 : public ui::FormMainWindow {
    // No Q_OBJECT: moc takes no Chinese class names; the window has no
    // signals or slots of its own (everything is connected to lambdas).
public:
    static constexpr const char* kCaption = "医保项目管理";

    // Opens the window for class intInsure, owned by frmParent when given.
    static void ShowForm(QWidget* frmParent, std::int16_t intInsure);
    // The window of this thread, nullptr when it is not loaded.
    static frm保险项目* instance();

    // Places the progress bar inside panel 2 of the status bar.
    void setPg();
    // The tree's node click (the node is not used: the selected node loads).
    // Every move of the tree's highlight by the operator (mouse, arrows,
    // Home/End, type-ahead, Enter and Space) runs it.
    void tvwMain_S_NodeClick(QTreeWidgetItem* node);
    void FillSum(bool blnForce);
    // Highlights a node from code: no node click follows.
    void selectNode(QTreeWidgetItem* node);
    // The node whose items the grid holds (mstrKey), nullptr when none is.
    QTreeWidgetItem* loadedNode() const;
    // The node the tree highlights (its current node when selected),
    // nullptr when none is.
    QTreeWidgetItem* highlightedNode() const;
    // A refused move: the highlight goes back to the loaded node.
    void putBackLoadedNode();

    // --- controls ---
    QTreeWidget* tvwMain_S() const { return tvw_; }
    billedit::BillEdit* mshSum_S() const { return grid_; }
    QComboBox* cmb险类() const { return cmb_; }
    QPushButton* cmdSave() const { return cmdSave_; }
    QPushButton* cmdRestore() const { return cmdRestore_; }
    QWidget* picV() const { return picV_; }
    QTreeView* lvwAdvance() const { return lvwAdvance_; }
    QProgressBar* pg() const { return pg_; }
    QLabel* statusPanel(int index) const;  // 1 to 4
    QAction* action(const QString& objectName) const;
    QMenu* menu(const QString& objectName) const;
    QToolBar* tbrThis() const { return tbr_; }
    QWidget* cbrThis() const { return cbr_; }

    // --- window state ---
    std::int16_t mint险类() const { return mint险类_; }
    const QString& mstrPrivs() const { return mstrPrivs_; }
    const QString& mstrKey() const { return mstrKey_; }
    bool mblnVersion10() const { return mblnVersion10_; }
    int mlngSortCol() const { return mlngSortCol_; }
    bool mblnSortDesc() const { return mblnSortDesc_; }

    // --- procedures reachable for tests ---
    void SetFormLayout(int topOffset);
    void PrintList(int mode);
    // The print object of the printed list: title, rows and the grid.
    print::kvPrint1Grd printObject() const;
    void upPp();
    void splitterDrag(int pressX, int moveX);
    void headerSort(int col);
    void cellEntered(int row, int col);
    void bigClassListOnCell();
    void MarkRowEdit();
    void Get医保项目信息();
    void cmdSave_Click();
    void cmdRestore_Click();
    void FillGrid(RecordsetPtr rs, long lngKeepID);
    void ClearGrid();
    // auxiliary codes (items_advance.cpp)
    void Check扩展类别();
    void Show扩展编码();
    void mnuEditAdvance_Click();
    void mnuEditDelete_Click();
    void mnuEditDelete_All_Click();

    ~frm保险项目() override;

protected:
    // Not while the list holds unsaved edits; every close saves the view and placement.
    bool canClose() override;
    void closing() override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frm保险项目(QWidget* parent);
    void buildControls();
    void buildMenus();
    void wireGrid();
    void load();
    void activate();
    bool has(const char* priv) const;
    QAction* addAction(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {});

    // shell commands
    void buildReportMenu();
    void toggleToolButtons();
    void toggleToolText();
    void toggleStatusBar();
    void findCommand();

    // tree
    void FillTree();
    // grid
    void InitGrid();
    void SetEditColumn();
    void SetMenuState();
    void Fill医保大类();
    // editing
    void gridKeyDownCancel(int keyCode, int shift, bool& cancel);
    void gridKeyDown(int keyCode, int shift);
    void gridCellButton();
    void gridListChosen(bool byEnter);
    void gridRowDelete(int row, bool& cancel);
    bool storedMatch(int row);
    // save: whether the row's stored match is as the grid shows it
    // (inside the save's transaction), and a refused row shown as stored.
    bool storedAsShown(int row);
    // Inside a unit, locking what it reads: "" when the window's class is
    // still the one its load listed (another desk may have deleted it, or
    // made another under its number), otherwise the refusal naming it.
    QString classNotAsRead();
    void reloadMatch(int row);
    // An item's stored match as compared: every field the save writes;
    // all empty when there is none.
    struct StoredMatch {
        QString code, classId, insured, name, note;
        bool operator==(const StoredMatch&) const = default;
    };
    // The item's match as stored now (locking it inside a unit), and as
    // the window last read it (the load, or a refusal or store since).
    StoredMatch readStored(long item, bool locking);
    StoredMatch asRead(long item);
    // A load: what it read (none when the grid was emptied).
    void forgetRead(RecordsetPtr rows);
    // Whether some row carries a mark for the save.
    bool anyRowMarked() const;
    void gridEditNotify();
    void gridCellChange();
    bool loadRows();  // the query and fill of FillSum; false when given up
    int currentClass() const;  // item data of the selected class
    long currentItemID() const;  // charge item of the grid's current row

    // controls
    QWidget* cbr_ = nullptr;
    QToolBar* tbr_ = nullptr;
    QComboBox* cmb_ = nullptr;
    QLabel* lblClass_ = nullptr;
    QTreeWidget* tvw_ = nullptr;
    QWidget* picV_ = nullptr;
    billedit::BillEdit* grid_ = nullptr;
    QTreeView* lvwAdvance_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdRestore_ = nullptr;
    QStatusBar* stb_ = nullptr;
    QLabel* panels_[4] = {};
    QProgressBar* pg_ = nullptr;
    QMenu* menRp_ = nullptr;
    QList<QAction*> reportItems_;

    // window state
    std::int16_t mint险类_ = 0;
    QString mstrPrivs_;
    bool mbln设置审批_ = false;
    bool mblnVersion10_ = false;
    QString mstrKey_;
    bool mbln显示零价格_ = false;
    bool mblnFirstActivate_ = true;
    bool activating_ = false;  // the activation's tree and list load run
    int msngSplitX_ = 0;
    int mlngSortCol_ = 0;
    bool mblnSortDesc_ = false;
    bool loaded_ = false;
    bool nodeByCode_ = false;  // the highlight is being moved by code
    bool puttingBack_ = false;  // a refused move's input is still being handled
    // What the last load read, and each item's match as the window read it
    // (indexed from those rows once a save needs it; an item read again
    // since keeps what was read then).
    RecordsetPtr readRows_;
    std::unordered_map<long, StoredMatch> read_;
    bool readIndexed_ = false;

    friend class ItemsWindowAccess;
};

}  // namespace kv::items
