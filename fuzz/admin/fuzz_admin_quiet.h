// Quiet logging for the fuzzers: the parsers log every failure, which would
// only slow the run down.
#pragma once

void fuzz_admin_quiet_log();
