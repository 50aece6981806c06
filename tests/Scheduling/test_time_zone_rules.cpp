// Zone rules against the C library's reading of the same zones, and the
// readers' handling of bad names, texts and files.
#include "CWkTimeZoneRules.h"
#include "tz_reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <unistd.h>

namespace {

constexpr int64_t k1971 = 31536000;        // 1971-01-01
constexpr int64_t k2020 = 1577836800;      // 2020-01-01
constexpr int64_t k2110 = 4417977600;      // 2110-01-01
constexpr int64_t kHour = 3600;

std::string ReadZoneFile(const std::string &name)
{
    std::ifstream in("/usr/share/zoneinfo/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Zones with daylight saving time north and south, a half-hour change, winter
// "summer time", negative rule times, rules at hour 24, offsets of 45
// minutes, a long table of one-off changes, zones that dropped daylight
// saving time, and fixed ones.
const char *const kZones[] = {
    "Europe/Paris",      "America/Montreal", "Australia/Sydney", "Australia/Lord_Howe", "Europe/Dublin",
    "America/Nuuk",      "America/Santiago", "Pacific/Chatham",  "Africa/Casablanca",   "America/Sao_Paulo",
    "Asia/Kolkata",      "Asia/Tehran",      "UTC",              "Etc/GMT+5",           "Pacific/Kiritimati",
    "America/St_Johns",
};

TEST(TimeZoneRules, OffsetsAgreeWithTheCLibraryFrom1971To2110)
{
    std::mt19937_64 rng(20240331);
    for (const char *name : kZones) {
        SCOPED_TRACE(name);
        std::string error;
        auto zone = CWkTimeZoneRules::Load(name, &error);
        ASSERT_TRUE(zone) << error;
        TzReference reference(std::string(":") + name);

        std::uniform_int_distribution<int64_t> any(k1971, k2110);
        for (int n = 0; n < 3000; ++n) {
            const int64_t t = any(rng);
            ASSERT_EQ(zone->OffsetAt(t), TzReference::Offset(t)) << "at " << t;
        }

        // Every change from 2020 to 2110: the offset holds up to it and changes there.
        int changes = 0;
        for (int64_t t = k2020; t < k2110;) {
            const int64_t next = zone->NextChange(t);
            if (next >= k2110)
                break;
            ASSERT_GT(next, t);
            ASSERT_EQ(zone->OffsetAt(next - 1), TzReference::Offset(next - 1)) << "before " << next;
            ASSERT_EQ(zone->OffsetAt(next), TzReference::Offset(next)) << "at " << next;
            ASSERT_NE(TzReference::Offset(next - 1), TzReference::Offset(next)) << "no change at " << next;
            const int64_t inside = t + static_cast<int64_t>(rng() % static_cast<uint64_t>(next - t));
            ASSERT_EQ(TzReference::Offset(inside), zone->OffsetAt(t)) << "inside " << t << ".." << next;
            t = next;
            ++changes;
        }
        if (std::string(name) == "Europe/Paris") {
            EXPECT_EQ(changes, 180); // two a year, 2020 to 2109
        }
    }
}

TEST(TimeZoneRules, PosixTexts)
{
    struct Case {
        const char *text;
        int64_t at;
        int offset; // -1 for a text that is refused
    };
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 4086547200, 7200}, // 2099-07-01
        {"CET-1CEST,M3.5.0,M10.5.0/3", 4102444800, 3600}, // 2100-01-01
        {"<+0330>-3:30", k2020, 12600},
        {"EST5EDT", 1593561600, -14400},           // 2020-07-01, default rules
        {"EST5EDT", k2020, -18000},
        {"EST5EDT,0/0,J365/25", 1593561600, -14400}, // daylight saving all year
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", 1593561600, -7200},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", k2020, 0},        // daylight saving in winter
        {"IST-1GMT0,M10.5.0,M3.5.0/1", 1593561600, 3600},
        {"AB-1", k2020, -1},                              // name too short
        {"CET", k2020, -1},                               // no offset
        {"CET-1CEST,M13.5.0,M10.5.0", k2020, -1},        // month 13
        {"CET-1CEST,M3.5.0", k2020, -1},                  // no end
        {"CET-1CEST,M3.5.0,M10.5.0/200", k2020, -1},     // past 167 hours
        {"XYZ-30", k2020, -1},                            // offset out of range
        {"CET-1CEST,M3.5.0,M10.5.0 trailing", k2020, -1},
        {"", k2020, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto zone = CWkTimeZoneRules::FromPosix(c.text, &error);
        if (c.offset == -1) {
            EXPECT_FALSE(zone);
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(zone) << error;
        EXPECT_EQ(zone->OffsetAt(c.at), c.offset);
        // And the C library reads the text the same way.
        TzReference reference(c.text);
        EXPECT_EQ(zone->OffsetAt(c.at), TzReference::Offset(c.at));
    }
    // Daylight saving all year holds across the new year too, where the C
    // library works year by year and has standard time from midnight UTC to
    // midnight local time.
    auto allYear = CWkTimeZoneRules::FromPosix("EST5EDT,0/0,J365/25");
    ASSERT_TRUE(allYear);
    for (int64_t t = k2020 - 6 * kHour; t < k2020 + 6 * kHour; t += 600)
        EXPECT_EQ(allYear->OffsetAt(t), -14400) << t;
    EXPECT_GT(allYear->NextChange(k2020), k2020 + 400 * 24 * kHour);
}

TEST(TimeZoneRules, NamesAreCheckedBeforeAnyFileIsOpened)
{
    struct Case {
        const char *name;
        bool safe;
    };
    const Case cases[] = {
        {"Europe/Paris", true},     {"Etc/GMT+5", true},        {"America/Port-au-Prince", true},
        {"../../etc/passwd", false}, {"/etc/passwd", false},     {"Europe/../../x", false},
        {"Europe//Paris", false},   {"Europe/Paris/", false},   {"./Europe/Paris", false},
        {"", false},                {"Europe/Pa ris", false},   {"Europe\\Paris", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWkTimeZoneRules::IsSafeName(c.name), c.safe);
        if (!c.safe) {
            std::string error;
            EXPECT_FALSE(CWkTimeZoneRules::Load(c.name, &error));
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_FALSE(CWkTimeZoneRules::IsSafeName(std::string(300, 'a')));
    // A name the database lacks, and a folder of it.
    EXPECT_FALSE(CWkTimeZoneRules::Load("Nowhere/Atlantis"));
    EXPECT_FALSE(CWkTimeZoneRules::Load("Europe"));
    // A POSIX text is taken where no file has the name.
    auto posix = CWkTimeZoneRules::Load("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(posix);
    EXPECT_EQ(posix->OffsetAt(k2020), 3600);
    // Results are kept.
    EXPECT_EQ(CWkTimeZoneRules::Load("Europe/Paris").get(), CWkTimeZoneRules::Load("Europe/Paris").get());
}

// Zone names can come from a server: endless new names must not grow the
// cache without end, and a name past the bound still reads right.
TEST(TimeZoneRules, TheCacheOfNamesIsBounded)
{
    // "QAAA-0", "QAAB-1", ...: distinct POSIX texts without summer time.
    auto text = [](int i) {
        std::string name = "Q";
        for (int n = i, digits = 0; digits < 3; ++digits, n /= 26)
            name += char('A' + n % 26);
        return name + "-" + std::to_string(i % 12);
    };
    std::shared_ptr<const CWkTimeZoneRules> last;
    for (int i = 0; i < 3000; ++i)
        last = CWkTimeZoneRules::Load(text(i));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->OffsetAt(k2020), (2999 % 12) * 3600);
    EXPECT_LE(CWkTimeZoneRules::CachedZoneCount(), 1024u);
    std::string error;
    EXPECT_FALSE(CWkTimeZoneRules::Load("Nowhere/Past-the-bound", &error));
    EXPECT_FALSE(error.empty());
}

TEST(TimeZoneRules, FixedOffsetsHaveBounds)
{
    EXPECT_TRUE(CWkTimeZoneRules::Fixed(CWkTimeZoneRules::kMaxOffsetSeconds));
    EXPECT_TRUE(CWkTimeZoneRules::Fixed(-CWkTimeZoneRules::kMaxOffsetSeconds));
    std::string error;
    EXPECT_FALSE(CWkTimeZoneRules::Fixed(CWkTimeZoneRules::kMaxOffsetSeconds + 1, &error));
    EXPECT_FALSE(error.empty());
    auto zone = CWkTimeZoneRules::Fixed(-19800);
    ASSERT_TRUE(zone);
    EXPECT_TRUE(zone->IsFixed());
    EXPECT_EQ(zone->OffsetAt(k2110), -19800);
    EXPECT_EQ(zone->NextChange(k2020), INT64_MAX);
}

// Writes a version 2 file: transitions with the index of their offset, and a footer.
std::string MakeTzif(const std::vector<std::pair<int64_t, int>> &transitions, const std::vector<int> &offsets,
                     const std::string &footer, uint32_t leapCount = 0)
{
    std::string out;
    const auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<char>((v >> s) & 0xff));
    };
    const auto header = [&](uint32_t timecnt, uint32_t typecnt) {
        out += "TZif2";
        out.append(15, '\0');
        u32(0), u32(0), u32(leapCount), u32(timecnt), u32(typecnt), u32(4);
    };
    // An empty version 1 block.
    header(0, 1);
    u32(0), out.push_back(0), out.push_back(0);
    out.append("UTC", 4);
    out.append(leapCount * 8, '\0');
    header(static_cast<uint32_t>(transitions.size()), static_cast<uint32_t>(offsets.size()));
    for (const auto &[t, type] : transitions)
        u32(static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32)), u32(static_cast<uint32_t>(t));
    for (const auto &[t, type] : transitions)
        out.push_back(static_cast<char>(type));
    for (int offset : offsets)
        u32(static_cast<uint32_t>(offset)), out.push_back(0), out.push_back(0);
    out.append("UTC", 4);
    out.append(leapCount * 12, '\0');
    out += "\n" + footer + "\n";
    return out;
}

TEST(TimeZoneRules, TzifFiles)
{
    // A table of 2020 followed by its footer rule.
    const int64_t summer2020 = 1585443600, winter2020 = 1603587600, summer2021 = 1616893200;
    const std::string good =
        MakeTzif({{summer2020, 1}, {winter2020, 0}}, {3600, 7200}, "CET-1CEST,M3.5.0,M10.5.0/3");
    std::string error;
    auto zone = CWkTimeZoneRules::FromTzif(good.data(), good.size(), &error);
    ASSERT_TRUE(zone) << error;
    EXPECT_EQ(zone->OffsetAt(k2020 - 1), 3600); // before the table: the first type
    EXPECT_EQ(zone->OffsetAt(summer2020), 7200);
    EXPECT_EQ(zone->NextChange(k2020), summer2020);
    EXPECT_EQ(zone->NextChange(summer2020), winter2020);
    EXPECT_EQ(zone->NextChange(winter2020), summer2021); // from the footer on
    EXPECT_EQ(zone->OffsetAt(4086547200), 7200);         // summer 2099

    struct Bad {
        const char *what;
        std::string bytes;
    };
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string badIndex = MakeTzif({{k2020, 0}}, {3600}, "");
    badIndex[badIndex.size() - 2 - 4 - 6 - 1] = 5; // transition type 5 of 1
    std::string badOffset = MakeTzif({{k2020, 0}}, {30 * 3600}, "");
    const Bad cases[] = {
        {"empty", ""},
        {"bad magic", badMagic},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no footer", good.substr(0, good.size() - 1)},
        {"bad footer", MakeTzif({{k2020, 0}}, {3600}, "CET-1CEST,M3")},
        {"not ascending", MakeTzif({{k2020, 0}, {k2020, 1}}, {3600, 7200}, "")},
        {"bad type index", badIndex},
        {"offset out of range", badOffset},
        {"leap seconds", MakeTzif({{k2020, 0}}, {3600}, "", 1)},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(CWkTimeZoneRules::FromTzif(c.bytes.data(), c.bytes.size(), &error));
        EXPECT_FALSE(error.empty());
    }

    // Corrupted real files are refused or read, never misread past their end.
    const std::string paris = ReadZoneFile("Europe/Paris");
    ASSERT_GT(paris.size(), 100u);
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        std::string bytes = paris;
        for (int k = 0; k < 4; ++k)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        if (n % 3 == 0)
            bytes.resize(rng() % bytes.size());
        if (auto z = CWkTimeZoneRules::FromTzif(bytes.data(), bytes.size())) {
            const int offset = z->OffsetAt(k2020);
            EXPECT_LE(std::abs(offset), CWkTimeZoneRules::kMaxOffsetSeconds);
            z->NextChange(k2020);
        }
    }
}

TEST(TimeZoneRules, ZoneFolderFromTzdir)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "wk_tzdir_XXXXXX").string();
    const char *folder = mkdtemp(pattern.data());
    ASSERT_TRUE(folder);
    const std::string file = std::string(folder) + "/Test_Zone_Tzdir";
    {
        std::ofstream out(file, std::ios::binary);
        out << MakeTzif({}, {-12345}, "");
    }
    const char *old = std::getenv("TZDIR");
    const std::string saved = old ? old : "";
    setenv("TZDIR", folder, 1);
    auto zone = CWkTimeZoneRules::Load("Test_Zone_Tzdir");
    if (old)
        setenv("TZDIR", saved.c_str(), 1);
    else
        unsetenv("TZDIR");
    std::remove(file.c_str());
    rmdir(folder);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->OffsetAt(k2020), -12345);
}

} // namespace
