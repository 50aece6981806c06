#include "CAmsClient.h"

#include "CAmsClientRequests.h"
#include "OrvNewRequest.h"
#include "OrvSessionRequests.h"
#include "wk_gui.h"
#include "wk_log.h"

#include <strings.h>

CAmsClient::CAmsClient(const std::string &host, int port, const std::string &userName, const std::string &password,
                       CAmsAlarmSuspensionRules &ruleSet)
    : CAmsClientBase(host, 1, host, port, userName, password, wk_gui_get_lang()), m_ruleSet(ruleSet),
      m_sequencePair("Connection to " + host)
{
}

CAmsClient::~CAmsClient()
{
    m_sequencePair.Clear();
}

void CAmsClient::PushRequest(CAsyncXmlRequest *request)
{
    if (!request)
        return;
    if (IsDestroying()) {
        CAsyncXmlRequest::Release(request);
        return;
    }
    request->Arm();
    m_sequencePair.Push(request);
}

void CAmsClient::ReportAnswerError(const std::string &text, bool fatal)
{
    SetReloadInProgress(false);
    OnRequestError(text, fatal);
}

void CAmsClient::GetServerStatus()
{
    CWkMutexLock lock(GetMutex());
    if (IsDestroying())
        return;
    PushRequest(wk_orv_new_request<CAmsGetServerStatusRequest>("CAmsGetServerStatusRequest", "", this));
}

void CAmsClient::ReloadRuleSet()
{
    // The reload of holiday lists, schedules and rules joins here; until then
    // the (empty) rule set counts as read.
    HandleAnswer(true, [this] { OnRulesRead(); });
}

std::string CAmsClient::StatusText(int status)
{
    return wk_status_string(status, 1);
}

void CAmsClient::HandleServerInformation(const char *data, int length)
{
    HandleAnswer(true, [&] {
        m_suspensionSupported.store(false);
        bool supported = false;
        std::string error;
        if (wk_orv_parse_server_info_xml(data, length, &supported, &error) != 0) {
            ReportAnswerError(error, true);
            return;
        }
        m_suspensionSupported.store(supported);
        OnServerInformationRead();
    });
}

void CAmsClient::HandleResponseFromGetServerStatus(const char *, int)
{
    // The time zones of the AMS and its servers are read here with the
    // server and camera directory.
    HandleAnswer(true, [this] { OnServerStatusRead(); });
}

bool CAmsClient::HandleStreamMessage(const std::string &rootName, const char *data, int length)
{
    const char *name = rootName.c_str();
    if (strcasecmp(name, "izoServerStatus") == 0) {
        HandleIzoServerStatusUpdate(data, length);
        return true;
    }
    if (strcasecmp(name, "AMServerStatus") == 0) {
        HandleAmsServerStatusUpdate(data, length);
        return true;
    }
    if (strcasecmp(name, "IzoCameraListChange") == 0) {
        HandleCameraListUpdate(data, length);
        return true;
    }
    return strcasecmp(name, "commandStatus") == 0;
}

// The three stream payloads update the server and camera directory; they are
// accepted and left unread until the directory is filled by this client.
void CAmsClient::HandleIzoServerStatusUpdate(const char *, int) {}

void CAmsClient::HandleAmsServerStatusUpdate(const char *, int) {}

void CAmsClient::HandleCameraListUpdate(const char *, int) {}
