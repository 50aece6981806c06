// The acknowledgement state requests: the state list, add and change; with
// their bodies and answer parsers.
#pragma once

#include "CAmsRequest.h"
#include "OrvRecords.h"

#include <string>
#include <vector>

class COrvAmsClient;

// GET "/getAlarmAckStates.xml" (a read: errors end the session).
class COrvGetAlarmStatesRequest : public CAmsRequest {
public:
    explicit COrvGetAlarmStatesRequest(COrvAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// POST "/ackStateManager.xml", root addState or changeState (a change:
// errors reload).
class COrvAlarmStateAddChangeRequest : public CAmsRequest {
public:
    // stateId: the id the record carried when it was sent.
    COrvAlarmStateAddChangeRequest(COrvAmsClient *client, bool change, int stateId, const std::string &body);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    // Errors are shown and every list read again (COrvAmsClient::OnListWriteError).
    void OnError(const WkHttpdResponse *report) override;

private:
    COrvAmsClient *m_client;
    bool m_change;
    int m_stateId;
};

// Body: sessionID, then ackState with id (change only), name, isEnabled.
std::string wk_orv_alarmstate_add_change_body(const std::string &sessionId, const CAlarmStateParams &state,
                                              bool change);

// The state list, in the server's order. 0, or 1 with errorText "Failed to
// parse ackStates XML: <reason> <detail>" (logged) and no state kept.
int wk_orv_parse_ackstates_xml(const char *data, int length, std::vector<CAlarmStateParams> *states,
                               std::string *errorText);
// The add answer: "id" of "addState". 0, or 1 with errorText set (logged).
int wk_orv_parse_alarmstate_add_xml(const char *data, int length, int *newId, std::string *errorText);
