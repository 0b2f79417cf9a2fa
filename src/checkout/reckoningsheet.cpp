/*
 * Keeps the correction of one checkout as two row lists, deposits and settlement methods (money),
 * each with a placeholder at index 0, with amounts kept as two-decimal text and read back with
 * readAmount. The loaders fill held lines, deposits and methods from recordsets. startFromHeld,
 * run through CalcMoney(true), then sets offsets and amounts from what the checkout held, and
 * CalcMoney lets the default row take the difference to mcur结帐金额. The commit functions check grid
 * edits one cell at a time. settlementString, depositString and callText turn the current rows
 * into the text of the update call, so they must run after the loaders and CalcMoney.
 */
#include "reckoningsheet.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "platform/core/vb.h"
#include "shared/correction/correctionmoney.h"
#include "shared/correction/correctionstrings.h"

namespace kv::correction {

namespace {

// A null field reads as empty text.
QString textOf(const RecordsetPtr& rs, const char* field) {
    const Variant& v = rs->value(QString::fromUtf8(field));
    return v.isNothing() ? QString() : v.toText();
}

// A null field gives ifNull; any other value goes through vb::Val.
long longOf(const RecordsetPtr& rs, const char* field, long ifNull) {
    const Variant& v = rs->value(QString::fromUtf8(field));
    return v.isNothing() ? ifNull : long(vb::Val(v.toText()));
}

// Doubles each single quote and wraps the result, so a'b becomes 'a''b' inside the call text.
QString quoted(const QString& s) {
    QString t = s;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

}  // namespace

// Takes an optional minus, then digits with an optional point and fraction, or a point and digits,
// after trimming. "12.", ".5" and "-3" pass; "", "+1", "1e3" and "1,000" fail.
bool isAmountText(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    return re.match(text.trimmed()).hasMatch();
}

void ReckoningSheet::loadDeposits(const RecordsetPtr& rs) {
    // Two default rows, so an empty result still shows one blank row 1 with an empty id.
    deposits.assign(2, DepositRow{});
    if (!rs || rs->recordCount() == 0) return;
    // With records, only the placeholder is kept before the real rows are appended.
    deposits.resize(1);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        DepositRow d;
        d.id = textOf(rs, "ID");
        d.no = textOf(rs, "NO");
        const Variant& date = rs->value(QStringLiteral("日期"));
        d.date = date.isNothing() ? QString() : vb::Format(date, QStringLiteral("yyyy-MM-dd"));
        d.method = textOf(rs, "结算方式");
        d.balance = money2(readAmount(textOf(rs, "金额")));
        // The offset starts at the balance; startFromHeld later replaces it.
        d.offset = d.balance;
        d.state = longOf(rs, "记录状态", 0);
        deposits.push_back(d);
    }
    foldSharesHeldElsewhere();
}

// Rows with id "0" are remainder rows. For each (no, state, method) key, the first row with a real
// id sums the key's remainder rows. Only a negative sum changes anything: it comes off that key's
// own rows in ID order, and the remainder rows are dropped. For example, own balances of 100 and
// 50 with remainders summing to -120: the first row gives 100 and ends at 0, and the last gives
// the remaining 20 and ends at 30.
void ReckoningSheet::foldSharesHeldElsewhere() {
    auto sameKey = [](const DepositRow& a, const DepositRow& b) {
        return a.no == b.no && a.state == b.state && a.method == b.method;
    };
    const QString remainder = QStringLiteral("0");
    std::vector<bool> dropped(deposits.size(), false);
    for (std::size_t r = 1; r < deposits.size(); ++r) {
        // Rows with an empty id (the blank row) never gather remainders.
        if (deposits[r].id == remainder || deposits[r].id.isEmpty()) continue;
        // The first row of its key listed by ID gathers the key's remainder rows.
        bool seen = false;
        for (std::size_t e = 1; e < r && !seen; ++e)
            seen = deposits[e].id != remainder && sameKey(deposits[e], deposits[r]);
        if (seen) continue;
        Currency net;
        bool any = false;
        for (std::size_t e = 1; e < deposits.size(); ++e)
            if (deposits[e].id == remainder && sameKey(deposits[e], deposits[r])) {
                net += readAmount(deposits[e].balance);
                any = true;
            }
        if (!any || net >= Currency()) continue;
        // Other checkouts hold more of the bill than its other lines left:
        // what they hold comes off the deposit itself, and the rows that say
        // so offer nothing.
        Currency heldElsewhere = Currency() - net;
        const DepositRow key = deposits[r];
        std::vector<std::size_t> own;
        for (std::size_t e = 1; e < deposits.size(); ++e)
            if (deposits[e].id != remainder && sameKey(deposits[e], key)) own.push_back(e);
        for (std::size_t k = 0; k < own.size(); ++k) {
            DepositRow& d = deposits[own[k]];
            const Currency amount = readAmount(d.balance);
            // Each row gives up to its amount; the last row of the key takes whatever is left.
            const Currency off = k + 1 == own.size() || heldElsewhere <= amount ? heldElsewhere : amount;
            d.balance = money2(amount - off);
            d.offset = d.balance;
            heldElsewhere -= off;
        }
        for (std::size_t e = 1; e < deposits.size(); ++e)
            if (deposits[e].id == remainder && sameKey(deposits[e], key)) dropped[e] = true;
    }
    std::vector<DepositRow> kept;
    // Row 0 is never marked dropped, so the placeholder survives.
    for (std::size_t r = 0; r < deposits.size(); ++r)
        if (!dropped[r]) kept.push_back(deposits[r]);
    deposits = std::move(kept);
}

// Rebuilds money from the method query. Rows that are not insurance are appended in query order.
// The default row is the last row flagged with 缺省标志 1, or else the first nature-1 row. An
// insurance method gets a row only when one of the check items names it, and it then carries that
// item's amount, which is added to mcur医保支付.
void ReckoningSheet::loadMethods(const RecordsetPtr& methods, const RecordsetPtr& applications) {
    money.assign(1, MoneyRow{});
    mint缺省行 = 0;
    mcur医保支付 = Currency();
    loadMessages.clear();
    okHidden = false;
    // Items come from openCheckout's mstr保险结算, two fields each, and are matched by index against
    // insuranceMethods.
    const std::vector<QStringList> items = splitItems(mstr保险结算, 2);
    QSet<QString> applied;
    if (applications && applications->recordCount() > 0)
        for (applications->moveFirst(); !applications->eof(); applications->moveNext())
            applied.insert(textOf(applications, "结算方式"));

    QStringList offered;
    if (methods && methods->recordCount() > 0) {
        for (methods->moveFirst(); !methods->eof(); methods->moveNext()) {
            MoneyRow row;
            row.name = textOf(methods, "名称");
            row.nature = int(longOf(methods, "性质", 1));
            row.amount = QStringLiteral("0.00");
            if (!row.isInsurance()) {
                const int i = int(money.size());
                // A flagged row always wins, even over a nature-1 row chosen earlier.
                if (longOf(methods, "缺省标志", 0) == 1) mint缺省行 = i;
                if (mint缺省行 == 0 && row.nature == 1) mint缺省行 = i;
                money.push_back(row);
                continue;
            }
            // A method returned again (another application row) keeps its first row.
            if (offered.contains(row.name)) continue;
            offered << row.name;
            for (int i = 0; i < int(items.size()); ++i) {
                const QStringList& item = items[std::size_t(i)];
                if (!itemNames(item, i, insuranceMethods, row.name)) continue;
                if (!applied.contains(row.name))
                    loadMessages << QStringLiteral("注意:结算方式[") + row.name +
                                        QStringLiteral("]未设置应用于[结帐]场合,请到[结算方式管理]中设置!");
                row.amount = item.value(1);
                row.number.clear();
                mcur医保支付 += readAmount(row.amount);
                money.push_back(row);
                break;
            }
        }
    }
    // Any check item that no offered method matched produces a message and hides OK.
    if (!mstr保险结算.isEmpty()) {
        for (int i = 0; i < int(items.size()); ++i) {
            const QStringList& item = items[std::size_t(i)];
            if (std::any_of(offered.begin(), offered.end(),
                            [&](const QString& n) { return itemNames(item, i, insuranceMethods, n); }))
                continue;
            loadMessages << QStringLiteral("医保结算方式[") + itemName(item, i, insuranceMethods) +
                                QStringLiteral("]未设置,请先到[结算方式管理]中设置!");
            okHidden = true;
        }
    }
}

// Copies each line as stored. 冲预交 gives the amount, the number is trimmed, and a null 性质 from the
// outer join reads as 0.
void ReckoningSheet::loadHeld(const RecordsetPtr& rs) {
    held.clear();
    if (!rs || rs->recordCount() == 0) return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        HeldLine h;
        h.id = textOf(rs, "ID");
        h.nature = int(longOf(rs, "记录性质", 0));
        h.state = longOf(rs, "记录状态", 0);
        h.no = textOf(rs, "NO");
        h.method = textOf(rs, "结算方式");
        h.amount = readAmount(textOf(rs, "冲预交"));
        h.number = vb::Trim(textOf(rs, "结算号码"));
        h.methodNature = int(longOf(rs, "性质", 0));
        held.push_back(h);
    }
}

