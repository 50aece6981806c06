/*
 * Turns the console's argv into option values and applies them. ParseCommandLine strips a leading
 * slash or dash and hands each argument to ParseParam, which holds a pending option name until the
 * next non-flag argument supplies its value. OrvLoadConnectionSettings and OrvApplyAnswerLimit
 * each parse the whole command line afresh into their own CConfigCommandLineInfo.
 */
#include "CConfigCommandLineInfo.h"

#include "wk_gui.h"
#include "wk_http_answer.h"

#include <cctype>
#include <climits>

namespace {

// The match ignores case, and both strings must end together: "Port" matches "port", but "ports"
// and "por" do not.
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
    // The value is kept in a long long so that value * 10 + 9 cannot overflow before it is
    // compared with INT_MAX. For example, "12ab" gives 12 and "x" gives 0.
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
    // The loop starts at 1, which skips the program name. A null argument is skipped without
    // clearing the pending option.
    for (int i = 1; i < argc; ++i) {
        const char *param = argv[i];
        if (!param)
            continue;
        // A lone "-" or "/" becomes a flag with an empty name, which matches no option.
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
    // Only "--max-answer-mb" loses its second dash. For example, "--port" stays "-port", which
    // matches no option, so its value is then ignored.
    if (flag) {
        // The long form keeps its second dash.
        m_option = param[0] == '-' && equals_ignoring_case(param + 1, "max-answer-mb") ? param + 1 : param;
        if (equals_ignoring_case(m_option, "max-answer-mb")) {
            // Given without a value, it is refused rather than ignored.
            m_maxAnswerGiven = true;
            m_maxAnswerMb.clear();
        }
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
    else if (equals_ignoring_case(m_option, "max-answer-mb"))
        m_maxAnswerMb = param;
    // The option is cleared even when it is unknown, so each option takes exactly one value
    // argument.
    m_option.clear();
}

void CConfigCommandLineInfo::ApplyTo(OrvConnectionSettings &settings) const
{
    // An empty value or a port of 0 leaves the default in settings in place.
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

bool OrvApplyAnswerLimit(int argc, const char *const *argv, std::string *error)
{
    CConfigCommandLineInfo info;
    info.ParseCommandLine(argc, argv);
    if (!info.m_maxAnswerGiven)
        return true;
    const std::string &text = info.m_maxAnswerMb;
    // At most four digits are allowed, so std::stoi cannot overflow. The range is left to
    // wk_http_set_answer_limit_mb, which must return 0 for the value to be accepted. An option
    // given without a value leaves the text empty and is refused, as is "5MB".
    const bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    if (digits && wk_http_set_answer_limit_mb(std::stoi(text)) == 0)
        return true;
    if (error)
        *error = wk_gui_format(WK_MSG_MAX_ANSWER_MB_INVALID,
                               {wk_arg_string("value", text.c_str()), wk_arg_int("max", WK_HTTP_MAX_ANSWER_LIMIT_MB)});
    return false;
}
