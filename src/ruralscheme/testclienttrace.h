#pragma once
// The test client's calls that change a stay's details at the scheme (404
// stores details, 405 removes them).  A stay whose lines are marked sent
// here, or that has an upload batch open or in flight (at any desk), is
// asked about first; the call is written ahead in the business log for
// every stay it names, marked or not, as the upload and the clearing write
// theirs.  A call the scheme may have carried out stays open: the window
// writes nothing to the hospital's fee lines, so the scheme's details and
// the marks no longer agree until the stay is cleared and uploaded again
// (the stay's upload waits for that clearing).
//
// Like the clearing, the call moves the clearing stamp of every stay its
// request names before it goes (and again once the scheme may have acted):
// an upload batch of those stays that the scheme takes meanwhile is refused
// its marks and sent again, so its lines end held by the scheme or unmarked.
#include "frm清空明细.h"
#include "stayfeeclaim.h"
#include "shared/trace/journal.h"

#include <QString>
#include <vector>

class QWidget;

namespace kv {
class Error;
}

namespace kv::ruralscheme {

class TestClientTrace {
public:
    // Before the call: asks about the stays the request names (its hospId
    // elements) that have lines marked sent or an upload batch open or in
    // flight, writes an intent for every stay it names, and claims them all,
    // moving their clearing stamps.  A stay that came to hold marks or a
    // batch after the question was asked is not claimed: the question is
    // asked again, naming it.  False when the operator declines, another
    // desk's call holds one of the stays (told), or an intent or the stamp
    // cannot be written: nothing may be sent.
    bool begin(const QString& code, const QString& request, QWidget* owner);
    // The call raised: a SOAP fault is the scheme's refusal, a call that
    // never connected was not sent; anything else (a timeout, a dropped
    // connection, the scheme killed mid-call) leaves the outcome open, and
    // so does a fault to a request the transport sent more than once.  The
    // words the operator is told after the error when the scheme may have
    // acted ("" otherwise).
    QString failed(const Error& e);
    // The call returned `reply`: a status "false" (any spelling) changed
    // nothing, unless the request went out more than once (the first may
    // have done what the resend is refused for: a 405 carried out whose
    // answer was lost, the resend answered "没有相关明细"); any other answer
    // may have.  The words the operator is told when a refusal left the
    // outcome open ("" otherwise).
    QString answered(const QString& reply);

    // The business code as the scheme reads it: the text, blanks around it
    // dropped, read as a whole number (a sign and any number of leading
    // zeros allowed); 0 when it is none.
    static int schemeCode(const QString& code);

private:
    // What the operator is told when the scheme may have acted.
    QString mayHaveActed() const;
    // The scheme may have acted: the stamps move again, so a batch that
    // began while the call was out is refused its marks as well.
    void stampAgain();

    std::vector<journal::Intent> intents_;
    std::vector<frm清空明细::Stay> named_;  // every stay the request names
    StayFeesClaim claim_;                    // held from begin() to the end of the call
    bool clearing_ = false;                  // a 405
};

}  // namespace kv::ruralscheme
