// kvcentre: command-line control of the simulated insurance centre.
//   kvcentre [--db PATH] COMMAND [ARGS...]      (kvcentre help lists the commands)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int32_t kvsim_control(int32_t argc, const char* const* argv, char* out, int32_t* size);

namespace {

int control(const std::vector<const char*>& words, bool print) {
    std::vector<char> buf(1 << 20);
    int32_t size = int32_t(buf.size());
    const int32_t rc = kvsim_control(int32_t(words.size()), words.data(), buf.data(), &size);
    if (print || rc != 0) std::fputs(buf.data(), rc == 0 ? stdout : stderr);
    if (rc != 0) std::fputc('\n', stderr);
    return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> words;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--db") {
        if (control({"db", argv[i + 1]}, false) != 0) return 1;
        i += 2;
    }
    for (; i < argc; ++i) words.push_back(argv[i]);
    return control(words, true);
}
