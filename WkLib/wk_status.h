// Shared status codes. One table for the whole system and the AMS; the numbers
// never change. 0 means success. Texts come from the message catalogue
// (wk_status_string_ext in wk_gui.h).
#pragma once

typedef int WkStatus;

enum : int {
    WK_OK = 0,
    WK_BAD_PARAMETER = 1,
    WK_OUT_OF_MEMORY = 2,
    WK_DISK_FILE_ERROR = 3,
    WK_EXTERNAL = 4,
    WK_FUNCTION_UNAVAILABLE = 5,
    WK_UNEXPECTED_MATH_RESULT = 6,
    WK_SYSTEM = 7,
    WK_MUTEX_ALREADY_LOCKED = 8,
    WK_TIMEOUT = 9,
    WK_BAD_EVENT_TYPE = 10,
    // 11 to 17 are reserved.
    WK_LOST_VIDEO = 18,
    WK_END_OF_FILE = 19,
    WK_OUTPUT_BUFFER_FULL = 20,
    WK_NOT_AUTHORIZED_TO_CHANGE = 21,
    WK_BAD_PASSWORD = 22,
    WK_USERNAME_IN_USE = 23,
    WK_NOT_FOUND = 24,
    WK_USER_NOT_AUTHORIZED = 25,
    WK_DB_CONNECT_INIT_FAILED = 26,
    WK_DB_ACCESS_ERROR = 27,
    WK_DB_SERVER_ERROR = 28,
    WK_DB_CLIENT_ERROR = 29,
    WK_DB_OTHER_ERROR = 30,
    WK_OLD_CONFIG_VERSION = 31,
    WK_BAD_STATUS_VALUE = 32,
    WK_NO_CHANNELS_READY = 33,
    WK_DUPLICATE_ENTRY = 34,
    WK_TOO_MANY_ENTRIES = 35,
    WK_FIREWALL_SETTING = 36,
    WK_CAMERA_ADAPTER_37 = 37,
    WK_CAMERA_ADAPTER_38 = 38,
    WK_CAMERA_ADAPTER_39 = 39,
    WK_CAMERA_ADAPTER_40 = 40,
    WK_ITEM_IN_USE = 41,
    WK_CLIENT_TOO_OLD = 42,
    WK_OVERLAPS = 43,
    WK_STATUS_COUNT = 44
};
