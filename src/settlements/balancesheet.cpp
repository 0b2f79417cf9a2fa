/*
 * Holds the payment rows of a settlement correction: loadRows builds them from the method tables
 * and the two strings read at opening, the charge string with three fields per item and the
 * insurance string with two. rows[0] is a blank row, so real rows run from 1 to rowCount()-1 and
 * every loop starts at 1. Amounts are kept as text and read back with readAmount. ReCalcMoney lets
 * the default row absorb the difference, the commit methods and checkDeposit take the operator's
 * edits, and chargeString, sentMethods and callText turn the rows back into the strings of the
 * update call.
 */
#include "balancesheet.h"

#include <QSet>
#include <algorithm>

#include "shared/correction/correctionmoney.h"
#include "shared/correction/correctionstrings.h"
#include "platform/core/vb.h"

namespace kv::correction {

namespace {

QString text(const RecordsetPtr& rs, const char* field) {
    const Variant& v = rs->value(QString::fromUtf8(field));
    return v.isNothing() ? QString() : v.toText();
}

long number(const RecordsetPtr& rs, const char* field, long ifNull) {
    const Variant& v = rs->value(QString::fromUtf8(field));
    return v.isNothing() ? ifNull : long(vb::Val(v.toText()));
}

QString fieldOf(const QStringList& item, int i) {
    return i < item.size() ? item[i] : QString();
}

// Doubles single quotes and wraps the text, so a'b becomes 'a''b' inside the call text.
QString quoted(const QString& s) {
    QString t = s;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

}  // namespace

// Every output is reset first, so calling it again replaces the rows, the messages and the default
// row rather than adding to them.
void BalanceSheet::loadRows(const RecordsetPtr& methods, const RecordsetPtr& chargingApplications) {
    mint缺省行 = 0;
    mcur医保合计 = Currency();
    loadMessages.clear();
    okHidden = false;
    rows.assign(1, BalanceRow{});

    const std::vector<QStringList> charges = splitItems(mstr收费结算, 3);
    const std::vector<QStringList> insurance = splitItems(mstr保险结算, 2);
    // Methods not in this set still get their amount, but each one raises a notice.
    QSet<QString> charging;
    if (chargingApplications && chargingApplications->recordCount() > 0) {
        for (chargingApplications->moveFirst(); !chargingApplications->eof(); chargingApplications->moveNext())
            charging.insert(text(chargingApplications, "结算方式"));
    }

    QStringList insuranceNames;
    if (methods && methods->recordCount() > 0) {
        for (methods->moveFirst(); !methods->eof(); methods->moveNext()) {
            BalanceRow row;
            row.name = text(methods, "名称");
            row.nature = int(number(methods, "性质", 1));
            // An insurance method takes the amount of the first insurance item that itemNames
            // matches to it, and adds it to 医保合计. A method with no matching item gets no row at
            // all.
            if (row.isInsurance()) {
                // A method listed again (another application row) keeps its first row.
                if (insuranceNames.contains(row.name)) continue;
                insuranceNames << row.name;
                for (int i = 0; i < int(insurance.size()); ++i) {
                    const QStringList& item = insurance[std::size_t(i)];
                    if (!itemNames(item, i, insuranceMethods, row.name)) continue;
                    if (!charging.contains(row.name))
                        loadMessages << QStringLiteral("注意:结算方式[") + row.name +
                                            QStringLiteral("]未设置应用于[收费]场合,请到[结算方式管理]中设置!");
                    row.amount = fieldOf(item, 1);
                    mcur医保合计 += readAmount(row.amount);
                    rows.push_back(row);
                    break;
                }
                continue;
            }
            // r is the index this row will take once pushed. A name equal to the host default
            // always takes the default row, even over an earlier pick; otherwise the first row
            // flagged 缺省标志 1, else the first of nature 1.
            const int r = rowCount();
            if (row.name == mstr缺省结算方式) mint缺省行 = r;
            if (mint缺省行 == 0 && number(methods, "缺省标志", 0) == 1) mint缺省行 = r;
            if (mint缺省行 == 0 && row.nature == 1) mint缺省行 = r;
            Currency total;
            // Every charge item of this method becomes one of its lines, in the order of the
            // string.
            for (int i = 0; i < int(charges.size()); ++i) {
                const QStringList& item = charges[std::size_t(i)];
                if (!itemNames(item, i, chargeMethods, row.name)) continue;
                row.lines.push_back({fieldOf(item, 1), fieldOf(item, 2)});
                total += readAmount(fieldOf(item, 1));
            }
            if (!row.lines.empty()) {
                // One line shows its amount as it stands; several their total.
                row.amount = row.lines.size() == 1 ? row.lines.front().amount : total.toShortString();
                row.number = vb::Trim(row.lines.front().number);
            }
            rows.push_back(row);
        }
    }

    // An insurance item that no insurance row took raises a message and hides OK.
    if (!mstr保险结算.isEmpty()) {
        for (int i = 0; i < int(insurance.size()); ++i) {
            const QStringList& item = insurance[std::size_t(i)];
            if (std::any_of(insuranceNames.begin(), insuranceNames.end(),
                            [&](const QString& n) { return itemNames(item, i, insuranceMethods, n); }))
                continue;
            loadMessages << QStringLiteral("医保结算方式[") + itemName(item, i, insuranceMethods) +
                                QStringLiteral("]未设置,请先到[结算方式管理]中设置!");
            okHidden = true;
        }
    }
}

Currency BalanceSheet::amountOf(int row) const {
    return row >= 1 && row < rowCount() ? readAmount(rows[std::size_t(row)].amount) : Currency();
}

Currency BalanceSheet::nonInsuranceSum() const {
    Currency sum;
    for (int r = 1; r < rowCount(); ++r)
        if (!rows[std::size_t(r)].isInsurance()) sum += amountOf(r);
    return sum;
}

Currency BalanceSheet::cashAmount() const {
    for (int r = 1; r < rowCount(); ++r)
        if (rows[std::size_t(r)].nature == 1) return amountOf(r);
    return Currency();
}

// Unlike cashAmount, sums the lines as read for the first nature-1 row, not the amount shown.
Currency BalanceSheet::heldCash() const {
    for (int r = 1; r < rowCount(); ++r) {
        const BalanceRow& row = rows[std::size_t(r)];
        if (row.nature != 1) continue;
        Currency sum;
        for (const PaymentLine& line : row.lines) sum += readAmount(line.amount);
        return sum;
    }
    return Currency();
}

Currency BalanceSheet::errorAmount() const {
    return readAmount(mstr收费误差);
}

// d = (实收 + 误差) − (non-insurance rows + 医保 + 冲预交). With 实收 100, 误差 0, a non-cash default row of 30
// as the only non-insurance row, 医保 50 and no deposit, d is 20: the default becomes 50 and the
// error is recomputed over all rows, insurance included: 100 + 0 − 100 = 0. Without absorbing, or
// with no default row, d is returned as text and nothing changes.
QString BalanceSheet::ReCalcMoney(bool absorb) {
    if (absorb && mint缺省行 > 0 && mint缺省行 < rowCount()) {
        BalanceRow& def = rows[std::size_t(mint缺省行)];
        const Currency d = (mcur实收金额 + errorAmount()) - ((nonInsuranceSum() + mcur医保合计) + mcur冲预交额);
        const Currency x = def.nature == 1 ? absorbedCash(amountOf(mint缺省行), d, mbln分币处理, mbyt缺省分币方式)
                                           : amountOf(mint缺省行) + d;
        def.amount = money2(x);
        // A zero result leaves the cell empty rather than "0.00".
        if (readAmount(def.amount).isZero()) def.amount.clear();
        Currency all;
        for (int r = 1; r < rowCount(); ++r) all += amountOf(r);
        mstr收费误差 = (all + mcur冲预交额 - mcur实收金额).toShortString();
        return QStringLiteral("0.00");
    }
    return money2((mcur实收金额 + errorAmount()) - ((nonInsuranceSum() + mcur医保合计) + mcur冲预交额));
}

QString BalanceSheet::payTooltip() const {
    return QStringLiteral("正式结算后,误差金额:") + money2(errorAmount());
}

AmountCommit BalanceSheet::commitAmount(int row, const QString& entered) {
    // Unchanged covers a row out of range, a zero typed into an empty cell and the same amount
    // typed again; non-numeric text that is not blank is Refused. Written marks the row typed.
    if (row < 1 || row >= rowCount()) return AmountCommit::Unchanged;
    BalanceRow& cell = rows[std::size_t(row)];
    if (!vb::IsNumeric(entered) && !vb::Trim(entered).isEmpty()) return AmountCommit::Refused;
    const Currency v = readAmount(entered);
    if (v.isZero()) {
        if (cell.amount.isEmpty()) return AmountCommit::Unchanged;
        cell.amount.clear();
    } else {
        QString t = money2(v);
        // On a cash row with cent handling, the typed amount is rounded by the cent mode before it
        // is compared.
        if (cell.nature == 1 && mbln分币处理) t = money2(CentMoney(readAmount(t), mbyt缺省分币方式));
        if (readAmount(t) == amountOf(row)) return AmountCommit::Unchanged;
        if (t != QStringLiteral("0.00"))
            cell.amount = money2(readAmount(t));
        else
            cell.amount.clear();
    }
    cell.typed = true;
    return AmountCommit::Written;
}

void BalanceSheet::commitNumber(int row, const QString& text) {
    if (row < 1 || row >= rowCount()) return;
    BalanceRow& cell = rows[std::size_t(row)];
    if (cell.number == text) return;
    cell.number = text;
    cell.typed = true;
}

// Checks run in order: blank becomes 0.00; non-numeric and negative values give a message and keep
// the typed text; a positive value is refused while the payable is negative; one above the deposit
// balance is replaced by the balance; one above the payable keeps the typed text. Only a value
// that passes and differs from previous is taken into 冲预交额.
DepositCheck BalanceSheet::checkDeposit(const QString& typed, const QString& previous) {
    DepositCheck out;
    out.text = typed;
    const Currency payable = mcur实收金额 - mcur医保合计;
    if (vb::Trim(typed).isEmpty()) {
        out.text = QStringLiteral("0.00");
    } else if (!vb::IsNumeric(typed)) {
        out.message = QStringLiteral("无效数值！");
        return out;
    } else {
        const Currency p = readAmount(typed);
        if (p < Currency()) {
            out.message = QStringLiteral("预交款冲款金额不能为负！");
            return out;
        }
        if (p > Currency() && payable < Currency()) {
            out.message = QStringLiteral("单据应付金额为负时不能使用预交款！");
            out.text = QStringLiteral("0.00");
            return out;
        }
        if (p > mcur预交余额) {
            out.message = QStringLiteral("预交款冲款金额不能超过病人的预交余额:") + mcur预交余额.toShortString() +
                          QStringLiteral(" ！");
            out.text = mcur预交余额.toShortString();
            return out;
        }
        if (!p.isZero() && p > payable) {
            out.message =
                QStringLiteral("预交款冲款金额不能大于应付金额:") + payable.toShortString() + QStringLiteral(" ！");
            return out;
        }
        out.text = money2(p);
    }
    if (readAmount(out.text) == readAmount(previous)) return out;
    mcur冲预交额 = readAmount(out.text);
    out.taken = true;
    return out;
}

// Lowers the 统筹金额 item by what other bills recorded: 500 less 200 gives 300. Other items are
// passed through as read.
void BalanceSheet::lowerPooledByOtherBills(Currency recordedElsewhere) {
    if (recordedElsewhere.isZero()) return;
    QStringList items;
    for (QStringList item : splitItems(mstr保险结算, 2)) {
        if (fieldOf(item, 0) == QStringLiteral("统筹金额"))
            item[1] = (readAmount(item[1]) - recordedElsewhere).toShortString();
        items << item.join(u'|');  // the fields are safe as they were read
    }
    mstr保险结算 = joinItems(items);
}

// A row read with several lines, neither typed nor the default row, sends each non-zero line with
// its own number; any other row sends its amount once. Zero amounts are skipped, and an empty
// number is sent as " ".
QString BalanceSheet::chargeString() const {
    QStringList items;
    for (int r = 1; r < rowCount(); ++r) {
        const BalanceRow& row = rows[std::size_t(r)];
        if (row.isInsurance()) continue;
        if (row.lines.size() > 1 && !row.typed && r != mint缺省行) {
            for (const PaymentLine& line : row.lines) {
                const Currency a = readAmount(line.amount);
                if (a.isZero()) continue;
                items << joinItem({row.name, a.toShortString(),
                                   vb::Trim(line.number).isEmpty() ? QStringLiteral(" ") : line.number});
            }
            continue;
        }
        if (amountOf(r).isZero()) continue;
        items << joinItem({row.name, amountOf(r).toShortString(),
                           row.number.isEmpty() ? QStringLiteral(" ") : row.number});
    }
    return joinItems(items);
}

// Makes the same per-row choice as chargeString, then names every insurance item whatever its
// amount.
QStringList BalanceSheet::sentMethods() const {
    QStringList names;
    for (int r = 1; r < rowCount(); ++r) {
        const BalanceRow& row = rows[std::size_t(r)];
        if (row.isInsurance()) continue;
        const bool asRead = row.lines.size() > 1 && !row.typed && r != mint缺省行;
        const bool sent = asRead ? std::any_of(row.lines.begin(), row.lines.end(),
                                               [](const PaymentLine& l) { return !readAmount(l.amount).isZero(); })
                                 : !amountOf(r).isZero();
        if (sent) names << row.name;
    }
    const std::vector<QStringList> insurance = splitItems(mstr保险结算, 2);
    for (int i = 0; i < int(insurance.size()); ++i)
        names << itemName(insurance[std::size_t(i)], i, insuranceMethods);
    return names;
}

// Arguments go in this order: settlement id, quoted charge string, deposit offset, quoted
// insurance string and error, then the tender arguments.
QString BalanceSheet::callText(const QString& tendered, const QString& change) const {
    QString call = QStringLiteral("kv_门诊收费结算_Update(") + QString::number(mlng结帐ID) + u',' +
                   quoted(mstr收费结算) + u',' + mcur冲预交额.toShortString() + u',' + quoted(mstr保险结算) + u',' +
                   mstr收费误差;
    return call + tenderArguments(tendered, change, cashNow()) + u')';
}

}  // namespace kv::correction
