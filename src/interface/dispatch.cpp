// Late binding of clsI_TAVRYB: members by DISPID with VARIANT arguments,
// by-reference arguments written back into the argument list.
#include "clsI_TAVRYB.h"
#include "platform/core/error.h"

#include <QHash>
#include <limits>

namespace kv {
namespace {

// Formats the id as eight zero-padded hex digits, so 0x6003002A shows as "DISPID 0x6003002A";
// being [[noreturn]], it lets Invoke end its switch in a throw with no return after it.
[[noreturn]] void notFound(long id) {
    throw Error(QStringLiteral("对象不支持该属性或方法 (DISPID 0x%1)").arg(id, 8, 16, QLatin1Char('0')), 438);
}

// Reads and writes the arguments by position.
class Args {
public:
    // Only the first `required` positions must be present; later ones may be absent or marked
    // missing, and the readers then fall back to their defaults. With required 3 and two arguments
    // passed, this throws before any member is called.
    Args(std::vector<DispArg>& a, std::size_t required) : a_(a) {
        if (a_.size() < required)
            throw Error(QStringLiteral("参数不可选"), 449);
        for (std::size_t i = 0; i < required; ++i)
            if (a_[i].missing) throw Error(QStringLiteral("参数不可选"), 449);
    }
    // Both absent positions (past the end) and ones the caller marked missing count as not given,
    // which is what the default-returning readers and the write-back setters test.
    bool has(std::size_t i) const { return i < a_.size() && !a_[i].missing; }
    const Variant& v(std::size_t i) const { return a_[i].value; }

    // A value out of the parameter's range raises 溢出 (6) as VB's coercion
    // does; every argument is read before the member runs, so nothing is called.
    std::int32_t i32(std::size_t i, std::int32_t def = 0) const { return has(i) ? ranged<std::int32_t>(i) : def; }
    // For example, 40000 passed for a short throws the overflow error, while -32768 converts.
    std::int16_t i16(std::size_t i, std::int16_t def = 0) const { return has(i) ? ranged<std::int16_t>(i) : def; }
    // 255 converts, while 256 or -1 throws; a missing byte reads as 0 with no default parameter.
    std::uint8_t byte(std::size_t i) const { return has(i) ? ranged<std::uint8_t>(i) : 0; }
    Currency cur(std::size_t i) const { return has(i) ? v(i).toCurrency() : Currency(); }
    QString text(std::size_t i) const { return has(i) ? v(i).toText() : QString(); }
    // The default is chosen per member: ClinicDelSwap reads true when its flag is missing,
    // GetItemInfo-style callers pass false.
    bool flag(std::size_t i, bool def) const { return has(i) ? v(i).toBool() : def; }
    // Connection, recordset and window travel in their own fields of DispArg rather than in the
    // Variant value.
    ConnectionPtr cn(std::size_t i) const { return has(i) ? a_[i].connection : nullptr; }
    RecordsetPtr rs(std::size_t i) const { return has(i) ? a_[i].recordset : nullptr; }
    QWidget* window(std::size_t i) const { return has(i) ? a_[i].window : nullptr; }

