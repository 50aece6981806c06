// Round trips of lists, schedules and rules against amsim, and the checks of
// the console's rule wizard.
#include "cli_test_support.h"

#include <algorithm>

namespace {

// Linear scan that returns a copy of the first item whose id matches, or nullopt when none does.
// The tests use it both to read what the server holds and, through its falseness, to prove that a
// delete removed the item.
template <class T> std::optional<T> ById(const std::vector<T> &items, int id)
{
    for (const T &item : items)
        if (item.id == id)
            return item;
    return std::nullopt;
}

// Formats an hour and a minute as zero-padded HH:MM, the shape that show prints, so that stored
// entries can be compared with the JSON text. For example, 8 and 5 give 08:05. Two-digit values
// fill five of the eight bytes, plus the terminator.
std::string Hm(int hour, int minute)
{
    char text[8];
    snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

// Adds nothing to CliTest; it only groups these tests under one name.
class CliRuleSet : public CliTest {};

TEST_F(CliRuleSet, ListsRoundTrip)
{
    // The later steps address the list by a lower-cased name or by its id, so these calls show
    // that name lookup ignores case and that a name and an id are interchangeable arguments.
    Json created = RunJson({"lists", "create", "Fermetures 2030", "2030-12-24=Veille de Noël", "2030-12-31"});
    const int id = created[0]["id"];
    RunJson({"lists", "add-dates", "fermetures 2030", "2030-08-15=Assomption"});
    RunJson({"lists", "delete-dates", std::to_string(id), "2030-12-31"});
    RunJson({"lists", "rename", std::to_string(id), "Fermetures annuelles 2030"});

    // The show output is compared field by field with the server's stored copy rather than with
    // the command-line input, so the order and the descriptions checked are the ones the server
    // kept.
    std::optional<AmsDateList> held = ById(server->dateLists(), id);
    ASSERT_TRUE(held);
    Json shown = RunJson({"lists", "show", "Fermetures annuelles 2030"});
    EXPECT_EQ(shown["name"], held->name);
    EXPECT_EQ(shown["kind"], "holiday");
    ASSERT_EQ(shown["dates"].size(), held->dates.size());
    for (size_t i = 0; i < held->dates.size(); ++i) {
        EXPECT_EQ(shown["dates"][i]["date"], held->dates[i].date);
        EXPECT_EQ(shown["dates"][i]["description"], held->dates[i].description);
    }
    // Two dates were given at creation, one was added and one was deleted: 2 + 1 - 1 = 2.
    EXPECT_EQ(held->dates.size(), 2u);

    // A date already listed names the date; a list may not lose its last date.
    CliRun twice = Run({"lists", "add-dates", std::to_string(id), "2030-08-15"});
    // Status 2 is the refusal of bad input. The date here is the one added earlier, so it is a
    // duplicate.
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("is already in the list"), std::string::npos) << twice.err;
    // Deleting both remaining dates would leave the list empty, so the whole command is refused.
    CliRun empty = Run({"lists", "delete-dates", std::to_string(id), "2030-08-15", "2030-12-24"});
    EXPECT_EQ(empty.status, 2);

    EXPECT_EQ(RunJson({"lists", "delete", std::to_string(id)})[0]["result"], "deleted");
    EXPECT_FALSE(ById(server->dateLists(), id));
}

TEST_F(CliRuleSet, SchedulesRoundTripAcrossMidnight)
{
    // The range ends before it starts, so it wraps past midnight. The trailing word adds the
    // holiday to the schedule.
    Json created = RunJson({"schedules", "create", "Nuits CLI", "mon-fri 18:00-08:00", "holiday"});
    const int id = created[0]["id"];
    std::optional<AmsSchedule> held = ById(server->schedules(), id);
    ASSERT_TRUE(held);
    // Monday to Friday evenings, Tuesday to Saturday mornings, the whole holiday.
    EXPECT_EQ(held->entries.size(), 11u);
    Json shown = RunJson({"schedules", "show", "nuits cli"});
    ASSERT_EQ(shown["ranges"].size(), held->entries.size());
    for (size_t i = 0; i < held->entries.size(); ++i) {
        const AmsScheduleEntry &e = held->entries[i];
        EXPECT_EQ(shown["ranges"][i]["dayNumber"], e.day);
        EXPECT_EQ(shown["ranges"][i]["start"], Hm(e.startHour, e.startMinute));
        EXPECT_EQ(shown["ranges"][i]["end"], Hm(e.endHour, e.endMinute));
    }
    // The Monday evening piece stops at 23:59. A wrapping range is therefore stored as an
    // end-of-day part plus a next-morning part.
    EXPECT_EQ(shown["ranges"][0], Json({{"day", "monday"}, {"dayNumber", 1}, {"start", "18:00"}, {"end", "23:59"}}));

    CliRun grid = Run({"schedules", "show", std::to_string(id), "--output", "table"});
    // The row holds 96 cells for the day, so 32 filled cells are 32/96 of 24 hours, which is 00:00
    // to 08:00. Saturday has only the morning that Friday's range carries past midnight.
    EXPECT_NE(grid.out.find("Saturday  " + std::string(32, '#') + std::string(64, '.')), std::string::npos) << grid.out;

    // Names are compared without regard to case, so this collides with the schedule created above.
    CliRun duplicate = Run({"schedules", "create", "NUITS cli", "sun"});
    EXPECT_EQ(duplicate.status, 2);
    EXPECT_NE(duplicate.err.find("schedule name already exists"), std::string::npos) << duplicate.err;
    RunJson({"schedules", "delete", "Nuits CLI"});
    EXPECT_FALSE(ById(server->schedules(), id));
}

TEST_F(CliRuleSet, RulesRoundTrip)
{
    Json created = RunJson({"rules", "create", "Travaux CLI", "--from", "2031-03-01 08:00", "--to", "2031-03-02 18:00",
                            "--zone", "gmt", "--camera", "Paris Siège/Accueil", "--camera", "3/*"});
    const int id = created[0]["id"];
    std::optional<AmsRule> held = ById(server->rules(), id);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->type, AMS_RULE_TIME_RANGE);
    EXPECT_EQ(held->tzSel, AMS_ZONE_GMT);
    EXPECT_EQ(held->state, AMS_RULE_ENABLED);
    EXPECT_EQ(held->startTime.substr(0, 16), "2031-03-01T08:00");
    std::optional<AmsIzoServer> tokyo = ById(server->servers(), 3);
    ASSERT_TRUE(tokyo);
    // The named camera plus every camera of server 3 gives 1 + n. The wildcard is therefore stored
    // as individual server and channel pairs.
    EXPECT_EQ(held->cameras.size(), 1 + tokyo->cameras.size());

