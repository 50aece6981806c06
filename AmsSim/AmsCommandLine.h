// The command line of the amsim executable.
#pragma once

#include "AmsServer.h"

#include <string>
#include <utility>
#include <vector>

struct AmsCommandLine {
    AmsServerOptions options;
    std::vector<std::pair<std::string, AmsFault>> faults; // by page path
    bool help = false;
    bool version = false;
};

// Fills the result from the arguments (argv[0] is the program). False with
// an explanation in error for anything that is not understood.
bool ams_parse_command_line(int argc, const char *const *argv, AmsCommandLine *result,
                            std::string *error);

// The text of --help.
std::string ams_usage();
