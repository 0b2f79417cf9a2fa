/*
 * Works out the money figures of one visit. Fee lines are sorted into uncovered, herbal and fully
 * covered sums; the inpatient deductible comes off the covered sums, the pooled share is taken by
 * visit kind and category and capped, and inpatient excess and civil-servant compensation are
 * added. The account then pays what is still due up to its balance, the rest is cash, and replyOf
 * formats the seven figures in reply order.
 */
#include "rule.h"

#include <algorithm>

namespace kvsim {
namespace {

enum class Kind { Outpatient, Chronic, Inpatient };

Kind kindOf(int visitType) {
    // Type 3 is chronic and 4 inpatient; 1, 2 and any other value count as outpatient.
    if (visitType == 3) return Kind::Chronic;
    if (visitType == 4) return Kind::Inpatient;
    return Kind::Outpatient;
}

// Pooled ratio in percent by kind of visit and person category.
int ratio(Kind kind, const std::string& category) {
    // These two categories get 10 more points for outpatient visits and 5 more for chronic and
    // inpatient ones.
    const bool senior = category == "退休" || category == "公务员";
    switch (kind) {
    case Kind::Outpatient: return senior ? 60 : 50;
    case Kind::Chronic: return senior ? 85 : 80;
    case Kind::Inpatient: return senior ? 90 : 85;
    }
    return 50;
}

Amount deductible(Kind kind) { return kind == Kind::Inpatient ? 300 * Yuan : 0; }

Amount cap(Kind kind) {
    switch (kind) {
    case Kind::Outpatient: return 300 * Yuan;
    case Kind::Chronic: return 2000 * Yuan;
    case Kind::Inpatient: return 50000 * Yuan;
    }
    return 0;
}

constexpr int HerbPenalty = 20;      // Chinese herbal pieces: ratio less 20 points
constexpr int SeriousPercent = 80;   // 大病补助: share of the pooled amount above the cap
constexpr int CivilPercent = 50;     // 公务员补偿: share of the covered remainder

}  // namespace

Figures settle(int visitType, const std::string& category,
               const std::vector<FeeLine>& lines, Amount balance) {
    const Kind kind = kindOf(visitType);
    Amount sum = 0, full = 0, herb = 0;
    for (const FeeLine& l : lines) {
        sum += l.amount;
        // Uncovered lines count in the total only; code 21 is herbal and every other code fully
        // covered.
        if (l.typeCode == 20) continue;           // not covered
        (l.typeCode == 21 ? herb : full) += l.amount;
    }
    // Sums made negative by negative lines are clamped to zero.
    full = std::max<Amount>(full, 0);
    herb = std::max<Amount>(herb, 0);

    Figures f;
    f.total = roundCents(sum);
    // The deductible is taken from the fully covered part first.
    Amount d = deductible(kind);
    // Example, inpatient: full 200, herb 150: fromFull 200 leaves full 0 and d 100, so herb
    // becomes 50.
    const Amount fromFull = std::min(d, full);
    full -= fromFull;
    d -= fromFull;
    herb -= std::min(d, herb);

    const int r = ratio(kind, category);
    const Amount uncapped = roundCents(percentOf(full, r) + percentOf(herb, r - HerbPenalty));
    // Example, inpatient worker with 70000 covered: 85% is 59500, pooled is capped at 50000 and
    // serious is 80% of 9500, 7600.
    f.pooled = std::min(uncapped, cap(kind));
    if (kind == Kind::Inpatient && uncapped > f.pooled)
        f.serious = roundCents(percentOf(uncapped - f.pooled, SeriousPercent));
    if (category == "公务员") {
        // The remainder is what was covered but not yet paid, never below zero.
        const Amount remainder = std::max<Amount>(roundCents(full + herb) - f.pooled - f.serious, 0);
        f.civil = roundCents(percentOf(remainder, CivilPercent));
    }
    const Amount due = std::max<Amount>(f.total - f.pooled - f.serious - f.civil, 0);
    // A negative balance pays nothing, and the account never pays more than is due; cash takes the
    // rest.
    f.account = std::min(std::max<Amount>(balance, 0), due);
    f.cash = f.total - f.pooled - f.serious - f.civil - f.account;
    f.balanceAfter = balance - f.account;
    return f;
}

std::string replyOf(const Figures& f) {
    return join({formatAmount(f.total), formatAmount(f.pooled), formatAmount(f.account),
                 formatAmount(f.civil), formatAmount(f.serious), formatAmount(f.cash),
                 formatAmount(f.balanceAfter)}, "|");
}

}  // namespace kvsim
