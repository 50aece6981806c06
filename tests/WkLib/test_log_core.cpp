/*
 * Tests the core logger: the layout of each line, level names, trimming and cutting of long
 * messages, installing and exchanging hooks, hex dumps, and the environment lookup helper. Most
 * tests read output through WkLogCapture, which becomes the current hook while it lives; others
 * install a HookProbe record through ScopedHook or wk_log_exchange_hook and put the previous hook
 * back afterwards. wk_log_set_hook writes the start banner into the hook it installs, whereas
 * wk_log_exchange_hook swaps without one, so every restore here uses the exchange. A HookProbe's
 * status decides whether the logger treats a line as accepted.
 */
#include "wk_log.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : m_name(name)
    {
        // The old value is saved before any change, so the destructor can put it back, or unset
        // the variable if it had none.
        if (const char *old = getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// True for "<8 lower-case hex digits> <rest>": the thread id prefix of every line.
bool has_thread_prefix(const std::string &line, const std::string &rest)
{
    // The space at index 8 is checked first, which also guarantees the 9 characters that the
    // compare at index 9 needs.
    if (line.size() < 9 || line[8] != ' ')
        return false;
    for (size_t i = 0; i < 8; ++i)
        if (!isxdigit(static_cast<unsigned char>(line[i])) || isupper(static_cast<unsigned char>(line[i])))
            return false;
    return line.compare(9, std::string::npos, rest) == 0;
}

// The message part of a captured line, after "<thread> <LEVEL>: ".
std::string message_of(const std::string &line)
{
    const std::string separator = ": ";
    // Only the first ": " counts; in "ERROR   at file.cpp:42: text" the colon after "file.cpp" is
    // followed by a digit, so the match is the one after 42.
    size_t pos = line.find(separator);
    return pos == std::string::npos ? std::string() : line.substr(pos + separator.size());
}

} // namespace

TEST(LogCore, LineShapes)
{
    WkLogCapture log;
    wk_log_message(WK_LOG_WARNING, "plain %d", 7);
    // Only the file name appears in the line; both the '/' directory here and the '\\' path below
    // are stripped.
    wk_log_error_at(WK_LOG_ERROR, "/some/dir/file.cpp", 42, "located %s", "text");
    wk_log_trace("C:\\src\\other.cpp", 9);
    wk_log_message(WK_LOG_FATAL, "end");
    // A negative level is written under "Unknown", unlike levels above seven, which are dropped
    // entirely.
    wk_log_message(-1, "negative");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(has_thread_prefix(lines[0], "WARNING: plain 7")) << lines[0];
    EXPECT_TRUE(has_thread_prefix(lines[1], "ERROR   at file.cpp:42: located text")) << lines[1];
    EXPECT_TRUE(has_thread_prefix(lines[2], "STACK_TRACE at other.cpp:9")) << lines[2];
    EXPECT_TRUE(has_thread_prefix(lines[3], "**FATAL**: end")) << lines[3];
    EXPECT_TRUE(has_thread_prefix(lines[4], "Unknown: negative")) << lines[4];
}

TEST(LogCore, LevelNames)
{
    // The names are padded to seven characters, except "**FATAL**", which is nine.
    const char *expected[] = {"INFO   ", "WARNING", "ERROR  ", "G-ERROR",
                              "DEBUG  ", "**FATAL**", "G-WARN ", "DUMP   "};
    for (int level = 0; level < 8; ++level)
        EXPECT_STREQ(wk_log_level_name(level), expected[level]) << level;
    EXPECT_STREQ(wk_log_level_name(8), "Unknown");
    EXPECT_STREQ(wk_log_level_name(-3), "Unknown");
}

TEST(LogCore, LevelAboveSevenWritesNothing)
{
    WkLogCapture log;
    testing::internal::CaptureStderr();
    // Levels 8, 9 and 1000 reach neither the hook nor standard error.
    wk_log_message(8, "dropped");
    wk_log_error_at(9, __FILE__, __LINE__, "dropped");
    wk_log_message(1000, "dropped");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.lines().empty()) << log.dump();
    EXPECT_EQ(err, "");
}

