// Filling catalogue placeholders: every rule of the scan, the argument types,
// the buffer limits and the argument-list forms.
#include "wk_gui.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One row per rule: the text, its arguments, the buffer size, the expected output and status, and
// the expected log fragment.
struct PlaceholderCase {
    const char *title;
    const char *text;
    std::vector<WkGuiArg> args;
    int bufferSize;
    const char *expected;
    int status;
    const char *logged; // a fragment of the expected ERROR line, or "" for none
};

// The NUL at index 2 checks that byte arguments are not cut at a zero byte.
const char kBytes[] = {'a', 'b', '\0', 'c', 'd'};

// Each row is built in English with gCode "TEST", which the expected log lines quote. "Hello
// world" in 6 bytes gives the five characters "Hello" plus the terminator and WK_BAD_PARAMETER,
// while "abc" in 4 bytes fits exactly.
const PlaceholderCase kCases[] = {
    {"plain text is copied", "Plain text.", {}, 64, "Plain text.", WK_OK, ""},
    {"two percent signs give one", "100%% sure %%", {}, 64, "100% sure %", WK_OK, ""},
    {"a lone percent keeps the rest", "at 50% done", {}, 64, "at 50% done", WK_OK, ""},
    {"a text ending in a percent", "ends with %", {}, 64, "ends with %", WK_OK, ""},
    {"a lone percent after a placeholder", "%a% and 5% more", {wk_arg_int("a", 1)}, 64, "1 and 5% more", WK_OK, ""},
    {"string argument", "Hello %who%!", {wk_arg_string("who", "Anne")}, 64, "Hello Anne!", WK_OK, ""},
    {"int argument", "[%n%]", {wk_arg_int("n", -42)}, 64, "[-42]", WK_OK, ""},
    {"double argument", "%x%", {wk_arg_double("x", 2.5)}, 64, "2.500000", WK_OK, ""},
    {"byte argument copies the given length", "<%b%>", {wk_arg_bytes("b", "abcdef", 3)}, 64, "<abc>", WK_OK, ""},
    {"code argument inserts that message", "(%c%)", {wk_arg_code("c", "IZOGU0080")}, 64, "(Not connected)", WK_OK,
     ""},
    {"code argument in upper-case hex", "%c%", {wk_arg_code("c", "IZOGU02A6")}, 64,
     "The server display name must be unique", WK_OK, ""},
    {"null string value inserts nothing", "[%s%]", {wk_arg_string("s", nullptr)}, 64, "[]", WK_OK, ""},
    {"the first argument of a name wins", "%a%",
     {wk_arg_string("a", "first"), wk_arg_string("a", "second")}, 64, "first", WK_OK,
     "Error mismatch Args passed = 2, Args processed = 1 for gCode: TEST"},
    {"names are case sensitive", "%Name%", {wk_arg_string("name", "x")}, 64, "%Name%", WK_OK,
     "ArgName [Name] in String with gCode [TEST] was not passed as Arg"},
    {"a missing argument stays as written", "Dear %user%,", {}, 64, "Dear %user%,", WK_OK,
     "ArgName [user] in String with gCode [TEST] was not passed as Arg"},
    {"an unused argument is reported, the text is right", "Fixed", {wk_arg_int("unused", 1)}, 64, "Fixed", WK_OK,
     "Error mismatch Args passed = 1, Args processed = 0 for gCode: TEST"},
    {"one argument used twice counts twice", "%a%-%a%", {wk_arg_int("a", 7)}, 64, "7-7", WK_OK,
     "Error mismatch Args passed = 1, Args processed = 2 for gCode: TEST"},
    {"gCode includes another message", "Status: %gCode:IZOGU0080%.", {}, 64, "Status: Not connected.", WK_OK, ""},
    {"gCode in any case", "%GCODE:IZOGU0080%", {}, 64, "Not connected", WK_OK, ""},
    {"gCode of an unknown code inserts nothing", "[%gCode:IZOGU0005%]", {}, 64, "[]", WK_OK, ""},
    {"another name before a colon is kept", "a %time:12% b", {}, 64, "a %time:12% b", WK_OK,
     "Invalid syntax [%time:12%] in string with gCode = TEST"},
    {"plain text cut at the buffer", "Hello world", {}, 6, "Hello", WK_BAD_PARAMETER,
     "Error pBuf is too small for gCode: TEST"},
    {"a one-byte buffer holds only the terminator", "Hello", {}, 1, "", WK_BAD_PARAMETER,
     "Error pBuf is too small for gCode: TEST"},
    {"an argument cut at the buffer", "ab%s%", {wk_arg_string("s", "cdefgh")}, 5, "abcd", WK_BAD_PARAMETER,
     "Error pBuf is too small for gCode: TEST"},
    {"an included message cut at the buffer", "%gCode:IZOGU0080%", {}, 4, "Not", WK_BAD_PARAMETER,
     "Error pBuf is too small for gCode: TEST"},
    {"the exact size fits", "abc", {}, 4, "abc", WK_OK, ""},
    {"a bad argument type stops the build", "x%a%y", {{9, "a", 0, 0.0, nullptr, 0}}, 64, "x", WK_BAD_PARAMETER,
     "Invalid arg type received for gCode: TEST"},
};

