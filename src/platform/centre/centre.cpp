/*
 * Calls the centre's client library, whose functions are looked up by name at run time, converting
 * every text to GBK on the way in and back on the way out. The five-string transactions go through
 * callFive, which prefills three 90-byte Output buffers from the caller's texts and reads them
 * back whole. The print and query calls go through callArray, which grows its buffer when the
 * library asks for more. Each Client call first checks that no host write transaction is open, and
 * its library time is added to a process-wide counter.
 */
#include "centre.h"

#include "centre_abi.h"
#include "loader.h"
#include "platform/core/error.h"
#include "platform/core/gbk.h"
#include "platform/core/writetransaction.h"

#include <QByteArray>
#include <QLocale>

#include <atomic>
#include <chrono>
#include <vector>

namespace kv::centre {
namespace {

// One 90-byte output of the five-string form: the caller's text in GBK,
// padded with blanks to 90 bytes, plus the terminating NUL that the library
// never writes.
class Output {
public:
    // A prefill longer than 90 bytes is kept whole, so capacity_ is the larger of 90 and the
    // prefill's GBK length. The appended NUL lies past capacity_, so text() never returns it.
    explicit Output(const QString& prefill) : bytes_(toGbk(prefill)) {
        if (bytes_.size() < OutputSize) bytes_.append(QByteArray(OutputSize - bytes_.size(), ' '));
        capacity_ = int(bytes_.size());
        bytes_.append('\0');
    }
    char* data() { return bytes_.data(); }
    // All of the buffer as the library left it, zero bytes included; a byte
    // that is no GBK character shows as U+FFFD, never silently dropped.
    QString text() const { return fromGbkMarked(bytes_.left(capacity_)); }

private:
    QByteArray bytes_;
    // Bytes the library may write, the trailing NUL not counted.
    int capacity_ = 0;
};

// Turns the library's "function unavailable" result into ErrEntryPointNotFound from source
// "centre", which provesNotSent counts as never sent.
void checkAvailable(short result, const char* name) {
    if (result == KV_CENTRE_UNAVAILABLE)
        throw Error(QStringLiteral("找不到 DLL 入口点 %1 (在 %2 中)").arg(QString::fromLatin1(name), libraryPath()),
                    ErrEntryPointNotFound, QStringLiteral("centre"));
}

// Time spent inside the library's functions, for the whole process.
std::atomic<long long> libraryNs{0};

// The elapsed time is added in a destructor, so a call that throws is still counted.
template <typename F>
auto timedCall(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    struct Add {
        std::chrono::steady_clock::time_point start;
        ~Add() {
            libraryNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                             .count();
        }
    } add{start};
    return f();
}

// A centre call may take the library's whole time-out: never inside a
// write transaction of the host.  Checked before the library is looked up.
void outsideWrites(const char* name) { writeTransactions::expectNone(name); }

// The caller's status, data and message are the prefill, and after the call each is replaced by
// the whole buffer text. The function is looked up and the conversions are done before the timed
// part, so only the library call itself is measured.
short callFive(const char* name, const QString& type, const QString& input,
               QString& status, QString& data, QString& message) {
    outsideWrites(name);
    auto fn = reinterpret_cast<kv_centre_five_fn>(resolve(name));
    const QByteArray t = toGbk(type), in = toGbk(input);
    Output s(status), d(data), m(message);
    const short result = timedCall([&] { return fn(t.constData(), in.constData(), s.data(), d.data(), m.data()); });
    checkAvailable(result, name);
    status = s.text();
    data = d.text();
    message = m.text();
    return result;
}

// An array result: calls `call(buffer, &size)` with a growing buffer until
// the answer fits; returns the call's result and the lines in `lines`.
template <typename Call>
short callArray(const char* name, Call call, QStringList& lines) {
    // Starts with 8192 bytes; the library reports in `size` how many it needs. A larger size
    // repeats the call with exactly that capacity, up to three retries; after that the buffer is
    // taken as it stands. The text ends at the first NUL or the buffer's end and is split on
    // newlines, and an empty answer gives no lines.
    int32_t capacity = 8192;
    for (int attempt = 0;; ++attempt) {
        QByteArray buf(capacity, '\0');
        int32_t size = capacity;
        const short result = timedCall([&] { return call(buf.data(), &size); });
        checkAvailable(result, name);
        if (size > capacity && attempt < 3) {
            capacity = size;
            continue;
        }
        lines.clear();
        const QByteArray text = buf.left(int(qstrnlen(buf.constData(), uint(buf.size()))));
        if (!text.isEmpty())
            for (const QByteArray& line : text.split('\n')) lines << fromGbk(line);
        return result;
    }
}

// Uses the C locale, so the decimal point is always '.'; surrounding blanks are ignored; an empty
// or non-numeric text gives no value.
std::optional<double> readNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok) return std::nullopt;
    return v;
}

