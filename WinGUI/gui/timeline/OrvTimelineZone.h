// The time zones in which the timeline and the rule wizard's preview show
// times: a zone the AMS reports (its own, or an Izo server's), read the way
// the rules' evaluation reads it, and the computer's local time.
//
// No Qt here: the zones are plain offset rules over UTC instants.
#pragma once

#include "CWkTimeZoneRules.h"
#include "wk_time.h"

#include <cstdint>
#include <memory>
#include <string>

struct OrvDisplayZone {
    // Never null in a zone returned by the functions below.
    std::shared_ptr<const CWkTimeZoneRules> rules;
    // "Europe/Paris", "GMT", "UTC+03:00": what the zone is called in the views.
    std::string name;
    // The zone is a stand-in: the AMS reported none, or one that cannot be used.
    bool unknown = false;

    // Seconds east of UTC at the instant (milliseconds since 1970, UTC).
    int OffsetAtMs(int64_t utcMs) const;
    // The wall-clock reading of the instant, as milliseconds since 1970.
    int64_t WallMs(int64_t utcMs) const { return utcMs + int64_t(OffsetAtMs(utcMs)) * 1000; }
    // The instant whose wall-clock reading is wallMs; in a gap (clocks moved
    // on) the instant after the gap, in a repeated hour the first reading.
    int64_t UtcMs(int64_t wallMs) const;
};

// GMT, a fixed zone of offset 0.
OrvDisplayZone OrvGmtZone();
// A zone as the AMS reported it: a zone the time zone database knows by its
// name follows that zone's rules; otherwise the reported offset (gmtOffset,
// seconds west of UTC) is kept, without daylight saving changes. A report
// without a name or offset, or with an offset no zone has, gives GMT marked
// unknown (as the evaluation runs camera-zone rules on GMT then).
OrvDisplayZone OrvReportedZone(const wk_time_zone &zone);
// The computer's local time: the zone TZ names (a zone name, a POSIX TZ text
// or, after a colon, a TZif file), otherwise /etc/localtime; failing both,
// the current offset of the C library without changes.
OrvDisplayZone OrvLocalZone();
// "UTC+03:00" of an offset in seconds east of UTC.
std::string OrvOffsetName(int offsetSeconds);

// Milliseconds since 1970 (UTC) of a time value, and back.
int64_t OrvMsOfTime(const wk_time &t);
wk_time OrvTimeOfMs(int64_t ms);
