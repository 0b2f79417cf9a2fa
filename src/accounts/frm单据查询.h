#pragma once
// frm单据查询 ("单据查询"): the outpatient insurance settlements of class 697,
// by default those of the last seven days, with the void of a selected one;
// and its filter dialog frm结算查找 ("结算查找").
#include <QDate>
#include "platform/ui/formbase.h"
#include <functional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace kv::ui {
class FlexGrid;
}

namespace kv::accounts {

class frm单据查询 : public ui::FormDialog {
    // No Q_OBJECT: moc cannot read a class name outside ASCII.
public:
    // Shows the list modally without owner.
    static void ShowList();

    explicit frm单据查询(QWidget* parent = nullptr);
    ~frm单据查询() override;

    void LoadData();
    void SetGrid();
    void find();
    void voidCurrent();
    // The shake of a double click on the status bar's first panel.
    void ShakeForm();

    ui::FlexGrid* msh() const { return msh_; }
    QAction* action(const QString& name) const;
    QString statusText() const;
    const QString& sql() const { return mstrSQL_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void rowEntered();
    void toolbarClick(const QString& key);

    QString mstrSQL_;
    QToolBar* tbrThis_ = nullptr;
    QWidget* cbr_ = nullptr;
    ui::FlexGrid* msh_ = nullptr;
    QStatusBar* sb_ = nullptr;
    QLabel* panels_[3] = {};
};

class frm结算查找 : public ui::FormDialog {
public:
    // True with the condition in strcd, False when cancelled.
    static bool showMe(QString& strcd, QWidget* owner = nullptr);

    explicit frm结算查找(QWidget* parent = nullptr);
    ~frm结算查找() override;

    QDateTimeEdit* dp1() const { return dp1_; }
    QDateTimeEdit* dp2() const { return dp2_; }
    QLineEdit* txtName() const { return txtName_; }
    QLineEdit* txtCardNo() const { return txtCardNo_; }
    QCheckBox* Check1() const { return check1_; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void confirm();

    QDateTimeEdit* dp1_ = nullptr;
    QDateTimeEdit* dp2_ = nullptr;
    QLineEdit* txtName_ = nullptr;
    QLineEdit* txtCardNo_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    bool ok_ = false;
    QString condition_;
};

// The list statement: the default one, or the filter form with a condition.
QString SettlementListSql();
QString SettlementListSql(const QString& condition);
// The filter dialog's condition.
QString SettlementFilter(const QDateTime& from, const QDateTime& to, const QString& name, const QString& card,
                         bool showVoided);

// The workstation's date the filter dialog starts from (tests set it; an
// empty function restores the clock).
void SetWorkstationToday(std::function<QDate()> source);
QDate WorkstationToday();

// The sound of the shake: this build plays no sound; the calls are kept per
// thread (the file and flags of each) for those who want to know.
struct PlayedSound {
    QString file;
    int flags = 0;
};
void sndPlaySoundA(const QString& file, int flags);
std::vector<PlayedSound>& PlayedSounds();

}  // namespace kv::accounts
