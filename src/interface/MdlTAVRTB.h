#pragma once
// The transaction module: the state the insurance transactions carry from
// one host call to the next (one copy per host thread), the capability
// table and the fixed-answer procedures.
#include "platform/centre/centre.h"
#include "platform/core/currency.h"
#include "platform/core/recordset.h"
#include "shared/globals.h"  // gintInsure, gstr医院编码, gstr区域代码 live there

#include <QDomDocument>
#include <QString>
#include <cstdint>
#include <functional>

namespace kv {
namespace journal {
struct Intent;
}

// Centre-call buffers: set by a caller before a centre call, read right after.
extern thread_local QString gstr交易类型;
extern thread_local QString gstr入参;
extern thread_local QString gstr返回标志;
extern thread_local QString gstr返回数据;
extern thread_local QString gstr返回信息;

// A five-string call of the centre on these buffers: type and input as
// given, the three outputs pre-filled with 90 blanks; afterwards the buffers
// hold the reply.  The status test is the caller's.
using CentreCall = short (centre::Client::*)(const QString&, const QString&, QString&, QString&, QString&);
void CallCentreBuffers(CentreCall fn, const QString& type, const QString& input);

// CallCentreBuffers for a call that moves money or a stay, under the
// write-ahead intent the caller has started (a retry after a call that was
// not sent begins a new one; that raises when the log cannot be written).
// `input` builds the input.  An error before the library was reached (the
// input, the library or its entry missing, the library's refusal before
// sending) closes the intent as not sent; once the call has returned (or
// failed inside), the reply is logged for the intent, and an intent without
// a serial takes the reply data as its serial (a registration's).  Errors
// reach the caller.
void CallCentreTraced(journal::Intent& intent, CentreCall fn, const QString& type,
                      const std::function<QString()>& input);

// A text of the host placed in a "|"-separated centre message: a "|" in it
// would shift every field after it, so it travels as "｜", and the business
// log says so (`what` names the field).
QString CentreText(const QString& text, const char* what);

// Scheme and transaction state.
extern thread_local bool gblnInit;
extern thread_local bool gbln多次住院结算;
extern thread_local std::int16_t gint就诊类型;
extern thread_local QString gstr慢病病种;
extern thread_local QString gstr就诊流水号;
extern thread_local std::int32_t glng病种ID;
extern thread_local std::int16_t gint外伤;
extern thread_local QString gstr结算附加;
extern thread_local double gdbl预结算金额;
extern thread_local double gdbl医院总额;
extern thread_local std::int32_t glng主页ID;
extern thread_local RecordsetPtr grs门诊明细;
extern thread_local RecordsetPtr grsTmp;
extern thread_local bool gbln返回扩展;
extern thread_local QString gstr扩展信息;
extern thread_local QString gstrHospId;
// Reply document of the web-service calls.
extern thread_local QDomDocument gobjXmlDoc;
extern thread_local QString gstr总金额;
extern thread_local QString gstr实际金额;
extern thread_local QString gstr进入报销;

// The card the identity dialog verified last on this thread: the patient it
// was verified for, the name on the card, and the patient's 姓名 as the
// hospital held it before that verification's filing (which may overwrite
// it with the card's name); empty when the patient was not known then.
struct VerifiedCard {
    std::int32_t patient = 0;
    QString cardName;
    QString heldName;
};
extern thread_local VerifiedCard gVerifiedCard;

// The 23 fields of the outpatient-line recordset, in order.
extern const char* const k门诊明细字段[23];
// Appends the 23 variant fields to `rs` and opens it (no rows).
void Build门诊明细(Recordset& rs);

// Capability table behind GetCapability.
bool 支持业务_TAVRYB(std::int16_t cap参数);

// Fixed answers of the members the scheme does not support.
bool 空交易_TAVRYB(std::int32_t, std::int16_t);
bool 转帐交易_TAVRYB(std::int32_t, Currency, std::int16_t);
Currency 个人余额_TAVRYB(std::int32_t, std::int16_t);
bool 医保终止_TAVRYB();

}  // namespace kv
