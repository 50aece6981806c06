/*
 * Builds an import plan saying, for each item of a bundle, whether applying it would create,
 * change, leave unchanged or conflict with what the site holds. Planner walks the bundle's parts
 * in a fixed order (servers, ack states, users, lists, schedules, then rules) so that a rule can
 * find the plan items of the lists and schedules it names. Each Plan method finds the site's
 * counterpart by name, runs its checks through Conflict, where the first fault wins, and settles
 * the action with Outcome. ExMatchCameras turns a rule's camera references into server and channel
 * keys, and unmatched cameras gather in the plan's missing list.
 */
#include "ExPlan.h"

#include "ExText.h"
#include "wk_text.h"

#include <algorithm>

const char *ExActionWord(ExAction action)
{
    switch (action) {
    case ExAction::Create: return "create";
    case ExAction::Change: return "change";
    case ExAction::Unchanged: return "unchanged";
    case ExAction::Conflict: return "conflict";
    }
    // Reached only for a value outside the four named actions, which gets an empty word.
    return "";
}

int ExActionMessage(ExAction action)
{
    switch (action) {
    case ExAction::Create: return WK_MSG_EX_ACTION_CREATE;
    case ExAction::Change: return WK_MSG_EX_ACTION_CHANGE;
    case ExAction::Unchanged: return WK_MSG_EX_ACTION_UNCHANGED;
    case ExAction::Conflict: return WK_MSG_EX_ACTION_CONFLICT;
    }
    // Reached only for a value outside the four named actions, which gets the no-text message.
    return WK_MSG_NONE_TEXT;
}

std::string ExPlanItem::DetailText() const
{
    // The conflict text appears only for a Conflict and the changed field names only for a Change,
    // joined by ", "; notes follow for any action, joined by spaces. A Change with changes port
    // and username and one note N gives "port, username N".
    std::string text = action == ExAction::Conflict ? conflict : std::string();
    if (action == ExAction::Change)
        for (const std::string &c : changes)
            text += (text.empty() ? "" : ", ") + c;
    for (const std::string &note : notes)
        text += (text.empty() ? "" : " ") + note;
    return text;
}

std::string ExMissing::Text() const
{
    // A missing entry without a camera stands for a whole server that was not found.
    if (!camera)
        return ExMsg(WK_MSG_EX_MISSING_SERVER, {wk_arg_string("server", server.c_str())});
    return ExMsg(WK_MSG_EX_MISSING_CAMERA, {wk_arg_string("server", server.c_str()),
                                           wk_arg_string("camera", ExCameraText(*camera).c_str())});
}

size_t ExPlan::Count(ExAction action) const
{
    return static_cast<size_t>(
        std::count_if(items.begin(), items.end(), [&](const ExPlanItem &i) { return i.action == action; }));
}

// Linear search returning the first item with that part and bundle index, or null.
const ExPlanItem *ExPlan::Find(ExPart part, size_t index) const
{
    for (const ExPlanItem &item : items)
        if (item.part == part && item.index == index)
            return &item;
    return nullptr;
}

// ---- cameras ----------------------------------------------------------------------------------------

namespace {

const CAmsAlarmSuspensionRuleServer *DirectoryServer(const ExSite &site, const std::string &name)
{
    // The iterator is built from a non-const map, so the const rule set is cast; the loop only
    // reads through it.
    auto &directory = const_cast<CAmsAlarmSuspensionRuleServerMap &>(site.ruleSet.GetServerMap());
    CAmsAlarmSuspensionRuleServerMapIterator it(directory);
    // The first directory server whose name matches by ExSameName.
    for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
        if (ExSameName(s->GetName(), name))
            return s;
    return nullptr;
}

const CIzoServerParams *RecordServer(const ExSite &site, const std::string &name)
{
    for (const CIzoServerParams &s : site.servers)
        if (ExSameName(s.name, name))
            return &s;
    return nullptr;
}

} // namespace

