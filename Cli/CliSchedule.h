// Weekly schedules as tarnwick-cli reads and shows them.
//
// Ranges are written as a day range followed by an optional time range:
// "mon-fri 18:00-08:00", "sat,sun", "daily 12:00-13:00", "holiday". Days are
// sun mon tue wed thu fri sat (or their full English names), a range may wrap
// ("fri-mon"), "daily", "weekdays" and "weekend" stand for their days and
// "holiday" for the holiday day. The end time is exclusive, as on a clock
// ("09:00-17:00" ends at 16:59; "24:00" ends the day), and a range whose end
// is earlier than its start crosses midnight into the next day. Overlapping
// and touching ranges of one day merge, as they would in the console's grid.
//
// Dates are written YYYY-MM-DD, dates with a time YYYY-MM-DD HH:MM (or with
// a "T" between them).
#pragma once

#include "CWKSchedule.h"
#include "wk_date.h"

#include <string>
#include <vector>

// The ranges the words describe, in key order, with inclusive ends. Throws
// CCliError (2) naming the word that is wrong; an empty result is an error.
std::vector<CWKTimeOfDayRange> CliParseScheduleRanges(const std::vector<std::string> &words);

// The schedule as a text grid: a header of hours, then one line per day
// (Sunday to Saturday, then Holiday) with one character per quarter hour,
// '#' for a suspended quarter and '.' otherwise.
std::vector<std::string> CliScheduleGrid(const CWKSchedule &schedule);

// "sunday" .. "saturday", "holiday".
const char *CliDayWord(int day);

// A calendar date (YYYY-MM-DD); throws CCliError (2).
CWKDate CliParseDate(const std::string &text);
// A date with a time of day (YYYY-MM-DD HH:MM[:SS]); throws CCliError (2) naming the option.
wk_time CliParseDateTime(const std::string &option, const std::string &text);
// "HH:MM" of a time of day; -1 when the text is not one (24:00 allowed when allow24).
int CliParseMinuteOfDay(const std::string &text, bool allow24);
// "2024-05-01T08:00:00" of a time value.
std::string CliTimeText(const wk_time &t);
