#pragma once
// The host's connection as the component sees it (what the VB code had as
// an ADO Connection).  The host owns it; the component only uses it.
// Nothing above this interface knows which database engine is underneath.
#include "platform/core/recordset.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

// An input parameter of a command, bound positionally to the "?" markers.
struct Parameter {
    QString name;        // PAR0, PAR2_1, …
    int type = ado::adVarChar;  // ado::adVarNumeric, adVarChar, adDBTimeStamp
    int size = 0;
    Variant value;
};

class Connection {
public:
    virtual ~Connection() = default;

    // A statement in the host's (Oracle) dialect opened as a client-side,
    // static, fully fetched recordset.  Throws kv::Error with the database's
    // message on failure.
    virtual RecordsetPtr openRecordset(const QString& sql,
                                       const std::vector<Parameter>& params = {}) = 0;

    // A statement that changes data (INSERT/UPDATE/DELETE, or "commit").
    // Returns the number of rows affected.
    virtual long execute(const QString& sql,
                         const std::vector<Parameter>& params = {}) = 0;

    // A stored-procedure call text such as
    //   kv_保险参数_Int(697,'服务器地址','http://x')
    // run by the database's procedure dispatcher.
    virtual void executeProcedure(const QString& callText) = 0;

    // A stored procedure run by name with typed input parameters in order
    // (a command of type adCmdStoredProc); a Null value is an SQL NULL.
    // The default writes the call as text (numbers bare, texts and dates as
    // quoted literals) and runs it through executeProcedure.
    virtual void executeStoredProcedure(const QString& name, const std::vector<Parameter>& params);

    // Transactions.  A BeginTrans while one is open nests (a savepoint); the
    // matching Commit/Rollback closes only that level.  Returns the new level.
    virtual int beginTrans() = 0;
    virtual void commitTrans() = 0;
    virtual void rollbackTrans() = 0;
    virtual int transactionLevel() const = 0;
    // Whether a write transaction is open on the connection now, whoever
    // began it: while it is, the host database is locked for every other
    // desk (see platform/core/writetransaction.h).
    virtual bool holdsWriteTransaction() const { return transactionLevel() > 0; }

    // The database user the connection is logged on as (Oracle's USER).
    virtual QString user() const = 0;
    virtual bool isOpen() const = 0;

    // How a thread of its own reaches the same database (a connection
    // belongs to the thread that uses it): `open` opens another connection
    // to it, on the thread that calls it; `database` names the database
    // (connections of one name reach the same rows).  Empty where no other
    // connection can reach it (a database in memory).
    struct Reach {
        QString database;
        std::function<std::shared_ptr<Connection>()> open;
        bool reachable() const { return !database.isEmpty() && open != nullptr; }
    };
    virtual Reach reach() const { return {}; }
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace kv