// Rebuilds the grids from held lines. Offsets are first cleared to "0.00". Nature-1 lines then go
// to the deposit with the same ID, and nature-11 lines are shared over the remainder rows of their
// key. Nature-1 or nature-11 lines that no row takes go into heldUnlisted_, which SumMoney adds to
// the total.
void ReckoningSheet::startFromHeld() {
    heldUnlisted_ = Currency();
    depositHeld_.assign(deposits.size(), false);
    std::vector<bool> listed(held.size(), false);
    if (hasDeposits()) {
        for (std::size_t r = 1; r < deposits.size(); ++r) deposits[r].offset = QStringLiteral("0.00");
        // A deposit tied by its ID: its own offset.
        for (std::size_t r = 1; r < deposits.size(); ++r) {
            DepositRow& d = deposits[r];
            if (d.id == QStringLiteral("0")) continue;
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (held[i].nature != 1 || held[i].id != d.id) continue;
                d.offset = money2(held[i].amount);
                // Recorded so depositString still sends a zero item for a row the checkout held.
                depositHeld_[r] = !held[i].amount.isZero();
                listed[i] = true;
            }
        }
        // A remainder: the checkout's offset lines of its bill, state and
        // method, over the rows that list them in order (each up to its
        // balance, the last taking the rest).
        for (std::size_t r = 1; r < deposits.size(); ++r) {
            const DepositRow& first = deposits[r];
            if (first.id != QStringLiteral("0")) continue;
            auto sameKey = [&](const QString& no, long state, const QString& method) {
                return no == first.no && state == first.state && method == first.method;
            };
            bool seen = false;
            for (std::size_t e = 1; e < r && !seen; ++e)
                seen = deposits[e].id == QStringLiteral("0") && sameKey(deposits[e].no, deposits[e].state, deposits[e].method);
            if (seen) continue;
            Currency share;
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (held[i].nature != 11 || !sameKey(held[i].no, held[i].state, held[i].method)) continue;
                share += held[i].amount;
                listed[i] = true;
            }
            std::vector<std::size_t> rows;
            for (std::size_t e = r; e < deposits.size(); ++e)
                if (deposits[e].id == QStringLiteral("0") && sameKey(deposits[e].no, deposits[e].state, deposits[e].method))
                    rows.push_back(e);
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const Currency balance = readAmount(deposits[rows[k]].balance);
                // With remainder balances 30 and 50 and a share of 60, the first row takes 30 and
                // the last takes the remaining 30.
                const Currency take = k + 1 == rows.size() || share <= balance ? share : balance;
                deposits[rows[k]].offset = money2(take);
                depositHeld_[rows[k]] = !take.isZero();
                share -= take;
            }
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        if ((held[i].nature == 1 || held[i].nature == 11) && !listed[i]) heldUnlisted_ += held[i].amount;

    // Settlement rows: the sum of the checkout's lines of each method.
    QStringList rowNames;
    // rowNames also stops rows added by an earlier call from being appended again when
    // CalcMoney(true) repeats.
    for (std::size_t r = 1; r < money.size(); ++r) rowNames << money[r].name;
    for (const HeldLine& h : held) {
        if (h.nature != 2 || h.methodNature == 3 || h.methodNature == 4 || rowNames.contains(h.method)) continue;
        // A method the checkout holds that the grid does not offer any more
        // keeps its row, so that its line stays.
        MoneyRow row;
        row.name = h.method;
        // A method with no 性质 (0) is shown as nature 2.
        row.nature = h.methodNature == 0 ? 2 : h.methodNature;
        money.push_back(row);
        rowNames << h.method;
    }
    // Each non-insurance row gets the sum of its method's nature-2 lines; the number is the last
    // non-empty one among them.
    for (std::size_t r = 1; r < money.size(); ++r) {
        MoneyRow& m = money[r];
        if (m.isInsurance()) continue;
        Currency sum;
        QString number;
        for (const HeldLine& h : held) {
            if (h.nature != 2 || h.method != m.name) continue;
            sum += h.amount;
            if (!h.number.isEmpty()) number = h.number;
        }
        m.amount = money2(sum);
        m.number = number;
    }
}

