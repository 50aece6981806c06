/*
 * Implements the helpers the exchange code shares: catalogue messages and the CExchangeError
 * thrown through ExFail, whole-file reads capped at a byte limit, writes that replace the target
 * only once a temporary file is complete, and the strict text forms of dates, times of day and
 * date-times. The parsers check fixed positions and digit counts before building any value.
 * ExParseDateTime reuses ExParseDate for its first ten characters. Names compare through
 * wk_utf8_compare_nocase, and ExNameLess adds a byte tiebreak.
 */
#include "ExText.h"

#include "wk_log.h"
#include "wk_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ExMsg(int id, const std::vector<WkGuiArg> &args)
{
    // Texts that quote names and file paths may be long.
    return wk_gui_format(id, args, 1, -1, 8192);
}

// Every refusal in this file ends here, so callers only need to catch CExchangeError.
void ExFail(int id, const std::vector<WkGuiArg> &args) { throw CExchangeError(ExMsg(id, args)); }

std::string ExFileName(const std::string &path)
{
    // The "-" of standard input or output is kept as it is rather than taken for a path.
    if (path == "-")
        return "-";
    size_t slash = path.find_last_of('/');
    // For example, "/tmp/a.json" gives "a.json"; a path ending in '/' gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string SystemError(int error)
{
    char text[200];
    wk_format_system_error(error, text);
    return text;
}

[[noreturn]] void Unreadable(const std::string &path, int error)
{
    wk_log_message(WK_LOG_WARNING, "Cannot read %s: errno %d", path.c_str(), error);
    ExFail(WK_MSG_EX_FILE_UNREADABLE,
           {wk_arg_string("file", path.c_str()), wk_arg_string("reason", SystemError(error).c_str())});
}

[[noreturn]] void TooLarge(const std::string &path, size_t limit)
{
    ExFail(WK_MSG_EX_FILE_TOO_LARGE,
           {wk_arg_string("file", path.c_str()), wk_arg_int("limit", static_cast<int>(limit / (1024 * 1024)))});
}

// Reads what the descriptor holds, refusing more than limit bytes.
std::string ReadAll(int fd, const std::string &path, size_t limit)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // An interrupted read is retried, not reported.
            if (errno == EINTR)
                continue;
            Unreadable(path, errno);
        }
        if (n == 0)
            return text;
        // The check comes before the append, so the text never grows past the limit; exactly limit
        // bytes is still accepted.
        if (text.size() + static_cast<size_t>(n) > limit)
            TooLarge(path, limit);
        text.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

std::string ExReadFile(const std::string &path, size_t limit)
{
    if (path == "-")
        return ReadAll(STDIN_FILENO, path, limit);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Unreadable(path, errno);
    // Closes the descriptor on every exit, including the throws of Unreadable and TooLarge, which
    // unwind through it.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0)
        Unreadable(path, errno);
    // A directory is refused as EISDIR rather than read.
    if (S_ISDIR(info.st_mode))
        Unreadable(path, EISDIR);
    // A regular file says its size before anything is read.
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > limit)
        TooLarge(path, limit);
    // For pipes and other non-regular files the size is unknown, so the running check in ReadAll
    // is the only limit.
    return ReadAll(fd, path, limit);
}

void ExWriteFile(const std::string &path, const std::string &text)
{
    // Logs and throws; it never returns to the caller.
    auto fail = [&](int error) {
        wk_log_message(WK_LOG_WARNING, "Cannot write %s: errno %d", path.c_str(), error);
        ExFail(WK_MSG_EX_FILE_UNWRITABLE,
               {wk_arg_string("file", path.c_str()), wk_arg_string("reason", SystemError(error).c_str())});
    };
    auto writeAll = [&](int fd) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Returns the error instead of throwing, so the caller can still remove the
                // temporary file.
                return errno;
            }
            done += static_cast<size_t>(n);
        }
        return 0;
    };
    if (path == "-") {
        if (int error = writeAll(STDOUT_FILENO))
            fail(error);
        return;
    }
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // The temporary file sits in the target's folder so that the rename stays within one file
    // system: "out.json" gives "./.tarnwick-XXXXXX", and "/a/b.json" gives "/a/.tarnwick-XXXXXX".
    std::string temporary = (slash == std::string::npos ? std::string("./") : folder) + ".tarnwick-XXXXXX";
    // mkstemp replaces the X's in place, which is why it needs the string's writable buffer.
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        fail(errno);
    int error = writeAll(fd);
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (!error && fsync(fd) != 0)
        error = errno;
    // The file gets the permissions a new file of this user gets.
    mode_t mask = umask(0);
    // umask can only be read by setting it, so the old mask is put straight back.
    umask(mask);
    if (!error && fchmod(fd, 0666 & ~mask) != 0)
        error = errno;
    // A close error counts only when no earlier step failed, so the first error is the one
    // reported.
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    // On any failure the temporary file is removed and the target is left untouched.
    if (error) {
        unlink(temporary.c_str());
        fail(error);
    }
}

