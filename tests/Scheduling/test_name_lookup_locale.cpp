// Names of rules, schedules and lists are found without regard to case in any
// alphabet, whatever the process locale, and in Unicode normal form C; a
// search matches without regard to case and accents.
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "wk_name_fold.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

TEST(RuleSetNames, FoundIgnoringCaseInTheCAndUtf8Locales)
{
    const std::string saved = setlocale(LC_ALL, nullptr);
    for (const char *locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
        CAmsAlarmSuspensionRules set;
        set.AddRule(std::make_unique<CAmsAlarmSuspensionRule>(2, "été nuit"));
        set.AddSchedule(std::make_unique<CAmsSchedule>(5, "Σχέδιο Δευτέρας"));
        set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(6, "Noël", true));
        EXPECT_EQ(set.GetRuleIdByName("ÉTÉ NUIT"), 2);
        EXPECT_EQ(set.GetScheduleIdByName("ΣΧΈΔΙΟ ΔΕΥΤΈΡΑΣ"), 5);
        EXPECT_EQ(set.GetDateListIdByName("NOËL"), 6);
        EXPECT_EQ(set.GetDateListIdByName("NOEL"), -1);
    }
    setlocale(LC_ALL, saved.c_str());
}

TEST(RuleSetNames, ACombiningAccentNamesTheSameRule)
{
    CAmsAlarmSuspensionRules set;
    set.AddRule(std::make_unique<CAmsAlarmSuspensionRule>(3, "Règle café"), 3);
    set.AddDateList(std::make_unique<CAmsHolidayExceptionList>(6, "Fe\xCC\x81rie\xCC\x81s", true), 6);
    EXPECT_EQ(set.GetRuleIdByName("Re\xCC\x80gle cafe\xCC\x81"), 3);      // decomposed as typed
    EXPECT_EQ(set.GetRuleIdByName("RE\xCC\x80GLE CAFÉ"), 3);
    EXPECT_EQ(set.GetDateListIdByName("Fériés"), 6);                     // stored decomposed
    EXPECT_EQ(set.GetRuleIdByName("Regle cafe"), -1);                    // accents count for a name
}

TEST(NameFolding, SearchKeysIgnoreCaseAndAccents)
{
    const struct {
        const char *name;
        const char *query;
        bool found;
    } cases[] = {
        {"Entrepôt Montréal", "entrepot", true},
        {"Entrepôt Montréal", "MONTREAL", true},
        {"Entrepôt Montréal", "entrepo\xCC\x82t", true}, // the query typed with a combining accent
        {"Stra\xC3\x9F" "e", "STRASSE", true},             // full case folding
        {"\xEF\xAC\x81let", "filet", true},                // a ligature decomposes
        {"Ωμέγα", "ΩΜΕΓΑ", true},
        {"Entrepôt", "entrepots", false},
        {"Entrepôt", "", true},
        {"bad \xFF text", "BAD", true},                    // not UTF-8: ASCII folded, the rest as it is
        {"bad \xFF text", "\xFF", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.query);
        EXPECT_EQ(wk_name_contains(c.name, c.query), c.found);
    }
    EXPECT_EQ(wk_name_nfc("Re\xCC\x80gle"), "Règle");
    EXPECT_EQ(wk_name_nfc("bad \xFF"), "bad \xFF");
}
