#pragma once
// A connection to the same database whose queries can be made slow: before
// a query that contains `marker` runs, `during` is called (the thread is then
// blocked in the statement, as with a large hospital's list), and the query
// is counted.  Everything else goes straight through.
#include <QString>
#include <functional>

#include "platform/hostdb/connection.h"

namespace kv::test {

class SlowConnection : public Connection {
public:
    explicit SlowConnection(ConnectionPtr inner) : inner_(std::move(inner)) {}

    QString marker;
    std::function<void()> during;
    int slowRuns = 0;

    RecordsetPtr openRecordset(const QString& sql, const std::vector<Parameter>& params = {}) override {
        if (!marker.isEmpty() && sql.contains(marker)) {
            ++slowRuns;
            if (during) during();
        }
        return inner_->openRecordset(sql, params);
    }
    long execute(const QString& sql, const std::vector<Parameter>& params = {}) override {
        return inner_->execute(sql, params);
    }
    void executeProcedure(const QString& callText) override { inner_->executeProcedure(callText); }
    void executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) override {
        inner_->executeStoredProcedure(name, params);
    }
    int beginTrans() override { return inner_->beginTrans(); }
    void commitTrans() override { inner_->commitTrans(); }
    void rollbackTrans() override { inner_->rollbackTrans(); }
    int transactionLevel() const override { return inner_->transactionLevel(); }
    QString user() const override { return inner_->user(); }
    bool isOpen() const override { return inner_->isOpen(); }

private:
    ConnectionPtr inner_;
};

}  // namespace kv::test
