/*
 * Turns the command line's day and time words into a schedule's time ranges, shows a schedule back
 * as a text grid, and parses the dates and date-times that commands take. CliParseScheduleRanges
 * splits its words into tokens. It reads each day token with ParseDays and DayNumber and an
 * optional time token with CliParseMinuteOfDay, and marks the chosen minutes in one bitset per
 * day, holiday included. Runs of marked minutes then become ranges with inclusive ends, so
 * overlapping and touching ranges merge. CliScheduleGrid goes the other way at quarter-hour
 * resolution, and every parse error leaves through CliUsageError quoting the offending text.
 */
#include "CliSchedule.h"

#include "CliCore.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <sstream>

namespace {

// Index 7 is the holiday; weekday arithmetic wraps modulo 7 and so never reaches it.
constexpr int kDays = 8; // Sunday .. Saturday, holiday
constexpr int kMinutesPerDay = 1440;

// Indexed by day number; these are also the names DayNumber matches, in full or by their first
// three letters.
const char *const kDayWords[kDays] = {"sunday",   "monday", "tuesday",  "wednesday",
                                      "thursday", "friday", "saturday", "holiday"};
const int kDayMessages[kDays] = {WK_MSG_SUNDAY,   WK_MSG_MONDAY, WK_MSG_TUESDAY,  WK_MSG_WEDNESDAY,
                                 WK_MSG_THURSDAY, WK_MSG_FRIDAY, WK_MSG_SATURDAY, WK_MSG_HOLIDAY};

// Every day or range word that cannot be read ends here, quoting the word as given.
[[noreturn]] void BadWord(const std::string &word)
{
    CliUsageError(WK_MSG_CLI_BAD_DAY_RANGE, {wk_arg_string("value", word.c_str())});
}

// 0..6 for a weekday name or its first three letters, 7 for the holiday; -1 otherwise.
int DayNumber(const std::string &word)
{
    // Lowercased so that "Mon", "MON" and "mon" all give day 1; the comparisons below are against
    // lowercase words only.
    std::string w;
    for (char c : word)
        w += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (w == "hol" || w == "holiday" || w == "holidays")
        return 7;
    // Only the weekdays are searched here; a three-letter word must match the start of a full
    // name, so "wed" gives 3 while "tues" fails.
    for (int d = 0; d < 7; ++d)
        if (w == kDayWords[d] || (w.size() == 3 && std::string(kDayWords[d]).compare(0, 3, w) == 0))
            return d;
    return -1;
}

// The days of a day list ("mon-fri", "sat,sun", "daily"); empty when it is not one.
std::vector<int> ParseDays(const std::string &text)
{
    std::vector<int> days;
    std::stringstream items(text);
    std::string item;
    // Each comma-separated item adds its days; a day may be added twice, which the bitsets later
    // absorb, and an empty text yields no items and so an empty list.
    while (std::getline(items, item, ',')) {
        if (item == "daily" || item == "all" || item == "everyday") {
            for (int d = 0; d < 7; ++d)
                days.push_back(d);
        } else if (item == "weekdays") {
            for (int d = 1; d <= 5; ++d)
                days.push_back(d);
        } else if (item == "weekend") {
            days.push_back(6);
            days.push_back(0);
        } else if (size_t dash = item.find('-'); dash != std::string::npos) {
            int first = DayNumber(item.substr(0, dash));
            int last = DayNumber(item.substr(dash + 1));
            // The holiday cannot end a range, since stepping modulo 7 never reaches it; such a
            // range, or an unknown name on either side, rejects the whole list.
            if (first < 0 || last < 0 || first == 7 || last == 7)
                return {};
            // Steps forward with wrap-around until the last day, so "fri-mon" gives 5, 6, 0, 1 and
            // "mon-mon" gives Monday alone.
            for (int d = first;; d = (d + 1) % 7) {
                days.push_back(d);
                if (d == last)
                    break;
            }
        } else {
            int d = DayNumber(item);
            if (d < 0)
                return {};
            days.push_back(d);
        }
    }
    return days;
}

// A token starting with a digit is taken as the time range of the day token before it.
bool LooksLikeTime(const std::string &word) { return !word.empty() && isdigit(static_cast<unsigned char>(word[0])); }

} // namespace

