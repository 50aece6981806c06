/*
 * Supplies the system clock as one function-local static behind CWkClock, and a default steady
 * millisecond count taken from std::chrono::steady_clock.
 */
#include "CWkClock.h"

#include <chrono>

namespace {

class CSystemClock : public CWkClock {
public:
    wk_time NowUtc() const override
    {
        wk_time now{};
        wk_time_now_utc(&now);
        return now;
    }
};

} // namespace

int64_t CWkClock::SteadyMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const CWkClock &CWkClock::System()
{
    static const CSystemClock clock;
    return clock;
}
