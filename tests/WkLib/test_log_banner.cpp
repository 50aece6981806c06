#include "wk_log.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Glob match: '*' stands for any run of characters, '?' for one character,
// every other character for itself.
bool like(const char *text, const char *pattern)
{
    if (*pattern == '\0')
        return *text == '\0';
    if (*pattern == '*')
        return like(text, pattern + 1) || (*text && like(text + 1, pattern));
    if (*pattern == '?')
        return *text && like(text + 1, pattern + 1);
    return *text == *pattern && like(text + 1, pattern + 1);
}

// A size column of the banner: right-aligned in 7 characters, a whole number
// and one of the units.
bool is_size(const std::string &text)
{
    if (text.size() < 7)
        return false;
    const size_t digits = text.find_first_not_of(' ');
    const size_t space = text.find(' ', digits);
    if (digits == std::string::npos || space == std::string::npos || space == digits ||
        text.find_first_not_of("0123456789", digits) != space)
        return false;
    const std::string unit = text.substr(space);
    return unit == " bytes" || unit == " KB" || unit == " MB" || unit == " GB" || unit == " TB";
}

// "<label>Total <size>  <second>Available|Free <size>[tail]": the two sizes
// are the fields between the fixed words.
bool is_total_line(const std::string &line, const std::string &label, const std::string &second,
                   const std::string &tail = "")
{
    if (line.rfind(label + "Total ", 0) != 0 || line.size() < tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const size_t from = label.size() + 6;
    const size_t middle = line.find("  " + second + " ", from);
    if (middle == std::string::npos)
        return false;
    const size_t secondFrom = middle + 3 + second.size();
    return is_size(line.substr(from, middle - from)) &&
           is_size(line.substr(secondFrom, line.size() - tail.size() - secondFrom));
}

} // namespace

TEST(LogBanner, SizeUnits)
{
    struct Case {
        unsigned long long bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {1000, "1000 bytes"},             // divided only while above 1000
        {1001, "1 KB"},                   // 0.98 KB, printed without decimals
        {1024ULL * 1000, "1000 KB"},
        {1024ULL * 1000 + 1, "1 MB"},
        {16ULL << 30, "16 GB"},
        {1536ULL << 20, "2 GB"},          // 1.5 GB rounds
        {5ULL << 40, "5 TB"},
        {2000ULL << 40, "2000 TB"},       // no unit above TB
    };
    for (const Case &c : cases) {
        char text[32];
        EXPECT_EQ(wk_log_format_size(c.bytes, text, sizeof text), WK_OK);
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
    char tiny[4] = "abc";
    EXPECT_EQ(wk_log_format_size(1ULL << 30, tiny, sizeof tiny), WK_BAD_PARAMETER);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(wk_log_format_size(1, nullptr, 8), WK_BAD_PARAMETER);
}

TEST(LogBanner, SetHookWritesTheBannerWithSystemInformation)
{
    WkLogCapture log;
    wk_log_set_hook(wk_log_get_hook());
    std::vector<std::string> messages;
    for (const std::string &line : log.lines()) {
        ASSERT_EQ(line.substr(8, 10), " INFO   : ") << line;
        messages.push_back(line.substr(18));
    }
    ASSERT_GT(messages.size(), 8u) << log.dump();
    EXPECT_EQ(messages[0], "Log started, Build number: 4.7.0.75, 9/3/2010");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(messages[1], std::string("Running in ") + cwd);

    // Each expected shape must match at least one line, in this order.
    const std::vector<std::string> shapes = {
        "File /* info:", "  Language: ?*", "    ProductVersion = *.*.*", "    SourceRevision = ?*",
        "OS: *Linux*",   "Computer name: ?*",
    };
    size_t next = 2;
    for (const std::string &shape : shapes) {
        while (next < messages.size() && !like(messages[next].c_str(), shape.c_str()))
            ++next;
        EXPECT_LT(next, messages.size()) << "no line like: " << shape << "\n" << log.dump();
    }
    for (const char *label : {"RAM     ", "Page    ", "Virtual "}) {
        while (next < messages.size() && !is_total_line(messages[next], label, "Available"))
            ++next;
        EXPECT_LT(next, messages.size()) << "no " << label << "line\n" << log.dump();
    }
    // Size columns are 7 wide: "RAM     Total " + 7 characters + "  Available".
    for (const std::string &m : messages) {
        if (m.rfind("RAM     Total ", 0) == 0) {
            EXPECT_EQ(m.find("  Available"), 21u) << m;
        }
    }
    // Whatever file systems this machine has, their lines keep the shape.
    for (const std::string &m : messages) {
        if (m.rfind("Drive ", 0) == 0) {
            const size_t total = m.find(" Total ");
            ASSERT_NE(total, std::string::npos) << m;
            EXPECT_EQ(m[6], '/') << m;
            const std::string rest = m.substr(total + 1);
            EXPECT_TRUE(is_total_line(rest, "", "Free", "  Type: Fixed drive") ||
                        is_total_line(rest, "", "Free", "  Type: RAM disk"))
                << m;
        }
    }
}

// Removing the hook is announced too: the banner then goes to standard error.
TEST(LogBanner, RemovingTheHookWritesTheBannerToStandardError)
{
    WkLogCapture log;
    WkLogHook *capture = wk_log_get_hook();
    testing::internal::CaptureStderr();
    wk_log_set_hook(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    wk_log_exchange_hook(capture);
    EXPECT_NE(err.find(" INFO   : Log started, Build number: 4.7.0.75, 9/3/2010\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" INFO   : Running in "), std::string::npos) << err;
    EXPECT_TRUE(log.lines().empty()) << log.dump();
}
