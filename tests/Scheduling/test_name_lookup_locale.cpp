// Names of rules, schedules and lists are found without regard to case in any
// alphabet, whatever the process locale.
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"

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
