#pragma once
// frm医保类别 ("保险类别设置"): one insurance class with its centres, its
// run-time parameters, the age bands of its insured groups and its payment
// fee bands, with the commands that maintain them.  Modeless; one window per
// host thread.
#include "platform/ui/formbase.h"
#include <QFrame>
#include <QMap>
#include <QPointer>
#include <functional>
#include <vector>

#include "grid.h"
#include "platform/print/print_objects.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace kv::ui {
class ListView;
}

namespace kv::classes {

using ui::ListView;
class Splitter;

class frm医保类别 : public ui::FormMainWindow {
    // No meta-object: moc takes ASCII class names only.
public:
    // Opens the window for class `intInsure` (modeless, owned by frmParent
    // unless it is already shown).
    static void ShowForm(QWidget* frmParent, int intInsure);
    // The loaded window of this thread, or nullptr.
    static frm医保类别* instance();

    ~frm医保类别() override;

    // Run-time parameters of the chosen class and centre.
    void Fill参数();

    // Procedures the commands and the editors call.
    void Fill类别();
    void ItemClick(int index);  // the class selection step
    void FillDetail();
    void Fill分段();
    void SetGridTitle(int lngRow, const QString& strText, bool blnTitle, long lngRowData);
    void layoutWindow();  // the Resize handler's layout step
    void SetMenu();

    // The class shown: its list index (-1 when none), its number (0 when
    // none) and the chosen centre's number (-1 when none is chosen).
    int selectedClassIndex() const;
    int selectedClass() const;
    int chosenCentre() const;

    // Controls, by their names.
    ListView* lvwKind_S() const { return lvwKind_S_; }
    QComboBox* cmb中心() const { return cmb中心_; }
    QLabel* lbl中心() const { return lbl中心_; }
    QLabel* lbl参数() const { return lbl参数_; }
    Grid* msh参数() const { return msh参数_; }
    Grid* msh分段() const { return msh分段_; }
    QToolBar* tbrThis() const { return tbrThis_; }
    QWidget* cbrThis() const { return cbrThis_; }
    QWidget* stbThis() const { return stbThis_; }
    QString statusText() const;
    Splitter* picSplitV() const { return picSplitV_; }
    Splitter* picSplitH() const { return picSplitH_; }
    // A menu item (or the pop-up xd, or a toolbar button by its key) by name.
    QAction* action(const QString& name) const;
    QAction* button(const QString& key) const;
    QMenu* menu(const QString& name) const;
    // mnuCenterYear(i), nullptr when the array has no such item.
    QAction* mnuCenterYear(int i) const;
    int mnuCenterYearUBound() const { return int(centerYear_.size()) - 1; }
    QAction* mnuCenterSplitYear() const { return centerSplitYear_; }

    QString mstrKey() const { return mstrKey_; }
    int mintInsure() const { return mintInsure_; }

    // Commands (menus, toolbar, double-clicks).
    void PrintGrids(int bytMode);
    void printSetup();
    // What PrintGrids hands to the print component.
    print::kvPrintGrds printObject() const;
    void editAdd();
    void editModify();
    void editDelete();
    void centerAdd();
    void centerModify();
    void centerDelete();
    void centerParameter();
    void centerSect();
    void centerYear(int index);
    void parameterAdd();
    void parameterModify();
    void parameterDelete();
    void viewIcon(int style);
    void viewToolButton();
    void viewToolText();
    void viewStatus();
    void viewCycle();
    void mshParameterDblClick();
    void mshBandDblClick();
    void helpTitle();
    void helpAbout();
    // The test client of the web service (F12 in the class list).
    void openTestClient();
    // Splitters: a drag by `delta` twips from where the button went down.
    void dragSplitV(int deltaTwips);
    void dragSplitH(int deltaTwips);

    // Where F12 opens the web-service test client (the tools subsystem
    // installs it); nothing is opened while none is installed.
    using TestClientOpener = std::function<void(QWidget* owner)>;
    static void setTestClientOpener(TestClientOpener opener);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Every close saves the size and position.
    void closing() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frm医保类别(QWidget* parent);
    void buildControls();
    void buildMenus();
    void buildToolbar();
    void InitGrids();
    void onLoad();
    void onActivate();
    void rebuildGroups(int classNumber);
    void centreClick();
    void columnClick(int column);

    ListView* lvwKind_S_ = nullptr;
    QComboBox* cmb中心_ = nullptr;
    QLabel* lbl中心_ = nullptr;
    QLabel* lbl参数_ = nullptr;
    Grid* msh参数_ = nullptr;
    Grid* msh分段_ = nullptr;
    QWidget* central_ = nullptr;
    QWidget* cbrThis_ = nullptr;
    QToolBar* tbrThis_ = nullptr;
    QWidget* stbThis_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;
    Splitter* picSplitV_ = nullptr;
    Splitter* picSplitH_ = nullptr;
    QMap<QString, QAction*> actions_;
    QMap<QString, QAction*> buttons_;
    QMap<QString, QMenu*> menus_;
    QMenu* mnuCenter_ = nullptr;
    std::vector<QAction*> centerYear_;
    QAction* centerSplitYear_ = nullptr;
    QAction* mnuCenterSect_ = nullptr;

    int mintInsure_ = 0;
    bool mblnFirst_ = true;
    bool activating_ = false;  // the first activation's list load runs
    QString mstrKey_;
    bool quietCombo_ = false;
};

// The splitter bars: a press remembers where the left button went down; a
// move with the button held asks the window to move the bar.
class Splitter : public QFrame {
    Q_OBJECT
public:
    Splitter(Qt::Orientation o, QWidget* parent);
    Qt::Orientation orientation() const { return o_; }
signals:
    void dragged(int deltaTwips);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    Qt::Orientation o_;
    int down_ = 0;
};

}  // namespace kv::classes
