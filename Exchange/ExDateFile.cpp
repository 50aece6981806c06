/*
 * Reads and writes holiday and exception date lists as iCalendar or CSV text, and merges read
 * dates into a list. ExReadDateFile picks the format from the path's extension, reads the file and
 * hands the text to ExReadIcs or ExReadCsv. ExReadIcs runs one IcsReader over the parsed calendar;
 * ExReadCsv splits RFC 4180 records and checks each line. Both give an ExDateFileContent in date
 * order with each date once, and every description passes through Description for one-line,
 * length-limited text. Writing goes the other way from a CHolidayExceptionList, and ExMergeDates
 * applies read dates to a list, with or without replacing it.
 */
#include "ExDateFile.h"

#include "ExText.h"
#include "wk_log.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

// Only the text after the last dot counts, and only when that dot lies in the last path component.
// "dir.v2/list" has no extension and gives none, "Year.ICS" gives Ics after lowercasing, and a
// name ending in a dot gives an empty extension and so none.
std::optional<ExDateFormat> ExDateFormatOfPath(const std::string &path)
{
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "ics" || extension == "ical" || extension == "ifb")
        return ExDateFormat::Ics;
    if (extension == "csv")
        return ExDateFormat::Csv;
    return std::nullopt;
}

namespace {

// A description as a list holds it: one line, at most 128 bytes, cut at a
// character boundary; empty stands for the date's own text.
std::string Description(std::string text, const CWKDate &date)
{
    // Line breaks and tabs become spaces first, so the trim and the one-line rule cover them too:
    // "\r\n  Easter\t" ends as "Easter".
    for (char &c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.size() > WK_RULE_MAX_NAME_BYTES) {
        size_t cut = WK_RULE_MAX_NAME_BYTES;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so no multibyte character is split.
        // If the byte at the limit continues a three-byte character that starts two bytes earlier,
        // the cut moves back two and the result is shorter than the limit. text[cut] is in range
        // because the text is longer than the limit.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    // An empty result, including a description of only blanks, becomes the date's own text; Add
    // compares against that text to tell a real summary from none.
    return text.empty() ? date.ToString() : text;
}

// ---- iCalendar -----------------------------------------------------------------------------------------

// libical stops the process on errors unless told otherwise; once for all threads.
void PrepareLibical()
{
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// Owns a parsed or built calendar; freeing the root also frees the events added under it, so
// events are never freed on their own.
struct ComponentDeleter {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Frees the rule iterator Expand creates, on every way out of its loop.
struct RecurDeleter {
    void operator()(icalrecur_iterator *i) const { icalrecur_iterator_free(i); }
};

// Days since the civil epoch, for day arithmetic on whole dates.
long DayNumber(int year, int month, int day)
{
    // Counts years from March so the leap day falls at the year's end, and the 153/5 formula gives
    // the day of that March-based year. Traced for 1970-01-01: the year becomes 1969, era 4, year
    // of era 369, day of year 306, day of era 135080, and 4·146097 + 135080 − 719468 = 0.
    year -= month <= 2;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CWKDate DateOfDayNumber(long z)
{
    // Inverse of DayNumber with the same March-based year: day 0 goes to era 4, day of era 135080,
    // year of era 369, day of year 306, month index 10, hence month 1, day 1, year 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return CWKDate(year, month, day);
}

// Uses only the date fields, so a DATE-TIME in RDATE or EXDATE counts for the calendar day it
// names, whatever its time or zone.
long DayNumber(const icaltimetype &t) { return DayNumber(t.year, t.month, t.day); }

// An event longer than a year is a mistake, not a closure.
constexpr long kMaxEventDays = 366;
// Occurrences looked at per event: generous for daily rules over decades.
constexpr int kMaxOccurrences = 200000;

class IcsReader {
public:
    // The window is inclusive, from 1 January of firstYear to 31 December of lastYear as day
    // numbers, and Expand and Add compare against it.
    IcsReader(const std::string &file, int firstYear, int lastYear)
        : m_file(file), m_first(DayNumber(firstYear, 1, 1)), m_last(DayNumber(lastYear, 12, 31))
    {
    }

    ExDateFileContent Read(const std::string &text)
    {
        PrepareLibical();
        // A NUL would end the C string handed to the parser early, so the text fails before
        // parsing instead of being read only in part.
        if (text.find('\0') != std::string::npos)
            ExFail(WK_MSG_EX_ICS_HAS_NUL, {wk_arg_string("file", m_file.c_str())});
        // A calendar starts with BEGIN:VCALENDAR (after an optional BOM and blank lines).
        std::string head = text.substr(0, 256);
        if (head.rfind("\xEF\xBB\xBF", 0) == 0)
            head.erase(0, 3);
        head.erase(0, head.find_first_not_of("\r\n\t "));
        // Only the first 256 bytes are looked at: after the byte order mark and leading whitespace
        // are dropped, the first 15 characters must read BEGIN:VCALENDAR in any letter case, so
        // other text fails with a named reason before libical sees it.
        std::string upper = head.substr(0, 15);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper != "BEGIN:VCALENDAR")
            Unreadable("BEGIN:VCALENDAR");
        // The parser's result is owned by Component; a text that parses to something other than a
        // VCALENDAR is refused as well.
        Component calendar(icalparser_parse_string(text.c_str()));
        if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT)
            Unreadable("VCALENDAR");
        int events = 0;
        for (icalcomponent *event = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            ++events;
            AddEvent(event);
        }
        // Every VEVENT counts here, cancelled and timed ones included, so a calendar of timed
        // events only passes this check and then fails below for having no dates in the years.
        if (events == 0)
            ExFail(WK_MSG_EX_ICS_NO_EVENTS, {wk_arg_string("file", m_file.c_str())});
        ExDateFileContent content;
        content.timedEvents = m_timed;
        // m_dates is keyed by day number, so this loop yields the date order and single dates the
        // content promises.
        for (const auto &[day, description] : m_dates)
            content.dates.push_back({DateOfDayNumber(day), description});
        if (content.dates.empty()) {
            const CWKDate first = DateOfDayNumber(m_first), last = DateOfDayNumber(m_last);
            ExFail(WK_MSG_EX_NO_DATES_IN_YEARS,
                   {wk_arg_string("file", m_file.c_str()), wk_arg_int("first", first.GetYear()),
                    wk_arg_int("last", last.GetYear())});
        }
        return content;
    }

private:
    [[noreturn]] void Unreadable(const char *missing)
    {
        ExFail(WK_MSG_EX_ICS_UNREADABLE, {wk_arg_string("file", m_file.c_str()), wk_arg_string("reason", missing)});
    }

    void AddEvent(icalcomponent *event)
    {
        // Cancelled events are dropped without being counted, as are events without a usable
        // start.
        if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED)
            return;
        const icaltimetype start = icalcomponent_get_dtstart(event);
        if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start))
            return;
        // Timed events are only counted, once per event however often they recur.
        if (!start.is_date) {
            ++m_timed;
            return;
        }
        // A whole-day event covers its start day up to, not including, its end day.
        long length = 1;
        const icaltimetype end = icalcomponent_get_dtend(event);
        // DTEND is exclusive: 2024-12-24 to 2024-12-27 gives 3 days. A missing or timed end, or
        // one on or before the start, gives 1 day, and more than 366 days is held to 366.
        if (!icaltime_is_null_time(end) && end.is_date)
            length = std::clamp(DayNumber(end) - DayNumber(start), 1L, kMaxEventDays);
        const char *summary = icalcomponent_get_summary(event);
        const std::string text = summary ? summary : "";

        std::vector<long> starts;
        bool recurs = false;
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
            recurs = true;
            Expand(icalproperty_get_rrule(p), start, length, starts);
        }
        // DTSTART becomes a start only when there is no RRULE; with rules, the starts are what the
        // iterators yield.
        if (!recurs)
            starts.push_back(DayNumber(start));
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            if (!icaltime_is_null_time(rdate.time))
                starts.push_back(DayNumber(rdate.time));
        }
        std::vector<long> excluded;
        for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype exdate = icalproperty_get_exdate(p);
            if (!icaltime_is_null_time(exdate))
                excluded.push_back(DayNumber(exdate));
        }
        // An EXDATE drops a whole occurrence only when it equals that occurrence's start day;
        // excluding a middle day of a multi-day event has no effect. Repeated starts, such as an
        // RDATE equal to an occurrence, reach Add with the same text and change nothing.
        for (long first : starts) {
            if (std::find(excluded.begin(), excluded.end(), first) != excluded.end())
                continue;
            for (long day = first; day < first + length; ++day)
                Add(day, text);
        }
    }

    // The starts of the rule's occurrences that can touch the chosen years.
    void Expand(const icalrecurrencetype &rule, const icaltimetype &start, long length, std::vector<long> &starts)
    {
        // The iterator starts at DTSTART and yields occurrences in order, so the loop stops at the
        // first one after the window, at the rule's end, or after kMaxOccurrences.
        std::unique_ptr<icalrecur_iterator, RecurDeleter> it(icalrecur_iterator_new(rule, start));
        if (!it)
            return;
        for (int n = 0; n < kMaxOccurrences; ++n) {
            const icaltimetype next = icalrecur_iterator_next(it.get());
            if (icaltime_is_null_time(next))
                break;
            const long day = DayNumber(next);
            if (day > m_last)
                break;
            // Keeps an occurrence that starts before the window but reaches into it: a two-day
            // event starting 31 December of the year before has day + 2 > m_first, and Add then
            // drops the day outside.
            if (day + length > m_first)
                starts.push_back(day);
        }
    }

    // Two events on one day: both summaries when they fit, else the first.
    void Add(long day, const std::string &summary)
    {
        // Days outside the window are ignored, so occurrences kept by Expand contribute only their
        // inside days.
        if (day < m_first || day > m_last)
            return;
        const CWKDate date = DateOfDayNumber(day);
        const std::string description = Description(summary, date);
        auto [it, added] = m_dates.emplace(day, description);
        // Nothing changes when the day is new (it was just inserted), when the text repeats, or
        // when the new event has only the date text, as when it has no summary.
        if (added || it->second == description || description == date.ToString())
            return;
        // A held date text yields to any real summary.
        if (it->second == date.ToString()) {
            it->second = description;
            return;
        }
        // Joins two summaries only when the join fits the limit and the held text does not already
        // contain the new one: "Christmas" then "Bank holiday" gives "Christmas / Bank holiday".
        // When the join is too long, the held text stays.
        const std::string both = it->second + " / " + description;
        if (both.size() <= WK_RULE_MAX_NAME_BYTES && it->second.find(description) == std::string::npos)
            it->second = both;
    }

    std::string m_file;
    long m_first;
    long m_last;
    // Events with a time of day, counted per VEVENT.
    int m_timed = 0;
    // Day number to description, ordered by day.
    std::map<long, std::string> m_dates;
};

