// The database properties answer: any bytes give 0 or 1, never a crash, and
// a success leaves the record's values in range.
#include "fuzz_quiet_log.h"
#include "wk_xml_parsers.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

// Sizes above INT_MAX are skipped because the parser takes the length as an int.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wk_fuzz_quiet_log();
    if (size > INT_MAX)
        return 0;
    wk_sys_config *raw = nullptr;
    if (wk_sys_config_create(&raw))
        return 0;
    WkSysConfigPtr config(raw);
    const char *error = nullptr;
    // Both flags start at -1, so the range check below fails if the parser leaves either unset.
    int changed = -1, hostOrPort = -1;
    int st = wk_xml_parse_database_properties(reinterpret_cast<const char *>(data),
                                              static_cast<int>(size), config.get(), &error,
                                              &changed, &hostOrPort);
    if (st != 0 && st != 1)
        abort();
    // Success must leave the error text null, and a failure must set it.
    if ((st == 0) != (error == nullptr))
        abort();
    if (changed < 0 || changed > 1 || hostOrPort < 0 || hostOrPort > 1)
        abort();
    // Checked whatever the status, so even a failed parse must keep the host set and the values in
    // range.
    if (!config->dbHost || config->port < 1 || config->port > 65535 ||
        config->dbMaintenanceTime < 0 || config->dbMaintenanceTime > 23 ||
        config->keepRecordsDays < 0 || config->minFreeDiskSpace < 0)
        abort();
    return 0;
}