bool ReckoningSheet::heldAtOpening(std::size_t row) const {
    // Rows past depositHeld_ (for example before startFromHeld has run) count as not held.
    return row < depositHeld_.size() && depositHeld_[row];
}

// Only the first nature-1 row counts. It returns that method's held nature-2 sum, and zero when
// there is no nature-1 row.
Currency ReckoningSheet::heldCash() const {
    for (std::size_t r = 1; r < money.size(); ++r) {
        if (money[r].nature != 1) continue;
        Currency sum;
        for (const HeldLine& h : held)
            if (h.nature == 2 && h.method == money[r].name) sum += h.amount;
        return sum;
    }
    return Currency();
}

// Deposit sums are only read when hasDeposits(). grandTotal is the offsets, plus held lines no row
// lists, plus every numeric settlement amount; amountDue leaves out insurance rows, and
// non-numeric text is skipped.
GridSums ReckoningSheet::SumMoney() const {
    GridSums s;
    if (hasDeposits()) {
        for (std::size_t r = 1; r < deposits.size(); ++r) {
            s.depositOffset += readAmount(deposits[r].offset);
            s.depositBalance += readAmount(deposits[r].balance);
        }
    }
    s.grandTotal = s.depositOffset + heldUnlisted_;
    for (std::size_t r = 1; r < money.size(); ++r) {
        if (!vb::IsNumeric(money[r].amount)) continue;
        const Currency a = readAmount(money[r].amount);
        s.grandTotal += a;
        if (!money[r].isInsurance()) s.amountDue += a;
    }
    return s;
}

