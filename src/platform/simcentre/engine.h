#pragma once
// What the simulated centre does for each call, on UTF-8 texts.
#include "store.h"
#include "text.h"

#include <optional>
#include <string>
#include <vector>

namespace kvsim {

inline constexpr const char* StatusOk = "1";
inline constexpr const char* StatusRefused = "-1";

struct Reply {
    std::string status = StatusOk;
    std::string data;
    std::string message;
};

struct ArrayReply {
    int result = 0;  // number of lines, or -1 when refused
    std::vector<std::string> lines;
    std::string message;
};

// The failure knobs that apply to one call (see docs/centre.md).
// A field of "|"-separated reply data (counted from 0) and the bytes it is
// to hold as they are: a centre answering bytes that are no GBK text.
struct RawField {
    std::size_t field = 0;
    std::string bytes;
};
// "2 FFFE": field 2 and its bytes in hexadecimal; nullopt when malformed.
std::optional<RawField> parseRawField(const std::string& value);

struct Knobs {
    bool unavailable = false;
    bool badStatus = false;
    std::size_t shortReply = 0;  // the reply data keeps only this many fields (0: all)
    bool trailing = false;       // the reply data ends with a separator
    bool badAmount = false;
    bool buffer = false;
    std::optional<std::string> refuse;
    int drop = 0;
    Amount shift = 0;
    bool exit = false;  // the process ends right after the centre committed the call
    bool hang = false;  // the call never returns: a host stuck inside the call until it is killed
    std::optional<RawField> raw;  // a field of the reply data as these bytes, not converted to GBK
};

// Takes the knobs set for `call` or for "*", counting down those set for a
// number of calls.  A settlement shift is taken only when `settling`.
Knobs takeKnobs(Store& store, const std::string& call, bool settling);

Reply readCard(Store& store);
Reply approve(Store& store, const std::string& type, const std::string& input);
Reply registerVisit(Store& store, const std::string& type, const std::string& input);
Reply upload(Store& store, const std::string& type, const std::vector<std::optional<std::string>>& lines, int drop);
Reply balanceFee(Store& store, const std::string& type, const std::string& input, Amount shift);
Reply updateTreat(Store& store, const std::string& type, const std::string& input);

ArrayReply outpatientPrint(Store& store, const std::string& hospital, const std::string& serial);
ArrayReply inpatientPrint(Store& store, const std::string& hospital, const std::string& serial);
ArrayReply itemQuery(Store& store, const std::string& kind, const std::string& mode,
                     const std::string& from, const std::string& to);

// Number of fields of the inpatient print line.
inline constexpr int InpatientPrintFields = 17;
// Number of fields of each outpatient print line.
inline constexpr int OutpatientPrintFields = 19;

}  // namespace kvsim
