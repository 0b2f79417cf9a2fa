#pragma once
// Access to the host database: queries on gcnOracle, the parameterised query
// with [n] placeholders, and the retry-or-give-up convention that every
// procedure follows for its database statements.
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "globals.h"
#include "platform/core/error.h"
#include "platform/core/recordset.h"
#include "platform/core/variant.h"
#include "platform/hostdb/unitofwork.h"

namespace kv {

// Opens the statement (gstrSQL when empty) on the connection (gcnOracle when
// none) into rs, closing rs first when it is open; the statement is traced.
// Catches nothing: a failure is raised to the caller.
void OpenRecord(RecordsetPtr& rs, const QString& title, const QString& statement = QString(),
                const ConnectionPtr& connection = nullptr);

// A statement with placeholders [1], [2], … (each any number of times, in any
// order) run on gcnOracle with the values bound to "?" markers (PAR0, PAR1,
// …; PARi_k for the elements of an array value).  The trace shows the
// statement with the values' literals.  Raises for a "[" without "]", a
// placeholder above the number of values, or a value of a kind that cannot
// be bound.  The values come one by one, or as one std::vector<Variant> that
// is the whole list; an array value is passed as Variant(Variant::Array{…}).
RecordsetPtr OpenRecordByParaList(const QString& statement, const QString& title,
                                  const std::vector<Variant>& values);
inline RecordsetPtr OpenRecordByPara(const QString& statement, const QString& title,
                                     const std::vector<Variant>& values) {
    return OpenRecordByParaList(statement, title, values);
}
template <class... Values>
requires(!(std::is_same_v<std::remove_cvref_t<Values>, std::vector<Variant>> || ...)) RecordsetPtr
    OpenRecordByPara(const QString& statement, const QString& title, Values&&... values) {
    return OpenRecordByParaList(statement, title,
                                std::vector<Variant>{Variant(std::forward<Values>(values))...});
}

// Runs a stored-procedure call text through the host maker's database object.
void ExecuteProcedure(const QString& callText, const QString& title);

// ---------------------------------------------------------------------------
// The error convention.  A statement (or a step of statements) that fails
// with kv::Error is recorded as the current error and the error centre is
// asked: 1 runs the step again from its beginning; any other answer gives up,
// after the give-up actions below.
struct ErrHandling {
    bool saveErrLog = true;  // gobjComLib->SaveErrLog()
    bool rollback = false;   // roll back the procedure's own transaction on gcnOracle
    // Called first when giving up (the transactions' business-log line).
    std::function<void(const kv::Error&)> beforeGiveUp{};
    // Called before the error centre asks (once the step has ended): what
    // the step held that no question may stand over (a call claim).
    std::function<void()> beforeAsk{};
};

// The error centre's answer for a caught error (records it first).
int AskErrCenter(const kv::Error& e);
// The same, first letting go what `how` names (its beforeAsk).
inline int AskErrCenter(const kv::Error& e, const ErrHandling& how) {
    if (how.beforeAsk) how.beforeAsk();
    return AskErrCenter(e);
}
// The give-up actions of `how` for a caught error.
void GiveUp(const kv::Error& e, const ErrHandling& how);

// Runs `step` under the convention.  Returns true when the step completed,
// false when the error centre gave up.
template <class F>
bool withErrCenter(F&& step, const ErrHandling& how = {}) {
    while (true) {
        try {
            step();
            return true;
        } catch (const kv::Error& e) {
            if (AskErrCenter(e, how) == 1) continue;
            GiveUp(e, how);
            return false;
        }
    }
}

// The same for a step with a result: nullopt when the error centre gave up.
template <class F>
auto withErrCenterValue(F&& step, const ErrHandling& how = {}) -> std::optional<std::invoke_result_t<F&>> {
    while (true) {
        try {
            return step();
        } catch (const kv::Error& e) {
            if (AskErrCenter(e, how) == 1) continue;
            GiveUp(e, how);
            return std::nullopt;
        }
    }
}

// A unit of work under the error centre, the one way a window writes: the
// unit begins (its begin waits for another desk's lock as the connection
// does, then fails into the question), `body` runs its checks and writes
// and returns whether to commit; a false return rolls back (a check
// refused: the caller tells the operator afterwards).  An error rolls the
// unit back first and then asks the error centre, so no question stands
// inside the transaction: 重试 runs the whole unit again from its first
// check, any other answer gives up with nothing written.  Opened inside a
// transaction the caller holds, the unit is a savepoint and an error goes
// to the caller, whose own unit asks.
enum class UnitEnd { Committed, Refused, GaveUp };
template <class F>
UnitEnd inUnitOfWork(F&& body, const ErrHandling& how = {}) {
    const bool nested = gcnOracle && gcnOracle->holdsWriteTransaction();
    while (true) {
        try {
            UnitOfWork unit(gcnOracle);
            if (!body()) return UnitEnd::Refused;
            unit.commit();
            return UnitEnd::Committed;
        } catch (const kv::Error& e) {
            if (nested) throw;
            if (AskErrCenter(e, how) == 1) continue;
            GiveUp(e, how);
            return UnitEnd::GaveUp;
        }
    }
}

// The literal of a value in SQL and stored-procedure call texts: numbers as
// plain digits, texts between apostrophes with inner apostrophes doubled,
// dates as To_Date('yyyy-MM-dd HH:mm:ss','YYYY-MM-DD HH24:MI:SS'), Null and
// Empty as NULL, Booleans as 1 and 0.
QString SqlLiteral(const Variant& value);
// A stored-procedure call text: name(literal,literal,…).
QString ProcCall(const QString& name, const std::vector<Variant>& args);

// Text value inside apostrophes for SQL and call texts: apostrophes doubled.
QString SqlText(const QString& text);
// A number from outside as a SQL literal; raises kv::Error (type mismatch)
// when the text is not a number.
QString SqlNumber(const QString& text);

}  // namespace kv