int CliParseMinuteOfDay(const std::string &text, bool allow24)
{
    int hour = -1, minute = -1;
    char tail = 0;
    // Exactly two numbers with nothing after them (a trailing character makes sscanf return 3),
    // and a length of 4 or 5, so "8:00" and "08:00" pass while "8:0" and "008:00" fail.
    if (sscanf(text.c_str(), "%d:%d%c", &hour, &minute, &tail) != 2 || text.size() < 4 || text.size() > 5)
        return -1;
    // 24:00 is accepted only as an end and stands for minute 1440, one past the last minute of the
    // day.
    if (allow24 && hour == 24 && minute == 0)
        return kMinutesPerDay;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return -1;
    // For example "18:30" gives 18*60+30 = 1110.
    return hour * 60 + minute;
}

std::vector<CWKTimeOfDayRange> CliParseScheduleRanges(const std::vector<std::string> &words)
{
    // Split the words further at spaces, so that "mon-fri 18:00-08:00" may be one argument.
    std::vector<std::string> tokens;
    for (const std::string &w : words) {
        std::stringstream split(w);
        std::string token;
        while (split >> token)
            tokens.push_back(token);
    }
    // One bit per minute for each of the eight days, all starting clear.
    std::array<std::bitset<kMinutesPerDay>, kDays> minutes;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::vector<int> days = ParseDays(tokens[i]);
        if (days.empty())
            BadWord(tokens[i]);
        // Without a time token the whole day is meant: minutes 0 up to 1440, exclusive.
        int start = 0, end = kMinutesPerDay;
        std::string shown = tokens[i];
        if (i + 1 < tokens.size() && LooksLikeTime(tokens[i + 1])) {
            // The time token is consumed here so the loop skips it; shown keeps both tokens for
            // error messages.
            const std::string &range = tokens[++i];
            shown += " " + range;
            size_t dash = range.find('-');
            if (dash == std::string::npos)
                BadWord(shown);
            start = CliParseMinuteOfDay(range.substr(0, dash), false);
            // Only the end may be 24:00; "09:00-17:00" gives start 540 and end 1020, marking
            // minutes 540..1019.
            end = CliParseMinuteOfDay(range.substr(dash + 1), true);
            if (start < 0 || end < 0)
                BadWord(shown);
            // Equal ends would mark nothing, or a whole day if read as crossing midnight, so they
            // are refused.
            if (start == end)
                CliUsageError(WK_MSG_CLI_RANGE_EMPTY, {wk_arg_string("value", shown.c_str())});
        }
        for (int day : days) {
            if (end > start) {
                for (int m = start; m < end; ++m)
                    minutes[day][m] = true;
                continue;
            }
            // Crosses midnight: the evening of this day and the morning of the next.
            if (day == 7 && end > 0)
                CliUsageError(WK_MSG_CLI_HOLIDAY_MIDNIGHT, {wk_arg_string("value", shown.c_str())});
            // Saturday's morning part wraps to Sunday through the modulo; the holiday is refused
            // above when it would spill, as (7+1)%7 is Monday, but an end of 00:00 spills nothing,
            // so "holiday 18:00-00:00" marks only 18:00..23:59.
            for (int m = start; m < kMinutesPerDay; ++m)
                minutes[day][m] = true;
            for (int m = 0; m < end; ++m)
                minutes[(day + 1) % 7][m] = true;
        }
    }
    // Each unbroken run of marked minutes becomes one range, in day order then time order, with an
    // inclusive end: the run 540..1019 becomes 9:00 to 16:59.
    std::vector<CWKTimeOfDayRange> ranges;
    for (int day = 0; day < kDays; ++day) {
        for (int m = 0; m < kMinutesPerDay;) {
            if (!minutes[day][m]) {
                ++m;
                continue;
            }
            int first = m;
            while (m < kMinutesPerDay && minutes[day][m])
                ++m;
            ranges.emplace_back(day, first / 60, first % 60, (m - 1) / 60, (m - 1) % 60);
        }
    }
    // Every accepted token marks at least one minute, so this is reached only when there were no
    // tokens at all.
    if (ranges.empty())
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", "RANGE")});
    return ranges;
}

