/*
 * Defines the rule-set write requests and the Send methods that build and queue them. Each Send
 * has the client build an XML body: SessionBody with the object's XML for creates and changes,
 * IdBody with the object's id for deletes. It wraps the body in the request class of its operation
 * and hands it to the client's QueueWrite. Each request posts its body to the page that PageOf
 * gives for its pending edit. On an answer, OnResponse reads any new id or corrected rule, calls
 * EndWrite on the client and then Complete with that edit's event; transport errors go through
 * OnError to the client's OnWriteError.
 */
#include "OrvRuleSetRequests.h"

#include "CAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRule.h"
#include "CHolidayExceptionList.h"
#include "COrvAmsClient.h"
#include "CWKSchedule.h"
#include "OrvNewRequest.h"
#include "wk_httpd_client.h"

#include <strings.h>

namespace {

// Page of each write, by its pending edit.
const char *PageOf(int edit)
{
    // kDeleteHolidayList has no case of its own: it reaches its page through default, and so does
    // any other value not named here.
    switch (edit) {
    case COrvAmsClient::kCreateRule: return "/createAlarmSuspensionRule.xml";
    case COrvAmsClient::kChangeRule: return "/changeAlarmSuspensionRule.xml";
    case COrvAmsClient::kDeleteRule: return "/deleteAlarmSuspensionRule.xml";
    case COrvAmsClient::kCreateSchedule: return "/createAlarmSuspensionSchedule.xml";
    case COrvAmsClient::kChangeSchedule: return "/changeAlarmSuspensionSchedule.xml";
    case COrvAmsClient::kDeleteSchedule: return "/deleteAlarmSuspensionSchedule.xml";
    case COrvAmsClient::kCreateHolidayList: return "/createHolidayList.xml";
    case COrvAmsClient::kChangeHolidayList: return "/changeHolidayList.xml";
    default: return "/deleteHolidayList.xml";
    }
}

// Builds and queues a write.
template <class Request> void QueueWrite(COrvAmsClient &client, const char *className, const std::string &body)
{
    // Shared by every Send except the holiday list change, whose request class takes two more
    // constructor arguments and so is built directly.
    client.QueueWrite(wk_orv_new_request<Request>(className, "", &client, body));
}

} // namespace

// Each generated constructor passes the same edit value to PageOf and as the pending edit, so a
// request's page and its edit always agree.
#define ORV_RULE_SET_WRITE(Name, edit)                                                                             \
    Name::Name(COrvAmsClient *client, const std::string &body)                                                 \
        : COrvRuleSetWriteRequest(client, PageOf(edit), body, edit)                                            \
    {                                                                                                          \
    }
ORV_RULE_SET_WRITE(COrvCreateHolidayExceptionListRequest, COrvAmsClient::kCreateHolidayList)
ORV_RULE_SET_WRITE(COrvDeleteHolidayExceptionListRequest, COrvAmsClient::kDeleteHolidayList)
ORV_RULE_SET_WRITE(COrvCreateAlarmSuspensionScheduleRequest, COrvAmsClient::kCreateSchedule)
ORV_RULE_SET_WRITE(COrvChangeAlarmSuspensionScheduleRequest, COrvAmsClient::kChangeSchedule)
ORV_RULE_SET_WRITE(COrvDeleteAlarmSuspensionScheduleRequest, COrvAmsClient::kDeleteSchedule)
ORV_RULE_SET_WRITE(COrvCreateAlarmSuspensionRuleRequest, COrvAmsClient::kCreateRule)
ORV_RULE_SET_WRITE(COrvChangeAlarmSuspensionRuleRequest, COrvAmsClient::kChangeRule)
ORV_RULE_SET_WRITE(COrvDeleteAlarmSuspensionRuleRequest, COrvAmsClient::kDeleteRule)
#undef ORV_RULE_SET_WRITE

COrvRuleSetWriteRequest::COrvRuleSetWriteRequest(COrvAmsClient *client, const char *page, const std::string &body,
                                                 int pendingEdit)
    : CAmsRequest(client, page, false, false, body.c_str(), static_cast<int>(body.size())), m_client(client),
      m_pendingEdit(pendingEdit)
{
}

// The request itself goes to the client, so the failure can be routed by this request's pending
// edit and serial.
void COrvRuleSetWriteRequest::OnError(const WkHttpdResponse *report)
{
    m_client->OnWriteError(*this, report);
}

