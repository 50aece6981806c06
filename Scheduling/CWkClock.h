// The source of "now" for time-dependent rule logic. The console uses the
// system clock; tests hand in a clock of their own.
#pragma once

#include "wk_time.h"

#include <cstdint>

class CWkClock {
public:
    virtual ~CWkClock() = default;
    // The current UTC time.
    virtual wk_time NowUtc() const = 0;
    // Milliseconds of a clock that never goes back (intervals, time-outs);
    // its origin means nothing.
    virtual int64_t SteadyMs() const;
    // The system clock.
    static const CWkClock &System();
};

// A clock that always tells the time it was given.
class CWkFixedClock : public CWkClock {
public:
    explicit CWkFixedClock(const wk_time &now) : m_now(now) {}
    wk_time NowUtc() const override { return m_now; }
    void Set(const wk_time &now) { m_now = now; }
    int64_t SteadyMs() const override { return m_steadyMs; }
    // Moves the steady clock on.
    void Advance(int64_t ms) { m_steadyMs += ms; }

private:
    wk_time m_now;
    int64_t m_steadyMs = 0;
};
