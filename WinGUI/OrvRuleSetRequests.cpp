#include "OrvRuleSetRequests.h"

#include "COrvAmsClient.h"

COrvRuleSetWriteRequest::COrvRuleSetWriteRequest(COrvAmsClient *client, const char *page, const std::string &body,
                                                 int pendingEdit)
    : CAmsRequest(client, page, false, false, body.c_str(), static_cast<int>(body.size())), m_client(client),
      m_pendingEdit(pendingEdit)
{
}

void COrvRuleSetWriteRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleRuleSetAnswer(m_pendingEdit, data, length);
}

COrvCreateHolidayExceptionListRequest::COrvCreateHolidayExceptionListRequest(COrvAmsClient *client,
                                                                             const std::string &body)
    : COrvRuleSetWriteRequest(client, "/createHolidayList.xml", body, COrvAmsClient::kCreateHolidayList)
{
}

COrvChangeHolidayExceptionListRequest::COrvChangeHolidayExceptionListRequest(COrvAmsClient *client,
                                                                             const std::string &body,
                                                                             const std::string &previousName,
                                                                             bool previousIsHoliday)
    : COrvRuleSetWriteRequest(client, "/changeHolidayList.xml", body, COrvAmsClient::kChangeHolidayList),
      m_client(client), m_previousName(previousName), m_previousIsHoliday(previousIsHoliday)
{
}

void COrvChangeHolidayExceptionListRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleHolidayListChangeAnswer(data, length, m_previousName, m_previousIsHoliday);
}

COrvDeleteHolidayExceptionListRequest::COrvDeleteHolidayExceptionListRequest(COrvAmsClient *client,
                                                                             const std::string &body)
    : COrvRuleSetWriteRequest(client, "/deleteHolidayList.xml", body, COrvAmsClient::kDeleteHolidayList)
{
}

COrvCreateAlarmSuspensionScheduleRequest::COrvCreateAlarmSuspensionScheduleRequest(COrvAmsClient *client,
                                                                                   const std::string &body)
    : COrvRuleSetWriteRequest(client, "/createAlarmSuspensionSchedule.xml", body, COrvAmsClient::kCreateSchedule)
{
}

COrvChangeAlarmSuspensionScheduleRequest::COrvChangeAlarmSuspensionScheduleRequest(COrvAmsClient *client,
                                                                                   const std::string &body)
    : COrvRuleSetWriteRequest(client, "/changeAlarmSuspensionSchedule.xml", body, COrvAmsClient::kChangeSchedule)
{
}

COrvDeleteAlarmSuspensionScheduleRequest::COrvDeleteAlarmSuspensionScheduleRequest(COrvAmsClient *client,
                                                                                   const std::string &body)
    : COrvRuleSetWriteRequest(client, "/deleteAlarmSuspensionSchedule.xml", body, COrvAmsClient::kDeleteSchedule)
{
}

COrvCreateAlarmSuspensionRuleRequest::COrvCreateAlarmSuspensionRuleRequest(COrvAmsClient *client,
                                                                           const std::string &body)
    : COrvRuleSetWriteRequest(client, "/createAlarmSuspensionRule.xml", body, COrvAmsClient::kCreateRule)
{
}

COrvChangeAlarmSuspensionRuleRequest::COrvChangeAlarmSuspensionRuleRequest(COrvAmsClient *client,
                                                                           const std::string &body)
    : COrvRuleSetWriteRequest(client, "/changeAlarmSuspensionRule.xml", body, COrvAmsClient::kChangeRule)
{
}

COrvDeleteAlarmSuspensionRuleRequest::COrvDeleteAlarmSuspensionRuleRequest(COrvAmsClient *client,
                                                                           const std::string &body)
    : COrvRuleSetWriteRequest(client, "/deleteAlarmSuspensionRule.xml", body, COrvAmsClient::kDeleteRule)
{
}
