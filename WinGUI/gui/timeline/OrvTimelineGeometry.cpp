/*
 * The arithmetic behind the timeline view, with no painting. It turns UTC intervals into pieces on
 * a wall clock, maps wall times to x and back, finds rows and bars under a point, and places the
 * hour and day marks. FloorDiv rounds toward negative infinity, so times before 1970 fall on the
 * right second, hour or day.
 */
#include "OrvTimelineGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Rounds down instead of toward zero: -1500 / 1000 gives -2, not -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

std::vector<OrvWallPiece> OrvWallPieces(const std::vector<std::pair<int64_t, int64_t>> &utcIntervals,
                                        const OrvDisplayZone &zone, int64_t wallFrom, int64_t wallTo)
{
    std::vector<OrvWallPiece> pieces;
    for (size_t i = 0; i < utcIntervals.size(); ++i) {
        int64_t at = utcIntervals[i].first;
        const int64_t end = utcIntervals[i].second;
        while (at < end) {
            // One stretch of constant offset at a time.
            const int offset = zone.OffsetAtMs(at);
            // Each pass covers one stretch of constant offset. NextChange works in seconds.
            int64_t next = end;
            if (zone.rules && !zone.rules->IsFixed()) {
                const int64_t change = zone.rules->NextChange(FloorDiv(at, 1000));
                // A change too large to turn into milliseconds means there is none ahead. Using at
                // + 1 as a floor guarantees the loop moves forward.
                if (change < INT64_MAX / 1000)
                    next = std::min(end, std::max(change * 1000, at + 1));
            }
            // The offset is in seconds and shifts the piece onto the wall clock before it is
            // clipped to the window.
            const int64_t begin = std::max(at + int64_t(offset) * 1000, wallFrom);
            const int64_t stop = std::min(next + int64_t(offset) * 1000, wallTo);
            if (begin < stop)
                pieces.push_back({begin, stop, static_cast<int>(i)});
            at = next;
        }
    }
    // Only a repeated hour puts a piece before the one ahead of it.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const OrvWallPiece &a, const OrvWallPiece &b) { return a.begin < b.begin; });
    return pieces;
}

double OrvTimeAxis::XOf(int64_t wall) const
{
    // With from 0, a span of one day and a width of 1440, noon maps to left + 720.
    return left + double(wall - from) * width / double(std::max<int64_t>(span, 1));
}

int64_t OrvTimeAxis::WallAt(double x) const
{
    return from + static_cast<int64_t>(std::floor((x - left) * double(span) / std::max(width, 1)));
}

OrvBarExtent OrvExtentOf(const OrvTimeAxis &axis, const OrvWallPiece &piece)
{
    const double x1 = axis.XOf(piece.begin);
    const double x2 = axis.XOf(piece.end);
    const int right = axis.left + axis.width - 1;
    // The piece is off the axis if it ends before the left edge or starts past the right edge.
    if (x2 < axis.left || x1 > right + 1)
        return {};
    int first = static_cast<int>(std::floor(std::max(x1, double(axis.left))));
    int last = static_cast<int>(std::ceil(std::min(x2, double(right + 1)))) - 1;
    // A piece narrower than a pixel still ends up with first == last, so it stays visible.
    last = std::min(std::max(last, first), right);
    first = std::min(first, last);
    return {first, last};
}

std::vector<int> OrvIntervalsAt(const std::vector<OrvWallPiece> &pieces, const OrvTimeAxis &axis, int x, int slack)
{
    std::vector<int> found;
    for (const OrvWallPiece &piece : pieces) {
        const OrvBarExtent e = OrvExtentOf(axis, piece);
        if (e.first <= e.last && x >= e.first - slack && x <= e.last + slack)
            found.push_back(piece.interval);
    }
    // Exact hits first: slack only helps where nothing is under the pointer.
    std::vector<int> exact;
    // The wall time at the middle of pixel x.
    const int64_t wall = axis.WallAt(x + 0.5);
    for (const OrvWallPiece &piece : pieces)
        if (piece.begin <= wall && wall < piece.end)
            exact.push_back(piece.interval);
    // Exact hits win; the slack matches count only when nothing lies under the pointer.
    std::vector<int> &result = exact.empty() ? found : exact;
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

int OrvRowLayout::RowAt(int y, int scroll) const
{
    if (y < header || rowHeight <= 0)
        return -1;
    // Scroll is in pixels of content. With a header of 40, a row height of 20 and a scroll of 30,
    // y = 75 gives row 3.
    const int row = (y - header + scroll) / rowHeight;
    return row >= 0 && row < rowCount ? row : -1;
}

std::pair<int, int> OrvRowLayout::VisibleRows(int scroll, int viewportHeight) const
{
    if (rowCount <= 0 || rowHeight <= 0 || viewportHeight <= header)
        return {0, -1};
    const int first = std::clamp(scroll / rowHeight, 0, rowCount - 1);
    // The last row is the one holding the viewport's bottom pixel, even when it is only partly
    // shown.
    const int last = std::clamp((scroll + viewportHeight - header - 1) / rowHeight, 0, rowCount - 1);
    return {first, last};
}

int OrvRowLayout::MaxScroll(int viewportHeight) const
{
    return std::max(0, ContentHeight() - std::max(0, viewportHeight - header));
}

int OrvHourStep(const OrvTimeAxis &axis, int minPixels)
{
    // The pixels per hour. A 1440-pixel axis over one day gives 60, so step 1; over two days it
    // gives 30, which is under 34, so step 2.
    const double hourPixels = double(axis.width) * kOrvHourMs / double(std::max<int64_t>(axis.span, 1));
    for (int step : {1, 2, 3, 6, 12})
        if (hourPixels * step >= minPixels)
            return step;
    return 0;
}

std::vector<OrvAxisMark> OrvAxisMarks(const OrvTimeAxis &axis, int minPixels)
{
    std::vector<OrvAxisMark> marks;
    const int step = OrvHourStep(axis, minPixels);
    const int64_t stepMs = step > 0 ? step * kOrvHourMs : kOrvDayMs;
    // Starts at the first multiple of the step at or after `from`. Every step divides 24 hours, so
    // every midnight is also a mark.
    for (int64_t wall = FloorDiv(axis.from, stepMs) * stepMs; wall <= axis.from + axis.span; wall += stepMs) {
        if (wall < axis.from)
            continue;
        marks.push_back({wall, wall % kOrvDayMs == 0});
    }
    return marks;
}

int OrvRuleHue(int ruleId)
{
    // The golden angle spreads any run of ids over the circle.
    const double hue = std::fmod(std::abs(double(ruleId)) * 137.50776405, 360.0);
    // Works on the absolute id, so negative ids get hues too.
    return static_cast<int>(hue) % 360;
}

int64_t OrvShownWall(int64_t wall)
{
    // Drops milliseconds by flooring to the second, and stays correct before 1970.
    return FloorDiv(wall, 1000) * 1000;
}
