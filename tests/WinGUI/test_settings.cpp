// Start-up settings: the command line and the remembered hosts.
#include "CConfigCommandLineInfo.h"
#include "OrvSettings.h"
#include "wk_http_answer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

OrvConnectionSettings load(std::vector<const char *> args)
{
    args.insert(args.begin(), "Tarnwick");
    return OrvLoadConnectionSettings(static_cast<int>(args.size()), args.data());
}

// A map-backed store whose writes can be made to fail from a given count on.
class MapStore : public IOrvSettingsStore {
public:
    bool ReadString(const std::string &subkey, const std::string &name, std::string &value) override
    {
        auto it = values.find(subkey + "\\" + name);
        if (it == values.end())
            return false;
        value = it->second;
        return true;
    }
    bool WriteString(const std::string &subkey, const std::string &name,
                     const std::string &value) override
    {
        if (writesLeft == 0)
            return false;
        --writesLeft;
        values[subkey + "\\" + name] = value;
        return true;
    }
    void set(const std::string &name, const std::string &value) { values["ORV\\" + name] = value; }
    std::string get(const std::string &name) const
    {
        auto it = values.find("ORV\\" + name);
        return it == values.end() ? "<unset>" : it->second;
    }

    std::map<std::string, std::string> values;
    int writesLeft = -1; // negative: unlimited
};

} // namespace

TEST(CommandLine, Options)
{
    struct Case {
        std::vector<const char *> args;
        const char *host;
        int port;
        const char *user;
        const char *password;
        bool connects;
    } cases[] = {
        {{}, "127.0.0.1", 18084, "", "", false},
        {{"-server", "ams1", "/user", "admin", "-password", "pw"}, "ams1", 18084, "admin", "pw", true},
        {{"/PASSWORD", "pw", "-USER", "Admin"}, "127.0.0.1", 18084, "Admin", "pw", true},
        {{"-port", "20000"}, "127.0.0.1", 20000, "", "", false},
        {{"-port", "0"}, "127.0.0.1", 18084, "", "", false},
        {{"-port", "x25"}, "127.0.0.1", 18084, "", "", false},
        {{"-port", "81abc"}, "127.0.0.1", 81, "", "", false},
        {{"-port", "99999999999999"}, "127.0.0.1", 2147483647, "", "", false},
        // The server value is a host as it stands, colon and all.
        {{"-server", "ams:9000"}, "ams:9000", 18084, "", "", false},
        // An option as the last argument has no value and changes nothing.
        {{"-user", "u", "-server"}, "127.0.0.1", 18084, "u", "", false},
        // A value without a pending option, or after an unknown one, is ignored.
        {{"stray", "-verbose", "yes", "ams2"}, "127.0.0.1", 18084, "", "", false},
        // A flag replaces the pending one; each value clears it.
        {{"-server", "-user", "bob", "carol"}, "127.0.0.1", 18084, "bob", "", false},
        // An empty value keeps the default.
        {{"-server", ""}, "127.0.0.1", 18084, "", "", false},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const char *a : c.args)
            trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        OrvConnectionSettings s = load(c.args);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.defaultPort, 18084);
        EXPECT_EQ(s.userName, c.user);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.ConnectsAtStart(), c.connects);
    }
}

