// The program: global options, the command words, help and version, the
// display language, the log, and the exit status.
#include "CWK_StatusMsg.h"
#include "CliCommands.h"
#include "CliSettings.h"
#include "wk_http_answer.h"
#include "wk_log.h"
#include "wk_version.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Prefixes every error line printed by CliMain and names the program in the usage lines.
const char kProgram[] = "tarnwick-cli";

const char kIntroduction[] = "Usage: tarnwick-cli [GLOBAL OPTIONS] COMMAND [ACTION] [ARGUMENTS] [OPTIONS]\n"
                             "The command-line twin of the Tarnwick console: reads and changes the\n"
                             "configuration of an alarm management server (AMS) with the console's own\n"
                             "requests and checks. Reads need no session; changes log on, send, and log off.\n";

const char kConventions[] = "Connection: --server, then TARNWICK_SERVER, then the console's newest remembered\n"
                            "host (Veltria/ORV.ini in the user's configuration folder); --user, then\n"
                            "TARNWICK_USER, then the console's remembered user name. The password comes from\n"
                            "--password-file, then TARNWICK_PASSWORD, then a prompt on the terminal.\n"
                            "\n"
                            "Output: a table on a terminal, JSON otherwise (--output chooses); messages follow\n"
                            "LANG (French for fr*, English otherwise). No log file is written: --verbose sends\n"
                            "the log to standard error.\n"
                            "\n"
                            "Several ids or names act in turn; the first refusal stops the run.\n"
                            "\n"
                            "Exit status: 0 done; 1 refused by the AMS (its reason on standard error) or an\n"
                            "answer that cannot be read; 2 bad usage or input; 3 cannot connect or log on, or\n"
                            "the connection was lost; 4 timed out; 5 sent, outcome unknown. When the answer\n"
                            "to a change is lost, the AMS is read back (a few tries within one more\n"
                            "--timeout): a change found made is done (0, with a note), one found not made\n"
                            "is 3 or 4, and 5 says that the AMS could not be read back.\n";

// Parsed once before the command words, then appended to each command's definitions so they may
// also appear after them; the order here is the order of the general help.
const std::vector<CliOptionDef> kGlobalOptions = {
    {"--server", true, "HOST[:PORT]", "the AMS (default: TARNWICK_SERVER, the console's host, 127.0.0.1)"},
    {"--port", true, "PORT", "the AMS's port (default 18084)"},
    {"--user", true, "NAME", "the AMS user (default: TARNWICK_USER, the console's user)"},
    {"--password-file", true, "FILE", "read the password from the file's first line"},
    {"--password", true, "TEXT", "the password (visible in the process list: prefer the above)"},
    {"--output", true, "FORMAT", "table, json or csv (default: table on a terminal, json otherwise)"},
    {"--quiet", false, nullptr, "no notes on standard error and no results of changes"},
    {"--verbose", false, nullptr, "the log on standard error"},
    {"--timeout", true, "S", "seconds to wait for the AMS (default 30)"},
    {"--max-answer-mb", true, "MB", "refuse an answer of the AMS larger than this (default 256)"},
    {"--journal", true, "FILE", "the journal of changes (default: journal.db in the state folder)"},
    {"--no-journal", false, nullptr, "do not record the changes of this run in the journal"},
    {"--help", false, nullptr, "this help, or the help of a command"},
    {"--version", false, nullptr, "the version"},
};

// Offered only to commands that change the AMS, either after the command words or, as Run allows,
// before them.
const CliOptionDef kDryRun{"--dry-run", false, nullptr, "print the requests that would be sent, credentials masked"};

std::string OptionLine(const CliOptionDef &o)
{
    // Pads the option and its value name to column 30. Example: "  --password-file FILE" is 22
    // characters and gets 8 blanks; a head of 30 or more puts the help on the next line, indented
    // 30.
    std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
    if (head.size() < 30)
        head += std::string(30 - head.size(), ' ');
    else
        head += "\n" + std::string(30, ' ');
    return head + o.help + "\n";
}

std::string CommandName(const CliCommand &c)
{
    // action is an empty string, never null, for a command without one. It is dereferenced here.
    return std::string(c.group) + (*c.action ? std::string(" ") + c.action : "");
}

