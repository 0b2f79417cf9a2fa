/*
 * Keeps a per-thread stack of JoinHostSide objects: each constructor pushes itself and its
 * destructor restores the outer one. The free functions run, skip or check only the innermost
 * object's callbacks and store its refusal.
 */
#include "hostside.h"

namespace kv {

namespace {
thread_local JoinHostSide* tlsJoined = nullptr;
}

JoinHostSide::JoinHostSide(JoinedWrites writes, JoinedCheck asRead)
    : writes_(std::move(writes)), asRead_(std::move(asRead)), outer_(tlsJoined) {
    tlsJoined = this;
}

JoinHostSide::~JoinHostSide() { tlsJoined = outer_; }

QString RunJoinedWrites() {
    JoinHostSide* joined = tlsJoined;
    if (!joined || !joined->writes_) return QString();
    joined->refusal_ = joined->writes_();
    return joined->refusal_;
}

void JoinedWritesSkipped(const QString& why) {
    JoinHostSide* joined = tlsJoined;
    if (joined && joined->writes_) joined->refusal_ = why;
}

bool JoinedStayAsRead() {
    JoinHostSide* joined = tlsJoined;
    // No joined object, or one joined without a check, counts as the stay being unchanged.
    return !joined || !joined->asRead_ || joined->asRead_();
}

}  // namespace kv
