// Reading the rule set for a command: the parts it needs, fetched at once
// and read in the console's order (lists, then schedules, then rules, so
// that every reference resolves; then the directory and the time zones).
#pragma once

class CCliAms;

struct CliRuleSetParts {
    bool lists = false;
    bool schedules = false;
    bool rules = false;     // brings lists and schedules with it
    bool directory = false; // the servers and cameras
    bool zones = false;     // the time zones of the AMS and its servers
};

// Throws CCliError: the read's failure, or 1 for an answer that cannot be read.
void CliReadRuleSetParts(CCliAms &ams, CliRuleSetParts parts);
// The whole rule set, with the directory and the time zones when asked for.
void ReadRuleSet(CCliAms &ams, bool directory, bool timeZones);
