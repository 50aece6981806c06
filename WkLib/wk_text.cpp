#include "wk_text.h"

#include "wk_alloc.h"
#include "wk_log.h"
#include "wk_status.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The UTF-16 of char16_t on this machine.
constexpr const char *kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Owns one iconv conversion descriptor.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Converts the whole input. With replaceUnmappable, a UTF-16 input character
// that the output encoding cannot hold becomes '?' (as the narrow code page
// conversion of the dialogs always did) instead of an error; input that is
// not valid in its own encoding is always an error. Returns 0 or the errno
// of the failed step (EILSEQ invalid input, EINVAL truncated input).
int convert_all(iconv_t cd, const char *in, size_t inLength, std::string *out,
                bool replaceUnmappable)
{
    out->clear();
    char *src = const_cast<char *>(in);
    size_t srcLeft = inLength;
    bool flushing = false;
    char buffer[4096];
    for (;;) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft)
                                  : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const int error = r == static_cast<size_t>(-1) ? errno : 0;
        out->append(buffer, static_cast<size_t>(dst - buffer));
        if (error == E2BIG)
            continue;
        if (error == EILSEQ && replaceUnmappable && !flushing && srcLeft >= 2) {
            // Skip one UTF-16 character (a surrogate pair counts as one).
            char16_t unit;
            memcpy(&unit, src, 2);
            const size_t skip = (unit >= 0xD800 && unit <= 0xDBFF && srcLeft >= 4) ? 4 : 2;
            src += skip;
            srcLeft -= skip;
            char16_t question = u'?';
            char *q = reinterpret_cast<char *>(&question);
            size_t qLeft = sizeof question;
            dst = buffer;
            dstLeft = sizeof buffer;
            if (iconv(cd, &q, &qLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
                return errno;
            out->append(buffer, static_cast<size_t>(dst - buffer));
            continue;
        }
        if (error)
            return error;
        if (flushing)
            return 0;
        flushing = true; // all input taken; write out any pending shift state
    }
}

const char *codeset_of(int codePage, char *buffer, size_t size)
{
    if (codePage == WK_CP_ANSI)
        return wk_narrow_codeset();
    if (codePage == WK_CP_UTF8)
        return "UTF-8";
    snprintf(buffer, size, "CP%d", codePage);
    return buffer;
}

// An allocated empty text: 1 (the conversion failed) or 2 when even that fails.
int empty_text(char **output, int status)
{
    *output = static_cast<char *>(wk_calloc(1));
    return *output ? status : WK_OUT_OF_MEMORY;
}

int empty_text16(char16_t **output, int status)
{
    *output = static_cast<char16_t *>(wk_calloc(sizeof(char16_t)));
    return *output ? status : WK_OUT_OF_MEMORY;
}

bool too_long(size_t length)
{
    return length >= 0x7fffffff / 2;
}

} // namespace

const char *wk_narrow_codeset(void)
{
    thread_local char name[64];
    const char *codeset = nl_langinfo(CODESET);
    // The "C" locale is plain ASCII, which cannot hold the catalogue's texts.
    if (!codeset || !*codeset || strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        strcmp(codeset, "ASCII") == 0 || strcmp(codeset, "US-ASCII") == 0)
        codeset = "UTF-8";
    snprintf(name, sizeof name, "%s", codeset);
    return name;
}

