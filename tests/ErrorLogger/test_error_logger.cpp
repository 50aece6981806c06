/*
 * Tests the rotating file logger that is installed as the log hook. They cover its creation from
 * environment variables and a default base name, records stamped with local time, rotation at a
 * size threshold into numbered backups, recovery from a blocked or half-done rotation,
 * permissions, concurrent writers, and teardown while threads still log. Each test runs in a fresh
 * temporary working directory with every logger variable unset. The fixture's start() creates the
 * logger and installs its hook only on success; stop() hands the hook back and frees the logger.
 * The helpers record_text and numbered_record check a line's prefix and recover record counters,
 * so the tests can prove that no record was lost or written twice across files.
 */
#include "wk_error_logger.h"
#include "wk_log.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every variable the logger reads. SetUp clears each one, so settings from the host cannot leak
// in, and the guards restore them afterwards.
const char *const kLoggerVariables[] = {"WK_BASE_LOGFILE_NAME",      "WK_LOGFILE_NAME_PATTERN",
                                        "WK_LOGFILE_BACKUP_PATTERN", "WK_NUM_BACKUP_LOGS",
                                        "WK_FIRST_BACKUP_NUMBER",    "WK_MAX_LOGFILE_SIZE"};

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value is copied before set() runs, because the pointer that getenv returns may not
    // stay valid after setenv.
    ScopedEnv(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = getenv(name))
            m_old = old;
        set(value);
    }
    // Puts back the saved value, or unsets the variable when it had none.
    ~ScopedEnv() { set(m_old ? m_old->c_str() : nullptr); }
    // Not copyable, so that the restore happens exactly once.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    void set(const char *value)
    {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Reads the whole file in binary mode. A missing file reads as an empty string, which the rotation
// test relies on when comparing backup contents.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// getline drops only the '\n'. A '\r' would stay at the end of the line, because the file is
// opened in binary mode.
std::vector<std::string> read_lines(const fs::path &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Counts lines equal to text in full, not lines that merely contain it.
int count_lines(const fs::path &path, const std::string &text)
{
    int n = 0;
    for (const std::string &line : read_lines(path))
        n += line == text;
    return n;
}

const std::string kBannerStart = "INFO   : Log started, Build number: 4.7.0.75, 9/3/2010";

// True when text has at least from + count characters and each of them is in allowed.
// find_first_not_of returns either npos or the first bad index, and both are compared against the
// end of the range.
bool all_of(const std::string &text, size_t from, size_t count, const char *allowed)
{
    return text.size() >= from + count &&
           text.find_first_not_of(allowed, from) >= from + count;
}

// The text after "MM/DD/YYYY hh:mm:ss.mmm: <thread> " of a record, or empty
// when the line does not have that shape.
std::string record_text(const std::string &line)
{
    // The prefix is 34 characters: a date at 0–9, a space, the time at 11–22, a colon and a space,
    // eight thread digits at 25–32, and a space at 33.
    static const char kDigits[] = "0123456789";
    const std::string separators = "// ::.:  ";
    const size_t separatorAt[] = {2, 5, 10, 13, 16, 19, 23, 24, 33};
    const size_t digitsAt[][2] = {{0, 2}, {3, 2}, {6, 4}, {11, 2}, {14, 2}, {17, 2}, {20, 3}};
    // A shorter line cannot hold the prefix and its separator.
    if (line.size() < 34)
        return {};
    for (size_t i = 0; i < separators.size(); ++i)
        if (line[separatorAt[i]] != separators[i])
            return {};
    for (const auto &run : digitsAt)
        if (!all_of(line, run[0], run[1], kDigits))
            return {};
    // The thread field must be exactly eight lowercase hex digits.
    if (!all_of(line, 25, 8, "0123456789abcdef"))
        return {};
    return line.substr(34);
}

// The number of "INFO   : <label> <number> <rest>", or -1 when the text
// does not start that way; *rest receives the part after the number.
int numbered_record(const std::string &text, const std::string &label, std::string *rest)
{
    // For example, "INFO   : record 000042 ppp" with label record gives 42 and sets *rest to
    // "ppp". stoi reads the zero-padded digits as decimal.
    const std::string start = "INFO   : " + label + " ";
    if (text.rfind(start, 0) != 0)
        return -1;
    const size_t end = text.find_first_not_of("0123456789", start.size());
    // The line is refused when there are no digits, when the digits run to the end of the text, or
    // when the digits are not followed by a space. *rest is left untouched in these cases.
    if (end == start.size() || end == std::string::npos || text[end] != ' ')
        return -1;
    *rest = text.substr(end + 1);
    return std::stoi(text.substr(start.size(), end - start.size()));
}

// The clock the logger reads. (time() may run up to a tick behind it and so
// name the previous second.)
time_t realtime_seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// A temporary working directory with every logger variable unset, and a
// logger that the test starts and installs as the log hook.
class ErrorLoggerTest : public testing::Test {
protected:
    // Changes into a new temporary directory, so that relative log names such as the default base
    // land there and are removed with it.
    void SetUp() override
    {
        m_oldCwd = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "wk_errorlogger_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::current_path(m_dir);
        // Each guard unsets its variable now and restores the host's value when the fixture is
        // destroyed. This also undoes the values that env() sets during a test.
        for (const char *name : kLoggerVariables)
            m_env.emplace_back(std::make_unique<ScopedEnv>(name, nullptr));
    }

    // stop() runs first, so the logger is freed before its directory is removed.
    void TearDown() override
    {
        stop();
        fs::current_path(m_oldCwd);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // Sets the variable without a guard of its own. Only the logger variables are set this way,
    // and the guards from SetUp restore them.
    void env(const char *name, const char *value) { setenv(name, value, 1); }

    // Creates the logger and, when that worked, installs it as the hook.
    int start(const char *defaultBase = "Tarnwick")
    {
        // The hook is installed only on WK_OK. A failed start then leaves the hook chain alone,
        // and stop() restores nothing.
        int st = wk_error_logger_init(&m_hook, defaultBase);
        if (st == WK_OK) {
            m_previous = wk_log_get_hook();
            wk_log_set_hook(&m_hook);
            m_installed = true;
        }
        return st;
    }

    void stop()
    {
        // Handed back without the banner that removing the hook would print.
        if (m_installed)
            wk_log_exchange_hook(m_previous);
        m_installed = false;
        // Free accepts a null userData, as CreationFailures checks, so stop() is harmless after a
        // failed start.
        wk_error_logger_free(&m_hook.userData);
    }

    // userData carries the logger that init created. It is null when creation failed.
    WkErrorLogger *logger() const { return static_cast<WkErrorLogger *>(m_hook.userData); }

    // Each line is the 34-character prefix followed by "INFO   : record", a six-digit counter and
    // 60 'p's, which is 117 characters before its line end. The counter lets the tests recover the
    // order of the records.
    static void record(int i) { wk_log_message(WK_LOG_INFO, "record %06d %s", i, std::string(60, 'p').c_str()); }

    fs::path m_dir;
    fs::path m_oldCwd;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    WkLogHook m_hook{};
    // The hook that was active before start(). stop() gives the log back to it.
    WkLogHook *m_previous = nullptr;
    // Whether stop() must hand the hook back.
    bool m_installed = false;
};

} // namespace

TEST_F(ErrorLoggerTest, RecordsCarryLocalDateAndTimeAndStartWithTheBanner)
{
    time_t before = 0;
    time_t after = 0;
    {
        // A fixed zone five hours behind UTC, without any time-zone data.
        ScopedEnv tz("TZ", "EST5");
        // tzset makes the C library reread TZ, so that the logger's local time uses EST5.
        tzset();
        ASSERT_EQ(start(), WK_OK);
        before = realtime_seconds();
        wk_log_message(WK_LOG_WARNING, "hello %s", "file");
        after = realtime_seconds();
        stop();
    }
    // The guard has restored TZ by now, and tzset applies the restored value to the rest of the
    // run.
    tzset();

    auto lines = read_lines("Tarnwick.log");
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(record_text(lines[0]), kBannerStart) << lines[0];
    EXPECT_EQ(record_text(lines[1]).rfind("INFO   : Running in ", 0), 0u) << lines[1];
    const std::string &last = lines.back();
    ASSERT_EQ(record_text(last), "WARNING: hello file") << last;
    bool matched = false;
    // The record's second may be any second read between before and after, so each one is tried.
    // Subtracting five hours and formatting with gmtime gives EST5 local time without any zone
    // data. The milliseconds are not compared.
    for (time_t t = before; t <= after && !matched; ++t) {
        time_t local = t - 5 * 3600;
        struct tm fields;
        gmtime_r(&local, &fields);
        char expected[32];
        strftime(expected, sizeof expected, "%m/%d/%Y %H:%M:%S.", &fields);
        matched = last.rfind(expected, 0) == 0;
    }
    EXPECT_TRUE(matched) << last;
}

TEST_F(ErrorLoggerTest, RotatesAtThresholdKeepingNumberedBackups)
{
    // With a threshold of 10240 and 2 backups, three rotations leave the second and third files as
    // backups and drop the first.
    env("WK_MAX_LOGFILE_SIZE", "10240");
    env("WK_NUM_BACKUP_LOGS", "2");
    ASSERT_EQ(start(), WK_OK);

    int rotations = 0;
    int i = 0;
    // Entry k is the first record written to file k. Entry 0 stands for the first file, which is
    // opened before any record and is never compared.
    std::vector<int> firstRecordOfFile = {-1};
    while (rotations < 3) {
        // Stops the loop if the logger never rotates.
        ASSERT_LT(i, 2000);
        auto sizeBefore = fs::file_size("Tarnwick.log");
        std::string backupBefore = fs::exists("Tarnwick.1.log") ? read_file("Tarnwick.1.log") : "";
        std::string current = read_file("Tarnwick.log");
        record(i);
        // A rotation is detected by a change in backup 1's content, since the current file's size
        // alone drops for other reasons too.
        bool rotated = read_file("Tarnwick.1.log") != backupBefore;
        // The rotation happens exactly at the first record after the file reached the maximum.
        EXPECT_EQ(rotated, sizeBefore >= 10240) << "record " << i << " size " << sizeBefore;
        if (rotated) {
            ++rotations;
            EXPECT_EQ(read_file("Tarnwick.1.log"), current) << "the old log becomes backup 1 unchanged";
            auto lines = read_lines("Tarnwick.log");
            ASSERT_GT(lines.size(), 3u);
            EXPECT_EQ(record_text(lines[0]), kBannerStart);
            EXPECT_EQ(record_text(lines[1]).rfind("INFO   : Running in ", 0), 0u) << lines[1];
            // The record that triggered the rotation is written to the new file after the banner,
            // not to the old file.
            EXPECT_EQ(record_text(lines.back()), "INFO   : record " + std::string(6 - std::to_string(i).size(), '0') +
                                                     std::to_string(i) + " " + std::string(60, 'p'));
            firstRecordOfFile.push_back(i);
        }
        ++i;
    }
    // Three rotations with two backups never create backup 3, and the temporary .new file is gone
    // once each rotation completes.
    EXPECT_TRUE(fs::exists("Tarnwick.2.log"));
    EXPECT_FALSE(fs::exists("Tarnwick.3.log"));
    EXPECT_FALSE(fs::exists("Tarnwick.new"));

    // Backup 2 holds the records of the second file, backup 1 those of the third;
    // the first file is gone.
    auto records_in = [](const char *name) {
        std::vector<int> numbers;
        for (const std::string &line : read_lines(name)) {
            std::string rest;
            const int number = numbered_record(record_text(line), "record", &rest);
            if (number >= 0 && !rest.empty() && rest.find_first_not_of('p') == std::string::npos)
                numbers.push_back(number);
        }
        return numbers;
    };
    auto oldest = records_in("Tarnwick.2.log");
    auto newer = records_in("Tarnwick.1.log");
    ASSERT_FALSE(oldest.empty());
    ASSERT_FALSE(newer.empty());
    EXPECT_EQ(oldest.front(), firstRecordOfFile[1]);
    EXPECT_EQ(newer.front(), firstRecordOfFile[2]);
    // No record falls between the files: backup 2 ends one record before backup 1 begins.
    EXPECT_EQ(oldest.back() + 1, newer.front());
    // The current file holds only the record that caused the third rotation.
    EXPECT_EQ(records_in("Tarnwick.log"), std::vector<int>{firstRecordOfFile[3]});
}

TEST_F(ErrorLoggerTest, RotatesOnlyOnceTheSizeHasReachedTheMaximum)
{
    env("WK_MAX_LOGFILE_SIZE", "10240");
    // 10239 is one byte under the threshold and does not rotate; 10240 does. The check is
    // therefore size >= maximum, tested before the record is written.
    for (uintmax_t size : {10239u, 10240u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(start(), WK_OK);
        // Bring the file to the exact size from outside; the logger appends.
        std::ofstream("Tarnwick.log", std::ios::app) << std::string(size - fs::file_size("Tarnwick.log"), 'z');
        ASSERT_EQ(fs::file_size("Tarnwick.log"), size);
        record(1);
        EXPECT_EQ(fs::exists("Tarnwick.1.log"), size >= 10240);
        stop();
        // Clears both files, so the second size starts from a fresh log.
        for (const char *name : {"Tarnwick.log", "Tarnwick.1.log"})
            fs::remove(name);
    }
}

TEST_F(ErrorLoggerTest, LeftoverNewFileIsDeletedAtStart)
{
    // A .new file is present before the logger starts. Start deletes it, so it must not be in use
    // at that point.
    std::ofstream("Tarnwick.new") << "left from a crash";
    ASSERT_EQ(start(), WK_OK);
    EXPECT_FALSE(fs::exists("Tarnwick.new"));
    EXPECT_NE(logger()->absolutePath, nullptr);
}

TEST_F(ErrorLoggerTest, ForeignNewFileBlocksRotationAndIsReportedOncePerStreak)
{
    env("WK_MAX_LOGFILE_SIZE", "10240");
    ASSERT_EQ(start(), WK_OK);
    // A .new file that the logger did not create blocks every rotation and must be left untouched.
    std::ofstream("Tarnwick.new") << "not ours";
    int i = 0;
    // Writes until 5000 bytes past the threshold, so that many records each attempt a rotation and
    // fail.
    for (; fs::file_size("Tarnwick.log") < 10240 + 5000; ++i)
        record(i);
    const std::string failed = "ERROR: Log rotation failed";
    // Only one failure line appears for the whole run of failed attempts.
    EXPECT_EQ(count_lines("Tarnwick.log", failed), 1);
    EXPECT_FALSE(fs::exists("Tarnwick.1.log"));
    EXPECT_EQ(read_file("Tarnwick.new"), "not ours");
    // Every record went on into the current file.
    std::string log = read_file("Tarnwick.log");
    EXPECT_NE(log.find("record 000000 "), std::string::npos);
    EXPECT_NE(log.find("record " + std::string(6 - std::to_string(i - 1).size(), '0') + std::to_string(i - 1)),
              std::string::npos);

    // Once it is gone the next record rotates.
    fs::remove("Tarnwick.new");
    // The rotation now succeeds, so the file that held the failure line becomes backup 1, and the
    // new file starts with the banner.
    record(i++);
    EXPECT_TRUE(fs::exists("Tarnwick.1.log"));
    EXPECT_EQ(count_lines("Tarnwick.1.log", failed), 1);
    EXPECT_EQ(record_text(read_lines("Tarnwick.log")[0]), kBannerStart);

    // A new streak is reported again, once.
    std::ofstream("Tarnwick.new") << "again";
    // After a successful rotation the failure report is armed again, and the new run of failures
    // is reported once.
    while (fs::file_size("Tarnwick.log") < 10240 + 5000)
        record(i++);
    EXPECT_EQ(count_lines("Tarnwick.log", failed), 1);
}

// A backup that cannot be removed stops the rotation after the switch to the
// ".new" file; once it is out of the way the next record finishes the same
// rotation, and no record is lost or left behind in the ".new" file.
TEST_F(ErrorLoggerTest, InterruptedRotationIsFinishedByTheNextRecord)
{
    env("WK_MAX_LOGFILE_SIZE", "10240");
    env("WK_NUM_BACKUP_LOGS", "1");
    // A non-empty directory with backup 1's name cannot be removed as a file. Each rotation
    // therefore stops after the switch to .new.
    fs::create_directories("Tarnwick.1.log/in_the_way");
    ASSERT_EQ(start(), WK_OK);
    int i = 0;
    while (fs::file_size("Tarnwick.log") < 10240)
        record(i++);
    const std::string full = read_file("Tarnwick.log");
    // From this record on, lines go to .new instead of the full log.
    const int firstAfterFailure = i;
    for (int k = 0; k < 20; ++k)
        record(i++);
    ASSERT_TRUE(fs::exists("Tarnwick.new"));
    // The full log is unchanged, so the 20 records in between went into .new.
    EXPECT_EQ(read_file("Tarnwick.log"), full);

    fs::remove_all("Tarnwick.1.log");
    const int last = i;
    record(i++);
    EXPECT_FALSE(fs::exists("Tarnwick.new"));
    // With the obstacle gone, the next record completes the rotation, and backup 1 is the full
    // file byte for byte.
    EXPECT_EQ(read_file("Tarnwick.1.log"), full);
    auto lines = read_lines("Tarnwick.log");
    ASSERT_GT(lines.size(), 22u);
    EXPECT_EQ(record_text(lines[0]), kBannerStart);
    // The single failure line was written after the switch and travels into the new file.
    EXPECT_EQ(count_lines("Tarnwick.log", "ERROR: Log rotation failed"), 1);
    std::vector<int> numbers;
    for (const std::string &line : lines) {
        std::string rest;
        const int number = numbered_record(record_text(line), "record", &rest);
        if (number >= 0)
            numbers.push_back(number);
    }
    // The 20 records held in .new plus the record written now are first to last: 21 numbers.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(last - firstAfterFailure + 1));
    EXPECT_EQ(numbers.front(), firstAfterFailure);
    EXPECT_EQ(numbers.back(), last);
}

TEST_F(ErrorLoggerTest, NumericSettingsAndTheirFallbacks)
{
    struct Case {
        const char *name;
        const char *value;
        int numBackups;
        int firstBackupNumber;
        int maxSize;
        const char *printed; // standard output, or "" for none
    };
    // The unnamed row checks the defaults: 5 backups, first number 1, 64512 bytes. Each refused
    // value is reported on standard output and replaced by its default. 99999999999 does not fit
    // an int and is reported as not decimal.
    const Case cases[] = {
        {nullptr, nullptr, 5, 1, 64512, ""},
        {"WK_NUM_BACKUP_LOGS", "0", 5, 1, 64512,
         "WK_NUM_BACKUP_LOGS (0) must be between 1 and 999, resetting to default 5\n"},
        {"WK_NUM_BACKUP_LOGS", "1000", 5, 1, 64512,
         "WK_NUM_BACKUP_LOGS (1000) must be between 1 and 999, resetting to default 5\n"},
        {"WK_NUM_BACKUP_LOGS", "999", 999, 1, 64512, ""},
        {"WK_NUM_BACKUP_LOGS", "1", 1, 1, 64512, ""},
        {"WK_NUM_BACKUP_LOGS", "3x", 5, 1, 64512,
         "WK_NUM_BACKUP_LOGS (3x) is not a decimal number, resetting to default 5\n"},
        {"WK_FIRST_BACKUP_NUMBER", "-1", 5, 1, 64512,
         "WK_FIRST_BACKUP_NUMBER (-1) must be non-negative, resetting to default 1\n"},
        {"WK_FIRST_BACKUP_NUMBER", "0", 5, 0, 64512, ""},
        {"WK_FIRST_BACKUP_NUMBER", "2147483647", 5, 1, 64512,
         "WK_FIRST_BACKUP_NUMBER (2147483647) must be at most 2147483642, resetting to default 1\n"},
        {"WK_MAX_LOGFILE_SIZE", "10239", 5, 1, 64512,
         "WK_MAX_LOGFILE_SIZE (10239) must be >= 10240, resetting to default 64512\n"},
        {"WK_MAX_LOGFILE_SIZE", "10240", 5, 1, 10240, ""},
        {"WK_MAX_LOGFILE_SIZE", "99999999999", 5, 1, 64512,
         "WK_MAX_LOGFILE_SIZE (99999999999) is not a decimal number, resetting to default 64512\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "defaults");
        // The optional guard restores the variable at the end of each iteration, so the cases do
        // not affect one another.
        std::optional<ScopedEnv> setting;
        if (c.name)
            setting.emplace(c.name, c.value);
        // Only the output printed by init is captured.
        testing::internal::CaptureStdout();
        int st = wk_error_logger_init(&m_hook, "Tarnwick");
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(st, WK_OK);
        EXPECT_EQ(logger()->numBackups, c.numBackups);
        EXPECT_EQ(logger()->firstBackupNumber, c.firstBackupNumber);
        EXPECT_EQ(logger()->maxSize, c.maxSize);
        EXPECT_EQ(printed, c.printed);
        stop();
    }

    // A value too long for its 20-byte buffer fails the creation.
    ScopedEnv tooLong("WK_MAX_LOGFILE_SIZE", "123456789012345678901");
    WkLogCapture log;
    EXPECT_EQ(wk_error_logger_init(&m_hook, "Tarnwick"), WK_BAD_PARAMETER);
    // The failed creation leaves userData null.
    EXPECT_EQ(m_hook.userData, nullptr);
    EXPECT_TRUE(log.contains("wk_getenv(WK_MAX_LOGFILE_SIZE) destination buffer must be at least 22 bytes"))
        << log.dump();
}

TEST_F(ErrorLoggerTest, UnsafePatternsFallBackToTheDefaults)
{
    struct Case {
        const char *variable;
        const char *pattern;
        bool accepted;
    };
    // Both patterns accept a literal %%. The name pattern must hold exactly one %s. The backup
    // pattern needs one %s and one %d in either order; %03d and %02d pass, while %100d, %*d, %ld,
    // %x, %n, width on %s, and a second %d or trailing % are refused.
    const Case cases[] = {
        {"WK_LOGFILE_NAME_PATTERN", "%s.txt", true},
        {"WK_LOGFILE_NAME_PATTERN", "100%%-%s", true},
        {"WK_LOGFILE_NAME_PATTERN", "%s%n", false},
        {"WK_LOGFILE_NAME_PATTERN", "%s%s", false},
        {"WK_LOGFILE_NAME_PATTERN", "log.txt", false},
        {"WK_LOGFILE_NAME_PATTERN", "%5s.log", false},
        {"WK_LOGFILE_NAME_PATTERN", "%s.%d", false},
        {"WK_LOGFILE_NAME_PATTERN", "%s%", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s.%d.log", true},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s-%03d.old", true},
        {"WK_LOGFILE_BACKUP_PATTERN", "%d-%s", true},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s.%d.%d", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s.%x", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s.%ld", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s.%100d", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%s.%*d", false},
        {"WK_LOGFILE_BACKUP_PATTERN", "%n%s%d", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        ScopedEnv setting(c.variable, c.pattern);
        testing::internal::CaptureStdout();
        ASSERT_EQ(wk_error_logger_init(&m_hook, "Tarnwick"), WK_OK);
        std::string printed = testing::internal::GetCapturedStdout();
        bool name = std::string(c.variable) == "WK_LOGFILE_NAME_PATTERN";
        const char *used = name ? logger()->namePattern : logger()->backupPattern;
        const char *fallback = name ? "%s.log" : "%s.%d.log";
        if (c.accepted) {
            EXPECT_STREQ(used, c.pattern);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_STREQ(used, fallback);
            // The refusal message names the variable, the rejected pattern and the default used in
            // its place.
            EXPECT_EQ(printed, std::string(c.variable) + " (" + c.pattern + ") must contain one %s" +
                                   (name ? "" : " and one %d") + " and no other conversion, resetting to default " +
                                   fallback + "\n");
        }
        stop();
    }
}

TEST_F(ErrorLoggerTest, CustomPatternsNameTheFiles)
{
    env("WK_LOGFILE_NAME_PATTERN", "%s_current.txt");
    env("WK_LOGFILE_BACKUP_PATTERN", "%s-%02d.old");
    // Numbering starts at 0, so the first backup gets the number 00 through %02d.
    env("WK_FIRST_BACKUP_NUMBER", "0");
    env("WK_NUM_BACKUP_LOGS", "1");
    env("WK_MAX_LOGFILE_SIZE", "10240");
    ASSERT_EQ(start(), WK_OK);
    int i = 0;
    while (!fs::exists("Tarnwick-00.old") && i < 2000)
        record(i++);
    // With one backup the previous backup is dropped at the next rotation.
    std::string firstBackup = read_file("Tarnwick-00.old");
    // Waits for the second rotation, which shows up as a change in backup 00's content.
    while (read_file("Tarnwick-00.old") == firstBackup && i < 4000)
        record(i++);
    EXPECT_TRUE(fs::exists("Tarnwick_current.txt"));
    // With one backup, backup 01 never appears, and the default name is not used at all.
    EXPECT_FALSE(fs::exists("Tarnwick-01.old"));
    EXPECT_FALSE(fs::exists("Tarnwick.log"));
    EXPECT_LT(i, 4000);
}

TEST_F(ErrorLoggerTest, AbsoluteAndRelativeBaseNames)
{
    env("WK_MAX_LOGFILE_SIZE", "10240");
    fs::create_directories(m_dir / "abs");
    fs::create_directories(m_dir / "cwd" / "logs");
    fs::current_path(m_dir / "cwd");

    struct Case {
        std::string base;
        fs::path file;
        fs::path backup;
    };
    const Case cases[] = {
        {(m_dir / "abs" / "app").string(), m_dir / "abs" / "app.log", m_dir / "abs" / "app.1.log"},
        {"logs/app", m_dir / "cwd" / "logs" / "app.log", m_dir / "cwd" / "logs" / "app.1.log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        env("WK_BASE_LOGFILE_NAME", c.base.c_str());
        ASSERT_EQ(start("Tarnwick"), WK_OK);
        ASSERT_NE(logger()->absolutePath, nullptr);
        // absolutePath is the base made absolute, without the .log suffix. A relative base is
        // resolved against the working directory at start.
        EXPECT_EQ(fs::path(logger()->absolutePath), c.file.parent_path() / "app");
        EXPECT_TRUE(fs::exists(c.file));
        for (int i = 0; !fs::exists(c.backup) && i < 2000; ++i)
            record(i);
        EXPECT_TRUE(fs::exists(c.backup));
        stop();
    }
    // When the variable is set, neither the default base nor the bare name in the working
    // directory is used.
    EXPECT_FALSE(fs::exists(m_dir / "cwd" / "Tarnwick.log"));
    EXPECT_FALSE(fs::exists(m_dir / "cwd" / "app.log"));
}

TEST_F(ErrorLoggerTest, BaseTooLongForAnAbsolutePathNeverRotates)
{
    env("WK_MAX_LOGFILE_SIZE", "10240");
    // Short components, long path: the file opens, the absolute path (working
    // directory + '/' + base) is one character too long.
    const size_t length = 255 - m_dir.string().size();
    std::string base;
    // Directories of 50 characters keep every component short. The loop stops with 2 to 52
    // characters left for the final name.
    while (base.size() + 52 < length)
        base += std::string(50, 'd') + "/";
    fs::create_directories(base);
    base += std::string(length - base.size(), 'a');
    env("WK_BASE_LOGFILE_NAME", base.c_str());
    ASSERT_EQ(start(), WK_OK);
    // A null absolutePath means the logger cannot rotate. Records keep going to the one file, and
    // no failure line is written.
    EXPECT_EQ(logger()->absolutePath, nullptr);
    for (int i = 0; fs::file_size(base + ".log") < 12000; ++i)
        record(i);
    EXPECT_FALSE(fs::exists(base + ".1.log"));
    EXPECT_EQ(count_lines(base + ".log", "ERROR: Log rotation failed"), 0);
}

TEST_F(ErrorLoggerTest, CreationFailures)
{
    WkLogCapture log;
    EXPECT_EQ(wk_error_logger_init(nullptr, "Tarnwick"), WK_BAD_PARAMETER);
    // No base name at all.
    EXPECT_EQ(wk_error_logger_init(&m_hook, nullptr), WK_NOT_FOUND);
    // The log file name must fit in 260 characters ("<base>.log").
    std::string folders;
    // Four folders of 63 characters make 252. Adding "abc" gives 255, and ".log" brings it to 259,
    // which is accepted; "abcd" reaches 260 and is refused.
    for (int i = 0; i < 4; ++i)
        folders += std::string(62, 'd') + "/";
    fs::create_directories(folders);
    EXPECT_EQ(wk_error_logger_init(&m_hook, (folders + "abc").c_str()), WK_OK);
    EXPECT_TRUE(fs::exists(folders + "abc.log"));
    stop();
    EXPECT_EQ(wk_error_logger_init(&m_hook, (folders + "abcd").c_str()), WK_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("wk_error_logger_init: log file name longer than 259 characters"));
    // A folder that does not exist; the hook is left untouched.
    m_hook = WkLogHook{};
    EXPECT_EQ(wk_error_logger_init(&m_hook, "missing/Tarnwick"), WK_DISK_FILE_ERROR);
    EXPECT_TRUE(log.contains("Cannot open log file missing/Tarnwick.log: "));
    EXPECT_EQ(m_hook.userData, nullptr);
    EXPECT_EQ(m_hook.write, nullptr);

    EXPECT_EQ(wk_error_logger_rotate(nullptr), WK_BAD_PARAMETER);
    // Errors are logged with their source file location.
    EXPECT_TRUE(log.contains("ERROR   at wk_error_logger.cpp:"));
    EXPECT_TRUE(log.contains(": wk_error_logger_rotate: NULL parameter"));
    EXPECT_EQ(wk_error_logger_free(nullptr), WK_BAD_PARAMETER);
    void *empty = nullptr;
    // Freeing through a pointer to null succeeds and does nothing.
    EXPECT_EQ(wk_error_logger_free(&empty), WK_OK);
    EXPECT_NE(wk_error_logger_write(nullptr, nullptr, "x"), WK_OK);
}

TEST_F(ErrorLoggerTest, ConcurrentWritersKeepEveryRecordIntact)
{
    env("WK_MAX_LOGFILE_SIZE", "10240");
    // With 999 backups no file is dropped. 1200 lines of about 113 characters come to roughly 135
    // KB, more than ten files of 10240 bytes, hence more than five files.
    env("WK_NUM_BACKUP_LOGS", "999");
    ASSERT_EQ(start(), WK_OK);
    constexpr int kWriters = 4;
    constexpr int kRecords = 300;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w] {
            for (int i = 0; i < kRecords; ++i)
                wk_log_message(WK_LOG_INFO, "writer %d record %d %s", w, i, std::string(50, static_cast<char>('a' + w)).c_str());
        });
    for (auto &t : writers)
        t.join();
    stop();

    std::map<std::pair<int, int>, int> seen;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(m_dir)) {
        ++files;
        for (const std::string &line : read_lines(entry.path())) {
            // Rotation never fails under contention.
            ASSERT_NE(line, "ERROR: Log rotation failed");
            std::string text = record_text(line);
            // Every line keeps its full prefix, so no two writers' lines were interleaved.
            ASSERT_FALSE(text.empty()) << "damaged line: " << line;
            // "INFO   : writer <w> record <i> <50 letters of the writer>"
            std::string afterWriter;
            const int w = numbered_record(text, "writer", &afterWriter);
            // Banner lines are skipped.
            if (w < 0)
                continue;
            std::string letters;
            // Prefixing the level again lets numbered_record read the record number out of the
            // remainder.
            const int i = numbered_record("INFO   : " + afterWriter, "record", &letters);
            ASSERT_TRUE(w < kWriters && i >= 0) << line;
            EXPECT_EQ(letters, std::string(50, static_cast<char>('a' + w)));
            ++seen[{w, i}];
        }
    }
    EXPECT_GT(files, 5);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kRecords));
    // Each writer and record pair occurs exactly once across all the files.
    for (const auto &[key, count] : seen)
        EXPECT_EQ(count, 1) << "writer " << key.first << " record " << key.second;
}

// The log holds host names, user names and server answers: the log file, the
// ".new" file of a rotation and so every backup are readable by their owner
// only, whatever the umask. A log file left with wider permissions by an older
// run is narrowed when it is opened.
TEST_F(ErrorLoggerTest, FilesAreReadableByTheirOwnerOnly)
{
    // Under umask 022 a new file would normally be 0644, so getting 0600 shows that the logger
    // sets the mode itself.
    const mode_t oldMask = umask(022);
    env("WK_MAX_LOGFILE_SIZE", "10240");
    const auto mode = [](const char *name) {
        struct stat st {};
        EXPECT_EQ(stat(name, &st), 0) << name;
        return st.st_mode & 07777;
    };
    // The second round starts from a log that an earlier run left at 0644.
    for (bool leftOver : {false, true}) {
        SCOPED_TRACE(leftOver ? "log left world-readable" : "new log");
        if (leftOver) {
            std::ofstream("Tarnwick.log") << "older run\n";
            ASSERT_EQ(chmod("Tarnwick.log", 0644), 0);
        }
        ASSERT_EQ(start(), WK_OK);
        EXPECT_EQ(mode("Tarnwick.log"), 0600u);
        // Records are written until two rotations have produced backup 2.
        for (int i = 0; !fs::exists("Tarnwick.2.log"); ++i) {
            ASSERT_LT(i, 2000);
            record(i);
        }
        for (const char *name : {"Tarnwick.log", "Tarnwick.1.log", "Tarnwick.2.log"})
            EXPECT_EQ(mode(name), 0600u) << name;
        stop();
        // Empties the directory, so the second round starts without files.
        for (const auto &entry : fs::directory_iterator(m_dir))
            fs::remove(entry.path());
    }
    umask(oldMask);
}

// As at the end of the application: the hook is removed and the logger freed
// while workers that were let go still log. No line may reach the freed
// logger (ThreadSanitizer sees it in the threaded run), and none is lost: each
// is either in the files or in the hook that took over.
TEST_F(ErrorLoggerTest, RemovingTheHookWhileWorkersLogLosesNothing)
{
    // Constructed before start(), so it is the hook that stop() hands the log back to.
    WkLogCapture takeOver;
    env("WK_MAX_LOGFILE_SIZE", "1000000000"); // no rotation drops an old backup here
    constexpr int kRounds = 10;
    constexpr int kWorkers = 4;
    // Incremented only after wk_log_message returns. Every counted line has therefore reached
    // either the files or the capture.
    std::atomic<int> logged{0};
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(start(), WK_OK);
        std::atomic<bool> done{false};
        std::atomic<int> thisRound{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] {
                while (!done) {
                    wk_log_message(WK_LOG_INFO, "worker line %d %d", round, w);
                    ++logged;
                    ++thisRound;
                }
            });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits up to 20 seconds until the workers have logged at least 40 lines in this round.
        while (thisRound < 40 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GE(thisRound, 40);
        stop(); // hands the log back to takeOver, then frees the logger
        // The workers keep logging between stop() and this flag, which is the case under test.
        done = true;
        for (auto &t : workers)
            t.join();
    }
    int inFiles = 0;
    for (const auto &entry : fs::directory_iterator(m_dir))
        for (const std::string &line : read_lines(entry.path()))
            inFiles += record_text(line).rfind("INFO   : worker line ", 0) == 0;
    EXPECT_GT(inFiles, 0);
    // The lines in the files plus the lines that were taken over must equal every line counted.
    EXPECT_EQ(inFiles + takeOver.count("INFO   : worker line "), logged.load());
}

