// The C library's own reading of a time zone, as an independent reference for
// the zone rules and the suspension intervals. It sets TZ for its lifetime and
// restores it after, so use it only while no other thread reads local time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TzReference {
public:
    explicit TzReference(const std::string &zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~TzReference()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TzReference(const TzReference &) = delete;
    TzReference &operator=(const TzReference &) = delete;

    // Seconds east of UTC at the instant.
    static int Offset(int64_t utcSeconds)
    {
        const time_t t = static_cast<time_t>(utcSeconds);
        struct tm parts {};
        localtime_r(&t, &parts);
        return static_cast<int>(parts.tm_gmtoff);
    }

private:
    std::optional<std::string> m_old;
};