void COrvRuleSetWriteRequest::OnResponse(const char *data, int length, const char *)
{
    // The edit is copied once so that both lambdas below, which capture by reference, read the
    // same value.
    const int edit = m_pendingEdit;
    // Only the three creates read a new id from the answer; changes and deletes complete without
    // one.
    const bool readsId = edit == COrvAmsClient::kCreateHolidayList || edit == COrvAmsClient::kCreateSchedule ||
                         edit == COrvAmsClient::kCreateRule;
    // Only a rule create or change looks for a corrected rule; schedule and list writes never
    // carry one.
    const bool readsRule = edit == COrvAmsClient::kCreateRule || edit == COrvAmsClient::kChangeRule;
    // Stays 0 unless read runs for a create.
    int newId = 0;
    // Stays empty unless the answer's root is named correctedRule, so OnRuleCreated and
    // OnRuleChanged can carry no rule.
    std::optional<OrvRuleValue> corrected;
    // The corrected rule is read under the set lock and kept as plain
    // values: nothing that crosses to the GUI thread points into the set.
    auto read = [&](xmlNodePtr root, CWKString &errorText) {
        if (readsId)
            newId = wk_ams_read_new_id(root, errorText);
        // The root is tested for null before its name is read, and the name is compared ignoring
        // case.
        if (readsRule && root && strcasecmp(reinterpret_cast<const char *>(root->name), "correctedRule") == 0)
            corrected = OrvRuleValue::Of(*m_client->ParseRuleFromXml(root, errorText));
    };
    // EndWrite is called before Complete for every edit, including one that falls to default.
    auto report = [&] {
        m_client->EndWrite(*this);
        switch (edit) {
        case COrvAmsClient::kCreateHolidayList: m_client->Complete(Orv::OnHolidayListCreated{newId}); break;
        case COrvAmsClient::kDeleteHolidayList: m_client->Complete(Orv::OnHolidayListDeleted{}); break;
        case COrvAmsClient::kCreateSchedule: m_client->Complete(Orv::OnScheduleCreated{newId}); break;
        case COrvAmsClient::kChangeSchedule: m_client->Complete(Orv::OnScheduleChanged{}); break;
        case COrvAmsClient::kDeleteSchedule: m_client->Complete(Orv::OnScheduleDeleted{}); break;
        case COrvAmsClient::kCreateRule: m_client->Complete(Orv::OnRuleCreated{newId, std::move(corrected)}); break;
        case COrvAmsClient::kChangeRule: m_client->Complete(Orv::OnRuleChanged{std::move(corrected)}); break;
        case COrvAmsClient::kDeleteRule: m_client->Complete(Orv::OnRuleDeleted{}); break;
        // kChangeHolidayList lands here only if this base OnResponse runs for it; its own class
        // overrides OnResponse and completes with the list's failures.
        default: break;
        }
    };
    // Creates and rule changes parse the answer through ReadAnswer, which gets read for the
    // parsing and report for the completion.
    if (readsId || readsRule) {
        m_client->ReadAnswer(true, data, length, read, report);
        return;
    }
    // A delete or a schedule change answers with nothing to read; an answer
    // that is not even well-formed is a parse error all the same.
    m_client->HandleAnswer(true, [&] {
        // An answer that is not well-formed is reported through ReportAnswerError, and report is
        // skipped, so neither EndWrite nor Complete runs for it.
        if (std::optional<std::string> error = COrvAmsClient::UnreadableXml(data, length)) {
            m_client->ReportAnswerError(*error, true);
            return;
        }
        report();
    });
}

// Passes kChangeHolidayList both to PageOf and as the pending edit, in the same way as the
// macro-made constructors.
COrvChangeHolidayExceptionListRequest::COrvChangeHolidayExceptionListRequest(COrvAmsClient *client,
                                                                             const std::string &body,
                                                                             const std::string &previousName,
                                                                             bool previousIsHoliday)
    : COrvRuleSetWriteRequest(client, PageOf(COrvAmsClient::kChangeHolidayList), body,
                              COrvAmsClient::kChangeHolidayList),
      m_previousName(previousName), m_previousIsHoliday(previousIsHoliday)
{
}

void COrvChangeHolidayExceptionListRequest::OnResponse(const char *data, int length, const char *)
{
    // Stays empty unless the read lambda runs.
    std::string failures;
    m_client->ReadAnswer(
        true, data, length,
        [&](xmlNodePtr root, CWKString &errorText) {
            // The previous name and kind kept by the constructor let wk_ams_read_list_change
            // describe the failures against the list as it was.
            failures = wk_ams_read_list_change(root, m_previousName, m_previousIsHoliday, errorText);
        },
        [&] {
            // As in the base class, the write is ended before the change event is completed.
            m_client->EndWrite(*this);
            m_client->Complete(Orv::OnHolidayListChanged{failures});
        });
}

