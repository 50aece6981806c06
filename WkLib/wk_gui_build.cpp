// Filling the placeholders of catalogue texts: wk_build_string and its forms.
//
// "%%" writes one '%'; "%name%" inserts the first argument of that name;
// "%gCode:CODE%" inserts the text of another message; a '%' without a closing
// one leaves the rest of the text as it is. Output goes straight into the
// caller's buffer and always ends with a terminator; what does not fit is cut
// and reported with status 1.
#include "wk_gui.h"

#include "wk_log.h"
#include "wk_status.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The caller's buffer: every character needs room for itself and the final
// terminator, which finish() writes.
class OutputBuffer {
public:
    // size is the caller's outSize, which wk_build_string_from_text has already checked is at
    // least 1, so finish always has a byte to write.
    OutputBuffer(char *buffer, int size) : m_buffer(buffer), m_size(static_cast<size_t>(size)) {}

    // Copies byte by byte and stops at the first byte that would leave no room for the terminator,
    // so a cut text keeps the prefix that fits; with size 4, three characters go in and the fourth
    // put returns false with m_length at 3.
    bool put(const char *text, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            if (m_length + 1 >= m_size)
                return false;
            m_buffer[m_length++] = text[i];
        }
        return true;
    }
    bool put(const char *text) { return put(text, strlen(text)); }
    // m_length stays below m_size, so this write is always in bounds, and calling it again only
    // rewrites the same terminator.
    void finish() { m_buffer[m_length] = '\0'; }

private:
    char *m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

const char *code_for_log(const char *code)
{
    return code ? code : "(null)";
}

// Inserts one argument. -1 for a type the catalogue does not know, 0 when it
// fits, 1 when it does not.
int insert_argument(OutputBuffer &out, const WkGuiArg &arg, int utf8, int lang)
{
    char number[512]; // "%f" of the largest double takes 316 characters
    switch (arg.type) {
    case WK_ARG_INT:
        snprintf(number, sizeof number, "%d", arg.intValue);
        return out.put(number) ? 0 : 1;
    case WK_ARG_CODE:
        // wk_get_gui_message gives "" for a null or unknown code and falls back to English, so a
        // missing code inserts nothing rather than failing.
        return out.put(wk_get_gui_message(lang, arg.textValue, utf8)) ? 0 : 1;
    case WK_ARG_DOUBLE:
        snprintf(number, sizeof number, "%f", arg.doubleValue);
        return out.put(number) ? 0 : 1;
    case WK_ARG_STRING:
        return out.put(arg.textValue ? arg.textValue : "") ? 0 : 1;
    case WK_ARG_BYTES:
        // Null bytes or a length of zero or less insert nothing and count as fitting; otherwise
        // exactly length bytes are copied, so they need no terminator.
        if (!arg.textValue || arg.length <= 0)
            return 0;
        return out.put(arg.textValue, static_cast<size_t>(arg.length)) ? 0 : 1;
    default:
        // An unknown type makes fill stop at once with WK_BAD_PARAMETER, keeping what was written
        // before it.
        return -1;
    }
}