void PrintGeneralHelp(const std::vector<CliCommand> &commands, FILE *out)
{
    std::string text = kIntroduction;
    text += "\nCommands:\n";
    for (const CliCommand &c : commands)
        text += "  " + CommandName(c) + (*c.synopsis ? std::string(" ") + c.synopsis : "") + "\n";
    text += "\nGlobal options:\n";
    for (const CliOptionDef &o : kGlobalOptions)
        text += OptionLine(o);
    text += "\n";
    text += kConventions;
    text += "\n\"tarnwick-cli COMMAND [ACTION] --help\" describes a command.\n";
    fputs(text.c_str(), out);
}

void PrintCommandHelp(const CliCommand &c)
{
    // Only reached on --help, so this help always goes to standard output with exit status 0.
    std::string text = std::string("Usage: ") + kProgram + " [GLOBAL OPTIONS] " + CommandName(c) +
                       (*c.synopsis ? std::string(" ") + c.synopsis : "") + "\n" + c.help + "\n";
    if (!c.options.empty() || c.change) {
        text += "\nOptions:\n";
        for (const CliOptionDef &o : c.options)
            text += OptionLine(o);
        if (c.change)
            text += OptionLine(kDryRun);
    }
    text += "\nGlobal options: see \"tarnwick-cli --help\".\n";
    fputs(text.c_str(), stdout);
}

void PrintGroupHelp(const std::vector<CliCommand> &commands, const std::string &group, FILE *out)
{
    std::string text = std::string("Usage: ") + kProgram + " [GLOBAL OPTIONS] " + group + " ACTION ...\n\nActions:\n";
    for (const CliCommand &c : commands)
        if (group == c.group)
            text += std::string("  ") + c.action + (*c.synopsis ? std::string(" ") + c.synopsis : "") + "\n      " +
                    c.help + "\n";
    fputs(text.c_str(), out);
}

// The log goes nowhere unless --verbose asks for it on standard error.
bool g_verbose = false;
// Installed as the log's line writer, so every log line ends here. It drops each line unless
// g_verbose was set from --verbose in Run, and messages logged before then are lost.
int WriteLogLine(void *, const wk_time *, const char *line)
{
    if (g_verbose)
        fprintf(stderr, "%s\n", line);
    return 0;
}
// Only the line-writer slot is filled; the other hooks stay null.
WkLogHook g_logHook = {nullptr, WriteLogLine, nullptr, nullptr, nullptr, nullptr};

int DisplayLanguage()
{
    // The first variable that is set and not empty decides, in locale order. With LC_MESSAGES=C
    // and LANG=fr_FR, the messages are English because LC_MESSAGES is checked first.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        if (value && *value)
            return strncmp(value, "fr", 2) == 0 ? WK_LANG_FR_FR : WK_LANG_EN_US;
    }
    return WK_LANG_EN_US;
}

// Handed to CliResolveConnection as its environment lookup.
const char *GetEnv(const char *name) { return getenv(name); }

bool IsGroup(const std::vector<CliCommand> &commands, const std::string &word)
{
    for (const CliCommand &c : commands)
        if (word == c.group)
            return true;
    return false;
}

bool HasActions(const std::vector<CliCommand> &commands, const std::string &group)
{
    for (const CliCommand &c : commands)
        if (group == c.group && *c.action)
            return true;
    return false;
}