// The first nature-1 row's amount, or zero.
Currency ReckoningSheet::Get现金金额() const {
    for (std::size_t r = 1; r < money.size(); ++r)
        if (money[r].nature == 1) return readAmount(money[r].amount);
    return Currency();
}

bool ReckoningSheet::CalcMoney(bool blnInit, bool absorb) {
    bool absorbed = false;
    // Checked before startFromHeld; a default index outside money means no row absorbs.
    const bool hasDefault = mint缺省行 > 0 && mint缺省行 < int(money.size());
    if (blnInit) startFromHeld();
    {
        // The default row takes the difference; the cent rounding applies
        // to the difference only.
        const Currency difference = mcur结帐金额 - SumMoney().grandTotal;
        // Only on initialisation or when asked. Cent rounding applies only when the default row is
        // nature 1 and mbln分币处理 is set.
        if (hasDefault && (blnInit || absorb)) {
            MoneyRow& def = money[std::size_t(mint缺省行)];
            def.amount = money2(absorbedCash(readAmount(def.amount), difference, def.nature == 1 && mbln分币处理,
                                             mbyt缺省分币方式));
            absorbed = true;
        }
    }
    const GridSums s = SumMoney();
    // mcur误差 is total minus checkout amount, rounded through the format pattern; margin_ has the
    // opposite sign and is "0.00" once the default row absorbed.
    mcur误差 = readAmount(vb::Format(s.grandTotal - mcur结帐金额, mstr缺省金额位数));
    margin_ = absorbed ? QStringLiteral("0.00") : money2(mcur结帐金额 - s.grandTotal);
    return absorbed;
}

