/*
 * Carries out an import plan against a site. ExApplyPlan walks the plan items in order, decides
 * which ones are sent, and hands each sent item to an Applier, which builds the console request
 * for that item's part and sends it through the IExSender. The Applier edits the site's rule set
 * as a working copy: new lists and schedules enter it under the ids the AMS answered, so later
 * rules find them by name. A refusal or a lost answer sets the report's stopped flag, after which
 * the remaining chosen items are marked not sent. ExDryRunCompletion supplies a success without
 * any traffic.
 */
#include "ExApply.h"

#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "CWK_StatusMsg.h"
#include "ExText.h"
#include "wk_log.h"

#include <memory>

const char *ExResultWord(ExResult result)
{
    switch (result) {
    case ExResult::Applied: return "applied";
    case ExResult::Unchanged: return "unchanged";
    case ExResult::LeftOut: return "leftOut";
    case ExResult::Refused: return "refused";
    case ExResult::NotSent: return "notSent";
    case ExResult::Unknown: return "unknown";
    }
    // This line is reached only for a value outside the enumerators listed above.
    return "";
}

std::string ExReport::Summary() const
{
    // ExApplyPlan takes left-out items back off chosen, so total counts the items that were sent
    // or were stopped before being sent.
    return ExMsg(WK_MSG_EX_SUMMARY,
                 {wk_arg_int("done", static_cast<int>(applied)), wk_arg_int("total", static_cast<int>(chosen))});
}

OrvCompletion ExDryRunCompletion(const OrvRequest &request)
{
    // A create answers with the id the request already carries; servers and alarm states put that
    // id in both fields of the answer. Every other request gets a default-constructed completion
    // of its own Completion type, so a dry-run rule is never reported as corrected.
    return std::visit(OrvOverloaded{
                          [](const Orv::CreateHolidayList &r) -> OrvCompletion {
                              return Orv::OnHolidayListCreated{r.list.GetId()};
                          },
                          [](const Orv::CreateSchedule &r) -> OrvCompletion {
                              return Orv::OnScheduleCreated{r.schedule.GetId()};
                          },
                          [](const Orv::CreateRule &r) -> OrvCompletion {
                              return Orv::OnRuleCreated{r.rule.GetId(), std::nullopt};
                          },
                          [](const Orv::AddIzoServer &r) -> OrvCompletion {
                              return Orv::OnIzoServerAdded{r.server.id, r.server.id};
                          },
                          [](const Orv::AddAlarmState &r) -> OrvCompletion {
                              return Orv::OnAlarmStateAdded{r.state.id, r.state.id};
                          },
                          [](const auto &r) -> OrvCompletion {
                              return typename std::decay_t<decltype(r)>::Completion{};
                          },
                      },
                      request);
}

namespace {

// A chosen item that cannot be sent after all; not a refusal of the AMS.
class CLeftOut : public std::runtime_error {
public:
    // Thrown by MakeRule when a named schedule, list or camera cannot be found. ExApplyPlan
    // catches it on its own path, so the run goes on past it, unlike a refusal.
    explicit CLeftOut(const std::string &text) : std::runtime_error(text) {}
};

// A model step that fails (it should not, after the plan's checks) is a
// refusal with the model's text.
template <class F> auto Model(F &&step)
{
    try {
        return step();
    } catch (const CWK_StatusMsg &e) {
        // The refusal keeps its default sent flag, so a model failure is reported as Refused and
        // stops the run.
        throw CExchangeRefusal(e.GetMessage().empty() ? wk_status_string(e.GetStatus(), 1) : e.GetMessage());
    }
}

class Applier {
public:
    // Holds references for one run. m_set refers to the site's rule set, so the lists and
    // schedules it adds or edits change the caller's site.
    Applier(const ExPlan &plan, const ExBundle &bundle, ExSite &site, IExSender &sender)
        : m_plan(plan), m_bundle(bundle), m_site(site), m_set(site.ruleSet), m_sender(sender)
    {
    }

    // Sends what the item needs; returns its id at the site.
    int Apply(const ExPlanItem &item)
    {
        switch (item.part) {
        // item.index selects from the bundle vector for the item's part, so the plan may only hold
        // items for parts that the bundle carries.
        case ExPart::Servers: return Server(item, (*m_bundle.servers)[item.index]);
        case ExPart::AckStates: return AckState(item, (*m_bundle.ackStates)[item.index]);
        case ExPart::Users: return User(item, (*m_bundle.users)[item.index]);
        case ExPart::Lists: return List(item, (*m_bundle.lists)[item.index]);
        case ExPart::Schedules: return Schedule(item, (*m_bundle.schedules)[item.index]);
        case ExPart::Rules: return Rule(item, (*m_bundle.rules)[item.index]);
        }
        return 0;
    }

