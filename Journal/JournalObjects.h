// The objects of the journal as the site bundle writes them (one item of a
// bundle part, compact JSON): names, not ids, and never a password. The
// database properties, which a bundle does not hold, are an object of their
// own ({"freeSpaceMB", "keepDays", "maintenanceHour"}).
#pragma once

#include "ExBundle.h"
#include "OrvRecords.h"

#include <functional>
#include <optional>
#include <string>

class CAlarmSuspensionRule;
class CAmsAlarmSuspensionRuleServerMap;
class CHolidayExceptionList;
class CWKSchedule;

// The kind word of the database properties (the others are ExPartWord's).
inline constexpr const char *kJournalDbKind = "dbProperties";

std::string JournalServerJson(const CIzoServerParams &server);
// name: the name the user has after the change (a rename sends a new one).
std::string JournalUserJson(const COrvUserParams &user, const std::string &name);
std::string JournalAckStateJson(const CAlarmStateParams &state);
std::string JournalDbJson(const COrvDatabaseProperties &properties);
std::optional<COrvDatabaseProperties> JournalDbOfJson(const std::string &json);
std::string JournalListJson(const CHolidayExceptionList &list);
std::string JournalScheduleJson(const CWKSchedule &schedule);
// The rule's cameras are named by the directory, else by serverName (the
// Izo server records); a camera whose server neither knows is left out.
// Call under the set lock.
std::string JournalRuleJson(const CAlarmSuspensionRule &rule, const CAmsAlarmSuspensionRuleServerMap &directory,
                            const std::function<std::string(int)> &serverName);

// A bundle of the one object of an entry (kind: a part word), read back as
// the import reads bundles. Throws CExchangeError.
ExBundle JournalBundleOf(const std::string &kind, const std::string &json);
