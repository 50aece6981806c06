// Start banner of the log. The system information block is filled in by
// wk_log_system_info.
#include "wk_log.h"
#include "wk_version.h"

void wk_log_banner(void)
{
    wk_log_message(WK_LOG_INFO, "Log started, Build number: %s", WK_BUILD_TEXT);
    wk_log_system_info();
}

void wk_log_system_info(void)
{
}
