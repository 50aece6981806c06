/*
 * Holds a numbered, named set of time-of-day ranges, each tied to a weekday or to the holiday day.
 * Ranges enter only after Validate passes and no existing range overlaps them, and they leave by
 * key. IsInSchedule picks the weekday of a time, or the holiday day when asked, and tests its hour
 * and minute against the ranges. ToXml writes the id, the name and one scheduleEntry per range.
 */
#include "CWKSchedule.h"

#include "wk_log.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"
#include "wk_xml.h"

// A name whose length wk_sched_name_length_ok refuses throws, so a constructed schedule always has
// an accepted name.
CWKSchedule::CWKSchedule(int id, const std::string &name) : m_name(name), m_id(id)
{
    if (!wk_sched_name_length_ok(name))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CWKSchedule::CWKSchedule invalid schedule name length");
}

// Only the name, the ranges and the id are copied.
CWKSchedule::CWKSchedule(const CWKSchedule &other)
    : m_name(other.m_name), m_ranges(other.m_ranges), m_id(other.m_id)
{
}

CWKSchedule &CWKSchedule::operator=(const CWKSchedule &other)
{
    if (this != &other) {
        m_ranges = other.m_ranges;
        m_name = other.m_name;
        m_id = other.m_id;
    }
    return *this;
}

int CWKSchedule::AddTimeRange(const CWKTimeOfDayRange &range)
{
    // Validation runs before the overlap test, so an invalid range reports its own status rather
    // than WK_OVERLAPS.
    int status = range.Validate();
    if (status) {
        WK_TRACE();
        return status;
    }
    // On an overlap nothing is inserted, so the set keeps no two overlapping ranges.
    if (wk_sched_range_overlaps(m_ranges, range)) {
        WK_LOG_ERROR_AT("CWKSchedule::AddTimeRange range overlaps another in schedule");
        return WK_OVERLAPS;
    }
    m_ranges.insert(range);
    return WK_OK;
}

int CWKSchedule::DeleteTimeRange(const CWKTimeOfDayRange &range)
{
    int status = range.Validate();
    if (status) {
        WK_TRACE();
        return status;
    }
    // The set compares keys only, so the given end plays no part.
    if (m_ranges.erase(range) == 0) {
        WK_LOG_ERROR_AT("CWKSchedule::DeleteTimeRange not in list");
        return WK_NOT_FOUND;
    }
    return WK_OK;
}

bool CWKSchedule::IsInSchedule(const wk_time &t, bool holiday) const
{
    // A holiday ignores the weekday of t and searches the ranges of the HOLIDAY day instead.
    const int day = holiday ? static_cast<int>(CWKTimeOfDayRange::HOLIDAY) : t.weekday;
    const CWKTimeOfDayRange *range = wk_sched_range_at(m_ranges, day, t.hour, t.minute);
    // The lookup may return no range (false) or a range for that day that Contains must still
    // confirm holds the hour and minute.
    return range && range->Contains(t.hour, t.minute);
}

xmlNodePtr CWKSchedule::ToXml(xmlNodePtr parent, const char *elementName) const
{
    // Without an element name the fields go straight into parent.
    xmlNodePtr node = parent;
    if (elementName) {
        node = wk_sched_new_element(parent, elementName);
        if (!node)
            WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::ToXml Failed to create node.");
    }
    if (!xmlNewChildInt(node, nullptr, "id", m_id))
        WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::ToXml Failed to add id node.");
    if (!xmlNewChildChar(node, nullptr, "name", m_name.c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::ToXml Failed to add name node.");
    for (const CWKTimeOfDayRange &range : m_ranges)
        TimeRangeToXml(node, range);
    return node;
}

void CWKSchedule::TimeRangeToXml(xmlNodePtr parent, const CWKTimeOfDayRange &range) const
{
    xmlNodePtr entry = wk_sched_new_element(parent, "scheduleEntry");
    if (!entry)
        WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::TimeRangeToXml Failed to create scheduleEntry node.");
    if (!xmlNewChildInt(entry, nullptr, "dayOfWeek", range.GetDayOfWeek()))
        WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::TimeRangeToXml Failed to add dayOfWeek node.");
    if (!xmlNewChildChar(entry, nullptr, "startTime", range.StartText().c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::TimeRangeToXml Failed to add startTime node.");
    if (!xmlNewChildChar(entry, nullptr, "endTime", range.EndText().c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CWKSchedule::TimeRangeToXml Failed to add endTime node.");
}