    // Write-back of a by-reference argument the caller passed.
    void set(std::size_t i, Variant value) { if (has(i)) a_[i].value = std::move(value); }
    void setCn(std::size_t i, ConnectionPtr c) { if (has(i)) a_[i].connection = std::move(c); }
    void setRs(std::size_t i, RecordsetPtr r) { if (has(i)) a_[i].recordset = std::move(r); }

private:
    template <class T>
    T ranged(std::size_t i) const {
        // Every integer reader goes through toLong into 64 bits first, so the range check sees the
        // full value before narrowing.
        const std::int64_t n = v(i).toLong();
        if (n < std::int64_t(std::numeric_limits<T>::min()) || n > std::int64_t(std::numeric_limits<T>::max()))
            throw Error(QStringLiteral("溢出"), err::Overflow);
        return T(n);
    }
    // Refers to the caller's vector, so an Args must not outlive the Invoke call that made it;
    // write-backs land directly in that vector.
    std::vector<DispArg>& a_;
};

}  // namespace

// Each case reads the arguments into locals, calls the member, then copies by-reference locals
// back into args; if the member throws, nothing is written back. Return values convert implicitly
// to Variant, and void members return an empty Variant.
Variant clsI_TAVRYB::Invoke(long id, InvokeKind kind, std::vector<DispArg>& args) {
    if (id == dispid::Version) {
        // Version is the only id that accepts a property put; any other kind on it is treated as a
        // read.
        if (kind == InvokeKind::PropertyPut) {
            Args a(args, 1);
            setVersion(a.text(0));
            return {};
        }
        return Version();
    }
    // Every id other than Version must be invoked as a method; a property get or put on them fails
    // as unsupported.
    if (kind != InvokeKind::Method) notFound(id);

    switch (id) {
    case dispid::CodeMan: {
        Args a(args, 6);
        // The connection is taken into a local so the member may replace it; the possibly new
        // pointer is then written back into position 2.
        ConnectionPtr cn = a.cn(2);
        QWidget* owner = a.window(3);
        CodeMan(a.i32(0), a.i32(1), cn, owner, a.text(4), a.i16(5));
        a.setCn(2, cn);
        return {};
    }
    case 0x60030002: {  // InitOracle
        Args a(args, 1);
        ConnectionPtr cn = a.cn(0);
        InitOracle(cn);
        a.setCn(0, cn);
        return {};
    }
    case 0x60030003: {  // InitInsure
        Args a(args, 2);
        ConnectionPtr cn = a.cn(0);
        std::int16_t insure = a.i16(1);
        const bool r = InitInsure(cn, insure);
        a.setCn(0, cn);
        // Variant is given an int, not the short itself, when writing back shorts and bytes here
        // and in the cases below.
        a.set(1, int(insure));
        return r;
    }
    case 0x60030004: return EndInsure();
    case 0x60030005: {  // GetCapability
        // Only the first argument is required, yet positions 1 and 2 are still read, each
        // defaulting to 0 when missing; the advisory text at 3 is the only one written back.
        Args a(args, 1);
        QString adv = a.text(3);
        const bool r = GetCapability(a.i16(0), a.i32(1), a.i16(2), adv);
        a.set(3, adv);
        return r;
    }
    case 0x60030006: {  // Identify
        // No argument is required: every position of Identify may be missing and then reads its
        // default, and only the given ones receive write-back.
        Args a(args, 0);
        BYTE type = a.byte(0);
        std::int32_t pati = a.i32(1);
        std::int16_t insure = a.i16(2);
        QString adv = a.text(3);
        const QString r = Identify(type, pati, insure, adv);
        a.set(0, int(type)); a.set(1, pati); a.set(2, int(insure)); a.set(3, adv);
        return r;
    }
    case 0x60030007: {  // IdentifyCancel
        Args a(args, 3);
        QString adv = a.text(3);
        const bool r = IdentifyCancel(a.byte(0), a.i32(1), a.i16(2), adv);
        a.set(3, adv);
        return r;
    }
    case 0x60030008: {  // TranChargeDetail
        Args a(args, 5);
        QString msg = a.text(4), adv = a.text(7);
        const bool r = TranChargeDetail(a.i16(0), a.text(1), a.i16(2), a.i16(3), msg, a.i32(5), a.i16(6), adv);
        a.set(4, msg); a.set(7, adv);
        return r;
    }
    case 0x60030009: {  // RegistSwap
        Args a(args, 3);
        std::int32_t id结帐 = a.i32(0);
        Currency amount = a.cur(1);
        QString adv = a.text(3);
        const bool r = RegistSwap(id结帐, amount, a.i16(2), adv);
        a.set(0, id结帐); a.set(1, amount); a.set(3, adv);
        return r;
    }
    // These four members share one signature, so one case reads the arguments once and picks the
    // member by comparing the id.
    case 0x6003000A: case 0x60030011: case 0x60030012: case 0x6003001D: {
        // RegistDelSwap, SettleSwap, SettleDelSwap, TransferDelSwap: (long&, short, adv&)
        Args a(args, 2);
        std::int32_t n = a.i32(0);
        QString adv = a.text(2);
        bool r = false;
        // The short is read inside each branch's call, after n and adv, so an overflow there also
        // throws before any member runs.
        if (id == 0x6003000A) r = RegistDelSwap(n, a.i16(1), adv);
        else if (id == 0x60030011) r = SettleSwap(n, a.i16(1), adv);
        else if (id == 0x60030012) r = SettleDelSwap(n, a.i16(1), adv);
        else r = TransferDelSwap(n, a.i16(1), adv);
        a.set(0, n); a.set(2, adv);
        return r;
    }
    case 0x6003000B: {  // ClinicPreSwap
        Args a(args, 3);
        RecordsetPtr rs = a.rs(0);
        QString methods = a.text(1), adv = a.text(3);
        const bool r = ClinicPreSwap(rs, methods, a.i16(2), adv);
        a.setRs(0, rs); a.set(1, methods); a.set(3, adv);
        return r;
    }
    case 0x6003000C: {  // ClinicSwap
        Args a(args, 6);
        std::int32_t n = a.i32(0);
        Currency c1 = a.cur(1), c2 = a.cur(2), c3 = a.cur(3), c4 = a.cur(4);
        QString adv = a.text(6);
        const bool r = ClinicSwap(n, c1, c2, c3, c4, a.i16(5), adv);
        a.set(0, n); a.set(1, c1); a.set(2, c2); a.set(3, c3); a.set(4, c4); a.set(6, adv);
        return r;
    }
    case 0x6003000D: {  // ClinicDelSwap
        Args a(args, 1);
        std::int32_t n = a.i32(0);
        QString adv = a.text(3);
        // A missing flag at position 1 means true for this member.
        const bool r = ClinicDelSwap(n, a.flag(1, true), a.i16(2), adv);
        a.set(0, n); a.set(3, adv);
        return r;
    }
    case 0x6003000E: {  // ComeInSwap
        Args a(args, 4);
        std::int32_t pati = a.i32(0), page = a.i32(1);
        QString no = a.text(2), adv = a.text(4);
        const bool r = ComeInSwap(pati, page, no, a.i16(3), adv);
        a.set(0, pati); a.set(1, page); a.set(2, no); a.set(4, adv);
        return r;
    }
    // Same sharing as above, for the four members taking two longs, a short and the advisory text.
    case 0x6003000F: case 0x60030013: case 0x60030014: case 0x60030019: {
        // ComeInDelSwap, LeaveSwap, LeaveDelSwap, ModiPatiSwap: (long&, long&, short, adv&)
        Args a(args, 3);
        std::int32_t pati = a.i32(0), page = a.i32(1);
        QString adv = a.text(3);
        bool r = false;
        if (id == 0x6003000F) r = ComeInDelSwap(pati, page, a.i16(2), adv);
        else if (id == 0x60030013) r = LeaveSwap(pati, page, a.i16(2), adv);
        else if (id == 0x60030014) r = LeaveDelSwap(pati, page, a.i16(2), adv);
        else r = ModiPatiSwap(pati, page, a.i16(2), adv);
        a.set(0, pati); a.set(1, page); a.set(3, adv);
        return r;
    }
    case 0x60030010: {  // WipeoffMoney
        Args a(args, 5);
        RecordsetPtr rs = a.rs(0);
        std::int32_t pati = a.i32(1);
        QString no = a.text(2), pass = a.text(3), adv = a.text(5);
        const QString r = WipeoffMoney(rs, pati, no, pass, a.i16(4), adv);
        a.setRs(0, rs); a.set(1, pati); a.set(2, no); a.set(3, pass); a.set(5, adv);
        return r;
    }
    case 0x60030015: {  // GetItemInsure
        Args a(args, 5);
        std::int32_t pati = a.i32(0), item = a.i32(1);
        Currency amount = a.cur(2);
        QString adv = a.text(5);
        const QString r = GetItemInsure(pati, item, amount, a.flag(3, false), a.i16(4), adv);
        a.set(0, pati); a.set(1, item); a.set(2, amount); a.set(5, adv);
        return r;
    }
    case 0x60030016: return CloseWindows();
    case 0x60030017: { Args a(args, 1); return I_Support(a.i16(0)); }
    case 0x6003001A: {  // SelfBalance
        Args a(args, 2);
        std::int32_t pati = a.i32(0);
        // Two arguments are required, yet all six positions are read and all six written back
        // where given.
        QString no = a.text(1), adv = a.text(5);
        BYTE flag = a.byte(2);
        Currency over = a.cur(3);
        std::int16_t insure = a.i16(4);
        const Currency r = SelfBalance(pati, no, flag, over, insure, adv);
        a.set(0, pati); a.set(1, no); a.set(2, int(flag)); a.set(3, over); a.set(4, int(insure)); a.set(5, adv);
        return r;
    }
    case 0x6003001B: {  // Identify2
        Args a(args, 2);
        QString card = a.text(0), pass = a.text(1), adv = a.text(5);
        BYTE type = a.byte(2);
        std::int32_t pati = a.i32(3);
        std::int16_t insure = a.i16(4);
        const QString r = Identify2(card, pass, type, pati, insure, adv);
        a.set(0, card); a.set(1, pass); a.set(2, int(type)); a.set(3, pati); a.set(4, int(insure)); a.set(5, adv);
        return r;
    }
    case 0x6003001C: {  // TransferSwap
        Args a(args, 3);
        std::int32_t n = a.i32(0);
        Currency money = a.cur(1);
        QString adv = a.text(3);
        const bool r = TransferSwap(n, money, a.i16(2), adv);
        a.set(0, n); a.set(1, money); a.set(3, adv);
        return r;
    }
    case 0x6003001E: return I_RegInfo();
    case 0x6003001F: I_LOAD(); return {};
    case 0x60030020: I_UNLOAD(); return {};
    // The text at position 3 is passed by value here and is never written back.
    case 0x60030021: { Args a(args, 2); return BusinessAffirm(a.i16(0), a.flag(1, false), a.i16(2), a.text(3)); }
    case 0x60030022: {  // ChooseDisease
        Args a(args, 3);
        QString adv = a.text(3);
        ChooseDisease(a.i32(0), a.i32(1), a.i16(2), adv);
        a.set(3, adv);
        return {};
    }
    case 0x60030023: {  // GetItemInfo
        Args a(args, 3);
        // Only the type at 4 and the text at 6 are copied back; the other inputs are read straight
        // into the call.
        std::int16_t type = a.i16(4);
        QString adv = a.text(6);
        const QString r = GetItemInfo(a.i16(0), a.i32(1), a.i32(2), a.text(3), type, a.text(5), adv);
        a.set(4, int(type)); a.set(6, adv);
        return r;
    }
    case 0x60030024: {  // RePrintBill
        Args a(args, 3);
        QString adv = a.text(3);
        RePrintBill(a.i16(0), a.i32(1), a.text(2), adv);
        a.set(3, adv);
        return {};
    }
    // Ids with no case, including ones between the listed values, end here as unsupported.
    default: notFound(id);
    }
}

}  // namespace kv
