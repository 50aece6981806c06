// Captures the log lines written while an instance lives (through the log hook).
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct WkLogHook;

class WkLogCapture {
public:
    WkLogCapture();
    ~WkLogCapture();
    WkLogCapture(const WkLogCapture &) = delete;
    WkLogCapture &operator=(const WkLogCapture &) = delete;

    std::vector<std::string> lines() const;
    // Number of captured lines containing the text.
    int count(const std::string &text) const;
    bool contains(const std::string &text) const { return count(text) > 0; }
    void clear();
    // All lines joined with newlines, for failure messages.
    std::string dump() const;

private:
    static int write(void *self, const struct wk_time *, const char *line);
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    WkLogHook *m_hook;
    WkLogHook *m_previous;
};
