// Where tarnwick-cli takes its connection from.
//
// Host and port: --server HOST[:PORT] and --port, then TARNWICK_SERVER, then
// the newest host the console remembers, then 127.0.0.1:18084. User name:
// --user, then TARNWICK_USER, then the console's remembered user name. The
// password: --password-file, then --password (with a warning: the process
// list shows it), then TARNWICK_PASSWORD, then a prompt with echo off on the
// terminal.
//
// The console keeps its remembered hosts and user name in Veltria/ORV.ini of
// the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), in the
// INI form that Qt's settings write; it is read here directly.
#pragma once

#include "CliCore.h"

#include <map>
#include <string>
#include <vector>

// The plain text values of the [General] section of a settings file as Qt's
// INI format writes it: quoted values and their escapes (\" \\ \n \t
// \xHHHH ...) are undone; a value that is not a plain text (a list, a
// "@Variant(...)") is left out, as the console does not read it. A file
// that cannot be read gives nothing.
std::map<std::string, std::string> CliReadIniGeneral(const std::string &path);
// The console's settings file for the given environment lookup.
std::string CliConsoleSettingsPath(const char *(*getEnv)(const char *));

// Splits "HOST[:PORT]"; a bad port is a usage error naming the option.
void CliSplitHostPort(const std::string &text, const std::string &option, std::string *host, int *port);

struct CliConnectionOptions {
    std::optional<std::string> server, port, user, password, passwordFile;
};

// Resolves the connection as described above (every command needs the
// password: even its reads authenticate). Throws CCliError (2) when
// something is missing or unreadable.
CliConnectionSettings CliResolveConnection(const CliConnectionOptions &options, const CliContext &context,
                                           const char *(*getEnv)(const char *));

// Reads the first line of a file (without its line end). Throws CCliError (2).
std::string CliReadFirstLine(const std::string &path);
// Reads at most count lines of a file (without their line ends). Throws CCliError (2).
std::vector<std::string> CliReadLines(const std::string &path, size_t count);
// Reads a secret from the terminal with echo off; false when there is no terminal.
bool CliPromptSecret(const std::string &prompt, std::string *secret);
// Reads a line from the terminal with echo on; false when there is no terminal.
bool CliPromptLine(const std::string &prompt, std::string *line);
