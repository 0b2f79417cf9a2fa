#pragma once
// An outpatient charge the centre may already have settled.
//
// The centre registers a new visit for each charge, so it cannot tell a
// second settlement of the same bills from the first: a settlement whose
// outcome is in doubt on any machine (doubts.h) refuses, before the centre
// is asked, a charge of any bill it names, and a settlement of its
// checkout.  Never by patient alone, never a bill no record names.  The
// desk whose own business log holds the accepted reply of the checkout's
// settlement completes it as before: that record does not refuse it there
// (nor a pre-settlement, which does not know the checkout yet).
#include <QString>
#include <QStringList>

#include "shared/database.h"

namespace kv::chargedoubts {

// The bills' No the rows of a bill's detail carry (in their order, each
// once).
QStringList BillsOf(Recordset& detail);

// The refusal of a charge of `bills` (and, when given, of the settlement of
// `checkout`): the in-doubt words naming bill, serial, entry and machine; a
// settlement another desk is still inside is told as busy; "" when nothing
// refuses.  Raises when the records cannot be read.
QString Refusal(long long checkout, const QStringList& bills);

}  // namespace kv::chargedoubts
