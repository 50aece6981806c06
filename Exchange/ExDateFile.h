// Holiday and exception lists as files: iCalendar (.ics, read and written
// with libical) and CSV ("date,description", RFC 4180).
//
// An iCalendar file gives its whole-day events: each day an event covers,
// its yearly (or other) recurrences expanded over the years chosen, less
// the dates its EXDATE lines take out; the event's summary becomes the
// date's description. Events with a time of day are left out and counted.
// A CSV file gives one date per line, optionally under a "date,description"
// header; an empty description stands for the date itself, as in the lists
// tab.
#pragma once

#include "ExBundle.h"

#include "CHolidayExceptionList.h"

#include <optional>
#include <string>
#include <vector>

enum class ExDateFormat { Ics, Csv };

// The format a file name's extension names (.ics, .ical, .ifb, .csv; any
// letter case), or none.
std::optional<ExDateFormat> ExDateFormatOfPath(const std::string &path);

struct ExDateFileContent {
    std::vector<ExDate> dates; // date order, each date once
    int timedEvents = 0;       // events with a time of day, left out
};

// The dates of the calendar text in the years firstYear to lastYear (both
// within 1991..9999). file names the source in messages. Throws
// CExchangeError: not a calendar, no event, or no date in those years.
ExDateFileContent ExReadIcs(const std::string &text, const std::string &file, int firstYear, int lastYear);
// The dates of a CSV text. Throws CExchangeError naming the line of a bad
// date, a date out of range, a date listed twice or a description over 128
// bytes, and a file without any date.
ExDateFileContent ExReadCsv(const std::string &text, const std::string &file);
// Reads the file (at most 16 MB) in the format its name says; the years
// matter to calendars only. Throws CExchangeError.
ExDateFileContent ExReadDateFile(const std::string &path, int firstYear, int lastYear);

// The list as an iCalendar text: one whole-day event per date, the
// description as summary, the list's name as the calendar's name.
std::string ExWriteIcs(const CHolidayExceptionList &list);
// The list as CSV: a "date,description" header, then one line per date.
std::string ExWriteCsv(const CHolidayExceptionList &list);
// Writes the list in the format the path names (CSV when it names none).
// Throws CExchangeError.
void ExWriteDateFile(const std::string &path, const CHolidayExceptionList &list);

// Puts the file's dates into the list. Without replace, dates the list does
// not hold are added and those it holds keep their description; with
// replace, the list ends up holding exactly the file's dates and
// descriptions. Returns the dates added, in date order.
struct ExMergeResult {
    std::vector<CWKDate> added;
    int alreadyListed = 0; // dates of the file the list held before
    int removed = 0;       // with replace: dates of the list the file lacks
};
ExMergeResult ExMergeDates(CHolidayExceptionList &list, const std::vector<ExDate> &dates, bool replace);
