// The console's schedule: a CWKSchedule with the id under which the rule set
// holds it and a mark for copies made by "clone".
#pragma once

#include "CWKSchedule.h"

#include <memory>

class CAlarmSuspensionRules;

class CAmsSchedule : public CWKSchedule {
public:
    // Throws CWK_StatusMsg (1) for a bad name; the assigned id is the id.
    CAmsSchedule(int id, const std::string &name);
    // A copy of any schedule (assigned id = its id, not a clone).
    explicit CAmsSchedule(const CWKSchedule &other);
    CAmsSchedule(const CAmsSchedule &other) = default;
    CAmsSchedule &operator=(const CAmsSchedule &other) = default;

    // A new, empty schedule with the rule set's next free schedule id.
    static std::unique_ptr<CAmsSchedule> NewSchedule(const CAlarmSuspensionRules &rules,
                                                     const std::string &name);
    // A copy of the schedule with the clone mark and an empty name, which the
    // caller then fills in.
    static std::unique_ptr<CAmsSchedule> Clone(const CWKSchedule &schedule);

    int GetAssignedId() const { return m_assignedId; }
    void SetAssignedId(int id) { m_assignedId = id; }
    bool IsClone() const { return m_isClone; }

private:
    int m_assignedId = 0;
    bool m_isClone = false;
};
