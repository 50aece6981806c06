/*
 * Implements the console's date list: construction records the assigned id, NewList takes the rule
 * set's next free list id, and Clone returns a marked copy with a blank name.
 */
#include "CAmsHolidayExceptionList.h"

#include "CAlarmSuspensionRules.h"

CAmsHolidayExceptionList::CAmsHolidayExceptionList(int id, const std::string &name, bool isHoliday)
    : CHolidayExceptionList(id, name, isHoliday), m_assignedId(id)
{
}

CAmsHolidayExceptionList::CAmsHolidayExceptionList(const CHolidayExceptionList &other)
    : CHolidayExceptionList(other), m_assignedId(other.GetId())
{
}

std::unique_ptr<CAmsHolidayExceptionList>
CAmsHolidayExceptionList::NewList(const CAlarmSuspensionRules &rules, const std::string &name, bool isHoliday)
{
    return std::make_unique<CAmsHolidayExceptionList>(rules.GetNextDateListId(), name, isHoliday);
}

std::unique_ptr<CAmsHolidayExceptionList> CAmsHolidayExceptionList::Clone(const CHolidayExceptionList &list)
{
    auto copy = std::make_unique<CAmsHolidayExceptionList>(list);
    // The copy's assigned id is the source's id.
    copy->m_isClone = true;
    copy->SetName(std::string());
    return copy;
}

void CAmsHolidayExceptionList::GetDatesWithDisplayText(std::map<CWKDate, DisplayDate> &out) const
{
    // Clearing first leaves only this list's dates in the caller's map.
    out.clear();
    for (const auto &[date, description] : GetDates())
        out.emplace(date, DisplayDate{description, date.ToLocaleString()});
}
