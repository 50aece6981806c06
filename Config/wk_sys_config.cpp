/*
 * Allocates the system configuration record with its built-in defaults, frees it, and changes
 * single fields through range-checked setters. Create and free handle the four heap texts as one
 * group: create copies each default text, and free releases the same four texts before the record
 * itself. The setters return the status codes and leave the record untouched when they reject a
 * value, so a caller can try again without having to restore anything.
 */
#include "wk_sys_config.h"

#include "wk_alloc.h"
#include "wk_log.h"
#include "wk_status.h"

namespace {

// Built-in database account of the AMS; an answer never changes it.
constexpr char kDefaultDbName[] = "AMS44";
constexpr char kDefaultDbUserName[] = "VeltriaInternal";
constexpr char kDefaultDbPassword[] = "q8Rz3Lw!Tn6Xv2Kp@Hc9Yd4Mb7Gs5Jf1";
static_assert(sizeof kDefaultDbPassword - 1 == 32, "the built-in password has 32 characters");
constexpr char kDefaultDbHost[] = "localhost";
constexpr int kDefaultPort = 3306;
constexpr int kDefaultKeepRecordsDays = 60;
constexpr int kDefaultMinFreeDiskSpace = 10000;
constexpr int kDefaultMaintenanceTime = 0;

// Called both from a create that failed part way, after some of the copies were made, and from
// free once the record is complete.
void free_texts(wk_sys_config *config)
{
    wk_free(config->dbName);
    wk_free(config->dbUserName);
    wk_free(config->dbPassword);
    wk_free(config->dbHost);
}

} // namespace

int wk_sys_config_create(wk_sys_config **ppSysConfig)
{
    if (!ppSysConfig) {
        WK_LOG_ERROR_AT("ppSysConfig is NULL");
        return WK_BAD_PARAMETER;
    }
    *ppSysConfig = nullptr;
    auto *config = static_cast<wk_sys_config *>(wk_calloc(sizeof(wk_sys_config)));
    if (!config)
        return WK_OUT_OF_MEMORY;
    config->dbName = wk_strdup(kDefaultDbName);
    config->dbUserName = wk_strdup(kDefaultDbUserName);
    config->dbPassword = wk_strdup(kDefaultDbPassword);
    config->dbHost = wk_strdup(kDefaultDbHost);
    // A single check follows all four copies, so whichever copies succeeded are released through
    // free_texts before the record is given up.
    if (!config->dbName || !config->dbUserName || !config->dbPassword || !config->dbHost) {
        free_texts(config);
        wk_free(config);
        return WK_OUT_OF_MEMORY;
    }
    config->port = kDefaultPort;
    config->keepRecordsDays = kDefaultKeepRecordsDays;
    config->minFreeDiskSpace = kDefaultMinFreeDiskSpace;
    config->dbMaintenanceTime = kDefaultMaintenanceTime;
    *ppSysConfig = config;
    return WK_OK;
}

int wk_sys_config_free(wk_sys_config **ppSysConfig)
{
    if (!ppSysConfig) {
        WK_LOG_ERROR_AT("ppSysConfig is NULL");
        return WK_BAD_PARAMETER;
    }
    wk_sys_config *config = *ppSysConfig;
    // Free sets the caller's pointer to null, so freeing the same holder a second time ends here
    // with a bad-parameter status instead of freeing twice.
    if (!config) {
        WK_LOG_ERROR_AT("pSysConfig is NULL");
        return WK_BAD_PARAMETER;
    }
    free_texts(config);
    wk_free(config);
    *ppSysConfig = nullptr;
    return WK_OK;
}

int wk_sys_config_set_host(wk_sys_config *config, const char *host)
{
    if (!config || !host)
        return WK_BAD_PARAMETER;
    // The copy is made before the old host is released, so an out-of-memory failure leaves the
    // previous host in place.
    char *copy = wk_strdup(host);
    if (!copy)
        return WK_OUT_OF_MEMORY;
    wk_free(config->dbHost);
    config->dbHost = copy;
    return WK_OK;
}

int wk_sys_config_set_port(wk_sys_config *config, int port)
{
    // For example, 0 or 70000 returns WK_BAD_PARAMETER and the port keeps its previous value, 3306
    // after create.
    if (!config || port < 1 || port > 65535)
        return WK_BAD_PARAMETER;
    config->port = port;
    return WK_OK;
}

int wk_sys_config_set_keep_records_days(wk_sys_config *config, int days)
{
    if (!config || days < 0)
        return WK_BAD_PARAMETER;
    config->keepRecordsDays = days;
    return WK_OK;
}

int wk_sys_config_set_min_free_disk_space(wk_sys_config *config, int megabytes)
{
    if (!config || megabytes < 0)
        return WK_BAD_PARAMETER;
    config->minFreeDiskSpace = megabytes;
    return WK_OK;
}

int wk_sys_config_set_maintenance_time(wk_sys_config *config, int hour)
{
    // This field is an hour of the day: 0 through 23 are accepted and 24 is refused.
    if (!config || hour < 0 || hour > 23)
        return WK_BAD_PARAMETER;
    config->dbMaintenanceTime = hour;
    return WK_OK;
}
