// The console's date list: a CHolidayExceptionList with the id under which a
// tab enters it in the rule set and a mark for copies made by "clone".
#pragma once

#include "CHolidayExceptionList.h"

#include <map>
#include <memory>

class CAlarmSuspensionRules;

class CAmsHolidayExceptionList : public CHolidayExceptionList {
public:
    // A date with its description and its display text (the locale's short date).
    struct DisplayDate {
        std::string description;
        std::string displayText;
    };

    // Throws CWK_StatusMsg (1) for a bad name; the assigned id is the id.
    CAmsHolidayExceptionList(int id, const std::string &name, bool isHoliday);
    explicit CAmsHolidayExceptionList(const CHolidayExceptionList &other);
    CAmsHolidayExceptionList(const CAmsHolidayExceptionList &other) = default;
    CAmsHolidayExceptionList &operator=(const CAmsHolidayExceptionList &other) = default;

    // A new, empty list of the given kind with the rule set's next free list id.
    static std::unique_ptr<CAmsHolidayExceptionList> NewList(const CAlarmSuspensionRules &rules,
                                                             const std::string &name, bool isHoliday);
    // A copy of the list with the clone mark and an empty name.
    static std::unique_ptr<CAmsHolidayExceptionList> Clone(const CHolidayExceptionList &list);

    // Replaces the caller's map with every date, its description and display text.
    void GetDatesWithDisplayText(std::map<CWKDate, DisplayDate> &out) const;

    int GetAssignedId() const { return m_assignedId; }
    void SetAssignedId(int id) { m_assignedId = id; }
    bool IsClone() const { return m_isClone; }

private:
    bool m_isClone = false;
    int m_assignedId = 0;
};