double statusNumber(const QString& status) {
    const auto v = readNumber(status);
    if (!v) throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch, QStringLiteral("centre"));
    return *v;
}

Variant textArray(const QStringList& lines) {
    Variant::Array a;
    a.reserve(size_t(lines.size()));
    for (const QString& l : lines) a.emplace_back(l);
    return Variant(std::move(a));
}

}  // namespace

QString blankOutput() { return QString(OutputSize, QLatin1Char(' ')); }

QString truncZero(const QString& text) {
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// Example: "1" followed by blanks and a NUL is cut at the NUL, trimmed to "1" and reads as 1, so
// the result is true. "0" gives false, and 90 blanks trim to empty and raise the type-mismatch
// error.
bool isSuccess(const QString& status) { return statusNumber(truncZero(status)) == 1.0; }

// Only errors from source "centre" numbered 53 or 453 count. The simulator's "kvcentre" errors and
// every other number count as possibly sent.
bool provesNotSent(const Error& e) {
    return e.source() == QLatin1String("centre") && (e.number() == ErrFileNotFound || e.number() == ErrEntryPointNotFound);
}

// Empty fields are kept: "a||b" gives three fields and "" gives one empty field.
QStringList fields(const QString& data) { return data.split(QLatin1Char('|')); }

short Client::of_readcardinf(const QString& type, const QString& input,
                             QString& status, QString& data, QString& message) {
    return callFive("of_readcardinf", type, input, status, data, message);
}
short Client::of_approvetreat(const QString& type, const QString& input,
                              QString& status, QString& data, QString& message) {
    return callFive("of_approvetreat", type, input, status, data, message);
}
short Client::of_registertreat(const QString& type, const QString& input,
                               QString& status, QString& data, QString& message) {
    return callFive("of_registertreat", type, input, status, data, message);
}
short Client::of_balancefee(const QString& type, const QString& input,
                            QString& status, QString& data, QString& message) {
    return callFive("of_balancefee", type, input, status, data, message);
}
short Client::of_updatetreat(const QString& type, const QString& input,
                             QString& status, QString& data, QString& message) {
    return callFive("of_updatetreat", type, input, status, data, message);
}

// The function is looked up before `lines` is checked to be an array. Nothing elements go to the
// library as null pointers. texts is reserved to the array's size so push_back never reallocates,
// which keeps the constData pointers already stored in slotPointers valid. All three outputs start
// blank.
short Client::of_insertfor_vb(const QString& type, const Variant& lines,
                              Variant& out1, Variant& out2, Variant& out3) {
    outsideWrites("of_insertfor_vb");
    auto fn = reinterpret_cast<kv_centre_upload_fn>(resolve("of_insertfor_vb"));
    if (!lines.isArray())
        throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch, QStringLiteral("centre"));
    std::vector<QByteArray> texts;
    std::vector<const char*> slotPointers;
    texts.reserve(lines.toArray().size());
    for (const Variant& v : lines.toArray()) {
        if (v.isNothing()) {
            slotPointers.push_back(nullptr);
        } else {
            texts.push_back(toGbk(v.toText()));
            slotPointers.push_back(texts.back().constData());
        }
    }
    const QByteArray t = toGbk(type);
    Output s(blankOutput()), d(blankOutput()), m(blankOutput());
    const short result = timedCall(
        [&] { return fn(t.constData(), slotPointers.data(), int32_t(slotPointers.size()), s.data(), d.data(), m.data()); });
    checkAvailable(result, "of_insertfor_vb");
    out1 = Variant(s.text());
    out2 = Variant(d.text());
    out3 = Variant(m.text());
    return result;
}

