#include "wk_log.h"

#include "wk_status.h"
#include "wk_sys.h"
#include "wk_time.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::atomic<WkLogHook *> g_hook{nullptr};

const char *const kLevelNames[] = {"INFO   ", "WARNING", "ERROR  ", "G-ERROR",
                                   "DEBUG  ", "**FATAL**", "G-WARN ", "DUMP   "};

const char *base_name(const char *path)
{
    if (!path)
        return "";
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

// Every level writes to standard error; the table keeps one stream per level.
FILE *level_stream(int level)
{
    static FILE *streams[8] = {stderr, stderr, stderr, stderr, stderr, stderr, stderr, stderr};
    return streams[level];
}

// Removes trailing control characters (0x01..0x1F) from the message part,
// never its first character.
void trim_controls(char *message)
{
    size_t len = strlen(message);
    while (len > 1 && static_cast<unsigned char>(message[len - 1]) >= 0x01 &&
           static_cast<unsigned char>(message[len - 1]) <= 0x1F)
        message[--len] = '\0';
}

void emit(int level, const char *line)
{
    if (level < 0 || level > WK_LOG_DUMP)
        return;
    wk_time now;
    wk_time_now_utc(&now);
    WkLogHook *hook = g_hook.load(std::memory_order_acquire);
    if (hook && hook->write) {
        hook->write(hook->userData, &now, line);
    } else {
        FILE *stream = level_stream(level);
        fputs(line, stream);
        fputc('\n', stream);
        fflush(stream);
    }
    if (level == WK_LOG_FATAL && hook && hook->fatal)
        hook->fatal();
}

// Builds prefix + formatted message in a heap buffer of WK_LOG_LINE_SIZE bytes.
void log_line(int level, const char *prefix, const char *format, va_list args)
{
    std::unique_ptr<char[]> buf(new (std::nothrow) char[WK_LOG_LINE_SIZE]);
    if (!buf)
        return;
    size_t prefixLen = strlen(prefix);
    if (prefixLen > WK_LOG_LINE_SIZE - 4)
        prefixLen = WK_LOG_LINE_SIZE - 4;
    memcpy(buf.get(), prefix, prefixLen);
    char *message = buf.get() + prefixLen;
    size_t room = WK_LOG_LINE_SIZE - prefixLen - 3;
    message[0] = '\0';
    if (format)
        vsnprintf(message, room, format, args);
    trim_controls(message);
    emit(level, buf.get());
}

} // namespace

const char *wk_log_level_name(int level)
{
    if (level < 0 || level > WK_LOG_DUMP)
        return "Unknown";
    return kLevelNames[level];
}

void wk_log_message(int level, const char *format, ...)
{
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%08x %s: ", wk_current_thread_id(), wk_log_level_name(level));
    va_list args;
    va_start(args, format);
    log_line(level, prefix, format, args);
    va_end(args);
}

void wk_log_error_at(int level, const char *file, int line, const char *format, ...)
{
    char prefix[512];
    snprintf(prefix, sizeof prefix, "%08x %s at %s:%d: ", wk_current_thread_id(),
             wk_log_level_name(level), base_name(file), line);
    va_list args;
    va_start(args, format);
    log_line(level, prefix, format, args);
    va_end(args);
}

void wk_log_trace(const char *file, int line)
{
    char text[512];
    snprintf(text, sizeof text, "%08x STACK_TRACE at %s:%d", wk_current_thread_id(), base_name(file),
             line);
    emit(WK_LOG_ERROR, text);
}

void wk_log_dump(const void *data, int size)
{
    if (!data || size < 1)
        return;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    wk_log_message(WK_LOG_INFO, "%s%sDumping %d bytes from %p:", "", "", size, data);
    const unsigned char *previous = nullptr;
    bool markerWritten = false;
    for (int offset = 0; offset < size; offset += 16) {
        int n = size - offset < 16 ? size - offset : 16;
        const unsigned char *run = bytes + offset;
        if (n == 16 && previous && memcmp(previous, run, 16) == 0) {
            if (!markerWritten) {
                wk_log_message(WK_LOG_DUMP, "          :         :         :");
                markerWritten = true;
            }
            continue;
        }
        char line[78];
        memset(line, ' ', 77);
        line[77] = '\0';
        char hex[9];
        snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(offset));
        memcpy(line, hex, 8);
        for (int i = 0; i < n; ++i) {
            char pair[3];
            snprintf(pair, sizeof pair, "%02X", run[i]);
            line[10 + i * 3] = pair[0];
            line[11 + i * 3] = pair[1];
            line[61 + i] = (run[i] >= 0x20 && run[i] < 0x7F) ? static_cast<char>(run[i]) : '.';
        }
        wk_log_message(WK_LOG_DUMP, "%s", line);
        if (n == 16)
            previous = run;
    }
    char closing[78];
    memset(closing, '-', 77);
    closing[77] = '\0';
    wk_log_message(WK_LOG_DUMP, "%s", closing);
}

void wk_log_set_hook(WkLogHook *hook)
{
    g_hook.store(hook, std::memory_order_release);
    wk_log_banner();
}

WkLogHook *wk_log_get_hook(void)
{
    return g_hook.load(std::memory_order_acquire);
}

int wk_getenv(const char *defaultValue, char *dest, int destSize, const char *name)
{
    if (!dest || destSize < 1 || !name) {
        WK_LOG_ERROR_AT("wk_getenv: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *value = getenv(name);
    if (value && *value) {
        if (static_cast<int>(strlen(value)) >= destSize) {
            wk_log_message(WK_LOG_ERROR, "wk_getenv(%s) destination buffer must be at least %d bytes",
                           name, static_cast<int>(strlen(value)) + 1);
            return WK_BAD_PARAMETER;
        }
        strcpy(dest, value);
        return WK_OK;
    }
    if (!defaultValue) {
        wk_log_message(WK_LOG_INFO, "Env var %s not found", name);
        return WK_NOT_FOUND;
    }
    if (static_cast<int>(strlen(defaultValue)) >= destSize) {
        wk_log_message(WK_LOG_ERROR, "wk_getenv(%s) destination buffer must be at least %d bytes",
                       name, static_cast<int>(strlen(defaultValue)) + 1);
        return WK_BAD_PARAMETER;
    }
    strcpy(dest, defaultValue);
    return WK_OK;
}
