// The system configuration record.
#include "wk_log_capture.h"
#include "wk_sys_config.h"

#include <gtest/gtest.h>

#include <cstring>

// Creation fills in defaults, including a 32-character password made only of printable non-space
// ASCII. Free clears the caller's pointer.
TEST(SysConfig, CreatedWithDefaultsAndFreedOnce)
{
    wk_sys_config *config = nullptr;
    ASSERT_EQ(wk_sys_config_create(&config), 0);
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->dbName, "AMS44");
    EXPECT_STREQ(config->dbUserName, "VeltriaInternal");
    ASSERT_NE(config->dbPassword, nullptr);
    EXPECT_EQ(strlen(config->dbPassword), 32u);
    for (const char *p = config->dbPassword; *p; ++p)
        EXPECT_TRUE(*p > 0x20 && *p < 0x7f);
    EXPECT_STREQ(config->dbHost, "localhost");
    EXPECT_EQ(config->port, 3306);
    EXPECT_EQ(config->keepRecordsDays, 60);
    EXPECT_EQ(config->minFreeDiskSpace, 10000);
    EXPECT_EQ(config->dbMaintenanceTime, 0);

    EXPECT_EQ(wk_sys_config_free(&config), 0);
    EXPECT_EQ(config, nullptr);

    WkLogCapture log;
    // A second free sees the cleared pointer and logs the record as NULL. Free(nullptr) and
    // create(nullptr) each log the pointer-to-pointer message, hence the count of 2.
    EXPECT_EQ(wk_sys_config_free(&config), 1);
    EXPECT_EQ(wk_sys_config_free(nullptr), 1);
    EXPECT_EQ(wk_sys_config_create(nullptr), 1);
    EXPECT_EQ(log.count(": pSysConfig is NULL"), 1) << log.dump();
    EXPECT_EQ(log.count(": ppSysConfig is NULL"), 2) << log.dump();
}

TEST(SysConfig, SettersRefuseValuesOutOfRange)
{
    wk_sys_config *raw = nullptr;
    ASSERT_EQ(wk_sys_config_create(&raw), 0);
    WkSysConfigPtr config(raw);
    // Each case pairs a setter with the field it writes, a boundary value it accepts and the
    // neighbouring value it refuses. The ranges are port 1..65535, hour 0..23, and non-negative
    // days and disk space.
    struct Case {
        int (*set)(wk_sys_config *, int);
        int wk_sys_config::*field;
        int good;
        int bad;
    } cases[] = {
        {wk_sys_config_set_port, &wk_sys_config::port, 65535, 65536},
        {wk_sys_config_set_port, &wk_sys_config::port, 1, 0},
        {wk_sys_config_set_keep_records_days, &wk_sys_config::keepRecordsDays, 0, -1},
        {wk_sys_config_set_min_free_disk_space, &wk_sys_config::minFreeDiskSpace, 0, -1},
        {wk_sys_config_set_maintenance_time, &wk_sys_config::dbMaintenanceTime, 23, 24},
        {wk_sys_config_set_maintenance_time, &wk_sys_config::dbMaintenanceTime, 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.set(config.get(), c.good), 0);
        EXPECT_EQ(config.get()->*c.field, c.good);
        EXPECT_EQ(c.set(config.get(), c.bad), 1);
        EXPECT_EQ(config.get()->*c.field, c.good) << "a refused value keeps the old one";
        // A null record is refused for every setter.
        EXPECT_EQ(c.set(nullptr, c.good), 1);
    }
    EXPECT_EQ(wk_sys_config_set_host(config.get(), "db2"), 0);
    EXPECT_STREQ(config->dbHost, "db2");
    // A null host is refused, and the previous host stays in place.
    EXPECT_EQ(wk_sys_config_set_host(config.get(), nullptr), 1);
    EXPECT_STREQ(config->dbHost, "db2");
}