// ---- dates and times -----------------------------------------------------------------------------

bool ExIsCalendarDay(int year, int month, int day)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // For example, 29 February 2024 passes as 28 + 1.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

// Exactly n digits at text[at..]; -1 otherwise.
int Digits(const std::string &text, size_t at, size_t n)
{
    if (at + n > text.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

ExDateCheck ExParseDate(const std::string &text, CWKDate *date)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return ExDateCheck::NotADate;
    int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || !ExIsCalendarDay(year, month, day))
        return ExDateCheck::NotADate;
    // "1990-12-31" is a real day but is OutOfRange. Four digits already keep the year at 9999 or
    // below.
    if (year <= 1990)
        return ExDateCheck::OutOfRange;
    *date = CWKDate(year, month, day);
    return ExDateCheck::Ok;
}

CWKDate ExDateAt(const std::string &path, const std::string &text)
{
    CWKDate date;
    switch (ExParseDate(text, &date)) {
    case ExDateCheck::Ok: return date;
    case ExDateCheck::OutOfRange:
        ExFail(WK_MSG_EX_DATE_OUT_OF_RANGE, {wk_arg_string("path", path.c_str()), wk_arg_string("value", text.c_str())});
    // ExFail never returns, so nothing falls through; the default covers NotADate.
    default:
        ExFail(WK_MSG_EX_BAD_DATE, {wk_arg_string("path", path.c_str()), wk_arg_string("value", text.c_str())});
    }
}

int ExParseMinuteOfDay(const std::string &text)
{
    if (text.size() != 5 || text[2] != ':')
        return -1;
    int hour = Digits(text, 0, 2), minute = Digits(text, 3, 2);
    if (hour < 0 || minute < 0 || hour > 23 || minute > 59)
        return -1;
    // For example, "07:30" gives 7 * 60 + 30 = 450.
    return hour * 60 + minute;
}

std::string ExMinuteText(int hour, int minute)
{
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

bool ExParseDateTime(const std::string &text, wk_time *time)
{
    // 19 characters without milliseconds, 23 with ".mmm".
    if (text.size() != 19 && text.size() != 23)
        return false;
    if (text[10] != 'T' && text[10] != ' ')
        return false;
    CWKDate date;
    if (ExParseDate(text.substr(0, 10), &date) != ExDateCheck::Ok)
        return false;
    if (text[13] != ':' || text[16] != ':')
        return false;
    int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    int millisecond = 0;
    if (text.size() == 23) {
        if (text[19] != '.')
            return false;
        // Non-digits give -1 here, which the range check below rejects.
        millisecond = Digits(text, 20, 3);
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0)
        return false;
    wk_time parsed{};
    // wk_time_init_full has the last word; *time is written only when it accepts the values.
    if (wk_time_init_full(&parsed, date.GetYear(), date.GetMonth(), date.GetDay(), hour, minute, second,
                          millisecond) != 0)
        return false;
    *time = parsed;
    return true;
}

std::string ExDateTimeText(const wk_time &time)
{
    char text[40];
    // Zero milliseconds are left out, so a parsed ".000" comes back without them.
    if (time.millisecond)
        snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", time.year, time.month, time.day, time.hour,
                 time.minute, time.second, time.millisecond);
    else
        snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                 time.minute, time.second);
    return text;
}

bool ExSameName(const std::string &a, const std::string &b) { return wk_utf8_compare_nocase(a, b) == 0; }

bool ExNameLess(const std::string &a, const std::string &b)
{
    int order = wk_utf8_compare_nocase(a, b);
    // Case-insensitive order; equal names are broken by bytes, so "A" sorts before "a" and the two
    // stay distinct.
    return order != 0 ? order < 0 : a < b;
}

size_t ExCharacterCount(const std::string &text)
{
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}
