/*
 * Builds the read requests of CAmsClient. Each request binds one AMS page to member-function
 * pointers of the client, and CAmsReadRequest forwards the answer to them: a whole answer goes to
 * the handler, and an answer read as it arrives goes to the stream handler when one was given.
 */
#include "CAmsClientRequests.h"

#include "CAmsClient.h"

// An empty body is passed on as a null pointer, which the header calls a GET. The last argument
// asks the base for streamed answers only when a stream handler was given.
CAmsReadRequest::CAmsReadRequest(CAmsClient *client, const char *page, Handler handler, const std::string &body,
                                 StreamHandler streamHandler)
    : CAmsRequest(client, page, false, true, body.empty() ? nullptr : body.c_str(), static_cast<int>(body.size()),
                  kNoReconnect, streamHandler != nullptr),
      m_client(client), m_handler(handler), m_streamHandler(streamHandler)
{
}

void CAmsReadRequest::OnResponse(const char *data, int length, const char *)
{
    // An answer read as it arrived has been handled already; the HTTP
    // client hands over no other empty answer.
    if (m_streamHandler && length == 0)
        return;
    (m_client->*m_handler)(data, length);
}

// The stream handler takes the source, and the answer's records are read from it while the bytes
// arrive.
void CAmsReadRequest::OnAnswerStream(WkHttpdBodySource *source, const char *)
{
    (m_client->*m_streamHandler)(source);
}

// No stream handler is given, so the server status answer is always handed over whole.
CAmsGetServerStatusRequest::CAmsGetServerStatusRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getAMServerStatus.xml", &CAmsClient::HandleResponseFromGetServerStatus)
{
}

// The body, built by the client, selects one server's cameras or all of them. This request and the
// three that follow it also stream large answers.
CAmsGetCameraListRequest::CAmsGetCameraListRequest(CAmsClient *client, const std::string &body)
    : CAmsReadRequest(client, "/getIzoServerCameraList.xml", &CAmsClient::HandleResponseFromGetCameraList, body,
                      &CAmsClient::StreamResponseFromGetCameraList)
{
}

CAmsGetHolidayExceptionListRequest::CAmsGetHolidayExceptionListRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getHolidayLists.xml", &CAmsClient::HandleResponseFromGetHolidayLists, {},
                      &CAmsClient::StreamResponseFromGetHolidayLists)
{
}

CAmsGetSchedulesRequest::CAmsGetSchedulesRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getAlarmSuspensionSchedules.xml", &CAmsClient::HandleResponseFromGetSchedules, {},
                      &CAmsClient::StreamResponseFromGetSchedules)
{
}

CAmsGetAlarmSuspensionRulesRequest::CAmsGetAlarmSuspensionRulesRequest(CAmsClient *client)
    : CAmsReadRequest(client, "/getAlarmSuspensionRules.xml", &CAmsClient::HandleResponseFromGetRules, {},
                      &CAmsClient::StreamResponseFromGetRules)
{
}
