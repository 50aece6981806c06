/*
 * Resolves where and as whom the CLI connects, and supplies the file and terminal input helpers
 * this needs. CliResolveConnection takes host, port, user and password each from the first source
 * that gives it. The sources are options, environment variables looked up through the injected
 * getEnv, the console's INI settings read by CliReadIniGeneral, and finally a terminal prompt. The
 * INI reader undoes escapes with UnescapeIniValue and AppendUtf8. Prompting goes through
 * PromptTerminal, which shares the saved terminal state with a signal handler through two
 * file-scope globals, so that an interrupt can restore echo.
 */
#include "CliSettings.h"

#include "wk_protocol.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Strips spaces, tabs and line ends from both ends; an all-blank text gives an empty string.
std::string Trim(const std::string &text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

void AppendUtf8(std::string &out, unsigned code)
{
    // Encodes one code point as UTF-8 in one to four bytes; 0xE9, for example, becomes 0xC3 0xA9.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Undoes Qt's INI escapes of one value. False when the value is not a plain
// text: an unquoted comma makes a list, "@" starts a typed value.
bool UnescapeIniValue(const std::string &raw, std::string *value)
{
    std::string out;
    bool quoted = false;
    // A value starting with '@' is a typed value and is refused whole.
    if (!raw.empty() && raw[0] == '@')
        return false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // Quotes toggle a quoted stretch and are dropped; inside one a comma is kept as text.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted)
            return false;
        // A backslash as the very last character is kept as it is.
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        char e = raw[++i];
        switch (e) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            // Up to four hex digits follow \x, so \x00e9 gives 0xE9.
            unsigned code = 0;
            size_t n = 0;
            while (n < 4 && i + 1 < raw.size() && isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
                code = code * 16 + static_cast<unsigned>(std::stoi(std::string(1, raw[++i]), nullptr, 16));
                ++n;
            }
            AppendUtf8(out, code);
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            // Up to three octal digits in all, the escape letter being the first: \101 gives 65.
            unsigned code = static_cast<unsigned>(e - '0');
            for (int n = 0; n < 2 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7'; ++n)
                code = code * 8 + static_cast<unsigned>(raw[++i] - '0');
            AppendUtf8(out, code);
            break;
        }
        default: out += e; break; // \\ \" \' \? and the rest stand for themselves
        }
    }
    *value = out;
    // value was written just above only on this path, so a refused value leaves the caller's
    // string untouched.
    return true;
}

} // namespace

std::map<std::string, std::string> CliReadIniGeneral(const std::string &path)
{
    std::map<std::string, std::string> values;
    std::ifstream file(path);
    std::string line;
    // Keys before any section header count as [General].
    std::string section = "General";
    // A file that cannot be opened fails the first getline, so the map stays empty.
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // The name between the brackets: in "[General]" the ']' is at 8, giving 7 characters
            // from index 1; without a ']' the rest of the line is taken.
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        // Lines without '=' and keys of any other section are skipped.
        if (eq == std::string::npos || section != "General")
            continue;
        std::string value;
        // Key and value are trimmed; a later duplicate key replaces the earlier one.
        if (UnescapeIniValue(Trim(line.substr(eq + 1)), &value))
            values[Trim(line.substr(0, eq))] = value;
    }
    return values;
}

std::string CliConsoleSettingsPath(const char *(*getEnv)(const char *))
{
    const char *config = getEnv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path; with HOME unset too, the path
    // starts at the root.
    if (config && *config == '/')
        return std::string(config) + "/Veltria/ORV.ini";
    const char *home = getEnv("HOME");
    return std::string(home ? home : "") + "/.config/Veltria/ORV.ini";
}

void CliSplitHostPort(const std::string &text, const std::string &option, std::string *host, int *port)
{
    // The last colon splits, so in "a:b:80" the host is "a:b"; without a colon the port keeps the
    // caller's value.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        *host = text;
        return;
    }
    *host = text.substr(0, colon);
    *port = static_cast<int>(CliParseInt(option, text.substr(colon + 1), 1, 65535));
}