    // Returning the note also clears it, so a corrected-rule note reaches only the item that
    // produced it.
    std::string TakeNote() { return std::exchange(m_note, std::string()); }

private:
    template <class T> T Send(const OrvRequest &request)
    {
        OrvCompletion completion = m_sender.Send(request);
        if (T *done = std::get_if<T>(&completion))
            return *done;
        // Any completion other than the expected success type is logged with both names and then
        // turned into a refusal, so an answer of the wrong kind stops the run.
        wk_log_message(WK_LOG_WARNING, "Import: %s answered with %s", OrvName(request), OrvName(completion));
        throw CExchangeRefusal(ExMsg(WK_MSG_ANSWER_UNREADABLE));
    }

    int Server(const ExPlanItem &item, const ExServer &s)
    {
        CIzoServerParams server;
        if (item.action == ExAction::Create) {
            // -1 marks a server that is new to the AMS; the id in the answer replaces it. A server
            // that is deleted in the bundle is added and then deleted straight away, which takes
            // two requests.
            server.id = -1;
            server.name = s.name;
            server.hostname = s.hostname;
            server.port = static_cast<unsigned>(s.port);
            server.username = s.username;
            server.id = Send<Orv::OnIzoServerAdded>(Orv::AddIzoServer{server}).newId;
            if (s.deleted)
                Send<Orv::OnIzoServerDeleted>(Orv::DeleteIzoServer{server.id});
            return server.id;
        }
        // The server held under the item's site id is the starting point, so any field the bundle
        // does not set keeps its AMS value.
        for (const CIzoServerParams &held : m_site.servers)
            if (held.id == item.siteId)
                server = held;
        // The password stays as the AMS has it: an empty one is not sent.
        server.password.clear();
        server.hostname = s.hostname;
        server.port = static_cast<unsigned>(s.port);
        server.username = s.username;
        // When the changes list holds only "deleted", no change request is sent, only the restore
        // or the delete. For example, changes {"deleted"} for a server deleted at the site but not
        // in the bundle sends only RestoreIzoServer.
        const bool fields = std::any_of(item.changes.begin(), item.changes.end(),
                                        [](const std::string &c) { return c != "deleted"; });
        // The restore is sent before the field change and the delete after it, so the change
        // always reaches a server that is not deleted.
        if (server.deleted && !s.deleted)
            Send<Orv::OnIzoServerRestored>(Orv::RestoreIzoServer{server.id});
        if (fields)
            Send<Orv::OnIzoServerChanged>(Orv::ChangeIzoServer{server});
        if (!server.deleted && s.deleted)
            Send<Orv::OnIzoServerDeleted>(Orv::DeleteIzoServer{server.id});
        return server.id;
    }

    int AckState(const ExPlanItem &item, const ExAckState &s)
    {
        if (item.action == ExAction::Create)
            return Send<Orv::OnAlarmStateAdded>(Orv::AddAlarmState{CAlarmStateParams{-1, s.name, s.enabled}}).newId;
        CAlarmStateParams state{item.siteId, s.name, s.enabled};
        // The held name replaces the bundle's name, so a change to an existing state alters only
        // its enabled flag.
        for (const CAlarmStateParams &held : *m_site.ackStates)
            if (held.id == item.siteId)
                state.name = held.name;
        Send<Orv::OnAlarmStateChanged>(Orv::ChangeAlarmState{state});
        return state.id;
    }

    int User(const ExPlanItem &item, const ExUser &u)
    {
        COrvUserParams user;
        // The user held under the item's site id is the base for the request; the item's action is
        // not consulted, so each user item is sent as a change.
        for (const COrvUserParams &held : *m_site.users)
            if (held.id == item.siteId)
                user = held;
        // Name and password stay as they are.
        user.newUsername.clear();
        user.password.clear();
        user.enabled = u.enabled;
        user.admin = u.admin;
        user.liveView = u.liveView;
        user.search = u.search;
        user.modifyAlarmData = u.modifyAlarmData;
        Send<Orv::OnUserChanged>(Orv::ChangeUser{user});
        return user.id;
    }

