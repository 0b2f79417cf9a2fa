#pragma once
// The band editors: frm医保年龄段 (the age bands of one insured group, with
// the group's three payment flags) and frm医保类别档次 (the payment fee bands
// of a class and centre).  One band-grid editor with two policies: a band
// count with its up-down, the band grid with its floating in-cell editor,
// ordered checks and one stored-procedure call that replaces the bands.
#include "platform/ui/formbase.h"
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "platform/hostdb/unitofwork.h"
#include "shared/loadedrows.h"

#include "bandrules.h"
#include "grid.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv::ui {
class CellEditor;
}

namespace kv::classes {

// An up-down control: a value between a minimum and a maximum, changed by
// its two arrows.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int v);  // raises change() when the value changes
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setRange(int min, int max);
    QToolButton* up() const { return up_; }
    QToolButton* down() const { return down_; }
signals:
    // An arrow is about to step the value (before change()).
    void stepping();
    void change(int value);

private:
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    int value_ = 1, min_ = 1, max_ = 9;
};

class BandEditor : public ui::FormDialog {
    Q_OBJECT
public:
    enum class Kind { Age, Fee };
    BandEditor(Kind kind, QWidget* parent);

    Kind kind() const { return kind_; }
    const BandPolicy& policy() const;

    Grid* msh分段() const { return grid_; }
    QLineEdit* txtInput() const { return txtInput_; }
    QLineEdit* txt段数() const { return txt段数_; }
    UpDown* ud段数() const { return ud段数_; }
    QCheckBox* chk属性(int i) const { return i >= 0 && i < 3 ? chk属性_[size_t(i)] : nullptr; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QPushButton* cmdHelp() const { return cmdHelp_; }
    bool changed() const { return mblnChange_; }
    bool saved() const { return mblnOK_; }

    // Opens the in-cell editor on the grid's current cell (double-click).
    void openEditor();
    // The editor's Validate step: false when the value was refused.
    bool validateEditor();

protected:
    // Loads the bands (the fee bands of a class and centre, or the age bands
    // of group lngIndex named strName) and shows the dialog modally.
    bool run(long lng险类, long lng中心, long lngIndex, const QString& strName);

    // Unsaved edits ask before any close but 确定.
    bool canClose(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void InitBandGrid();
    void load(long lngIndex, const QString& strName);
    void setCount(int n);
    void countChange(int n);
    // The count typed into its box becomes the count; one beyond the range
    // the band count allows (or none) is refused with a beep and the box
    // shows the count in force again, so the box and the grid agree.
    void takeTypedCount();
    void gridKey(int ascii);
    void gridEnter();
    void editorKey(QKeyEvent* ke, bool& eaten);
    bool countKey(QKeyEvent* ke);
    void save();
    // Runs `write` in the save's unit of work once the class, centre (and
    // group) are there and the bands are as read; true when committed.
    bool saveChecked(const std::function<void()>& write);
    bool editable(int row, int col) const;

    Kind kind_;
    Grid* grid_ = nullptr;
    QLineEdit* txtInput_ = nullptr;
    QLineEdit* txt段数_ = nullptr;
    UpDown* ud段数_ = nullptr;
    std::array<QCheckBox*, 3> chk属性_{};
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;

    long mlng险类_ = 0;
    long mlng中心_ = 0;
    long mlng在职_ = 0;
    QString mstrName_;         // the group's name (age bands)
    QString loadSql_;
    LoadedRows loaded_;        // the bands as read
    QStringList storedNames_;  // band names as read, by band
    QString mstrCell_;
    bool mblnOK_ = false;
    bool mblnChange_ = false;
    bool loading_ = false;
    ui::CellEditor* cell_ = nullptr;  // the editor's binding to its cell
};

class frm医保年龄段 : public BandEditor {
    // No meta-object: moc takes ASCII class names only.
public:
    explicit frm医保年龄段(QWidget* parent = nullptr);
    // The age bands of group lngIndex (named strName) of a class and centre;
    // true when they were saved.
    static bool 档次设置(long lng险类, long lng中心, long lngIndex, const QString& strName);
};

class frm医保类别档次 : public BandEditor {
    // No meta-object: moc takes ASCII class names only.
public:
    explicit frm医保类别档次(QWidget* parent = nullptr);
    // The payment fee bands of a class and centre; true when they were saved.
    static bool 档次设置(long lng险类, long lng中心);
};

}  // namespace kv::classes
