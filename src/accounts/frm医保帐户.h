#pragma once
// frm医保帐户: the insured-account window of one insurance class (module
// 1604).  It lists the class's insured accounts, shows the selected
// patient's yearly figures and identity fields, and starts the account
// actions, the find dialog and the appearance dialogs.  Its state (class,
// filter, list, initialisation cache) lives per thread beyond the widget
// (accountstate.h); the widget itself is deleted when it closes.
#include "platform/ui/formbase.h"
#include <functional>
#include <QPointer>
#include <cstdint>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QStatusBar;

namespace kv::ui {
class FlexGrid;
}

namespace kv::accounts {

class frm医保帐户 : public ui::FormMainWindow {
    // No Q_OBJECT: moc cannot read a class name outside ASCII; the window
    // connects lambdas and has no signals or slots of its own.
public:
    // Opens the window for a class (an open one is brought to the front and
    // keeps its combo; later reloads use the new class).
    static void ShowForm(QWidget* frmParent, std::int16_t intInsure);
    // The open window of this thread, or null.
    static frm医保帐户* instance();
    // Who shows the SQL console for the hidden item 其他 (Ctrl+Shift+F12);
    // the console's own subsystem installs it.  Without one the item opens
    // nothing.
    using SqlConsoleOpener = std::function<void()>;
    static void setSqlConsoleOpener(SqlConsoleOpener opener);

    ~frm医保帐户() override;

    // The first activation's work (also run by the window's activation).
    void Form_Activate();
    // Reloads the list with the current filter; errors are shown.  Does
    // nothing in a window whose class could not be loaded.
    void refresh();
    // The list and the details (raise a failing statement).  A load asked
    // for while the list loads (an activation the load lets through) is
    // dropped.
    void Load帐户();
    void Fill帐户();
    void Fill年度信息();
    // Lays the controls out under a cool bar of that height (twips).
    void ResizeLayout(int sngHeight);
    // Moves the splitter by dx twips as a drag would; false when refused.
    bool dragSplitter(int dxTwips);
    // Enter in the inpatient-number box.
    void quickSearch();
    // A click on the account grid's heading (column) or a right click.
    void headingClick(int col);
    void contextMenuAt(const QPoint& globalPos);

    bool loaded() const { return loaded_; }
    int splitterLeft() const { return splitLeft_; }  // twips
    ui::FlexGrid* msh帐户_S() const { return grid_; }
    ui::FlexGrid* msh年度() const { return year_; }
    ui::FlexGrid* msh身份信息() const { return identity_; }
    QComboBox* cmb险类() const { return cmb险类_; }
    QLineEdit* Txt_查住院号() const { return txt查住院号_; }
    QLabel* lbl年度() const { return lbl年度_; }
    QFrame* picSplitV() const { return picSplitV_; }
    QWidget* picOther() const { return picOther_; }
    QWidget* cbr() const { return cbr_; }
    QToolBar* tbrThis() const { return tbrThis_; }
    QStatusBar* stbThis() const;
    QMenu* mnuEdit() const { return mnuEdit_; }
    QMenu* menRp() const { return menRp_; }
    QMenu* mnuViewTool() const { return mnuViewTool_; }
    // A menu item or toolbar button by its name (toolbar buttons by key).
    QAction* action(const QString& name) const;
    QString statusText() const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Every close saves the size and position.
    void closing() override;

private:
    explicit frm医保帐户(QWidget* parent);
    void buildMenus();
    void buildToolbar();
    void buildBody();
    void Form_Load();
    // Load帐户's work, run under the list's guard.
    void listAccounts();
    void buildReportItems();
    void setUpHeadings();
    void Init身份信息();
    void SetStatus();
    void setModifyEnabled(bool on);
    // 预览, 打印 and 输出到Excel, in the menu and on the toolbar.
    void setOutputEnabled(bool on);
    void toolbarClick(const QString& key);
    void toggleCoolBar();
    void toggleToolText();
    void toggleStatusBar();
    void chooseFields();
    void find();
    void verify();
    void revert();
    void appearance();
    void admission();
    void resizePane();
    void buildHiddenItems();
    // Reports, printing and help.
    void Print帐户(int bytMode);
    void openReport(QAction* item);
    void cardPrint();
    void voucherCheck();
    void connectOutput();
    long selectedPatient() const;
    QString selectedCell(int col) const;

    QAction* addItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {});

    bool loaded_ = false;
    QWidget* body_ = nullptr;
    QWidget* cbr_ = nullptr;
    QToolBar* tbrThis_ = nullptr;
    QComboBox* cmb险类_ = nullptr;
    QLineEdit* txt查住院号_ = nullptr;
    ui::FlexGrid* grid_ = nullptr;
    QFrame* picSplitV_ = nullptr;
    QWidget* picOther_ = nullptr;
    QLabel* lbl年度情况_ = nullptr;
    QLabel* lbl年度_ = nullptr;
    QLabel* lbl其它身份信息_ = nullptr;
    ui::FlexGrid* year_ = nullptr;
    ui::FlexGrid* identity_ = nullptr;
    QLabel* panels_[4] = {};
    QMenu* mnuFile_ = nullptr;
    QMenu* mnuEdit_ = nullptr;
    QMenu* menRp_ = nullptr;
    QMenu* mnuView_ = nullptr;
    QMenu* mnuViewTool_ = nullptr;
    QMenu* mnuHelp_ = nullptr;
    QAction* menRpAction_ = nullptr;
    bool opening_ = false;
    // The list loads, sorts or paints: no second load starts inside it.
    bool listing_ = false;
    int msngSplitX_ = 0;
    int splitLeft_ = 0;  // twips
};

// The messages and log labels of the window.
inline constexpr char kNoClass[] = "没有可用保险类别，不能使用本功能。";
inline constexpr char kLoadLog[] = "保险帐户Load错误 ：";
inline constexpr char kActivateLog[] = "保险帐户激活错误：";

}  // namespace kv::accounts