QString ReckoningSheet::marginTooltip() const {
    return QStringLiteral("误差金额:") + vb::Format(mcur误差, mstr缺省金额位数);
}

CellCommit ReckoningSheet::commitMoneyAmount(int row, const QString& text) {
    if (!isAmountText(text)) return CellCommit::Refused;
    MoneyRow& m = money[std::size_t(row)];
    Currency v = readAmount(text);
    // Cash rows are rounded the same way as the default row, so a typed value may be stored
    // differently.
    if (m.nature == 1 && mbln分币处理) v = CentMoney(v, mbyt缺省分币方式);
    const QString shown = money2(v);
    // Compared as amounts, so "5" over "5.00" gives Unchanged.
    if (readAmount(shown) == readAmount(m.amount)) return CellCommit::Unchanged;
    m.amount = shown;
    return CellCommit::Written;
}

CellCommit ReckoningSheet::commitMoneyNumber(int row, const QString& text) {
    // Comma, "|" and quote are refused here, before the number can reach settlementString.
    if (text.contains(u',') || text.contains(u'|') || text.contains(u'\'')) return CellCommit::Refused;
    money[std::size_t(row)].number = vb::Trim(text);
    return CellCommit::Written;
}

CellCommit ReckoningSheet::commitOffset(int row, const QString& text) {
    if (!isAmountText(text)) return CellCommit::Refused;
    DepositRow& d = deposits[std::size_t(row)];
    Currency v = readAmount(text);
    // The blank row has no deposit: only zero is accepted there.
    if (d.id.isEmpty()) return v.isZero() ? CellCommit::Unchanged : CellCommit::NoDeposit;
    Currency cap = readAmount(d.balance);
    // Together the rows never offset more than 预交余额, which counts what
    // other checkouts and charges hold of the patient's deposits.
    if (cap > Currency()) {
        const GridSums sums = SumMoney();
        // For example, balances 100 and 80 with row 2 offset at 50: editing row 1 to 200 gives
        // left = 180 - 50 = 130, cap = min(100, 130), so 100 is stored.
        Currency left = sums.depositBalance - (sums.depositOffset - readAmount(d.offset));
        if (left < Currency()) left = Currency();
        if (left < cap) cap = left;
    }
    // When the balance is not positive, the cap is the balance itself.
    if (cap < v) v = cap;
    const QString shown = money2(v);
    if (readAmount(shown) == readAmount(d.offset)) return CellCommit::Unchanged;
    d.offset = shown;
    return CellCommit::Written;
}

// One item per row with a nonzero amount. Insurance rows carry the unit text; other rows carry
// their number, or " " when it is empty.
QString ReckoningSheet::settlementString() const {
    QStringList items;
    for (std::size_t r = 1; r < money.size(); ++r) {
        const MoneyRow& m = money[r];
        const Currency a = readAmount(m.amount);
        if (a.isZero()) continue;
        // 保险信息串 is made safe as it is read (its "," and "|" full width).
        const QString third = m.isInsurance() ? mstr保险信息 : (m.number.isEmpty() ? QStringLiteral(" ") : m.number);
        items << joinItem({m.name, a.toShortString(), third});
    }
    return joinItems(items);
}

