// The rotating log file: a log hook that writes every line as a dated record
// to <base>.log in the working directory (or at an absolute base path) and,
// once the file has reached its maximum size, moves it to the numbered backups
// <base>.1.log ... <base>.N.log, dropping the oldest.
//
// Configured from the environment:
//   WK_BASE_LOGFILE_NAME       base name (default: the caller's default base name)
//   WK_LOGFILE_NAME_PATTERN    log file name, one %s for the base (default "%s.log")
//   WK_LOGFILE_BACKUP_PATTERN  backup name, one %s for the base and one %d for the
//                              number, in either order; the %d may carry a '0' or
//                              '-' flag and a width of up to two digits
//                              (default "%s.%d.log")
//   WK_NUM_BACKUP_LOGS         1..999 (default 5)
//   WK_FIRST_BACKUP_NUMBER     0 or more (default 1)
//   WK_MAX_LOGFILE_SIZE        bytes, at least 10240 (default 64512)
// A value out of range or a pattern with any other conversion is reported on
// standard output and replaced by the default.
//
// Rotation protocol: the new file is first created as <base>.new (never over an
// existing one), receives the start banner, the backups are shifted, and the
// ".new" file is renamed to the log file name while it stays open, so records
// are never written to a closed file. When a step fails the records go on into
// the ".new" file and the next record takes the rotation up at that step. A ".new" file left over from an earlier
// run is deleted at start; one that appears later (created by someone else)
// blocks rotation until it is removed, and the log then carries one
// "ERROR: Log rotation failed" line per failure streak.
//
// Windows denied writing to the log file by other processes; Linux has no such
// sharing mode, so the file is simply opened for appending. The log file and
// every ".new" file are created with mode 0600 (readable by their owner only),
// and the backups keep it, since rotation only renames; a log file of an
// older run with wider permissions is narrowed to its owner's when opened.
#pragma once

#include "wk_log.h"
#include "wk_mutex.h"

#include <cstdio>

struct wk_time;

// Size of the base name, the patterns and every file name built from them.
enum { WK_ERROR_LOGGER_PATH_SIZE = 260 };

// Where an unfinished rotation stands (WkErrorLogger::pendingStep): idle, the
// final rename of the ".new" file still to do, or (0..N) the next backup to move.
enum { WK_ERROR_LOGGER_IDLE = -2, WK_ERROR_LOGGER_RENAME_PENDING = -1 };

struct WkErrorLogger {
    FILE *file = nullptr;           // the open log file, or null
    char *absolutePath = nullptr;   // absolute base path; null: the file never rotates
    wk_mutex mutex;                 // recursive; held while rotating and writing
    bool rotationFailed = false;    // a failed rotation has been reported
    bool rotating = false;          // a rotation is running (on the thread holding the mutex)
    int pendingStep = WK_ERROR_LOGGER_IDLE; // an unfinished rotation, taken up by the next one
    bool backupNumberFirst = false; // the backup pattern has its %d before its %s
    char baseName[WK_ERROR_LOGGER_PATH_SIZE] = {};
    char namePattern[WK_ERROR_LOGGER_PATH_SIZE] = {};
    char backupPattern[WK_ERROR_LOGGER_PATH_SIZE] = {};
    int numBackups = 5;
    int firstBackupNumber = 1;
    int maxSize = 64512;
};

// Creates the rotating log file and fills the hook with (logger,
// wk_error_logger_write, null, null, null, null); the hook is left untouched on
// failure. Returns 0; 1 for a null hook, a null or empty default base name with
// no WK_BASE_LOGFILE_NAME, a name that does not fit in 260 characters, or an
// environment value too long for its buffer; 2 out of memory; 3 when the file
// cannot be opened; 24 when there is no base name at all.
int wk_error_logger_init(WkLogHook *hook, const char *defaultBaseName);

// The hook's write function: one record "MM/DD/YYYY hh:mm:ss.mmm: line" in
// local time, flushed at once, after a rotation test. Returns 0 when written,
// 3 when the record could not be written (the caller then has the line), 1 for
// a null logger.
int wk_error_logger_write(void *userData, const wk_time *time, const char *line);

// One rotation test and, when the file has reached the maximum size, the
// rotation. 0 when not due or done; 1 null logger or no absolute path; 3 a file
// operation failed; 4 a name did not fit or a ".new" file is in the way.
int wk_error_logger_rotate(WkErrorLogger *logger);

// Closes the file and frees the logger; the slot (the hook's user-data slot)
// is set to null. If the logger is still the installed hook, the hook is
// removed first. Returns 1 for a null slot, else 0 (also for an empty slot).
int wk_error_logger_free(void **userData);
