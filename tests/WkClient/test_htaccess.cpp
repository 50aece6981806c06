// Authorization lines: Base64 and the SHA-1 token schemes.
#include "wk_crypt.h"
#include "wk_htaccess.h"
#include "wk_log_capture.h"
#include "wk_status.h"
#include "wk_token_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>


using namespace wk_token_check;

// Checks that b64 uses the standard Base64 alphabet and padding, and that
// wk_htaccess_base64_encode refuses an output buffer smaller than its size rule before encoding.
TEST(Base64, StandardAlphabetPaddingAndSizeRule)
{
    EXPECT_EQ(b64(""), "");
    // One input byte gives two characters and two '=', two bytes give three characters and one
    // '=', and three bytes fill a group of four with no padding.
    EXPECT_EQ(b64("f"), "Zg==");
    EXPECT_EQ(b64("fo"), "Zm8=");
    EXPECT_EQ(b64("foo"), "Zm9v");
    // The two high bytes produce '+' and '/', so the encoder uses the standard alphabet and not
    // the URL-safe one.
    EXPECT_EQ(b64(std::string("\xfb\xff", 2)), "+/8=");
    char out[8];
    // 3 bytes need 3 * 4 / 3 + 4 = 8 bytes of output.
    EXPECT_EQ(wk_htaccess_base64_encode("foo", 3, out, 7), WK_BAD_PARAMETER);
    EXPECT_EQ(wk_htaccess_base64_encode("foo", 3, out, 8), WK_OK);
}

// Builds a line for each scheme and input pair, then hands it to check_token_line with the same
// type, user and password, which must recover a matching digest from the line.
TEST(UsernameToken, LinesCarryAVerifiableDigest)
{
    struct {
        int type;
        const char *user;
        const char *password;
    } cases[] = {
        {WK_AUTH_USERNAME_TOKEN_SHA1, "admin", "s3cret"},
        {WK_AUTH_USERNAME_TOKEN_SHA1, "admin", ""},
        {WK_AUTH_USERNAME_PASSWORD_SHA1, "opérateur", "mot de passe long de 24"},
        {WK_AUTH_USERNAME_PASSWORD_SHA1, "admin", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        char line[WK_HTACCESS_LINE_SIZE];
        int length = 0;
        ASSERT_EQ(wk_htaccess_make_username_token_auth(c.type, c.user, c.password, line, sizeof line, &length), WK_OK);
        // The reported length must equal strlen of the line, so it leaves out the terminator.
        EXPECT_EQ(length, static_cast<int>(strlen(line)));
        check_token_line(line, c.type, c.user, c.password);
    }
}

TEST(UsernameToken, NoncesDiffer)
{
    char a[WK_HTACCESS_LINE_SIZE], b[WK_HTACCESS_LINE_SIZE];
    // A null length pointer is accepted. Two calls with identical inputs must differ in the first
    // '|' field, so that field changes on every call.
    ASSERT_EQ(wk_htaccess_make_username_token_auth(2, "u", "p", a, sizeof a, nullptr), WK_OK);
    ASSERT_EQ(wk_htaccess_make_username_token_auth(2, "u", "p", b, sizeof b, nullptr), WK_OK);
    EXPECT_NE(split(a, '|')[0], split(b, '|')[0]);
}

TEST(UsernameToken, RefusedInputs)
{
    WkLogCapture log;
    char line[WK_HTACCESS_LINE_SIZE];
    // Type 1 is refused, and the log names both the function and the value.
    EXPECT_EQ(wk_htaccess_make_username_token_auth(1, "u", "p", line, sizeof line, nullptr), WK_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("wk_htaccess_make_username_token_auth: invalid authType 1"));
    // A user name with CR LF would add a header line of its own.
    EXPECT_EQ(wk_htaccess_make_username_token_auth(2, "u\r\nX-Admin: 1", "p", line, sizeof line, nullptr),
              WK_BAD_PARAMETER);
    // A bare LF in the password is refused under type 3 as well. The output line is then left as
    // an empty string.
    EXPECT_EQ(wk_htaccess_make_username_token_auth(3, "u", "p\n", line, sizeof line, nullptr), WK_BAD_PARAMETER);
    EXPECT_STREQ(line, "");
    // The log is cleared so that the next message can only come from the call with the long name.
    log.clear();
    // A 200-byte name cannot fit in WK_HTACCESS_LINE_SIZE, so the call fails on the output size
    // and not on the content of the name.
    std::string longName(200, 'n');
    EXPECT_EQ(wk_htaccess_make_username_token_auth(2, longName.c_str(), "p", line, sizeof line, nullptr),
              WK_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("wk_htaccess_make_username_token_auth: Output buffer too small")) << log.dump();
}