ExCameraMatch ExMatchCameras(const ExSite &site, const ExRule &rule)
{
    ExCameraMatch match;
    for (const ExCameraRef &ref : rule.cameras) {
        const CAmsAlarmSuspensionRuleServer *server = DirectoryServer(site, ref.server);
        // A server in the rule directory wins; the site's records are searched only when the
        // directory has none of that name.
        const CIzoServerParams *record = server ? nullptr : RecordServer(site, ref.server);
        if (!server && !record) {
            match.missing.push_back({ref.server, std::nullopt, {rule.name}});
            continue;
        }
        const int serverId = server ? server->GetServerId() : record->id;
        // Reached for a server known only from records, or one whose connection failed, so its
        // cameras cannot be checked.
        if (!server || server->IsConnectFailed()) {
            // The site cannot tell its cameras now: the channel stands, as the
            // rule wizard keeps the cameras of such servers.
            if (ref.channel)
                match.keys.insert({serverId, *ref.channel});
            else
                match.missing.push_back({ref.server, ref, {rule.name}});
            continue;
        }
        const CAmsAlarmSuspensionRuleCamera *byName = nullptr;
        int sameName = 0;
        // The camera name decides only when exactly one camera of the server has it: with two
        // cameras named Gate, the reference falls back to its channel.
        if (!ref.camera.empty())
            for (const auto &[channel, camera] : server->GetCameras())
                if (ExSameName(camera->GetName(), ref.camera)) {
                    byName = camera.get();
                    ++sameName;
                }
        if (byName && sameName == 1) {
            match.keys.insert({serverId, byName->GetChannelId()});
            continue;
        }
        // Without a unique name match the channel decides, and a reference with neither is
        // missing.
        const CAmsAlarmSuspensionRuleCamera *byChannel = ref.channel ? server->FindCamera(*ref.channel) : nullptr;
        if (!byChannel) {
            match.missing.push_back({ref.server, ref, {rule.name}});
            continue;
        }
        match.keys.insert({serverId, *ref.channel});
        // Matched by channel although a differing name was given: the key is kept with a note
        // naming both, such as Gate expected at channel 3 but Yard found there.
        if (!ref.camera.empty() && !ExSameName(byChannel->GetName(), ref.camera))
            match.notes.push_back(ExMsg(WK_MSG_EX_MATCHED_BY_CHANNEL,
                                        {wk_arg_string("camera", ref.camera.c_str()),
                                         wk_arg_string("server", server->GetName().c_str()),
                                         wk_arg_int("channel", *ref.channel),
                                         wk_arg_string("found", byChannel->GetName().c_str())}));
    }
    return match;
}

// ---- the plan -----------------------------------------------------------------------------------------

namespace {

// The tabs' edit fields take names of at most 32 characters.
constexpr size_t kTabNameCharacters = 32;

class Planner {
public:
    // Keeps the clock's time in UTC for the expiry test and derives today's local date for
    // past-date notes, so one plan uses one moment throughout.
    Planner(const ExBundle &bundle, const ExSite &site, const CWkClock &clock)
        : m_bundle(bundle), m_site(site), m_now(clock.NowUtc())
    {
        wk_time local{};
        wk_time_to_local(&local, &m_now);
        m_today = CWKDate(local);
    }

    ExPlan Make()
    {
        // Rules come last because ScheduleReference and ListReference look up the plan items
        // already made for lists and schedules. The plan is moved out at the end, so Make is
        // called once per Planner.
        if (m_bundle.servers)
            for (size_t i = 0; i < m_bundle.servers->size(); ++i)
                Add(PlanServer(i));
        if (m_bundle.ackStates)
            for (size_t i = 0; i < m_bundle.ackStates->size(); ++i)
                Add(PlanAckState(i));
        if (m_bundle.users)
            for (size_t i = 0; i < m_bundle.users->size(); ++i)
                Add(PlanUser(i));
        if (m_bundle.lists)
            for (size_t i = 0; i < m_bundle.lists->size(); ++i)
                Add(PlanList(i));
        if (m_bundle.schedules)
            for (size_t i = 0; i < m_bundle.schedules->size(); ++i)
                Add(PlanSchedule(i));
        if (m_bundle.rules)
            for (size_t i = 0; i < m_bundle.rules->size(); ++i)
                Add(PlanRule(i));
        return std::move(m_plan);
    }

private:
    void Add(ExPlanItem item) { m_plan.items.push_back(std::move(item)); }