// Shown by GoogleTest for a failing case instead of the record's bytes.
void PrintTo(const PlaceholderCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

// An empty fixture, used only to give the rows to TEST_P.
class CatalogueFill : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(CatalogueFill, FillsAsSpecified)
{
    const PlaceholderCase &c = GetParam();
    WkLogCapture log;
    // The buffer is pre-filled with '#', so bytes the build did not write show up in the
    // comparison.
    std::vector<char> out(static_cast<size_t>(c.bufferSize), '#');
    int st = wk_build_string_from_text(out.data(), c.bufferSize, 1, WK_LANG_EN_US, "TEST", c.text, c.args.data(),
                                       static_cast<int>(c.args.size()));
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(std::string(out.data()), c.expected);
    // An empty fragment means the capture must hold no lines at all.
    if (*c.logged)
        EXPECT_TRUE(log.contains(c.logged)) << log.dump();
    else
        EXPECT_TRUE(log.lines().empty()) << log.dump();
}

// GoogleTest names must be alphanumeric, so each non-alphanumeric character is dropped and
// capitalizes the next letter. "two percent signs give one" becomes "TwoPercentSignsGiveOne".
// Titles must stay distinct after this.
INSTANTIATE_TEST_SUITE_P(Rules, CatalogueFill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlaceholderCase> &info) {
                             // The title in camel case: "a lone percent" -> "ALonePercent".
                             std::string name;
                             bool upper = true;
                             for (const char *p = info.param.title; *p; ++p) {
                                 if (!isalnum(static_cast<unsigned char>(*p))) {
                                     upper = true;
                                     continue;
                                 }
                                 // Letters not at a word start keep their case, so "gCode" becomes
                                 // "GCode".
                                 name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(*p))) : *p;
                                 upper = false;
                             }
                             return name;
                         });

TEST(CatalogueFill, BytesAreCopiedAsTheyAre)
{
    char out[16];
    WkGuiArg arg = wk_arg_bytes("b", kBytes, 5);
    ASSERT_EQ(wk_build_string_from_text(out, sizeof out, 1, 0, "TEST", "[%b%]", &arg, 1), WK_OK);
    // Seven bytes are compared with an explicit length because the output holds a NUL at index 3.
    EXPECT_EQ(std::string(out, 7), std::string("[ab\0cd]", 7));
}

TEST(CatalogueFill, BadCallsAreRefusedWithoutWriting)
{
    WkLogCapture log;
    char out[8] = "keep";
    EXPECT_EQ(wk_build_string_from_text(nullptr, 8, 1, 0, "TEST", "x", nullptr, 0), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_build_string_from_text(out, 0, 1, 0, "TEST", "x", nullptr, 0), WK_BAD_PARAMETER);
    // The null-buffer and zero-size calls are refused and leave out unchanged.
    EXPECT_STREQ(out, "keep");
    // A null argument array with a count of 2 is refused.
    EXPECT_EQ(wk_build_string_from_text(out, 8, 1, 0, "TEST", "%a%", nullptr, 2), WK_BAD_PARAMETER);
    // A null gCode and text give WK_OK with an empty output; the NULL parameter report comes from
    // at least one of these calls.
    EXPECT_EQ(wk_build_string_from_text(out, 8, 1, 0, nullptr, nullptr, nullptr, 0), WK_OK);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(log.contains("wk_build_string_with_args: NULL parameter"));
}

// Sizes that an attacker or a broken caller may choose: nothing overflows.
TEST(CatalogueFill, HugeNamesAndArgumentCountsStaySafe)
{
    WkLogCapture log;
    const std::string longName(2048, 'n');
    const std::string text = "<%" + longName + "%>";
    char out[64];
    EXPECT_EQ(wk_build_string_from_text(out, sizeof out, 1, 0, "TEST", text.c_str(), nullptr, 0), WK_BAD_PARAMETER);
    // With no argument of that name, the 2048-character placeholder is kept as written and cut to
    // 63 characters plus the terminator.
    EXPECT_EQ(std::string(out), text.substr(0, 63));

    std::vector<char> big(4096);
    WkGuiArg named = wk_arg_string(longName.c_str(), "value");
    // With a matching argument, the long name is still found and replaced.
    EXPECT_EQ(wk_build_string_from_text(big.data(), 4096, 1, 0, "TEST", text.c_str(), &named, 1), WK_OK);
    EXPECT_STREQ(big.data(), "<value>");

    std::vector<std::string> names;
    std::vector<WkGuiArg> many;
    // Only the last of the 20000 arguments is used, so the mismatch report counts 20000 passed and
    // 1 processed.
    for (int i = 0; i < 20000; ++i)
        names.push_back("a" + std::to_string(i));
    for (const auto &n : names)
        many.push_back(wk_arg_int(n.c_str(), 1));
    EXPECT_EQ(wk_build_string_from_text(out, sizeof out, 1, 0, "TEST", "%a19999%", many.data(),
                                        static_cast<int>(many.size())),
              WK_OK);
    EXPECT_STREQ(out, "1");
    EXPECT_TRUE(log.contains("Args passed = 20000, Args processed = 1"));

    // A large double fills its field without overflowing the number buffer.
    WkGuiArg huge = wk_arg_double("d", 1e308);
    EXPECT_EQ(wk_build_string_from_text(big.data(), 4096, 1, 0, "TEST", "%d%", &huge, 1), WK_OK);
    // 1e308 is printed with six decimals: 309 integer digits, the point and 6 digits make 316
    // characters.
    EXPECT_EQ(strlen(big.data()), 316u);
}

