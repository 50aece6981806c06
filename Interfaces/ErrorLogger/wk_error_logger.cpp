#include "wk_error_logger.h"

#include "wk_alloc.h"
#include "wk_status.h"
#include "wk_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kPathSize = WK_ERROR_LOGGER_PATH_SIZE;
constexpr const char *kDefaultNamePattern = "%s.log";
constexpr const char *kDefaultBackupPattern = "%s.%d.log";
constexpr int kDefaultNumBackups = 5;
constexpr int kDefaultFirstBackupNumber = 1;
constexpr int kDefaultMaxSize = 64512;
constexpr int kMinMaxSize = 10240;

// Checks a file name pattern before it is given to snprintf. Allowed: "%%",
// "%s" (plain), and when numberAllowed "%d" with an optional '0' or '-' flag
// and a width of at most two digits. The pattern must hold exactly one %s and,
// when numberAllowed, exactly one %d. *numberFirst tells their order.
bool pattern_is_safe(const char *pattern, bool numberAllowed, bool *numberFirst)
{
    int strings = 0;
    int numbers = 0;
    *numberFirst = false;
    for (const char *p = pattern; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        if (*p == 's') {
            ++strings;
            continue;
        }
        if (!numberAllowed)
            return false;
        if (*p == '0' || *p == '-')
            ++p;
        for (int digits = 0; digits < 2 && *p >= '0' && *p <= '9'; ++digits)
            ++p;
        if (*p != 'd')
            return false;
        if (strings == 0)
            *numberFirst = true;
        ++numbers;
    }
    return strings == 1 && numbers == (numberAllowed ? 1 : 0);
}

bool format_name(char *out, const char *pattern, const char *base)
{
    int n = snprintf(out, kPathSize, pattern, base);
    return n >= 0 && n < kPathSize;
}

bool format_backup(char *out, const WkErrorLogger *logger, int number)
{
    int n = logger->backupNumberFirst
                ? snprintf(out, kPathSize, logger->backupPattern, number, logger->absolutePath)
                : snprintf(out, kPathSize, logger->backupPattern, logger->absolutePath, number);
    return n >= 0 && n < kPathSize;
}

bool file_exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Reads a pattern variable; an unsafe value is reported and the default used.
int read_pattern(const char *name, const char *fallback, bool numberAllowed, char *dest,
                 bool *numberFirst)
{
    int st = wk_getenv(fallback, dest, kPathSize, name);
    if (st) {
        WK_TRACE();
        return st;
    }
    if (!pattern_is_safe(dest, numberAllowed, numberFirst)) {
        printf("%s (%s) must contain one %%s%s and no other conversion, resetting to default %s\n",
               name, dest, numberAllowed ? " and one %d" : "", fallback);
        fflush(stdout);
        strcpy(dest, fallback);
        pattern_is_safe(dest, numberAllowed, numberFirst);
    }
    return WK_OK;
}

// Reads a decimal number variable with a 20-byte buffer. Absent or empty:
// *present is false. Text that is not a whole decimal int is reported and
// counts as absent.
int read_number(const char *name, int fallback, int *value, bool *present)
{
    char text[20];
    *present = false;
    int st = wk_getenv("", text, sizeof text, name);
    if (st) {
        WK_TRACE();
        return st;
    }
    if (!text[0])
        return WK_OK;
    errno = 0;
    char *end = nullptr;
    long long parsed = strtoll(text, &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == text || !end || *end || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        printf("%s (%s) is not a decimal number, resetting to default %d\n", name, text, fallback);
        fflush(stdout);
        return WK_OK;
    }
    *value = static_cast<int>(parsed);
    *present = true;
    return WK_OK;
}

// One numeric setting: its variable, default and accepted range, and the
// texts printed for a value below or above that range.
struct NumberSetting {
    const char *name;
    int fallback;
    int min;
    int max;
    std::string tooLow;
    std::string tooHigh;
    int *target;
};

