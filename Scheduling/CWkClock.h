// The source of "now" for time-dependent rule logic. The console uses the
// system clock; tests hand in a clock of their own.
#pragma once

#include "wk_time.h"

class CWkClock {
public:
    virtual ~CWkClock() = default;
    // The current UTC time.
    virtual wk_time NowUtc() const = 0;
    // The system clock.
    static const CWkClock &System();
};

// A clock that always tells the time it was given.
class CWkFixedClock : public CWkClock {
public:
    explicit CWkFixedClock(const wk_time &now) : m_now(now) {}
    wk_time NowUtc() const override { return m_now; }
    void Set(const wk_time &now) { m_now = now; }

private:
    wk_time m_now;
};
