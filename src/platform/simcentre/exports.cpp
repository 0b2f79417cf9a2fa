// The nine functions of the centre's client library (centre_abi.h), as the
// simulated centre offers them.
#include "engine.h"
#pragma GCC visibility push(default)
#include "platform/centre/centre_abi.h"
#pragma GCC visibility pop

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

// Gives each exported entry point an unmangled C name and default visibility, so a host can look
// it up by the name it has in centre_abi.h.
#define KVSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace kvsim {
namespace {

// Every exported call takes this lock in five or array, so the journal, the knob countdown and the
// store's reads and writes of one call never interleave with another thread's.
std::mutex callMutex;

// Converts a GBK argument to UTF-8; a null pointer becomes an empty text, so the journal and the
// engine never see null.
std::string in(const char* p) { return p ? gbkToUtf8(p) : std::string(); }

// The arguments of the call in progress, for the journal of calls.
thread_local std::vector<std::string> tlsArgs;
// Each exported function stores its converted arguments here before calling five or array, whose
// journal step reads them; being thread-local, calls on different threads keep their own
// arguments.
void noteArgs(std::vector<std::string> args) { tlsArgs = std::move(args); }

// Appends the call and its arguments (tab-separated) to the journal.
void journal(Store& store, const char* call) {
    // Creating the table on first use lets any store journal calls; the autoincrement seq keeps
    // their order.
    store.exec("create table if not exists call(seq integer primary key autoincrement, fn text, args text)");
    Statement q(store.db(), "insert into call(fn, args) values (?, ?)");
    q.bind(1, std::string(call));
    q.bind(2, join(tlsArgs, "\t"));
    q.step();
    // Cleared so that a later journal entry written without noteArgs gets empty arguments rather
    // than this call's.
    tlsArgs.clear();
}

// The longest prefix of a GBK text that fits in `max` bytes without cutting
// a double-byte character.
std::size_t fitGbk(const std::string& g, std::size_t max) {
    std::size_t i = 0;
    while (i < g.size()) {
        // A byte of 0x81 or more starts a double-byte character, but only when a second byte
        // follows; a lone last byte counts as one. Example: "A" then a two-byte character with max
        // 2: i=0, w=1, i=1; then w=2 and 1+2>2, so the result is 1.
        const std::size_t w = static_cast<unsigned char>(g[i]) >= 0x81 && i + 1 < g.size() ? 2 : 1;
        if (i + w > max) break;
        i += w;
    }
    return i;
}

// Writes one output of the five-string form into its 90-byte buffer: the
// text and, in buffer mode, a terminating NUL; the caller's blanks after it
// stay as they are.
void putGbk(char* buf, const std::string& g, bool bufferMode) {
    if (!buf) return;
    // In buffer mode one byte is kept back for the NUL, so at most KV_CENTRE_OUTPUT_SIZE-1 text
    // bytes are copied and buf[n] stays inside the buffer; otherwise the text may fill the buffer
    // with no terminator.
    const std::size_t n = fitGbk(g, bufferMode ? KV_CENTRE_OUTPUT_SIZE - 1 : KV_CENTRE_OUTPUT_SIZE);
    std::memcpy(buf, g.data(), n);
    if (bufferMode) buf[n] = '\0';
}

void put(char* buf, const std::string& utf8, bool bufferMode) { putGbk(buf, utf8ToGbk(utf8), bufferMode); }

// The reply data in GBK with one field's bytes put in as they are.
std::string withRawField(const std::string& utf8, const RawField& raw) {
    // The split happens after conversion so the raw bytes skip it; a field number past the last
    // field leaves the data unchanged.
    auto f = split(utf8ToGbk(utf8), '|');
    if (raw.field < f.size()) f[raw.field] = raw.bytes;
    return join(f, "|");
}

std::string keepFields(const std::string& data, std::size_t count) {
    auto f = split(data, '|');
    // Example: "a|b|c" with count 2 gives "a|b"; data with no more than count fields is returned
    // as it was.
    if (f.size() > count) f.resize(count);
    return join(f, "|");
}

void spoilAmounts(Reply& r, const std::string& call) {
    auto f = split(r.data, '|');
    // The card reply is spoiled only when it has at least six fields; the settlement reply has
    // each of its first five fields (fewer if it is shorter) replaced.
    if (call == "of_readcardinf" && f.size() > 5) f[5] = "abc";
    if (call == "of_balancefee")
        for (std::size_t i = 0; i < f.size() && i < 5; ++i) f[i] = "abc";
    r.data = join(f, "|");
}

template <typename Work>
int16_t five(const char* call, char* status, char* data, char* message, bool settling, Work work) {
    Reply reply;
    // Default knobs stay in force when an exception is thrown before takeKnobs returns, so such a
    // reply is written undistorted.
    Knobs knobs;
    try {
        // The centre's state is read and changed under the lock; the
        // texts are converted outside it.
        std::lock_guard lock(callMutex);
        Store store(storePath());
        // The call is journaled before its knobs are taken, so unavailable and refused calls
        // appear in the journal too.
        journal(store, call);
        knobs = takeKnobs(store, call, settling);
        if (knobs.unavailable) {
            // Committing keeps the journal entry and the knob countdown; the outputs are left
            // unwritten and the caller gets only the unavailable code.
            store.commit();
            return KV_CENTRE_UNAVAILABLE;
        }
        if (knobs.hang) {
            // The centre's file is left free for other processes meanwhile.
            store.commit();
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        // A refusal replaces the work: the engine function is not called, and the status is -1
        // with the knob's text as message.
        if (knobs.refuse) {
            reply.status = StatusRefused;
            reply.message = *knobs.refuse;
        } else {
            reply = work(store, knobs);
        }
        store.commit();
        // A host killed right after the centre's acceptance.
        if (knobs.exit) std::_Exit(137);
    } catch (const std::exception& e) {
        // Knobs taken before the exception still distort and write this refusal below.
        reply = Reply{StatusRefused, "", std::string("模拟医保中心内部错误：") + e.what()};
    }
    // The distortions run after the store work, outside the lock, in this order: so with
    // shortReply 2 and trailing, "a|b|c" becomes "a|b|".
    if (knobs.badStatus) reply.status = "OK";
    if (knobs.shortReply) reply.data = keepFields(reply.data, knobs.shortReply);
    if (knobs.trailing) reply.data += "|";
    if (knobs.badAmount) spoilAmounts(reply, call);
    put(status, reply.status, knobs.buffer);
    if (knobs.raw)
        putGbk(data, withRawField(reply.data, *knobs.raw), knobs.buffer);
    else
        put(data, reply.data, knobs.buffer);
    put(message, reply.message, knobs.buffer);
    // Compared after the distortions, so a call with badStatus returns 0 even when the work
    // succeeded.
    return reply.status == StatusOk ? 1 : 0;
}

// Writes an array result (centre_abi.h) and returns the call's result.
int16_t putArray(const ArrayReply& r, char* buf, int32_t* size) {
    // A refused array call (negative result) sends its message as the buffer text; otherwise the
    // lines joined by newlines.
    const std::string g = utf8ToGbk(r.result < 0 ? r.message : join(r.lines, "\n"));
    // The needed size counts the terminating NUL.
    const int32_t need = int32_t(g.size() + 1);
    if (!size) return int16_t(r.result);
    const int32_t capacity = *size;
    *size = need;
    if (!buf || capacity <= 0) return int16_t(r.result);
    if (need > capacity) {
        buf[0] = '\0';
        return int16_t(r.result);
    }
    std::memcpy(buf, g.data(), g.size());
    buf[g.size()] = '\0';
    return int16_t(r.result);
}

template <typename Work>
int16_t array(const char* call, char* message, char* buf, int32_t* size, Work work) {
    ArrayReply reply;
    Knobs knobs;
    try {
        std::lock_guard lock(callMutex);
        Store store(storePath());
        journal(store, call);
        // Array calls never take a settlement shift, and no hang or exit knob is acted on here.
        knobs = takeKnobs(store, call, false);
        if (knobs.unavailable) {
            store.commit();
            return KV_CENTRE_UNAVAILABLE;
        }
        if (knobs.refuse) {
            reply.result = -1;
            reply.message = *knobs.refuse;
        } else {
            reply = work(store);
        }
        store.commit();
    } catch (const std::exception& e) {
        reply = ArrayReply{-1, {}, std::string("模拟医保中心内部错误：") + e.what()};
    }
    // Only shortReply reaches array results, cutting each line's fields.
    if (knobs.shortReply)
        for (std::string& line : reply.lines) line = keepFields(line, knobs.shortReply);
    // The print calls pass a null message, which put skips.
    put(message, reply.message, knobs.buffer);
    return putArray(reply, buf, size);
}

}  // namespace
}  // namespace kvsim

