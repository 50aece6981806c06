/*
 * Builds, sends and answers the acknowledgement state requests. The list read passes its raw
 * answer to COrvAmsClient::HandleAlarmStateList. Add and change share one request class, and its
 * m_change flag chooses both the root of the body and how the answer is handled. Each Send builds
 * the body with the client's session id when it is queued, then queues the request through
 * wk_orv_new_request. Failures of either write go to OnListWriteError, which shows them and reads
 * the lists again.
 */
#include "OrvAlarmStateRequests.h"

#include "COrvAmsClient.h"
#include "OrvNewRequest.h"
#include "OrvXmlText.h"
#include "wk_status.h"
#include "wk_xml.h"

COrvGetAlarmStatesRequest::COrvGetAlarmStatesRequest(COrvAmsClient *client)
    : CAmsRequest(client, "/getAlarmAckStates.xml", false, true, nullptr, 0), m_client(client)
{
}

void COrvGetAlarmStatesRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleAlarmStateList(data, length);
}

COrvAlarmStateAddChangeRequest::COrvAlarmStateAddChangeRequest(COrvAmsClient *client, bool change, int stateId,
                                                               const std::string &body)
    : CAmsRequest(client, "/ackStateManager.xml", false, false, body.c_str(), static_cast<int>(body.size())),
      m_client(client), m_change(change), m_stateId(stateId)
{
}

void COrvAlarmStateAddChangeRequest::OnResponse(const char *data, int length, const char *)
{
    // A change completes with the id that was sent. An add parses the answer with
    // wk_orv_parse_alarmstate_add_xml and completes with the id the record carried and the id the
    // server returned, so the receiver can match the two.
    if (m_change)
        m_client->HandleChangeAnswer(data, length,
                                     [this] { m_client->Complete(Orv::OnAlarmStateChanged{m_stateId}); });
    else
        m_client->HandleAddAnswer(data, length, wk_orv_parse_alarmstate_add_xml,
                                  [this](int newId) { m_client->Complete(Orv::OnAlarmStateAdded{m_stateId, newId}); });
}

void Orv::AddAlarmState::Send(COrvAmsClient &client) const
{
    std::string body = wk_orv_alarmstate_add_change_body(client.GetSessionId(), state, false);
    // The name given here differs from the add one; the body was already built with the session id
    // read at queuing time.
    client.Queue(wk_orv_new_request<COrvAlarmStateAddChangeRequest>("COrvAlarmStateAddRequest", kOrvNewFailedSuffix,
                                                                    &client, false, state.id, body));
}

void Orv::ChangeAlarmState::Send(COrvAmsClient &client) const
{
    std::string body = wk_orv_alarmstate_add_change_body(client.GetSessionId(), state, true);
    client.Queue(wk_orv_new_request<COrvAlarmStateAddChangeRequest>("COrvAlarmStateChangeRequest",
                                                                    kOrvNewFailedSuffix, &client, true, state.id, body));
}

std::string wk_orv_alarmstate_add_change_body(const std::string &sessionId, const CAlarmStateParams &state,
                                              bool change)
{
    // Apart from the id element, the root name is the only difference between an add body and a
    // change body.
    COrvXmlTextBody body(change ? "changeState" : "addState");
    body.Element(1, "sessionID", sessionId).Open(1, "ackState");
    // An add sends no id; the new one comes back in the answer and is read by
    // wk_orv_parse_alarmstate_add_xml.
    if (change)
        body.Element(2, "id", state.id);
    // isEnabled is written as "yes"/"no", the same form that wk_xml_get_node_yesno reads back in
    // the list parser.
    body.Element(2, "name", state.name)
        .Element(2, "isEnabled", std::string(state.enabled ? "yes" : "no"))
        .Close(1, "ackState");
    return body.Finish();
}

int wk_orv_parse_ackstates_xml(const char *data, int length, std::vector<CAlarmStateParams> *states,
                               std::string *errorText)
{
    const char *what = "ackStates";
    std::vector<CAlarmStateParams> parsed;
    // Null data or a length of zero or less is never parsed, so it fails the same way as text that
    // cannot be parsed.
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse ackStates XML data", "", errorText);
    xmlNodePtr list = wk_xml_find_node(root, "ackStates");
    if (!list)
        return WK_ORV_PARSE_FAILURE(what, "Missing <ackStates> tag", "", errorText);
    CWKString error;
    // Only ackState children of the list are visited. An empty list returns WK_OK with an empty
    // vector.
    for (xmlNodePtr node = wk_xml_find_node(list, "ackState"); node; node = wk_xml_next_sibling(node, "ackState")) {
        CAlarmStateParams state;
        int enabled = 0;
        // Each field failure returns at once. Because parsed reaches *states only at the end, a
        // failure keeps nothing: a third state without <name> drops the first two as well, and the
        // caller's vector is left as it was.
        if (wk_xml_get_node_int(node, "id", &state.id, true, error) != WK_OK)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <id>", error.c_str(), errorText);
        if (wk_xml_get_node_yesno(node, "isEnabled", &enabled, error) != WK_OK)
            return WK_ORV_PARSE_FAILURE(what, "Unable to parse <isEnabled> value", error.c_str(), errorText);
        const char *name = wk_xml_get_node_content(node, "name", true, error);
        if (!name)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <name>", error.c_str(), errorText);
        state.name = name;
        // The yes/no value is read into an int, then turned into a bool here.
        state.enabled = enabled != 0;
        parsed.push_back(std::move(state));
    }
    // states may be null, so the call only checks that the answer parses.
    if (states)
        *states = std::move(parsed);
    return WK_OK;
}

int wk_orv_parse_alarmstate_add_xml(const char *data, int length, int *newId, std::string *errorText)
{
    const char *what = "addState";
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse addState XML data", "", errorText);
    xmlNodePtr answer = wk_xml_find_node(root, "addState");
    if (!answer)
        return WK_ORV_PARSE_FAILURE(what, "Missing <addState> element", "", errorText);
    CWKString error;
    int id = 0;
    if (wk_xml_get_node_int(answer, "id", &id, true, error) != WK_OK)
        return WK_ORV_PARSE_FAILURE(what, "Unable to get <id>", error.c_str(), errorText);
    // On failure *newId is never written; the local id is only copied out once it has been read.
    if (newId)
        *newId = id;
    return WK_OK;
}

// Add and change failures alike are shown and the lists read again; this file defines no OnError
// for the list read.
void COrvAlarmStateAddChangeRequest::OnError(const WkHttpdResponse *report) { m_client->OnListWriteError(report); }