int wk_utf_convert(const char *input, int inputCodePage, char **output, int outputCodePage)
{
    if (!output) {
        WK_LOG_ERROR_AT("wk_utf_convert: NULL output pointer");
        return WK_BAD_PARAMETER;
    }
    *output = nullptr;
    if (!input)
        return WK_OK;
    const size_t inLength = strlen(input);
    if (inLength == 0)
        return empty_text(output, WK_OK);
    if (too_long(inLength))
        return empty_text(output, WK_OUT_OF_MEMORY);

    char inName[24], outName[24];
    const char *from = codeset_of(inputCodePage, inName, sizeof inName);
    const char *to = codeset_of(outputCodePage, outName, sizeof outName);
    std::string utf16, result;
    try {
        Converter toUtf16(kUtf16, from);
        if (!toUtf16.ok()) {
            WK_LOG_ERROR_AT("Error %d getting size needed to convert from CP %d to UTF-16", errno,
                            inputCodePage);
            return empty_text(output, WK_BAD_PARAMETER);
        }
        int error = convert_all(toUtf16.get(), input, inLength, &utf16, false);
        if (error) {
            WK_LOG_ERROR_AT("Error %d converting from CP %d to UTF-16", error, inputCodePage);
            return empty_text(output, WK_BAD_PARAMETER);
        }
        Converter fromUtf16(to, kUtf16);
        if (!fromUtf16.ok()) {
            WK_LOG_ERROR_AT("Error %d getting size needed to convert to CP %d", errno,
                            outputCodePage);
            return empty_text(output, WK_BAD_PARAMETER);
        }
        error = convert_all(fromUtf16.get(), utf16.data(), utf16.size(), &result, true);
        if (error) {
            WK_LOG_ERROR_AT("Error %d converting UTF-16 to CP %d", error, outputCodePage);
            return empty_text(output, WK_BAD_PARAMETER);
        }
    } catch (const std::bad_alloc &) {
        WK_LOG_ERROR_AT(": out of memory. Size requested = %d", static_cast<int>(inLength * 4));
        return empty_text(output, WK_OUT_OF_MEMORY);
    }
    if (too_long(result.size()))
        return empty_text(output, WK_OUT_OF_MEMORY);
    char *text = static_cast<char *>(wk_malloc(static_cast<int>(result.size() + 1)));
    if (!text)
        return WK_OUT_OF_MEMORY;
    memcpy(text, result.data(), result.size());
    text[result.size()] = '\0';
    *output = text;
    return WK_OK;
}

int wk_utf8_to_ansi(const char *input, char **output)
{
    return wk_utf_convert(input, WK_CP_UTF8, output, WK_CP_ANSI);
}

int wk_ansi_to_utf8(const char *input, char **output)
{
    return wk_utf_convert(input, WK_CP_ANSI, output, WK_CP_UTF8);
}

int wk_utf8_to_utf16(const char *input, char16_t **output)
{
    if (!output) {
        WK_LOG_ERROR_AT("wk_utf8_to_utf16: NULL output pointer");
        return WK_BAD_PARAMETER;
    }
    *output = nullptr;
    if (!input)
        return WK_OK;
    const size_t inLength = strlen(input);
    if (inLength == 0)
        return empty_text16(output, WK_OK);
    if (too_long(inLength))
        return empty_text16(output, WK_OUT_OF_MEMORY);
    std::string utf16;
    try {
        Converter toUtf16(kUtf16, "UTF-8");
        if (!toUtf16.ok()) {
            WK_LOG_ERROR_AT("Error %d getting size needed to convert from UTF-8 to UTF-16", errno);
            return empty_text16(output, WK_BAD_PARAMETER);
        }
        int error = convert_all(toUtf16.get(), input, inLength, &utf16, false);
        if (error) {
            WK_LOG_ERROR_AT("Error %d converting from UTF-8 to UTF-16", error);
            return empty_text16(output, WK_BAD_PARAMETER);
        }
    } catch (const std::bad_alloc &) {
        WK_LOG_ERROR_AT(": out of memory. Size requested = %d", static_cast<int>(inLength * 2));
        return empty_text16(output, WK_OUT_OF_MEMORY);
    }
    const size_t units = utf16.size() / 2;
    auto *text = static_cast<char16_t *>(wk_malloc(static_cast<int>((units + 1) * sizeof(char16_t))));
    if (!text)
        return WK_OUT_OF_MEMORY;
    memcpy(text, utf16.data(), units * sizeof(char16_t));
    text[units] = u'\0';
    *output = text;
    return WK_OK;
}

