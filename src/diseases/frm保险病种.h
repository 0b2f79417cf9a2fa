#pragma once
// frm保险病种, "医保病种管理": the insurance disease catalogue of one
// insurance class with the special items of the selected disease.  Opened
// through CodeMan 1606 (ShowForm); adds and modifies through the disease
// editor, finds through the find dialog, opens the matching window and the
// catalogue download, prints, previews and exports the disease list.
#include "platform/ui/formbase.h"
#include <QPointer>

#include "listimages.h"
#include "platform/print/print_objects.h"
#include "targets.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace kv::diseases {

class frm病种查找;

class frm保险病种 : public ui::FormMainWindow, public DiseaseListTarget, public DiseaseFindTarget {
public:
    // Keeps the class and shows the window modeless (owned by frmParent
    // unless it is already visible or frmParent is nothing).
    static void ShowForm(QWidget* frmParent, int intInsure);
    // The open window of this thread, nullptr when none.
    static frm保险病种* instance();

    // Controls, by their names.
    ListView* lvwKind_S() const { return lvwKind_S_; }
    ListView* lvwItem() const { return lvwItem_; }
    ListView* lvwLimit() const { return lvwLimit_; }
    QLabel* stbText() const { return stbText_; }
    QAction* action(const QString& name) const;  // menu entries and toolbar keys
    QMenu* contextMenu() const { return mnuShort_; }
    QToolBar* tbrThis() const { return tbrThis_; }
    int 险类() const { return 险类_; }

    // The commands, as menus, buttons, keys and double-clicks start them.
    void Fill病种();
    void Fill特准项目();
    void SetMenu();
    void addDisease();
    void modifyDisease();
    void deleteDisease();
    void find();
    void printList(int mode);
    // The print object of the disease list (title, class line, list, operator
    // and date lines).
    print::kvPrintLvw printObject();
    void sortDiseases(int column);
    void setView(int mode);
    void stepView();
    void showContextMenu(const QPoint& globalPos);
    void openMatching();
    void openDownload();

    // DiseaseListTarget, DiseaseFindTarget.
    void appendDisease(long id, const QString& code, const QStringList& columns) override;
    void updateSelectedDisease(const QString& code, const QStringList& columns) override;
    void refreshDiseases() override;
    bool selectDisease(long id) override;

    ~frm保险病种() override;

protected:
    void showEvent(QShowEvent* e) override;
    // Every close takes the find dialog along and saves the size and position.
    void closing() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The window's menus are its own: the main window's list of its bars,
    // which a right click over a bar or the lists would add, is not offered.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    explicit frm保险病种(QWidget* parent);
    void buildMenus();
    void buildToolbar();
    void load();
    void Set权限();
    void fillKinds();
    void kindClicked();
    bool canEdit() const;
    QAction* addAction(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key = {});

    int 险类_ = 0;
    QString listedKey_;
    bool firstActivation_ = false;
    bool quiet_ = false;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;

    ListView* lvwKind_S_ = nullptr;
    ListView* lvwItem_ = nullptr;
    ListView* lvwLimit_ = nullptr;
    QLabel* lbl限制_ = nullptr;
    QSplitter* picSplitV_ = nullptr;
    QSplitter* picSplitH_ = nullptr;
    QToolBar* tbrThis_ = nullptr;
    QLabel* stbText_ = nullptr;
    QMenu* mnuShort_ = nullptr;
    QMenu* mnuEdit_ = nullptr;
    QMenu* mnuToolbar_ = nullptr;
    QPointer<frm病种查找> find_;
};

// Why insurance disease `id` (listed as `code`) may not be deleted or have
// its code changed: the hospital diseases matched to it, or named with it by
// a change the scheme has not been sent yet (the scheme knows the disease by
// its code; the change log keeps no other to cancel the match by).  `then`
// ends the message ("再删除。", "再修改编码。").  "" when nothing holds it.
QString MatchedRefusal(const QString& id, const QString& code, const QString& then, const QString& title);

}  // namespace kv::diseases
