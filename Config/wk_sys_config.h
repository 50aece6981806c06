// The system configuration record: the AMS database settings reported by
// the database properties answer. Created with its defaults.
#pragma once

struct wk_sys_config {
    char *dbName;          // "AMS44"; never filled from an answer
    char *dbUserName;      // "VeltriaInternal"; never filled from an answer
    char *dbPassword;      // built-in default; never filled from an answer
    char *dbHost;          // "localhost"
    int port;              // 3306, 1..65535
    int keepRecordsDays;   // 60, not negative
    int minFreeDiskSpace;  // MB, 10000, not negative
    int dbMaintenanceTime; // hour of day, 0, 0..23
};

// Allocates a record with its defaults into *ppSysConfig. 0, 1 (null
// destination) or 2 (memory).
int wk_sys_config_create(wk_sys_config **ppSysConfig);
// Frees the record and its texts and sets *ppSysConfig to null. 0 or 1.
int wk_sys_config_free(wk_sys_config **ppSysConfig);

// Setters: 0, 1 when the record is null or the value is out of range, 2 on
// memory failure (the old value is then kept).
int wk_sys_config_set_host(wk_sys_config *config, const char *host);
int wk_sys_config_set_port(wk_sys_config *config, int port);
int wk_sys_config_set_keep_records_days(wk_sys_config *config, int days);
int wk_sys_config_set_min_free_disk_space(wk_sys_config *config, int megabytes);
int wk_sys_config_set_maintenance_time(wk_sys_config *config, int hour);

#include <memory>

// Owning holder for the class layers.
struct WkSysConfigFree {
    void operator()(wk_sys_config *config) const { wk_sys_config_free(&config); }
};
using WkSysConfigPtr = std::unique_ptr<wk_sys_config, WkSysConfigFree>;
