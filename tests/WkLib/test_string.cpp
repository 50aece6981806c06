/*
 * Unit tests for the wk_string record, its CWKString wrapper and the wk_alloc helpers. Results are
 * checked through return statuses, the record's text and capacity fields, and log lines gathered
 * by WkLogCapture. Each test builds records on the stack, runs the C calls in order and frees them
 * at the end. The allocation test also checks that error lines name the calling file.
 */
#include "wk_alloc.h"
#include "wk_log_capture.h"
#include "wk_status.h"
#include "wk_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(String, InitForms)
{
    wk_string s;
    // A freshly initialised record owns no buffer: capacity is 0, text is null, and length reads 0
    // instead of failing.
    ASSERT_EQ(wk_string_init(&s), WK_OK);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(wk_string_text(&s), nullptr);
    EXPECT_EQ(wk_string_length(&s), 0);

    wk_string fromText, fromNull, sized, copy;
    ASSERT_EQ(wk_string_init_text(&fromText, "H\xC3\xB4te"), WK_OK);
    EXPECT_STREQ(wk_string_text(&fromText), "H\xC3\xB4te");
    // The expected 5 is the byte count of the literal, two bytes of which are written as escapes,
    // so length counts bytes.
    EXPECT_EQ(wk_string_length(&fromText), 5);
    EXPECT_GE(fromText.capacity, 5);
    // A null source is accepted and gives the same empty record as plain init, whereas
    // init_capacity below allocates and stores an empty string.
    ASSERT_EQ(wk_string_init_text(&fromNull, nullptr), WK_OK);
    EXPECT_EQ(wk_string_text(&fromNull), nullptr);
    ASSERT_EQ(wk_string_init_capacity(&sized, 10), WK_OK);
    EXPECT_STREQ(wk_string_text(&sized), "");
    EXPECT_EQ(sized.capacity, 10);
    ASSERT_EQ(wk_string_init_copy(&copy, &fromText), WK_OK);
    EXPECT_STREQ(wk_string_text(&copy), "H\xC3\xB4te");
    // Distinct pointers show init_copy allocates its own buffer instead of sharing the source's,
    // so freeing one leaves the other valid.
    EXPECT_NE(copy.text, fromText.text);

    for (wk_string *each : {&s, &fromText, &fromNull, &sized, &copy}) {
        wk_string_free(each);
        wk_string_free(each); // twice is harmless
        EXPECT_EQ(each->text, nullptr);
    }
}

TEST(String, CopyAppendMoveReserve)
{
    wk_string s, other;
    wk_string_init_text(&s, "abcdef");
    wk_string_init(&other);

    // Copying part of its own text into a record.
    EXPECT_EQ(wk_string_copy_text(&s, s.text + 2), WK_OK);
    // The source pointed two bytes into the record's own buffer, so copy_text has to read it
    // before releasing or reusing that buffer; the result is the tail "cdef".
    EXPECT_STREQ(s.text, "cdef");
    // Copying a null text frees the buffer.
    EXPECT_EQ(wk_string_copy_text(&s, nullptr), WK_OK);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 0);

    EXPECT_EQ(wk_string_append_text(&s, "ab"), WK_OK);
    // With s as both target and source, the text doubles: "ab" becomes "abab".
    EXPECT_EQ(wk_string_append(&s, &s), WK_OK); // appended to itself
    EXPECT_STREQ(s.text, "abab");
    // Enough room: its own text appended in place.
    EXPECT_EQ(wk_string_reserve(&s, 100), WK_OK);
    EXPECT_STREQ(s.text, "abab");
    EXPECT_EQ(wk_string_append_text(&s, s.text), WK_OK);
    EXPECT_STREQ(s.text, "abababab");
    // Capacity stays at the reserved 100 because 8 characters fit, so the in-place self-append did
    // not reallocate.
    EXPECT_EQ(s.capacity, 100);
    EXPECT_EQ(wk_string_append(&s, &other), WK_OK); // an empty record adds nothing
    EXPECT_EQ(wk_string_length(&s), 8);

    std::string expected = "abababab";
    // 300 appends of three characters grow the text to 8 + 900 = 908 characters, well past the
    // reserved 100, so the buffer must grow repeatedly; the std::string built alongside is the
    // reference.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(wk_string_append_text(&s, "xyz"), WK_OK);
        expected += "xyz";
    }
    EXPECT_EQ(std::string(s.text), expected);
    EXPECT_GE(s.capacity, wk_string_length(&s));

    EXPECT_EQ(wk_string_copy(&other, &s), WK_OK);
    EXPECT_EQ(std::string(other.text), expected);
    // Copying a short text into a record that holds 908 characters must leave only the new text.
    EXPECT_EQ(wk_string_copy_text(&other, "short"), WK_OK);
    EXPECT_STREQ(other.text, "short");

    // The old pointer is kept to show that move hands over the same allocation, not a copy, and
    // leaves the source with null text and zero capacity.
    char *buffer = s.text;
    EXPECT_EQ(wk_string_move(&other, &s), WK_OK);
    EXPECT_EQ(other.text, buffer);
    EXPECT_EQ(s.text, nullptr);
    EXPECT_EQ(s.capacity, 0);
    // Moving a record onto itself returns OK and leaves its buffer in place.
    EXPECT_EQ(wk_string_move(&other, &other), WK_OK);
    EXPECT_EQ(other.text, buffer);

    wk_string_free(&s);
    wk_string_free(&other);
}

