// The command table of tarnwick-cli. Each command is one entry: its group and
// action words, its synopsis and help, its own options, whether it changes
// the AMS (then it accepts --dry-run and logs on), and the function that
// runs it. A new command (for example "timeline" or "check") is one more
// entry in a table of its group, added by CliAllCommands.
#pragma once

#include "CliCore.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class CCliAms;
class CJournalRecorder;
struct ExSite;
enum class ExPart : int;

struct CliCommand {
    const char *group;    // "rules"
    const char *action;   // "create"; "" for a command of one word ("status")
    const char *synopsis; // the arguments after the command words
    const char *help;     // one paragraph
    std::vector<CliOptionDef> options;
    size_t minArgs;
    size_t maxArgs; // kCliManyArgs: no limit
    bool change;
    int (*run)(CliContext &context, const CliArgs &args);
};

inline constexpr size_t kCliManyArgs = static_cast<size_t>(-1);

// Every command, grouped, in the order of the help.
std::vector<CliCommand> CliAllCommands();
std::vector<CliCommand> CliAdminCommands();   // servers, states, users, db
std::vector<CliCommand> CliRuleSetCommands(); // lists, schedules, rules
std::vector<CliCommand> CliStatusCommands();  // status, watch
std::vector<CliCommand> CliExchangeCommands(); // export, import, lists import|export
std::vector<CliCommand> CliTimelineCommands(); // timeline, check
std::vector<CliCommand> CliHistoryCommands();  // history, undo

// The options every command accepts.
const std::vector<CliOptionDef> &CliGlobalOptions();

// Runs the program on its arguments; returns the exit status.
int CliMain(int argc, char **argv);

// ---- helpers shared by the commands --------------------------------------------------------

// Finds the one record whose id is the text (a number) or whose name equals
// it ignoring letter case; a usage error with the kind's word otherwise.
template <class T, class Name>
const T &CliFindByIdOrName(const std::vector<T> &items, const std::string &text, int kindMessage, Name &&name);

// The journal of changes of one run: a change command (not a dry run)
// records every change it sends, from construction to destruction.
class CliJournal {
public:
    CliJournal(const CliContext &context, bool change);
    ~CliJournal();
    CliJournal(const CliJournal &) = delete;
    CliJournal &operator=(const CliJournal &) = delete;

private:
    std::unique_ptr<CJournalRecorder> m_recorder;
};
// The journal's file unless --journal names another.
std::string CliDefaultJournal();

// Reads what the parts need into a site of its own (as export and import do).
void CliReadSite(CCliAms &ams, const std::set<ExPart> &parts, ExSite &site);

// The text of a catalogue message with no placeholders.
std::string CliWord(int id);

// Reads, parses, and turns a parse failure into exit status 1 with the
// console's "answer not readable" text (details in the log).
[[noreturn]] void CliUnreadable(const std::string &detail);

#include "wk_text.h"

template <class T, class Name>
const T &CliFindByIdOrName(const std::vector<T> &items, const std::string &text, int kindMessage, Name &&name)
{
    for (const T &item : items)
        if (std::to_string(item.id) == text)
            return item;
    for (const T &item : items)
        if (wk_utf8_compare_nocase(name(item), text) == 0)
            return item;
    CliUsageError(WK_MSG_CLI_NOT_FOUND,
                  {wk_arg_string("kind", CliWord(kindMessage).c_str()), wk_arg_string("name", text.c_str())});
}
