/*
 * Turns wall-clock readings (milliseconds since 1970, in days of kOrvDayMs) into dates and display
 * texts in the locale of the GUI language. Dates go through Qt Julian day numbers counted from the
 * 1970 epoch, and times of day go through QTime. Spans are assembled by OrvMessage from the day
 * and time texts. Every division by a day rounds down, so a reading before 1970 falls on the day
 * before it.
 */
#include "OrvTimelineText.h"

#include "OrvGuiText.h"
#include "OrvTimelineGeometry.h"

#include <QTime>

namespace {

// Julian day of 1970-01-01.
constexpr qint64 kEpochJulianDay = 2440588;

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Rounds toward minus infinity: FloorDiv(-1, 1000) is 0 - 1 = -1, where plain division gives
    // 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

QLocale OrvDisplayLocale()
{
    // Only French picks the French locale; every other language shows US English dates.
    return wk_gui_get_lang() == WK_LANG_FR_FR ? QLocale(QLocale::French, QLocale::France)
                                              : QLocale(QLocale::English, QLocale::UnitedStates);
}

QDate OrvWallDate(int64_t wall)
{
    return QDate::fromJulianDay(kEpochJulianDay + FloorDiv(wall, kOrvDayMs));
}

int64_t OrvWallOfDate(const QDate &date)
{
    return (date.toJulianDay() - kEpochJulianDay) * kOrvDayMs;
}

QString OrvWallDayText(int64_t wall)
{
    return OrvDisplayLocale().toString(OrvWallDate(wall), QStringLiteral("ddd d MMM"));
}

QString OrvWallTimeText(int64_t wall)
{
    const int64_t shown = OrvShownWall(wall);
    // The millisecond of the day stays in 0..kOrvDayMs-1 even for negative readings, which QTime
    // needs.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(shown - FloorDiv(shown, kOrvDayMs) * kOrvDayMs));
    return time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

QString OrvWallDayTimeText(int64_t wall)
{
    return OrvWallDayText(wall) + QLatin1Char(' ') + OrvWallTimeText(wall);
}

QString OrvWallSpanText(int64_t begin, int64_t end)
{
    const int64_t day = FloorDiv(begin, kOrvDayMs);
    const int64_t endDay = FloorDiv(OrvShownWall(end), kOrvDayMs);
    // An end exactly at the midnight after the start's day is still shown as that same day, with
    // the end written "24:00" instead of "00:00".
    const bool endsAtMidnight = OrvShownWall(end) == endDay * kOrvDayMs;
    if (endDay == day || (endsAtMidnight && endDay == day + 1)) {
        const QString endText = endDay == day ? OrvWallTimeText(end) : QStringLiteral("24:00");
        const std::string dayText = CStringToUtf8(OrvWallDayText(begin));
        const std::string start = CStringToUtf8(OrvWallTimeText(begin));
        const std::string stop = CStringToUtf8(endText);
        return OrvMessage(WK_MSG_NS_SAME_DAY, {wk_arg_string("day", dayText.c_str()),
                                               wk_arg_string("start", start.c_str()),
                                               wk_arg_string("end", stop.c_str())});
    }
    const std::string start = CStringToUtf8(OrvWallDayTimeText(begin));
    const std::string stop = CStringToUtf8(OrvWallDayTimeText(end));
    return OrvMessage(WK_MSG_NS_SPAN, {wk_arg_string("start", start.c_str()), wk_arg_string("end", stop.c_str())});
}
