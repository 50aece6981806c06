// The geometry of the suspension timeline, apart from any painting: where a
// time lies across the view, which row lies under a point, which bars lie
// under the pointer, where the hour and day marks go, and how intervals in
// UTC become bars on a row's wall clock.
//
// Times across the view are wall-clock readings of the row's zone, kept as
// milliseconds since 1970 as if that reading were UTC: a row in Tokyo and a
// row in Paris both show their 08:00 under the header's 08:00. An interval
// that spans a change of clocks is cut there, so that the hour the clocks
// skip shows as a gap and the hour they repeat is drawn twice over itself.
#pragma once

#include "OrvTimelineZone.h"

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int64_t kOrvHourMs = 3600000;
inline constexpr int64_t kOrvDayMs = 24 * kOrvHourMs;

// A part of an interval on a row's wall clock: [begin, end) in wall
// milliseconds, and the index of its interval in the row's list.
struct OrvWallPiece {
    int64_t begin = 0;
    int64_t end = 0;
    int interval = 0;
    bool operator==(const OrvWallPiece &) const = default;
};

// UTC intervals [begin, end) in milliseconds as wall pieces of the zone,
// clipped to [wallFrom, wallTo) and sorted by begin.
std::vector<OrvWallPiece> OrvWallPieces(const std::vector<std::pair<int64_t, int64_t>> &utcIntervals,
                                        const OrvDisplayZone &zone, int64_t wallFrom, int64_t wallTo);

// The time axis: wall time `from` at x = left, `from + span` at x = left + width.
struct OrvTimeAxis {
    int64_t from = 0;
    int64_t span = kOrvDayMs;
    int left = 0;
    int width = 1;

    double XOf(int64_t wall) const;
    int64_t WallAt(double x) const;
};

// The pixels a piece covers on the axis, at least one wide and clipped to
// the axis; empty (first > last) when it lies outside.
struct OrvBarExtent {
    int first = 0;
    int last = -1;
};
OrvBarExtent OrvExtentOf(const OrvTimeAxis &axis, const OrvWallPiece &piece);

// The intervals (indexes, ascending, without repeats) of pieces that cover
// the wall time at x or come within `slack` pixels of it (thin bars stay
// easy to point at).
std::vector<int> OrvIntervalsAt(const std::vector<OrvWallPiece> &pieces, const OrvTimeAxis &axis, int x,
                                int slack = 2);

// Rows of equal height below a header, scrolled by `scroll` pixels.
struct OrvRowLayout {
    int header = 0;    // pixels above the first row
    int rowHeight = 20;
    int rowCount = 0;

    // Total height of the rows.
    int ContentHeight() const { return rowHeight * rowCount; }
    // The row under y (view coordinates), or -1 (header, past the last row).
    int RowAt(int y, int scroll) const;
    // Top of the row in view coordinates.
    int RowTop(int row, int scroll) const { return header + row * rowHeight - scroll; }
    // The rows a viewport of that height shows, first and last inclusive;
    // first > last when none.
    std::pair<int, int> VisibleRows(int scroll, int viewportHeight) const;
    // The largest scroll for a viewport of that height.
    int MaxScroll(int viewportHeight) const;
};

// Marks of the axis: every midnight, and hours at the smallest step of 1, 2,
// 3, 6 or 12 hours that keeps `minPixels` between marks (none when even 12
// hours are too close).
struct OrvAxisMark {
    int64_t wall = 0;
    bool midnight = false;
    bool operator==(const OrvAxisMark &) const = default;
};
std::vector<OrvAxisMark> OrvAxisMarks(const OrvTimeAxis &axis, int minPixels);
// The hour step the marks use, 0 when only midnights are marked.
int OrvHourStep(const OrvTimeAxis &axis, int minPixels);

// The hue (0..359) of a rule's bars: neighbouring ids far apart.
int OrvRuleHue(int ruleId);

// The wall time of the whole minute or second: "HH:MM", or "HH:MM:SS" when
// the time has seconds (milliseconds are dropped, so an inclusive end at
// 12:00:00.000, whose interval ends at 12:00:00.001, reads 12:00).
int64_t OrvShownWall(int64_t wall);
