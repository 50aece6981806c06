// The UTC offset of one time zone over time, daylight saving included: a
// fixed offset, or the rules of a named zone of the system's time zone
// database (compiled TZif files, RFC 8536), whose transition table is
// continued by the POSIX TZ rule at its end, so that instants after the
// table (2038 and later) still change at the right dates.
//
// Offsets are seconds east of UTC (local time = UTC + offset), the opposite
// sign of the AMS's "gmtOffset". Instants are seconds since 1970-01-01 UTC.
// Objects are immutable once built and may be shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWkTimeZoneRules {
public:
    // Offsets beyond this many seconds either way are refused as malformed.
    static constexpr int kMaxOffsetSeconds = 26 * 3600;

    // A zone that is always offsetSeconds east of UTC. Null (with the reason
    // in error) when the offset is beyond kMaxOffsetSeconds.
    static std::shared_ptr<const CWkTimeZoneRules> Fixed(int offsetSeconds, std::string *error = nullptr);
    // The zone of the system's database by its name ("Europe/Paris"), read
    // from TZDIR when that names an absolute folder, otherwise from the
    // standard zoneinfo folder; a name that is no file there but a POSIX TZ
    // text ("CET-1CEST,M3.5.0,M10.5.0/3") is read as such. Results, failures
    // included, are kept for the life of the process, up to a bound; names
    // past it are read each time. Null with the reason in error for a name
    // that is not a plain relative zone name, a missing or malformed file, or
    // a zone with leap seconds.
    static std::shared_ptr<const CWkTimeZoneRules> Load(const std::string &name, std::string *error = nullptr);
    // How many names Load keeps.
    static size_t CachedZoneCount();
    // A zone from the bytes of a TZif file (versions 1 to 4).
    static std::shared_ptr<const CWkTimeZoneRules> FromTzif(const void *data, size_t size,
                                                            std::string *error = nullptr);
    // A zone from a POSIX TZ text: std offset [dst [offset] [,start[/time],end[/time]]].
    static std::shared_ptr<const CWkTimeZoneRules> FromPosix(const std::string &text, std::string *error = nullptr);

    // A name that can be looked up safely below the zoneinfo folder: relative,
    // letters, digits and "._+-/" only, no empty, "." or ".." component.
    static bool IsSafeName(const std::string &name);

    // Seconds east of UTC at the instant.
    int OffsetAt(int64_t utcSeconds) const;
    // An instant after utcSeconds up to which the offset stays OffsetAt(utcSeconds):
    // the next change of the offset, or INT64_MAX when it never changes again.
    // (After a long run of transitions that change nothing, the last of them.)
    int64_t NextChange(int64_t utcSeconds) const;
    bool IsFixed() const { return m_times.empty() && !(m_hasTail && m_tail.hasDst); }

    // Public for the parser; not part of the interface.
    struct RuleDate {
        enum Kind { JulianNoLeap, JulianZero, MonthWeekDay } kind = MonthWeekDay;
        int day = 0; // Jn: 1..365; n: 0..365
        int month = 0, week = 0, weekday = 0;
        int time = 7200; // seconds after local midnight, may be negative or past 24 h
    };
    struct PosixRule {
        int stdOffset = 0;
        bool hasDst = false;
        int dstOffset = 0;
        RuleDate start, end;
    };

private:
    CWkTimeZoneRules() = default;

    int TailOffsetAt(int64_t t) const;
    // The next moment after t at which the table or the tail rule has a transition.
    int64_t NextTransition(int64_t t) const;

    // Transition instants (ascending) and the offset from each on.
    std::vector<int64_t> m_times;
    std::vector<int> m_offsets;
    // Offset before the first transition.
    int m_initial = 0;
    // The rule that continues the table after its last transition (or, without
    // a table, applies throughout).
    PosixRule m_tail;
    bool m_hasTail = false;
};
