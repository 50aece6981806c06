// A named weekly schedule: time-of-day ranges over the seven weekdays plus the
// holiday day 7, which stands in for the weekday on the dates of a rule's
// holiday list. Ranges of one day never overlap, not even in one minute.
#pragma once

#include "wk_date.h"

#include <libxml/tree.h>

#include <set>
#include <string>

class CWKSchedule {
public:
    // Ranges in key order: day, start hour, start minute.
    using RangeSet = std::set<CWKTimeOfDayRange>;

    // Throws CWK_StatusMsg (1) for an empty name or one longer than 128 bytes.
    CWKSchedule(int id, const std::string &name);
    // Copies name, ranges and id; the copy is used by no rule.
    CWKSchedule(const CWKSchedule &other);
    // Replaces name, ranges and id; the use count stays.
    CWKSchedule &operator=(const CWKSchedule &other);
    virtual ~CWKSchedule() = default;

    // 0, 1 (invalid range) or 43 (overlaps a range of the same day); never throws.
    int AddTimeRange(const CWKTimeOfDayRange &range);
    // Removes the range with the same day and start (the end is not compared):
    // 0, 1 (invalid range) or 24 (no such range).
    int DeleteTimeRange(const CWKTimeOfDayRange &range);
    void DeleteAllTimeRanges() { m_ranges.clear(); }

    // Whether the time's hour and minute lie in a range of its weekday, or of
    // the holiday day 7 when holiday is set. Seconds are ignored.
    bool IsInSchedule(const wk_time &t, bool holiday) const;

    // While other threads can reach the rule set, read through CWKTimeOfDayRangeIterator.
    const RangeSet &GetTimeRanges() const { return m_ranges; }

    const std::string &GetName() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }

    // Number of rules that refer to the schedule; kept by the rules.
    int GetUseCount() const { return m_useCount; }
    void IncrementUseCount() { ++m_useCount; }
    void DecrementUseCount() { --m_useCount; }

    // Writes "id", "name" and one "scheduleEntry" per range into a new child
    // called elementName, or straight into parent when elementName is null.
    // Returns the element written into. Throws CWK_StatusMsg (7) on failure.
    xmlNodePtr ToXml(xmlNodePtr parent, const char *elementName) const;

private:
    void TimeRangeToXml(xmlNodePtr parent, const CWKTimeOfDayRange &range) const;

    std::string m_name;
    RangeSet m_ranges;
    int m_id = 0;
    int m_useCount = 0;
};
