// The read requests of CAmsClient: server status (and, with the rule-set
// reload, camera lists, holiday lists, schedules and rules).
#pragma once

#include "CAmsRequest.h"

class CAmsClient;

// GET "/getAMServerStatus.xml": time zones of the AMS and its Izo servers.
class CAmsGetServerStatusRequest : public CAmsRequest {
public:
    explicit CAmsGetServerStatusRequest(CAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    CAmsClient *m_client;
};
