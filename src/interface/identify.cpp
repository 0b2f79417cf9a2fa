// Identification from the insurance card: the host's Identify.
#include "frmIdentifyTAVRYB.h"
#include "transactions.h"

#include "shared/globals.h"

namespace kv {

QString 身份标识_TAVRYB(std::uint8_t& bytType, std::int32_t& lng病人ID, std::int16_t& intInsure, QString&) {
    // Registration (3) is not identified through the card dialog.
    if (bytType == 3) return {};
    gintInsure = intInsure;
    return frmIdentifyTAVRYB::GetIdentify(bytType, intInsure, lng病人ID);
}

}  // namespace kv