std::vector<std::string> CliReadLines(const std::string &path, size_t count)
{
    // Binary mode leaves the '\r' of CRLF lines in place; it is removed below.
    std::ifstream file(path, std::ios::binary);
    // A folder opens as a stream that reads nothing: say what it is.
    std::error_code ignored;
    if (file && std::filesystem::is_directory(path, ignored)) {
        errno = EISDIR;
        file.close();
    }
    // Any failure to open, directory included, is a usage error naming the file and the system's
    // reason.
    if (!file.is_open() || !file) {
        std::string reason = strerror(errno);
        CliUsageError(WK_MSG_CLI_CANNOT_READ_FILE,
                      {wk_arg_string("file", path.c_str()), wk_arg_string("reason", reason.c_str())});
    }
    std::vector<std::string> lines;
    std::string line;
    // Stops after count lines or at end of file, so a short file gives fewer lines and an empty
    // one none.
    while (lines.size() < count && std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string CliReadFirstLine(const std::string &path)
{
    std::vector<std::string> lines = CliReadLines(path, 1);
    // An empty file gives an empty text, which the password-file check then refuses.
    return lines.empty() ? std::string() : lines[0];
}

namespace {

// Shared with RestoreTerminal, which runs from a signal: the settings to put back, and the
// terminal's descriptor, -1 while echo is not off.
struct termios g_savedTerminal;
int g_terminal = -1;

void RestoreTerminal(int signalNumber)
{
    if (g_terminal >= 0)
        tcsetattr(g_terminal, TCSAFLUSH, &g_savedTerminal);
    // After restoring, the default action is reinstated and the signal raised again, so the
    // process ends as it would have without this handler.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

bool PromptTerminal(const std::string &prompt, bool echo, std::string *answer)
{
    // The controlling terminal is opened directly, so prompting works even when standard input or
    // output is redirected; without one the prompt is declined.
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool changed = false;
    struct sigaction previousInt {
    }, previousTerm{};
    // Echo goes off only when the current settings could be saved, and the handlers are installed
    // before it does, so there is no moment without them.
    if (!echo && tcgetattr(fd, &g_savedTerminal) == 0) {
        // An interrupt while echo is off must not leave the terminal silent.
        g_terminal = fd;
        struct sigaction restore {};
        restore.sa_handler = RestoreTerminal;
        sigaction(SIGINT, &restore, &previousInt);
        sigaction(SIGTERM, &restore, &previousTerm);
        struct termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        changed = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    // The write's result is not used; a failed prompt write still reads the answer.
    ssize_t ignored = write(fd, prompt.data(), prompt.size());
    (void)ignored;
    std::string line;
    char c;
    // Byte by byte until a newline, end of file or a read error; the newline itself is not kept.
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    if (changed) {
        tcsetattr(fd, TCSAFLUSH, &g_savedTerminal);
        // The user's Enter was not echoed, so a newline is written to move past the prompt line.
        ignored = write(fd, "\n", 1);
    }
    // Handlers were installed exactly when g_terminal was set, even if turning echo off then
    // failed, so the previous ones are put back in that case too.
    if (g_terminal >= 0) {
        sigaction(SIGINT, &previousInt, nullptr);
        sigaction(SIGTERM, &previousTerm, nullptr);
        g_terminal = -1;
    }
    close(fd);
    // A trailing '\r' is dropped along with the line end.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *answer = line;
    return true;
}

} // namespace

bool CliPromptSecret(const std::string &prompt, std::string *secret) { return PromptTerminal(prompt, false, secret); }

bool CliPromptLine(const std::string &prompt, std::string *line) { return PromptTerminal(prompt, true, line); }

CliConnectionSettings CliResolveConnection(const CliConnectionOptions &options, const CliContext &context,
                                           const char *(*getEnv)(const char *))
{
    CliConnectionSettings settings;
    // The default port is set first so that a host given without ':PORT' keeps it.
    settings.port = WK_DEFAULT_PORT;
    // The console's settings are read up front even when options supply everything; a missing file
    // yields an empty map.
    std::map<std::string, std::string> remembered = CliReadIniGeneral(CliConsoleSettingsPath(getEnv));

    std::string hostText;
    // hostOption names where the host text came from, so a bad port in it is reported against that
    // source.
    std::string hostOption = "--server";
    if (options.server) {
        hostText = *options.server;
    } else if (const char *env = getEnv("TARNWICK_SERVER"); env && *env) {
        hostText = env;
        hostOption = "TARNWICK_SERVER";
    } else if (auto it = remembered.find("RemoteHost0"); it != remembered.end() && !it->second.empty()) {
        hostText = it->second;
        hostOption = "RemoteHost0";
    }
    // A port in the host text is read before --port, so --port overrides every source.
    if (!hostText.empty())
        CliSplitHostPort(Trim(hostText), hostOption, &settings.host, &settings.port);
    // An empty host, such as from "--server :18084", is refused here.
    if (settings.host.empty())
        CliUsageError(WK_MSG_HOST_EMPTY);
    if (options.port)
        settings.port = static_cast<int>(CliParseInt("--port", *options.port, 1, 65535));

    if (options.user) {
        settings.user = *options.user;
    } else if (const char *env = getEnv("TARNWICK_USER"); env && *env) {
        settings.user = env;
    } else if (auto it = remembered.find("RemoteUsername"); it != remembered.end()) {
        settings.user = it->second;
    }
    // An empty environment variable is skipped, but an empty remembered name is taken and then
    // refused here.
    if (settings.user.empty())
        CliUsageError(WK_MSG_CLI_NO_USER);

    if (options.password)
        fprintf(context.err, "%s\n", CliMsg(WK_MSG_CLI_PASSWORD_VISIBLE).c_str());
    if (options.passwordFile) {
        // Only the file's first line is the password; an empty first line is an error rather than
        // an empty password.
        settings.password = CliReadFirstLine(*options.passwordFile);
        if (settings.password.empty())
            CliUsageError(WK_MSG_CLI_PASSWORD_FILE_EMPTY, {wk_arg_string("file", options.passwordFile->c_str())});
    } else if (options.password) {
        settings.password = *options.password;
    } else if (const char *env = getEnv("TARNWICK_PASSWORD"); env && *env) {
        settings.password = env;
    } else if (!CliPromptSecret(CliMsg(WK_MSG_CLI_PASSWORD_PROMPT, {wk_arg_string("user", settings.user.c_str()),
                                                                    wk_arg_string("host", settings.host.c_str())}),
                                &settings.password)) {
        // With no terminal to prompt on and no other source, the connection fails as a usage
        // error.
        CliUsageError(WK_MSG_CLI_NO_PASSWORD);
    }
    return settings;
}
