#pragma once
// The fee lines the host hands to the component, read from the host's own
// fee records with the field names the component reads.  Shared by the
// script instructions and the host window.
#include "platform/hostdb/connection.h"
#include "platform/hostschema/host_writes.h"

#include <QString>
#include <optional>
#include <vector>

namespace kv::host {

// The lines of one outpatient bill (not refunded), in line order: the
// rsDetail of ClinicPreSwap.
RecordsetPtr openOutpatientBillDetail(Connection& cn, long long patientId, const QString& billNo);

// The patient's inpatient fee lines, by stay, bill and line: the RseXse of
// WipeoffMoney.
RecordsetPtr openInpatientFeeLines(Connection& cn, long long patientId);

// Charge items as an operator types them: "ITEM[xQUANTITY][@PRICE]" words
// (109x3, 104@45) separated by blanks; nullopt with `error` set for a bad
// word or no item at all.
std::optional<std::vector<hostschema::FeeItem>> parseFeeItems(const QString& text, QString& error);

}  // namespace kv::host
