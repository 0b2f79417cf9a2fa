#pragma once
// Money rules shared by the two settlement correction dialogs (outpatient
// charge and inpatient checkout): cent rounding of cash amounts, the host's
// cent mode and amount pattern, the change to hand back and the balance
// check of the confirmation.
#include <QString>
#include <optional>

#include "platform/core/currency.h"

namespace kv::correction {

// Cash amount rounded by the host's cent mode:
//   0 to the cent; 1 to the jiao in two steps (cents first, halves away from
//   zero); 2 magnitude up to the next jiao; 3 magnitude down to the jiao;
//   4 to the jiao, halves to the even jiao; 5 to the half yuan (fraction
//   below 0.3 down, from 0.3 to the half, from 0.8 up a yuan).
// Any other mode gives 0.
Currency CentMoney(Currency amount, int mode);

// Which character of host parameter 14 holds the cent mode.
enum class CentReading {
    SecondChar,  // the second character when the text is longer than one, else the whole text
    ThirdChar,   // the third character when the text is longer than two, else the whole text
    WholeText,   // the whole text
};
// The cent text of the parameter's answer, read the given way.
QString centText(const QString& answer, CentReading how);
// The cent mode of the parameter's answer: what the cent text reads as,
// taken to a byte; nullopt when that is not a mode 0 to 5 (or does not fit
// a byte).  `shown` receives the cent text for the refusal message.
std::optional<int> centMode(const QString& answer, CentReading how, QString* shown = nullptr);
// The refusal of an opening with an unusable cent mode.
QString invalidCentModeMessage(const QString& shown);

// "0." followed by n zeros, n = what host parameter 9 reads as, rounded to
// a whole number with halves to even ("2" → "0.00", "0" → "0.").
QString amountPattern(const QString& parameter9);

// What a text reads as (its leading number, 0 when none) as an amount.
Currency readAmount(const QString& text);
// Format "0.00" of an amount (halves away from zero).
QString money2(Currency amount);

// The change box: tendered − the cash row when something is tendered, else 0.
QString changeText(Currency tendered, Currency cashRow);
// Enter in the cash box refuses a shortage: the text is not "0.00" and the
// change is negative.
bool tenderShort(const QString& tenderText, const QString& changeText);
inline QString tenderShortMessage() { return QStringLiteral("缴款金额不足,请补足应缴金额！"); }

// The cash of this correction: the cash row less the cash the checkout (or
// the charge) holds already; positive to take, negative to pay out.  The
// two dialogs show it beside the cash row, and 缴款, 找补 and what is stored
// with the call refer to it.
//
// The cash row absorbing a difference: with cent handling only the
// difference is rounded, so that the cash already paid stays as it was.
Currency absorbedCash(Currency cashRow, Currency difference, bool centHandling, int mode);
// "本次现金应收：<amount>" or "本次现金应退：<amount>".
QString cashNowCaption(Currency now);
// 应缴金额: the cash to take now, 0 when money is paid out.
inline Currency cashToTake(Currency now) { return now > Currency() ? now : Currency(); }
// 缴款 is asked only when money is taken.
inline bool tenderAsked(Currency now) { return now > Currency(); }
// The call's 缴款 and 找补 arguments (",tendered,change"), from the two
// boxes' texts: none when nothing was tendered or money is paid out, so the
// procedure stores both empty.
QString tenderArguments(const QString& tendered, const QString& change, Currency now);

// The confirmation's balance check: the message for a margin that is not
// zero (payments short or over), nullopt when it balances.
std::optional<QString> balanceRefusal(Currency margin);

}  // namespace kv::correction
