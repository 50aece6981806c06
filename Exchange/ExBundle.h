// The site bundle: a site's holiday and exception lists, weekly schedules and
// alarm suspension rules, and optionally its acknowledgement states, users
// and Izo servers, as a versioned JSON document (docs/bundle.md, with its
// JSON Schema in docs/bundle.schema.json).
//
// Everything refers to everything else by name: a rule names its schedule
// and date list, and its cameras by Izo server name plus camera name or
// channel, so that a bundle moves between sites whose ids differ. No id and
// no password is ever written.
//
// Reading checks the whole document before anything is used: a broken
// document, an unknown version, a wrong type, a missing or unknown member, a
// bad date or time, a name used twice: each is refused with a CExchangeError
// that names the member's path (for example rules[3].timeSpec.type).
#pragma once

#include "wk_date.h"
#include "wk_rule_types.h"
#include "wk_time.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The format word and the version this build reads and writes.
inline constexpr const char *kExBundleFormat = "tarnwick-bundle";
inline constexpr int kExBundleVersion = 1;

// The parts of a bundle, in the order they are applied: the administration
// records first (they refer to nothing), then lists, schedules and rules,
// each of which may refer to those before it.
enum class ExPart : int { Servers, AckStates, Users, Lists, Schedules, Rules };
inline constexpr std::array<ExPart, 6> kExAllParts = {ExPart::Servers, ExPart::AckStates, ExPart::Users,
                                                      ExPart::Lists,   ExPart::Schedules, ExPart::Rules};
// The parts an export holds unless told otherwise.
inline const std::set<ExPart> kExDefaultParts = {ExPart::Lists, ExPart::Schedules, ExPart::Rules};

// The member name of the part in a bundle ("lists", "izoServers"...).
const char *ExPartWord(ExPart part);
std::optional<ExPart> ExPartOfWord(const std::string &word);
// The catalogue message that names the part (the tab's title).
int ExPartMessage(ExPart part);

struct ExDate {
    CWKDate date;
    std::string description; // never empty: a date without one gets its own text
    bool operator==(const ExDate &other) const { return date == other.date && description == other.description; }
};

struct ExList {
    std::string name;
    bool holiday = true;
    std::vector<ExDate> dates; // date order, each date once
};

struct ExSchedule {
    std::string name;
    std::vector<CWKTimeOfDayRange> ranges; // key order, inclusive ends
};

// A camera by its Izo server's name and by its own name, its channel, or both.
struct ExCameraRef {
    std::string server;
    std::optional<int> channel;
    std::string camera; // empty: unknown
    bool operator==(const ExCameraRef &other) const = default;
};
// "Entrée" (#2), "Entrée", #2: the camera as messages name it.
std::string ExCameraText(const ExCameraRef &camera);

struct ExRule {
    std::string name;
    int state = WK_RULE_STATE_DISABLED;
    int timeType = WK_RULE_TIME_TYPE_HOURS;
    int zone = WK_RULE_TZ_AMS;
    int hours = 0;       // Hours
    wk_time start{};     // Hours, TimeRange
    wk_time end{};       // TimeRange (Hours: start plus the hours, not written)
    std::string schedule; // Schedule
    std::string dateList; // Schedule: the holiday list, empty for none; Exception: the exception list
    std::vector<CWKTimeOfDayRange> exceptionTimes; // Exception; day 0, key order
    std::vector<ExCameraRef> cameras;
};

struct ExServer {
    std::string name;
    std::string hostname;
    int port = 18081;
    std::string username;
    bool deleted = false;
};

struct ExUser {
    std::string name;
    bool enabled = true;
    bool admin = false;
    bool liveView = false;
    bool search = false;
    bool modifyAlarmData = false;
};

struct ExAckState {
    std::string name;
    bool enabled = true;
};

struct ExBundle {
    // A part that is absent was not exported; an import leaves it alone.
    std::optional<std::vector<ExServer>> servers;
    std::optional<std::vector<ExAckState>> ackStates;
    std::optional<std::vector<ExUser>> users;
    std::optional<std::vector<ExList>> lists;
    std::optional<std::vector<ExSchedule>> schedules;
    std::optional<std::vector<ExRule>> rules;

    bool Has(ExPart part) const;
    // Number of items of the part (0 when absent).
    size_t Count(ExPart part) const;
    // Drops every part not in the set.
    void KeepOnly(const std::set<ExPart> &parts);
};

// The bundle as JSON text: members in a fixed order, two-space indent, a
// final line feed; the same bundle always gives the same text.
std::string ExBundleToJson(const ExBundle &bundle);
// The items whose texts are not valid UTF-8 (written with U+FFFD in their
// place), each as its part and its name: "izoServers \"Paris\"".
std::vector<std::string> ExItemsWithInvalidText(const ExBundle &bundle);
// Reads a bundle; file names the source in messages. Throws CExchangeError.
ExBundle ExBundleFromJson(const std::string &text, const std::string &file);
// Reads the file (at most 16 MB) and the bundle in it. Throws CExchangeError.
ExBundle ExReadBundle(const std::string &path);

// Words of the rule values in a bundle.
const char *ExStateWord(int state);
const char *ExTimeTypeWord(int type);
const char *ExZoneWord(int zone);
const char *ExDayWord(int day);