    // The list and the detailed view, compared with amsim's rule and cameras.
    Json list = RunJson({"rules", "list", "--server", "Tokyo Dépôt"});
    // The list is filtered by server, and the new rule must appear in it because it holds cameras
    // of that server.
    auto it = std::find_if(list.begin(), list.end(), [&](const Json &r) { return r["id"] == id; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ((*it)["state"], "enabled");
    EXPECT_EQ((*it)["timeType"], "timeRange");
    Json shown = RunJson({"rules", "show", "travaux cli"});
    ASSERT_EQ(shown["cameras"].size(), held->cameras.size());
    for (size_t i = 0; i < held->cameras.size(); ++i) {
        // Each stored camera is a pair of server id and channel id. Show must also name the server
        // that owns it.
        const auto &[serverId, channelId] = held->cameras[i];
        EXPECT_EQ(shown["cameras"][i]["serverId"], serverId);
        EXPECT_EQ(shown["cameras"][i]["channelId"], channelId);
        std::optional<AmsIzoServer> owner = ById(server->servers(), serverId);
        EXPECT_EQ(shown["cameras"][i]["server"], owner->name);
    }
    EXPECT_EQ(shown["scope"], "selectedCameras");
    // The start was given to the minute; show prints it with seconds.
    EXPECT_EQ(shown["start"], "2031-03-01T08:00:00");

    // Disable is called by id and enable by name. Both are checked against the stored state and
    // against the state filter of list.
    EXPECT_EQ(RunJson({"rules", "disable", std::to_string(id)})[0]["result"], "disabled");
    EXPECT_EQ(ById(server->rules(), id)->state, AMS_RULE_DISABLED);
    Json disabled = RunJson({"rules", "list", "--state", "disabled"});
    EXPECT_TRUE(std::any_of(disabled.begin(), disabled.end(), [&](const Json &r) { return r["id"] == id; }));
    EXPECT_EQ(RunJson({"rules", "enable", "Travaux CLI"})[0]["result"], "enabled");
    EXPECT_EQ(ById(server->rules(), id)->state, AMS_RULE_ENABLED);

    RunJson({"rules", "delete", "Travaux CLI"});
    EXPECT_FALSE(ById(server->rules(), id));
}

TEST_F(CliRuleSet, RulesOfEveryTimeType)
{
    // The days and hours options add up: 1 × 24 + 6 = 30 hours.
    Json hours = RunJson({"rules", "create", "Heures CLI", "--days", "1", "--hours", "6", "--camera", "Paris Siège/1"});
    std::optional<AmsRule> rule = ById(server->rules(), hours[0]["id"]);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->type, AMS_RULE_HOURS);
    EXPECT_EQ(rule->hours, 30);
    EXPECT_EQ(rule->tzSel, AMS_ZONE_AMS) << "a rule that starts now is in the AMS's zone";

    // The test expects schedule id 1 and list id 1, so these two demo names must resolve to id 1.
    // The --disabled flag creates the rule in the disabled state.
    Json scheduled = RunJson({"rules", "create", "Planifiée CLI", "--schedule", "Heures de bureau", "--holidays",
                              "Jours fériés", "--camera", "2/1", "--disabled"});
    rule = ById(server->rules(), scheduled[0]["id"]);
    EXPECT_EQ(rule->type, AMS_RULE_SCHEDULE);
    // A schedule rule is evaluated in the camera's zone, unlike the hours rule above, which uses
    // the zone of the AMS.
    EXPECT_EQ(rule->tzSel, AMS_ZONE_CAMERA);
    EXPECT_EQ(rule->state, AMS_RULE_DISABLED);
    EXPECT_EQ(rule->scheduleId, 1);
    EXPECT_EQ(rule->dateListId, 1);

    Json exception = RunJson({"rules", "create", "Exception CLI", "--exceptions", "Fenêtres de maintenance", "--period",
                              "08:00-10:00", "--period", "14:00-14:15", "--camera", "1/2"});
    rule = ById(server->rules(), exception[0]["id"]);
    EXPECT_EQ(rule->type, AMS_RULE_EXCEPTION);
    ASSERT_EQ(rule->exceptionTimes.size(), 2u);
    // The stored end is one minute before the given end. 10:00 becomes 9×60+59 = 599 and 14:15
    // becomes 14×60+14 = 854, so a period keeps its last included minute.
    EXPECT_EQ(rule->exceptionTimes[0].endKey(), 9 * 60 + 59);
    EXPECT_EQ(rule->exceptionTimes[1].endKey(), 14 * 60 + 14);
}

TEST_F(CliRuleSet, RuleWizardChecks)
{
    // One case is the arguments that follow "rules create", together with a fragment that the
    // error text must contain.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The first name differs only in case from an existing rule. The other cases use a fresh name
    // and break one check each: end before start, a past range, too many hours, no camera, an
    // unreachable server, an unknown camera, the wrong list kind, a missing period, an unknown
    // schedule, two time types, or an unknown zone.
    const std::vector<Case> cases = {
        {{"Maintenance accueil PARIS", "--hours", "2", "--camera", "1/1"}, "rule name already exists"},
        {{"R", "--from", "2031-01-02 08:00", "--to", "2031-01-01 08:00", "--camera", "1/1"}, "time range is invalid"},
        {{"R", "--from", "2020-01-01 08:00", "--to", "2020-01-02 08:00", "--camera", "1/1"}, "has expired"},
        {{"R", "--hours", "745", "--camera", "1/1"}, "--hours"},
        {{"R", "--hours", "2"}, "At least one camera must be checked"},
        {{"R", "--hours", "2", "--camera", "Sydney Port/1"}, "unreachable"},
        {{"R", "--hours", "2", "--camera", "1/Nowhere"}, "Nowhere"},
        {{"R", "--exceptions", "Jours fériés", "--period", "08:00-09:00", "--camera", "1/1"},
         "An exception list must be selected"},
        {{"R", "--exceptions", "Jours d'inventaire", "--camera", "1/1"}, "At least one time period"},
        {{"R", "--schedule", "Nope", "--camera", "1/1"}, "Nope"},
        {{"R", "--hours", "2", "--schedule", "Heures de bureau", "--camera", "1/1"}, "exactly one of"},
        {{"R", "--hours", "2", "--zone", "utc", "--camera", "1/1"}, "--zone"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"rules", "create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CliRun run = Run(args);
        EXPECT_EQ(run.status, 2) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // No create request reached the server, so every refusal above was decided before anything was
    // sent.
    EXPECT_EQ(Count("/createAlarmSuspensionRule.xml"), 0);
    // An expired rule cannot be enabled as it is.
    CliRun expired = Run({"rules", "enable", "Audit annuel terminé"});
    EXPECT_EQ(expired.status, 2);
    EXPECT_NE(expired.err.find("expired time range"), std::string::npos) << expired.err;
}

TEST_F(CliRuleSet, SeveralItemsActInTurnAndTheFirstRefusalStops)
{
    // Schedule 1 is used by rule 4: the AMS refuses its delete; the one before
    // it in the run is deleted, the one after it is not tried.
    Json first = RunJson({"schedules", "create", "Premier", "sun"});
    Json last = RunJson({"schedules", "create", "Dernier", "sat"});
    // Clears the request log, so that the count below covers only this delete run.
    server->clearRequests();
    CliRun run = Run({"schedules", "delete", "Premier", "Heures de bureau", "Dernier"});
    // Status 1, not the usage status 2, marks a refusal by the server.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("The schedule could not be deleted"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("still used"), std::string::npos) << "the AMS's reason: " << run.err;
    // Two requests were sent: the first succeeds, the second is refused, and the third is never
    // sent.
    EXPECT_EQ(Count("/deleteAlarmSuspensionSchedule.xml"), 2);
    EXPECT_FALSE(ById(server->schedules(), first[0]["id"].get<int>()));
    EXPECT_TRUE(ById(server->schedules(), last[0]["id"].get<int>()));
    EXPECT_TRUE(ById(server->schedules(), 1));
    // What was done before the refusal is still reported.
    Json done = Json::parse(run.out);
    // Standard output lists only the delete that completed.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]["name"], "Premier");
}

} // namespace
