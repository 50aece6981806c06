// The pieces of tarnwick-cli that need no AMS: schedule ranges and their
// grid, dates, the command line, the console's settings file and CSV.
#include "CliCore.h"
#include "CliSchedule.h"
#include "CliSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Returns each parsed range as its ToString text, so the expected values read like "Monday 09:00
// to 16:59", in the order CliParseScheduleRanges gives them.
std::vector<std::string> Ranges(const std::vector<std::string> &words)
{
    std::vector<std::string> texts;
    for (const CWKTimeOfDayRange &r : CliParseScheduleRanges(words))
        texts.push_back(r.ToString());
    return texts;
}

struct RangeCase {
    // Separate command-line words; a single word may still hold several groups of days and times
    // separated by spaces.
    std::vector<std::string> words;
    std::vector<std::string> expected;
};

// Prints the words in brackets, so a failing parameter shows its input and not raw bytes.
void PrintTo(const RangeCase &c, std::ostream *os)
{
    for (const std::string &w : c.words)
        *os << "[" << w << "]";
}

class ScheduleRanges : public ::testing::TestWithParam<RangeCase> {};

// Order matters here: the expected lists run from Sunday to Saturday, whatever order the input
// gives the days in.
TEST_P(ScheduleRanges, BecomeInclusiveRangesPerDay) { EXPECT_EQ(Ranges(GetParam().words), GetParam().expected); }

// Cases are named by their index, 0 to 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleRanges,
    ::testing::Values(
        // The end is exclusive; a whole day without times.
        RangeCase{{"mon 09:00-17:00"}, {"Monday 09:00 to 16:59"}}, RangeCase{{"sun"}, {"Sunday 00:00 to 23:59"}},
        RangeCase{{"hol 10:00-24:00"}, {"Holiday 10:00 to 23:59"}},
        // Across midnight: the evening, then the next morning; Saturday wraps to Sunday.
        RangeCase{
            {"fri-sat", "22:00-06:00"},
            {"Sunday 00:00 to 05:59", "Friday 22:00 to 23:59", "Saturday 00:00 to 05:59", "Saturday 22:00 to 23:59"}},
        // One argument with a space, and touching or overlapping ranges merged.
        RangeCase{{"mon 08:00-12:00", "mon 12:00-13:00 mon 12:30-14:00"}, {"Monday 08:00 to 13:59"}},
        // A day list and a wrapping day range.
        RangeCase{{"sat,mon 01:00-02:00"}, {"Monday 01:00 to 01:59", "Saturday 01:00 to 01:59"}},
        RangeCase{{"sat-mon", "00:00-00:15"},
                  {"Sunday 00:00 to 00:14", "Monday 00:00 to 00:14", "Saturday 00:00 to 00:14"}},
        // Ending at midnight does not spill into the next day.
        RangeCase{{"tue 23:00-00:00"}, {"Tuesday 23:00 to 23:59"}}),
    [](const auto &info) { return std::to_string(info.index); });

