#pragma once
// One database transaction on a connection, released by scope: begun when
// the object is made, committed when told, rolled back by the destructor
// when it was not (an early return or an exception leaves nothing half
// written).  A transaction opened while another is open nests as a
// savepoint, as the connection does.
#include "platform/hostdb/connection.h"

namespace kv {

class UnitOfWork {
public:
    explicit UnitOfWork(ConnectionPtr cn) : cn_(std::move(cn)) { cn_->beginTrans(); }
    ~UnitOfWork() {
        if (open_) {
            try {
                cn_->rollbackTrans();
            } catch (...) {
            }
        }
    }
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

    void commit() {
        cn_->commitTrans();
        open_ = false;
    }
    void rollback() {
        open_ = false;
        cn_->rollbackTrans();
    }
    bool isOpen() const { return open_; }

private:
    ConnectionPtr cn_;
    bool open_ = true;
};

}  // namespace kv
