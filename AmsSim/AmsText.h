// The wire forms of times and dates, read strictly and written exactly:
// time stamps "%d-%02d-%02dT%02d:%02d:%02d.%03d", dates "%04d-%02d-%02d",
// times of day "%02d:%02d".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Milliseconds since 1970-01-01 00:00:00 UTC of a valid time stamp text.
// False when the text is not one (years 1991 to 9999; a day past the end of
// its month moves into the next month).
bool ams_parse_timestamp(std::string_view text, int64_t *msSince1970);
std::string ams_format_timestamp(int64_t msSince1970);

// "YYYY-MM-DD" with year above 1990, month 1..12, day 1..31.
bool ams_parse_date(std::string_view text, int *year, int *month, int *day);
std::string ams_format_date(int year, int month, int day);

// "HH:MM", hour 0..23, minute 0..59.
bool ams_parse_hour_minute(std::string_view text, int *hour, int *minute);
std::string ams_format_hour_minute(int hour, int minute);
