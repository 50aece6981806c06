// The timeline's geometry apart from painting: intervals cut at changes of
// clocks, the time axis and its marks, rows under the pointer and bars
// under it.
#include "OrvTimelineGeometry.h"
#include "timeline_test_support.h"

#include <gtest/gtest.h>

namespace {

OrvDisplayZone Paris()
{
    wk_time_zone zone = NamedZone("Europe/Paris", -3600);
    OrvDisplayZone paris = OrvReportedZone(zone);
    EXPECT_FALSE(paris.unknown);
    return paris;
}

constexpr int64_t H = kOrvHourMs;

// One interval in UTC, the wall window it is cut to, and the wall pieces expected, in order.
struct PiecesCase {
    const char *what;
    int64_t utcBegin, utcEnd;
    int64_t wallFrom, wallTo;
    std::vector<std::pair<int64_t, int64_t>> wall;
};

TEST(TimelineGeometry, IntervalsBecomeWallPiecesCutAtChangesOfClocks)
{
    const OrvDisplayZone paris = Paris();
    // Gap case: UTC 00:00–01:00 reads wall 01:00–02:00 at +1, and UTC 01:00–03:00 reads
    // 03:00–05:00 at +2, so wall 02:00–03:00 is missing. Repeat case: UTC 00:00–01:00 at +2 and
    // UTC 01:00–02:00 at +1 both read 02:00–03:00.
    const int64_t march = WallMs(2026, 3, 29), october = WallMs(2026, 10, 25), january = WallMs(2026, 1, 12);
    const PiecesCase cases[] = {
        {"winter, one offset",
         UtcMs(2026, 1, 12, 8),
         UtcMs(2026, 1, 12, 10),
         january,
         january + kOrvDayMs,
         {{january + 9 * H, january + 11 * H}}},
        {"clocks skip 02:00-03:00: a gap",
         UtcMs(2026, 3, 29, 0),
         UtcMs(2026, 3, 29, 3),
         march,
         march + kOrvDayMs,
         {{march + 1 * H, march + 2 * H}, {march + 3 * H, march + 5 * H}}},
        {"clocks repeat 02:00-03:00: drawn twice",
         UtcMs(2026, 10, 25, 0),
         UtcMs(2026, 10, 25, 2),
         october,
         october + kOrvDayMs,
         {{october + 2 * H, october + 3 * H}, {october + 2 * H, october + 3 * H}}},
        {"clipped to the window",
         UtcMs(2026, 1, 11, 20),
         UtcMs(2026, 1, 13, 2),
         january,
         january + kOrvDayMs,
         {{january, january + kOrvDayMs}}},
        {"outside the window", UtcMs(2026, 1, 14, 8), UtcMs(2026, 1, 14, 9), january, january + kOrvDayMs, {}},
    };
    // Clipped case: UTC Jan 11 20:00 to Jan 13 02:00 reads wall Jan 11 21:00 to Jan 13 03:00, and
    // is cut to the one-day window.
    for (const PiecesCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<OrvWallPiece> pieces = OrvWallPieces({{c.utcBegin, c.utcEnd}}, paris, c.wallFrom, c.wallTo);
        std::vector<std::pair<int64_t, int64_t>> got;
        for (const OrvWallPiece &p : pieces) {
            got.emplace_back(p.begin, p.end);
            // Each piece carries the index of its source interval in the list passed in. Only one
            // interval is passed, so every piece has 0.
            EXPECT_EQ(p.interval, 0);
        }
        EXPECT_EQ(got, c.wall);
    }
}

TEST(TimelineGeometry, WallReadingsGoBackToInstantsAcrossChanges)
{
    const OrvDisplayZone paris = Paris();
    // A skipped reading gives the moment the clocks moved on; a repeated one its first instant.
    EXPECT_EQ(paris.UtcMs(WallMs(2026, 3, 29, 2, 30)), UtcMs(2026, 3, 29, 1));
    // Wall 02:30 on the autumn day is read twice. The first reading is at +2, which is UTC 00:30.
    EXPECT_EQ(paris.UtcMs(WallMs(2026, 10, 25, 2, 30)), UtcMs(2026, 10, 25, 0, 30));
    // In summer the offset is +2, so wall 12:00 is UTC 10:00; the next line checks the way back.
    EXPECT_EQ(paris.UtcMs(WallMs(2026, 7, 1, 12)), UtcMs(2026, 7, 1, 10));
    EXPECT_EQ(paris.WallMs(UtcMs(2026, 7, 1, 10)), WallMs(2026, 7, 1, 12));
}

TEST(TimelineGeometry, ReportedZonesWithoutNameOrInTheDatabase)
{
    EXPECT_TRUE(OrvReportedZone(wk_time_zone{}).unknown);
    // A name not in the database falls back to the bias. A bias of -19800 s gives an offset of
    // +19800 s, five and a half hours, shown in the name as UTC+05:30.
    const OrvDisplayZone fixed = OrvReportedZone(NamedZone("Nowhere/Atlantis", -19800));
    EXPECT_FALSE(fixed.unknown);
    EXPECT_EQ(fixed.OffsetAtMs(UtcMs(2026, 7, 1)), 19800);
    EXPECT_NE(fixed.name.find("UTC+05:30"), std::string::npos);
}

TEST(TimelineGeometry, BarsUnderThePointer)
{
    const int64_t day = WallMs(2026, 1, 12);
    // 480 pixels over 24 hours is 20 pixels per hour, so 06:00 sits at 100 + 6 × 20 = 220.
    const OrvTimeAxis axis{day, kOrvDayMs, 100, 480}; // 20 pixels an hour
    EXPECT_DOUBLE_EQ(axis.XOf(day + 6 * H), 220.0);
    EXPECT_EQ(axis.WallAt(220.0), day + 6 * H);

    // A one-minute bar is still a pixel wide and easy to point at.
    const std::vector<OrvWallPiece> pieces = {
        {day + 6 * H, day + 6 * H + 60000, 0},
        {day + 8 * H, day + 10 * H, 1},
        {day + 10 * H, day + 11 * H, 2},
    };
    // A minute is a third of a pixel here, yet the extent is the single pixel 220; first and last
    // are both inclusive.
    const OrvBarExtent thin = OrvExtentOf(axis, pieces[0]);
    EXPECT_EQ(thin.first, 220);
    EXPECT_EQ(thin.last, 220);
    // Pixel 222 is two pixels from the thin bar and still hits it. Pixel 230, ten pixels away,
    // hits nothing.
    EXPECT_EQ(OrvIntervalsAt(pieces, axis, 222), std::vector<int>{0});
    EXPECT_TRUE(OrvIntervalsAt(pieces, axis, 230).empty());
    // Bar 1 covers 08:00–10:00, which is pixels 260 to 299, so 270 lies inside it.
    EXPECT_EQ(OrvIntervalsAt(pieces, axis, 270), std::vector<int>{1});
    // Where two bars meet, the one under the pointer wins over the neighbour within slack.
    EXPECT_EQ(OrvIntervalsAt(pieces, axis, 301), std::vector<int>{2});
    // Outside the axis nothing is drawn.
    const OrvBarExtent outside = OrvExtentOf(axis, {day + 25 * H, day + 26 * H, 0});
    // 01:00–02:00 of the next day is past the right edge of the axis. An extent whose first is
    // greater than its last is empty.
    EXPECT_GT(outside.first, outside.last);
    const OrvBarExtent clipped = OrvExtentOf(axis, {day - 2 * H, day + H, 0});
    // The start before the window is clipped to the left edge, 100. The end at 01:00 falls at
    // pixel 120, and last is the pixel before it, 119.
    EXPECT_EQ(clipped.first, 100);
    EXPECT_EQ(clipped.last, 119);
}

TEST(TimelineGeometry, RowsUnderTheHeaderScroll)
{
    // The cases bear out a header of 40, rows of 20 and 1000 rows, giving row = (y - 40 + scroll)
    // / 20. For example, y 45 at scroll 15 gives (5 + 15) / 20 = 1. At scroll 19980, y 65 gives
    // 1000, past the last row, so the answer is -1. y 10 lies in the header.
    const OrvRowLayout layout{40, 20, 1000};
    struct {
        int y, scroll, row;
    } cases[] = {{10, 0, -1}, {40, 0, 0},  {59, 0, 0},       {60, 0, 1},
                 {40, 15, 0}, {45, 15, 1}, {45, 19980, 999}, {65, 19980, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(layout.RowAt(c.y, c.scroll), c.row) << "y " << c.y << " scroll " << c.scroll;
    // 240 pixels minus the 40-pixel header leaves 200 pixels, which is ten rows from scroll 0. At
    // scroll 30 the first row is 30 / 20 = 1 and the last is (30 + 199) / 20 = 11.
    EXPECT_EQ(layout.VisibleRows(0, 240), std::make_pair(0, 9));
    EXPECT_EQ(layout.VisibleRows(30, 240), std::make_pair(1, 11));
    // 1000 rows of 20 pixels, less the 200 pixels that are visible.
    EXPECT_EQ(layout.MaxScroll(240), 20000 - 200);
    EXPECT_EQ(layout.VisibleRows(layout.MaxScroll(240), 240), std::make_pair(990, 999));
    // Three rows take 60 pixels, which fit in the 200 visible, so there is nothing to scroll.
    EXPECT_EQ((OrvRowLayout{40, 20, 3}).MaxScroll(240), 0);
    // A default layout gives an empty range, with first above last.
    EXPECT_GT(OrvRowLayout{}.VisibleRows(0, 240).first, OrvRowLayout{}.VisibleRows(0, 240).second);
}

TEST(TimelineGeometry, AxisMarksThinOutWithTheZoom)
{
    const int64_t day = WallMs(2026, 1, 12);
    // One day over 960 pixels: every hour, with both midnights.
    const std::vector<OrvAxisMark> hours = OrvAxisMarks({day, kOrvDayMs, 0, 960}, 34);
    ASSERT_EQ(hours.size(), 25u);
    EXPECT_TRUE(hours.front().midnight);
    EXPECT_FALSE(hours[1].midnight);
    EXPECT_TRUE(hours.back().midnight);
    // A week over 1260 pixels: every 6 hours; thirty days: midnights only.
    EXPECT_EQ(OrvHourStep({day, 7 * kOrvDayMs, 0, 1260}, 34), 6);
    const std::vector<OrvAxisMark> month = OrvAxisMarks({day, 30 * kOrvDayMs, 0, 900}, 34);
    // Thirty days over 900 pixels is 30 pixels per day. A step of 0 means marks at midnights only:
    // 31 of them, counting both ends.
    EXPECT_EQ(OrvHourStep({day, 30 * kOrvDayMs, 0, 900}, 34), 0);
    ASSERT_EQ(month.size(), 31u);
    for (const OrvAxisMark &mark : month)
        EXPECT_TRUE(mark.midnight);
}

} // namespace
