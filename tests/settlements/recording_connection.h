#pragma once
// A connection that records what the correction dialogs' own routines hand
// it: statements with their parameters, procedures run by name with their
// parameters, and call texts run directly.  Queries answer an empty
// recordset, the server clock a fixed time.
#include <QDateTime>
#include <QString>
#include <vector>

#include "platform/core/error.h"
#include "platform/hostdb/connection.h"

namespace kv::test {

class RecordingConnection : public Connection {
public:
    struct Query {
        QString sql;
        std::vector<Parameter> params;
    };
    struct Procedure {
        QString name;
        std::vector<Parameter> params;
    };
    std::vector<Query> queries;
    std::vector<Procedure> procedures;
    std::vector<QString> directRuns;
    int clockReads = 0;
    QDateTime serverTime = makeDateTime(2026, 12, 14, 9, 30, 0);
    // A direct run fails as the embedded engine refuses a text it cannot parse.
    bool refuseDirectRuns = false;

    RecordsetPtr openRecordset(const QString& sql, const std::vector<Parameter>& params = {}) override {
        RecordsetPtr rs = Recordset::create();
        if (sql.contains(QStringLiteral("Sysdate"), Qt::CaseInsensitive) && sql.contains(QStringLiteral("Dual"))) {
            ++clockReads;
            rs->appendField(QStringLiteral("SYSDATE"), ado::adDate);
            rs->open();
            rs->appendRow({Variant(serverTime)});
            rs->moveFirst();
            return rs;
        }
        queries.push_back({sql, params});
        rs->appendField(QStringLiteral("X"), ado::adVarChar);
        rs->open();
        return rs;
    }
    long execute(const QString&, const std::vector<Parameter>& = {}) override { return 0; }
    void executeProcedure(const QString& callText) override {
        directRuns.push_back(callText);
        if (refuseDirectRuns)
            throw kv::Error(QStringLiteral("ORA-06550: 无法解析的调用"), kv::err::Database, QStringLiteral("engine"));
    }
    void executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) override {
        procedures.push_back({name, params});
    }
    int beginTrans() override { return 1; }
    void commitTrans() override {}
    void rollbackTrans() override {}
    int transactionLevel() const override { return 0; }
    QString user() const override { return QStringLiteral("KVHIS"); }
    bool isOpen() const override { return true; }
};

}  // namespace kv::test
