/*
 * Turns a site's rule set into bundle form and copies one rule set into another. ExExportSite
 * holds the rule set's lock and fills only the requested parts, each sorted by name. Rules pass
 * through ExRuleOf, which names each camera by server and channel through ExNameCamera and
 * ServerName. ExCopyRuleSet copies lists, schedules, rules, the server map and time zones while
 * holding the source's lock.
 */
#include "ExSite.h"

#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CWK_StatusMsg.h"
#include "ExText.h"
#include "OrvRuleValue.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <algorithm>

std::string ExSite::ServerName(int serverId) const
{
    // The rule set's server map is searched first, then site.servers. An empty result means the
    // server is unknown, and callers treat that as missing.
    if (const CAmsAlarmSuspensionRuleServer *server = ruleSet.GetServerMap().FindServer(serverId))
        return server->GetName();
    for (const CIzoServerParams &s : servers)
        if (s.id == serverId)
            return s.name;
    return {};
}

void ExCopyRuleSet(CAmsAlarmSuspensionRules &from, CAmsAlarmSuspensionRules &to,
                   const std::vector<CIzoServerParams> &servers)
{
    // The source's lock is held for the whole copy.
    CWkMutexLock lock(from.GetLock());
    std::map<int, CHolidayExceptionList *> lists;
    from.CollectDateLists(lists);
    // Lists and schedules are copied first and keep their ids. Rules are then rebuilt against the
    // target rather than copied.
    for (const auto &[id, list] : lists)
        to.AddDateList(std::make_unique<CAmsHolidayExceptionList>(*list), id);
    std::map<int, CWKSchedule *> schedules;
    from.CollectSchedules(schedules);
    for (const auto &[id, schedule] : schedules)
        to.AddSchedule(std::make_unique<CAmsSchedule>(*schedule), id);
    std::vector<CAlarmSuspensionRule *> rules;
    from.CollectRules(rules);
    for (const CAlarmSuspensionRule *rule : rules) {
        try {
            const OrvRuleValue value = OrvRuleValue::Of(*rule);
            to.AddRule(value.MakeRule(to), value.id);
        } catch (const CWK_StatusMsg &e) {
            wk_log_message(WK_LOG_WARNING, "Rule %d not copied: %s", rule->GetId(), e.GetMessage().c_str());
        }
    }
    to.GetServerMap() = from.GetServerMap();
    to.SetAmsTimeZone(from.GetAmsTimeZone());
    // Time zones are copied for each server id known to the server map or to servers; the set
    // removes duplicates, and ids without a zone are skipped.
    std::set<int> ids;
    {
        CAmsAlarmSuspensionRuleServerMapIterator it(from.GetServerMap());
        for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
            ids.insert(s->GetServerId());
    }
    for (const CIzoServerParams &s : servers)
        ids.insert(s.id);
    for (int id : ids)
        if (std::optional<wk_time_zone> zone = from.GetServerTimeZone(id))
            to.SetServerTimeZone(id, *zone);
}

std::optional<ExCameraRef> ExNameCamera(const ExSite &site, const WkCameraKey &key)
{
    ExCameraRef camera;
    camera.server = site.ServerName(key.serverId);
    // An unknown server gives no camera, and ExRuleOf counts it as left out.
    if (camera.server.empty())
        return std::nullopt;
    camera.channel = key.channelId;
    // The camera's name is filled only when the server map knows the camera; otherwise the
    // reference holds the channel alone.
    if (const CAmsAlarmSuspensionRuleCamera *found = site.ruleSet.GetServerMap().FindCamera(key.serverId, key.channelId))
        camera.camera = found->GetName();
    return camera;
}