namespace {

// strerror_r comes in two shapes (GNU returns the text, POSIX fills the buffer).
[[maybe_unused]] const char *strerror_text(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char *strerror_text(const char *result, const char *)
{
    return result;
}

// Copies at most maxBytes of a UTF-8 text without cutting a character in two.
void copy_cut(char *output, const char *text, size_t maxBytes)
{
    size_t length = strlen(text);
    if (length > maxBytes) {
        length = maxBytes;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    memcpy(output, text, length);
    output[length] = '\0';
}

} // namespace

void wk_format_system_error(int errorNumber, char *output)
{
    if (!output) {
        WK_LOG_ERROR_AT("wk_format_system_error: NULL parameter");
        return;
    }
    char buffer[256];
    buffer[0] = '\0';
    const char *text = strerror_text(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    char fallback[64];
    if (!text || !*text) {
        snprintf(fallback, sizeof fallback, "Unknown error %d", errorNumber);
        text = fallback;
    }
    char *utf8 = nullptr;
    if (wk_ansi_to_utf8(text, &utf8) == WK_OK && utf8 && *utf8) {
        copy_cut(output, utf8, 199);
    } else {
        snprintf(fallback, sizeof fallback, "Unknown error %d", errorNumber);
        copy_cut(output, fallback, 199);
    }
    wk_free(utf8);
}

bool wk_is_xml_unsafe_char(char c)
{
    switch (c) {
    case '?':
    case '<':
    case '>':
    case '"':
    case '\'':
    case ',':
    case '&':
    case ';':
        return true;
    default:
        return false;
    }
}

bool wk_is_xml_safe_text(const char *text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (wk_is_xml_unsafe_char(*text))
            return false;
    return true;
}

namespace {

// Characters of a text as compared without regard to case: folded code
// points, then (from the first invalid byte on) raw bytes, which rank after
// every code point.
constexpr uint32_t kRawByte = 0x110000;

// Decodes the UTF-8 sequence at text[pos]: its code point, and pos moved past
// it. False for anything but the shortest form of a code point up to U+10FFFF
// that is not a surrogate.
bool decode_utf8(const unsigned char *text, size_t length, size_t &pos, uint32_t &cp)
{
    const unsigned char c = text[pos];
    size_t extra;
    uint32_t minimum;
    if (c < 0x80) {
        cp = c;
        ++pos;
        return true;
    } else if (c >= 0xC2 && c <= 0xDF) {
        cp = c & 0x1F;
        extra = 1;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        cp = c & 0x0F;
        extra = 2;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        cp = c & 0x07;
        extra = 3;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (length - pos <= extra)
        return false;
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char next = text[pos + i];
        if ((next & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    pos += extra + 1;
    return true;
}

// The Unicode case tables of the C library, in a locale object of their own:
// the process locale (LC_CTYPE "C" folds nothing but ASCII) has no say.
locale_t folding_locale()
{
    static const locale_t locale = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
                return l;
        wk_log_message(WK_LOG_WARNING,
                       "No UTF-8 locale for case folding: only Latin, Greek and Cyrillic letters fold");
        return static_cast<locale_t>(0);
    }();
    return locale;
}

// Without the C library's tables: the letters of the Latin-1, Greek and
// Cyrillic blocks and the few others the French texts need.
uint32_t fold_without_locale(uint32_t cp)
{
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
        (cp >= 0x410 && cp <= 0x42F))
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    switch (cp) {
    case 0x152: // OE ligature
        return 0x153;
    case 0x178: // Y with diaeresis
        return 0xFF;
    case 0x3C2: // final sigma
        return 0x3C3;
    case 0x1E9E: // capital sharp s
        return 0xDF;
    default:
        return cp;
    }
}

uint32_t fold(uint32_t cp)
{
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
    const locale_t locale = folding_locale();
    if (!locale)
        return fold_without_locale(cp);
    const wint_t upper = towupper_l(static_cast<wint_t>(cp), locale);
    return static_cast<uint32_t>(towlower_l(upper, locale));
}

// The next compared character of a text; once a text has shown an invalid
// byte, its remaining bytes are taken one by one as they are.
uint32_t next_unit(const unsigned char *text, size_t length, size_t &pos, bool &raw)
{
    uint32_t cp;
    if (!raw && decode_utf8(text, length, pos, cp))
        return fold(cp);
    raw = true;
    return kRawByte + text[pos++];
}

} // namespace

int wk_utf8_compare_nocase(const char *a, size_t aLength, const char *b, size_t bLength)
{
    const auto *ua = reinterpret_cast<const unsigned char *>(a ? a : "");
    const auto *ub = reinterpret_cast<const unsigned char *>(b ? b : "");
    if (!a)
        aLength = 0;
    if (!b)
        bLength = 0;
    size_t i = 0;
    size_t j = 0;
    bool rawA = false;
    bool rawB = false;
    while (i < aLength && j < bLength) {
        const uint32_t ca = next_unit(ua, aLength, i, rawA);
        const uint32_t cb = next_unit(ub, bLength, j, rawB);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return (i < aLength) - (j < bLength);
}

int wk_utf8_compare_nocase(const std::string &a, const std::string &b)
{
    return wk_utf8_compare_nocase(a.data(), a.size(), b.data(), b.size());
}