using namespace kvsim;

KVSIM_EXPORT int16_t of_readcardinf(const char* type, const char* input, char* status, char* data, char* message) {
    noteArgs({in(type), in(input)});
    return five("of_readcardinf", status, data, message, false,
                [&](Store& s, const Knobs&) { return readCard(s); });
}

KVSIM_EXPORT int16_t of_approvetreat(const char* type, const char* input, char* status, char* data, char* message) {
    noteArgs({in(type), in(input)});
    return five("of_approvetreat", status, data, message, false,
                [&](Store& s, const Knobs&) { return approve(s, in(type), in(input)); });
}

KVSIM_EXPORT int16_t of_registertreat(const char* type, const char* input, char* status, char* data, char* message) {
    noteArgs({in(type), in(input)});
    return five("of_registertreat", status, data, message, false,
                [&](Store& s, const Knobs&) { return registerVisit(s, in(type), in(input)); });
}

KVSIM_EXPORT int16_t of_balancefee(const char* type, const char* input, char* status, char* data, char* message) {
    noteArgs({in(type), in(input)});
    const std::string t = in(type);
    // Only type "1" counts as settling, so only those balancefee calls take a shift knob.
    return five("of_balancefee", status, data, message, t == "1",
                [&](Store& s, const Knobs& k) { return balanceFee(s, t, in(input), k.shift); });
}

