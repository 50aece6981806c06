// The write requests of the rule set: create, change and delete of holiday
// and exception lists, schedules and rules. Each is a POST of a body that
// the client builds. A request reads its own answer and reports to the
// relay; its transport errors go to the tab that sent it, through the
// failure of its family (pending edit), never to another request's tab.
#pragma once

#include "CAmsRequest.h"

#include <cstdint>
#include <string>

class COrvAmsClient;

class COrvRuleSetWriteRequest : public CAmsRequest {
public:
    // pendingEdit: the operation (COrvAmsClient::PendingEdit).
    COrvRuleSetWriteRequest(COrvAmsClient *client, const char *page, const std::string &body, int pendingEdit);

    int GetPendingEdit() const { return m_pendingEdit; }
    // Set by the client when it queues the request.
    uint64_t GetSerial() const { return m_serial; }
    void SetSerial(uint64_t serial) { m_serial = serial; }

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    void OnError(const WkHttpdResponse *report) override;

    COrvAmsClient *m_client;

private:
    int m_pendingEdit;
    uint64_t m_serial = 0;
};

// One class per write, named after the operation it sends.
#define ORV_RULE_SET_WRITE(Name)                                                                                 \
    class Name : public COrvRuleSetWriteRequest {                                                              \
    public:                                                                                                    \
        Name(COrvAmsClient *client, const std::string &body);                                                  \
    }
ORV_RULE_SET_WRITE(COrvCreateHolidayExceptionListRequest);
ORV_RULE_SET_WRITE(COrvDeleteHolidayExceptionListRequest);
ORV_RULE_SET_WRITE(COrvCreateAlarmSuspensionScheduleRequest);
ORV_RULE_SET_WRITE(COrvChangeAlarmSuspensionScheduleRequest);
ORV_RULE_SET_WRITE(COrvDeleteAlarmSuspensionScheduleRequest);
ORV_RULE_SET_WRITE(COrvCreateAlarmSuspensionRuleRequest);
ORV_RULE_SET_WRITE(COrvChangeAlarmSuspensionRuleRequest);
ORV_RULE_SET_WRITE(COrvDeleteAlarmSuspensionRuleRequest);
#undef ORV_RULE_SET_WRITE

// Keeps the name and kind of the list's previous version for the failure
// report of its answer.
class COrvChangeHolidayExceptionListRequest : public COrvRuleSetWriteRequest {
public:
    COrvChangeHolidayExceptionListRequest(COrvAmsClient *client, const std::string &body,
                                          const std::string &previousName, bool previousIsHoliday);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    std::string m_previousName;
    bool m_previousIsHoliday;
};
