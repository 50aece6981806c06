// "Prochaines suspensions": the next intervals during which a rule being
// edited would suspend alarms, for the rule wizard's preview. The rule is
// read as if it were enabled, with the rule's own evaluation, on the clock
// of the rule's zone (the first camera's server for a camera-zone rule), and
// the times are shown on that clock.
#pragma once

#include <QString>
#include <QStringList>

class CAlarmSuspensionRule;
class CAmsAlarmSuspensionRules;
class CWkClock;

// How far ahead the preview looks.
inline constexpr int kOrvNextSuspensionDays = 28;

// Up to count lines, one per interval from now on ("Now, until ..." for one
// that has begun); one line saying why when there is none: the rule's time
// is not complete yet, or nothing within kOrvNextSuspensionDays. The rule
// may refer to the set's schedules and lists: the set lock is held while it
// is read.
QStringList OrvNextSuspensions(const CAlarmSuspensionRule &rule, CAmsAlarmSuspensionRules &set, int count = 3);
QStringList OrvNextSuspensions(const CAlarmSuspensionRule &rule, CAmsAlarmSuspensionRules &set, int count,
                               const CWkClock &clock);
// The heading and the lines, one per line of text.
QString OrvNextSuspensionsText(const QStringList &lines);
