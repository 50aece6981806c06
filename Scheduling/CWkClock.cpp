#include "CWkClock.h"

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

const CWkClock &CWkClock::System()
{
    static const CSystemClock clock;
    return clock;
}
