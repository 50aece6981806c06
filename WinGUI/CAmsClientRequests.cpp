#include "CAmsClientRequests.h"

#include "CAmsClient.h"

CAmsGetServerStatusRequest::CAmsGetServerStatusRequest(CAmsClient *client)
    : CAmsRequest(client, "/getAMServerStatus.xml", false, true, nullptr, 0), m_client(client)
{
}

void CAmsGetServerStatusRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleResponseFromGetServerStatus(data, length);
}