// Scans the text left to right, copying plain runs and resolving each pair of '%'. processed
// counts placeholders matched with an argument, so an argument used twice counts twice; a count
// mismatch is only logged. The result is WK_OK, or WK_BAD_PARAMETER when the buffer is too small
// or a type is unknown, and the output is terminated either way.
int fill(OutputBuffer &out, int utf8, int lang, const char *code, const std::string &text, const WkGuiArg *args,
         int count)
{
    int processed = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t percent = text.find('%', i);
        const size_t plainEnd = percent == std::string::npos ? text.size() : percent;
        if (!out.put(text.data() + i, plainEnd - i))
            goto too_small;
        if (percent == std::string::npos)
            break;
        i = percent;
        // "%%" is checked before a closing '%' is searched for, so "100%%" gives "100%" and never
        // an empty placeholder name.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            if (!out.put("%", 1))
                goto too_small;
            i += 2;
            continue;
        }
        const size_t close = text.find('%', i + 1);
        if (close == std::string::npos) {
            // A lone '%': the rest of the text stays as it is.
            if (!out.put(text.data() + i, text.size() - i))
                goto too_small;
            break;
        }
        // For "Hi %user%!", percent is 3, "Hi " is copied, close is 8, name is "user", placeholder
        // is "%user%", and scanning goes on at 9 with "!".
        const std::string name = text.substr(i + 1, close - i - 1);
        const std::string placeholder = text.substr(i, close - i + 1);
        i = close + 1;

        // A name with a colon is a directive and is never matched against the arguments; only the
        // prefix gCode, in any case, is known.
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            if (strcasecmp(name.substr(0, colon).c_str(), "gCode") == 0) {
                const std::string included = name.substr(colon + 1);
                // The included text is inserted raw: its own placeholders are not filled and stay
                // in the output as written.
                if (!out.put(wk_get_gui_message(lang, included.c_str(), utf8)))
                    goto too_small;
            } else {
                wk_log_message(WK_LOG_ERROR, "wk_build_string_with_args: Invalid syntax [%s%%] in string with gCode = %s",
                               placeholder.substr(0, placeholder.size() - 1).c_str(), code_for_log(code));
                // An unknown directive is logged and kept verbatim in the output.
                if (!out.put(placeholder.data(), placeholder.size()))
                    goto too_small;
            }
            continue;
        }

        const WkGuiArg *arg = nullptr;
        // The first argument with that name wins. Names are compared case-sensitively, and
        // arguments with a null name never match.
        for (int k = 0; k < count && !arg; ++k)
            if (args[k].name && name == args[k].name)
                arg = &args[k];
        if (!arg) {
            wk_log_message(WK_LOG_ERROR,
                           "wk_build_string_with_args: ArgName [%s] in String with gCode [%s] was not passed as Arg",
                           name.c_str(), code_for_log(code));
            // A placeholder with no argument stays in the output exactly as written.
            if (!out.put(placeholder.data(), placeholder.size()))
                goto too_small;
            continue;
        }
        ++processed;
        const int inserted = insert_argument(out, *arg, utf8, lang);
        if (inserted < 0) {
            wk_log_message(WK_LOG_ERROR, "wk_build_string_with_args: Invalid arg type received for gCode: %s",
                           code_for_log(code));
            out.finish();
            return WK_BAD_PARAMETER;
        }
        if (inserted > 0)
            goto too_small;
    }
    out.finish();
    // A mismatch between arguments given and placeholders filled is logged but still returns
    // WK_OK.
    if (processed != count)
        wk_log_message(WK_LOG_ERROR,
                       "wk_build_string_with_args: Error mismatch Args passed = %d, Args processed = %d for gCode: %s",
                       count, processed, code_for_log(code));
    return WK_OK;

// The buffer keeps everything that fit before the failing insertion.
too_small:
    out.finish();
    wk_log_message(WK_LOG_ERROR, "wk_build_string_with_args: Error pBuf is too small for gCode: %s", code_for_log(code));
    return WK_BAD_PARAMETER;
}

} // namespace