TEST(RememberedHosts, MoveToFront)
{
    struct Case {
        OrvHostList before;
        const char *host;
        OrvHostList after;
    } cases[] = {
        {{"a", "b", "c"}, "B", {"B", "a", "c"}},
        {{"a", "b", "c"}, "a", {"a", "b", "c"}},
        {{"a", "b", "c"}, "d", {"d", "a", "b", "c"}},
        {{}, "first", {"first"}},
        {{"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
        {{"a", "b", "c", "d", "e"}, "E", {"E", "a", "b", "c", "d"}},
        // The search stops at the first empty entry.
        {{"a", "", "c"}, "c", {"c", "a", "", "c"}},
        {{"a", "b"}, "ams:9000", {"ams:9000", "a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        OrvHostList hosts = c.before;
        EXPECT_TRUE(OrvMoveHostToFront(hosts, c.host));
        EXPECT_EQ(hosts, c.after);
    }
    // An empty host would hide the whole list behind an empty first entry.
    OrvHostList hosts{"a", "b"};
    EXPECT_FALSE(OrvMoveHostToFront(hosts, ""));
    EXPECT_EQ(hosts, (OrvHostList{"a", "b"}));
}

TEST(RememberedHosts, ReadStopsAtTheFirstFailedRead)
{
    MapStore store;
    store.set("RemoteHost0", "h0");
    store.set("RemoteHost1", "h1");
    store.set("RemoteHost3", "h3"); // after a gap: not read
    store.set("RemoteHost4", std::string(299, 'x'));
    OrvSettings settings(store);
    OrvHostList hosts{"old0", "old1", "old2", "old3", "old4"};
    settings.ReadRememberedHosts(hosts);
    EXPECT_EQ(hosts, (OrvHostList{"h0", "h1", "", "", ""}));

    // Values are read into 300 bytes: a longer one does not read.
    store.set("RemoteHost2", "h2");
    store.set("RemoteHost3", std::string(300, 'y'));
    settings.ReadRememberedHosts(hosts);
    EXPECT_EQ(hosts, (OrvHostList{"h0", "h1", "h2", "", ""}));
    store.set("RemoteHost3", "h3");
    settings.ReadRememberedHosts(hosts);
    EXPECT_EQ(hosts[4], std::string(299, 'x'));

    std::string user = "kept";
    settings.ReadUserName(user);
    EXPECT_EQ(user, "kept");
    store.set("RemoteUsername", "admin");
    settings.ReadUserName(user);
    EXPECT_EQ(user, "admin");
}

TEST(RememberedHosts, WriteStopsAtTheFirstEmptyEntryOrFailedWrite)
{
    MapStore store;
    store.set("RemoteHost3", "stale");
    OrvSettings settings(store);
    OrvHostList hosts{"a", "b"};
    settings.RememberHost(hosts, "c");
    EXPECT_EQ(store.get("RemoteHost0"), "c");
    EXPECT_EQ(store.get("RemoteHost1"), "a");
    EXPECT_EQ(store.get("RemoteHost2"), "b");
    // Beyond the first empty entry the store keeps what it had.
    EXPECT_EQ(store.get("RemoteHost3"), "stale");

    store.writesLeft = 2;
    settings.RememberHost(hosts, "d");
    EXPECT_EQ(store.get("RemoteHost0"), "d");
    EXPECT_EQ(store.get("RemoteHost1"), "c");
    EXPECT_EQ(store.get("RemoteHost2"), "b") << "writing stopped at the failed write";
    EXPECT_EQ(hosts, (OrvHostList{"d", "c", "a", "b"}));

    store.writesLeft = -1;
    EXPECT_TRUE(settings.WriteUserName("admin"));
    EXPECT_EQ(store.get("RemoteUsername"), "admin");
    store.writesLeft = 0;
    EXPECT_FALSE(settings.WriteUserName("other"));
    EXPECT_EQ(store.get("RemoteUsername"), "admin");

    // A round trip through the store.
    store.writesLeft = -1;
    settings.WriteRememberedHosts(hosts);
    OrvHostList read;
    settings.ReadRememberedHosts(read);
    EXPECT_EQ(read, (OrvHostList{"d", "c", "a", "b", ""})) << "RemoteHost4 was never written";
}

// --max-answer-mb sets the HTTP client's answer limit; a value that is not a
// whole number of megabytes from 1 to 2047 is refused with its text and
// leaves the limit as it was.
TEST(CommandLine, MaxAnswerMegabytes)
{
    struct Case {
        std::vector<const char *> args;
        bool accepted;
        int limit;
    } cases[] = {
        {{}, true, WK_HTTP_DEFAULT_ANSWER_LIMIT_MB},
        {{"--max-answer-mb", "8"}, true, 8},
        {{"/MAX-ANSWER-MB", "2047", "-server", "ams"}, true, 2047},
        {{"-max-answer-mb", "0"}, false, WK_HTTP_DEFAULT_ANSWER_LIMIT_MB},
        {{"--max-answer-mb", "2048"}, false, WK_HTTP_DEFAULT_ANSWER_LIMIT_MB},
        {{"--max-answer-mb", "12abc"}, false, WK_HTTP_DEFAULT_ANSWER_LIMIT_MB},
        {{"--max-answer-mb", "-5"}, false, WK_HTTP_DEFAULT_ANSWER_LIMIT_MB},
        {{"--max-answer-mb"}, false, WK_HTTP_DEFAULT_ANSWER_LIMIT_MB},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"Tarnwick"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string trace;
        for (const char *a : c.args)
            trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        wk_http_set_answer_limit_mb(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB);
        std::string error;
        EXPECT_EQ(OrvApplyAnswerLimit(static_cast<int>(argv.size()), argv.data(), &error), c.accepted);
        EXPECT_EQ(wk_http_answer_limit_mb(), c.limit);
        if (!c.accepted) {
            EXPECT_NE(error.find("--max-answer-mb"), std::string::npos) << error;
        }
    }
    wk_http_set_answer_limit_mb(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB);
}
