/*
 * Keeps the latest 2000 output entries per thread, dropping the oldest first.
 */
#include "output_log.h"

namespace kv::print {

void OutputLog::add(OutputEntry e) {
    if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
    entries_.push_back(std::move(e));
}

OutputLog& outputLog() {
    thread_local OutputLog log;
    return log;
}

}  // namespace kv::print
