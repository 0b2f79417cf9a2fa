/*
 * Forwards the common dialogs' services to the module globals and the shared database functions.
 * comLib and control call CreateServiceComponents only while their global is null, and they hand
 * back raw pointers. Each window and control helper therefore checks that pointer and does nothing
 * when it is still null. pressTab needs no components: it walks Qt's focus chain itself.
 */
#include "dlgservices.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include "shared/database.h"
#include "shared/globals.h"

namespace kv::dialogs::svc {

namespace {

comlib::ComLib* comLib() {
    if (!gobjComLib) CreateServiceComponents();
    return gobjComLib.get();
}

comlib::Control* control() {
    if (!gobjControl) CreateServiceComponents();
    return gobjControl.get();
}

}  // namespace

QString sysName() {
    return gstrSysName;
}

// Throws rather than handing back a null connection.
ConnectionPtr connection() {
    if (!gcnOracle) throw kv::Error(QStringLiteral("没有可用的数据库连接"), err::ObjectClosed);
    return gcnOracle;
}

void setSql(const QString& sql) {
    gstrSQL = sql;
}

RecordsetPtr openRecord(const QString& title, const QString& sql) {
    // A new recordset each call; an empty sql makes OpenRecord use gstrSQL, set through setSql.
    RecordsetPtr rs = Recordset::create();
    OpenRecord(rs, title, sql);
    return rs;
}

RecordsetPtr openRecordByPara(const QString& sql, const QString& title, const std::vector<Variant>& values) {
    return OpenRecordByPara(sql, title, values);
}

long execute(const QString& sql, const std::vector<Parameter>& params) {
    // connection() throws before execute when there is no connection.
    return connection()->execute(sql, params);
}

int errCenter(const kv::Error& e) {
    return AskErrCenter(e);
}

void saveErrLog() {
    if (auto* c = comLib()) c->SaveErrLog();
}

void executeProcedure(const QString& callText, const QString& title) {
    ExecuteProcedure(callText, title);
}

void restoreWinState(QWidget* window, const QString& caption) {
    if (auto* c = comLib()) c->RestoreWinState(window, ProductName(), caption);
}

void saveWinState(QWidget* window, const QString& caption) {
    if (auto* c = comLib()) c->SaveWinState(window, ProductName(), caption);
}

void fitColumns(QTableWidget* grid) {
    // A null grid passes a null window too.
    if (auto* c = control()) c->MshSetColWidth(grid, grid ? grid->window() : nullptr);
}

void fitColumns(QTreeView* list) {
    if (auto* c = control()) c->LvwSetColWidth(list);
}

void selectAll(QLineEdit* box) {
    if (auto* c = control()) c->TxtSelAll(box);
}

void pressTab(QWidget* from) {
    // Focus moves on within the window that holds the control.
    QWidget* w = from ? from->window() : nullptr;
    if (!w) return;
    // The walk starts from the window's focus widget, not from `from` itself.
    QWidget* focus = w->focusWidget();
    QWidget* next = focus ? focus->nextInFocusChain() : nullptr;
    // A control that hands its focus on (a date box's text) is no stop: the
    // focus would come back to where it was.
    while (next && next != focus &&
           !(next->isEnabled() && next->isVisibleTo(w) && (next->focusPolicy() & Qt::TabFocus) &&
             !next->focusProxy() && next->window() == w))
        next = next->nextInFocusChain();
    // With no focus widget next is null and focus stays put.
    if (next) next->setFocus(Qt::TabFocusReason);
}

}  // namespace kv::dialogs::svc
