/*
 * Defines the per-thread state that the insurance transactions carry between host calls, and the
 * helpers that reach the centre through that state. CallCentreBuffers fills the five shared
 * buffers and makes one client call. CallCentreTraced wraps that call in a write-ahead journal
 * intent: it begins the intent, builds the input, calls, then logs either "not sent" or the reply.
 * CentreText guards host text that goes into a "|"-separated message. The file also holds the
 * outpatient-line field layout, the capability switch and the fixed answers of the members the
 * scheme does not support.
 */
#include "MdlTAVRTB.h"

#include "shared/trace/journal.h"
#include "platform/core/writetransaction.h"
#include "shared/texthelpers.h"

namespace kv {

// Each buffer is thread_local, so two host threads calling the centre at once never read each
// other's reply.
thread_local QString gstr交易类型;
thread_local QString gstr入参;
thread_local QString gstr返回标志;
thread_local QString gstr返回数据;
thread_local QString gstr返回信息;

thread_local bool gblnInit = false;
thread_local bool gbln多次住院结算 = false;
thread_local std::int16_t gint就诊类型 = 0;
thread_local QString gstr慢病病种;
thread_local QString gstr就诊流水号;
thread_local std::int32_t glng病种ID = 0;
thread_local std::int16_t gint外伤 = 0;
thread_local QString gstr结算附加;
thread_local double gdbl预结算金额 = 0;
thread_local double gdbl医院总额 = 0;
thread_local std::int32_t glng主页ID = 0;
thread_local RecordsetPtr grs门诊明细;
thread_local RecordsetPtr grsTmp;
thread_local bool gbln返回扩展 = false;
thread_local QString gstr扩展信息;
thread_local QString gstrHospId;
thread_local QDomDocument gobjXmlDoc;
thread_local QString gstr总金额;
thread_local QString gstr实际金额;
thread_local QString gstr进入报销;
thread_local VerifiedCard gVerifiedCard;

// Build门诊明细 appends the fields in this order, so a field's index in the recordset is its position
// here.
const char* const k门诊明细字段[23] = {
    "费别", "No", "实际票号", "结算时间", "病人id", "收费类别", "收据费目", "计算单位",
    "开单人", "收费细目ID", "数量", "单价", "实收金额", "统筹金额", "保险支付大类ID", "是否医保",
    "保险编码", "摘要", "是否急诊", "开单部门ID", "执行部门ID", "付数", "规格",
};

void CallCentreBuffers(CentreCall fn, const QString& type, const QString& input) {
    gstr交易类型 = type;
    gstr入参 = input;
    // The outputs are refilled before every call, so a reply is never read from what a previous
    // call left behind.
    gstr返回标志 = centre::blankOutput();
    gstr返回数据 = centre::blankOutput();
    gstr返回信息 = centre::blankOutput();
    // A fresh client serves each call, and the member pointer picks the entry. The short it
    // returns is dropped: callers judge the outcome from gstr返回标志.
    centre::Client client;
    (client.*fn)(gstr交易类型, gstr入参, gstr返回标志, gstr返回数据, gstr返回信息);
}

void CallCentreTraced(journal::Intent& intent, CentreCall fn, const QString& type,
                      const std::function<QString()>& input) {
    // Found before the intent is written: a breach leaves nothing open.
    writeTransactions::expectNone("CallCentreTraced", type);
    // A retry that already carries an id is not begun again. Otherwise journal::begin writes the
    // intent before anything is sent.
    if (intent.id.isEmpty()) journal::begin(intent);
    QString text;
    try {
        // The input is built inside the intent. If building it throws, the centre was never
        // reached, so the intent is closed as not sent and the error is rethrown.
        text = input();
    } catch (const Error& e) {
        journal::notSent(intent, e.description());
        throw;
    }
    try {
        CallCentreBuffers(fn, type, text);
    } catch (const Error& e) {
        // Only an error that proves the message never left closes the intent as not sent. Any
        // other error may follow an action by the centre, so it is logged as a reply starting
        // "出错：".
        if (centre::provesNotSent(e))
            journal::notSent(intent, e.description());
        else
            journal::replied(intent, QStringLiteral("出错：") + e.description());
        throw;
    }
    // The serial is filled only when the caller left it empty, so a known serial is kept. A
    // registration, which has no serial before the call, takes the trimmed reply data as its
    // serial.
    if (intent.serial.isEmpty()) intent.serial = centre::truncZero(gstr返回数据).trimmed();
    // The answer is kept whole: an accepted call whose hospital side was
    // given up is completed later from this line.
    journal::replied(intent, QStringLiteral("状态=") + centre::truncZero(gstr返回标志).trimmed() + QStringLiteral("；返回=") +
                                 centre::truncZero(gstr返回数据).trimmed());
}

QString CentreText(const QString& text, const char* what) {
    // Text without "|" comes back unchanged and writes nothing to the log.
    if (!text.contains(u'|')) return text;
    // For example, "A|B" becomes "A｜B". The note records the field name and the replaced text.
    const QString safe = FullWidthSeparators(text, u"|");
    journal::note(QStringLiteral("医保交易字段含分隔符“|”，已替换为“｜”：%1=%2").arg(QString::fromUtf8(what), safe));
    return safe;
}

void Build门诊明细(Recordset& rs) {
    // Every field is a variant with no size. The recordset is opened empty, ready for rows.
    for (const char* name : k门诊明细字段) rs.appendField(QString::fromUtf8(name), ado::adVariant, 0, 0);
    rs.open();
}

// The answer depends only on cap参数 and on this thread's gbln多次住院结算. The patient and insure
// arguments of GetCapability are not consulted.
bool 支持业务_TAVRYB(std::int16_t cap参数) {
    switch (cap参数) {
    case 0: case 1: case 10: case 12: case 13: case 16: case 17: case 25: case 28:
    case 30: case 32: case 33: case 34: case 35: case 39: case 41:
        return true;
    case 36: case 44:
        // These two are supported only when multiple-stay settlement is switched on for this
        // thread.
        return gbln多次住院结算;
    default:
        return false;
    }
}

// Each of these ignores its arguments and gives the same result every time: false, or a default
// Currency.
bool 空交易_TAVRYB(std::int32_t, std::int16_t) { return false; }
bool 转帐交易_TAVRYB(std::int32_t, Currency, std::int16_t) { return false; }
Currency 个人余额_TAVRYB(std::int32_t, std::int16_t) { return {}; }
bool 医保终止_TAVRYB() { return false; }

}  // namespace kv
