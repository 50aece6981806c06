#include "wk_log.h"
#include "wk_log_capture.h"
#include "wk_status.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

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
    WkLogCapture log; // installing the capture's hook writes the banner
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

    const std::string size = " *[0-9]+ (bytes|KB|MB|GB|TB)";
    // Each expected shape must match at least one line, in this order.
    const std::vector<std::string> shapes = {
        "File /.+ info:",
        "  Language: .+",
        "    ProductVersion = [0-9]+\\.[0-9]+\\.[0-9]+",
        "    SourceRevision = .+",
        "OS: .*Linux.*",
        "Computer name: .+",
        "RAM     Total" + size + "  Available" + size,
        "Page    Total" + size + "  Available" + size,
        "Virtual Total" + size + "  Available" + size,
    };
    size_t next = 2;
    for (const std::string &shape : shapes) {
        std::regex re(shape);
        while (next < messages.size() && !std::regex_match(messages[next], re))
            ++next;
        EXPECT_LT(next, messages.size()) << "no line like: " << shape << "\n" << log.dump();
    }
    // Size columns are 7 wide: "RAM     Total " + 7 characters + "  Available".
    for (const std::string &m : messages) {
        if (m.rfind("RAM     Total ", 0) == 0) {
            EXPECT_EQ(m.find("  Available"), 21u) << m;
        }
    }
    // Whatever file systems this machine has, their lines keep the shape.
    const std::regex drive("Drive /.* Total" + size + "  Free" + size + "  Type: (Fixed drive|RAM disk)");
    for (const std::string &m : messages) {
        if (m.rfind("Drive ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(m, drive)) << m;
        }
    }
}