int Run(int argc, char **argv)
{
    const std::vector<CliCommand> commands = CliAllCommands();
    std::vector<std::string> args(argv + 1, argv + argc);

    // Global options before the command words; the command words; the rest.
    std::vector<std::string> before;
    std::string group, action;
    bool dryRunFirst = false; // --dry-run before the command words, as a global option
    size_t i = 0;
    // Dashed words are gathered until the first plain word, which is taken as the group. A
    // value-taking global option written "--name value" takes its next word along, so "--server h
    // rules list" does not read "h" as the group.
    for (; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == kDryRun.name) {
            dryRunFirst = true;
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            before.push_back(arg);
            std::string name = arg.substr(0, arg.find('='));
            for (const CliOptionDef &o : kGlobalOptions)
                if (name == o.name && o.takesValue && arg.find('=') == std::string::npos && i + 1 < args.size())
                    before.push_back(args[++i]);
            continue;
        }
        group = arg;
        ++i;
        // The action is taken only for a group that has actions and only when the next word is not
        // dashed. "rules list" gives action "list", and "rules --help" leaves it empty.
        if (IsGroup(commands, group) && HasActions(commands, group) && i < args.size() && args[i][0] != '-')
            action = args[i++];
        break;
    }
    CliArgs globals = CliParseArgs(before, kGlobalOptions);
    // A single-dash word such as "-5" before the command words is positional to CliParseArgs and
    // is refused here.
    if (!globals.Positionals().empty())
        CliUsageError(WK_MSG_CLI_UNEXPECTED_ARGUMENT, {wk_arg_string("value", globals.Positionals()[0].c_str())});
    // --version is answered before the command words are checked, so it works with or without a
    // command.
    if (globals.Has("--version")) {
        printf("tarnwick-cli %s (build %s, revision %s)\n", WK_PROJECT_VERSION, WK_BUILD_TEXT, WK_GIT_REVISION);
        return CLI_EXIT_OK;
    }
    std::vector<std::string> rest(args.begin() + static_cast<long>(i), args.end());
    if (group.empty()) {
        // Asked for, the help is the output; as a usage error, it goes with the errors.
        PrintGeneralHelp(commands, globals.Has("--help") ? stdout : stderr);
        return globals.Has("--help") ? CLI_EXIT_OK : CLI_EXIT_USAGE;
    }
    if (!IsGroup(commands, group))
        CliUsageError(WK_MSG_CLI_UNKNOWN_COMMAND, {wk_arg_string("command", group.c_str())});
    // An empty action matches commands registered without one.
    const CliCommand *command = nullptr;
    for (const CliCommand &c : commands)
        if (group == c.group && action == c.action)
            command = &c;
    if (!command) {
        const bool help = globals.Has("--help") || std::find(rest.begin(), rest.end(), "--help") != rest.end();
        // An existing group with a missing action prints its actions as a usage error. With --help
        // anywhere, the same list goes to standard output.
        if (help || action.empty()) {
            PrintGroupHelp(commands, group, help ? stdout : stderr);
            return help ? CLI_EXIT_OK : CLI_EXIT_USAGE;
        }
        std::string words = group + " " + action;
        CliUsageError(WK_MSG_CLI_UNKNOWN_COMMAND, {wk_arg_string("command", words.c_str())});
    }

    // The command's own options come first, so that a name it shares with
    // a global option (rules list --server) is the command's.
    std::vector<CliOptionDef> defs = command->options;
    if (command->change)
        defs.push_back(kDryRun);
    for (const CliOptionDef &o : kGlobalOptions)
        if (std::none_of(defs.begin(), defs.end(), [&](const CliOptionDef &s) { return !strcmp(s.name, o.name); }))
            defs.push_back(o);
    CliArgs parsed = CliParseArgs(rest, defs);
    if (dryRunFirst) {
        // --dry-run before the command words is refused for a read-only command, under the same
        // message as an unknown option.
        if (!command->change)
            CliUsageError(WK_MSG_CLI_UNKNOWN_OPTION, {wk_arg_string("option", kDryRun.name)});
        parsed.Add(kDryRun.name, "");
    }
    // Global options given after the command words are copied into globals, except those the
    // command defines itself, so the checks below see them wherever they were written.
    for (const CliOptionDef &o : kGlobalOptions)
        if (std::none_of(command->options.begin(), command->options.end(),
                         [&](const CliOptionDef &s) { return !strcmp(s.name, o.name); }))
            for (const std::string &value : parsed.All(o.name))
                globals.Add(o.name, value);
    // Help is answered before the argument counts are checked, so "rules delete --help" works
    // without its ids.
    if (globals.Has("--help")) {
        PrintCommandHelp(*command);
        return CLI_EXIT_OK;
    }
    const size_t count = parsed.Positionals().size();
    if (count < command->minArgs)
        CliUsageError(WK_MSG_CLI_MISSING_ARGUMENT, {wk_arg_string("name", command->synopsis)});
    // Names the first surplus word: with maxArgs 1 and two positionals, index 1 is the second one.
    if (count > command->maxArgs)
        CliUsageError(WK_MSG_CLI_UNEXPECTED_ARGUMENT,
                      {wk_arg_string("value", parsed.Positionals()[command->maxArgs].c_str())});

    CliContext context;
    context.quiet = globals.Has("--quiet");
    context.verbose = g_verbose = globals.Has("--verbose");
    context.dryRun = parsed.Has("--dry-run");
    // The default follows standard output: a terminal gets a table and a pipe or file gets JSON.
    std::string output = globals.Get("--output", isatty(STDOUT_FILENO) ? "table" : "json");
    if (output == "table")
        context.format = CliFormat::Table;
    else if (output == "json")
        context.format = CliFormat::Json;
    else if (output == "csv")
        context.format = CliFormat::Csv;
    else
        CliUsageError(WK_MSG_CLI_BAD_CHOICE,
                      {wk_arg_string("option", "--output"), wk_arg_string("value", output.c_str()),
                       wk_arg_string("choices", "table, json, csv")});
    // Int throws a usage error outside 1 to 86400 seconds; an absent option gives 30.
    context.timeoutSeconds = static_cast<int>(globals.Int("--timeout", 1, 86400).value_or(30));
    wk_http_set_answer_limit_mb(static_cast<int>(globals.Int("--max-answer-mb", 1, WK_HTTP_MAX_ANSWER_LIMIT_MB)
                                                     .value_or(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB)));
    CliConnectionOptions connection;
    connection.server = globals.Find("--server");
    connection.port = globals.Find("--port");
    connection.user = globals.Find("--user");
    connection.password = globals.Find("--password");
    connection.passwordFile = globals.Find("--password-file");
    // The journal's history is read without the AMS: no password is asked for.
    if (strcmp(command->group, "history") != 0)
        context.connection = CliResolveConnection(connection, context, GetEnv);
    // An empty journal path stands for no journal. CliDefaultJournal is called even when --journal
    // is given, because Get takes its fallback as an argument.
    context.journal = globals.Has("--no-journal") ? "" : globals.Get("--journal", CliDefaultJournal());
    // Set after the connection is resolved, so time spent at a password prompt does not count
    // toward --timeout.
    context.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(context.timeoutSeconds);

    wk_log_message(WK_LOG_INFO, "tarnwick-cli %s: AMS %s:%d", CommandName(*command).c_str(),
                   context.connection.host.c_str(), context.connection.port);
    if (!strcmp(command->group, "watch")) {
        // Blocked in every thread before the first one starts: watch takes
        // them itself, to log off before it ends.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Threads started later inherit this mask, so SIGINT and SIGTERM are not delivered
        // asynchronously to any of them.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }
    // Constructed before the command runs and destroyed when run returns or throws.
    CliJournal journal(context, command->change);
    return command->run(context, parsed);
}

} // namespace