    static ExPlanItem Item(ExPart part, size_t index, const std::string &name)
    {
        ExPlanItem item;
        item.part = part;
        item.index = index;
        item.name = name;
        return item;
    }

    static void Conflict(ExPlanItem &item, const std::string &text)
    {
        if (item.action == ExAction::Conflict)
            return; // the first fault wins, as in the dialogs
        item.action = ExAction::Conflict;
        item.conflict = text;
    }

    // Does nothing after a conflict. Otherwise an item not on the site is Create whatever the
    // changes, and a found one is Change when any field differs, else Unchanged.
    static void Outcome(ExPlanItem &item, bool found, std::vector<std::string> changes)
    {
        if (item.action == ExAction::Conflict)
            return;
        item.changes = std::move(changes);
        item.action = !found ? ExAction::Create : item.changes.empty() ? ExAction::Unchanged : ExAction::Change;
    }

    static void CheckXmlSafe(ExPlanItem &item, const std::string &text, int fieldMessage)
    {
        // The message names the field by its GUI text, so a bad hostname reports the hostname
        // field.
        if (!wk_is_xml_safe_text(text.c_str()))
            Conflict(item, ExMsg(WK_MSG_INVALID_CHARACTERS,
                                 {wk_arg_string("fieldName", wk_gui_format(fieldMessage).c_str())}));
    }

    static void CheckNewName(ExPlanItem &item, bool found)
    {
        // Only new names are held to 32, counted in characters rather than bytes; an existing
        // longer name on the site passes because nothing is renamed.
        if (!found && ExCharacterCount(item.name) > kTabNameCharacters)
            Conflict(item, ExMsg(WK_MSG_EX_NAME_TOO_LONG, {wk_arg_int("max", static_cast<int>(kTabNameCharacters))}));
    }

    // ---- administration records ----

    ExPlanItem PlanServer(size_t i)
    {
        const ExServer &s = (*m_bundle.servers)[i];
        ExPlanItem item = Item(ExPart::Servers, i, s.name);
        // Matched by name; all three texts are checked before the host and port test.
        const CIzoServerParams *found = RecordServer(m_site, s.name);
        CheckXmlSafe(item, s.name, WK_MSG_SERVER_DISPLAY_NAME_FIELD);
        CheckXmlSafe(item, s.hostname, WK_MSG_HOSTNAME);
        CheckXmlSafe(item, s.username, WK_MSG_USERNAME);
        if (!s.deleted) {
            // Two active servers never share a host and port, here or in the bundle.
            auto samePlace = [&](const std::string &host, int port) {
                // Host names compare by wk_utf8_compare_nocase and ports exactly.
                return wk_utf8_compare_nocase(host, s.hostname) == 0 && port == s.port;
            };
            // A site server clashes unless it is the one being updated, is deleted, or is named in
            // the bundle; a bundle-named server is compared through its own bundle entry in the
            // next loop instead.
            for (const CIzoServerParams &other : m_site.servers)
                if (&other != found && !other.deleted && samePlace(other.hostname, static_cast<int>(other.port)) &&
                    !BundleNames(ExPart::Servers, other.name))
                    Conflict(item, ExMsg(WK_MSG_SERVER_HOST_PORT_NOT_UNIQUE));
            // Only earlier bundle servers are compared, so a clashing pair raises one conflict, on
            // the later item.
            for (size_t j = 0; j < i; ++j) {
                const ExServer &other = (*m_bundle.servers)[j];
                if (!other.deleted && samePlace(other.hostname, other.port))
                    Conflict(item, ExMsg(WK_MSG_SERVER_HOST_PORT_NOT_UNIQUE));
            }
        }
        std::vector<std::string> changes;
        if (found) {
            item.siteId = found->id;
            // Fields compare exactly as stored, so a hostname differing only in case is a change
            // here although the host and port test treats case alike.
            if (found->hostname != s.hostname)
                changes.push_back("hostname");
            if (static_cast<int>(found->port) != s.port)
                changes.push_back("port");
            if (found->username != s.username)
                changes.push_back("username");
            if (found->deleted != s.deleted)
                changes.push_back("deleted");
        } else {
            // A new server is created without a password, which the note reports; existing servers
            // keep theirs.
            item.notes.push_back(ExMsg(WK_MSG_EX_NO_PASSWORD));
        }
        Outcome(item, found != nullptr, changes);
        return item;
    }

