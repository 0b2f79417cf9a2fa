/*
 * Recognises the two match call kinds, and accepts an entry only when it names a non-zero class,
 * its details and its big class. The open entries logged under an item number are then filtered to
 * those of one class.
 */
#include "match_entries.h"

namespace kv::items {

bool IsMatchKind(const QString& what) {
    return what == QString::fromUtf8(kMatchUploadIntent) || what == QString::fromUtf8(kMatchCancelIntent);
}

bool IsMatchEntry(const journal::Intent& entry) {
    return IsMatchKind(entry.what) && entry.insuranceClass != 0 && !entry.details.isEmpty() &&
           !entry.bigClass.isEmpty();
}

std::vector<journal::Intent> OpenMatchEntries(long item, long cls) {
    std::vector<journal::Intent> out;
    for (journal::Intent& i : journal::openNaming(QString::number(item)))
        if (IsMatchEntry(i) && i.insuranceClass == cls) out.push_back(std::move(i));
    return out;
}

}  // namespace kv::items
