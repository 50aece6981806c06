// The three authorization schemes against the users table, the freshness
// window and nonce replay of the token schemes, and the probe.
#include "AmsAuth.h"
#include "ams_test_client.h"
#include "ams_test_server.h"

#include <gtest/gtest.h>

namespace {

// Pairs a scheme name, which also becomes the test-name suffix, with a function that builds that
// scheme's Authorization header from a user name and a password.
struct SchemeCase {
    const char *name;
    std::string (*header)(const std::string &user, const std::string &password);
};

// Each entry is one parameter of the Schemes suite; the two token schemes both go through
// token_auth and differ only in its first argument, false for UsernameTokenSHA1 and true for
// UsernamePasswordSHA1.
const SchemeCase SCHEMES[] = {
    {"Basic", [](const std::string &u, const std::string &p) { return basic_auth(u, p); }},
    {"UsernameTokenSHA1", [](const std::string &u, const std::string &p) { return token_auth(false, u, p); }},
    {"UsernamePasswordSHA1", [](const std::string &u, const std::string &p) { return token_auth(true, u, p); }},
};

// Each test starts its own server with default options, so every scheme is checked against the
// same default users table.
class Schemes : public ::testing::TestWithParam<SchemeCase> {
protected:
    std::unique_ptr<AmsServer> server = start_server();

