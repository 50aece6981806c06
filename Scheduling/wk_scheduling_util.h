// Functions shared by the scheduling classes.
#pragma once

#include "wk_date.h"

#include <libxml/tree.h>

#include <set>
#include <string>

// Logs the text at ERROR with the caller's file and line, then throws
// CWK_StatusMsg(status, text).
[[noreturn]] void wk_sched_throw(const char *file, int line, int status, const char *text);
#define WK_SCHED_THROW(status, text) wk_sched_throw(__FILE__, __LINE__, (status), (text))

// Creates an empty child element; null (after an ERROR line) when it cannot.
xmlNodePtr wk_sched_new_element(xmlNodePtr parent, const char *name);

// True when the text is 1 to WK_RULE_MAX_NAME_BYTES bytes long.
bool wk_sched_name_length_ok(const std::string &name);

// True when two names are the same name (wk_name_equal): equal in Unicode
// normal form C ignoring letter case, whatever the process locale; a text
// that is not valid UTF-8 is compared byte for byte from its first invalid byte on.
bool wk_sched_equal_nocase(const std::string &a, const std::string &b);

// True when the range shares a minute with a range of the same day in the set.
// Ranges that merely touch overlap: with 08:00 to 12:00 in the set, 12:00 to
// 13:00 overlaps and 12:01 to 13:00 does not.
bool wk_sched_range_overlaps(const std::set<CWKTimeOfDayRange> &ranges, const CWKTimeOfDayRange &range);

// The range of the set that may contain the day's hour and minute: the one with
// the greatest key not above (day, hour, minute). Null when there is none on that day.
const CWKTimeOfDayRange *wk_sched_range_at(const std::set<CWKTimeOfDayRange> &ranges, int day, int hour,
                                           int minute);

// Ticks in one minute.
constexpr int64_t WK_TICKS_PER_MINUTE = 600000000LL;
