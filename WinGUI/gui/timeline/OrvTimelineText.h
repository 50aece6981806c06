// Texts of times for the timeline, the rule checker and the rule wizard's
// preview: days and times of a wall clock in the display language.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <cstdint>

// The locale of the catalogue's display language (French in this build).
QLocale OrvDisplayLocale();
// The calendar date of a wall-clock reading (milliseconds since 1970).
QDate OrvWallDate(int64_t wall);
// The wall-clock reading of a date's midnight.
int64_t OrvWallOfDate(const QDate &date);
// "lun. 14 déc." of a wall-clock reading.
QString OrvWallDayText(int64_t wall);
// "08:00", or "08:00:30" when the reading has seconds (milliseconds are dropped).
QString OrvWallTimeText(int64_t wall);
// "lun. 14 déc. 08:00".
QString OrvWallDayTimeText(int64_t wall);
// A span [begin, end) of wall-clock readings: "lun. 14 déc., de 08:00 à
// 18:01" within one day (an end at the next midnight reads 24:00), "du
// lun. 14 déc. 08:00 au mer. 16 déc. 10:00" otherwise.
QString OrvWallSpanText(int64_t begin, int64_t end);