    int List(const ExPlanItem &item, const ExList &l)
    {
        if (item.action == ExAction::Create) {
            // The list is built in the working copy's model before it is sent. The id in the
            // answer must be positive and not already in use in the working copy; otherwise the
            // item is refused and the list is not added.
            auto list = Model([&] { return CAmsHolidayExceptionList::NewList(m_set, l.name, l.holiday); });
            for (const ExDate &d : l.dates)
                list->AddDate(d.date, d.description.c_str());
            const int newId = Send<Orv::OnHolidayListCreated>(Orv::CreateHolidayList{*list}).newId;
            if (newId <= 0 || m_set.GetDateList(newId))
                throw CExchangeRefusal(ExMsg(WK_MSG_LIST_ANSWER_UNUSABLE,
                                             {wk_arg_string("name", l.name.c_str()), wk_arg_int("id", newId)}));
            m_set.AddDateList(std::move(list), newId);
            return newId;
        }
        CHolidayExceptionList *previous = m_set.GetDateList(item.siteId);
        // The edited copy drops every held date and takes the bundle's dates. The request carries
        // it together with the previous list.
        CAmsHolidayExceptionList edited(*previous);
        for (const auto &[date, description] : previous->GetDates())
            edited.DeleteDate(date);
        for (const ExDate &d : l.dates)
            edited.AddDate(d.date, d.description.c_str());
        const std::string failures =
            Send<Orv::OnHolidayListChanged>(Orv::ChangeHolidayList{edited, *previous}).failureText;
        // A non-empty failure text in the answer counts as a refusal. The working copy is
        // overwritten only when the answer has no failures.
        if (!failures.empty())
            throw CExchangeRefusal(failures);
        *previous = edited;
        return item.siteId;
    }

    int Schedule(const ExPlanItem &item, const ExSchedule &s)
    {
        if (item.action == ExAction::Create) {
            auto schedule = Model([&] { return CAmsSchedule::NewSchedule(m_set, s.name); });
            for (const CWKTimeOfDayRange &r : s.ranges)
                if (int status = schedule->AddTimeRange(r))
                    throw CExchangeRefusal(wk_status_string(status, 1));
            const int newId = Send<Orv::OnScheduleCreated>(Orv::CreateSchedule{*schedule}).newId;
            if (newId <= 0 || m_set.GetSchedule(newId))
                throw CExchangeRefusal(ExMsg(WK_MSG_SCHEDULE_ANSWER_UNUSABLE,
                                             {wk_arg_string("name", s.name.c_str()), wk_arg_int("id", newId)}));
            m_set.AddSchedule(std::move(schedule), newId);
            return newId;
        }
        CWKSchedule *previous = m_set.GetSchedule(item.siteId);
        CAmsSchedule edited(*previous);
        // The schedule's ranges are replaced as a whole: every held range is removed before the
        // bundle's ranges are added.
        edited.DeleteAllTimeRanges();
        for (const CWKTimeOfDayRange &r : s.ranges)
            if (int status = edited.AddTimeRange(r))
                throw CExchangeRefusal(wk_status_string(status, 1));
        Send<Orv::OnScheduleChanged>(Orv::ChangeSchedule{edited});
        *previous = edited;
        return item.siteId;
    }

    // The rule as the wizard would store it, its schedule and list found by
    // name in the working copy (where new ones have their AMS ids by now).
    std::unique_ptr<CAmsAlarmSuspensionRule> MakeRule(const ExRule &r, int id)
    {
        // The id lookups return a negative value for an unknown name, and that becomes a left-out
        // item naming the kind and the name.
        auto find = [&](int found, int kindMessage, const std::string &name) {
            if (found < 0)
                throw CLeftOut(ExMsg(WK_MSG_EX_REFERENCE_MISSING, {wk_arg_string("kind", wk_gui_format(kindMessage).c_str()),
                                                                   wk_arg_string("name", name.c_str())}));
            return found;
        };
        CWKSchedule *schedule = nullptr;
        CHolidayExceptionList *list = nullptr;
        // A schedule rule needs its schedule and may also have a list, and an exception rule needs
        // its list. Hours and time-range rules look up neither.
        if (r.timeType == WK_RULE_TIME_TYPE_SCHEDULE) {
            schedule = m_set.GetSchedule(find(m_set.GetScheduleIdByName(r.schedule), WK_MSG_SCHEDULE, r.schedule));
            if (!r.dateList.empty())
                list = m_set.GetDateList(find(m_set.GetDateListIdByName(r.dateList), WK_MSG_HOLIDAY_LIST, r.dateList));
        } else if (r.timeType == WK_RULE_TIME_TYPE_EXCEPTION) {
            list = m_set.GetDateList(find(m_set.GetDateListIdByName(r.dateList), WK_MSG_EXCEPTION_LIST, r.dateList));
        }
        const ExCameraMatch cameras = ExMatchCameras(m_site, r);
        // Any camera that cannot be matched leaves the rule out, and the report names the first
        // missing one.
        if (!cameras.missing.empty())
            throw CLeftOut(cameras.missing.front().Text());
        return Model([&] {
            auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, r.name);
            rule->SetTimeZoneSelection(r.zone);
            switch (r.timeType) {
            case WK_RULE_TIME_TYPE_HOURS: rule->SetTimeNextXhours(r.start, r.hours); break;
            case WK_RULE_TIME_TYPE_TIME_RANGE: rule->SetTimeRange(r.start, r.end); break;
            case WK_RULE_TIME_TYPE_SCHEDULE: rule->SetSchedule(schedule, list); break;
            // Every time type not listed above is built as an exception rule, with its date list
            // and its exception times.
            default:
                rule->SetExceptionDateList(list);
                for (const CWKTimeOfDayRange &range : r.exceptionTimes)
                    rule->AddExceptionTimeRange(range);
                break;
            }
            for (const WkCameraKey &key : cameras.keys)
                rule->AddCamera(key.serverId, key.channelId);
            rule->SetRuleState(r.state);
            return rule;
        });
    }

