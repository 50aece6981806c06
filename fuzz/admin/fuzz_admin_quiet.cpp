/*
 * Routes logging through a hook whose line callback ignores every line it is given.
 */
#include "fuzz_admin_quiet.h"

#include "wk_log.h"

namespace {

int discard_line(void *, const wk_time *, const char *)
{
    return 0;
}

WkLogHook s_quiet{nullptr, discard_line, nullptr, nullptr, nullptr, nullptr};

} // namespace

void fuzz_admin_quiet_log()
{
    wk_log_set_hook(&s_quiet);
}
