/*
 * Declares the host interface as an abstract class whose pure virtual members an implementation
 * supplies, together with a late-bound path into the same members. A caller holding only a member
 * name maps it to a DISPID through GetIDOfName, which scans kMembers, then passes that id, an
 * InvokeKind and a vector of DispArg to Invoke. DispArg lets one vector carry plain VARIANTs
 * alongside connection, recordset and window objects, and marks omitted optional arguments. The
 * dispid constants, the kMembers table and the virtual member order name the same members by
 * different keys, so they must agree.
 */
#pragma once
// The host interface: the early-bound interface `_clsI_TAVRYB` with its 37
// entries in their fixed order, and the late-bound entry by DISPID.
//
// Types of the host contract: long → std::int32_t, short → std::int16_t,
// BYTE → std::uint8_t, CURRENCY → kv::Currency, VARIANT_BOOL → bool,
// BSTR → QString, Connection → kv::ConnectionPtr, Recordset →
// kv::RecordsetPtr, the host's main window → QWidget*.  [in,out] parameters
// are InOut<T>: bound to the host's variable they write back into it.
#include "platform/com/classregistry.h"
#include "platform/com/inout.h"
#include "platform/core/currency.h"
#include "platform/core/recordset.h"
#include "platform/hostdb/connection.h"

#include <QString>
#include <cstdint>
#include <vector>

// A forward declaration is enough because this header only passes QWidget pointers around.
class QWidget;

namespace kv {

using com::InOut;
using BYTE = std::uint8_t;

// The class identity.
inline constexpr const char* kClsidClsI_TAVRYB = "{09EBA9DE-D5D9-44E9-8DFB-C0B1B70C2F43}";
// Identifies the interface itself, as distinct from the class identity above.
inline constexpr const char* kIidClsI_TAVRYB = "{41E4A04A-B79B-47ED-A65F-789110771CED}";
// The programmatic identifier under which the class can be looked up instead of by its CLSID.
inline constexpr const char* kProgIdClsI_TAVRYB = "kv9I_TAVRYB.clsI_TAVRYB";

// A late-bound argument: a VARIANT, or one of the objects the interface
// passes (connection, recordset, window).
struct DispArg {
    // Each converting constructor below fills exactly one of these four members and leaves the
    // others default-constructed.
    Variant value;
    ConnectionPtr connection;
    RecordsetPtr recordset;
    QWidget* window = nullptr;
    bool missing = false;  // an optional argument left out

