#pragma once
// The insurance centre's client library as the component calls it.
//
// Client forwards each call to the library bound at run time (loader.h) in
// the call form of the transactions: the five-string form takes the
// transaction type and the input by value and status, data and message by
// reference; the caller fills the three outputs with blankOutput() first and
// reads them back as the library left its 90-byte buffers (NUL characters
// included).  "Library or function cannot be loaded" raises kv::Error, which
// the calling transaction handles like its other errors.
#include "platform/core/error.h"
#include "platform/core/variant.h"

#include <QString>
#include <QStringList>

namespace kv::centre {

// Length of each output buffer of the five-string form, in bytes.
inline constexpr int OutputSize = 90;

// 90 blanks: what every output holds before a call.
QString blankOutput();

// The text before its first zero character.
QString truncZero(const QString& text);

// Success test of the centre calls, the card read included: the status,
// cut at its first zero character and trimmed, reads as the number 1.  A
// status that is not a number raises kv::Error (type mismatch).
bool isSuccess(const QString& status);

// The "|"-separated fields of an input or a reply, as the callers split them.
QStringList fields(const QString& data);

// Number of the errors raised when the library or a function cannot be
// loaded: "file not found" and "entry point not found".
inline constexpr long ErrFileNotFound = 53;
inline constexpr long ErrEntryPointNotFound = 453;

// Whether an error a Client call raised proves that the call never reached
// the centre: the library or the function could not be loaded, or the
// library reported the function unavailable before sending anything.
bool provesNotSent(const Error& e);

class Client {
public:
    // Calls the library configured in loader.h (libraryPath()).
    Client() = default;

    short of_readcardinf(const QString& type, const QString& input,
                         QString& status, QString& data, QString& message);
    short of_approvetreat(const QString& type, const QString& input,
                          QString& status, QString& data, QString& message);
    short of_registertreat(const QString& type, const QString& input,
                           QString& status, QString& data, QString& message);
    short of_balancefee(const QString& type, const QString& input,
                        QString& status, QString& data, QString& message);
    short of_updatetreat(const QString& type, const QString& input,
                         QString& status, QString& data, QString& message);

    // Upload: `lines` is an array of detail lines (Empty elements are empty
    // slots).  The three outputs receive the library's status, data and
    // message as texts; the transactions do not read them.
    short of_insertfor_vb(const QString& type, const Variant& lines,
                          Variant& out1, Variant& out2, Variant& out3);

    // Outpatient print data: `lines` receives an array of print lines, or
    // stays Empty when the centre refuses.
    short of_mz_print(const QString& hospital, const QString& serial, Variant& lines);
    // Inpatient print data: `line` receives the print line ("" on refusal).
    short of_zy_print(const QString& hospital, const QString& serial, QString& line);

    // Catalogue query: `text` receives the centre's message, `rows` an array
    // of catalogue rows (Empty on refusal).
    short of_mitem_query(const QString& kind, const QString& mode, const QString& from,
                         const QString& to, QString& text, Variant& rows);
};

// Runs a control command of the simulated centre in the configured library
// (the words of a `kvcentre` command line, e.g. {"card", "0101000001"}) and
// returns its answer.  Raises kv::Error when the library has no control
// entry (a real centre's library) or the command fails.
QString simulatorControl(const QStringList& words);

// Time the process has spent inside the centre library's functions (the
// benchmarks take the centre's share of a call from it).
double secondsInLibrary();

// Points the simulated centre of this process at the file `dbPath` and, with
// `reset`, loads its demonstration data afresh: what a test or the
// demonstration does before its first centre call.
void useSimulatedCentre(const QString& dbPath, bool reset = true);

}  // namespace kv::centre
