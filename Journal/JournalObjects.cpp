/*
 * Turns records sent to or read from the AMS into the JSON text stored as an entry's before and
 * after, in the shape the site bundle uses for each item. Most functions wrap the record in a
 * one-item ExBundle, serialise the bundle, and cut out that single item, so entries follow the
 * bundle's own writer. Database properties are instead written directly as three integers.
 * JournalDbOfJson and JournalBundleOf go the other way, turning stored text back into properties
 * or a bundle.
 */
#include "JournalObjects.h"

#include "CAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRuleServerMap.h"
#include "CHolidayExceptionList.h"
#include "CWKSchedule.h"
#include "ExSite.h"
#include "ExText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// The one item of a one-item bundle, as the bundle writes it.
std::string ItemJson(ExBundle bundle, ExPart part)
{
    // Parses the whole bundle's JSON and takes element 0 of the part's array, which holds the
    // single item the caller put there.
    const Json root = Json::parse(ExBundleToJson(bundle));
    // Dumped compactly with no indentation; invalid UTF-8 is replaced instead of throwing.
    return root.at(ExPartWord(part)).at(0).dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string JournalServerJson(const CIzoServerParams &server)
{
    ExBundle b;
    // The password is not among the fields copied, so it never enters the JSON.
    b.servers.emplace().push_back(
        ExServer{server.name, server.hostname, static_cast<int>(server.port), server.username, server.deleted});
    return ItemJson(std::move(b), ExPart::Servers);
}

std::string JournalUserJson(const COrvUserParams &user, const std::string &name)
{
    ExBundle b;
    // The name is passed separately, so a rename is written under its new name.
    b.users.emplace().push_back(ExUser{name, user.enabled, user.admin, user.liveView, user.search, user.modifyAlarmData});
    return ItemJson(std::move(b), ExPart::Users);
}

std::string JournalAckStateJson(const CAlarmStateParams &state)
{
    ExBundle b;
    b.ackStates.emplace().push_back(ExAckState{state.name, state.enabled});
    return ItemJson(std::move(b), ExPart::AckStates);
}

std::string JournalDbJson(const COrvDatabaseProperties &p)
{
    // Gives for example {"freeSpaceMB":500,"keepDays":30,"maintenanceHour":3}; ordered_json keeps
    // this member order.
    return Json{{"freeSpaceMB", p.freeSpaceMB}, {"keepDays", p.keepDays}, {"maintenanceHour", p.maintenanceHour}}
        .dump();
}

std::optional<COrvDatabaseProperties> JournalDbOfJson(const std::string &json)
{
    // Parses without exceptions: malformed text yields a discarded value, which fails is_object.
    const Json j = Json::parse(json, nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    COrvDatabaseProperties p;
    // Every member must be present and an integer. One missing member, or a value such as 30.5,
    // makes the whole result nullopt.
    for (auto [member, field] : {std::pair{"freeSpaceMB", &p.freeSpaceMB}, std::pair{"keepDays", &p.keepDays},
                                 std::pair{"maintenanceHour", &p.maintenanceHour}}) {
        if (!j.contains(member) || !j[member].is_number_integer())
            return std::nullopt;
        *field = j[member].get<int>();
    }
    return p;
}

std::string JournalListJson(const CHolidayExceptionList &list)
{
    ExList l{list.GetName(), list.IsHoliday(), {}};
    for (const auto &[date, description] : list.GetDates())
        l.dates.push_back({date, description});
    ExBundle b;
    b.lists.emplace().push_back(std::move(l));
    return ItemJson(std::move(b), ExPart::Lists);
}

std::string JournalScheduleJson(const CWKSchedule &schedule)
{
    ExBundle b;
    b.schedules.emplace().push_back(
        ExSchedule{schedule.GetName(), {schedule.GetTimeRanges().begin(), schedule.GetTimeRanges().end()}});
    return ItemJson(std::move(b), ExPart::Schedules);
}

std::string JournalRuleJson(const CAlarmSuspensionRule &rule, const CAmsAlarmSuspensionRuleServerMap &directory,
                            const std::function<std::string(int)> &serverName)
{
    // Everything but the cameras as the export writes it; the cameras from
    // the live directory, which the export would have copied first.
    static const ExSite kNoSite;
    // Converted with an empty site; the cameras that conversion gives are cleared and rebuilt
    // below.
    ExRule r = ExRuleOf(kNoSite, rule);
    r.cameras.clear();
    for (const WkCameraKey &key : rule.GetCameras()) {
        ExCameraRef camera;
        // The server name comes from the set's directory first, then from serverName. A camera
        // whose server has no name from either source is left out.
        if (const CAmsAlarmSuspensionRuleServer *server = directory.FindServer(key.serverId))
            camera.server = server->GetName();
        else
            camera.server = serverName(key.serverId);
        if (camera.server.empty())
            continue;
        camera.channel = key.channelId;
        // A channel missing from the directory keeps an empty camera name but stays in the list.
        if (const CAmsAlarmSuspensionRuleCamera *found = directory.FindCamera(key.serverId, key.channelId))
            camera.camera = found->GetName();
        r.cameras.push_back(std::move(camera));
    }
    // Sorted by server name and then by channel, so the same cameras always give the same JSON.
    std::sort(r.cameras.begin(), r.cameras.end(), [](const ExCameraRef &a, const ExCameraRef &b) {
        return ExSameName(a.server, b.server) ? a.channel < b.channel : ExNameLess(a.server, b.server);
    });
    ExBundle b;
    b.rules.emplace().push_back(std::move(r));
    return ItemJson(std::move(b), ExPart::Rules);
}

ExBundle JournalBundleOf(const std::string &kind, const std::string &json)
{
    // Wraps the stored item in a header with the current format and version, under the kind word.
    // A parse failure is not reported here; the discarded value goes to ExBundleFromJson.
    const Json item = Json::parse(json, nullptr, false);
    Json root = {{"format", kExBundleFormat}, {"version", kExBundleVersion}, {kind, Json::array({item})}};
    return ExBundleFromJson(root.dump(), "journal");
}
