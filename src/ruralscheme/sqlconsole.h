#pragma once
// The SQL console for support staff (test) and the two recordset viewers
// (test1, Form1).
//
// The console runs the statement the operator types on gcnOracle, as the
// connected user and with no rights of its own: it opens only for a user
// the host grants "SQL查询" on the tools module 1607.
#include "platform/ui/formbase.h"
#include <QString>

#include "platform/core/recordset.h"

class QLabel;
class QPlainTextEdit;
class QStatusBar;

namespace kv::ui {
class FlexGrid;
}

namespace kv::ruralscheme {

// The right that opens the console, and the refusal without it.
inline constexpr int kToolsModule = 1607;
bool MayUseSqlConsole();
// Shows the console modally without an owner, or tells the operator that
// the right is missing.
void OpenSqlConsole();

class test : public ui::FormDialog {
public:
    explicit test(QWidget* parent = nullptr);

    QPlainTextEdit* Text1() const { return Text1_; }
    ui::FlexGrid* msh() const { return msh_; }
    // Panel 1 of the status bar.
    QString status() const;
    // F8: runs the statement when it is not blank.  A statement whose first
    // word is SELECT or WITH is a query and fills the grid; anything else is
    // executed.  Errors show in panel 1.
    void run();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* Text1_ = nullptr;
    ui::FlexGrid* msh_ = nullptr;
    QStatusBar* sb_ = nullptr;
    QLabel* panel1_ = nullptr;
};

// A recordset in a grid, shown modally; errors are ignored.
class test1 : public ui::FormDialog {
public:
    explicit test1(QWidget* parent = nullptr);
    static void showMe(const RecordsetPtr& rs);
    ui::FlexGrid* msh() const { return msh_; }
    void bind(const RecordsetPtr& rs);

private:
    ui::FlexGrid* msh_ = nullptr;
};

// A recordset in a grid with its record count, shown modelessly.
class Form1 : public QWidget {
public:
    explicit Form1(QWidget* parent = nullptr);
    // Shows a new window for the recordset and returns it (it deletes itself
    // when closed).
    static Form1* VemoShow(const RecordsetPtr& RseXse);
    ui::FlexGrid* VSFlexGrid1() const { return grid_; }
    QLabel* Label1() const { return Label1_; }

private:
    ui::FlexGrid* grid_ = nullptr;
    QLabel* Label1_ = nullptr;
};

}  // namespace kv::ruralscheme
