/*
 * Implements the money helpers on Currency's fixed-point raw value (Currency::Scale units per
 * yuan), so the cent modes round integers, not doubles. The text helpers read amounts through
 * vb::Val. The tender helpers rest on tenderAsked: money is taken only when the correction's cash
 * is positive.
 */
#include "correctionmoney.h"

#include <cmath>

#include "platform/core/vb.h"

namespace kv::correction {

Currency CentMoney(Currency amount, int mode) {
    const std::int64_t raw = amount.raw();
    const std::int64_t sign = raw < 0 ? -1 : raw > 0 ? 1 : 0;
    // Modes 2, 3 and 5 round the magnitude and then reapply the sign, so a payout rounds the same
    // way as a charge.
    const std::int64_t a = raw < 0 ? -raw : raw;  // magnitude in ten-thousandths
    constexpr std::int64_t jiao = Currency::Scale / 10;
    constexpr std::int64_t yuan = Currency::Scale;
    switch (mode) {
    case 0:
        return amount.roundedAwayFromZero(2);
    case 1:
        return amount.roundedAwayFromZero(2).roundedAwayFromZero(1);
    case 2:
        if (a % jiao == 0) return amount;
        // Example with jiao = 1000: 12.31 is raw 123100, and 123100 % 1000 is 100, so the result
        // is (123 + 1) × 1000, i.e. 12.40.
        return Currency::fromRaw(sign * (a / jiao + 1) * jiao);
    case 3:
        return Currency::fromRaw(sign * (a / jiao) * jiao);
    case 4:
        return amount.roundedBankers(1);
    case 5: {
        const std::int64_t whole = a / yuan;
        const std::int64_t fraction = a % yuan;
        std::int64_t result = whole * yuan;
        // Example: 3.85 has fraction 0.85, at least 0.8, and becomes 4.00; 3.50 stays 3.50; 3.25
        // drops to 3.00.
        if (fraction >= 8 * jiao)
            result += yuan;
        else if (fraction >= 3 * jiao)
            result += yuan / 2;
        return Currency::fromRaw(sign * result);
    }
    default:
        return Currency();
    }
}

QString centText(const QString& answer, CentReading how) {
    switch (how) {
    case CentReading::SecondChar:
        // Example: "105" read as SecondChar gives "0"; a one-character "3" is returned whole.
        return answer.size() > 1 ? answer.mid(1, 1) : answer;
    case CentReading::ThirdChar:
        return answer.size() > 1 ? answer.mid(2, 1) : answer;
    case CentReading::WholeText:
        break;
    }
    return answer;
}

std::optional<int> centMode(const QString& answer, CentReading how, QString* shown) {
    const QString text = centText(answer, how);
    if (shown) *shown = text;
    // Taken to a byte as CByte does: halves to even, 0 to 255.
    const double v = std::nearbyint(vb::Val(text));
    if (!(v >= 0.0 && v <= 5.0)) return std::nullopt;
    return int(v);
}

QString invalidCentModeMessage(const QString& shown) {
    return QStringLiteral("系统参数14（分币方式）的值[%1]无效，只能是0到5，不能校正此次结算！").arg(shown);
}

QString amountPattern(const QString& parameter9) {
    const double n = std::nearbyint(vb::Val(parameter9));
    // Counts outside 1 to 99 give no zeros: "2" gives "0.00", "150" gives "0.".
    const int zeros = n > 0 && n < 100 ? int(n) : 0;
    return QStringLiteral("0.") + QString(zeros, u'0');
}

Currency readAmount(const QString& text) {
    return Currency::fromDouble(vb::Val(text));
}

QString money2(Currency amount) {
    return amount.format(2);
}

QString changeText(Currency tendered, Currency cashRow) {
    // Nothing tendered shows 0.00 change rather than a negative figure.
    if (tendered.isZero()) return QStringLiteral("0.00");
    return money2(tendered - cashRow);
}

bool tenderShort(const QString& tenderText, const QString& change) {
    // Compares the tender box's own text, so an untouched "0.00" never counts as short.
    return tenderText != QStringLiteral("0.00") && vb::Val(change) < 0;
}

Currency absorbedCash(Currency cashRow, Currency difference, bool centHandling, int mode) {
    // Only the difference is rounded: cash row 10.00, difference 0.26 and mode 1 give 10.30.
    return cashRow + (centHandling ? CentMoney(difference, mode) : difference);
}

QString cashNowCaption(Currency now) {
    return now < Currency() ? QStringLiteral("本次现金应退：") + money2(Currency() - now)
                            : QStringLiteral("本次现金应收：") + money2(now);
}

QString tenderArguments(const QString& tendered, const QString& change, Currency now) {
    const Currency t = readAmount(tendered);
    // Example: tendered "50", change "12.5" and now 37.5 give "," + 50 + "," + 12.5, each in
    // toShortString form.
    if (t.isZero() || !tenderAsked(now)) return QString();
    return u',' + t.toShortString() + u',' + readAmount(change).toShortString();
}

std::optional<QString> balanceRefusal(Currency margin) {
    // A positive margin means the payments fall short of the total; a negative one means they
    // exceed it.
    if (margin.isZero()) return std::nullopt;
    return margin > Currency() ? QStringLiteral("病人支付金额不足,请按所显示的差额补款。")
                               : QStringLiteral("病人支付金额过多,请按所显示的差额退款。");
}

}  // namespace kv::correction
