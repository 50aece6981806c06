/*
 * Implements the console's schedule: both constructors set the assigned id to the schedule's id,
 * NewSchedule takes the rule set's next free schedule id, and Clone returns a marked copy with a
 * blank name.
 */
#include "CAmsSchedule.h"

#include "CAlarmSuspensionRules.h"

CAmsSchedule::CAmsSchedule(int id, const std::string &name) : CWKSchedule(id, name), m_assignedId(id) {}

CAmsSchedule::CAmsSchedule(const CWKSchedule &other) : CWKSchedule(other), m_assignedId(other.GetId()) {}

std::unique_ptr<CAmsSchedule> CAmsSchedule::NewSchedule(const CAlarmSuspensionRules &rules,
                                                        const std::string &name)
{
    return std::make_unique<CAmsSchedule>(rules.GetNextScheduleId(), name);
}

std::unique_ptr<CAmsSchedule> CAmsSchedule::Clone(const CWKSchedule &schedule)
{
    auto copy = std::make_unique<CAmsSchedule>(schedule);
    copy->m_isClone = true;
    copy->SetName(std::string());
    return copy;
}
