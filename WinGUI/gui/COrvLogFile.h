// The console's log file: opened at start-up with its start record, hooked
// into the logging of every thread, closed at exit. Without a log file
// (it could not be opened) the records go to standard error.
#pragma once

struct WkLogHook;

class COrvLogFile {
public:
    COrvLogFile() = default;
    ~COrvLogFile() { Close(); }
    COrvLogFile(const COrvLogFile &) = delete;
    COrvLogFile &operator=(const COrvLogFile &) = delete;

    // Opens the rotating log of that base name and routes the log to it.
    bool Open(const char *baseName);
    // Routes the log back to standard error and closes the file.
    void Close();
    bool IsOpen() const { return m_hook != nullptr; }

private:
    WkLogHook *m_hook = nullptr;
};