// ---- CSV ------------------------------------------------------------------------------------------------

// The records of an RFC 4180 text with the line each starts on.
struct CsvRecord {
    // The line on which the record begins; quoted fields can carry later lines inside it.
    int line = 0;
    std::vector<std::string> fields;
};

std::vector<CsvRecord> CsvRecords(const std::string &text, const std::string &file)
{
    std::vector<CsvRecord> records;
    // A UTF-8 byte order mark at the very start is skipped so it does not become part of the first
    // field.
    size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    int line = 1;
    while (i < text.size()) {
        CsvRecord record;
        record.line = line;
        std::string field;
        // quoted is true inside quotes; wasQuoted marks a field that began with a quote. Only a
        // quote at the very start of a field opens quoting, and text after the closing quote is
        // kept literally: "a"b gives ab.
        bool quoted = false, wasQuoted = false;
        for (;;) {
            if (i >= text.size()) {
                // Reaching the end inside quotes fails, naming the line the record began on.
                if (quoted)
                    ExFail(WK_MSG_EX_CSV_OPEN_QUOTE,
                           {wk_arg_string("path", (file + ":" + std::to_string(record.line)).c_str())});
                break;
            }
            char c = text[i++];
            if (quoted) {
                if (c == '"') {
                    // A doubled quote inside quotes is one literal quote: "say ""hi""" gives say
                    // "hi".
                    if (i < text.size() && text[i] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    // Newlines inside quotes stay in the field but still advance the count, so
                    // later records report their true line.
                    if (c == '\n')
                        ++line;
                    field += c;
                }
                continue;
            }
            if (c == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == ',') {
                record.fields.push_back(std::move(field));
                field.clear();
                wasQuoted = false;
            } else if (c == '\n') {
                ++line;
                break;
            } else if (c != '\r') {
                field += c;
            }
        }
        // The last field is pushed even when empty, so every record has at least one field and
        // "a," gives two.
        record.fields.push_back(std::move(field));
        // Blank lines are no records.
        if (!(record.fields.size() == 1 && record.fields[0].find_first_not_of(" \t") == std::string::npos))
            records.push_back(std::move(record));
    }
    return records;
}

// Trims spaces and tabs only; an all-blank text gives an empty string.
std::string Trim(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Quotes a field only when it holds a comma, quote, CR or LF, doubling inner quotes: Fish, chips
// becomes "Fish, chips".
std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

ExDateFileContent ExReadIcs(const std::string &text, const std::string &file, int firstYear, int lastYear)
{
    // A fresh IcsReader per call, so the window, the timed count and the merged days never carry
    // over between files.
    return IcsReader(file, firstYear, lastYear).Read(text);
}

ExDateFileContent ExReadCsv(const std::string &text, const std::string &file)
{
    ExDateFileContent content;
    std::vector<CsvRecord> records = CsvRecords(text, file);
    for (size_t r = 0; r < records.size(); ++r) {
        const CsvRecord &record = records[r];
        const std::string at = file + ":" + std::to_string(record.line);
        // Only the first record can be a header, and only when its first field reads "date" after
        // trimming and lowercasing; such a line later on fails as a bad date.
        if (r == 0 && Lower(Trim(record.fields[0])) == "date")
            continue; // the header
        // A third field fails even when empty, so "2025-01-01,New Year," is refused.
        if (record.fields.size() > 2)
            ExFail(WK_MSG_EX_UNEXPECTED_MEMBER, {wk_arg_string("path", (at + ", column 3").c_str())});
        ExDate date;
        date.date = ExDateAt(at, Trim(record.fields[0]));
        std::string description = record.fields.size() > 1 ? Trim(record.fields[1]) : std::string();
        // Checked before Description, which would otherwise cut an overlong description silently.
        if (description.size() > WK_RULE_MAX_NAME_BYTES)
            ExFail(WK_MSG_EX_TEXT_LENGTH, {wk_arg_string("path", at.c_str()), wk_arg_int("max", WK_RULE_MAX_NAME_BYTES)});
        date.description = Description(description, date.date);
        // Each date is compared with all earlier ones, so the error names the line of the second
        // occurrence.
        for (const ExDate &earlier : content.dates)
            if (earlier.date == date.date)
                ExFail(WK_MSG_EX_REPEATED,
                       {wk_arg_string("path", at.c_str()), wk_arg_string("value", date.date.ToString().c_str())});
        content.dates.push_back(std::move(date));
    }
    if (content.dates.empty())
        ExFail(WK_MSG_EX_CSV_NO_DATES, {wk_arg_string("file", file.c_str())});
    // Sorting comes only after every line is checked, so errors follow file order.
    std::sort(content.dates.begin(), content.dates.end(),
              [](const ExDate &a, const ExDate &b) { return a.date < b.date; });
    return content;
}

ExDateFileContent ExReadDateFile(const std::string &path, int firstYear, int lastYear)
{
    std::optional<ExDateFormat> format = ExDateFormatOfPath(path);
    // Messages use what ExFileName gives for the path, both here and inside the readers.
    const std::string name = ExFileName(path);
    // The extension is checked before the file is read, so an unknown kind fails without reading.
    if (!format)
        ExFail(WK_MSG_EX_UNKNOWN_FILE_KIND, {wk_arg_string("file", name.c_str())});
    const std::string text = ExReadFile(path);
    return *format == ExDateFormat::Ics ? ExReadIcs(text, name, firstYear, lastYear) : ExReadCsv(text, name);
}

std::string ExWriteIcs(const CHolidayExceptionList &list)
{
    PrepareLibical();
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Veltria//Tarnwick//FR"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    icalproperty *name = icalproperty_new_x(list.GetName().c_str());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(calendar.get(), name);
    // DTSTAMP is the current UTC time, so two exports differ in that line even when their UIDs
    // match.
    const icaltimetype stamp = icaltime_from_timet_with_zone(time(nullptr), 0, icaltimezone_get_utc_timezone());
    // Stable identifiers: the same list exported twice gives the same events.
    unsigned long hash = 5381;
    for (unsigned char c : list.GetName())
        hash = hash * 33 + c;
    for (const auto &[date, description] : list.GetDates()) {
        icaltimetype day = icaltime_null_date();
        day.year = date.GetYear();
        day.month = date.GetMonth();
        day.day = date.GetDay();
        icaltimetype next = day;
        // DTEND is the following day, exclusive, matching how AddEvent measures length, so reading
        // the file back gives one day per event.
        icaltime_adjust(&next, 1, 0, 0, 0);
        char uid[80];
        snprintf(uid, sizeof uid, "%04d%02d%02d-%08lx@tarnwick", date.GetYear(), date.GetMonth(), date.GetDay(),
                 hash & 0xffffffffUL);
        icalcomponent *event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_add_property(event, icalproperty_new_uid(uid));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(event, icalproperty_new_dtstart(day));
        icalcomponent_add_property(event, icalproperty_new_dtend(next));
        icalcomponent_add_property(event, icalproperty_new_summary(description.c_str()));
        // TRANSPARENT keeps the events from showing as busy time in calendars that import them.
        icalcomponent_add_property(event, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        // The calendar takes ownership of each event, and it is freed with the calendar.
        icalcomponent_add_component(calendar.get(), event);
    }
    // The _r variant returns a string the caller owns, hence the free; a null result gives an
    // empty text.
    char *text = icalcomponent_as_ical_string_r(calendar.get());
    std::string result = text ? text : "";
    free(text);
    return result;
}

std::string ExWriteCsv(const CHolidayExceptionList &list)
{
    // CRLF line ends as RFC 4180 uses, under the header that ExReadCsv skips on reading.
    std::string text = "date,description\r\n";
    for (const auto &[date, description] : list.GetDates())
        text += date.ToString() + "," + CsvField(description) + "\r\n";
    return text;
}

void ExWriteDateFile(const std::string &path, const CHolidayExceptionList &list)
{
    // Anything not named as iCalendar, whether .csv, an unknown extension or none, is written as
    // CSV.
    const bool ics = ExDateFormatOfPath(path) == ExDateFormat::Ics;
    ExWriteFile(path, ics ? ExWriteIcs(list) : ExWriteCsv(list));
}

ExMergeResult ExMergeDates(CHolidayExceptionList &list, const std::vector<ExDate> &dates, bool replace)
{
    ExMergeResult result;
    // Dates to remove are gathered first and deleted afterwards, so the list is not changed while
    // its dates are walked.
    if (replace) {
        std::vector<CWKDate> gone;
        for (const auto &[date, description] : list.GetDates())
            if (std::none_of(dates.begin(), dates.end(), [&](const ExDate &d) { return d.date == date; }))
                gone.push_back(date);
        for (const CWKDate &date : gone)
            list.DeleteDate(date);
        result.removed = static_cast<int>(gone.size());
    }
    for (const ExDate &d : dates) {
        if (const std::string *held = list.FindDate(d.date)) {
            ++result.alreadyListed;
            // With replace, a held date whose description differs is deleted and added again to
            // take the file's description; without replace, the held description stays.
            if (replace && *held != d.description) {
                list.DeleteDate(d.date);
                list.AddDate(d.date, d.description.c_str());
            }
            continue;
        }
        // Only an AddDate result of 0 counts as added; any other result leaves the date out of
        // added and uncounted.
        if (list.AddDate(d.date, d.description.c_str()) == 0)
            result.added.push_back(d.date);
    }
    // Sorted because the dates arrive in the caller's order, not necessarily date order.
    std::sort(result.added.begin(), result.added.end());
    return result;
}