    // Whether the bundle's part has an item of that name.
    bool BundleNames(ExPart part, const std::string &name) const
    {
        // Answers for servers only; for any other part it returns false.
        if (part == ExPart::Servers && m_bundle.servers)
            return std::any_of(m_bundle.servers->begin(), m_bundle.servers->end(),
                               [&](const ExServer &s) { return ExSameName(s.name, name); });
        return false;
    }

    ExPlanItem PlanAckState(size_t i)
    {
        const ExAckState &s = (*m_bundle.ackStates)[i];
        ExPlanItem item = Item(ExPart::AckStates, i, s.name);
        const CAlarmStateParams *found = nullptr;
        if (m_site.ackStates)
            for (const CAlarmStateParams &state : *m_site.ackStates)
                if (ExSameName(state.name, s.name))
                    found = &state;
        CheckNewName(item, found != nullptr);
        CheckXmlSafe(item, s.name, WK_MSG_ACK_STATE);
        std::vector<std::string> changes;
        if (found) {
            item.siteId = found->id;
            // Only the enabled flag is compared.
            if (found->enabled != s.enabled)
                changes.push_back("enabled");
        }
        Outcome(item, found != nullptr, changes);
        return item;
    }

    ExPlanItem PlanUser(size_t i)
    {
        const ExUser &u = (*m_bundle.users)[i];
        ExPlanItem item = Item(ExPart::Users, i, u.name);
        const COrvUserParams *found = nullptr;
        if (m_site.users)
            for (const COrvUserParams &user : *m_site.users)
                if (ExSameName(user.username, u.name))
                    found = &user;
        // A user not on the site is a conflict, as the bundle gives no password; the item returns
        // before Outcome, holding that conflict.
        if (!found) {
            Conflict(item, ExMsg(WK_MSG_EX_NEW_USER_NEEDS_PASSWORD));
            return item;
        }
        item.siteId = found->id;
        std::vector<std::string> changes;
        // Site and bundle flags in pairs, in the same order as words; each pair that differs puts
        // its word into changes.
        const std::pair<bool, bool> flags[] = {{found->enabled, u.enabled},
                                               {found->admin, u.admin},
                                               {found->liveView, u.liveView},
                                               {found->search, u.search},
                                               {found->modifyAlarmData, u.modifyAlarmData}};
        const char *const words[] = {"enabled", "admin", "liveView", "search", "modifyAlarmData"};
        for (size_t f = 0; f < 5; ++f)
            if (flags[f].first != flags[f].second)
                changes.push_back(words[f]);
        // The account logged on keeps its rights, as the users tab protects it.
        if (ExSameName(found->username, m_site.loggedOnUser)) {
            // Taking the admin right from the logged-on account or disabling it is a conflict; its
            // other changes go through.
            if (found->admin && !u.admin)
                Conflict(item, ExMsg(WK_MSG_CLI_OWN_ADMIN));
            if (found->enabled && !u.enabled)
                Conflict(item, ExMsg(WK_MSG_CLI_OWN_DISABLE));
        }
        Outcome(item, true, changes);
        return item;
    }

    // ---- lists and schedules ----

    void NotePastDates(ExPlanItem &item, const ExList &list, const CHolidayExceptionList *previous) const
    {
        std::string dates;
        // A date counts as past when it lies before today's local date, and dates the existing
        // list already holds are not reported, so only newly added past dates appear. With today
        // 2025-03-10, a new 2025-01-01 is noted.
        for (const ExDate &d : list.dates)
            if (d.date < m_today && !(previous && previous->FindDate(d.date)))
                dates += (dates.empty() ? "" : ", ") + d.date.ToString();
        if (!dates.empty())
            item.notes.push_back(ExMsg(WK_MSG_CLI_PAST_DATES, {wk_arg_string("dates", dates.c_str())}));
    }