    int Rule(const ExPlanItem &item, const ExRule &r)
    {
        if (item.action == ExAction::Create) {
            // A new rule is built under the working copy's next rule id, but the report records
            // the id that the AMS answers.
            auto rule = MakeRule(r, m_set.GetNextRuleId());
            const Orv::OnRuleCreated created = Send<Orv::OnRuleCreated>(Orv::CreateRule{*rule});
            if (created.correctedRule)
                m_note = ExMsg(WK_MSG_RULE_CORRECTED_BY_SERVER);
            return created.newId;
        }
        auto rule = MakeRule(r, item.siteId);
        if (Send<Orv::OnRuleChanged>(Orv::ChangeRule{*rule}).correctedRule)
            m_note = ExMsg(WK_MSG_RULE_CORRECTED_BY_SERVER);
        return item.siteId;
    }

    const ExPlan &m_plan;
    const ExBundle &m_bundle;
    ExSite &m_site;
    CAmsAlarmSuspensionRules &m_set;
    IExSender &m_sender;
    std::string m_note;
};

} // namespace

ExReport ExApplyPlan(const ExPlan &plan, const ExBundle &bundle, ExSite &site, IExSender &sender,
                     const std::vector<bool> &chosen, const std::function<void(size_t, const ExItemResult &)> &progress)
{
    ExReport report;
    report.items.resize(plan.items.size());
    // An empty chosen vector selects every item, while a shorter vector leaves the items past its
    // end unchosen. For example, chosen {true} with three items selects only item 0.
    auto isChosen = [&](size_t i) { return chosen.empty() || (i < chosen.size() && chosen[i]); };
    auto decide = [&](size_t i, ExItemResult result) {
        report.items[i] = std::move(result);
        if (progress)
            progress(i, report.items[i]);
    };
    Applier applier(plan, bundle, site, sender);
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const ExPlanItem &item = plan.items[i];
        if (item.action == ExAction::Unchanged) {
            decide(i, {ExResult::Unchanged, {}, item.siteId});
            continue;
        }
        if (item.action == ExAction::Conflict || !isChosen(i)) {
            decide(i, {ExResult::LeftOut, item.conflict, 0});
            continue;
        }
        // Chosen is counted before the stop check, so items not sent after a stop still count
        // toward the total; left-out items are taken back off it below.
        ++report.chosen;
        if (report.stopped) {
            decide(i, {ExResult::NotSent, ExMsg(WK_MSG_EX_RESULT_NOT_SENT), 0});
            continue;
        }
        // What the item needs must have gone through first.
        bool ready = true;
        // Items are decided in order, so a need that points to an earlier item reads its final
        // result. An index that is not yet decided still holds the default NotSent, so it also
        // counts as not ready.
        for (size_t need : item.needs)
            ready = ready && report.items[need].result == ExResult::Applied;
        if (!ready) {
            --report.chosen;
            decide(i, {ExResult::LeftOut, ExMsg(WK_MSG_EX_RESULT_LEFT_OUT), 0});
            continue;
        }
        try {
            const int id = applier.Apply(item);
            ++report.applied;
            decide(i, {ExResult::Applied, applier.TakeNote(), id});
        } catch (const CLeftOut &e) {
            --report.chosen;
            decide(i, {ExResult::LeftOut, e.what(), 0});
        } catch (const CExchangeLost &e) {
            report.stopped = true;
            wk_log_message(WK_LOG_WARNING, "Import stopped at %s \"%s\", outcome unknown: %s", ExPartWord(item.part),
                           item.name.c_str(), e.what());
            decide(i, {ExResult::Unknown, e.what(), 0, e.Failure()});
        } catch (const CExchangeRefusal &e) {
            report.stopped = true;
            wk_log_message(WK_LOG_WARNING, "Import stopped at %s \"%s\": %s", ExPartWord(item.part),
                           item.name.c_str(), e.what());
            // When the session was gone before the request went out, the item is reported as
            // NotSent, but the run still stops and the failure is recorded.
            decide(i, {e.Sent() ? ExResult::Refused : ExResult::NotSent, e.what(), 0, e.Failure()});
        }
    }
    return report;
}