    // Default construction stands for an omitted argument: missing is true and every payload stays
    // empty.
    DispArg() : missing(true) {}
    // Left implicit (hence the lint suppression) so that a Variant, ConnectionPtr, RecordsetPtr or
    // QWidget* converts straight into a DispArg, e.g. args.push_back(rs); missing stays false.
    DispArg(Variant v) : value(std::move(v)) {}  // NOLINT
    DispArg(ConnectionPtr c) : connection(std::move(c)) {}  // NOLINT
    DispArg(RecordsetPtr r) : recordset(std::move(r)) {}  // NOLINT
    // Only the pointer is stored; DispArg does not own the window.
    DispArg(QWidget* w) : window(w) {}  // NOLINT
};

// DISPIDs.
namespace dispid {
// Version's id lies in a different range (0x4003…) from every method's (0x6003…).
constexpr long Version = 0x40030000;
constexpr long CodeMan = 0x60030000;
// InitOracle through I_Support take 0x60030002 to 0x60030017 without a gap, which is 22 members.
constexpr long InitOracle = 0x60030002;   // then consecutive to I_Support
constexpr long I_Support = 0x60030017;
// No member has 0x60030018, so the ids jump from I_Support to here. ModiPatiSwap through
// RePrintBill then cover 0x19 to 0x24, which is 12 members.
constexpr long ModiPatiSwap = 0x60030019; // then consecutive to RePrintBill
constexpr long RePrintBill = 0x60030024;
}  // namespace dispid

// Version's getter and setter share one DISPID, so the id alone does not tell them apart; the kind
// does.
enum class InvokeKind { Method, PropertyGet, PropertyPut };

// The members are pure virtual in the fixed order given by the numbered comments. Reordering them
// changes the vtable layout that early binding relies on.
class _clsI_TAVRYB : public com::IUnknown {
public:
    // 1, 2
    virtual QString Version() const = 0;
    virtual void setVersion(const QString& value) = 0;
    // 3
    virtual void CodeMan(std::int32_t lngSys, std::int32_t lngModul, InOut<ConnectionPtr> cnMain,
                         InOut<QWidget*> frmMain, const QString& strDbUser, std::int16_t intInsure) = 0;
    // 4
    virtual void InitOracle(InOut<ConnectionPtr> cnOracle) = 0;
    // 5
    virtual bool InitInsure(InOut<ConnectionPtr> cnOracle, InOut<std::int16_t> intInsure) = 0;
    // 6
    virtual bool EndInsure() = 0;
    // 7
    virtual bool GetCapability(std::int16_t cap参数, std::int32_t lng病人ID = 0, std::int16_t intInsure = 0,
                               InOut<QString> strAdvance = {}) = 0;
    // 8
    virtual QString Identify(InOut<BYTE> bytType = {}, InOut<std::int32_t> lng病人ID = {},
                             InOut<std::int16_t> intInsure = {}, InOut<QString> strAdvance = {}) = 0;
    // 9
    virtual bool IdentifyCancel(BYTE bytType, std::int32_t lng病人ID, std::int16_t intInsure,
                                InOut<QString> strAdvance = {}) = 0;
    // 10
    virtual bool TranChargeDetail(std::int16_t int类别, const QString& str单据号, std::int16_t int性质,
                                  std::int16_t int状态, InOut<QString> str消息, std::int32_t lng病人ID = 0,
                                  std::int16_t intInsure = 0, InOut<QString> strAdvance = {}) = 0;
    // 11, 12
    virtual bool RegistSwap(InOut<std::int32_t> lng结帐ID, InOut<Currency> cur金额, std::int16_t intInsure,
                            InOut<QString> strAdvance = {}) = 0;
    virtual bool RegistDelSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure,
                               InOut<QString> strAdvance = {}) = 0;
    // 13, 14, 15
    virtual bool ClinicPreSwap(InOut<RecordsetPtr> rsDetail, InOut<QString> str结算方式, std::int16_t intInsure,
                               InOut<QString> strAdvance = {}) = 0;
    // Four Currency amounts come back through InOut, so the host's bound variables receive the
    // values the implementation sets.
    virtual bool ClinicSwap(InOut<std::int32_t> lng结帐ID, InOut<Currency> cur个帐支付, InOut<Currency> cur医保基金,
                            InOut<Currency> cur全自付, InOut<Currency> cur先自付, std::int16_t intInsure,
                            InOut<QString> strAdvance = {}) = 0;
    // Here bln退费 defaults to true and intInsure to 0, whereas the neighbouring swaps require
    // intInsure.
    virtual bool ClinicDelSwap(InOut<std::int32_t> lngStlID, bool bln退费 = true, std::int16_t intInsure = 0,
                               InOut<QString> strAdvance = {}) = 0;
    // 16, 17
    virtual bool ComeInSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, InOut<QString> str医保号,
                            std::int16_t intInsure, InOut<QString> strAdvance = {}) = 0;
    virtual bool ComeInDelSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID,
                               std::int16_t intInsure, InOut<QString> strAdvance = {}) = 0;
    // 18
    virtual QString WipeoffMoney(InOut<RecordsetPtr> RseXse, InOut<std::int32_t> lng病人ID, InOut<QString> str医保号,
                                 InOut<QString> str密码, std::int16_t intInsure, InOut<QString> strAdvance = {}) = 0;
    // 19, 20
    virtual bool SettleSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure, InOut<QString> strAdvance = {}) = 0;
    virtual bool SettleDelSwap(InOut<std::int32_t> lng结帐ID, std::int16_t intInsure,
                               InOut<QString> strAdvance = {}) = 0;
    // 21, 22
    virtual bool LeaveSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                           InOut<QString> strAdvance = {}) = 0;
    virtual bool LeaveDelSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                              InOut<QString> strAdvance = {}) = 0;
    // 23
    virtual QString GetItemInsure(InOut<std::int32_t> 病人ID, InOut<std::int32_t> 收费细目ID, InOut<Currency> 金额,
                                  bool bln门诊, std::int16_t intInsure, InOut<QString> strAdvance = {}) = 0;
    // 24, 25
    virtual bool CloseWindows() = 0;
    virtual QString I_Support(std::int16_t int属性) = 0;
    // 26, 27, 28
    virtual bool ModiPatiSwap(InOut<std::int32_t> lngPatiID, InOut<std::int32_t> lngPageID, std::int16_t intInsure,
                              InOut<QString> strAdvance = {}) = 0;
    virtual Currency SelfBalance(InOut<std::int32_t> 病人ID, InOut<QString> str医保号, InOut<BYTE> bytFlag = {},
                                 InOut<Currency> cur透支额 = {}, InOut<std::int16_t> intInsure = {},
                                 InOut<QString> strAdvance = {}) = 0;
    // Takes the same trailing parameters as Identify, preceded by card and password strings that
    // are also written back.
    virtual QString Identify2(InOut<QString> strCard, InOut<QString> strPass, InOut<BYTE> bytType = {},
                              InOut<std::int32_t> lng病人ID = {}, InOut<std::int16_t> intInsure = {},
                              InOut<QString> strAdvance = {}) = 0;
    // 29, 30
    virtual bool TransferSwap(InOut<std::int32_t> lng预交ID, InOut<Currency> curMoney, std::int16_t intInsure,
                              InOut<QString> strAdvance = {}) = 0;
    virtual bool TransferDelSwap(InOut<std::int32_t> lng预交ID, std::int16_t intInsure,
                                 InOut<QString> strAdvance = {}) = 0;
    // 31, 32, 33
    virtual QString I_RegInfo() = 0;
    virtual void I_LOAD() = 0;
    virtual void I_UNLOAD() = 0;
    // 34, 35
    virtual QString BusinessAffirm(std::int16_t intBusiness, bool blnResult, std::int16_t intInsure = 0,
                                   const QString& strAdvance = QString()) = 0;
    virtual void ChooseDisease(std::int32_t lngPatiID, std::int32_t lngPageID, std::int16_t intInsure,
                               InOut<QString> strAdvance = {}) = 0;
    // 36, 37
    virtual QString GetItemInfo(std::int16_t intInsure, std::int32_t lngPatiID, std::int32_t lngItemID,
                                const QString& str摘要 = QString(), InOut<std::int16_t> intTYPE = {},
                                const QString& str备注 = QString(), InOut<QString> strAdvance = {}) = 0;
    virtual void RePrintBill(std::int16_t intInsure, std::int32_t lng结帐ID, const QString& str票据号,
                             InOut<QString> strAdvance = {}) = 0;

    // Late binding: the member of `id`, arguments in declaration order
    // (by-reference arguments are written back into `args`).  Missing
    // optional arguments take their defaults.  Throws kv::Error for an
    // unknown DISPID (DISP_E_MEMBERNOTFOUND) or a wrong argument.
    virtual Variant Invoke(long id, InvokeKind kind, std::vector<DispArg>& args) = 0;
    // The DISPID of a member name (ASCII case-insensitive); -1 when unknown.
    static long GetIDOfName(const QString& name);
};

