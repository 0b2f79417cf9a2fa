#pragma once
// When a change-upload batch of the disease matching is settled: the
// class's change log holds none of its entries any more (a later change
// upload sent them, or they were changed and sent since).  One rule for the
// change upload that looks after each of its runs
// (frm保险病种对码::closeSettledBatches) and for every reading of the
// business log, which closes a batch whose desk is gone or whose grace has
// passed by it (journal::setProof).
#include "shared/trace/journal.h"

#include <QString>

namespace kv::diseases {

// The kinds of the change upload's entries (Intent::what).
inline const char* const kChangeUploadIntent = "农合病种对码上传";
inline const char* const kChangeDeleteIntent = "农合病种对码删除";

// Whether an entry is a change-upload batch.
bool IsChangeBatch(const journal::Intent& entry);

// What closes a settled batch.
QString BatchSettledOutcome();

// The outcome that closes an open change-upload batch once the change log
// holds none of its entries (its hospital diseases, its operation, its class
// when the entry names one), "" otherwise, or when its details do not read
// as disease ids, or without a connection.  Reads this thread's connection;
// raises kv::Error when it cannot.
QString BatchSettled(const journal::Intent& batch);

// Why no change upload will ever send an open batch: one of its hospital
// diseases is gone from 疾病编码目录 (the upload reads the log through it),
// "" otherwise.  Reads this thread's connection; raises kv::Error when it
// cannot.  The business log's remedy of such a batch leads with the close
// by hand (journal::setUnclosable).
QString BatchUnsendable(const journal::Intent& batch);

}  // namespace kv::diseases