// The words cover an unknown day, hours past 24, an empty range, times with no day, a holiday
// range across midnight and a day range ending in hol. Each error is a usage error that quotes the
// whole word.
TEST(ScheduleRangeErrors, NameTheWordThatIsWrong)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"monday-funday"}, "monday-funday"},     {{"mon 25:00-26:00"}, "mon 25:00-26:00"},
        {{"mon 10:00-10:00"}, "mon 10:00-10:00"}, {{"10:00-11:00"}, "10:00-11:00"},
        {{"hol 22:00-02:00"}, "hol 22:00-02:00"}, {{"mon-hol"}, "mon-hol"},
    };
    for (const auto &[words, named] : cases) {
        try {
            CliParseScheduleRanges(words);
            ADD_FAILURE() << named << " was accepted";
        } catch (const CCliError &e) {
            EXPECT_EQ(e.ExitStatus(), CLI_EXIT_USAGE);
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
    // An empty word list is refused too.
    EXPECT_THROW(CliParseScheduleRanges({}), CCliError);
}

TEST(ScheduleGrid, MarksEveryQuarterARangeTouches)
{
    CWKSchedule schedule(1, "Grid");
    // AddTimeRange returns 0 when the range is accepted. Day 1 is Monday, 3 is Wednesday and 7 is
    // Holiday, as the grid lines checked below show.
    ASSERT_EQ(schedule.AddTimeRange(CWKTimeOfDayRange(1, 10, 0, 10, 14)), 0);
    ASSERT_EQ(schedule.AddTimeRange(CWKTimeOfDayRange(7, 22, 0, 23, 59)), 0);
    ASSERT_EQ(schedule.AddTimeRange(CWKTimeOfDayRange(3, 0, 10, 0, 20)), 0);
    std::vector<std::string> lines = CliScheduleGrid(schedule);
    // Each day has 96 quarter-hour slots, 24 × 4, after a label column.
    ASSERT_EQ(lines.size(), 9u); // header, Sunday .. Saturday, Holiday
    // The start of the grid is taken from the end of the Sunday line, so the width of the label
    // column is not written into the test.
    const size_t grid = lines[1].size() - 96;
    // The header marks each hour every four columns.
    EXPECT_EQ(lines[0].substr(grid, 8), "0   1   ");
    // Sunday has no range, so every slot is empty.
    EXPECT_EQ(lines[1].substr(grid), std::string(96, '.'));
    // 10:00 to 10:14 is exactly slot 40 of Monday.
    EXPECT_EQ(lines[2].substr(grid), std::string(40, '.') + "#" + std::string(55, '.'));
    // 00:10 to 00:20 touches the first two quarters of Wednesday.
    EXPECT_EQ(lines[4].substr(grid, 3), "##.");
    // Holiday 22:00 to 23:59 fills slots 22 × 4 = 88 to 95.
    EXPECT_EQ(lines[8].substr(grid), std::string(88, '.') + std::string(8, '#'));
}

TEST(Dates, RefuseWhatIsNotACalendarDate)
{
    EXPECT_EQ(CliParseDate("2027-12-24").ToString(), "2027-12-24");
    // 1980-01-01 is a real calendar date and is still refused, so a lower limit applies on top of
    // the calendar check.
    for (const char *bad : {"2027-02-30", "2027-13-01", "27-12-24", "2027-12-24x", "", "1980-01-01"})
        EXPECT_THROW(CliParseDate(bad), CCliError) << bad;
    // A space or a 'T' may separate the date from the time. Seconds left out become 00, and 24:00
    // is refused.
    wk_time t = CliParseDateTime("--from", "2030-01-02 08:30");
    EXPECT_EQ(CliTimeText(t), "2030-01-02T08:30:00");
    EXPECT_EQ(CliTimeText(CliParseDateTime("--from", "2030-01-02T08:30:15")), "2030-01-02T08:30:15");
    EXPECT_THROW(CliParseDateTime("--from", "2030-01-02 24:00"), CCliError);
}

TEST(CommandLine, OptionsValuesAndErrors)
{
    const std::vector<CliOptionDef> defs = {{"--name", true, "N", ""}, {"--flag", false, nullptr, ""}};
    // "--name=y" counts like "--name y", and "--" ends the options, so "--not-an-option" becomes a
    // positional.
    CliArgs args = CliParseArgs({"a", "--name", "x", "--name=y", "--flag", "--", "--not-an-option"}, defs);
    // Get returns the last value of a repeated option, and All returns every value in order.
    EXPECT_EQ(args.Get("--name"), "y");
    EXPECT_EQ(args.All("--name"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(args.Has("--flag"));
    EXPECT_EQ(args.Positionals(), (std::vector<std::string>{"a", "--not-an-option"}));

    // Returns the error text, or "accepted" when the line was not refused, so the find checks
    // below then fail.
    auto usageText = [&](const std::vector<std::string> &line) {
        try {
            CliParseArgs(line, defs);
        } catch (const CCliError &e) {
            EXPECT_EQ(e.ExitStatus(), CLI_EXIT_USAGE);
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_NE(usageText({"--bogus"}).find("--bogus"), std::string::npos);
    EXPECT_NE(usageText({"--name"}).find("--name"), std::string::npos);
    // A flag given a value with '=' is refused, and the message quotes the whole word.
    EXPECT_NE(usageText({"--flag=1"}).find("--flag=1"), std::string::npos);
    // CliParseInt refuses trailing letters and values outside 1 to 65535; both limits are
    // inclusive.
    EXPECT_THROW(CliParseInt("--port", "80a", 1, 65535), CCliError);
    EXPECT_THROW(CliParseInt("--port", "0", 1, 65535), CCliError);
    EXPECT_EQ(CliParseInt("--port", "65535", 1, 65535), 65535);
}

TEST(ConsoleSettings, ReadsTheIniFormOfQtSettings)
{
    // The file goes in the test's temporary directory and is removed at the end of the test.
    const std::string path = ::testing::TempDir() + "/cli-ORV.ini";
    std::ofstream(path) << "[General]\n"
                           "RemoteHost0=ams.example.com:18100\n"
                           "RemoteHost1=\"h\\xf4te, quoted\"\n"
                           "RemoteHost2=a,b\n"
                           "RemoteHost3=@Variant(\\0\\0\\0\\x7f)\n"
                           "RemoteUsername=\"op\\\"\\\\1\"\n"
                           "[Other]\n"
                           "RemoteHost4=elsewhere\n";
    std::map<std::string, std::string> values = CliReadIniGeneral(path);
    EXPECT_EQ(values["RemoteHost0"], "ams.example.com:18100");
    // A quoted value may hold a comma and escapes; it is returned as UTF-8.
    EXPECT_EQ(values["RemoteHost1"], "h\xc3\xb4te, quoted");
    // A list and a typed value are not texts: the console does not read them either.
    EXPECT_FALSE(values.count("RemoteHost2"));
    EXPECT_FALSE(values.count("RemoteHost3"));
    // Escaped quotes and backslashes inside quotes are unescaped.
    EXPECT_EQ(values["RemoteUsername"], "op\"\\1");
    // Only the [General] section is read.
    EXPECT_FALSE(values.count("RemoteHost4"));
    // A missing file gives an empty map rather than an error.
    EXPECT_TRUE(CliReadIniGeneral(path + ".missing").empty());
    std::filesystem::remove(path);
}

TEST(Output, CsvQuotingAndCellTexts)
{
    EXPECT_EQ(CliCsvField("plain"), "plain");
    // A field is quoted only when it holds a comma, a quote or a line feed, and inner quotes are
    // doubled.
    EXPECT_EQ(CliCsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CliCsvField("say \"hi\"\n"), "\"say \"\"hi\"\"\n\"");
    EXPECT_EQ(CliCellText(CliJson(true)), "Yes");
    EXPECT_EQ(CliCellText(CliJson()), "");
    EXPECT_EQ(CliCellText(CliJson(12)), "12");
    // Width counts characters, not bytes: "Entrée" is 7 bytes but 6 wide.
    EXPECT_EQ(CliTextWidth("Entrée"), 6u);
}

} // namespace

namespace {

// Text from the AMS as the CLI prints it: invalid UTF-8 as U+FFFD (one per
// maximal invalid part), control characters escaped in tables and CSV, and
// JSON that is always valid.
struct SafeTextCase {
    const char *what;
    std::string raw;
    std::string table; // as a table or CSV cell shows it
};

// The replacement character U+FFFD, encoded as UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Output, TextFromTheAmsIsPrintedValidAndHarmless)
{
    // Each invalid part counts on its own. C0 can never start a sequence, so C0 AF gives two
    // replacements, while a truncated E6 9D is one part and gives one. An encoded surrogate gives
    // three, and a sequence past U+10FFFF gives four. U+009B is valid UTF-8 but is escaped as a
    // control character.
    const std::vector<SafeTextCase> cases = {
        {"valid", "Entrée Σ 東京 \xF0\x9F\x98\x80", "Entrée Σ 東京 \xF0\x9F\x98\x80"},
        {"lone continuation byte", "a\x80z", "a" + kFffd + "z"},
        {"truncated sequence", "a\xE6\x9Dz", "a" + kFffd + "z"},
        {"truncated at the end", "ab\xC3", "ab" + kFffd},
        {"overlong form", "a\xC0\xAFz", "a" + kFffd + kFffd + "z"},
        {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"encoded surrogate", "a\xED\xA0\x80z", "a" + kFffd + kFffd + kFffd + "z"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"0xFF", "a\xFFz", "a" + kFffd + "z"},
        {"Latin-1", "Caf\xE9", "Caf" + kFffd},
        {"ESC", "a\x1b[2Jz", "a\\x1b[2Jz"},
        {"line feed, tab, carriage return", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"DEL and BEL", "a\x7f\x07z", "a\\x7f\\x07z"},
        {"C1 control", "a\xC2\x9Bz", "a\\u009bz"},
    };
    for (const SafeTextCase &c : cases) {
        SCOPED_TRACE(c.what);
        bool changed = false;
        EXPECT_EQ(CliCellText(CliJson(c.raw)), c.table);
        CliSafeText(c.raw, true, &changed);
        // changed is set only when the cell text differs from the raw bytes, so valid text leaves
        // it false.
        EXPECT_EQ(changed, c.raw != c.table);
        // JSON: valid, parses back, with only the invalid bytes replaced.
        const std::string json = CliJsonText(CliJson{{"name", c.raw}}, 2);
        const CliJson parsed = CliJson::parse(json);
        // With false, CliSafeText replaces invalid bytes but keeps control characters, which the
        // JSON encoder then escapes. That is why no raw ESC byte can appear in the JSON text.
        EXPECT_EQ(parsed["name"].get<std::string>(), CliSafeText(c.raw, false));
        EXPECT_EQ(json.find('\x1b'), std::string::npos);
        // A CSV line holds no raw control character.
        const std::string csv = CliCsvField(CliCellText(CliJson(c.raw)));
        // No byte below 0x20 and no DEL may appear, so text from the AMS can never split a CSV
        // record or send a terminal command.
        EXPECT_TRUE(std::none_of(csv.begin(), csv.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
        })) << csv;
    }
}

TEST(Output, MessagesKeepTheirLineFeedsAndLoseTheConsolesButtons)
{
    // Line feeds stay, so messages can span several lines, while ESC and BEL are escaped.
    EXPECT_EQ(CliSafeMessage("Reason:\n\x1b]0;pwned\x07"), "Reason:\n\\x1b]0;pwned\\x07");
    const std::string blank = CliMsg(WK_MSG_RULE_NAME_BLANK);
    // The console's own text is used, with nothing added for the console's buttons.
    EXPECT_EQ(blank, "The rule name cannot be blank.");
}

} // namespace
