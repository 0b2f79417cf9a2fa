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

bool 入院登记_TAVRYB(std::int32_t&, std::int32_t&, QString&, std::int16_t, QString&) {
    NotAvailable("入院登记");
    return false;
}
bool 入院登记撤销_TAVRYB(std::int32_t&, std::int32_t&, std::int16_t, QString&) { NotAvailable("入院登记撤销"); return false; }
bool 出院登记_TAVRYB(std::int32_t&, std::int32_t&, std::int16_t, QString&) { NotAvailable("出院登记"); return false; }
bool 出院登记撤销_TAVRYB(std::int32_t&, std::int32_t&, std::int16_t, QString&) { NotAvailable("出院登记撤销"); return false; }
QString 住院虚拟结算_TAVRYB(RecordsetPtr&, std::int32_t&, QString&, QString&, std::int16_t, QString&) {
    NotAvailable("住院虚拟结算");
    return {};
}
bool 住院结算_TAVRYB(std::int32_t&, std::int16_t, QString&) { NotAvailable("住院结算"); return false; }
bool 住院结算冲销_TAVRYB(std::int32_t&, std::int16_t, QString&) { NotAvailable("住院结算冲销"); return false; }

}  // namespace kv