TEST(LogCore, TrailingControlCharactersAreRemoved)
{
    struct Case {
        const char *message;
        const char *written;
    };
    // Bytes 0x01..0x1F are removed only from the end of a message; a tab inside it stays.
    const Case cases[] = {
        {"text\r\n", "text"},
        {"tab\t", "tab"},
        {"in\tside\x1f\x01", "in\tside"},
        {"\r\n", "\r"},        // only control characters: the first one stays
        {"\n", "\n"},
        {"keep \x7f", "keep \x7f"}, // DEL is not in 0x01..0x1F
        {"", ""},
    };
    for (const Case &c : cases) {
        WkLogCapture log;
        wk_log_message(WK_LOG_INFO, "%s", c.message);
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(message_of(lines[0]), c.written) << "message: " << c.message;
    }
}

TEST(LogCore, LongMessageIsCutNotOverflowed)
{
    const std::string huge(1 << 20, 'x');
    WkLogCapture log;
    wk_log_message(WK_LOG_INFO, "%s", huge.c_str());
    wk_log_error_at(WK_LOG_ERROR, "dir/a_rather_long_source_file_name.cpp", 123456, "%s%s", huge.c_str(),
                    "tail");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines) {
        // The message takes the buffer less the prefix less 3 bytes.
        EXPECT_EQ(line.size(), static_cast<size_t>(WK_LOG_LINE_SIZE - 3));
        EXPECT_EQ(line.find("tail"), std::string::npos);
        EXPECT_EQ(line.back(), 'x');
    }
    // Even when the message is cut, the location keeps its full file name and line number, and it
    // starts right after the 9-character thread prefix.
    EXPECT_EQ(lines[1].find("ERROR   at a_rather_long_source_file_name.cpp:123456: xxx"), 9u) << lines[1].substr(0, 80);

    // Just below the cut nothing is lost; one byte more is cut.
    const std::string prefix = lines[0].substr(0, lines[0].size() - message_of(lines[0]).size());
    // room is the longest message that still fits; with the 18-character prefix it is
    // WK_LOG_LINE_SIZE - 21.
    const size_t room = WK_LOG_LINE_SIZE - 3 - prefix.size();
    log.clear();
    wk_log_message(WK_LOG_INFO, "%s", std::string(room, 'y').c_str());
    wk_log_message(WK_LOG_INFO, "%sz", std::string(room, 'y').c_str());
    lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(message_of(lines[0]).size(), room);
    // The 'z' falls one byte past room and is cut, so the two lines come out identical.
    EXPECT_EQ(lines[1], lines[0]);
}

namespace {

// Counts calls to the fatal function; the fatal test resets it before logging.
std::atomic<int> g_fatalCalls{0};

struct HookProbe {
    int status = WK_OK;
    std::vector<std::string> lines;
    // Records the line and returns the chosen status, so a test can make the hook refuse lines by
    // setting status.
    static int write(void *self, const wk_time *, const char *line)
    {
        auto *probe = static_cast<HookProbe *>(self);
        probe->lines.emplace_back(line);
        return probe->status;
    }
    static void fatal() { ++g_fatalCalls; }
};

// Installs a hook record for the lifetime of the object.
class ScopedHook {
public:
    // The previous hook is read before installing, because wk_log_set_hook replaces it and writes
    // the banner into the new hook.
    explicit ScopedHook(WkLogHook *hook) : m_previous(wk_log_get_hook()) { wk_log_set_hook(hook); }
    // Restored without a second banner, which would only go to standard error.
    ~ScopedHook() { wk_log_exchange_hook(m_previous); }
    ScopedHook(const ScopedHook &) = delete;
    ScopedHook &operator=(const ScopedHook &) = delete;

private:
    WkLogHook *m_previous;
};

} // namespace

