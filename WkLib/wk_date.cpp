/*
 * Implements the date and time-range value types and the locale formatting declared in wk_date.h.
 * All locale text goes through format_tm, which checks field ranges, fills a struct tm (working
 * out the day of the year) and calls strftime. CWKDate works out its weekday with weekday_of,
 * while a wk_time brings its own. Time-of-day ranges work in minutes since midnight, so
 * containment, overlap and ordering checks become integer tests on hour*60+minute. Each Validate
 * method picks the message of the first failing check and logs only that one at ERROR.
 */
#include "wk_date.h"

#include "wk_log.h"
#include "wk_status.h"

#include <cstdio>
#include <ctime>

namespace {

std::string format_hm(int hour, int minute)
{
    // Room for two ints of any size plus the colon, so snprintf never cuts the text.
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

bool is_leap(int year)
{
    // Gregorian rule: 2000 is leap, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// strftime with the fields of a date and time; empty when a field is out of
// the range that strftime may index with (month and weekday names).
std::string format_tm(int year, int month, int day, int weekday, int hour, int minute, int second,
                      const char *format)
{
    // These bounds keep the month and weekday inside the name tables that strftime may index.
    if (!format || year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
        weekday < 0 || weekday > 6 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::string();
    static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_wday = weekday;
    // Example: March 1 in 2024 gives 59 + 1 - 1 + 1 = 60, the extra day coming from February 29.
    fields.tm_yday = kDaysBefore[month - 1] + day - 1 + (month > 2 && is_leap(year) ? 1 : 0);
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Daylight saving is never applied, so the text shows the fields as given.
    fields.tm_isdst = 0;
    char text[256];
    // strftime returns 0 when the text does not fit the 256 bytes, and the result is then empty.
    size_t length = strftime(text, sizeof text, format, &fields);
    return std::string(text, length);
}

// Weekday (0 Sunday) of a proleptic Gregorian date (Sakamoto's method).
int weekday_of(int year, int month, int day)
{
    // Month offsets of the method; the index needs a month from 1 to 12.
    static const int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    // Example: 2010-12-25 gives 2010 + 502 - 20 + 5 + 4 + 25 = 2526, and 2526 % 7 = 6, a Saturday.
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

} // namespace

std::string wk_time_format_locale(const wk_time &t, const char *format)
{
    return format_tm(t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, format);
}

// ---------------------------------------------------------------------------
// CWKDate

int CWKDate::Validate() const
{
    const char *fault = nullptr;
    // Checks run in order and stop at the first fault, so only one message is logged.
    if (m_year <= 1990)
        fault = "CWKDate invalid year";
    else if (m_month < 1 || m_month > 12)
        fault = "CWKDate invalid month";
    else if (m_day < 1 || m_day > 31)
        fault = "CWKDate invalid day";
    if (fault) {
        WK_LOG_ERROR_AT("%s", fault);
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

int CWKDate::Compare(const CWKDate &other) const
{
    // Year, then month, then day, like comparing the ToString texts of dates with four-digit
    // years.
    if (m_year != other.m_year)
        return m_year < other.m_year ? -1 : 1;
    if (m_month != other.m_month)
        return m_month < other.m_month ? -1 : 1;
    if (m_day != other.m_day)
        return m_day < other.m_day ? -1 : 1;
    return 0;
}

std::string CWKDate::ToString() const
{
    char text[48];
    // 48 bytes hold three ints of any size with the dashes, so the text is never cut.
    snprintf(text, sizeof text, "%04d-%02d-%02d", m_year, m_month, m_day);
    return text;
}

std::string CWKDate::ToLocaleString() const
{
    // This check must run before weekday_of, which indexes its table by month; format_tm repeats
    // it too late to protect that lookup.
    if (m_year < 1 || m_year > 9999 || m_month < 1 || m_month > 12 || m_day < 1 || m_day > 31)
        return std::string();
    return format_tm(m_year, m_month, m_day, weekday_of(m_year, m_month, m_day), 0, 0, 0, "%x");
}

// ---------------------------------------------------------------------------
// CWKTimeOfDayRange

int CWKTimeOfDayRange::Validate() const
{
    const char *fault = nullptr;
    if (m_dayOfWeek < 0 || m_dayOfWeek > HOLIDAY)
        fault = "CWKTimeOfDayRange invalid day of week";
    else if (m_startHour < 0 || m_startHour > 23)
        fault = "CWKTimeOfDayRange invalid start hour";
    else if (m_startMinute < 0 || m_startMinute > 59)
        fault = "CWKTimeOfDayRange invalid start minute";
    else if (m_endHour < 0 || m_endHour > 23)
        fault = "CWKTimeOfDayRange invalid end hour";
    else if (m_endMinute < 0 || m_endMinute > 59)
        fault = "CWKTimeOfDayRange invalid end minute";
    else if (m_startHour * 60 + m_startMinute > m_endHour * 60 + m_endMinute)
        fault = "CWKTimeOfDayRange start time > end time";
    if (fault) {
        WK_LOG_ERROR_AT("%s", fault);
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

bool CWKTimeOfDayRange::Contains(int hour, int minute) const
{
    const int at = hour * 60 + minute;
    // Both ends count: a 08:00 to 10:00 range holds 10:00, since 600 <= 600.
    return m_startHour * 60 + m_startMinute <= at && at <= m_endHour * 60 + m_endMinute;
}

bool CWKTimeOfDayRange::Overlaps(const CWKTimeOfDayRange &other) const
{
    if (m_dayOfWeek != other.m_dayOfWeek)
        return false;
    const int start = m_startHour * 60 + m_startMinute;
    const int end = m_endHour * 60 + m_endMinute;
    const int otherStart = other.m_startHour * 60 + other.m_startMinute;
    const int otherEnd = other.m_endHour * 60 + other.m_endMinute;
    // Closed intervals: 08:00 to 10:00 and 10:00 to 11:00 overlap, since 600 <= 600.
    return start <= otherEnd && otherStart <= end;
}

bool CWKTimeOfDayRange::operator<(const CWKTimeOfDayRange &other) const
{
    if (m_dayOfWeek != other.m_dayOfWeek)
        return m_dayOfWeek < other.m_dayOfWeek;
    if (m_startHour != other.m_startHour)
        return m_startHour < other.m_startHour;
    // The end is ignored, so two ranges that differ only in their end are equivalent under this
    // ordering.
    return m_startMinute < other.m_startMinute;
}

bool CWKTimeOfDayRange::operator==(const CWKTimeOfDayRange &other) const
{
    return m_dayOfWeek == other.m_dayOfWeek && m_startHour == other.m_startHour &&
           m_startMinute == other.m_startMinute && m_endHour == other.m_endHour &&
           m_endMinute == other.m_endMinute;
}

std::string CWKTimeOfDayRange::StartText() const
{
    return format_hm(m_startHour, m_startMinute);
}

std::string CWKTimeOfDayRange::EndText() const
{
    return format_hm(m_endHour, m_endMinute);
}

std::string CWKTimeOfDayRange::RangeText() const
{
    return StartText() + " to " + EndText();
}

std::string CWKTimeOfDayRange::DayName(int dayOfWeek)
{
    static const char *const kNames[] = {"Sunday",   "Monday", "Tuesday",  "Wednesday",
                                         "Thursday", "Friday", "Saturday", "Holiday"};
    if (dayOfWeek >= 0 && dayOfWeek <= HOLIDAY)
        return kNames[dayOfWeek];
    // Anything outside 0 to 7 becomes its number, such as "-1" for an unset range.
    return std::to_string(dayOfWeek);
}

std::string CWKTimeOfDayRange::ToString() const
{
    return DayName() + " " + RangeText();
}

// ---------------------------------------------------------------------------
// CWKTimeRange

int CWKTimeRange::Validate() const
{
    const char *fault = nullptr;
    if (!wk_time_is_valid(&m_start))
        fault = "CWKTimeRange invalid start time";
    else if (!wk_time_is_valid(&m_end))
        fault = "CWKTimeRange invalid end time";
    else if (!wk_time_earlier(&m_start, &m_end))
        fault = "CWKTimeRange start time not < end time";
    if (fault) {
        WK_LOG_ERROR_AT("%s", fault);
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

bool CWKTimeRange::Contains(const wk_time &t) const
{
    // Both ends are included.
    return wk_time_not_later(&m_start, &t) && wk_time_not_later(&t, &m_end);
}

bool CWKTimeRange::operator==(const CWKTimeRange &other) const
{
    return wk_time_equal(&m_start, &other.m_start) && wk_time_equal(&m_end, &other.m_end);
}

std::string CWKTimeRange::StartDateText() const
{
    // Empty when the start's fields are out of range for format_tm.
    return wk_time_format_locale(m_start, "%x");
}

std::string CWKTimeRange::StartTimeText() const
{
    return wk_time_format_locale(m_start, "%X");
}

std::string CWKTimeRange::EndDateText() const
{
    return wk_time_format_locale(m_end, "%x");
}

std::string CWKTimeRange::EndTimeText() const
{
    return wk_time_format_locale(m_end, "%X");
}