KVSIM_EXPORT int16_t of_updatetreat(const char* type, const char* input, char* status, char* data, char* message) {
    noteArgs({in(type), in(input)});
    return five("of_updatetreat", status, data, message, false,
                [&](Store& s, const Knobs&) { return updateTreat(s, in(type), in(input)); });
}

KVSIM_EXPORT int16_t of_insertfor_vb(const char* type, const char* const* lines, int32_t count,
                                     char* status, char* data, char* message) {
    // The journal keeps the type and the count, not the lines themselves.
    noteArgs({in(type), std::to_string(count)});
    std::vector<std::optional<std::string>> batch;
    // A null lines pointer or a count of zero or less gives an empty batch; null entries stay as
    // nullopt so the other lines keep their positions.
    for (int32_t i = 0; lines && i < count; ++i)
        batch.push_back(lines[i] ? std::optional<std::string>(in(lines[i])) : std::nullopt);
    return five("of_insertfor_vb", status, data, message, false,
                [&](Store& s, const Knobs& k) { return upload(s, in(type), batch, k.drop); });
}

KVSIM_EXPORT int16_t of_mz_print(const char* hospital, const char* serial, char* lines, int32_t* size) {
    noteArgs({in(hospital), in(serial)});
    return array("of_mz_print", nullptr, lines, size,
                 [&](Store& s) { return outpatientPrint(s, in(hospital), in(serial)); });
}

KVSIM_EXPORT int16_t of_zy_print(const char* hospital, const char* serial, char* line, int32_t* size) {
    noteArgs({in(hospital), in(serial)});
    return array("of_zy_print", nullptr, line, size,
                 [&](Store& s) { return inpatientPrint(s, in(hospital), in(serial)); });
}

KVSIM_EXPORT int16_t of_mitem_query(const char* kind, const char* mode, const char* from, const char* to,
                                    char* message, char* rows, int32_t* size) {
    noteArgs({in(kind), in(mode), in(from), in(to)});
    return array("of_mitem_query", message, rows, size,
                 [&](Store& s) { return itemQuery(s, in(kind), in(mode), in(from), in(to)); });
}