ExRule ExRuleOf(const ExSite &site, const CAlarmSuspensionRule &rule, int *leftOut)
{
    ExRule r;
    r.name = rule.GetName();
    r.state = rule.GetState();
    r.timeType = rule.GetTimeType();
    r.zone = rule.GetTimeZoneSelection();
    // The members filled depend on the time type. Any type other than hours, time range or
    // schedule takes the date list and the exception time ranges.
    switch (r.timeType) {
    case WK_RULE_TIME_TYPE_HOURS:
        r.hours = rule.GetHours();
        r.start = rule.GetTimeRange().GetStart();
        r.end = rule.GetTimeRange().GetEnd();
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        r.start = rule.GetTimeRange().GetStart();
        r.end = rule.GetTimeRange().GetEnd();
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE:
        if (rule.GetSchedule())
            r.schedule = rule.GetSchedule()->GetName();
        if (rule.GetDateList())
            r.dateList = rule.GetDateList()->GetName();
        break;
    default:
        if (rule.GetDateList())
            r.dateList = rule.GetDateList()->GetName();
        r.exceptionTimes.assign(rule.GetExceptionTimeRanges().begin(), rule.GetExceptionTimeRanges().end());
        break;
    }
    int missing = 0;
    for (const WkCameraKey &key : rule.GetCameras()) {
        if (std::optional<ExCameraRef> camera = ExNameCamera(site, key))
            r.cameras.push_back(*camera);
        else
            ++missing;
    }
    // Sorting by server name, ignoring case, and then by channel makes the order independent of
    // the rule's own order: (b,2), (A,5), (a,1) becomes (A,5), (a,1), (b,2).
    std::sort(r.cameras.begin(), r.cameras.end(), [](const ExCameraRef &a, const ExCameraRef &b) {
        if (!ExSameName(a.server, b.server))
            return ExNameLess(a.server, b.server);
        return a.channel < b.channel;
    });
    // leftOut is optional; a null pointer skips the count.
    if (leftOut)
        *leftOut = missing;
    return r;
}

size_t ExExport::Count() const
{
    size_t n = 0;
    for (ExPart part : kExAllParts)
        n += bundle.Count(part);
    return n;
}

namespace {

template <class T> void SortByName(std::vector<T> &items)
{
    std::sort(items.begin(), items.end(), [](const T &a, const T &b) { return ExNameLess(a.name, b.name); });
}

} // namespace

ExExport ExExportSite(const ExSite &site, const std::set<ExPart> &parts)
{
    ExExport result;
    ExBundle &bundle = result.bundle;
    // The const_cast exists only so the lock can be taken and the collections read.
    CAmsAlarmSuspensionRules &set = const_cast<CAmsAlarmSuspensionRules &>(site.ruleSet);
    CWkMutexLock lock(set.GetLock());
    // A requested part gets an engaged, possibly empty, list; a part that was not requested stays
    // unset. Ack states and users also need the site to have them.
    if (parts.count(ExPart::Lists)) {
        bundle.lists.emplace();
        std::map<int, CHolidayExceptionList *> lists;
        set.CollectDateLists(lists);
        for (const auto &[id, list] : lists) {
            ExList l{list->GetName(), list->IsHoliday(), {}};
            for (const auto &[date, description] : list->GetDates())
                l.dates.push_back({date, description});
            bundle.lists->push_back(std::move(l));
        }
        SortByName(*bundle.lists);
    }
    if (parts.count(ExPart::Schedules)) {
        bundle.schedules.emplace();
        std::map<int, CWKSchedule *> schedules;
        set.CollectSchedules(schedules);
        for (const auto &[id, schedule] : schedules)
            bundle.schedules->push_back(
                {schedule->GetName(), {schedule->GetTimeRanges().begin(), schedule->GetTimeRanges().end()}});
        SortByName(*bundle.schedules);
    }
    if (parts.count(ExPart::Rules)) {
        bundle.rules.emplace();
        std::vector<CAlarmSuspensionRule *> rules;
        set.CollectRules(rules);
        for (const CAlarmSuspensionRule *rule : rules) {
            int leftOut = 0;
            bundle.rules->push_back(ExRuleOf(site, *rule, &leftOut));
            // One warning is added per camera key whose server is unknown, so a rule with three
            // such cameras gives three warnings.
            for (const WkCameraKey &key : rule->GetCameras())
                if (site.ServerName(key.serverId).empty())
                    result.warnings.push_back(ExMsg(WK_MSG_EX_CAMERA_LEFT_OUT,
                                                    {wk_arg_string("rule", rule->GetName().c_str()),
                                                     wk_arg_int("server", key.serverId)}));
        }
        SortByName(*bundle.rules);
    }
    if (parts.count(ExPart::AckStates) && site.ackStates) {
        bundle.ackStates.emplace();
        for (const CAlarmStateParams &s : *site.ackStates)
            bundle.ackStates->push_back({s.name, s.enabled});
        SortByName(*bundle.ackStates);
    }
    if (parts.count(ExPart::Users) && site.users) {
        bundle.users.emplace();
        for (const COrvUserParams &u : *site.users)
            bundle.users->push_back({u.username, u.enabled, u.admin, u.liveView, u.search, u.modifyAlarmData});
        SortByName(*bundle.users);
    }
    if (parts.count(ExPart::Servers)) {
        bundle.servers.emplace();
        // Never the credentials' password: a bundle is meant to be shared.
        for (const CIzoServerParams &s : site.servers)
            bundle.servers->push_back({s.name, s.hostname, static_cast<int>(s.port), s.username, s.deleted});
        SortByName(*bundle.servers);
    }
    return result;
}
