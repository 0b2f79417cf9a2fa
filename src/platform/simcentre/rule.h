#pragma once
// The settlement rule of the simulated centre (published in docs/centre.md).
#include "text.h"

#include <string>
#include <vector>

namespace kvsim {

struct FeeLine {
    int typeCode = 20;   // insurance type code of the item (detail field 9)
    Amount amount = 0;   // amount of the line (detail field 16)
};

struct Figures {
    Amount total = 0;     // 0 total of the visit
    Amount pooled = 0;    // 1 统筹支付
    Amount account = 0;   // 2 医保帐户
    Amount civil = 0;     // 3 公务员补偿
    Amount serious = 0;   // 4 大病补助
    Amount cash = 0;      // 5 paid by the patient in cash
    Amount balanceAfter = 0;  // 6 account balance after the settlement
};

// Figures of a visit of the given type (1 to 4) for a person of the given
// category whose account holds `balance`.
Figures settle(int visitType, const std::string& category,
               const std::vector<FeeLine>& lines, Amount balance);

// The reply data of a pre-settlement, settlement or reversal:
// total|统筹支付|医保帐户|公务员补偿|大病补助|cash|balance after.
std::string replyOf(const Figures& f);

}  // namespace kvsim