TEST(LogHook, FatalFunctionRunsAfterTheFatalLine)
{
    HookProbe probe;
    WkLogHook hook{&probe, &HookProbe::write, nullptr, nullptr, nullptr, &HookProbe::fatal};
    ScopedHook installed(&hook);
    // The banner's first line is the first thing written to a hook installed by wk_log_set_hook.
    EXPECT_EQ(probe.lines[0], std::string(probe.lines[0].substr(0, 9)) + "INFO   : Log started, Build number: 4.7.0.75, 9/3/2010");
    probe.lines.clear();
    g_fatalCalls = 0;
    wk_log_message(WK_LOG_ERROR, "not fatal");
    wk_log_error_at(WK_LOG_G_ERROR, __FILE__, __LINE__, "not fatal either");
    EXPECT_EQ(g_fatalCalls, 0);
    wk_log_error_at(WK_LOG_FATAL, __FILE__, __LINE__, "cannot go on");
    // Only the FATAL level calls the fatal function, and it does so after its line has been
    // written, since three lines are present.
    EXPECT_EQ(g_fatalCalls, 1);
    ASSERT_EQ(probe.lines.size(), 3u);
    EXPECT_NE(probe.lines[2].find("**FATAL** at test_log_core.cpp:"), std::string::npos) << probe.lines[2];
}

// Exchanging hooks only moves the log: no banner, the previous hook comes back.
TEST(LogHook, ExchangeHandsOverWithoutABanner)
{
    HookProbe probe;
    WkLogHook hook{&probe, &HookProbe::write, nullptr, nullptr, nullptr, nullptr};
    WkLogHook *previous = wk_log_exchange_hook(&hook);
    wk_log_message(WK_LOG_INFO, "only line");
    // The exchange returns the hook it replaces, here the probe record.
    EXPECT_EQ(wk_log_exchange_hook(previous), &hook);
    EXPECT_EQ(wk_log_get_hook(), previous);
    ASSERT_EQ(probe.lines.size(), 1u);
    EXPECT_TRUE(has_thread_prefix(probe.lines[0], "INFO   : only line")) << probe.lines[0];
}

// An exchange returns only when no log call uses the previous hook any more,
// so that its owner may free it at once. Here a worker is inside the old
// hook's write, held there, while the hook is exchanged; the new hook is seen
// to take lines (the exchange has happened) before the worker is let go.
TEST(LogHook, ExchangeWaitsForCallsStillInThePreviousHook)
{
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        std::atomic<bool> left{false};
        static int write(void *self, const wk_time *, const char *line)
        {
            auto *held = static_cast<Held *>(self);
            // Only "held line" blocks; any other line passes straight through.
            if (!strstr(line, "held line"))
                return WK_OK;
            std::unique_lock<std::mutex> lock(held->mutex);
            held->entered = true;
            held->changed.notify_all();
            // The wait releases the mutex, so the test thread can see entered while the worker
            // stays inside the old hook's write.
            held->changed.wait(lock, [held] { return held->released; });
            held->left = true;
            return WK_OK;
        }
    } held;
    WkLogHook oldHook{&held, &Held::write, nullptr, nullptr, nullptr, nullptr};
    WkLogCapture capture; // the new hook
    // The capture is the current hook here, so the exchange returns it while installing oldHook.
    WkLogHook *newHook = wk_log_exchange_hook(&oldHook);

    std::thread worker([] { wk_log_message(WK_LOG_INFO, "held line"); });
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        // The exchange must start only once the worker is inside the old hook; the 20-second bound
        // keeps a hang from blocking the run.
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.entered; }));
    }
    // The exchange runs on its own thread because it is expected to block until the worker leaves;
    // it returns whether left was already set at that moment.
    auto exchanged = std::async(std::launch::async, [&] {
        EXPECT_EQ(wk_log_exchange_hook(newHook), &oldHook);
        return held.left.load();
    });
    // Lines reach the new hook once the exchange has happened.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Probe lines reach the capture only once the exchange has switched hooks, so seeing one
    // proves the switch happened before the worker is released.
    while (!capture.contains("probe line") && std::chrono::steady_clock::now() < deadline)
        wk_log_message(WK_LOG_INFO, "probe line");
    EXPECT_TRUE(capture.contains("probe line"));
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
    }
    held.changed.notify_all();
    EXPECT_TRUE(exchanged.get()) << "the exchange returned while the old hook was still in use";
    worker.join();
}

