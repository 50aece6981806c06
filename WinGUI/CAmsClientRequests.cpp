#include "CAmsClientRequests.h"

#include "CAmsClient.h"

CAmsReadRequest::CAmsReadRequest(CAmsClient *client, const char *page, Handler handler, const std::string &body)
    : CAmsRequest(client, page, false, true, body.empty() ? nullptr : body.c_str(), static_cast<int>(body.size())),
      m_client(client), m_handler(handler)
{
}

void CAmsReadRequest::OnResponse(const char *data, int length, const char *)
{
    (m_client->*m_handler)(data, length);
}

CAmsGetServerStatusRequest::CAmsGetServerStatusRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getAMServerStatus.xml", &CAmsClient::HandleResponseFromGetServerStatus)
{
}

CAmsGetCameraListRequest::CAmsGetCameraListRequest(CAmsClient *client, const std::string &body)
    : CAmsReadRequest(client, "/getIzoServerCameraList.xml", &CAmsClient::HandleResponseFromGetCameraList, body)
{
}

CAmsGetHolidayExceptionListRequest::CAmsGetHolidayExceptionListRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getHolidayLists.xml", &CAmsClient::HandleResponseFromGetHolidayLists)
{
}

CAmsGetSchedulesRequest::CAmsGetSchedulesRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getAlarmSuspensionSchedules.xml", &CAmsClient::HandleResponseFromGetSchedules)
{
}

CAmsGetAlarmSuspensionRulesRequest::CAmsGetAlarmSuspensionRulesRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getAlarmSuspensionRules.xml", &CAmsClient::HandleResponseFromGetRules)
{
}