// The message that includes another one by code, in both display languages.
TEST(CatalogueBuild, IncludesAnotherMessageInTheSameLanguage)
{
    char out[1024];
    // IZOGU02ff is id 714 in the id map. Its text includes another message in the same language;
    // the code is given in lower case here and in upper case below.
    ASSERT_EQ(wk_build_string(out, sizeof out, 1, WK_LANG_EN_US, "IZOGU02ff", WK_ARG_STRING, "displayName", "Cam 1",
                              WK_ARG_END),
              WK_OK);
    EXPECT_STREQ(out, "IZO server display name Cam 1 is already in use.\nThe server display name must be unique");
    ASSERT_EQ(wk_build_string(out, sizeof out, 1, WK_LANG_FR_FR, "IZOGU02FF", WK_ARG_STRING, "displayName", "Cam 1",
                              WK_ARG_END),
              WK_OK);
    EXPECT_STREQ(out, "Le nom d'affichage de serveur IZO Cam 1 est déjà utilisé.\n"
                      "Le nom d'affichage du serveur doit être unique");
}

TEST(CatalogueBuild, VariableArgumentsOfEveryType)
{
    WkLogCapture log;
    char out[256];
    const char *code = wk_get_gui_global_code(WK_MSG_RULE_HOURS_TEXT);
    // Each variadic argument is a type, a name and a value, with a length after the bytes value;
    // WK_ARG_END closes the list. Length 8 keeps "10:00:00" and drops "xx".
    ASSERT_EQ(wk_build_string(out, sizeof out, 1, WK_LANG_EN_US, code, WK_ARG_INT, "days", 2, WK_ARG_INT,
                              "hours", 5, WK_ARG_STRING, "startDate", "01/02/24", WK_ARG_BYTES, "startTime",
                              "10:00:00xx", 8, WK_ARG_CODE, "endDate", "IZOGU0080", WK_ARG_DOUBLE, "endTime", 0.5,
                              WK_ARG_END),
              WK_OK)
        << log.dump();
    EXPECT_STREQ(out, "2 Days 5 Hours (Starts 01/02/24 at 10:00:00, Ends Not connected at 0.500000)");
    // All six arguments are used, so no mismatch line is logged.
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}

TEST(CatalogueBuild, AnUnknownTypeInTheListEmptiesTheOutput)
{
    WkLogCapture log;
    char out[64] = "old";
    // 5 is no argument type, so the whole output is emptied rather than left partly built.
    EXPECT_EQ(wk_build_string(out, sizeof out, 1, WK_LANG_EN_US, "IZOGU0080", WK_ARG_INT, "a", 1, 5, "b", WK_ARG_END),
              WK_BAD_PARAMETER);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(log.contains("wk_build_string_with_va_list: Invalid arg type received for gCode IZOGU0080"));
}

TEST(CatalogueBuild, FormatConvenience)
{
    // The arguments are the message id, the argument list, the flag and the language, with an
    // optional buffer size after them.
    EXPECT_EQ(wk_gui_format(WK_MSG_CONNECTING_TO, {wk_arg_string("hostName", "ams1")}, 1, WK_LANG_EN_US),
              "Connecting to ams1...");
    EXPECT_EQ(wk_gui_format(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", "Erreur")}, 1, WK_LANG_FR_FR),
              "Veltria Tarnwick - Erreur");
    WkLogCapture log;
    // Too small a buffer returns what fits.
    EXPECT_EQ(wk_gui_format(WK_MSG_NOT_CONNECTED, {}, 1, WK_LANG_EN_US, 4), "Not");
    EXPECT_TRUE(log.contains("Error pBuf is too small for gCode: IZOGU0080"));
    EXPECT_EQ(wk_gui_format(WK_GUI_MESSAGE_COUNT), "");
    // The report prints the id it was given, so this line expects WK_GUI_MESSAGE_COUNT to be 2080.
    EXPECT_TRUE(log.contains("Called with an Invalig WK_GuiMessage: 2080"));
}

} // namespace