namespace dispid {
// Pairs a member name with its DISPID for lookup by name.
struct Member { const char* name; long id; };
// Holds 36 rows for 37 interface entries, because Version's get and put share one row. The literal
// ids must match the dispid constants above, e.g. the I_Support row equals dispid::I_Support.
inline constexpr Member kMembers[] = {
    {"Version", dispid::Version}, {"CodeMan", dispid::CodeMan},
    {"InitOracle", 0x60030002}, {"InitInsure", 0x60030003}, {"EndInsure", 0x60030004},
    {"GetCapability", 0x60030005}, {"Identify", 0x60030006}, {"IdentifyCancel", 0x60030007},
    {"TranChargeDetail", 0x60030008}, {"RegistSwap", 0x60030009}, {"RegistDelSwap", 0x6003000A},
    {"ClinicPreSwap", 0x6003000B}, {"ClinicSwap", 0x6003000C}, {"ClinicDelSwap", 0x6003000D},
    {"ComeInSwap", 0x6003000E}, {"ComeInDelSwap", 0x6003000F}, {"WipeoffMoney", 0x60030010},
    {"SettleSwap", 0x60030011}, {"SettleDelSwap", 0x60030012}, {"LeaveSwap", 0x60030013},
    {"LeaveDelSwap", 0x60030014}, {"GetItemInsure", 0x60030015}, {"CloseWindows", 0x60030016},
    {"I_Support", 0x60030017}, {"ModiPatiSwap", 0x60030019}, {"SelfBalance", 0x6003001A},
    {"Identify2", 0x6003001B}, {"TransferSwap", 0x6003001C}, {"TransferDelSwap", 0x6003001D},
    {"I_RegInfo", 0x6003001E}, {"I_LOAD", 0x6003001F}, {"I_UNLOAD", 0x60030020},
    {"BusinessAffirm", 0x60030021}, {"ChooseDisease", 0x60030022}, {"GetItemInfo", 0x60030023},
    {"RePrintBill", 0x60030024},
};

}  // namespace dispid

// Compares case-insensitively against the Latin-1 names, so "clinicswap" yields 0x6003000C. The
// names are unique, so the scan order never changes the result.
inline long _clsI_TAVRYB::GetIDOfName(const QString& name) {
    for (const auto& m : dispid::kMembers)
        if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) return m.id;
    // Every id in the table is positive, so -1 cannot be mistaken for a member.
    return -1;
}

}  // namespace kv
