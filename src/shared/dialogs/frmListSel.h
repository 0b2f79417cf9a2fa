#pragma once
// frmListSel: the grid selector.  The caller's recordset is shown in a grid,
// one column per field; the operator picks one row (single choice: the
// caller's recordset comes back filtered to it) or marks rows with "√"
// (multiple choice: the caller gets a new recordset of the marked rows).
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kv::dialogs {

class frmListSel : public ui::FormDialog {
    Q_OBJECT
public:
    // True when a choice was made.  Single choice: `rsSelect` is filtered on
    // the chosen row's key and positioned on it.  Multiple choice:
    // `rsSelect` is replaced by a new recordset of the marked rows.
    static bool ShowSelect(RecordsetPtr& rsSelect, const QString& strKey, const QString& strTitle,
                           const QString& strNote, bool blnMutilSelect);

    explicit frmListSel(QWidget* parent = nullptr);
    ~frmListSel() override;

    // Controls, for callers and tests.
    QTableWidget* mshSelect() const { return mshSelect_; }
    QLineEdit* txtFind() const { return txtFind_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QLabel* lblInfo() const { return lblInfo_; }

    bool accepted() const { return accepted_; }
    // The grid row (1-based, as record numbers) that is current.
    int currentRow() const;
    // The grid row (0-based) the operator sees highlighted, the one 确定 and
    // Enter take; -1 when none is.
    int highlightedRow() const;

    static constexpr const char* kMark = "√";

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The placement is saved once per showing, by whichever close comes first.
    void closing(int result) override;

private:
    void load();
    int keyColumn() const;
    bool isGridEmpty() const;
    void selectRow(int gridRow);
    void acceptChoice();
    void gridActivate();
    void search(const QString& text);
    void layoutControls();
    RecordsetPtr buildMarked();

    QWidget* picInfo_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QTableWidget* mshSelect_ = nullptr;
    QWidget* picCmd_ = nullptr;
    QLabel* lblEdit_ = nullptr;
    QLineEdit* txtFind_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;

    RecordsetPtr rs_;
    QString key_;
    bool multi_ = false;
    bool accepted_ = false;
    bool unloaded_ = false;
    RecordsetPtr marked_;
};

}  // namespace kv::dialogs
