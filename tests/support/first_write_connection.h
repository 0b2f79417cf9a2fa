#pragma once
// A desk's connection that lets a test act at the desk's first write after
// a point it chooses: at the first write after it is armed (a transaction
// begun, a statement or procedure run), `atFirstWrite` runs once; with
// `armedWhen`, the first write once that holds.  A road writes only its
// claim between its reads and the centre's call, and nothing between the
// call and the acceptance: the first write after a call is right after the
// acceptance.
#include <QString>
#include <functional>
#include <vector>

#include "forwarding_connection.h"
#include "shared/trace/doubts.h"

namespace kv::test {

class FirstWriteConnection : public ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    std::function<void()> atFirstWrite;
    std::function<bool()> armedWhen;
    // The road claims its object in a short unit before its call: that unit
    // is not the write after the acceptance, so `atFirstWrite` waits for
    // the first write once the claim stands.
    bool afterClaim = false;

    long execute(const QString& sql, const std::vector<Parameter>& params = {}) override {
        writing();
        return ForwardingConnection::execute(sql, params);
    }
    void executeProcedure(const QString& callText) override {
        writing();
        ForwardingConnection::executeProcedure(callText);
    }
    void executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) override {
        writing();
        ForwardingConnection::executeStoredProcedure(name, params);
    }
    int beginTrans() override {
        writing();
        return ForwardingConnection::beginTrans();
    }

private:
    void writing() {
        // The in-doubt record's own short units are the trace's, not the road's.
        if (!atFirstWrite || doubts::writingRecord()) return;
        if (armedWhen && !armedWhen()) return;
        if (afterClaim) {
            RecordsetPtr rs = ForwardingConnection::openRecordset(QStringLiteral("select count(*) from 医保调用占用"));
            rs->moveFirst();
            if (rs->value(0).toLong() == 0) return;
        }
        const std::function<void()> once = std::move(atFirstWrite);
        atFirstWrite = nullptr;
        armedWhen = nullptr;
        once();
    }
};

}  // namespace kv::test
