#pragma once
// One unit of work on a connection: begun when made, committed when told,
// rolled back when left without a commit (a failure, an early return).
#include "platform/hostdb/connection.h"

namespace kv::diseases {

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

private:
    ConnectionPtr cn_;
    bool open_ = true;
};

}  // namespace kv::diseases
