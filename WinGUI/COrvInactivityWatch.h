// The inactivity watch of a session: the time of the last user activity,
// the prompt after the inactivity limit, and the end of the session when the
// prompt stays unanswered. It only decides; the application shows the prompt
// and ends the session. Time comes from an injectable clock.
#pragma once

#include "CWkClock.h"

#include <atomic>
#include <cstdint>

class COrvInactivityWatch {
public:
    // How long the watch waits, in milliseconds. Tests shorten them.
    struct Limits {
        int inactivityMs = 900 * 1000; // no activity this long shows the prompt
        int promptMs = 60 * 1000;      // an unanswered prompt counts as No after this
        int watchPeriodMs = 10000;     // the watch runs this often
    };

    enum class Action { None, ShowPrompt, Expire };

    explicit COrvInactivityWatch(const CWkClock &clock = CWkClock::System()) : m_clock(&clock) { Touch(); }

    void SetLimits(const Limits &limits) { m_limits = limits; }
    const Limits &GetLimits() const { return m_limits; }
    void SetClock(const CWkClock &clock)
    {
        m_clock = &clock;
        Touch();
    }

    // Records user activity now (any thread).
    void Touch() { m_lastActivityMs = m_clock->SteadyMs(); }

    // One run of the watch for a ready session (GUI thread): ShowPrompt once
    // the inactivity limit has passed without a prompt, Expire once a prompt
    // has stayed open past its limit (the prompt then counts as closed).
    Action Check();
    // The prompt was answered or closed.
    void PromptClosed() { m_promptShown = false; }
    bool IsPromptShown() const { return m_promptShown; }

private:
    const CWkClock *m_clock;
    Limits m_limits;
    std::atomic<int64_t> m_lastActivityMs{0};
    bool m_promptShown = false;
    int64_t m_promptStartMs = 0;
};
