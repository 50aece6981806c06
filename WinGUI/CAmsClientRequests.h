// The read requests of CAmsClient: server status, camera lists, and the
// holiday lists, schedules and rules of the rule-set reload. Each is a read:
// its errors end the session.
#pragma once

#include "CAmsRequest.h"

#include <string>

class CAmsClient;

// A read of one page whose answer goes to one handler of the client.
class CAmsReadRequest : public CAmsRequest {
public:
    using Handler = bool (CAmsClient::*)(const char *data, int length);
    // Reads an answer as it arrives (answers that grow with the site).
    using StreamHandler = bool (CAmsClient::*)(WkHttpdBodySource *source);

    // body empty: a GET. With a stream handler, answers of 50 bytes or more
    // go to it as they arrive, smaller ones to the handler.
    CAmsReadRequest(CAmsClient *client, const char *page, Handler handler, const std::string &body = {},
                    StreamHandler streamHandler = nullptr);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    void OnAnswerStream(WkHttpdBodySource *source, const char *contentType) override;

private:
    CAmsClient *m_client;
    Handler m_handler;
    StreamHandler m_streamHandler;
};

// GET "/getAMServerStatus.xml": time zones of the AMS and its Izo servers.
class CAmsGetServerStatusRequest : public CAmsReadRequest {
public:
    explicit CAmsGetServerStatusRequest(CAmsClient *client);
};

// POST "/getIzoServerCameraList.xml": the cameras of one server or of all.
class CAmsGetCameraListRequest : public CAmsReadRequest {
public:
    CAmsGetCameraListRequest(CAmsClient *client, const std::string &body);
};

// GET "/getHolidayLists.xml".
class CAmsGetHolidayExceptionListRequest : public CAmsReadRequest {
public:
    explicit CAmsGetHolidayExceptionListRequest(CAmsClient *client);
};

// GET "/getAlarmSuspensionSchedules.xml".
class CAmsGetSchedulesRequest : public CAmsReadRequest {
public:
    explicit CAmsGetSchedulesRequest(CAmsClient *client);
};

// GET "/getAlarmSuspensionRules.xml".
class CAmsGetAlarmSuspensionRulesRequest : public CAmsReadRequest {
public:
    explicit CAmsGetAlarmSuspensionRulesRequest(CAmsClient *client);
};
