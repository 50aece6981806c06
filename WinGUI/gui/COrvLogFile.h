// The console's log file: opened at start-up with its start record, hooked
// into the logging of every thread, closed at exit. Without a log file
// (it could not be opened) the records go to standard error.
//
// It lives in the user's state folder ($XDG_STATE_HOME, by default
// ~/.local/state, under Veltria/Tarnwick), not in whatever folder the console
// was started from.
#pragma once

#include <string>

struct WkLogHook;

class COrvLogFile {
public:
    COrvLogFile() = default;
    ~COrvLogFile() { Close(); }
    COrvLogFile(const COrvLogFile &) = delete;
    COrvLogFile &operator=(const COrvLogFile &) = delete;

    // The default folder of the log: $XDG_STATE_HOME/Veltria/Tarnwick when
    // that variable holds an absolute path, else ~/.local/state/Veltria/Tarnwick;
    // empty (the working folder) without a home folder.
    static std::string DefaultFolder();

    // Opens the rotating log of that base name and routes the log to it.
    bool Open(const char *baseName);
    // The same in that folder, created (private to the user) when missing.
    // False, with the reason on standard error, when it cannot be.
    bool Open(const std::string &folder, const char *baseName);
    // Routes the log back to standard error and closes the file.
    void Close();
    bool IsOpen() const { return m_hook != nullptr; }

private:
    WkLogHook *m_hook = nullptr;
};
