#pragma once
// The few shared services the common dialogs use, in one place: the module
// state of the calling thread (connection, message title, statement in
// work), the query operation and the error centre, the window-state and
// control helpers of the service components.
#include <QString>

#include "platform/core/error.h"
#include "platform/core/recordset.h"
#include "platform/hostdb/connection.h"

class QWidget;
class QLineEdit;
class QTableWidget;
class QTreeView;

namespace kv::dialogs::svc {

QString sysName();                // title of the message boxes
ConnectionPtr connection();       // the host's connection of this thread
void setSql(const QString& sql);  // the statement in work
// Opens a client-side, static, read-only recordset (the statement in work
// when `sql` is empty).  Errors reach the caller.
RecordsetPtr openRecord(const QString& title, const QString& sql = QString());
// A statement with [1], [2], … placeholders bound to the values.
RecordsetPtr openRecordByPara(const QString& sql, const QString& title, const std::vector<Variant>& values);
// A statement that changes data, run on the host's connection.
long execute(const QString& sql, const std::vector<Parameter>& params = {});

// The error centre's answer for the error being handled (1 = run again)
// and the error log.
int errCenter(const kv::Error& e);
void saveErrLog();
// Runs a stored-procedure call text.
void executeProcedure(const QString& callText, const QString& title);

// Window size and position kept between runs.
void restoreWinState(QWidget* window, const QString& caption);
void saveWinState(QWidget* window, const QString& caption);

// Column widths fitted to the contents.
void fitColumns(QTableWidget* grid);
void fitColumns(QTreeView* list);
void selectAll(QLineEdit* box);
// Moves the focus on as Tab does.
void pressTab(QWidget* from);

// Twips to pixels (15 twips per pixel).
constexpr int px(int twips) {
    return (twips + 7) / 15;
}

}  // namespace kv::dialogs::svc

#include <QPointer>

#include "platform/ui/forms.h"

namespace kv::dialogs::svc {

// A window created for one modal run: registered among the loaded windows
// (so CloseWindows can unload it) and deleted afterwards unless it was
// unloaded meanwhile.
template <class W>
class Owned {
public:
    explicit Owned(W* w) : p_(w) { ui::Forms::add(w); }
    ~Owned() { delete p_.data(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    W* get() const { return p_.data(); }
    W& operator*() const { return *p_; }
    W* operator->() const { return p_.data(); }
    explicit operator bool() const { return !p_.isNull(); }

private:
    QPointer<W> p_;
};

}  // namespace kv::dialogs::svc