TEST_F(ErrorLoggerTest, BannerThatRotatesWritesOnlyItsFirstLineFromThenOn)
{
    // The suppression is process-wide, so the scenario runs in a child process.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child exits with 10 to 13 to show which check failed. The 10241-byte file is already
    // past the threshold, so the banner written at start triggers a rotation.
    EXPECT_EXIT(
        {
            env("WK_MAX_LOGFILE_SIZE", "10240");
            std::ofstream("Tarnwick.log") << std::string(10240, 'o') << "\n";
            if (start() != WK_OK)
                _exit(10);
            // The old full file became the backup; the new file has the banner of
            // the rotation (first line only) and then the first line of the banner
            // being installed, without any system information.
            auto lines = read_lines("Tarnwick.log");
            if (read_file("Tarnwick.1.log").rfind(std::string(10240, 'o'), 0) != 0)
                _exit(11);
            if (lines.size() != 2 || record_text(lines[0]) != kBannerStart || record_text(lines[1]) != kBannerStart)
                _exit(12);
            // Later banners leave the system information out too.
            for (int i = 0; !fs::exists("Tarnwick.2.log") && i < 2000; ++i)
                record(i);
            lines = read_lines("Tarnwick.log");
            if (lines.size() != 2 || record_text(lines[0]) != kBannerStart)
                _exit(13);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}
