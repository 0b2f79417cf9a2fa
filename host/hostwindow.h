#pragma once
// The host stand-in's main window: what a hospital system shows at the
// component's fixed points.  A list of the patients with their insured
// account, the desk actions (card identification, outpatient charge and its
// reversal, an inpatient stay and its reversal) and the maintenance menu.
// Every action calls the component through its early-bound interface and
// writes each call with its results into the log pane; the list is read
// again after every action.
#include "platform/hostdb/connection.h"

#include <QMainWindow>
#include <cstdint>
#include <functional>

class QPlainTextEdit;
class QTableWidget;

namespace kv {
class Error;
class _clsI_TAVRYB;
class SqliteConnection;
}

namespace kv::host {

class HostWindow : public QMainWindow {
public:
    // The component and the host database outlive the window.
    HostWindow(_clsI_TAVRYB& component, ConnectionPtr connection, std::int16_t insure = 697,
               QWidget* parent = nullptr);

    // InitInsure with the host's connection; false when the component refuses.
    bool start();

    void refreshPatients();
    long long selectedPatient() const;
    void selectPatient(long long patientId);

    // The actions of the toolbar and the maintenance menu.
    void identify();
    void outpatientCharge();
    void outpatientReverse();
    void inpatientStay();
    void inpatientReverse();
    void maintenance(int module);
    // 农合: a rural-scheme window through the component's support entry
    // (rural_support.h), with the selected patient's arguments.
    void rural(const QString& action);

    QTableWidget* patientList() const { return patients_; }
    QString logText() const;

    // The host's system number and database user handed to CodeMan.
    static constexpr std::int32_t kSystem = 100;

protected:
    // The host closes the component's windows when it closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void log(const QString& line);
    // A member's or window's error: into the log pane and shown.
    void reportError(const Error& e, const QString& title);
    // Runs an action for the selected patient; errors that reach the host
    // are logged and shown; the list is refreshed afterwards.  The action
    // answers what stopped it ("" when every member call succeeded), and
    // the status bar says "… 完成" or what failed.
    void run(const QString& title, const std::function<QString(long long patient)>& action);
    // Identify at a desk (type 0 outpatient, 1 admission), logged; the
    // card's answer ("" when none was read), the patient's ID in `id`.
    QString identifyAt(std::uint8_t type, long long patient, std::int32_t& id);
    // The card at the outpatient desk; "" when it was read, else what failed.
    QString readCard(long long patient);
    SqliteConnection& database();
    // Asks for a checkout ID, offering the patient's newest settled one of
    // the kind (性质 1 outpatient, 2 inpatient); 0 when cancelled.
    std::int32_t askCheckout(long long patient, int kind, const QString& title);

    _clsI_TAVRYB& component_;
    ConnectionPtr connection_;
    std::int16_t insure_;
    QTableWidget* patients_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    // The patient whose card was read at the outpatient desk in this
    // session (0: none): an outpatient charge needs it first.
    long long cardPatient_ = 0;
};

}  // namespace kv::host