const std::vector<CliOptionDef> &CliGlobalOptions() { return kGlobalOptions; }

std::vector<CliCommand> CliAllCommands()
{
    std::vector<CliCommand> all;
    // The order of the parts is the order of the commands in the general help.
    for (auto part : {CliAdminCommands, CliRuleSetCommands, CliStatusCommands, CliExchangeCommands,
                      CliTimelineCommands, CliHistoryCommands}) {
        // Each part is called for every use of CliAllCommands, and its list is copied in.
        std::vector<CliCommand> commands = part();
        all.insert(all.end(), commands.begin(), commands.end());
    }
    return all;
}

std::string CliWord(int id) { return CliMsg(id); }

void CliUnreadable(const std::string &detail)
{
    // The detail is logged, which reaches the user only with --verbose, and is also put in the
    // message itself because there is no log file.
    wk_log_message(WK_LOG_ERROR, "Answer not understood: %s", detail.c_str());
    // tarnwick-cli keeps no log file: the detail goes with the message.
    throw CCliError(CLI_EXIT_REFUSED, CliMsg(WK_MSG_CLI_ANSWER_UNREADABLE, {wk_arg_string("detail", detail.c_str())}));
}

int CliMain(int argc, char **argv)
{
    // The hook is installed before anything else so that every log line goes through WriteLogLine
    // from the start.
    wk_log_exchange_hook(&g_logHook);
    setlocale(LC_ALL, "");
    // The language is set before Run, so every catalogue text, usage errors included, is in the
    // display language.
    wk_gui_set_lang(DisplayLanguage());
    // A peer that closes its socket must not end the process.
    signal(SIGPIPE, SIG_IGN);
    int status;
    try {
        status = Run(argc, argv);
    } catch (const CCliError &e) {
        // The text may quote the AMS: printed made safe.
        fprintf(stderr, "%s: %s\n", kProgram, CliSafeMessage(e.what()).c_str());
        // Usage, connection and time-out failures carry their own status; the other exceptions
        // below map to 1.
        status = e.ExitStatus();
    } catch (const CWK_StatusMsg &e) {
        fprintf(stderr, "%s: %s\n", kProgram, CliSafeMessage(e.GetMessage()).c_str());
        status = CLI_EXIT_REFUSED;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s: %s\n", kProgram, CliSafeMessage(e.what()).c_str());
        status = CLI_EXIT_REFUSED;
    }
    // The hook stays: whatever logs while the process ends is discarded too.
    fflush(stdout);
    return status;
}
