// The rule wizard's "Prochaines suspensions": the next intervals of a rule
// being edited agree with the timeline of the same rule once it is in the
// set, on the clock of the rule's zone; and the lines for a rule that is
// suspending now, has nothing ahead or is not complete yet.
#include "CSuspensionTimeline.h"
#include "OrvNextSuspensions.h"
#include "OrvTimelineGeometry.h"
#include "OrvTimelineText.h"
#include "gui_test_support.h"
#include "timeline_test_support.h"

namespace {

class NextSuspensionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wk_gui_set_lang(WK_LANG_FR_FR); // the console's display language
        set.SetAmsTimeZone(NamedZone("Europe/Paris", -3600));
        AddServer(set, 2, "Tokyo", 2, NamedZone("Asia/Tokyo", -32400));
        evening = AddSchedule(set, 1, "Soir", {1, 2, 3, 4, 5}, 19, 21);
    }

    // The rule as the wizard holds it: a copy, not in the set, not enabled.
    std::unique_ptr<CAmsAlarmSuspensionRule> Edited(int zone)
    {
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(0, "En cours de saisie");
        rule->SetSchedule(evening, nullptr);
        rule->SetTimeZoneSelection(zone);
        rule->AddCamera(2, 1);
        return rule;
    }

    // What the timeline says of the same rule once enabled in the set, as the preview writes it.
    QStringList FromTimeline(const CAlarmSuspensionRule &edited, const OrvDisplayZone &zone, int64_t now)
    {
        auto copy = std::make_unique<CAmsAlarmSuspensionRule>(static_cast<const CAmsAlarmSuspensionRule &>(edited));
        copy->SetRuleState(WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(copy), 50);
        const CSuspensionTimeline timeline(set, clock);
        QStringList lines;
        for (const WkSuspensionInterval &i :
             timeline.ForRule(50, {2, 1}, TimeOfUtcMs(now), TimeOfUtcMs(now + 7 * kOrvDayMs))) {
            const int64_t begin = OrvMsOfTime(i.begin), end = OrvMsOfTime(i.end);
            if (lines.size() < 3)
                lines << OrvWallSpanText(zone.WallMs(begin), zone.WallMs(end - 1) + 1);
        }
        set.DeleteRule(set.GetRule(50));
        return lines;
    }

    CAmsAlarmSuspensionRules set;
    CWKSchedule *evening = nullptr;
    CWkFixedClock clock{TimeOfUtcMs(UtcMs(2026, 1, 12, 14))}; // Monday 23:00 in Tokyo
};

TEST_F(NextSuspensionsTest, AgreesWithTheTimelineOnTheRulesClock)
{
    struct {
        int zone;
        const char *zoneName;
        const char *first;
    } cases[] = {
        {WK_RULE_TZ_CAMERA, "Asia/Tokyo", "mar. 13 janv., de 19:00"},
        {WK_RULE_TZ_AMS, "Europe/Paris", "lun. 12 janv., de 19:00"},
        {WK_RULE_TZ_GMT, "GMT", "lun. 12 janv., de 19:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoneName);
        auto rule = Edited(c.zone);
        const QStringList lines = OrvNextSuspensions(*rule, set, 3, clock);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.first))) << lines[0].toStdString();
        const OrvDisplayZone zone = c.zone == WK_RULE_TZ_GMT ? OrvGmtZone() : OrvReportedZone(NamedZone(c.zoneName, 0));
        EXPECT_EQ(lines, FromTimeline(*rule, zone, UtcMs(2026, 1, 12, 14)));
        EXPECT_EQ(rule->GetState(), WK_RULE_STATE_DISABLED); // the edited rule is left as it was
    }
}

TEST_F(NextSuspensionsTest, ASuspensionUnderWayThenNoneThenIncomplete)
{
    auto rule = Edited(WK_RULE_TZ_AMS);
    clock.Set(TimeOfUtcMs(UtcMs(2026, 1, 12, 18, 30))); // 19:30 in Paris
    QStringList lines = OrvNextSuspensions(*rule, set, 1, clock);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("En cours, jusqu'à lun. 12 janv. 21:0"))) << lines[0].toStdString();

    // A time range that is over: nothing ahead.
    auto over = std::make_unique<CAmsAlarmSuspensionRule>(0, "Terminée");
    over->SetTimeRange(TimeOfUtcMs(UtcMs(2025, 1, 1)), TimeOfUtcMs(UtcMs(2025, 1, 2)));
    over->AddCamera(2, 1);
    EXPECT_EQ(OrvNextSuspensions(*over, set, 3, clock), QStringList{French(WK_MSG_NS_NONE, {wk_arg_int("days", 28)})});

    // A schedule rule still without its schedule.
    auto incomplete = std::make_unique<CAmsAlarmSuspensionRule>(0, "Sans horaire");
    incomplete->SetTimeType(WK_RULE_TIME_TYPE_SCHEDULE);
    EXPECT_EQ(OrvNextSuspensions(*incomplete, set, 3, clock), QStringList{French(WK_MSG_NS_INCOMPLETE)});
    EXPECT_EQ(OrvNextSuspensionsText({QStringLiteral("x")}), French(WK_MSG_NS_HEADING) + QStringLiteral("\nx"));
}

} // namespace
