#include "CConfigCommandLineInfo.h"

#include <cctype>
#include <climits>

namespace {

bool equals_ignoring_case(const std::string &a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The decimal value of the leading digits, 0 when there are none. A value
// too large for an int stays at INT_MAX instead of wrapping.
int leading_digits(const char *text)
{
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

} // namespace

void CConfigCommandLineInfo::ParseCommandLine(int argc, const char *const *argv)
{
    if (!argv)
        return;
    for (int i = 1; i < argc; ++i) {
        const char *param = argv[i];
        if (!param)
            continue;
        bool flag = param[0] == '/' || param[0] == '-';
        if (flag)
            ++param;
        ParseParam(param, flag, i == argc - 1);
    }
}

void CConfigCommandLineInfo::ParseParam(const char *param, bool flag, bool /*last*/)
{
    if (!param)
        param = "";
    if (flag) {
        m_option = param;
        return;
    }
    if (equals_ignoring_case(m_option, "server"))
        m_server = param;
    else if (equals_ignoring_case(m_option, "user"))
        m_user = param;
    else if (equals_ignoring_case(m_option, "password"))
        m_password = param;
    else if (equals_ignoring_case(m_option, "port"))
        m_port = leading_digits(param);
    m_option.clear();
}

void CConfigCommandLineInfo::ApplyTo(OrvConnectionSettings &settings) const
{
    if (!m_server.empty())
        settings.host = m_server;
    if (!m_user.empty())
        settings.userName = m_user;
    if (!m_password.empty())
        settings.password = m_password;
    if (m_port > 0)
        settings.port = m_port;
}

OrvConnectionSettings OrvLoadConnectionSettings(int argc, const char *const *argv)
{
    OrvConnectionSettings settings;
    CConfigCommandLineInfo info;
    info.ParseCommandLine(argc, argv);
    info.ApplyTo(settings);
    return settings;
}