    ExPlanItem PlanList(size_t i)
    {
        const ExList &l = (*m_bundle.lists)[i];
        ExPlanItem item = Item(ExPart::Lists, i, l.name);
        const int id = m_site.ruleSet.GetDateListIdByName(l.name);
        const CHolidayExceptionList *found = id >= 0 ? m_site.ruleSet.GetDateList(id) : nullptr;
        CheckNewName(item, found != nullptr);
        // A list keeps its kind: a holiday list in the bundle cannot update an exception list of
        // that name, or the other way round.
        if (found && found->IsHoliday() != l.holiday)
            Conflict(item, ExMsg(WK_MSG_EX_LIST_KIND_FIXED));
        if (l.dates.empty())
            Conflict(item, ExMsg(WK_MSG_CLI_LIST_NEEDS_DATE));
        std::vector<std::string> changes;
        if (found) {
            item.siteId = found->GetId();
            std::vector<ExDate> held;
            for (const auto &[date, description] : found->GetDates())
                held.push_back({date, description});
            // Compared as whole vectors of date and description, so a different order or a changed
            // description counts as a change.
            if (held != l.dates)
                changes.push_back("dates");
        }
        // Past dates are noted only for items that will be applied.
        if (item.action != ExAction::Conflict)
            NotePastDates(item, l, found);
        Outcome(item, found != nullptr, changes);
        return item;
    }

    ExPlanItem PlanSchedule(size_t i)
    {
        const ExSchedule &s = (*m_bundle.schedules)[i];
        ExPlanItem item = Item(ExPart::Schedules, i, s.name);
        const int id = m_site.ruleSet.GetScheduleIdByName(s.name);
        const CWKSchedule *found = id >= 0 ? m_site.ruleSet.GetSchedule(id) : nullptr;
        CheckNewName(item, found != nullptr);
        if (s.ranges.empty())
            Conflict(item, ExMsg(WK_MSG_EX_SCHEDULE_NEEDS_RANGE));
        std::vector<std::string> changes;
        if (found) {
            item.siteId = found->GetId();
            // Copied into a vector to compare with the bundle's ranges in order.
            const std::vector<CWKTimeOfDayRange> held(found->GetTimeRanges().begin(), found->GetTimeRanges().end());
            if (held != s.ranges)
                changes.push_back("ranges");
        }
        Outcome(item, found != nullptr, changes);
        return item;
    }

    // ---- rules ----

    // Where a rule's schedule or list comes from: the site's id, or the
    // plan item that creates it.
    struct Reference {
        // The site's id when the object exists there, else 0.
        int siteId = 0;
        // Index into m_plan.items of the Create item that makes the object, set only when the site
        // has none.
        std::optional<size_t> creator;
        bool found = false;
    };

    // The plan item of the part whose bundle item has that name.
    std::optional<size_t> PlannedItem(ExPart part, const std::string &name) const
    {
        // Searches only the items planned so far, which is why rules come after lists and
        // schedules; the first item of that part and name wins.
        for (size_t k = 0; k < m_plan.items.size(); ++k) {
            const ExPlanItem &planned = m_plan.items[k];
            if (planned.part == part && ExSameName(planned.name, name))
                return k;
        }
        return std::nullopt;
    }

    Reference ScheduleReference(const std::string &name) const
    {
        Reference ref;
        const int id = m_site.ruleSet.GetScheduleIdByName(name);
        // The site's schedule comes first; a planned one counts only when its item will create it,
        // so a conflicting or absent schedule leaves the reference unfound.
        if (id >= 0) {
            ref.siteId = id;
            ref.found = true;
        } else if (std::optional<size_t> k = PlannedItem(ExPart::Schedules, name);
                   k && m_plan.items[*k].action == ExAction::Create) {
            ref.creator = k;
            ref.found = true;
        }
        return ref;
    }

