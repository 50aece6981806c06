// Date lists from and to iCalendar and CSV files, in process.
#include "CAmsHolidayExceptionList.h"
#include "ExDateFile.h"
#include "ExText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string Fixture(const std::string &name)
{
    std::ifstream in(std::string(EXCHANGE_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> Texts(const std::vector<ExDate> &dates)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const ExDate &d : dates)
        texts.emplace_back(d.date.ToString(), d.description);
    return texts;
}

CWKDate Date(int y, int m, int d)
{
    CWKDate date;
    date.Set(y, m, d);
    return date;
}

} // namespace

// French public holidays as yearly recurrences (one taken out by EXDATE),
// one-off closures, a closure of several days, an event of another year and
// an event with a time of day.
TEST(ExIcs, FrenchHolidaysOverTwoYears)
{
    const ExDateFileContent content = ExReadIcs(Fixture("jours-feries.ics"), "jours-feries.ics", 2027, 2028);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"2027-01-01", "Jour de l'An"},
        {"2027-03-29", "Lundi de Pâques"},
        {"2027-05-01", "Fête du Travail"},
        {"2027-05-07", "Pont de l'Ascension, fermeture"},
        {"2027-05-08", "Victoire 1945"},
        {"2027-07-14", "Fête nationale"},
        {"2027-08-09", "Fermeture estivale"},
        {"2027-08-10", "Fermeture estivale"},
        {"2027-08-11", "Fermeture estivale"},
        {"2027-08-12", "Fermeture estivale"},
        {"2027-08-13", "Fermeture estivale"},
        {"2027-08-15", "Assomption"},
        {"2027-11-01", "Toussaint"},
        {"2027-11-11", "Armistice 1918"},
        {"2027-12-25", "Noël"},
        {"2028-01-01", "Jour de l'An"},
        {"2028-04-17", "Lundi de Pâques"},
        {"2028-05-01", "Fête du Travail"},
        {"2028-07-14", "Fête nationale"},
        {"2028-08-15", "Assomption"},
        {"2028-11-01", "Toussaint"},
        {"2028-11-11", "Armistice 1918"},
        {"2028-12-25", "Noël"},
    };
    EXPECT_EQ(Texts(content.dates), expected);
    EXPECT_EQ(content.timedEvents, 1);
}

TEST(ExIcs, OneYearAndYearsWithoutDates)
{
    const std::string text = Fixture("jours-feries.ics");
    EXPECT_EQ(ExReadIcs(text, "f.ics", 2026, 2026).dates.size(), 9u); // eight recurrences and the inventory
    try {
        ExReadIcs(text, "f.ics", 1995, 1996);
        FAIL() << "no date expected";
    } catch (const CExchangeError &e) {
        EXPECT_NE(std::string(e.what()).find("1995"), std::string::npos) << e.what();
    }
}

// A list written as a calendar or as CSV reads back with the same dates and
// descriptions; CSV quotes what needs quoting.
TEST(ExDateFiles, WriteThenReadKeepsDatesAndDescriptions)
{
    CAmsHolidayExceptionList list(7, "Fermetures, \"spéciales\"", true);
    list.AddDate(Date(2027, 1, 1), "Jour de l'An");
    list.AddDate(Date(2027, 5, 7), "Pont, \"long\" week-end");
    list.AddDate(Date(2028, 2, 29), nullptr); // the date's own text
    std::vector<ExDate> expected;
    for (const auto &[date, description] : list.GetDates())
        expected.push_back({date, description});

    const std::string csv = ExWriteCsv(list);
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "date,description\r\n"); // RFC 4180 line ends
    EXPECT_NE(csv.find("\"Pont, \"\"long\"\" week-end\""), std::string::npos) << csv;
    EXPECT_EQ(ExReadCsv(csv, "l.csv").dates, expected);

    const std::string ics = ExWriteIcs(list);
    EXPECT_EQ(ExReadIcs(ics, "l.ics", 2027, 2028).dates, expected);
}

TEST(ExCsv, HeaderIsOptionalAndBlankLinesAreSkipped)
{
    const ExDateFileContent content = ExReadCsv("2027-07-14,Fête nationale\r\n\r\n2027-01-01,\n", "x.csv");
    const std::vector<std::pair<std::string, std::string>> expected = {{"2027-01-01", "2027-01-01"},
                                                                       {"2027-07-14", "Fête nationale"}};
    EXPECT_EQ(Texts(content.dates), expected);
}

// Without replace, the list's own descriptions stay and only new dates
// come in; with replace the list ends up as the file.
TEST(ExMerge, AddOrReplace)
{
    const std::vector<ExDate> file = {{Date(2027, 1, 1), "Nouvel an"}, {Date(2027, 5, 1), "Travail"}};
    CAmsHolidayExceptionList list(1, "L", true);
    list.AddDate(Date(2027, 1, 1), "Jour de l'An");
    list.AddDate(Date(2027, 12, 25), "Noël");

    CAmsHolidayExceptionList added(list);
    ExMergeResult merged = ExMergeDates(added, file, false);
    EXPECT_EQ(merged.added, std::vector<CWKDate>{Date(2027, 5, 1)});
    EXPECT_EQ(merged.alreadyListed, 1);
    EXPECT_EQ(*added.FindDate(Date(2027, 1, 1)), "Jour de l'An");
    EXPECT_EQ(added.GetDates().size(), 3u);

    CAmsHolidayExceptionList replaced(list);
    merged = ExMergeDates(replaced, file, true);
    EXPECT_EQ(merged.removed, 1);
    EXPECT_EQ(*replaced.FindDate(Date(2027, 1, 1)), "Nouvel an");
    EXPECT_EQ(replaced.GetDates().size(), 2u);
}
