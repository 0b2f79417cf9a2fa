#pragma once
// The disease picker: one insurance disease of the current class, from the
// caller's list or the favourites, with type-ahead search.  The choice is
// left in gstr病种ID / gstr诊断 and counted as one more use.
#include "platform/ui/formbase.h"
#include <QString>

#include "platform/core/recordset.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kv::ui {
class FlexGrid;
}

namespace kv::ruralscheme {

// The picker's results: the chosen disease's ID and name (the plain name).
extern thread_local QString gstr病种ID;
extern thread_local QString gstr诊断;

class frmDS : public ui::FormDialog {
public:
    explicit frmDS(QWidget* parent = nullptr);
    // Prepares the list (the favourites when preferred and bAll) and shows
    // the window modally without an owner.
    static void showMe(RecordsetPtr& rss, bool& bAll);
    // Prepares the list without showing the window (showMe's first steps).
    void prepare(const RecordsetPtr& rss, bool bAll);

    // Takes the current row as the choice; false on the header row.
    bool setCode();
    // Type-ahead search and "下一个(&N)".
    void search();
    void next();
    // The favourites box was clicked.
    void favouritesClicked();

    ui::FlexGrid* msh() const { return msh_; }
    QLineEdit* Text1() const { return Text1_; }
    QCheckBox* Check1() const { return Check1_; }
    int foundRow() const { return mint查找行_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    int find(int from) const;
    void showMatch(int row);

    ui::FlexGrid* msh_ = nullptr;
    QLineEdit* Text1_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QCheckBox* Check1_ = nullptr;
    RecordsetPtr mrs病种_;
    int mint查找行_ = 0;
};

}  // namespace kv::ruralscheme