TEST(LogHook, LineRefusedByTheHookGoesToStandardError)
{
    HookProbe probe;
    // A status other than WK_OK makes the logger treat the line as refused.
    probe.status = WK_DISK_FILE_ERROR;
    WkLogHook hook{&probe, &HookProbe::write, nullptr, nullptr, nullptr, nullptr};
    testing::internal::CaptureStderr();
    {
        ScopedHook installed(&hook);
        probe.lines.clear();
        wk_log_message(WK_LOG_WARNING, "kept %s", "anyway");
    }
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(probe.lines.size(), 1u);
    // The refused line reaches standard error with the same text, followed by a newline.
    EXPECT_NE(err.find(probe.lines[0] + "\n"), std::string::npos) << err;
}

TEST(LogDump, RepeatedRunsAndColumnLayout)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> data;
        std::vector<std::string> dumpLines;
    };
    // 32 'A' bytes followed by 32 'B' bytes fill two identical rows of each.
    std::vector<unsigned char> aabb(64);
    for (size_t i = 0; i < aabb.size(); ++i)
        aabb[i] = i < 32 ? 'A' : 'B';
    std::vector<unsigned char> twenty = {'H', 'e', 'l', 'l', 'o', 0x00, 0x1f, 0x20, 0x7e, 0x7f,
                                         0x80, 0xff, 'z', '0', '\n', '\t', 0xAB, 0xCD, 'E', 'F'};
    // A data row is 77 characters: an 8-digit offset, 2 spaces, 47 for sixteen hex pairs, 4 spaces
    // and 16 characters, so the closing line matches that width.
    const std::string closing(77, '-');
    const std::string marker = "          :         :         :";
    const std::string xRun = "00000000  78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78    xxxxxxxxxxxxxxxx";
    const std::string aRun = "00000000  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41    AAAAAAAAAAAAAAAA";
    const std::string bRun = "00000020  42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42    BBBBBBBBBBBBBBBB";
    // 48 'x' bytes give three equal rows: the first is printed, and the next two collapse into one
    // marker.
    const Case cases[] = {
        {"48 equal bytes", std::vector<unsigned char>(48, 'x'), {xRun, marker, closing}},
        // The marker is written once per dump, later repeats are skipped silently.
        {"two repeated runs", aabb, {aRun, marker, bRun, closing}},
        {"20 bytes",
         twenty,
         {"00000000  48 65 6C 6C 6F 00 1F 20 7E 7F 80 FF 7A 30 0A 09    Hello.. ~...z0..",
          "00000010  AB CD 45 46                                        ..EF            ",
          closing}},
        // A short last run equal to the start of the previous one is still printed.
        {"short repeat", std::vector<unsigned char>(20, 'x'),
         {xRun, "00000010  78 78 78 78                                        xxxx            ", closing}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WkLogCapture log;
        wk_log_dump(c.data.data(), static_cast<int>(c.data.size()));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), c.dumpLines.size() + 1) << log.dump();
        const std::string header = message_of(lines[0]);
        const std::string start = "Dumping " + std::to_string(c.data.size()) + " bytes from 0x";
        ASSERT_GT(header.size(), start.size() + 1) << lines[0];
        EXPECT_EQ(header.compare(0, start.size(), start), 0) << lines[0];
        EXPECT_EQ(header.back(), ':') << lines[0];
        // The address is lower-case hexadecimal and the header ends with ':'.
        EXPECT_EQ(header.find_first_not_of("0123456789abcdef", start.size()), header.size() - 1) << lines[0];
        EXPECT_NE(lines[0].find(" INFO   : "), std::string::npos);
        for (size_t i = 0; i < c.dumpLines.size(); ++i) {
            EXPECT_NE(lines[i + 1].find(" DUMP   : "), std::string::npos) << lines[i + 1];
            EXPECT_EQ(message_of(lines[i + 1]), c.dumpLines[i]);
            if (c.dumpLines[i] != marker) {
                EXPECT_EQ(message_of(lines[i + 1]).size(), 77u);
            }
        }
    }
}

