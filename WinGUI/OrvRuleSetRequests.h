// The write requests of the rule set: create, change and delete of holiday
// and exception lists, schedules and rules. Each is a POST of a body that
// the client builds; its answer goes to COrvAmsClient::HandleRuleSetAnswer
// and its transport errors to the client's error slot with the severe flag
// clear, where the pending edit routes them to the tab that started it.
#pragma once

#include "CAmsRequest.h"

#include <string>

class COrvAmsClient;

class COrvRuleSetWriteRequest : public CAmsRequest {
public:
    // pendingEdit: the operation (COrvAmsClient::PendingEdit).
    COrvRuleSetWriteRequest(COrvAmsClient *client, const char *page, const std::string &body, int pendingEdit);

    int GetPendingEdit() const { return m_pendingEdit; }

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
    int m_pendingEdit;
};

class COrvCreateHolidayExceptionListRequest : public COrvRuleSetWriteRequest {
public:
    COrvCreateHolidayExceptionListRequest(COrvAmsClient *client, const std::string &body);
};

// Keeps the name and kind of the list's previous version for the failure
// report of its answer.
class COrvChangeHolidayExceptionListRequest : public COrvRuleSetWriteRequest {
public:
    COrvChangeHolidayExceptionListRequest(COrvAmsClient *client, const std::string &body,
                                          const std::string &previousName, bool previousIsHoliday);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
    std::string m_previousName;
    bool m_previousIsHoliday;
};

class COrvDeleteHolidayExceptionListRequest : public COrvRuleSetWriteRequest {
public:
    COrvDeleteHolidayExceptionListRequest(COrvAmsClient *client, const std::string &body);
};

class COrvCreateAlarmSuspensionScheduleRequest : public COrvRuleSetWriteRequest {
public:
    COrvCreateAlarmSuspensionScheduleRequest(COrvAmsClient *client, const std::string &body);
};

class COrvChangeAlarmSuspensionScheduleRequest : public COrvRuleSetWriteRequest {
public:
    COrvChangeAlarmSuspensionScheduleRequest(COrvAmsClient *client, const std::string &body);
};

class COrvDeleteAlarmSuspensionScheduleRequest : public COrvRuleSetWriteRequest {
public:
    COrvDeleteAlarmSuspensionScheduleRequest(COrvAmsClient *client, const std::string &body);
};

class COrvCreateAlarmSuspensionRuleRequest : public COrvRuleSetWriteRequest {
public:
    COrvCreateAlarmSuspensionRuleRequest(COrvAmsClient *client, const std::string &body);
};

class COrvChangeAlarmSuspensionRuleRequest : public COrvRuleSetWriteRequest {
public:
    COrvChangeAlarmSuspensionRuleRequest(COrvAmsClient *client, const std::string &body);
};

class COrvDeleteAlarmSuspensionRuleRequest : public COrvRuleSetWriteRequest {
public:
    COrvDeleteAlarmSuspensionRuleRequest(COrvAmsClient *client, const std::string &body);
};
