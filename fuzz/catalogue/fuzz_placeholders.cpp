// Fuzzes the placeholder filling with arbitrary texts, argument names, types,
// values and buffer sizes.
//
// Input layout: byte 0 picks the buffer size, byte 1 the language and the
// encoding; the rest is split at NUL bytes: the first piece is the text, each
// further piece an argument whose first byte picks its type (including an
// invalid one) and whose remainder is its name and value.
#include "wk_gui.h"
#include "wk_log.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int discard_line(void *, const wk_time *, const char *)
{
    return 0;
}

WkLogHook s_quiet{nullptr, discard_line, nullptr, nullptr, nullptr, nullptr};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    wk_log_set_hook(&s_quiet); // the many ERROR lines would only slow the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int bufferSize = 1 + data[0] % 200;
    const int lang = data[1] % (WK_LANGUAGE_COUNT + 1); // one past the last: a wrong language
    const int utf8 = data[1] & 0x80 ? 1 : 0;

    std::vector<std::string> pieces(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }

    std::vector<WkGuiArg> args;
    std::vector<std::string> names, values;
    names.reserve(pieces.size());
    values.reserve(pieces.size());
    for (size_t p = 1; p < pieces.size(); ++p) {
        const std::string &piece = pieces[p];
        const int type = piece.empty() ? WK_ARG_STRING : static_cast<unsigned char>(piece[0]) % 6; // 5 is invalid
        const std::string rest = piece.empty() ? std::string() : piece.substr(1);
        const size_t split = rest.find('=');
        names.push_back(rest.substr(0, split));
        values.push_back(split == std::string::npos ? std::string() : rest.substr(split + 1));
        WkGuiArg arg{type, names.back().c_str(), static_cast<int>(values.back().size()) - 3,
                     static_cast<double>(values.back().size()) * 1e150, values.back().c_str(),
                     static_cast<int>(values.back().size())};
        args.push_back(arg);
    }

    std::vector<char> out(static_cast<size_t>(bufferSize) + 1, '\x7f');
    wk_build_string_from_text(out.data(), bufferSize, utf8, lang, "FUZZ", pieces[0].c_str(), args.data(),
                              static_cast<int>(args.size()));
    // The result always ends inside the buffer, and the byte after it is untouched.
    if (out[static_cast<size_t>(bufferSize)] != '\x7f' || !memchr(out.data(), 0, static_cast<size_t>(bufferSize)))
        __builtin_trap();
    return 0;
}
