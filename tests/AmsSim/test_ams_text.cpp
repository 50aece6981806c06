// Texts that answers quote from requests: made safe for XML and clipped.
#include "AmsXml.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeText, KeepsXmlCharactersAndReplacesEverythingElse)
{
    const std::string R = "\xEF\xBF\xBD"; // U+FFFD
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain <&> text\t\r\n", "plain <&> text\t\r\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"bell\x07", "bell" + R},
        {std::string("nul\0end", 7), "nul" + R + "end"},
        {"cut \xC3", "cut " + R},            // a sequence that ends too early
        {"\xC3(", R + "("},                  // a lead byte without its follower
        {"\xC0\xAF", R + R},                 // overlong
        {"\xED\xA0\x80", R + R + R},         // a surrogate
        {"\xEF\xBF\xBE", R + R + R},         // U+FFFE is no XML character
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\x80stray", R + "stray"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ams_xml_safe_text(c.in), c.out) << c.in;
}

TEST(ClipText, CutsBeforeACharacterAndMarksTheCut)
{
    EXPECT_EQ(ams_clip_text("short", 10), "short");
    EXPECT_EQ(ams_clip_text("0123456789abc", 10), "0123456789...");
    // "é" is two bytes: a cut between them moves before it.
    EXPECT_EQ(ams_clip_text("abcdefghi\xC3\xA9xyz", 10), "abcdefghi...");
}

} // namespace
