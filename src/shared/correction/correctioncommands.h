#pragma once
// The correction dialogs' own database routines: a parameterised query and a
// stored-procedure call written as text, split into typed input parameters.
// Both run on the connection the thread holds at the call and trace their
// statement through the common service's SQLTest.  Neither handles errors:
// a database error, an invalid text or an oversized text value is raised as
// kv::Error to the caller.
#include <QString>
#include <vector>

#include "platform/core/recordset.h"
#include "platform/core/variant.h"
#include "platform/hostdb/connection.h"

namespace kv::correction {

// Size of a text parameter: its GBK byte length, at least 200; a text over
// 32,767 bytes overflows the size's 16-bit count (kv::Error, overflow).
int textParameterSize(const QString& text);

class CorrectionCommands {
public:
    // A statement whose [1], [2], … stand for the values (an array value fills
    // successive occurrences of its marker).  Markers become "?" bound to
    // PAR0, PAR1, … (PARi_k for array elements); the trace shows the values'
    // literals.
    RecordsetPtr OpenRecordByParaLocal(const QString& sql, const QString& title,
                                       const std::vector<Variant>& values = {});

    // Runs "name(arg,arg,…)": numbers become numeric parameters, quoted texts
    // character parameters ('' inside turned back into '), To_Date('text',…)
    // a date (an empty text NULL), SYSDATE the server time (read once per
    // call), NULL a null; the procedure runs by name with them.  A text that
    // does not end with ")", or an argument of any other form, runs unchanged
    // on the connection.  A text ending with ")" without "(" is refused.
    void ExecuteProcedure(const QString& strSQL, const QString& strFormCaption);

    // The parameters of the last split (tests and error logs).
    const std::vector<Parameter>& lastParameters() const { return procParams_; }

private:
    std::vector<Parameter> procParams_;
};

}  // namespace kv::correction
