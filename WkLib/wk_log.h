// Logging: one entry point with a level and a printf-style format.
//
// Lines go to standard error until a hook is installed (wk_log_set_hook); the
// rotating log file (Interfaces/ErrorLogger) is such a hook. Every line starts
// with the calling thread's id in 8 hexadecimal digits and the level name.
// Log texts are English and are never shown to the user.
#pragma once

#include <cstddef>

struct wk_time;

enum WkLogLevel {
    WK_LOG_INFO = 0,
    WK_LOG_WARNING = 1,
    WK_LOG_ERROR = 2,
    WK_LOG_G_ERROR = 3,
    WK_LOG_DEBUG = 4,
    WK_LOG_FATAL = 5,
    WK_LOG_G_WARN = 6,
    WK_LOG_DUMP = 7
};

// Size of the buffer in which one line is built. The message part takes at most
// WK_LOG_LINE_SIZE - (prefix length) - 3 bytes; a longer message is cut there.
// Trailing control characters (0x01..0x1F) are removed from the message, but
// never its first character.
enum { WK_LOG_LINE_SIZE = 131072 };

// The process-wide hook. The application keeps one for its whole lifetime.
struct WkLogHook {
    void *userData;
    // Receives every finished line with the current UTC time; returns 0 when written.
    int (*write)(void *userData, const wk_time *utcNow, const char *line);
    void *errorDocument;   // not used by this program
    void *warningDocument; // not used by this program
    void *reserved;
    void (*fatal)(void); // called after a FATAL line has been written
};

// An ordinary line: "%08x <LEVEL>: message".
void wk_log_message(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A line with the source location: "%08x <LEVEL> at file.cpp:42: message".
void wk_log_error_at(int level, const char *file, int line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// A stack trace line at ERROR level: "%08x STACK_TRACE at file.cpp:42".
void wk_log_trace(const char *file, int line);

// Hex dump of a memory block: a header line, DUMP lines of 16 bytes, a closing line.
// A full 16-byte run equal to the previous printed one is left out; the first
// such run of a dump is shown by one marker line. Nothing for a size of 0.
void wk_log_dump(const void *data, int size);

// Installs the hook (null removes it), then writes the start banner. The hook
// record must outlive its installation. A hook whose write function returns a
// non-zero status has that line written to standard error instead.
//
// Any thread may log at any time, also while the hook is exchanged: when
// wk_log_set_hook or wk_log_exchange_hook returns, every log call that was
// using the previous hook has returned from it and none will use it again, so
// the previous hook record and what it reaches (the log file) may be freed at
// once. The hook's own functions must not install hooks.
void wk_log_set_hook(WkLogHook *hook);

// The hook currently installed, or null.
WkLogHook *wk_log_get_hook(void);

// Puts another hook in place of the installed one without writing a banner
// (the log goes on, only its destination changes) and returns the previous
// one, which no log call uses any more. Used to hand the log over, for
// example to capture lines for a while.
WkLogHook *wk_log_exchange_hook(WkLogHook *hook);

// Start banner: "Log started, Build number: %s" and the system information block.
// When a banner is written while another is being written on the same thread
// (a rotation caused by the banner itself), the inner one writes only its first
// line and no later banner of the process carries the system information.
void wk_log_banner(void);

// The system information block of the banner (all lines at INFO): working
// directory, program file and version, OS, computer name, memory, and one
// "Drive <mount point> ..." line per mounted local disk or RAM file system.
void wk_log_system_info(void);

// Reads an environment variable into dest. Found and not empty: copied, 0.
// Not found (or empty) and no default: INFO "Env var %s not found", 24. Not
// found with a default: the default is copied. Too small a destination for the
// value or the default: ERROR, 1. On every failure dest is left empty.
int wk_getenv(const char *defaultValue, char *dest, int destSize, const char *name);

// Formats a size for the banner: divided by 1024 while above 1000, printed
// without decimals with " bytes", " KB", " MB", " GB" or " TB". Returns 0, or
// 1 for a null or too small buffer (left empty when it has room for that).
int wk_log_format_size(unsigned long long bytes, char *out, int outSize);

// The printed name of a level ("INFO   ", "**FATAL**", "Unknown"...). Lines of
// a level above 7 are dropped; a negative level is written as "Unknown".
const char *wk_log_level_name(int level);

#define WK_LOG_ERROR_AT(...) wk_log_error_at(WK_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define WK_LOG_G_ERROR_AT(...) wk_log_error_at(WK_LOG_G_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define WK_TRACE() wk_log_trace(__FILE__, __LINE__)
