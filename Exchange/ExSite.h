// A site as the exchange code sees it: a private copy of the rule set (lists,
// schedules and rules under the AMS's ids, the server and camera directory,
// the time zones) and the administration records, plus the export of a site
// to a bundle.
//
// The copy belongs to whoever built it; nothing else reaches it, so it needs
// no lock of its own beyond the one its rule set always has. The console
// fills it from its live rule set and its tabs' records, tarnwick-cli from
// the AMS's read pages.
#pragma once

#include "ExBundle.h"

#include "CAmsAlarmSuspensionRules.h"
#include "OrvRecords.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

struct ExSite {
    // Lists, schedules and rules under their AMS ids; the directory and the zones.
    CAmsAlarmSuspensionRules ruleSet;
    // Every Izo server record, deleted ones included: they name the servers
    // of cameras that the directory does not list.
    std::vector<CIzoServerParams> servers;
    // The records of the optional parts, when they were read.
    std::optional<std::vector<CAlarmStateParams>> ackStates;
    std::optional<std::vector<COrvUserParams>> users;
    // The account the site is logged on with (its rights are protected).
    std::string loggedOnUser;

    // The name of an Izo server: the directory's, else the records'; empty
    // when the site knows no server of that id.
    std::string ServerName(int serverId) const;
};

// Fills the empty `to` with copies of what `from` holds (taken under its
// lock): lists, schedules and rules under their ids, the directory and the
// time zones of the AMS and of the servers the directory or `servers` name.
// A rule that cannot be copied (it names what the set lacks) is left out and
// logged.
void ExCopyRuleSet(CAmsAlarmSuspensionRules &from, CAmsAlarmSuspensionRules &to,
                   const std::vector<CIzoServerParams> &servers = {});

// The camera of a rule as a bundle names it: the server's name, the channel,
// and the camera's name when the directory lists it. None when the site
// knows no server of that id.
std::optional<ExCameraRef> ExNameCamera(const ExSite &site, const WkCameraKey &key);

// The parts of the site as a bundle, each part's items in name order.
// Cameras whose server the site no longer knows cannot be named: they are
// left out, each with a warning.
struct ExExport {
    ExBundle bundle;
    std::vector<std::string> warnings;
    size_t Count() const;
};
ExExport ExExportSite(const ExSite &site, const std::set<ExPart> &parts);

// A rule of the site as a bundle holds it (cameras the site cannot name are
// counted in *leftOut).
ExRule ExRuleOf(const ExSite &site, const CAlarmSuspensionRule &rule, int *leftOut = nullptr);
