#pragma once
// A connection that hands every call to another connection to the same
// database.  A test's connection derives from it and overrides only the
// calls it watches (a slow query, the first write of a desk).
#include <QString>
#include <utility>
#include <vector>

#include "platform/hostdb/connection.h"

namespace kv::test {

class ForwardingConnection : public Connection {
public:
    explicit ForwardingConnection(ConnectionPtr inner) : inner_(std::move(inner)) {}

    RecordsetPtr openRecordset(const QString& sql, const std::vector<Parameter>& params = {}) override {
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
    Reach reach() const override { return inner_->reach(); }

protected:
    ConnectionPtr inner_;
};

}  // namespace kv::test