std::vector<std::string> CliScheduleGrid(const CWKSchedule &schedule)
{
    // 96 quarter-hour slots per day, four per hour.
    std::array<std::bitset<96>, kDays> slots;
    // Each range marks every slot from its start quarter to its end quarter inclusive, so
    // 09:00-16:59 marks 36..67 and 09:10-09:20 marks 36 and 37; days outside 0..7 are skipped.
    for (const CWKTimeOfDayRange &r : schedule.GetTimeRanges()) {
        int day = r.GetDayOfWeek();
        if (day < 0 || day >= kDays)
            continue;
        // As the console's grid loads a schedule: every quarter the range touches.
        for (int s = r.GetStartHour() * 4 + r.GetStartMinute() / 15; s <= r.GetEndHour() * 4 + r.GetEndMinute() / 15;
             ++s)
            if (s >= 0 && s < 96)
                slots[day][s] = true;
    }
    // The labels are the day names from the messages, padded to the widest one's width so all grid
    // columns line up under the header.
    size_t labelWidth = 0;
    std::vector<std::string> labels;
    for (int day = 0; day < kDays; ++day) {
        labels.push_back(CliMsg(kDayMessages[day]));
        labelWidth = std::max(labelWidth, CliTextWidth(labels.back()));
    }
    std::vector<std::string> lines;
    std::string header(labelWidth + 1, ' ');
    // Each hour number is padded to four columns, one per quarter, so it sits above its hour's
    // first slot; the trailing padding is removed afterwards.
    for (int hour = 0; hour < 24; ++hour) {
        std::string mark = std::to_string(hour);
        header += mark + std::string(4 - mark.size(), ' ');
    }
    while (!header.empty() && header.back() == ' ')
        header.pop_back();
    lines.push_back(header);
    for (int day = 0; day < kDays; ++day) {
        std::string line = labels[day] + std::string(labelWidth + 1 - CliTextWidth(labels[day]), ' ');
        for (int s = 0; s < 96; ++s)
            line += slots[day][s] ? '#' : '.';
        lines.push_back(line);
    }
    return lines;
}

// A day outside 0..7 gives an empty text instead of reading past the table.
const char *CliDayWord(int day) { return day >= 0 && day < kDays ? kDayWords[day] : ""; }

CWKDate CliParseDate(const std::string &text)
{
    // Accepted only when the text is exactly ten characters, sscanf fills three fields with
    // nothing after them, the date validates and the time built from it keeps the same day;
    // anything else is a usage error quoting the text.
    int y = 0, m = 0, d = 0;
    char tail = 0;
    wk_time t{};
    if (text.size() != 10 || sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
        CWKDate(y, m, d).Validate() != 0 || wk_time_init_full(&t, y, m, d, 0, 0, 0, 0) != 0 || t.day != d)
        CliUsageError(WK_MSG_CLI_BAD_DATE, {wk_arg_string("value", text.c_str())});
    return CWKDate(y, m, d);
}

wk_time CliParseDateTime(const std::string &option, const std::string &text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0, tail = 0;
    wk_time t{};
    // Seconds are optional: "2024-05-01 08:00" gives 6 conversions and ":SS" makes 7, while an 8th
    // means trailing text and fails; the separator must be a space or 'T'.
    int n = sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &y, &mo, &d, &sep, &h, &mi, &s, &tail);
    bool ok = (n == 6 || n == 7) && (sep == ' ' || sep == 'T') && CWKDate(y, mo, d).Validate() == 0 && h >= 0 &&
              h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59 &&
              wk_time_init_full(&t, y, mo, d, h, mi, s, 0) == 0 && t.day == d;
    if (!ok)
        CliUsageError(WK_MSG_CLI_BAD_DATE_TIME,
                      {wk_arg_string("option", option.c_str()), wk_arg_string("value", text.c_str())});
    return t;
}

std::string CliTimeText(const wk_time &t)
{
    char text[32];
    // Always the 'T' form with seconds, such as "2024-05-01T08:00:00", whichever separator the
    // input used.
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}