int wk_build_string_from_text(char *out, int outSize, int utf8, int lang, const char *code, const char *text,
                              const WkGuiArg *args, int count)
{
    // A null buffer, or missing args when count is positive, returns before anything is written.
    if (!out || (count > 0 && !args)) {
        wk_log_message(WK_LOG_ERROR, "wk_build_string_with_args: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    // With no room even for a terminator, the buffer is left untouched.
    if (outSize < 1) {
        wk_log_message(WK_LOG_ERROR, "wk_build_string_with_args: Error pBuf is too small for gCode: %s",
                       code_for_log(code));
        return WK_BAD_PARAMETER;
    }
    OutputBuffer buffer(out, outSize);
    // A negative count leaves an empty string in the buffer.
    if (count < 0) {
        buffer.finish();
        wk_log_message(WK_LOG_ERROR, "wk_build_string_with_args: bad parameter");
        return WK_BAD_PARAMETER;
    }
    try {
        // The private copy: the text stays valid and unchanged while it is scanned.
        const std::string copy = text ? text : "";
        return fill(buffer, utf8, lang, code, copy, args, count);
    } catch (const std::bad_alloc &) {
        buffer.finish();
        return WK_OUT_OF_MEMORY;
    }
}

int wk_build_string_with_args(char *out, int outSize, int utf8, int lang, const char *code, const WkGuiArg *args,
                              int count)
{
    // A null code gives an empty text, so the output is "" and any arguments are logged as
    // unprocessed.
    const char *text = code ? wk_get_gui_message(lang, code, utf8) : "";
    return wk_build_string_from_text(out, outSize, utf8, lang, code, text, args, count);
}

// Reads entries of type, name and value, with BYTES adding a length after the pointer. The caller
// must end the list with WK_ARG_END, because reading goes on until that value appears.
int wk_build_string_with_va_list(char *out, int outSize, int utf8, int lang, const char *code, va_list args)
{
    std::vector<WkGuiArg> list;
    try {
        for (;;) {
            const int type = va_arg(args, int);
            if (type == WK_ARG_END)
                break;
            // On an out-of-range type the output is cleared and no further arguments are read.
            if (type < WK_ARG_INT || type > WK_ARG_BYTES) {
                wk_log_message(WK_LOG_ERROR, "wk_build_string_with_va_list: Invalid arg type received for gCode %s",
                               code_for_log(code));
                if (out && outSize > 0)
                    out[0] = '\0';
                return WK_BAD_PARAMETER;
            }
            // The name is read right after the type, for every type.
            WkGuiArg arg{type, va_arg(args, const char *), 0, 0.0, nullptr, 0};
            switch (type) {
            case WK_ARG_INT:
                arg.intValue = va_arg(args, int);
                break;
            case WK_ARG_DOUBLE:
                arg.doubleValue = va_arg(args, double);
                break;
            case WK_ARG_BYTES:
                arg.textValue = va_arg(args, const char *);
                arg.length = va_arg(args, int);
                break;
            default: // WK_ARG_CODE, WK_ARG_STRING
                arg.textValue = va_arg(args, const char *);
                break;
            }
            // Capacity grows five entries at a time.
            if (list.size() == list.capacity())
                list.reserve(list.size() + 5);
            list.push_back(arg);
        }
    } catch (const std::bad_alloc &) {
        if (out && outSize > 0)
            out[0] = '\0';
        return WK_OUT_OF_MEMORY;
    }
    // data() may be null when the list is empty; count is then 0, which wk_build_string_from_text
    // accepts.
    return wk_build_string_with_args(out, outSize, utf8, lang, code, list.data(), static_cast<int>(list.size()));
}

int wk_build_string(char *out, int outSize, int utf8, int lang, const char *code, ...)
{
    va_list args;
    // va_start anchors on code, the last named parameter.
    va_start(args, code);
    const int st = wk_build_string_with_va_list(out, outSize, utf8, lang, code, args);
    va_end(args);
    return st;
}

// An invalid id gives "" after wk_get_gui_global_code logs it. A negative lang means the display
// language, and a bufferSize of zero or less becomes a one-byte buffer, which can only hold "".
std::string wk_gui_format(int id, const std::vector<WkGuiArg> &args, int utf8, int lang, int bufferSize)
{
    const char *code = wk_get_gui_global_code(id);
    if (!code)
        return std::string();
    if (lang < 0)
        lang = wk_gui_get_lang();
    try {
        std::vector<char> buffer(static_cast<size_t>(bufferSize > 0 ? bufferSize : 1));
        // The status is ignored. The buffer starts zeroed and is terminated on every path, so
        // reading it as a string is always bounded.
        wk_build_string_with_args(buffer.data(), static_cast<int>(buffer.size()), utf8, lang, code, args.data(),
                                  static_cast<int>(args.size()));
        // The string ends at the first zero byte, so a BYTES argument holding a zero byte cuts the
        // result there.
        return std::string(buffer.data());
    } catch (const std::bad_alloc &) {
        return std::string();
    }
}