    // A list of the right kind, or the conflict text.
    Reference ListReference(ExPlanItem &item, const std::string &name, bool holiday) const
    {
        Reference ref;
        const int kindMessage = holiday ? WK_MSG_HOLIDAY_LIST : WK_MSG_EXCEPTION_LIST;
        const std::string kind = wk_gui_format(kindMessage);
        const int id = m_site.ruleSet.GetDateListIdByName(name);
        bool isHoliday = holiday;
        if (id >= 0) {
            ref.siteId = id;
            ref.found = true;
            isHoliday = m_site.ruleSet.GetDateList(id)->IsHoliday();
        } else if (std::optional<size_t> k = PlannedItem(ExPart::Lists, name);
                   k && m_plan.items[*k].action == ExAction::Create) {
            ref.creator = k;
            ref.found = true;
            // For a list still to be created, the kind comes from the bundle list that the plan
            // item indexes.
            isHoliday = (*m_bundle.lists)[m_plan.items[*k].index].holiday;
        }
        // An unfound list and a list of the wrong kind are both conflicts on the rule, and both
        // messages name the wanted kind.
        if (!ref.found)
            Conflict(item, ExMsg(WK_MSG_EX_REFERENCE_MISSING,
                                 {wk_arg_string("kind", kind.c_str()), wk_arg_string("name", name.c_str())}));
        else if (isHoliday != holiday)
            Conflict(item, ExMsg(WK_MSG_EX_LIST_WRONG_KIND,
                                 {wk_arg_string("kind", kind.c_str()), wk_arg_string("name", name.c_str())}));
        return ref;
    }

    void NoteMissing(const ExMissing &missing)
    {
        // Entries merge when the server names match and both have no camera or equal cameras; the
        // rule names are then added without repeats, so each missing camera appears once with
        // every rule that needs it.
        for (ExMissing &known : m_plan.missing)
            if (ExSameName(known.server, missing.server) && known.camera.has_value() == missing.camera.has_value() &&
                (!known.camera || *known.camera == *missing.camera)) {
                for (const std::string &rule : missing.rules)
                    if (std::find(known.rules.begin(), known.rules.end(), rule) == known.rules.end())
                        known.rules.push_back(rule);
                return;
            }
        m_plan.missing.push_back(missing);
    }

    ExPlanItem PlanRule(size_t i)
    {
        const ExRule &r = (*m_bundle.rules)[i];
        ExPlanItem item = Item(ExPart::Rules, i, r.name);
        const CAlarmSuspensionRule *found = m_site.ruleSet.FindRuleByName(r.name);
        if (found)
            item.siteId = found->GetId();

        // The wizard's checks, page by page.
        if (r.name.find_first_not_of(" \t") == std::string::npos)
            Conflict(item, ExMsg(WK_MSG_RULE_NAME_BLANK));
        // Since Conflict keeps the first fault, the order of these checks sets their priority:
        // blank name, bad range, expiry, references, no cameras, missing cameras.
        if (r.timeType == WK_RULE_TIME_TYPE_TIME_RANGE && !wk_time_earlier(&r.start, &r.end))
            Conflict(item, ExMsg(WK_MSG_RULE_TIME_RANGE_INVALID));
        ExCameraMatch cameras = ExMatchCameras(m_site, r);
        for (const ExMissing &m : cameras.missing)
            NoteMissing(m);
        // The expiry test runs only for enabled hour or time-range rules whose cameras were all
        // found, since the zone offset is worked out from the rule's zone and the matched camera
        // keys.
        if ((r.timeType == WK_RULE_TIME_TYPE_HOURS || r.timeType == WK_RULE_TIME_TYPE_TIME_RANGE) &&
            r.state == WK_RULE_STATE_ENABLED && cameras.missing.empty()) {
            // The expiry test: the end must not have passed in the rule's zone.
            wk_time now = m_now;
            // The UTC now is moved by the zone's offset and compared with the rule's end; an end
            // before it makes the rule past or expired, by time type.
            wk_time_sub_seconds(&now, m_site.ruleSet.ZoneOffset(r.zone, cameras.keys));
            if (wk_time_later(&now, &r.end))
                Conflict(item, ExMsg(r.timeType == WK_RULE_TIME_TYPE_HOURS ? WK_MSG_RULE_TIME_RANGE_PAST
                                                                           : WK_MSG_RULE_TIME_RANGE_EXPIRED));
        }
        Reference schedule, list;
        if (r.timeType == WK_RULE_TIME_TYPE_SCHEDULE) {
            schedule = ScheduleReference(r.schedule);
            if (!schedule.found)
                Conflict(item, ExMsg(WK_MSG_EX_REFERENCE_MISSING,
                                     {wk_arg_string("kind", wk_gui_format(WK_MSG_SCHEDULE).c_str()),
                                      wk_arg_string("name", r.schedule.c_str())}));
            // A schedule rule's date list is optional and must be a holiday list; an exception
            // rule's list is required and must be an exception list.
            if (!r.dateList.empty())
                list = ListReference(item, r.dateList, true);
        } else if (r.timeType == WK_RULE_TIME_TYPE_EXCEPTION) {
            if (r.exceptionTimes.empty())
                Conflict(item, ExMsg(WK_MSG_NO_TIME_PERIOD_SELECTED));
            list = ListReference(item, r.dateList, false);
        }
        if (r.cameras.empty())
            Conflict(item, ExMsg(WK_MSG_NO_CAMERA_CHECKED));
        // Only the first missing camera is named in the conflict; all of them reached the plan's
        // missing list above.
        if (!cameras.missing.empty())
            Conflict(item, cameras.missing.front().Text());
        // needs records the plan item indices of the schedule and list that this rule relies on
        // being created.
        for (const std::optional<size_t> &creator : {schedule.creator, list.creator})
            if (creator)
                item.needs.push_back(*creator);
        // The camera notes replace any notes the item had.
        item.notes = std::move(cameras.notes);

        std::vector<std::string> changes;
        if (found) {
            if (found->GetState() != r.state)
                changes.push_back("state");
            if (!SameTime(*found, r, schedule, list))
                changes.push_back("timeSpec");
            // The rule's stored camera keys must equal the matched set exactly.
            if (found->GetCameras() != cameras.keys)
                changes.push_back("cameras");
        }
        Outcome(item, found != nullptr, changes);
        return item;
    }

