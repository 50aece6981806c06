// Keeps the log silent while fuzzing: parse reports would flood the output.
#pragma once

void wk_fuzz_quiet_log(void);
