#pragma once
// A connection to the same database whose queries can be made slow: before
// a query that contains `marker` runs, `during` is called (the thread is then
// blocked in the statement, as with a large hospital's list), and the query
// is counted.  Likewise a write (a statement or a procedure call) that
// contains `writeMarker`: a save blocked in the database, counted in
// `slowWrites`.  Everything else goes straight through.
#include <QString>
#include <QThread>
#include <functional>

#include "forwarding_connection.h"

namespace kv::test {

class SlowConnection : public ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;

    QString marker;
    QString writeMarker;
    std::function<void()> during;
    int slowRuns = 0;
    int slowWrites = 0;

    // `give` runs once, inside the next write that holds `marker` (the
    // operator's input given while the save blocks the thread), and the
    // write then takes its time.  Writes are counted from now.
    void onceInWrite(const QString& marker, std::function<void()> give) {
        writeMarker = marker;
        slowWrites = 0;
        onceDuring(std::move(give));
    }
    // The same inside the next query that holds `marker` (a look-up),
    // counted in slowRuns.
    void onceInQuery(const QString& queryMarker, std::function<void()> give) {
        marker = queryMarker;
        slowRuns = 0;
        onceDuring(std::move(give));
    }

    RecordsetPtr openRecordset(const QString& sql, const std::vector<Parameter>& params = {}) override {
        if (!marker.isEmpty() && sql.contains(marker)) {
            ++slowRuns;
            if (during) during();
        }
        return inner_->openRecordset(sql, params);
    }
    long execute(const QString& sql, const std::vector<Parameter>& params = {}) override {
        writing(sql);
        return inner_->execute(sql, params);
    }
    void executeProcedure(const QString& callText) override {
        writing(callText);
        inner_->executeProcedure(callText);
    }
    void executeStoredProcedure(const QString& name, const std::vector<Parameter>& params) override {
        writing(name);
        inner_->executeStoredProcedure(name, params);
    }

private:
    void onceDuring(std::function<void()> give) {
        during = [this, give = std::move(give)] {
            const std::function<void()> once = give;
            during = nullptr;  // this closure goes with it
            once();
            QThread::msleep(30);
        };
    }
    void writing(const QString& text) {
        if (writeMarker.isEmpty() || !text.contains(writeMarker)) return;
        ++slowWrites;
        if (during) during();
    }
};

}  // namespace kv::test
