// The rule checker: findings about the rules, schedules and date lists of a
// rule set that an administrator with hundreds of rules cannot see at a
// glance: rules that have expired or soon will, rules that can never suspend
// anything, rules on unreachable servers, duplicated and redundant rules,
// schedules and lists that nothing uses, and names that the console's
// case-blind lookups cannot tell apart.
//
// Each finding carries a severity, a kind with a stable number and text code,
// the item concerned, and an English text with %named% placeholders plus
// their values, ready to become a catalogue message; `message` is that text
// filled in.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "CWkClock.h"

#include <string>
#include <utility>
#include <vector>

enum class WkFindingSeverity : int { Error = 0, Warning = 1, Info = 2 };

// Numbers and codes never change; new kinds take new numbers.
enum class WkFindingKind : int {
    RuleExpired = 1,            // an enabled Hours or TimeRange rule whose end has passed in its zone
    RuleExpiresSoon = 2,        // ... whose end comes within the expiry notice
    EmptySchedule = 3,          // a schedule rule whose schedule has no range
    HolidayOnlySchedule = 4,    // ranges on the holiday day only, and no holiday to come
    ExceptionDatesPast = 5,     // an exception rule whose list has no date from today on
    CamerasAbsent = 6,          // no camera of the rule is in the directory
    SomeCamerasAbsent = 7,      // some cameras of the rule are not in the directory
    UnreachableServer = 8,      // the rule names cameras of a server the AMS cannot reach
    DuplicateRule = 9,          // same time and same cameras as a rule of lower id
    CoveredRule = 10,           // everything it suspends another rule suspends on the same cameras
    UnusedSchedule = 11,        // no rule uses the schedule
    UnusedDateList = 12,        // no rule uses the date list
    SimilarRuleNames = 13,      // names differ only by letter case or spaces
    SimilarScheduleNames = 14,
    SimilarDateListNames = 15,
};

enum class WkFindingObject : int { Rule = 0, Schedule = 1, DateList = 2 };

struct WkRuleFinding {
    WkFindingSeverity severity = WkFindingSeverity::Info;
    WkFindingKind kind = WkFindingKind::RuleExpired;
    WkFindingObject object = WkFindingObject::Rule;
    int id = 0;      // the rule, schedule or date list
    int otherId = 0; // the rule duplicated or covering, the item of the similar name, or the Izo server; else 0
    std::string code;    // stable text code of the kind, e.g. "rule-expired"
    std::string text;    // English text with %named% placeholders
    std::vector<std::pair<std::string, std::string>> args; // placeholder name and value
    std::string message; // the text with the values in
};

class CRuleChecker {
public:
    struct Options {
        // Enabled timed rules ending within this many hours are reported.
        int expiryNoticeHours = 24;
        // Coverage is judged over this many days from now (8 weeks: every
        // weekday eight times, long enough for monthly date lists to show).
        int coverageDays = 56;
    };

    explicit CRuleChecker(CAmsAlarmSuspensionRules &rules, const CWkClock &clock = CWkClock::System());
    CRuleChecker(CAmsAlarmSuspensionRules &rules, const CWkClock &clock, const Options &options);

    // Reads the set under its lock, then works on its own copy. Findings of
    // a disabled rule are information, whatever their kind. Findings are
    // ordered by severity, kind, id and other id. Throws CWK_StatusMsg (1)
    // when the set lock cannot be taken.
    std::vector<WkRuleFinding> Check() const;

    static WkFindingSeverity SeverityOf(WkFindingKind kind);
    static const char *CodeOf(WkFindingKind kind);
    static const char *TextOf(WkFindingKind kind);

private:
    CAmsAlarmSuspensionRules &m_rules;
    const CWkClock &m_clock;
    Options m_options;
};