int read_numbers(WkErrorLogger *logger)
{
    // Read in this order: the highest backup number, first + N, must stay an
    // int, so the first number's limit depends on the number of backups.
    NumberSetting settings[] = {
        {"WK_NUM_BACKUP_LOGS", kDefaultNumBackups, 1, 999, "must be between 1 and 999",
         "must be between 1 and 999", &logger->numBackups},
        {"WK_FIRST_BACKUP_NUMBER", kDefaultFirstBackupNumber, 0, INT_MAX, "must be non-negative", "",
         &logger->firstBackupNumber},
        {"WK_MAX_LOGFILE_SIZE", kDefaultMaxSize, kMinMaxSize, INT_MAX,
         "must be >= " + std::to_string(kMinMaxSize), "", &logger->maxSize},
    };
    for (NumberSetting &setting : settings) {
        if (setting.target == &logger->firstBackupNumber) {
            setting.max = INT_MAX - logger->numBackups;
            setting.tooHigh = "must be at most " + std::to_string(setting.max);
        }
        int value = 0;
        bool present = false;
        const int st = read_number(setting.name, setting.fallback, &value, &present);
        if (st)
            return st;
        *setting.target = setting.fallback;
        if (!present)
            continue;
        if (value < setting.min || value > setting.max)
            printf("%s (%d) %s, resetting to default %d\n", setting.name, value,
                   (value < setting.min ? setting.tooLow : setting.tooHigh).c_str(), setting.fallback);
        else
            *setting.target = value;
    }
    fflush(stdout);
    return WK_OK;
}

// The base name made absolute: taken as it is when it starts with '/', else
// joined to the working directory. *path stays null when the result would be
// too long (the logger then never rotates). 2 when memory runs out.
int make_absolute_path(const char *base, char **path)
{
    *path = nullptr;
    size_t baseLen = strlen(base);
    char joined[kPathSize];
    if (base[0] == '/') {
        if (baseLen + 9 > static_cast<size_t>(kPathSize))
            return WK_OK;
        snprintf(joined, sizeof joined, "%s", base);
    } else {
        char cwd[kPathSize + 1];
        if (!getcwd(cwd, sizeof cwd))
            return WK_OK;
        if (strlen(cwd) + baseLen + 6 > static_cast<size_t>(kPathSize))
            return WK_OK;
        if (snprintf(joined, sizeof joined, "%s/%s", cwd, base) >= static_cast<int>(sizeof joined))
            return WK_OK;
    }
    *path = wk_strdup(joined);
    return *path ? WK_OK : WK_OUT_OF_MEMORY;
}

void free_logger(WkErrorLogger *logger)
{
    if (!logger)
        return;
    if (logger->file)
        fclose(logger->file);
    if (logger->mutex.sys.load())
        wk_mutex_finish(&logger->mutex);
    wk_free(logger->absolutePath);
    delete logger;
}

// Opens a log file for appending, created readable and writable by its owner
// only: the log holds host names, user names and server answers. A file left
// by an older run with wider permissions is narrowed the same way. exclusive:
// the file must not exist yet (it is removed again when it cannot be used).
// Null with errno set on failure.
FILE *open_log_file(const char *name, bool exclusive)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (exclusive ? O_EXCL : 0), S_IRUSR | S_IWUSR);
    if (fd < 0)
        return nullptr;
    // Only a regular file of ours: the name may lead to a terminal or a pipe.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fchmod(fd, st.st_mode & (S_IRUSR | S_IWUSR | S_IXUSR));
    FILE *file = fdopen(fd, "a");
    if (!file) {
        const int error = errno;
        close(fd);
        if (exclusive)
            unlink(name);
        errno = error;
    }
    return file;
}

struct LoggerDeleter {
    void operator()(WkErrorLogger *logger) const { free_logger(logger); }
};

