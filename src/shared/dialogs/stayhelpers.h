#pragma once
// Helpers that change or read a stay's data on the host's connection, for
// the insured-account window and the rural scheme's windows.  None of them
// talks to the insurance centre or opens a transaction of its own.
#include <QString>

namespace kv {

// Turns an inpatient stay of the patient with that inpatient number back
// into an ordinary one; with several stays the operator picks one.  True
// when a stay was turned back.  Errors are shown, not raised.
bool 撤为普通病人(const QString& str住院号);

// Clears the class of one stay and makes it an ordinary stay.  Always true
// when it returns; a failing update reaches the caller.
bool Clear病案险类(long lng病人ID, long lng主页ID);

// Strength (规格) and dosage form (first 15 characters each, apostrophes
// removed) of the drug behind a charge item; both "" when it is not a drug
// or the query fails.
void Get规格剂型(const QString& str药品ID, QString& str剂型, QString& str规格);

// Writes the two spare fields of the stay's rural-scheme person record.
// `str备用1` is a value (a number, or NULL); `str备用2` a text.  A failing
// update reaches the caller.
void Update农合信息(long lng病人ID, long lng主页ID, const QString& str备用1, const QString& str备用2);

}  // namespace kv
