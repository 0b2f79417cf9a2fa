// kvsim_control: the control commands of the simulated centre, used by the
// `kvcentre` tool and by tests.
#include "engine.h"
#include "platform/centre/centre_abi.h"

#include <cstring>
#include <mutex>
#include <sstream>

// Gives kvsim_control C linkage and default visibility, so the tool and the tests can look it up
// by name in the shared library.
#define KVSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace kvsim {
namespace {

// Carries a message meant for the user. kvsim_control catches it like any std::exception and hands
// its text back with the result 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The usage text that is returned for help, -h, --help or an empty word list.
const char* Help =
    "kvcentre — 模拟医保中心控制\n"
    "  db [PATH]                     显示或设置中心数据文件（本进程）\n"
    "  reset                         清空并重新装入演示数据\n"
    "  card [个人编号|none]          显示、插入或取出读卡器中的卡\n"
    "  persons                       列出参保人员\n"
    "  balance 个人编号 金额         设置帐户余额\n"
    "  freeze 个人编号 / unfreeze 个人编号\n"
    "  name 个人编号 姓名            修改姓名（\\0 表示零字符）\n"
    "  approve 个人编号 病种编码 病种名称    增加慢病审批\n"
    "  visits                        列出就诊登记\n"
    "  lines 流水号                  列出已上传的费用明细\n"
    "  texts 流水号                  列出已上传的费用明细原文\n"
    "  settlements                   列出结算\n"
    "  fail 函数|* 故障 [值] [--times N]   设置故障开关\n"
    "      故障: refuse [信息] | badstatus | short [字段数] | trailing | badamount |\n"
    "            buffer | unavailable | drop [条数] | shift 金额 | exit | hang |\n"
    "            rawbytes 字段序号 十六进制字节（返回数据的该字段换成这些原始字节，不经 GBK 转换）\n"
    "  clear [函数|*]                清除故障开关（不给函数则全部清除）\n"
    "  knobs                         列出故障开关\n"
    "  calls [clear]                 列出（或清空）收到的调用：函数与参数\n"
    "  buffer on|off                 缓冲区模式（所有函数）\n";

// The function names that fail accepts as a target; "*" sets a knob that takeKnobs applies to
// every call.
const char* Calls[] = {"of_readcardinf", "of_approvetreat", "of_registertreat", "of_balancefee",
                       "of_updatetreat", "of_insertfor_vb", "of_mz_print", "of_zy_print",
                       "of_mitem_query", "*"};
// The fault kinds that fail accepts; these are exactly the kind names takeKnobs acts on.
const char* Kinds[] = {"refuse", "badstatus", "short", "trailing", "badamount", "buffer", "unavailable", "drop", "shift", "exit", "hang", "rawbytes"};

// Turns a visit's stored state into the label that visits prints; an unknown state is printed as
// it is stored.
std::string stateName(const std::string& s) {
    if (s == "open") return "未结算";
    if (s == "settled") return "已结算";
    if (s == "reversed") return "已冲销";
    if (s == "cancelled") return "已撤销";
    return s;
}

// Counts the command word itself, so need(a, 3) asks for two arguments after it.
void need(const std::vector<std::string>& a, std::size_t n) {
    if (a.size() < n) throw Failure("参数不足，见 kvcentre help");
}

// Throws unless a person with that number exists, before a command changes anything about them.
void requirePerson(Store& store, const std::string& no) {
    Statement q(store.db(), "select 1 from person where no=?");
    q.bind(1, no);
    if (!q.step()) throw Failure("无此参保人员：" + no);
}

// Carries out one control command against the store at storePath() and returns its text. Every
// command other than help and db opens the store and commits only after its branch finishes, so a
// Failure thrown on the way skips the commit.
std::string run(const std::vector<std::string>& a) {
    std::ostringstream out;
    const std::string cmd = a.empty() ? "help" : a[0];
    if (cmd == "help" || cmd == "-h" || cmd == "--help") return Help;
    if (cmd == "db") {
        // db with a path changes the store path for this process only. Opening and committing at
        // once makes the file exist before its path is printed.
        if (a.size() > 1) setStorePath(a[1]);
        Store store(storePath());  // creates and seeds a new file
        store.commit();
        return storePath() + "\n";
    }

    Store store(storePath());
    if (cmd == "reset") {
        store.reset();
        out << "已重置：" << storePath() << "\n";
    } else if (cmd == "card") {
        if (a.size() > 1) {
            // none or - takes the card out by storing an empty reader; any other word must name a
            // known person.
            if (a[1] == "none" || a[1] == "-") {
                store.setMeta("reader", "");
            } else {
                requirePerson(store, a[1]);
                store.setMeta("reader", a[1]);
            }
        }
        const std::string no = store.meta("reader");
        out << (no.empty() ? std::string("读卡器中没有卡") : "读卡器中的卡：" + no) << "\n";
    } else if (cmd == "persons") {
        out << "个人编号\t身份证号\t姓名\t单位\t人员类别\t帐户余额\t行政区域\t状态\t慢病\n";
        // The last column joins the person's approvals as "code name" pairs, separated by commas.
        Statement q(store.db(), "select no, idno, name, unit, category, balance, region, frozen,"
                                " (select group_concat(code || ' ' || name, ',') from approval a where a.no=p.no)"
                                " from person p order by no");
        while (q.step())
            out << q.text(0) << '\t' << q.text(1) << '\t' << q.text(2) << '\t' << q.text(3) << '\t' << q.text(4)
                << '\t' << formatAmount(q.integer(5)) << '\t' << q.text(6) << '\t'
                << (q.integer(7) ? "冻结" : "正常") << '\t' << q.text(8) << "\n";
    } else if (cmd == "balance") {
        need(a, 3);
        requirePerson(store, a[1]);
        // The amount must parse before the balance is touched; the stored balance is the parsed
        // integer amount.
        const auto v = parseAmount(a[2]);
        if (!v) throw Failure("金额格式错误：" + a[2]);
        Statement q(store.db(), "update person set balance=? where no=?");
        q.bind(1, *v).bind(2, a[1]).run();
        out << a[1] << " 帐户余额 " << formatAmount(*v) << "\n";
    } else if (cmd == "name") {
        need(a, 3);
        requirePerson(store, a[1]);
        // "\\0" in the text stands for a zero character, which a command word cannot carry.
        std::string name = a[2];
        // Replaces each backslash-0 pair in turn. Searching again from the start cannot meet a
        // pair it has made, because the zero byte is neither a backslash nor a 0.
        for (std::size_t at; (at = name.find("\\0")) != std::string::npos;) name.replace(at, 2, std::string(1, '\0'));
        Statement q(store.db(), "update person set name=? where no=?");
        q.bind(1, name).bind(2, a[1]).run();
        out << a[1] << " 姓名已修改\n";
    } else if (cmd == "freeze" || cmd == "unfreeze") {
        need(a, 2);
        requirePerson(store, a[1]);
        Statement q(store.db(), "update person set frozen=? where no=?");
        q.bind(1, cmd == "freeze" ? 1 : 0).bind(2, a[1]).run();
        out << a[1] << (cmd == "freeze" ? " 已冻结" : " 已解冻") << "\n";
    } else if (cmd == "approve") {
        need(a, 4);
        requirePerson(store, a[1]);
        // Approval numbers come from the store's approval counter, so a counter value of 7 gives
        // SQ000007; the approval date is a fixed text.
        const std::int64_t n = store.nextNumber("approval");
        char no[16];
        std::snprintf(no, sizeof no, "SQ%06lld", static_cast<long long>(n));
        Statement q(store.db(), "insert into approval(no, code, name, approval_no, approved) values (?, ?, ?, ?, ?)");
        q.bind(1, a[1]).bind(2, a[2]).bind(3, a[3]).bind(4, std::string(no)).bind(5, std::string("20260101")).run();
        out << a[1] << " 慢病审批 " << a[2] << " " << a[3] << "\n";
    } else if (cmd == "visits") {
        out << "流水号\t医院编码\t个人编号\t就诊类型\t登记日期\t出院日期\t明细条数\t状态\n";
        // The line count is taken per visit, and rows come in seq order, the order in which visits
        // were registered.
        Statement q(store.db(), "select serial, hospital, no, type, reg_date, discharge_date,"
                                " (select count(*) from line l where l.serial=v.serial), state"
                                " from visit v order by seq");
        while (q.step())
            out << q.text(0) << '\t' << q.text(1) << '\t' << q.text(2) << '\t' << q.integer(3) << '\t' << q.text(4)
                << '\t' << q.text(5) << '\t' << q.integer(6) << '\t' << stateName(q.text(7)) << "\n";
    } else if (cmd == "lines") {
        need(a, 2);
        out << "序号\t项目编码\t项目名称\t医保类型\t单价\t数量\t金额\n";
        Statement q(store.db(), "select id, code, name, type_code, price, quantity, amount from line"
                                " where serial=? order by id");
        q.bind(1, a[1]);
        while (q.step())
            out << q.integer(0) << '\t' << q.text(1) << '\t' << q.text(2) << '\t' << q.integer(3) << '\t'
                << q.text(4) << '\t' << q.text(5) << '\t' << formatAmount(q.integer(6)) << "\n";
    } else if (cmd == "texts") {
        need(a, 2);
        out << "明细原文\n";
        Statement q(store.db(), "select text from line where serial=? order by id");
        q.bind(1, a[1]);
        while (q.step()) out << q.text(0) << "\n";
    } else if (cmd == "settlements") {
        out << "流水号\t个人编号\t总额\t统筹支付\t医保帐户\t公务员补偿\t大病补助\t现金\t余额\t状态\n";
        Statement q(store.db(), "select s.serial, v.no, total, pooled, account, civil, serious, cash, balance_after,"
                                " reversed from settlement s join visit v on v.serial=s.serial order by v.seq");
        while (q.step()) {
            out << q.text(0) << '\t' << q.text(1);
            // Columns 2 to 8 are the seven amounts, from total through the balance after
            // settlement, each formatted from its integer value.
            for (int c = 2; c <= 8; ++c) out << '\t' << formatAmount(q.integer(c));
            out << '\t' << (q.integer(9) ? "已冲销" : "已结算") << "\n";
        }
    } else if (cmd == "fail") {
        need(a, 3);
        // Both the function and the kind must be known before anything is stored.
        bool knownCall = false, knownKind = false;
        for (const char* c : Calls) knownCall |= a[1] == c;
        for (const char* k : Kinds) knownKind |= a[2] == k;
        if (!knownCall) throw Failure("未知函数：" + a[1]);
        if (!knownKind) throw Failure("未知故障：" + a[2]);
        std::string value;
        // -1 means unlimited: takeKnobs spends only positive counts, and knobs lists negative ones
        // as 不限.
        std::int64_t times = -1;
        // Every word after the kind goes into the value, joined by single blanks, except --times
        // and the word after it. For example, fail * refuse 卡 无效 --times 2 stores the value "卡 无效"
        // with a count of 2.
        for (std::size_t i = 3; i < a.size(); ++i) {
            // A --times given as the very last word has no count after it, so it is taken as part
            // of the value.
            if (a[i] == "--times" && i + 1 < a.size()) times = std::atoll(a[++i].c_str());
            else value = value.empty() ? a[i] : value + " " + a[i];
        }
        if (a[2] == "shift" && !parseAmount(value)) throw Failure("金额格式错误：" + value);
        if (a[2] == "rawbytes" && !parseRawField(value)) throw Failure("字段与字节格式错误：" + value);
        // atoll gives 0 for a word that is not a number, so --times abc is refused here too. A
        // negative count is stored as it is and acts as unlimited.
        if (times == 0) throw Failure("--times 必须大于 0");
        Statement q(store.db(), "insert into knob(call, kind, value, times) values (?, ?, ?, ?)");
        q.bind(1, a[1]).bind(2, a[2]).bind(3, value).bind(4, times).run();
        out << a[1] << " " << a[2] << (value.empty() ? "" : " " + value)
            << (times > 0 ? " (" + std::to_string(times) + "次)" : "") << "\n";
    } else if (cmd == "clear") {
        if (a.size() > 1) {
            // clear with a target removes only the knobs set for that exact name, so clear *
            // removes the every-call knobs and leaves the per-function ones.
            Statement q(store.db(), "delete from knob where call=?");
            q.bind(1, a[1]).run();
        } else {
            store.exec("delete from knob");
        }
        out << "故障开关已清除\n";
    } else if (cmd == "calls") {
        // The journal of the calls the centre received: function, then its
        // arguments, tab-separated.
        store.exec("create table if not exists call(seq integer primary key autoincrement, fn text, args text)");
        // calls clear empties the journal; any other second word just lists it, in the order the
        // calls arrived.
        if (a.size() > 1 && a[1] == "clear") {
            store.exec("delete from call");
        } else {
            Statement q(store.db(), "select fn, args from call order by seq");
            while (q.step()) out << q.text(0) << '\t' << q.text(1) << "\n";
        }
    } else if (cmd == "knobs") {
        out << "函数\t故障\t值\t剩余次数\n";
        // rowid order is the order the knobs were set, which is also the order takeKnobs applies
        // them.
        Statement q(store.db(), "select call, kind, value, times from knob order by rowid");
        while (q.step())
            out << q.text(0) << '\t' << q.text(1) << '\t' << q.text(2) << '\t'
                << (q.integer(3) < 0 ? std::string("不限") : std::to_string(q.integer(3))) << "\n";
    } else if (cmd == "buffer") {
        need(a, 2);
        // Any every-call buffer knob is removed first, so on never stores a second one and off
        // leaves none. A buffer knob set for a single function is left alone. A bad word throws
        // before the commit.
        store.exec("delete from knob where call='*' and kind='buffer'");
        if (a[1] == "on") store.exec("insert into knob(call, kind, value, times) values ('*', 'buffer', '', -1)");
        else if (a[1] != "off") throw Failure("buffer on|off");
        out << "缓冲区模式" << (a[1] == "on" ? "开" : "关") << "\n";
    } else {
        throw Failure("未知命令：" + cmd + "，见 kvcentre help");
    }
    // Reached only when no command threw; this commit makes the command's changes part of the
    // store.
    store.commit();
    return out.str();
}

// Copies the text into the caller's buffer. *size comes in as the buffer's capacity and goes out
// as the length the full text needs, its terminator included. A buffer that is too small gets a
// truncated copy that is still terminated: 10 characters into a capacity of 4 copies 3 characters
// plus the terminator and sets *size to 11, so the caller can retry with 11 bytes. A null buffer
// or a capacity of 0 only reports the length; a null size does nothing.
int32_t answer(const std::string& text, char* out, int32_t* size) {
    if (!size) return 0;
    const int32_t capacity = *size;
    *size = int32_t(text.size() + 1);
    if (!out || capacity <= 0) return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return 0;
}

// Keeps control commands from different threads from running at once against the store they each
// open and commit.
std::mutex controlMutex;

}  // namespace
}  // namespace kvsim

// Runs one command given as argv words, where argv[0] is the command and not a program name. It
// writes the command's text, or on any exception the error text, through answer(), and returns 0
// or 1 accordingly.
KVSIM_EXPORT int32_t kvsim_control(int32_t argc, const char* const* argv, char* out, int32_t* size) {
    using namespace kvsim;
    std::lock_guard lock(controlMutex);
    std::vector<std::string> words;
    // A null argv gives an empty word list, and so the help text; a null word becomes an empty
    // one.
    for (int32_t i = 0; argv && i < argc; ++i) words.emplace_back(argv[i] ? argv[i] : "");
    try {
        const std::string text = run(words);
        answer(text, out, size);
        return 0;
    } catch (const std::exception& e) {
        answer(e.what(), out, size);
        return 1;
    }
}
