#pragma once
// The rules of the band editors (age bands of an insured group, payment fee
// bands of a class and centre): what a band count change does to the rows,
// what an upper bound commits, the checks before saving and the band string
// the stored procedures take.  The cells are those of the band grid: row 0
// is the header, band i stands in row i; columns 0 number, 1 name, 2 lower,
// 3 upper bound.
#include <QString>
#include <QStringList>

#include "platform/core/currency.h"
#include "platform/core/variant.h"

namespace kv::classes {

struct BandPolicy {
    Currency gap;            // added to an upper bound to give the next lower bound
    QString format;          // display pattern of the bounds
    Currency limit;          // highest bound allowed between two bands
    bool equalBoundsPass;    // an upper bound equal to its lower bound passes
    QString limitMessage;    // shown when a bound passes the limit
    QString helpSuffix;      // appended to the dialog's name for its help topic
    int nameBytes = 16;      // longest band name, in GBK bytes

    static const BandPolicy& age();
    static const BandPolicy& fee();
};

// The cells of the band grid, as the rules see them.
class BandCells {
public:
    virtual ~BandCells() = default;
    virtual int bands() const = 0;  // rows below the header
    virtual void setBands(int n) = 0;
    virtual QString cell(int row, int column) const = 0;
    virtual void setCell(int row, int column, const QString& text) = 0;
};

// The numeric value of a cell: its leading number, 0 for none.
Currency CellValue(const QString& text);
// True when the leading number of the text is too large for an amount.
bool CellOverflows(const QString& text);
// A bound as the grid shows it.
QString ShowBound(const BandPolicy& policy, Currency value);
QString ShowBound(const BandPolicy& policy, const Variant& value);
// A bound as the band string writes it: plain decimal text (1500, 1500.5, 0).
QString BandNumber(Currency value);

// The band count changed: rows follow the count, bands are numbered, each
// band's lower bound follows the upper bound above it, the last band is open.
void ChangeCount(BandCells& cells, const BandPolicy& policy, int count);

// An upper bound typed into band `row`: refused (nothing changed) when its
// value is 0 or too large for an amount; otherwise the cell takes the value
// and the next band's lower bound follows.
enum class UpperCommit { Taken, Zero, OutOfRange };
UpperCommit CommitUpper(BandCells& cells, const BandPolicy& policy, int row, const QString& typed);

// The checks before saving, band by band.  Names lose their ";" (in the
// cells too) as each band passes.  On success `band` is 0 and `bandString`
// holds the bands; otherwise `band` is the failing band and `message` says
// why, or `nameTooLong` tells that its name is longer than the policy's
// nameBytes (the length notice is the service components').  A band whose
// name is still its stored name (storedNames, by band from 1) is not
// measured: it goes back as stored.
struct BandCheck {
    int band = 0;
    QString message;
    QString bandString;
    bool nameTooLong = false;
    bool ok() const { return band == 0; }
};
BandCheck CheckBands(BandCells& cells, const BandPolicy& policy, const QStringList& storedNames = {});

// Text inside apostrophes of a call text: apostrophes doubled.
QString Quoted(const QString& text);

}  // namespace kv::classes
