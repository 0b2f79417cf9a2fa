#pragma once
// The transaction procedures behind the host members: identification, the
// outpatient and inpatient transactions with the insurance centre.
#include "platform/core/currency.h"
#include "platform/core/recordset.h"

#include <QString>
#include <cstdint>

namespace kv {

// Identification from the insurance card: the identity string or "".
QString 身份标识_TAVRYB(std::uint8_t& bytType, std::int32_t& lng病人ID, std::int16_t& intInsure, QString& strAdvance);

bool 门诊预结算_TAVRYB(RecordsetPtr& rsDetail, QString& str结算方式, std::int16_t intInsure, QString& strAdvance);
bool 门诊结算_TAVRYB(std::int32_t& lng结帐ID, Currency& cur个帐支付, Currency& cur医保基金, Currency& cur全自付,
                    Currency& cur先自付, std::int16_t intInsure, QString& strAdvance);
// The settlement of a checkout for a patient, with the text that goes into
// the settlement record's remarks (the insurance number, or "过后报销" for
// bills settled after the fact).
bool 门诊结算_TAVRYB(std::int32_t& lng结帐ID, Currency& cur个帐支付, QString& str医保号, std::int16_t intInsure,
                    QString& strAdvance, std::int32_t& lng病人ID);
bool 门诊结算冲销_TAVRYB(std::int32_t& lngStlID, bool bln退费, std::int16_t intInsure, QString& strAdvance);

bool 入院登记_TAVRYB(std::int32_t& lngPatiID, std::int32_t& lngPageID, QString& str医保号, std::int16_t intInsure,
                    QString& strAdvance);
bool 入院登记撤销_TAVRYB(std::int32_t& lngPatiID, std::int32_t& lngPageID, std::int16_t intInsure, QString& strAdvance);
bool 出院登记_TAVRYB(std::int32_t& lngPatiID, std::int32_t& lngPageID, std::int16_t intInsure, QString& strAdvance);
bool 出院登记撤销_TAVRYB(std::int32_t& lngPatiID, std::int32_t& lngPageID, std::int16_t intInsure, QString& strAdvance);
QString 住院虚拟结算_TAVRYB(RecordsetPtr& RseXse, std::int32_t& lng病人ID, QString& str医保号, QString& str密码,
                          std::int16_t intInsure, QString& strAdvance);
bool 住院结算_TAVRYB(std::int32_t& lng结帐ID, std::int16_t intInsure, QString& strAdvance);
bool 住院结算冲销_TAVRYB(std::int32_t& lng结帐ID, std::int16_t intInsure, QString& strAdvance);

}  // namespace kv
