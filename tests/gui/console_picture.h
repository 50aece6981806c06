// A plain picture of what the console's tabs hold, or of what amsim's
// database holds, for one comparison: the tests that check that the console
// shows what the AMS holds compare two of them.
#pragma once

#include "AmsServer.h"
#include "CAlarmStatesDlg.h"
#include "CAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsAlarmSuspensionRulesDlg.h"
#include "CHolidayExceptionList.h"
#include "CIzoServersDlg.h"
#include "COrvHolidaysExceptionsDlg.h"
#include "COrvMainApp.h"
#include "COrvMainDlg.h"
#include "COrvSchedulesDlg.h"
#include "COrvSystemDlg.h"
#include "COrvTextList.h"
#include "COrvUsersDlg.h"
#include "CWKSchedule.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct ConsolePicture {
    std::map<int, std::string> servers, users, states, lists, schedules, rules;
    std::string database;
    // The names the schedules tab lists, sorted (the lists tab shows one
    // kind of list at a time).
    std::string scheduleNames;

    bool operator==(const ConsolePicture &) const = default;
    std::string Describe() const
    {
        std::ostringstream out;
        auto put = [&](const char *what, const std::map<int, std::string> &items) {
            out << what << ":";
            for (const auto &[id, text] : items)
                out << " " << id << "=" << text;
            out << "\n";
        };
        put("servers", servers);
        put("users", users);
        put("states", states);
        put("lists", lists);
        put("schedules", schedules);
        put("rules", rules);
        out << "database: " << database << "\n";
        out << "schedules tab: " << scheduleNames << "\n";
        return out.str();
    }
};

inline void PrintTo(const ConsolePicture &p, std::ostream *os) { *os << "\n" << p.Describe(); }

namespace console_picture {

inline std::string Flag(bool value) { return value ? "+" : "-"; }

template <class Tab> Tab *TabOf(COrvMainDlg *window, OrvTabKind kind) { return dynamic_cast<Tab *>(window->Tab(kind)); }

// The names of a names list, sorted, one string.
inline std::string Names(const COrvTextList *list)
{
    std::vector<std::string> names;
    for (int row = 0; row < list->Count(); ++row)
        names.push_back(list->TextAt(row).toStdString());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string &n : names)
        joined += n + ";";
    return joined;
}

// The names of a map's "name|..." texts, sorted, one string: what a names
// list should list.
inline std::string Names(const std::map<int, std::string> &items)
{
    std::vector<std::string> names;
    for (const auto &[id, text] : items)
        names.push_back(text.substr(0, text.find('|')));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string &n : names)
        joined += n + ";";
    return joined;
}

} // namespace console_picture

// What amsim's database holds, read through amsim's own store.
inline ConsolePicture AmsimPicture(const AmsServer &server, bool withTabNames)
{
    using console_picture::Flag;
    ConsolePicture p;
    for (const AmsIzoServer &s : server.servers())
        p.servers[s.id] = s.name + "|" + s.hostname + "|" + std::to_string(s.port) + "|" + Flag(s.deleted());
    for (const AmsUser &u : server.users())
        p.users[u.id] = u.username + "|" + Flag(u.enabled);
    for (const AmsAckState &s : server.ackStates())
        p.states[s.id] = s.name + "|" + Flag(s.enabled);
    for (const AmsDateList &l : server.dateLists())
        p.lists[l.id] = l.name + "|" + std::to_string(l.dates.size());
    for (const AmsSchedule &s : server.schedules())
        p.schedules[s.id] = s.name;
    for (const AmsRule &r : server.rules())
        p.rules[r.id] = r.name + "|" + std::to_string(r.state);
    const AmsDbProperties db = server.dbProperties();
    p.database = std::to_string(db.minFreeDiskSpace) + "|" + std::to_string(db.keepRecordsDays) + "|" +
                 std::to_string(db.dbMaintenanceTime);
    if (withTabNames) {
        p.scheduleNames = console_picture::Names(p.schedules);
    }
    return p;
}

// What the console's tabs hold: the records of the servers, users and
// states tabs, the system tab's properties, the rule set the rules, lists
// and schedules tabs show, and (withTabNames) the names the schedules tab lists.
inline ConsolePicture ConsoleTabsPicture(COrvMainApp &app, bool withTabNames)
{
    using console_picture::Flag;
    using console_picture::TabOf;
    COrvMainDlg *window = app.GetMainDlg();
    ConsolePicture p;
    for (const CIzoServerParams &s : TabOf<CIzoServersDlg>(window, ORV_TAB_SERVERS)->Items())
        p.servers[s.id] = s.name + "|" + s.hostname + "|" + std::to_string(s.port) + "|" + Flag(s.deleted);
    for (const COrvUserParams &u : TabOf<COrvUsersDlg>(window, ORV_TAB_USERS)->Items())
        p.users[u.id] = u.username + "|" + Flag(u.enabled);
    for (const CAlarmStateParams &s : TabOf<CAlarmStatesDlg>(window, ORV_TAB_ACK_STATES)->Items())
        p.states[s.id] = s.name + "|" + Flag(s.enabled);
    {
        CAmsAlarmSuspensionRules &set = app.GetRuleSet();
        CWkMutexLock lock(set.GetLock());
        std::map<int, CHolidayExceptionList *> lists;
        set.CollectDateLists(lists);
        for (const auto &[id, list] : lists)
            p.lists[id] = list->GetName() + "|" + std::to_string(list->GetDates().size());
        std::map<int, CWKSchedule *> schedules;
        set.CollectSchedules(schedules);
        for (const auto &[id, schedule] : schedules)
            p.schedules[id] = schedule->GetName();
        std::vector<CAlarmSuspensionRule *> rules;
        set.CollectRules(rules);
        for (const CAlarmSuspensionRule *rule : rules)
            p.rules[rule->GetId()] = rule->GetName() + "|" + std::to_string(rule->GetState());
    }
    const COrvDatabaseProperties db = TabOf<COrvSystemDlg>(window, ORV_TAB_SYSTEM)->Properties();
    p.database = std::to_string(db.freeSpaceMB) + "|" + std::to_string(db.keepDays) + "|" +
                 std::to_string(db.maintenanceHour);
    if (withTabNames) {
        p.scheduleNames = console_picture::Names(TabOf<COrvSchedulesDlg>(window, ORV_TAB_SCHEDULES)->NameList());
    }
    return p;
}
