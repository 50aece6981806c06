/*
 * Small helpers for the scheduling classes: building an error that is both logged and thrown,
 * adding empty XML child elements, checking and comparing names, and searching a day's ordered set
 * of time-of-day ranges. The two range searches rely on the set's ordering by day, then start hour
 * and minute, and compare times as minutes since midnight.
 */
#include "wk_scheduling_util.h"

#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_name_fold.h"
#include "wk_rule_types.h"
#include "wk_text.h"

// The caller's file and line go into the log line, not this function's, which is why the header
// macro passes __FILE__ and __LINE__.
void wk_sched_throw(const char *file, int line, int status, const char *text)
{
    wk_log_error_at(WK_LOG_ERROR, file, line, "%s", text);
    throw CWK_StatusMsg(status, text);
}

xmlNodePtr wk_sched_new_element(xmlNodePtr parent, const char *name)
{
    if (!parent || !name || !*name) {
        WK_LOG_ERROR_AT("wk_sched_new_element: bad parameter");
        return nullptr;
    }
    xmlNodePtr node = xmlNewChild(parent, nullptr, reinterpret_cast<const xmlChar *>(name), nullptr);
    if (!node)
        WK_LOG_ERROR_AT("Failed creating xml child node '%s'", name);
    return node;
}

bool wk_sched_name_length_ok(const std::string &name)
{
    // Counts bytes, not characters, so a multi-byte UTF-8 name reaches the limit sooner.
    return !name.empty() && name.size() <= WK_RULE_MAX_NAME_BYTES;
}

bool wk_sched_equal_nocase(const std::string &a, const std::string &b)
{
    return wk_name_equal(a, b);
}

const CWKTimeOfDayRange *wk_sched_range_at(const std::set<CWKTimeOfDayRange> &ranges, int day, int hour,
                                           int minute)
{
    // The probe uses the given time as both start and end; stepping back once from the first key
    // above it gives the last range starting at or before that time. It may still end before the
    // time.
    auto it = ranges.upper_bound(CWKTimeOfDayRange(day, hour, minute, hour, minute));
    if (it == ranges.begin())
        return nullptr;
    --it;
    return it->GetDayOfWeek() == day ? &*it : nullptr;
}

bool wk_sched_range_overlaps(const std::set<CWKTimeOfDayRange> &ranges, const CWKTimeOfDayRange &range)
{
    // Minutes since midnight, e.g. 08:00 is 480 and 12:00 is 720.
    const int newStart = range.GetStartHour() * 60 + range.GetStartMinute();
    const int newEnd = range.GetEndHour() * 60 + range.GetEndMinute();
    // Every range of the day that starts at or before the new end, latest first.
    auto it = ranges.upper_bound(CWKTimeOfDayRange(range.GetDayOfWeek(), range.GetEndHour(),
                                                   range.GetEndMinute(), range.GetEndHour(),
                                                   range.GetEndMinute()));
    // The scan does not stop at a range ending before the new start, because an earlier range may
    // be longer and still reach it. It stops at the first range of another day.
    while (it != ranges.begin()) {
        --it;
        if (it->GetDayOfWeek() != range.GetDayOfWeek())
            break;
        const int oldStart = it->GetStartHour() * 60 + it->GetStartMinute();
        const int oldEnd = it->GetEndHour() * 60 + it->GetEndMinute();
        // Both ends are inclusive: old 480 to 720 and new 720 to 780 give 780 >= 480 and 720 >=
        // 720, so they overlap.
        if (newEnd >= oldStart && oldEnd >= newStart)
            return true;
    }
    return false;
}
