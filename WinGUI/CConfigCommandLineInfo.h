// The console's command line: options "server", "user", "password" and
// "port", each written with a slash or a dash, the value following as the
// next argument, in any order. Option names ignore case. "max-answer-mb"
// (also written --max-answer-mb) sets the HTTP client's answer limit.
#pragma once

#include "OrvSettings.h"

#include <string>

class CConfigCommandLineInfo {
public:
    virtual ~CConfigCommandLineInfo() = default;

    // Calls ParseParam for argv[1..argc-1], flag set and the leading '/' or
    // '-' removed when the argument begins with one.
    void ParseCommandLine(int argc, const char *const *argv);

    // One argument. A flag becomes the pending option name; any other
    // argument is the value of the pending option (ignored when there is
    // none or it is unknown), which is then cleared.
    virtual void ParseParam(const char *param, bool flag, bool last);

    // Puts the options given into settings: server, user and password when
    // not empty, port when greater than 0. The server is used as it stands
    // (not split at a colon).
    void ApplyTo(OrvConnectionSettings &settings) const;

    std::string m_server;
    std::string m_user;
    std::string m_password;
    int m_port = 0; // 0: not given
    bool m_maxAnswerGiven = false; // the option was there, with or without a value
    std::string m_maxAnswerMb;     // its last value as given
    std::string m_option;
};

// Sets the HTTP client's answer limit from the command line's
// --max-answer-mb (the default stays when it is not given). False, with the
// message for the user in *error, when its value is not a whole number of
// megabytes from 1 to 2047; the limit is then unchanged.
bool OrvApplyAnswerLimit(int argc, const char *const *argv, std::string *error);
// The connection defaults with the command line applied.
OrvConnectionSettings OrvLoadConnectionSettings(int argc, const char *const *argv);
