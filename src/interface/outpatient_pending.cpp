// Transactions whose centre roads are not in this build yet: each answers
// its failure value, so a host sees a refusal, never a false success.
#include "transactions.h"

#include "platform/ui/messages.h"
#include "shared/globals.h"

namespace kv {
namespace {

void NotAvailable(const char* what) {
    ui::MsgBox(QStringLiteral("%1：本版本尚未提供该交易。").arg(QString::fromUtf8(what)), ui::vbExclamation, gstrSysName);
}

}  // namespace

bool 门诊预结算_TAVRYB(RecordsetPtr&, QString&, std::int16_t, QString&) { NotAvailable("门诊预结算"); return false; }
bool 门诊结算_TAVRYB(std::int32_t&, Currency&, Currency&, Currency&, Currency&, std::int16_t, QString&) {
    NotAvailable("门诊结算");
    return false;
}
bool 门诊结算冲销_TAVRYB(std::int32_t&, bool, std::int16_t, QString&) { NotAvailable("门诊结算冲销"); return false; }

}  // namespace kv
