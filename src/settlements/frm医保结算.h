#pragma once
// frm医保结算: the settlement records window "医保结算管理" (module 1605).
// It lists the outpatient charges (收费), inpatient checkouts (结算) and
// personal-account deposits (预交) settled under one insurance class over a
// period, shows the selected record's fee lines, grade breakdown and
// settlement methods, prints and exports the list, opens the fee-detail
// report and starts the correction of a settlement.  Modeless, one per
// thread; it only reads the database.
#include <QDateTime>
#include "platform/ui/formbase.h"
#include <QPointer>
#include <cstdint>
#include <map>

#include "platform/core/recordset.h"
#include "platform/print/print_objects.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QTabBar;
class QToolBar;

namespace kv::ui {
class FlexGrid;
}

namespace kv::settlements {

class frm医保结算 : public ui::FormMainWindow {
    // No Q_OBJECT: moc cannot read a class name outside ASCII; the window
    // connects lambdas and has no signals or slots of its own.
public:
    // Opens the window for a class; an open window is brought forward and
    // keeps its class list and records (the next load uses the new class).
    static void ShowForm(QWidget* frmParent, std::int16_t intInsure);
    // The open window of this thread, or null.
    static frm医保结算* instance();

    ~frm医保结算() override;

    // The first activation: today's period by the server clock, the 收费 list.
    void Form_Activate();
    // Tab switch to nature n (1 收费, 2 结算, 3 预交), as a click on its tab.
    void selectTab(int n);

    // The list and its details.
    void LoadRecords();
    void BindGrid(ui::FlexGrid* grid, const RecordsetPtr& rs);
    void SetRecordHead();
    void ResizeLayout(int sngHeight);
    void MakeRecordSQL(int int性质, const QString& strBegin, const QString& strEnd);
    void LoadDetail();
    void Load预交(long lng结帐ID);
    void InitDetailGrids();
    void SetMenuState();

    // Header-click sorting of the list by a column.
    void headerClick(int col);
    // Moves a splitter by a drag of that many twips; false when refused.
    bool dragSplitH(int dyTwips);
    bool dragSplitV(int dxTwips);

    // Commands.
    void find();
    void PrintList(int bytMode);
    // The print object of the list: title, appendix row and the list as shown.
    print::kvPrint1Grd listPrintObject();
    void detailReport();
    void batchReports();
    void BalanceRevise();

    // Window state and controls, for the tests and the host.
    int nature() const { return mint性质; }
    int insure() const { return mintInsure; }
    bool inert() const { return inert_; }
    QDateTime periodBegin() const { return mdat开始; }
    QDateTime periodEnd() const { return mdat结束; }
    QString cardFilter() const { return mstr医保号; }
    QString sortText() const { return mstr排序; }
    const RecordsetPtr& records() const { return mrs记录; }
    ui::FlexGrid* msh记录_S() const { return list_; }
    ui::FlexGrid* msh明细() const { return detail_; }
    ui::FlexGrid* msh分档() const { return grade_; }
    ui::FlexGrid* msh预交() const { return methods_; }
    QTabBar* tab性质() const { return tab_; }
    QComboBox* cmb险类() const { return cmb险类_; }
    QToolBar* tbrThis() const { return tbrThis_; }
    QWidget* cbr() const { return cbr_; }
    QStatusBar* stbThis() const { return stb_; }
    QFrame* picSplitH() const { return picSplitH_; }
    QFrame* picSplitV() const { return picSplitV_; }
    QMenu* mnuViewTool() const { return mnuViewTool_; }
    // A menu item by its name, or a toolbar button by its key.
    QAction* action(const QString& name) const;
    QString statusText() const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Every close saves the size and position.
    void closing() override;

private:
    // Whether settlement `id` still needs its correction (said when not).
    bool correctionWanted(long id);
    explicit frm医保结算(QWidget* parent);
    void buildMenus();
    void buildCoolBar();
    void buildBody();
    void Form_Load();
    void tabSwitch();
    void classChosen(int index);
    void toggleCoolBar();
    void toggleToolText();
    void toggleStatusBar();
    void relayout();
    void clearDetails();
    void resetMethods();
    void enterCell();
    long currentId() const;
    bool hasCentres() const;
    QAction* addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {});

    // State.
    std::int16_t mintInsure = 0;
    int mint性质 = -1;
    bool mblnFirst = true;
    bool inert_ = false;
    QDateTime mdat开始;
    QDateTime mdat结束;
    QString mstr医保号;
    QString mstr排序;
    RecordsetPtr mrs记录;
    std::map<QString, int> mcol中心;
    bool loading_ = false;  // a list load or binding is moving the current cell
    int splitStart_ = 0;    // pixels: the mouse position a drag started at

    // Controls.
    QWidget* body_ = nullptr;
    QWidget* cbr_ = nullptr;
    QToolBar* tbrThis_ = nullptr;
    QComboBox* cmb险类_ = nullptr;
    QTabBar* tab_ = nullptr;
    ui::FlexGrid* list_ = nullptr;
    ui::FlexGrid* methods_ = nullptr;
    ui::FlexGrid* detail_ = nullptr;
    ui::FlexGrid* grade_ = nullptr;
    QFrame* picSplitH_ = nullptr;
    QFrame* picSplitV_ = nullptr;
    QStatusBar* stb_ = nullptr;
    QLabel* panels_[4] = {};
    QMenu* mnuViewTool_ = nullptr;
};

// The window's fixed texts.
inline constexpr char kRecordsCaption[] = "医保结算管理";
inline constexpr char kRecordsNoClass[] = "没有可用保险类别，不能使用本功能。";

}  // namespace kv::settlements
