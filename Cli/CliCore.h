// The pieces every command of tarnwick-cli shares: exit statuses and the
// error that carries one, the command line of one command, the run context
// (connection, output format, quiet, verbose, time-out, dry run), the texts
// of the catalogue, and the output of records as a table, JSON or CSV.
#pragma once

#include "wk_gui.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using CliJson = nlohmann::ordered_json;

// Exit statuses of the program.
enum CliExit : int {
    CLI_EXIT_OK = 0,
    CLI_EXIT_REFUSED = 1, // the AMS refused the request, or its answer could not be read
    CLI_EXIT_USAGE = 2,   // bad usage or input, refused before anything was sent
    CLI_EXIT_CONNECT = 3, // cannot connect or log on
    CLI_EXIT_TIMEOUT = 4, // no answer in time
    CLI_EXIT_UNKNOWN = 5  // sent, outcome unknown: the answer was lost and the AMS could not be read back
};

// A failure that ends the command with an exit status and a text for
// standard error (already in the display language).
class CCliError : public std::runtime_error {
public:
    CCliError(int exitStatus, const std::string &text) : std::runtime_error(text), m_exitStatus(exitStatus) {}
    int ExitStatus() const { return m_exitStatus; }

private:
    int m_exitStatus;
};

// A catalogue text in the display language with its placeholders filled.
std::string CliMsg(int id, const std::vector<WkGuiArg> &args = {});
// Shorthands for the usage errors.
[[noreturn]] void CliUsageError(int id, const std::vector<WkGuiArg> &args = {});
// A text the user gives for the AMS: at most max characters, valid UTF-8
// without control characters (a line feed or tab would break the console's
// lists and every table); a usage error naming the option otherwise.
void CliCheckText(const std::string &option, const std::string &text, size_t max);

// ---- command lines ------------------------------------------------------------------------

struct CliOptionDef {
    const char *name; // "--server"
    bool takesValue;
    const char *value; // the value's name in the help ("HOST[:PORT]"), or null
    const char *help;
};

// The options and arguments of one command. Options are written "--name
// value" or "--name=value"; "--" ends the options.
class CliArgs {
public:
    bool Has(const std::string &name) const { return m_options.count(name) != 0; }
    // The last value given, or the default.
    std::string Get(const std::string &name, const std::string &fallback = {}) const;
    std::optional<std::string> Find(const std::string &name) const;
    std::vector<std::string> All(const std::string &name) const;
    // An integer option within a range; a usage error names the option.
    std::optional<long long> Int(const std::string &name, long long min, long long max) const;
    const std::vector<std::string> &Positionals() const { return m_positionals; }

    void Add(const std::string &name, const std::string &value) { m_options[name].push_back(value); }
    void AddPositional(const std::string &value) { m_positionals.push_back(value); }

private:
    std::map<std::string, std::vector<std::string>> m_options;
    std::vector<std::string> m_positionals;
};

// Parses args against the defs. Unknown options and missing values are
// usage errors.
CliArgs CliParseArgs(const std::vector<std::string> &args, const std::vector<CliOptionDef> &defs);

// A whole number from min to max, or a usage error naming the option.
long long CliParseInt(const std::string &option, const std::string &text, long long min, long long max);

// ---- the run context -----------------------------------------------------------------------

enum class CliFormat { Table, Json, Csv };

struct CliConnectionSettings {
    std::string host = "127.0.0.1";
    int port = 18084;
    std::string user;
    std::string password;
};

struct CliContext {
    CliConnectionSettings connection;
    CliFormat format = CliFormat::Json;
    bool quiet = false;
    bool verbose = false;
    bool dryRun = false;
    int timeoutSeconds = 30;
    std::string journal; // the journal of changes (a file)
    std::chrono::steady_clock::time_point deadline;
    FILE *out = stdout;
    FILE *err = stderr;

    // A text for the user on standard error (results, warnings), unless quiet.
    void Note(const std::string &text) const;
    // Seconds left until the deadline (at least 0).
    std::chrono::milliseconds Remaining() const;
};

// ---- output ----------------------------------------------------------------------------------

struct CliColumn {
    std::string header; // table and CSV header
    std::string key;    // member of each JSON row
};

// Rows: a JSON array of objects. JSON prints the array; a table aligns the
// columns (booleans as Yes and No); CSV writes a header line and one quoted
// line per row (RFC 4180).
void CliPrintRows(const CliContext &context, const CliJson &rows, const std::vector<CliColumn> &columns);
// One object: JSON as it is; a table of "field: value" lines for the listed
// members (nested values as JSON text); CSV with one header and one line.
void CliPrintObject(const CliContext &context, const CliJson &object, const std::vector<CliColumn> &fields);
// The text made safe to print: each invalid UTF-8 sequence (its maximal
// invalid part) becomes U+FFFD; with escapeControls each control character
// (C0, DEL, C1) becomes a visible escape: \n, \r, \t, \x1b, \u0085. *changed:
// whether anything was replaced.
std::string CliSafeText(const std::string &text, bool escapeControls, bool *changed = nullptr);
// A message for standard error made safe line by line (its line feeds kept).
std::string CliSafeMessage(const std::string &text);
// A JSON value as text, always valid JSON: invalid UTF-8 becomes U+FFFD
// (indent -1: on one line).
std::string CliJsonText(const CliJson &value, int indent);
// A note on standard error naming the object (its id and name) when one of
// its texts is printed made safe.
void CliWarnUnsafeText(const CliContext &context, const CliJson &object);
// The text of a JSON value in a table or CSV cell, made safe.
std::string CliCellText(const CliJson &value);
// RFC 4180 quoting of one field.
std::string CliCsvField(const std::string &text);
// Display width of a UTF-8 text (code points; good enough for aligned columns).
size_t CliTextWidth(const std::string &text);
