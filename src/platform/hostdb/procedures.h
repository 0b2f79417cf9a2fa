#pragma once
// The embedded database's stored procedures: a registry of emulated
// procedure bodies and the parser of call texts such as
//   kv_保险参数_Int(697,'服务器地址','http://x')
//   kv_帐户年度信息_Insert(12,697,2026,0,0,NULL,'',To_Date('2026-01-02','YYYY-MM-DD'))
// Procedure names match ASCII-case-insensitively.  '' is NULL.
#include "platform/core/recordset.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

namespace kv {

// What a procedure body may use: native statements of the embedded engine
// run inside the caller's transaction (a body never commits), the server
// clock and the logged-on user.
class ProcedureContext {
public:
    virtual ~ProcedureContext() = default;
    virtual long exec(const QString& nativeSql, const std::vector<Variant>& binds = {}) = 0;
    virtual RecordsetPtr query(const QString& nativeSql, const std::vector<Variant>& binds = {}) = 0;
    virtual QDateTime now() = 0;
    virtual QString user() = 0;
    // The bytes (GBK) a VARCHAR2 or CHAR column of the table holds, so that
    // a body's write is refused as a direct statement's would be (ORA-12899);
    // 0 when the column is no text column or not known (nothing checked).
    virtual int textColumnBytes(const QString& table, const QString& column) {
        (void)table;
        (void)column;
        return 0;
    }
};

// A body raises kv::Error (an Oracle-like "ORA-…" text) to fail the call.
using ProcedureBody = std::function<void(ProcedureContext&, const std::vector<Variant>& args)>;

struct ProcedureCall {
    QString name;
    std::vector<Variant> args;  // numbers, texts, dates, Null
};

// Parses a call text.  Throws kv::Error for a malformed one.
// Argument forms: numbers (697, -120, -0.02, 120.00, .5; integral values
// arrive as Int, others as Currency when four places hold them exactly,
// else Double), 'text' with '' doubling ('' is Null), NULL in any case,
// SYSDATE in any case (the value of `sysdate`, taken once per call; when
// not given, the local clock), To_Date('text','fmt') in any case
// (To_Date('', …) is Null).  Blanks may stand around the name, the
// parentheses and the commas.  An empty argument (",,"), a bare word, an
// undoubled apostrophe inside a text or trailing text is refused.
ProcedureCall parseProcedureCall(const QString& callText,
                                 const std::function<QDateTime()>& sysdate = {});

// Oracle's TO_DATE for the format elements the calls use (YYYY, MM, DD,
// HH24, HH, MI, SS; case-insensitive; parts may lack leading zeros; missing
// trailing parts are zero).  "" gives a null QDateTime.  An impossible date
// or text that does not fit the format throws kv::Error (ORA-018xx).
QDateTime oracleToDate(const QString& text, const QString& format);

class ProcedureRegistry {
public:
    // arity: the accepted argument counts (empty = any).  A name may be
    // registered once; a later registration replaces the earlier.
    void add(const QString& name, std::vector<int> arities, ProcedureBody body);
    bool contains(const QString& name) const;
    // Runs the call; unknown procedure or wrong argument count → kv::Error.
    // The body sees the arguments padded with Null up to the largest
    // accepted count (Oracle's defaults for missing trailing arguments).
    void run(ProcedureContext& ctx, const ProcedureCall& call) const;
    // The registered name matching `name` (ASCII case folded), "" if none.
    QString registeredName(const QString& name) const;

    // The registry every embedded database uses unless given another.
    static ProcedureRegistry& global();

private:
    struct Entry { QString name; std::vector<int> arities; ProcedureBody body; };
    std::vector<Entry> entries_;
};

}  // namespace kv
