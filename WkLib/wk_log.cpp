#include "wk_log.h"

#include "wk_status.h"
#include "wk_sys.h"
#include "wk_time.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The process-wide hook and the log calls that use it. A call takes the hook
// under the lock and is counted in the slot of the current epoch until it is
// done with it. Exchanging the hook starts a new epoch and waits until the
// calls of the old one are over, so that the caller may free what the old hook
// reaches (the log file) as soon as the exchange returns, even while detached
// workers go on logging. Calls that start meanwhile take the new hook and
// count in the other slot, so a steady stream of lines cannot hold an
// exchange up. Exchanges follow one another: the next waits until the slot it
// will retire is free of older calls.
struct HookState {
    std::mutex lock;
    std::condition_variable changed;
    WkLogHook *hook = nullptr;
    unsigned epoch = 0;        // the slot of new calls is epoch & 1
    int users[2] = {0, 0};     // calls in progress per slot
    bool exchanging = false;   // an exchange waits for its old slot
};

HookState &hook_state()
{
    // Never destroyed: threads may log while the process exits.
    static HookState *state = new HookState;
    return *state;
}

// This thread's calls in progress per slot: a hook that logs (the log file
// writes its banner while it rotates) nests calls on one thread, and an
// exchange made inside a log call must not wait for its own thread.
thread_local int t_users[2] = {0, 0};

// Holds the current hook for the duration of one log call.
class HookUse {
public:
    HookUse() : m_state(hook_state())
    {
        std::lock_guard<std::mutex> guard(m_state.lock);
        m_slot = m_state.epoch & 1;
        ++m_state.users[m_slot];
        ++t_users[m_slot];
        m_hook = m_state.hook;
    }
    ~HookUse()
    {
        std::lock_guard<std::mutex> guard(m_state.lock);
        --t_users[m_slot];
        --m_state.users[m_slot];
        // The exchange waits for the count to reach its own thread's share,
        // which need not be 0.
        if (m_state.exchanging)
            m_state.changed.notify_all();
    }
    HookUse(const HookUse &) = delete;
    HookUse &operator=(const HookUse &) = delete;
    WkLogHook *hook() const { return m_hook; }

private:
    HookState &m_state;
    unsigned m_slot;
    WkLogHook *m_hook;
};

WkLogHook *exchange_hook(WkLogHook *hook)
{
    HookState &state = hook_state();
    std::unique_lock<std::mutex> guard(state.lock);
    state.changed.wait(guard, [&] { return !state.exchanging; });
    WkLogHook *previous = state.hook;
    state.hook = hook;
    const unsigned retired = state.epoch & 1;
    ++state.epoch;
    state.exchanging = true;
    state.changed.wait(guard, [&] { return state.users[retired] == t_users[retired]; });
    state.exchanging = false;
    state.changed.notify_all();
    return previous;
}

const char *const kLevelNames[] = {"INFO   ", "WARNING", "ERROR  ", "G-ERROR",
                                   "DEBUG  ", "**FATAL**", "G-WARN ", "DUMP   "};

// Room for any prefix: thread id, level or STACK_TRACE, " at ", a source base
// name and a line number. A longer base name is cut.
constexpr size_t kPrefixSize = 512;
// Most lines fit here; only longer ones take the full line buffer from the heap.
constexpr size_t kShortLineSize = 2048;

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