// Marks the logger as rotating for the lifetime of the guard.
class RotatingGuard {
public:
    explicit RotatingGuard(WkErrorLogger *logger) : m_logger(logger) { m_logger->rotating = true; }
    ~RotatingGuard() { m_logger->rotating = false; }
    RotatingGuard(const RotatingGuard &) = delete;
    RotatingGuard &operator=(const RotatingGuard &) = delete;

private:
    WkErrorLogger *m_logger;
};

} // namespace

int wk_error_logger_init(WkLogHook *hook, const char *defaultBaseName)
{
    if (!hook) {
        WK_LOG_ERROR_AT("wk_error_logger_init: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    std::unique_ptr<WkErrorLogger, LoggerDeleter> logger(new (std::nothrow) WkErrorLogger());
    if (!logger) {
        WK_LOG_ERROR_AT(": out of memory. Size requested = %d", static_cast<int>(sizeof(WkErrorLogger)));
        return WK_OUT_OF_MEMORY;
    }
    int st = wk_mutex_create(&logger->mutex);
    if (st) {
        WK_TRACE();
        return st;
    }

    st = wk_getenv(defaultBaseName, logger->baseName, kPathSize, "WK_BASE_LOGFILE_NAME");
    if (st) {
        WK_TRACE();
        return st;
    }
    if (!logger->baseName[0]) {
        WK_LOG_ERROR_AT("wk_error_logger_init: bad parameter");
        return WK_BAD_PARAMETER;
    }
    bool numberFirst = false;
    st = read_pattern("WK_LOGFILE_NAME_PATTERN", kDefaultNamePattern, false, logger->namePattern,
                      &numberFirst);
    if (st)
        return st;

    st = make_absolute_path(logger->baseName, &logger->absolutePath);
    if (st) {
        WK_TRACE();
        return st;
    }

    st = read_pattern("WK_LOGFILE_BACKUP_PATTERN", kDefaultBackupPattern, true,
                      logger->backupPattern, &logger->backupNumberFirst);
    if (st)
        return st;
    st = read_numbers(logger.get());
    if (st) {
        WK_TRACE();
        return st;
    }

    // A ".new" file left over from an interrupted rotation is removed; if it
    // cannot be, this run does not rotate rather than fail on every record.
    if (logger->absolutePath) {
        char newName[kPathSize];
        if (!format_name(newName, "%s.new", logger->absolutePath) ||
            (unlink(newName) != 0 && errno != ENOENT)) {
            wk_free(logger->absolutePath);
            logger->absolutePath = nullptr;
        }
    }

    char fileName[kPathSize];
    if (!format_name(fileName, logger->namePattern, logger->baseName)) {
        WK_LOG_ERROR_AT("wk_error_logger_init: log file name longer than %d characters",
                        kPathSize - 1);
        return WK_BAD_PARAMETER;
    }
    logger->file = open_log_file(fileName, false);
    if (!logger->file) {
        WK_LOG_ERROR_AT("Cannot open log file %s: %s", fileName, strerror(errno));
        return WK_DISK_FILE_ERROR;
    }

    *hook = WkLogHook{};
    hook->userData = logger.release();
    hook->write = wk_error_logger_write;
    return WK_OK;
}

int wk_error_logger_write(void *userData, const wk_time *, const char *line)
{
    auto *logger = static_cast<WkErrorLogger *>(userData);
    if (!logger)
        return WK_BAD_PARAMETER;
    CWkMutexLock lock(&logger->mutex);
    if (lock.status())
        return lock.status();
    if (!logger->file)
        return WK_DISK_FILE_ERROR;

    // A line logged by the rotation itself (its banner) goes straight into the
    // file that the rotation has just opened.
    if (logger->absolutePath && !logger->rotating) {
        if (wk_error_logger_rotate(logger) != WK_OK) {
            if (!logger->rotationFailed && logger->file) {
                fputs("ERROR: Log rotation failed\n", logger->file);
                fflush(logger->file);
                logger->rotationFailed = true;
            }
        } else {
            logger->rotationFailed = false;
        }
        if (!logger->file)
            return WK_DISK_FILE_ERROR;
    }

    // Taken under the lock so that the records of the file are in time order.
    wk_time utc;
    wk_time local;
    wk_time_now_utc(&utc);
    if (wk_time_to_local(&local, &utc) != WK_OK)
        local = utc;
    int written = fprintf(logger->file, "%02d/%02d/%04d %02d:%02d:%02d.%03d: %s\n", local.month,
                          local.day, local.year, local.hour, local.minute, local.second,
                          local.millisecond, line ? line : "");
    if (fflush(logger->file) != 0 || written < 0)
        return WK_DISK_FILE_ERROR;
    return WK_OK;
}

int wk_error_logger_rotate(WkErrorLogger *logger)
{
    if (!logger || !logger->absolutePath) {
        WK_LOG_ERROR_AT("wk_error_logger_rotate: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    CWkMutexLock lock(&logger->mutex);
    if (lock.status())
        return lock.status();
    if (!logger->file)
        return WK_DISK_FILE_ERROR;

    char newName[kPathSize];
    char logName[kPathSize];
    if (!format_name(newName, "%s.new", logger->absolutePath) ||
        !format_name(logName, logger->namePattern, logger->absolutePath))
        return WK_EXTERNAL;

    // A rotation that stopped after the switch to the ".new" file (a backup
    // could not be moved, or the final rename failed) goes on where it
    // stopped, whatever the size: left as it is, the records would pile up in
    // the ".new" file, whose own name would then block every later rotation.
    if (logger->pendingStep == WK_ERROR_LOGGER_IDLE) {
        struct stat st;
        if (fstat(fileno(logger->file), &st) != 0)
            return WK_DISK_FILE_ERROR;
        if (st.st_size < logger->maxSize)
            return WK_OK;
        if (file_exists(newName))
            return WK_EXTERNAL;
        // O_EXCL: a ".new" file that someone creates at this very moment is never taken over.
        FILE *newFile = open_log_file(newName, true);
        if (!newFile)
            return errno == EEXIST ? WK_EXTERNAL : WK_DISK_FILE_ERROR;
        fclose(logger->file);
        logger->file = newFile;
        logger->pendingStep = logger->numBackups;

        RotatingGuard rotating(logger);
        wk_log_banner();
    }

    // The current log becomes backup F, backup F becomes F + 1, ..., and backup
    // F + N - 1 is deleted. Each step can be run again after a failure.
    const int n = logger->numBackups;
    const int first = logger->firstBackupNumber;
    for (int i = logger->pendingStep; i >= 0; --i) {
        logger->pendingStep = i;
        char from[kPathSize];
        bool formatted = i == 0 ? format_name(from, logger->namePattern, logger->absolutePath)
                                : format_backup(from, logger, first + i - 1);
        if (!formatted)
            return WK_EXTERNAL;
        if (!file_exists(from))
            continue;
        if (i == n) {
            if (unlink(from) != 0)
                return WK_DISK_FILE_ERROR;
            continue;
        }
        char to[kPathSize];
        if (!format_backup(to, logger, first + i))
            return WK_EXTERNAL;
        if (rename(from, to) != 0)
            return WK_DISK_FILE_ERROR;
    }
    logger->pendingStep = WK_ERROR_LOGGER_RENAME_PENDING;

    // The open ".new" file is renamed in place: it stays the current file
    // whether or not the rename succeeds, so no record is ever dropped.
    if (rename(newName, logName) != 0)
        return WK_DISK_FILE_ERROR;
    logger->pendingStep = WK_ERROR_LOGGER_IDLE;
    return WK_OK;
}

int wk_error_logger_free(void **userData)
{
    if (!userData) {
        WK_LOG_ERROR_AT("wk_error_logger_free: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    auto *logger = static_cast<WkErrorLogger *>(*userData);
    if (!logger)
        return WK_OK;
    WkLogHook *installed = wk_log_get_hook();
    if (installed && installed->userData == logger)
        wk_log_set_hook(nullptr);
    *userData = nullptr;
    free_logger(logger);
    return WK_OK;
}