TEST(String, NullParametersAreNamed)
{
    WkLogCapture log;
    wk_string s;
    wk_string_init(&s);
    // Each call runs while the array is built, so every rejected call has logged before the loop
    // below counts messages.
    struct Case {
        const char *operation;
        int status;
    } cases[] = {
        {"wk_string_init", wk_string_init(nullptr)},
        {"wk_string_init_text", wk_string_init_text(nullptr, "x")},
        {"wk_string_init_capacity", wk_string_init_capacity(nullptr, 3)},
        {"wk_string_init_copy", wk_string_init_copy(&s, nullptr)},
        {"wk_string_move", wk_string_move(nullptr, &s)},
        {"wk_string_reserve", wk_string_reserve(nullptr, 3)},
        {"wk_string_copy", wk_string_copy(nullptr, &s)},
        {"wk_string_copy_text", wk_string_copy_text(nullptr, "x")},
        {"wk_string_append", wk_string_append(&s, nullptr)},
        {"wk_string_append_text", wk_string_append_text(&s, nullptr)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.status, WK_BAD_PARAMETER) << c.operation;
        // Exactly one matching line per operation shows each function reports its own name.
        EXPECT_EQ(log.count(std::string(" ") + c.operation + ": NULL parameter"), 1)
            << c.operation << "\n" << log.dump();
    }
    // The read accessors and free take null without a status: text gives null, length gives 0, and
    // free does nothing.
    EXPECT_EQ(wk_string_text(nullptr), nullptr);
    EXPECT_EQ(wk_string_length(nullptr), 0);
    wk_string_free(nullptr);
    EXPECT_EQ(s.text, nullptr);
}

TEST(String, ClassWrapper)
{
    // The copy constructor makes its own buffer, and b can be passed straight to
    // wk_string_append_text where a record pointer is expected.
    CWKString a("first");
    CWKString b(a);
    EXPECT_STREQ(b.c_str(), "first");
    EXPECT_NE(a.get()->text, b.get()->text);
    wk_string_append_text(b, " second");
    EXPECT_STREQ(b.c_str(), "first second");
    EXPECT_STREQ(a.c_str(), "first");
    a = b;
    CWKString &alias = a;
    a = alias; // assigning to itself keeps the text
    EXPECT_STREQ(a.c_str(), "first second");
    // After clear, and for a default-built wrapper, c_str gives "" instead of the null that
    // wk_string_text gives for an empty record.
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_STREQ(a.c_str(), "");
    CWKString none;
    EXPECT_STREQ(none.c_str(), "");
    EXPECT_EQ(none.length(), 0);
}

TEST(Alloc, SizesAndFailuresAreReportedWithTheCallersLocation)
{
    WkLogCapture log;
    // Zero and negative sizes are refused with null, and wk_calloc's failure is also logged as a
    // bad malloc size; both lines carry the caller's file name, test_string.cpp.
    EXPECT_EQ(wk_malloc(0), nullptr);
    EXPECT_EQ(wk_calloc(-4), nullptr);
    EXPECT_EQ(log.count("ERROR   at test_string.cpp:"), 2) << log.dump();
    EXPECT_EQ(log.count(": bad malloc size 0"), 1) << log.dump();
    EXPECT_EQ(log.count(": bad malloc size -4"), 1) << log.dump();

    auto *zeroed = static_cast<unsigned char *>(wk_calloc(64));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(zeroed[i], 0);
    wk_free(zeroed);

    char *copy = wk_strdup("d\xC3\xA9j\xC3\xA0 vu");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "d\xC3\xA9j\xC3\xA0 vu");
    wk_free(copy);
    // wk_strdup of null returns null and wk_free of null is accepted.
    EXPECT_EQ(wk_strdup(nullptr), nullptr);
    wk_free(nullptr);
}