short Client::of_mz_print(const QString& hospital, const QString& serial, Variant& lines) {
    outsideWrites("of_mz_print");
    auto fn = reinterpret_cast<kv_centre_print_fn>(resolve("of_mz_print"));
    const QByteArray h = toGbk(hospital), s = toGbk(serial);
    QStringList out;
    const short result = callArray("of_mz_print",
        [&](char* buf, int32_t* size) { return fn(h.constData(), s.constData(), buf, size); }, out);
    // On a negative result `lines` keeps whatever it held before.
    if (result >= 0) lines = textArray(out);
    return result;
}

short Client::of_zy_print(const QString& hospital, const QString& serial, QString& line) {
    outsideWrites("of_zy_print");
    auto fn = reinterpret_cast<kv_centre_print_fn>(resolve("of_zy_print"));
    const QByteArray h = toGbk(hospital), s = toGbk(serial);
    QStringList out;
    const short result = callArray("of_zy_print",
        [&](char* buf, int32_t* size) { return fn(h.constData(), s.constData(), buf, size); }, out);
    // Only the first line of the answer is returned.
    line = (result >= 0 && !out.isEmpty()) ? out.first() : QString();
    return result;
}

short Client::of_mitem_query(const QString& kind, const QString& mode, const QString& from,
                             const QString& to, QString& text, Variant& rows) {
    outsideWrites("of_mitem_query");
    auto fn = reinterpret_cast<kv_centre_query_fn>(resolve("of_mitem_query"));
    const QByteArray k = toGbk(kind), m = toGbk(mode), f = toGbk(from), t = toGbk(to);
    Output message(blankOutput());
    QStringList out;
    const short result = callArray("of_mitem_query",
        [&](char* buf, int32_t* size) {
            return fn(k.constData(), m.constData(), f.constData(), t.constData(), message.data(), buf, size);
        }, out);
    // The message buffer is read back whatever the result, a refusal included.
    text = message.text();
    if (result >= 0) rows = textArray(out);
    return result;
}

double secondsInLibrary() { return double(libraryNs.load()) / 1e9; }

// tryResolve gives null when the library lacks the control entry, and that case is raised as an
// error. The words go to the library as UTF-8, not GBK. This call is neither timed nor checked
// against open write transactions.
QString simulatorControl(const QStringList& words) {
    auto fn = reinterpret_cast<kv_centre_control_fn>(tryResolve("kvsim_control"));
    if (!fn)
        throw Error(QStringLiteral("%1 不是模拟医保中心，没有控制入口").arg(libraryPath()),
                    ErrEntryPointNotFound, QStringLiteral("centre"));
    std::vector<QByteArray> utf8;
    std::vector<const char*> argv;
    for (const QString& w : words) utf8.push_back(w.toUtf8());
    for (const QByteArray& w : utf8) argv.push_back(w.constData());
    // A command runs once: the buffer is large enough for any listing, and
    // a longer answer comes back cut.
    QByteArray buf(1 << 20, '\0');
    int32_t size = int32_t(buf.size());
    const int32_t rc = fn(int32_t(argv.size()), argv.data(), buf.data(), &size);
    const QString answer = QString::fromUtf8(buf.constData());
    // A nonzero code raises the answer as the message, with the code as number and source
    // "kvcentre".
    if (rc != 0) throw Error(answer, rc, QStringLiteral("kvcentre"));
    return answer;
}

void useSimulatedCentre(const QString& dbPath, bool reset) {
    // The database is chosen before the reset, so the reset loads the demonstration data into
    // `dbPath`.
    simulatorControl({QStringLiteral("db"), dbPath});
    if (reset) simulatorControl({QStringLiteral("reset")});
}

}  // namespace kv::centre