// ---- the requests of the tabs ----------------------------------------------------------------

void Orv::CreateHolidayList::Send(COrvAmsClient &client) const
{
    // ToXml gets nullptr as its second argument here; the change of a holiday list instead uses
    // ToChangeXml with the previous version.
    std::string body = client.SessionBody("createHolidayListReq", [&](xmlNodePtr root) { list.ToXml(root, nullptr); });
    QueueWrite<COrvCreateHolidayExceptionListRequest>(client, "COrvCreateHolidayExceptionListRequest", body);
}

void Orv::ChangeHolidayList::Send(COrvAmsClient &client) const
{
    std::string body =
        client.SessionBody("changeHolidayListReq", [&](xmlNodePtr root) { list.ToChangeXml(root, previous); });
    // Built directly rather than through QueueWrite because this request also takes the previous
    // name and kind.
    client.QueueWrite(wk_orv_new_request<COrvChangeHolidayExceptionListRequest>(
        "COrvChangeHolidayExceptionListRequest", "", &client, body, previous.GetName(), previous.IsHoliday()));
}

void Orv::DeleteHolidayList::Send(COrvAmsClient &client) const
{
    // IdBody takes the list's id and the text to use when the id node cannot be added.
    std::string body = client.IdBody("deleteHolidayListReq", list.GetId(),
                                     "COrvAmsClient::DeleteHolidayList Failed to add id node.");
    QueueWrite<COrvDeleteHolidayExceptionListRequest>(client, "COrvDeleteHolidayExceptionListRequest", body);
}

void Orv::CreateSchedule::Send(COrvAmsClient &client) const
{
    std::string body = client.SessionBody("createAlarmSuspensionScheduleReq",
                                          [&](xmlNodePtr root) { schedule.ToXml(root, nullptr); });
    QueueWrite<COrvCreateAlarmSuspensionScheduleRequest>(client, "COrvCreateAlarmSuspensionScheduleRequest", body);
}

void Orv::ChangeSchedule::Send(COrvAmsClient &client) const
{
    // A schedule change body is written by the same ToXml call as a create; only the root tag and
    // the request class differ.
    std::string body = client.SessionBody("changeAlarmSuspensionScheduleReq",
                                          [&](xmlNodePtr root) { schedule.ToXml(root, nullptr); });
    QueueWrite<COrvChangeAlarmSuspensionScheduleRequest>(client, "COrvChangeAlarmSuspensionScheduleRequest", body);
}

void Orv::DeleteSchedule::Send(COrvAmsClient &client) const
{
    std::string body = client.IdBody("deleteAlarmSuspensionScheduleReq", schedule.GetId(),
                                     "COrvAmsClient::DeleteSchedule Failed to add id node.");
    QueueWrite<COrvDeleteAlarmSuspensionScheduleRequest>(client, "COrvDeleteAlarmSuspensionScheduleRequest", body);
}

void Orv::CreateRule::Send(COrvAmsClient &client) const
{
    std::string body =
        client.SessionBody("createAlarmSuspensionRuleReq", [&](xmlNodePtr root) { rule.ToXml(root, nullptr); });
    QueueWrite<COrvCreateAlarmSuspensionRuleRequest>(client, "COrvCreateAlarmSuspensionRuleRequest", body);
}

void Orv::ChangeRule::Send(COrvAmsClient &client) const
{
    // As with schedules, a rule change body comes from the same ToXml call as a create, under a
    // different root tag.
    std::string body =
        client.SessionBody("changeAlarmSuspensionRuleReq", [&](xmlNodePtr root) { rule.ToXml(root, nullptr); });
    QueueWrite<COrvChangeAlarmSuspensionRuleRequest>(client, "COrvChangeAlarmSuspensionRuleRequest", body);
}

void Orv::DeleteRule::Send(COrvAmsClient &client) const
{
    std::string body = client.IdBody("deleteAlarmSuspensionRuleReq", rule.GetId(),
                                     "COrvAmsClient::DeleteAlarmSuspensionRule Failed to add id node.");
    QueueWrite<COrvDeleteAlarmSuspensionRuleRequest>(client, "COrvDeleteAlarmSuspensionRuleRequest", body);
}