    // A failed connection is recorded as a test failure and yields a default RawAnswer, so the
    // caller's status checks fail instead of dereferencing an empty optional.
    RawAnswer read(const std::string &authorization)
    {
        std::optional<RawAnswer> answer = http_get(server->port(), "/getAlarmAckStates.xml", {authorization});
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(RawAnswer{});
    }
};

TEST_P(Schemes, RightPasswordIsServedWrongOrDisabledIsRefused)
{
    const SchemeCase &scheme = GetParam();
    EXPECT_EQ(read(scheme.header("admin", "admin123")).status, 200);
    // User names are matched without regard to case, passwords exactly.
    EXPECT_EQ(read(scheme.header("ADMIN", "admin123")).status, 200);
    // Only the case of one letter differs from the right password, so this refusal is expected to
    // carry code 22, which is distinct from the code 25 a disabled account gets below.
    RawAnswer wrong = read(scheme.header("admin", "Admin123"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(XmlAnswer(wrong.body).text("code"), "22");
    // An unknown user is refused as well; only the status is checked here, not the code.
    EXPECT_EQ(read(scheme.header("nobody", "admin123")).status, 401);
    // The default table is expected to hold stagiaire as a disabled account, so even its right
    // password gets 401 with code 25.
    RawAnswer disabled = read(scheme.header("stagiaire", "stagiaire1"));
    EXPECT_EQ(disabled.status, 401);
    EXPECT_EQ(XmlAnswer(disabled.body).text("code"), "25");
}

TEST_P(Schemes, AreRefusedWhenNotOffered)
{
    AmsServerOptions options;
    // The second server offers exactly one scheme that is never the one under test:
    // UsernameTokenSHA1 normally, Basic when the parameter is UsernameTokenSHA1 itself.
    options.authTypes = {"UsernameTokenSHA1"};
    if (std::string(GetParam().name) == "UsernameTokenSHA1")
        options.authTypes = {"Basic"};
    auto other = start_server(options);
    std::optional<RawAnswer> answer =
        http_get(other->port(), "/getAlarmAckStates.xml", {GetParam().header("admin", "admin123")});
    // Right credentials in a scheme the server does not offer are still refused.
    EXPECT_EQ(answer->status, 401);
}

INSTANTIATE_TEST_SUITE_P(Amsim, Schemes, ::testing::ValuesIn(SCHEMES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TokenFreshness, StaleOrReplayedTokensAreRefused)
{
    auto server = start_server(); // 300 s window
    int port = server->port();
    auto status = [port](const std::string &authorization) {
        return http_get(port, "/userList.xml", {authorization})->status;
    };
    // The offsets are in milliseconds. -290000 is 290 s old, inside the 300 s window. -310000 and
    // +310000 are 10 s outside it on either side, so the window is expected to hold for future
    // timestamps as well as past ones.
    EXPECT_EQ(status(token_auth(false, "admin", "admin123", -290000)), 200);
    EXPECT_EQ(status(token_auth(false, "admin", "admin123", -310000)), 401);
    EXPECT_EQ(status(token_auth(true, "admin", "admin123", +310000)), 401);

    // One header is built once and sent twice. The first use is served, and the identical second
    // one must be refused, with a message containing "replayed".
    std::string header = token_auth(false, "admin", "admin123");
    EXPECT_EQ(status(header), 200);
    RawAnswer replay = *http_get(port, "/userList.xml", {header});
    EXPECT_EQ(replay.status, 401);
    EXPECT_NE(XmlAnswer(replay.body).text("message")->find("replayed"), std::string::npos);
    // A refused attempt does not use up its nonce.
    std::string nonce = "0123456789abcdef";
    // The fixed nonce is first sent with a wrong password. Because that refusal leaves the nonce
    // unused, the same nonce with the right password is still served.
    EXPECT_EQ(status(token_auth(false, "admin", "wrong", 0, nonce)), 401);
    EXPECT_EQ(status(token_auth(false, "admin", "admin123", 0, nonce)), 200);
}

TEST(TokenFormat, MalformedHeadersAreRefused)
{
    auto server = start_server();
    std::string good = token_auth(true, "admin", "admin123");
    // Keeps every field of the good header up to and including its last '|', then appends the last
    // field of a header built for the password "other". The earlier fields stay valid for
    // admin123, while the last one is for a different text.
    std::string otherPassword = good.substr(0, good.rfind('|') + 1) +
                                token_auth(true, "admin", "other").substr(token_auth(true, "admin", "other").rfind('|') + 1);
    // Each header trips a different check: a single field, a first field that is not base64, a
    // timestamp that is not one, Basic credentials without a colon, an unsupported scheme, and two
    // bad last fields.
    const std::string headers[] = {
        "Authorization: UsernameTokenSHA1 onlyonefield",
        "Authorization: UsernameTokenSHA1 !!notbase64|admin|2030-01-01T00:00:00.000|x",
        "Authorization: UsernameTokenSHA1 QUJD|admin|yesterday|x",
        "Authorization: Basic " + std::string("bm9jb2xvbg=="), // "nocolon"
        "Authorization: Digest abc",
        good.substr(0, good.rfind('|') + 1) + "bm55WUThB4C1mDMcDP==", // encrypted password that is not one
        otherPassword, // digest right, encrypted password of another text
    };
    for (const std::string &header : headers) {
        std::optional<RawAnswer> answer = http_get(server->port(), "/userList.xml", {header});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 401) << header;
        // Every refusal must still be a commandStatus document, not an empty 401.
        EXPECT_EQ(XmlAnswer(answer->body).rootName(), "commandStatus");
    }
    EXPECT_EQ(http_get(server->port(), "/userList.xml")->status, 401); // no header at all
}

TEST(SchemeNames, OnlyTheWholeNameCounts)
{
    // A NUL inside the scheme word does not end it: "Basic\0\0" is no Basic.
    AmsAuth auth({"Basic"}, 300);
    auto lookup = [](const std::string &name) -> std::optional<AmsUser> {
        // Only "admin" resolves, to a user built with id 1, password admin123, true and
        // AMS_PERM_ALL; any other name gives no user.
        return name == "admin" ? std::optional<AmsUser>(AmsUser{1, "admin", "admin123", true, AMS_PERM_ALL})
                               : std::nullopt;
    };
    const std::string credentials = " YWRtaW46YWRtaW4xMjM="; // admin:admin123
    // A status of 0 means accepted. The scheme word is matched without regard to case, as bASIC
    // shows, but it must match whole, so an extra letter gives 25.
    EXPECT_EQ(auth.verify("Basic" + credentials, lookup, 0).status, 0);
    EXPECT_EQ(auth.verify("bASIC" + credentials, lookup, 0).status, 0);
    // The length-taking std::string constructor keeps both NUL bytes, whereas a plain literal
    // would end the string at the first one.
    EXPECT_EQ(auth.verify(std::string("Basic\0\0", 7) + credentials, lookup, 0).status, 25);
    EXPECT_EQ(auth.verify("Basicx" + credentials, lookup, 0).status, 25);
}

TEST(NoAuthentication, RequestsActAsTheAdministrator)
{
    AmsServerOptions options;
    options.authTypes = {};
    auto server = start_server(options);
    XmlAnswer probe(http_get(server->port(), "/getAuthTypes.xml")->body);
    // With no schemes configured, the probe lists no authType element at all.
    EXPECT_EQ(probe.find("authTypes/authType"), nullptr);
    // LogonSession needs a header line; this one carries no credentials, yet the logon is expected
    // to succeed.
    LogonSession session(server->port(), "X-Nothing: 1");
    ASSERT_TRUE(session.ok());
    std::optional<RawAnswer> answer =
        http_post(server->port(), "/deleteAlarmSuspensionRule.xml",
                  session_document("deleteAlarmSuspensionRuleReq", session.id(), "<id>1</id>"));
    EXPECT_EQ(answer->status, 200) << answer->body;
    ASSERT_FALSE(server->requests().empty());
    // The request log names the acting user, which must be admin even though no credentials were
    // sent.
    EXPECT_EQ(server->requests().back().user, "admin");
}

} // namespace
