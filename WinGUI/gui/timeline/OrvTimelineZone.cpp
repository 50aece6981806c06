/*
 * Builds the zones in which times are shown, and converts between UTC instants and wall-clock
 * readings. Each zone is a CWkTimeZoneRules object plus a display name and an unknown flag. Zones
 * come from a reported name and bias, from TZ, from /etc/localtime, or from the C library's
 * current offset. Every fallback produces a fixed-offset zone. UtcMs inverts WallMs by trying the
 * offsets a day on either side of the reading.
 */
#include "OrvTimelineZone.h"

#include "wk_log.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <linux/limits.h>
#include <unistd.h>

namespace {

constexpr int64_t kDayMs = 86400000;

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads the whole TZif file into memory and hands it to FromTzif; error must point to a string.
std::shared_ptr<const CWkTimeZoneRules> FromFile(const std::string &path, std::string *error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return nullptr;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return CWkTimeZoneRules::FromTzif(bytes.data(), bytes.size(), error);
}

// The zone name of /etc/localtime when it links into a zoneinfo folder.
std::string LocaltimeName()
{
    char target[PATH_MAX];
    // One byte is kept free for the terminator; a result of -1 means /etc/localtime is not a
    // symbolic link, and the name then comes back empty.
    const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    if (n <= 0)
        return {};
    target[n] = 0;
    const char *zoneinfo = strstr(target, "zoneinfo/");
    return zoneinfo ? std::string(zoneinfo + strlen("zoneinfo/")) : std::string();
}

} // namespace

int OrvDisplayZone::OffsetAtMs(int64_t utcMs) const
{
    // Rules work in whole seconds, rounded down, so -1 ms reads the offset of second -1; a zone
    // without rules is taken as UTC.
    return rules ? rules->OffsetAt(FloorDiv(utcMs, 1000)) : 0;
}

int64_t OrvDisplayZone::UtcMs(int64_t wallMs) const
{
    // The offsets a day before and a day after bracket any one change.
    const int before = OffsetAtMs(wallMs - kDayMs);
    const int after = OffsetAtMs(wallMs + kDayMs);
    const int64_t first = wallMs - int64_t(before) * 1000;
    const int64_t second = wallMs - int64_t(after) * 1000;
    const bool firstFits = WallMs(first) == wallMs;
    const bool secondFits = WallMs(second) == wallMs;
    // In a repeated hour both candidates read back as wallMs, and the earlier instant is chosen.
    if (firstFits && secondFits)
        return std::min(first, second);
    if (firstFits)
        return first;
    if (secondFits)
        return second;
    // A reading the clocks skipped: the moment they moved on.
    const int64_t from = std::min(first, second);
    if (!rules)
        return from;
    const int64_t change = rules->NextChange(FloorDiv(from, 1000));
    // The bound keeps change * 1000 from overflowing; a change that far away gives back the
    // earlier candidate.
    return change >= INT64_MAX / 1000 ? from : change * 1000;
}

OrvDisplayZone OrvGmtZone()
{
    return {CWkTimeZoneRules::Fixed(0), "GMT", false};
}

std::string OrvOffsetName(int offsetSeconds)
{
    const int minutes = std::abs(offsetSeconds) / 60;
    char text[32];
    snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

OrvDisplayZone OrvReportedZone(const wk_time_zone &zone)
{
    // The name field need not be null-terminated, so its length is capped by the array size.
    const std::string name(zone.name, strnlen(zone.name, sizeof zone.name));
    if (!name.empty())
        if (auto rules = CWkTimeZoneRules::Load(name))
            return {rules, name, false};
    // A report with no name and a zero bias gives GMT marked unknown. A name the database cannot
    // load falls through to its fixed offset.
    if (name.empty() && zone.bias == 0) {
        OrvDisplayZone gmt = OrvGmtZone();
        gmt.unknown = true;
        return gmt;
    }
    std::string why;
    // Bias counts seconds west, so it is negated; a bias Fixed refuses yields GMT marked unknown,
    // after a warning.
    if (auto fixed = CWkTimeZoneRules::Fixed(-zone.bias, &why))
        return {fixed, name.empty() ? OrvOffsetName(-zone.bias) : name + " (" + OrvOffsetName(-zone.bias) + ")",
                false};
    wk_log_message(WK_LOG_WARNING, "Time zone \"%s\" unusable (%s): GMT shown", name.c_str(), why.c_str());
    OrvDisplayZone gmt = OrvGmtZone();
    gmt.unknown = true;
    return gmt;
}

OrvDisplayZone OrvLocalZone()
{
    std::string why;
    const char *tz = getenv("TZ");
    if (tz && *tz) {
        // A leading colon is dropped. An absolute path is read as a TZif file, and anything else
        // is loaded by name. When TZ is set but unusable, /etc/localtime is not tried.
        std::string text = tz[0] == ':' ? tz + 1 : tz;
        std::shared_ptr<const CWkTimeZoneRules> rules;
        if (!text.empty() && text[0] == '/')
            rules = FromFile(text, &why);
        else if (!text.empty())
            rules = CWkTimeZoneRules::Load(text, &why);
        if (rules)
            return {rules, text, false};
        wk_log_message(WK_LOG_WARNING, "Local time zone TZ=\"%s\" not usable (%s)", tz, why.c_str());
    } else if (auto rules = FromFile("/etc/localtime", &why)) {
        std::string name = LocaltimeName();
        if (name.empty())
            name = OrvOffsetName(rules->OffsetAt(time(nullptr)));
        return {rules, name, false};
    }
    // The C library's offset of now, without changes.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const int offset = static_cast<int>(local.tm_gmtoff);
    return {CWkTimeZoneRules::Fixed(offset), OrvOffsetName(offset), false};
}

int64_t OrvMsOfTime(const wk_time &t)
{
    // The division truncates toward zero, so tick counts before 1970 round toward 1970.
    return (static_cast<int64_t>(t.ticks) - static_cast<int64_t>(WK_TICKS_1970)) / static_cast<int64_t>(WK_TICKS_PER_MS);
}

wk_time OrvTimeOfMs(int64_t ms)
{
    wk_time t{};
    wk_time_from_int64(&t, static_cast<uint64_t>(static_cast<int64_t>(WK_TICKS_1970) +
                                                 ms * static_cast<int64_t>(WK_TICKS_PER_MS)));
    return t;
}
