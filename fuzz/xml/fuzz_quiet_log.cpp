/*
 * Installs a static log hook that drops every line, setting it only when another hook is active.
 */
#include "fuzz_quiet_log.h"

#include "wk_log.h"

namespace {

int discard(void *, const wk_time *, const char *) { return 0; }

} // namespace

void wk_fuzz_quiet_log(void)
{
    static WkLogHook hook{nullptr, discard, nullptr, nullptr, nullptr, nullptr};
    if (wk_log_get_hook() != &hook)
        wk_log_set_hook(&hook);
}
