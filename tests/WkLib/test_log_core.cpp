#include "wk_log.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(LogCore, LineShapes)
{
    WkLogCapture log;
    wk_log_message(WK_LOG_WARNING, "plain %d", 7);
    wk_log_error_at(WK_LOG_ERROR, "/some/dir/file.cpp", 42, "located %s", "text");
    wk_log_trace("C:\\src\\other.cpp", 9);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9a-f]{8} WARNING: plain 7"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("[0-9a-f]{8} ERROR   at file.cpp:42: located text")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("[0-9a-f]{8} STACK_TRACE at other.cpp:9"))) << lines[2];
}
