#pragma once
// The business-log entries of the item match calls and what settles them.
//
// Each 上传匹配 (123) and 取消匹配 (124) of the match save is traced ahead
// (shared/trace/journal.h): an intent line naming the item (明细ID=) and the class
// (险类=) and the big class it sent as its type (大类=: the scheme keeps a
// match per type and item), a reply line once the call has returned (a time-out is logged as
// a reply: the scheme may have taken the call), and a completion once the
// hospital stored the match, or once the call is known to have done
// nothing.  An entry left open is a match the scheme may hold that the
// hospital did not store.
//
// A later call for the same item in the same class and big class that the
// hospital stored settles it (matchproof.h); one of another big class
// leaves what the scheme holds under this one untouched.  An entry without
// its class or big class (an earlier build's) is left to the hand close.
#include <QString>
#include <vector>

#include "shared/trace/journal.h"

namespace kv::items {

// The business-log kinds of the two calls.
inline constexpr const char* kMatchUploadIntent = "项目匹配上传";
inline constexpr const char* kMatchCancelIntent = "项目匹配取消";
// The completions of a call whose match the hospital stored: its own write,
// or the stored row found already as the call sent it.
inline constexpr const char* kMatchStored = "已记录";
inline constexpr const char* kMatchFoundStored = "医院已保存与本次调用相同的对码";

// Whether a business-log kind is one of the two calls'.
bool IsMatchKind(const QString& what);
// Whether an entry is an item match call's that names its class and big
// class.
bool IsMatchEntry(const journal::Intent& entry);

// The open item-match entries of item `item` in class `cls`, those still in
// flight included (what the business-log files gained is read).
std::vector<journal::Intent> OpenMatchEntries(long item, long cls);

}  // namespace kv::items
