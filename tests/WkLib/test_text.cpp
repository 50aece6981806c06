#include "wk_alloc.h"
#include "wk_log_capture.h"
#include "wk_status.h"
#include "wk_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct WkFree {
    void operator()(void *p) const { wk_free(p); }
};
using Text = std::unique_ptr<char, WkFree>;
using Text16 = std::unique_ptr<char16_t, WkFree>;

// Converts and hands back the status; the text is owned by the caller.
int convert(const char *input, int from, int to, Text *out)
{
    char *raw = reinterpret_cast<char *>(0x1); // must be overwritten
    int st = wk_utf_convert(input, from, &raw, to);
    out->reset(raw);
    return st;
}

// Runs a test body in another LC_CTYPE locale and puts the old one back.
class CtypeLocale {
public:
    explicit CtypeLocale(const char *name) : m_saved(setlocale(LC_CTYPE, nullptr))
    {
        m_ok = setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CtypeLocale() { setlocale(LC_CTYPE, m_saved.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

} // namespace

// Western and Japanese code pages both ways: the narrow bytes are the code
// page's, and converting back gives the original UTF-8 bytes.
TEST(Text, CodePagesRoundTrip)
{
    struct Case {
        const char *utf8;
        int codePage;
        const char *narrow;
    } cases[] = {
        {"H\xC3\xB4te", 1252, "H\xF4te"},
        {"d\xC3\xA9j\xC3\xA0 vu", 1252, "d\xE9j\xE0 vu"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 932, "\x93\xFA\x96\x7B\x8C\xEA"},
        {"plain", 1252, "plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        Text narrow, back;
        EXPECT_EQ(convert(c.utf8, WK_CP_UTF8, c.codePage, &narrow), WK_OK);
        ASSERT_TRUE(narrow);
        EXPECT_STREQ(narrow.get(), c.narrow);
        EXPECT_EQ(convert(narrow.get(), c.codePage, WK_CP_UTF8, &back), WK_OK);
        ASSERT_TRUE(back);
        EXPECT_STREQ(back.get(), c.utf8);
    }
}

// A character the narrow code page lacks becomes '?', as the dialogs always showed it.
TEST(Text, UnmappableCharactersBecomeQuestionMarks)
{
    Text narrow;
    EXPECT_EQ(convert("A\xE6\x97\xA5" "B\xF0\x9F\x98\x80" "C", WK_CP_UTF8, 1252, &narrow), WK_OK);
    EXPECT_STREQ(narrow.get(), "A?B?C");
}

TEST(Text, NarrowCodePageIsTheLocaleCodeset)
{
    EXPECT_STREQ(wk_narrow_codeset(), "UTF-8");
    {
        CtypeLocale plain("C");
        ASSERT_TRUE(plain.ok());
        // ASCII cannot hold the catalogue's texts: UTF-8 stands in for it.
        EXPECT_STREQ(wk_narrow_codeset(), "UTF-8");
        Text narrow;
        EXPECT_EQ(convert("H\xC3\xB4te", WK_CP_UTF8, WK_CP_ANSI, &narrow), WK_OK);
        EXPECT_STREQ(narrow.get(), "H\xC3\xB4te");
    }
    const char *japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
    char *out = nullptr;
    EXPECT_EQ(wk_utf8_to_ansi(japanese, &out), WK_OK);
    Text ansi(out);
    EXPECT_STREQ(ansi.get(), japanese);
    EXPECT_EQ(wk_ansi_to_utf8(ansi.get(), &out), WK_OK);
    Text utf8(out);
    EXPECT_STREQ(utf8.get(), japanese);
}

TEST(Text, NullEmptyAndMissingOutput)
{
    Text out;
    EXPECT_EQ(convert(nullptr, WK_CP_UTF8, WK_CP_ANSI, &out), WK_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(convert("", WK_CP_UTF8, WK_CP_ANSI, &out), WK_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out.get(), "");

    WkLogCapture log;
    EXPECT_EQ(wk_utf_convert("x", WK_CP_UTF8, nullptr, WK_CP_ANSI), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_utf_convert: NULL output pointer"), 1) << log.dump();
    EXPECT_EQ(wk_utf8_to_utf16("x", nullptr), WK_BAD_PARAMETER);

    char16_t *wide = reinterpret_cast<char16_t *>(0x1);
    EXPECT_EQ(wk_utf8_to_utf16(nullptr, &wide), WK_OK);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(wk_utf8_to_utf16("", &wide), WK_OK);
    Text16 empty(wide);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty.get()[0], u'\0');
}

// Bytes that are not UTF-8 are logged and give an allocated empty text.
TEST(Text, InvalidInputGivesAnEmptyText)
{
    const char *bad[] = {
        "\xC3\x28",             // a lead byte without its continuation
        "abc\xE6\x97",          // cut off at the end
        "\xC0\xAF",             // overlong '/'
        "\xED\xA0\x80",         // an encoded surrogate
        "ok\xFF",               // never valid
    };
    for (const char *input : bad) {
        SCOPED_TRACE(input);
        WkLogCapture log;
        Text out;
        EXPECT_EQ(convert(input, WK_CP_UTF8, WK_CP_ANSI, &out), WK_BAD_PARAMETER);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out.get(), "");
        EXPECT_EQ(log.count("converting from CP 65001 to UTF-16"), 1) << log.dump();

        char16_t *wide = nullptr;
        EXPECT_EQ(wk_utf8_to_utf16(input, &wide), WK_BAD_PARAMETER);
        Text16 owned(wide);
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(owned.get()[0], u'\0');
        EXPECT_EQ(log.count("converting from UTF-8 to UTF-16"), 1) << log.dump();
    }
}

TEST(Text, UnknownCodePageIsAnError)
{
    WkLogCapture log;
    Text out;
    EXPECT_EQ(convert("abc", 12345, WK_CP_UTF8, &out), WK_BAD_PARAMETER);
    EXPECT_STREQ(out.get(), "");
    EXPECT_EQ(convert("abc", WK_CP_UTF8, 12345, &out), WK_BAD_PARAMETER);
    EXPECT_STREQ(out.get(), "");
    EXPECT_EQ(log.count("getting size needed to convert from CP 12345 to UTF-16"), 1) << log.dump();
    EXPECT_EQ(log.count("getting size needed to convert to CP 12345"), 1) << log.dump();
}

TEST(Text, Utf16HasTerminatorAndSurrogatePairs)
{
    char16_t *wide = nullptr;
    ASSERT_EQ(wk_utf8_to_utf16("H\xC3\xB4te \xF0\x9D\x84\x9E", &wide), WK_OK);
    Text16 owned(wide);
    EXPECT_EQ(std::u16string(owned.get()), u"H\u00F4te \U0001D11E");
    EXPECT_EQ(std::u16string(owned.get()).size(), 7u);
}

TEST(Text, LongTextsConvertWhole)
{
    std::string input;
    for (int i = 0; i < 5000; ++i)
        input += "\xC3\xA9t\xC3\xA9 ";
    Text narrow, back;
    ASSERT_EQ(convert(input.c_str(), WK_CP_UTF8, 1252, &narrow), WK_OK);
    EXPECT_EQ(std::strlen(narrow.get()), 5000u * 4);
    ASSERT_EQ(convert(narrow.get(), 1252, WK_CP_UTF8, &back), WK_OK);
    EXPECT_EQ(back.get(), input);
}

TEST(Text, SystemErrorTexts)
{
    char out[200];
    wk_format_system_error(ENOENT, out);
    EXPECT_STREQ(out, "No such file or directory");
    wk_format_system_error(99999, out);
    EXPECT_NE(std::strstr(out, "99999"), nullptr) << out;
    EXPECT_LT(std::strlen(out), 200u);
}

TEST(Text, XmlUnsafeCharacters)
{
    for (char c : std::string("?<>\"',&;"))
        EXPECT_TRUE(wk_is_xml_unsafe_char(c)) << c;
    for (char c : std::string("aZ09 -_./:=()[]!#%*+@\\\t"))
        EXPECT_FALSE(wk_is_xml_unsafe_char(c)) << c;
    EXPECT_FALSE(wk_is_xml_unsafe_char('\xC3'));

    struct Case {
        const char *text;
        bool safe;
    } cases[] = {
        {"operator;1", false}, {"host,example", false}, {"a&b", false},   {"<b>", false},
        {"it's", false},       {"why?", false},         {"H\xC3\xB4te de Paris", true},
        {"", true},            {nullptr, true},         {"server-01.example.com", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wk_is_xml_safe_text(c.text), c.safe) << (c.text ? c.text : "(null)");
}

// Letter case is ignored in every alphabet whatever the process locale: under
// LC_CTYPE "C" the C library's own towlower() folds nothing but ASCII.
TEST(Text, CompareIgnoringCaseInAnyLocale)
{
    struct Case {
        const char *a;
        const char *b;
        int sign;
    } cases[] = {
        {"ÉTÉ NUIT", "été nuit", 0},
        {"ÀÂÇÈÊËÎÏÔÙÛÜŒŸ", "àâçèêëîïôùûüœÿ", 0},
        {"ẞ", "ß", 0},
        {"ΣΟΦΊΑ ΟΔΟΣ", "σοφία οδος", 0},
        {"οδός", "ΟΔΌΣ", 0}, // final sigma
        {"ПРИВЕТ Ёж", "привет ёж", 0},
        {"Cam2 (Hall)", "cAM2 (hALL)", 0},
        {"", "", 0},
        {"", "a", -1},
        {"abc", "ab", 1},
        {"a", "B", -1},
        {"_", "a", -1},     // ordered as lower case, as before
        {"é", "F", 1},      // by code point of the folded letters
        {"Zèbre", "zebre", 1},
        {"STRASSE", "straße", -1}, // no folding into two letters
        // From the first invalid byte on, bytes as they are, after every letter.
        {"abc\xFF", "ABC\xFF", 0},
        {"x\xFFY", "X\xFFy", -1},
        {"\xC3", "\xC3", 0},
        {"\xC3", "é", 1},
        {"\xC0\xAF", "/", 1},          // an overlong form is not a character
        {"\xED\xA0\x80", "\xED\xA0\x80", 0}, // nor is a surrogate
        {"\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF", 1},
    };
    for (const char *locale : {"C", "C.UTF-8"}) {
        CtypeLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << locale;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.a + " / " + c.b);
            const int forward = wk_utf8_compare_nocase(c.a, strlen(c.a), c.b, strlen(c.b));
            const int backward = wk_utf8_compare_nocase(std::string(c.b), std::string(c.a));
            EXPECT_EQ((forward > 0) - (forward < 0), c.sign);
            EXPECT_EQ((backward > 0) - (backward < 0), -c.sign);
        }
    }
    EXPECT_EQ(wk_utf8_compare_nocase(nullptr, 5, "", 0), 0);
}

// The order is one that sorting can rely on, also with texts that are not
// valid UTF-8 (names from the AMS): antisymmetric and transitive.
TEST(Text, CompareIgnoringCaseIsAConsistentOrder)
{
    const std::vector<std::string> texts = {"Ω",     "ω",   "\xCE\xFF", "\xCE", "é",   "É",  "e",
                                            "\xC3",  "f",   "ß",        "SS",   "",    "a\xFF", "A\xFF",
                                            "a\xFE", "Σ",   "ς",        "σ",    "z",   "\xFF"};
    const auto cmp = [](const std::string &x, const std::string &y) {
        const int c = wk_utf8_compare_nocase(x, y);
        return (c > 0) - (c < 0);
    };
    for (const auto &x : texts)
        for (const auto &y : texts) {
            ASSERT_EQ(cmp(x, y), -cmp(y, x)) << x << " / " << y;
            for (const auto &z : texts) {
                if (cmp(x, y) <= 0 && cmp(y, z) <= 0) {
                    ASSERT_LE(cmp(x, z), 0) << x << " / " << y << " / " << z;
                }
            }
        }
}