TEST(LogDump, BadBlocks)
{
    WkLogCapture log;
    wk_log_dump(nullptr, 16);
    unsigned char byte = 0;
    // A null block logs a NULL parameter line and a negative size logs a bad parameter line, while
    // a zero size logs nothing, which leaves 2 lines.
    wk_log_dump(&byte, -5);
    wk_log_dump(&byte, 0);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << log.dump();
    EXPECT_NE(lines[0].find("wk_log_dump: NULL parameter"), std::string::npos);
    EXPECT_NE(lines[1].find("wk_log_dump: bad parameter"), std::string::npos);
}

TEST(LogGetenv, Cases)
{
    struct Case {
        const char *name;
        const char *value; // null: unset
        const char *defaultValue;
        // The size counts the terminator: "abc" fits in 4 bytes, while "abcd" needs 5.
        int destSize;
        int status;
        const char *result;
        const char *logged; // a line that must be logged, or null for none
    };
    const Case cases[] = {
        {"found", "abc", "dflt", 4, WK_OK, "abc", nullptr},
        {"found, one byte short", "abcd", nullptr, 4, WK_BAD_PARAMETER, "",
         "ERROR  : wk_getenv(WK_TEST_VAR) destination buffer must be at least 5 bytes"},
        {"unset, no default", nullptr, nullptr, 8, WK_NOT_FOUND, "", "INFO   : Env var WK_TEST_VAR not found"},
        {"empty, no default", "", nullptr, 8, WK_NOT_FOUND, "", "INFO   : Env var WK_TEST_VAR not found"},
        {"unset, default", nullptr, "dflt", 5, WK_OK, "dflt", nullptr},
        {"empty, default", "", "dflt", 5, WK_OK, "dflt", nullptr},
        {"default too long", nullptr, "default", 5, WK_BAD_PARAMETER, "",
         "ERROR  : wk_getenv(WK_TEST_VAR) destination buffer must be at least 8 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env("WK_TEST_VAR", c.value);
        WkLogCapture log;
        char dest[16];
        memset(dest, '#', sizeof dest);
        EXPECT_EQ(wk_getenv(c.defaultValue, dest, c.destSize, "WK_TEST_VAR"), c.status);
        // The '#' fill shows that dest is cleared to "" on every refusal.
        EXPECT_STREQ(dest, c.result);
        if (c.logged) {
            ASSERT_EQ(log.lines().size(), 1u) << log.dump();
            EXPECT_EQ(log.lines()[0].substr(9), c.logged);
        } else {
            EXPECT_TRUE(log.lines().empty()) << log.dump();
        }
    }

    WkLogCapture log;
    char dest[4];
    // A null destination and a null name each log the NULL parameter line; a zero size logs the
    // bad parameter line.
    EXPECT_EQ(wk_getenv("x", nullptr, 4, "WK_TEST_VAR"), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_getenv("x", dest, 4, nullptr), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_getenv("x", dest, 0, "WK_TEST_VAR"), WK_BAD_PARAMETER);
    EXPECT_EQ(log.count("wk_getenv: NULL parameter"), 2);
    EXPECT_EQ(log.count("wk_getenv: bad parameter"), 1);
}