    static bool SameTime(const CAlarmSuspensionRule &held, const ExRule &r, const Reference &schedule,
                         const Reference &list)
    {
        if (held.GetTimeType() != r.timeType || held.GetTimeZoneSelection() != r.zone)
            return false;
        // A reference the rule does not want must be absent on the held rule; a wanted one must
        // exist, be a site object rather than one still to be created, and have the same id. A
        // list still to be created therefore always counts as a change.
        auto sameRef = [](const auto *object, const Reference &ref, bool wanted) {
            if (!wanted)
                return object == nullptr;
            return object && !ref.creator && object->GetId() == ref.siteId;
        };
        switch (r.timeType) {
        case WK_RULE_TIME_TYPE_HOURS:
            // For hours, the count and start must match; the end is not compared.
            return held.GetHours() == r.hours && wk_time_equal(&held.GetTimeRange().GetStart(), &r.start);
        case WK_RULE_TIME_TYPE_TIME_RANGE:
            return wk_time_equal(&held.GetTimeRange().GetStart(), &r.start) &&
                   wk_time_equal(&held.GetTimeRange().GetEnd(), &r.end);
        case WK_RULE_TIME_TYPE_SCHEDULE:
            return sameRef(held.GetSchedule(), schedule, true) && sameRef(held.GetDateList(), list, !r.dateList.empty());
        // The remaining type, exception, compares the list and then the exception time ranges in
        // order.
        default: {
            const std::vector<CWKTimeOfDayRange> times(held.GetExceptionTimeRanges().begin(),
                                                       held.GetExceptionTimeRanges().end());
            return sameRef(held.GetDateList(), list, true) && times == r.exceptionTimes;
        }
        }
    }

    // Held by reference, so the bundle and site must outlive the Planner, as they do within
    // ExMakePlan.
    const ExBundle &m_bundle;
    const ExSite &m_site;
    wk_time m_now;
    CWKDate m_today;
    ExPlan m_plan;
};

} // namespace

ExPlan ExMakePlan(const ExBundle &bundle, const ExSite &site, const CWkClock &clock)
{
    // A new Planner per call, which reads the clock once in its constructor.
    return Planner(bundle, site, clock).Make();
}
