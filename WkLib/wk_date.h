// Calendar dates and time ranges built on wk_time.
//
// CWKDate            a calendar date (year, month, day)
// CWKTimeOfDayRange  a time-of-day interval on a weekday (0 Sunday .. 6 Saturday, 7 holiday);
//                    both ends are inclusive and the unit is the minute
// CWKTimeRange       an interval between two time values
//
// All three are plain values: copyable, comparable, with public accessors.
// Validate() logs the first failing check at ERROR with file and line and
// returns 1 (bad parameter); 0 when the value is valid.
#pragma once

#include "wk_time.h"

#include <string>

class CWKDate {
public:
    // All zero: an unset, invalid date.
    CWKDate() = default;
    CWKDate(int year, int month, int day) : m_year(year), m_month(month), m_day(day) {}
    // The time's year, month and day.
    explicit CWKDate(const wk_time &t) : m_year(t.year), m_month(t.month), m_day(t.day) {}

    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDay() const { return m_day; }
    void Set(int year, int month, int day)
    {
        m_year = year;
        m_month = month;
        m_day = day;
    }

    // Year above 1990, month 1 to 12, day 1 to 31 ("CWKDate invalid year",
    // "CWKDate invalid month", "CWKDate invalid day").
    int Validate() const;
    bool IsValid() const { return Validate() == 0; }

    // Negative, 0 or positive as this date is before, equal to or after the other.
    int Compare(const CWKDate &other) const;
    bool operator==(const CWKDate &other) const { return Compare(other) == 0; }
    bool operator!=(const CWKDate &other) const { return Compare(other) != 0; }
    bool operator<(const CWKDate &other) const { return Compare(other) < 0; }
    bool operator>(const CWKDate &other) const { return Compare(other) > 0; }
    bool operator<=(const CWKDate &other) const { return Compare(other) <= 0; }
    bool operator>=(const CWKDate &other) const { return Compare(other) >= 0; }

    // "%04d-%02d-%02d", the wire text (2010-12-25).
    std::string ToString() const;
    // The short date of the process locale (strftime "%x"); empty when the
    // date cannot be formatted.
    std::string ToLocaleString() const;

private:
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
};

class CWKTimeOfDayRange {
public:
    enum { HOLIDAY = 7 };

    // All fields -1: invalid until set.
    CWKTimeOfDayRange() = default;
    // Start and end both at the time's hour and minute.
    CWKTimeOfDayRange(int dayOfWeek, const wk_time &t)
        : m_dayOfWeek(dayOfWeek), m_startHour(t.hour), m_startMinute(t.minute), m_endHour(t.hour),
          m_endMinute(t.minute)
    {
    }
    CWKTimeOfDayRange(int dayOfWeek, int startHour, int startMinute, int endHour, int endMinute)
        : m_dayOfWeek(dayOfWeek), m_startHour(startHour), m_startMinute(startMinute),
          m_endHour(endHour), m_endMinute(endMinute)
    {
    }

    int GetDayOfWeek() const { return m_dayOfWeek; }
    int GetStartHour() const { return m_startHour; }
    int GetStartMinute() const { return m_startMinute; }
    int GetEndHour() const { return m_endHour; }
    int GetEndMinute() const { return m_endMinute; }
    void SetDayOfWeek(int day) { m_dayOfWeek = day; }
    void SetStart(int hour, int minute)
    {
        m_startHour = hour;
        m_startMinute = minute;
    }
    void SetEnd(int hour, int minute)
    {
        m_endHour = hour;
        m_endMinute = minute;
    }

    // Day 0 to 7, hours 0 to 23, minutes 0 to 59, start not after end
    // (equal start and end is one minute).
    int Validate() const;
    bool IsValid() const { return Validate() == 0; }

    // The time's hour and minute lie between start and end, both included.
    // The day is not looked at.
    bool Contains(const wk_time &t) const { return Contains(t.hour, t.minute); }
    bool Contains(int hour, int minute) const;
    // Same day and at least one shared minute (ranges that touch overlap).
    bool Overlaps(const CWKTimeOfDayRange &other) const;

    // Ordered by day, then start hour, then start minute; the end is not part
    // of the key, so a set of ranges holds one range per day and start.
    bool operator<(const CWKTimeOfDayRange &other) const;
    // All five fields equal.
    bool operator==(const CWKTimeOfDayRange &other) const;
    bool operator!=(const CWKTimeOfDayRange &other) const { return !(*this == other); }

    std::string StartText() const; // "%02d:%02d"
    std::string EndText() const;   // "%02d:%02d"
    std::string RangeText() const; // "08:00 to 10:00"
    std::string DayName() const { return DayName(m_dayOfWeek); }
    // "Sunday" .. "Saturday", "Holiday" for 7, the number for anything else.
    static std::string DayName(int dayOfWeek);
    // "Monday 08:00 to 10:00"
    std::string ToString() const;

private:
    int m_dayOfWeek = -1;
    int m_startHour = -1;
    int m_startMinute = -1;
    int m_endHour = -1;
    int m_endMinute = -1;
};

class CWKTimeRange {
public:
    // Both ends unset: invalid until set.
    CWKTimeRange() : m_start{}, m_end{} {}
    CWKTimeRange(const wk_time &start, const wk_time &end) : m_start(start), m_end(end) {}

    const wk_time &GetStart() const { return m_start; }
    const wk_time &GetEnd() const { return m_end; }
    void SetStart(const wk_time &t) { m_start = t; }
    void SetEnd(const wk_time &t) { m_end = t; }

    // Both ends pass the full validity test and start < end
    // ("CWKTimeRange invalid start time", "CWKTimeRange invalid end time",
    // "CWKTimeRange start time not < end time").
    int Validate() const;
    bool IsValid() const { return Validate() == 0; }

    // start <= t <= end.
    bool Contains(const wk_time &t) const;

    // Equal ends (by tick count).
    bool operator==(const CWKTimeRange &other) const;
    bool operator!=(const CWKTimeRange &other) const { return !(*this == other); }

    // The ends in the process locale: the date by strftime "%x", the time by "%X".
    std::string StartDateText() const;
    std::string StartTimeText() const;
    std::string EndDateText() const;
    std::string EndTimeText() const;

private:
    wk_time m_start;
    wk_time m_end;
};

// A time value formatted with strftime in the process locale ("%x", "%X"...);
// empty when the time's fields are out of range or the text does not fit.
std::string wk_time_format_locale(const wk_time &t, const char *format);