namespace {

// Whether the deposit row is the remainder of a bill that the grid lists in
// more than one remainder row.
bool sharedRemainder(const std::vector<DepositRow>& deposits, std::size_t row) {
    // Only id and no are compared: two id-"0" rows of the same bill count, whatever their state or
    // method.
    const DepositRow& d = deposits[row];
    if (d.id != QStringLiteral("0")) return false;
    int rows = 0;
    for (std::size_t r = 1; r < deposits.size(); ++r)
        if (deposits[r].id == d.id && deposits[r].no == d.no) ++rows;
    return rows > 1;
}

}  // namespace

QString ReckoningSheet::depositString() const {
    QStringList items;
    for (std::size_t r = 1; r < deposits.size(); ++r) {
        const DepositRow& d = deposits[r];
        const Currency a = readAmount(d.offset);
        // A row offset by nothing gives no item, unless the checkout held it:
        // the item of 0 frees it (a deposit no item names stays as it is).
        if (a.isZero() && !heldAtOpening(r)) continue;
        QString item = joinItem({d.id, d.no, a.toShortString(), QString::number(d.state)});
        // The method goes as stored: a name holding "|" is refused before.
        if (sharedRemainder(deposits, r)) item += u'|' + d.method;
        items << item;
    }
    return joinItems(items);
}

// Names of nonzero settlement rows, then the methods of remainder rows that depositString sends
// with a method suffix; the same name may appear twice.
QStringList ReckoningSheet::sentMethods() const {
    QStringList names;
    for (std::size_t r = 1; r < money.size(); ++r)
        if (!readAmount(money[r].amount).isZero()) names << money[r].name;
    for (std::size_t r = 1; r < deposits.size(); ++r)
        if ((!readAmount(deposits[r].offset).isZero() || heldAtOpening(r)) && sharedRemainder(deposits, r))
            names << deposits[r].method;
    return names;
}

// Empty without deposits; otherwise one offset per row from 1 on, in grid order.
std::vector<Currency> ReckoningSheet::depositOffsets() const {
    std::vector<Currency> out;
    if (!hasDeposits()) return out;
    for (std::size_t r = 1; r < deposits.size(); ++r) out.push_back(readAmount(deposits[r].offset));
    return out;
}

std::vector<DepositTie> ReckoningSheet::depositTies() const {
    std::vector<DepositTie> ties;
    for (std::size_t r = 1; r < deposits.size(); ++r) {
        const DepositRow& d = deposits[r];
        const Currency a = readAmount(d.offset);
        // Remainder rows are included and get id 0 through vb::Val.
        if (a.isZero() || d.id.isEmpty()) continue;
        ties.push_back({long(vb::Val(d.id)), d.no, d.state, d.method, a});
    }
    return ties;
}

std::optional<QString> ReckoningSheet::unitRefusal() const {
    // Refused only when the unit text holds "|" and some insurance row has a nonzero amount.
    if (!mstr保险信息.contains(u'|')) return std::nullopt;
    for (std::size_t r = 1; r < money.size(); ++r)
        if (money[r].isInsurance() && !readAmount(money[r].amount).isZero())
            return QStringLiteral("缴款单位[") + mstr保险信息 +
                   QStringLiteral("]含有“|”，不能校正，请先修改病人的缴款单位。");
    return std::nullopt;
}

QString ReckoningSheet::callText(const QString& errorNo, const QString& tendered, const QString& change) const {
    // Arguments in order: checkout ID, quoted settlement string, quoted deposit string, mcur误差,
    // quoted error number, then the tender arguments.
    QString call = QStringLiteral("kv_住院收费结算_Update(") + QString::number(mlng结帐ID) + u',' +
                   quoted(settlementString()) + u',' + quoted(depositString()) + u',' + mcur误差.toShortString() +
                   u',' + quoted(errorNo);
    return call + tenderArguments(tendered, change, cashNow()) + u')';
}

}  // namespace kv::correction