// One output stream per level, all standard error.
FILE *level_stream(int level)
{
    static FILE *const streams[8] = {stderr, stderr, stderr, stderr,
                                     stderr, stderr, stderr, stderr};
    // A negative level has no slot of its own; it goes to standard error too.
    return level >= 0 && level <= WK_LOG_DUMP ? streams[level] : stderr;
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

void write_stream(int level, const char *line)
{
    FILE *stream = level_stream(level);
    fputs(line, stream);
    fputc('\n', stream);
    fflush(stream);
}

void emit(int level, const char *line)
{
    wk_time now;
    wk_time_now_utc(&now);
    void (*fatal)(void) = nullptr;
    {
        HookUse use;
        WkLogHook *hook = use.hook();
        if (hook && hook->write) {
            // A line the hook could not take is not lost: it goes to standard error.
            if (hook->write(hook->userData, &now, line) != WK_OK)
                write_stream(level, line);
        } else {
            write_stream(level, line);
        }
        if (hook)
            fatal = hook->fatal;
    }
    if (level == WK_LOG_FATAL && fatal)
        fatal();
}

// Writes prefix + formatted message. The message may take WK_LOG_LINE_SIZE -
// prefix length - 3 bytes; anything beyond is cut, never overflowed. Most lines
// are formatted once into a stack buffer; a longer one is formatted again into
// the full line buffer. A format the C library rejects is written as its own
// text so that the line still says something.
void log_line(int level, const char *prefix, const char *format, va_list args)
{
    size_t prefixLen = strlen(prefix);
    char shortLine[kShortLineSize];
    memcpy(shortLine, prefix, prefixLen);
    char *line = shortLine;
    char *message = shortLine + prefixLen;
    size_t room = sizeof shortLine - prefixLen;
    message[0] = '\0';
    std::unique_ptr<char[]> longLine;
    if (format) {
        va_list again;
        va_copy(again, args);
        int needed = vsnprintf(message, room, format, args);
        if (needed < 0) {
            snprintf(message, room, "%s", format);
        } else if (static_cast<size_t>(needed) >= room) {
            // Without memory for the long buffer the line is still written, cut shorter.
            longLine.reset(new (std::nothrow) char[WK_LOG_LINE_SIZE]);
            if (longLine) {
                memcpy(longLine.get(), prefix, prefixLen);
                line = longLine.get();
                message = line + prefixLen;
                vsnprintf(message, WK_LOG_LINE_SIZE - prefixLen - 3 + 1, format, again);
            }
        }
        va_end(again);
    }
    trim_controls(message);
    emit(level, line);
}

void build_prefix(char *prefix, int level, const char *file, int line)
{
    if (file)
        snprintf(prefix, kPrefixSize, "%08x %s at %s:%d: ", wk_current_thread_id(),
                 wk_log_level_name(level), base_name(file), line);
    else
        snprintf(prefix, kPrefixSize, "%08x %s: ", wk_current_thread_id(), wk_log_level_name(level));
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
    if (level > WK_LOG_DUMP)
        return;
    char prefix[kPrefixSize];
    build_prefix(prefix, level, nullptr, 0);
    va_list args;
    va_start(args, format);
    log_line(level, prefix, format, args);
    va_end(args);
}

void wk_log_error_at(int level, const char *file, int line, const char *format, ...)
{
    if (level > WK_LOG_DUMP)
        return;
    char prefix[kPrefixSize];
    build_prefix(prefix, level, file ? file : "", line);
    va_list args;
    va_start(args, format);
    log_line(level, prefix, format, args);
    va_end(args);
}

void wk_log_trace(const char *file, int line)
{
    char text[kPrefixSize];
    snprintf(text, sizeof text, "%08x STACK_TRACE at %s:%d", wk_current_thread_id(), base_name(file),
             line);
    emit(WK_LOG_ERROR, text);
}

void wk_log_dump(const void *data, int size)
{
    if (size == 0)
        return;
    if (!data) {
        WK_LOG_ERROR_AT("wk_log_dump: NULL parameter");
        return;
    }
    if (size < 0) {
        WK_LOG_ERROR_AT("wk_log_dump: bad parameter");
        return;
    }
    static const char kHex[] = "0123456789ABCDEF";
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
        // Columns 0-7 offset, from 10 the bytes in hex, from 61 the bytes as text.
        char line[78];
        memset(line, ' ', 77);
        line[77] = '\0';
        for (int digit = 0; digit < 8; ++digit)
            line[digit] = kHex[(static_cast<unsigned>(offset) >> (28 - 4 * digit)) & 0xF];
        for (int i = 0; i < n; ++i) {
            line[10 + i * 3] = kHex[run[i] >> 4];
            line[11 + i * 3] = kHex[run[i] & 0xF];
            line[61 + i] = (run[i] >= 0x20 && run[i] < 0x7F) ? static_cast<char>(run[i]) : '.';
        }
        wk_log_message(WK_LOG_DUMP, "%s", line);
        previous = run;
    }
    char closing[78];
    memset(closing, '-', 77);
    closing[77] = '\0';
    wk_log_message(WK_LOG_DUMP, "%s", closing);
}

void wk_log_set_hook(WkLogHook *hook)
{
    exchange_hook(hook);
    wk_log_banner();
}

WkLogHook *wk_log_get_hook(void)
{
    HookState &state = hook_state();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.hook;
}

WkLogHook *wk_log_exchange_hook(WkLogHook *hook)
{
    return exchange_hook(hook);
}

int wk_getenv(const char *defaultValue, char *dest, int destSize, const char *name)
{
    if (!dest || !name) {
        WK_LOG_ERROR_AT("wk_getenv: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    if (destSize < 1) {
        WK_LOG_ERROR_AT("wk_getenv: bad parameter");
        return WK_BAD_PARAMETER;
    }
    dest[0] = '\0';
    const char *value = getenv(name);
    if (!value || !*value) {
        if (!defaultValue) {
            wk_log_message(WK_LOG_INFO, "Env var %s not found", name);
            return WK_NOT_FOUND;
        }
        value = defaultValue;
    }
    size_t len = strlen(value);
    if (len >= static_cast<size_t>(destSize)) {
        wk_log_message(WK_LOG_ERROR, "wk_getenv(%s) destination buffer must be at least %d bytes",
                       name, len < 0x7FFFFFFF ? static_cast<int>(len) + 1 : 0x7FFFFFFF);
        return WK_BAD_PARAMETER;
    }
    memcpy(dest, value, len + 1);
    return WK_OK;
}
