// Text from the AMS that is not valid UTF-8 or holds control characters: the
// CLI and the export print it valid and harmless, warn naming the object,
// succeed, and a change that does not touch it sends it back byte for byte.
// The texts the CLI sends carry no control characters.
#include "cli_test_support.h"

#include <sqlite3.h>

namespace {

class CliSafeText : public CliFileDbTest {
protected:
    // Runs one statement with one text parameter on amsim's database, amsim stopped.
    void Sql(const std::string &statement, const std::string &text)
    {
        server->stop();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((home + "/ams.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt *query = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, statement.c_str(), -1, &query, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_bind_text(query, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(query), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(query);
        sqlite3_close(db);
        Restart();
    }

    std::string Username(int serverId) const
    {
        for (const AmsIzoServer &s : server->servers())
            if (s.id == serverId)
                return s.username;
        return {};
    }
};

bool HoldsRawControl(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((c < 0x20 && !lineEnd) || c == 0x7f)
            return true;
    }
    return false;
}

TEST_F(CliSafeText, BadTextFromTheAmsIsPrintedSafeAndGoesBackUntouched)
{
    const std::vector<std::pair<const char *, std::string>> inputs = {
        {"lone continuation byte", "izo\x80" "admin"},
        {"truncated sequence", "izo\xE6\x9D"},
        {"overlong form", "izo\xC0\xAF"},
        {"encoded surrogate", "izo\xED\xA0\x80"},
        {"0xFF", "\xFFizo"},
        {"ESC", "izo\x1b]0;owned\x07"},
        {"line feed and tab", "izo\nadmin\tx"},
    };
    for (const auto &[what, raw] : inputs) {
        SCOPED_TRACE(what);
        // The Izo server's user name, as credentials that decrypt to these bytes.
        Sql("UPDATE izo_servers SET username = ?1 WHERE id = 1", raw);

        const CliRun json = Run({"servers", "list", "--output", "json"});
        EXPECT_EQ(json.status, 0) << json.err;
        Json servers;
        ASSERT_NO_THROW(servers = json.json()) << json.out;
        EXPECT_EQ(CheckOutput("serverList", servers), "");
        // JSON escapes control characters itself: only bytes that are not UTF-8 are replaced, with a warning.
        const bool invalid = raw.find_first_of("\x80\xA0\xAF\xFF\x9D") != std::string::npos;
        EXPECT_EQ(json.err.find("Warning: id 1") != std::string::npos, invalid) << json.err;
        for (const char *format : {"table", "csv"}) {
            const CliRun run = Run({"servers", "list", "--output", format});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_FALSE(HoldsRawControl(run.out)) << run.out;
            EXPECT_NE(run.err.find("Warning: id 1"), std::string::npos) << run.err;
        }

        // The export writes valid JSON too.
        const std::string bundle = home + "/bundle.json";
        const CliRun exported = Run({"export", "--only", "izoServers", "-o", bundle});
        EXPECT_EQ(exported.status, 0) << exported.err;
        std::ifstream file(bundle, std::ios::binary);
        Json parsedBundle;
        EXPECT_NO_THROW(parsedBundle = Json::parse(file));
        EXPECT_EQ(exported.err.find("Warning: izoServers") != std::string::npos, invalid) << exported.err;

        // A change of the port leaves the user name exactly as it was.
        const CliRun changed = Run({"servers", "change", "1", "--izo-port", "18099"});
        EXPECT_EQ(changed.status, 0) << changed.err;
        EXPECT_EQ(Username(1), raw);
        ASSERT_EQ(Run({"servers", "change", "1", "--izo-port", "18081"}).status, 0);
    }
}

TEST_F(CliSafeText, ControlCharactersInNamesAreRefusedBeforeAnythingIsSent)
{
    server->clearRequests();
    const std::vector<std::vector<std::string>> commands = {
        {"states", "add", "Deux\nlignes"},
        {"lists", "create", "Tab\tulée"},
        {"schedules", "create", "Esc\x1b", "mon"},
        {"rules", "create", "R\x7f", "--hours", "2", "--camera", "1/1"},
        {"lists", "create", "L", "2030-01-01=desc\r\nription"},
    };
    for (const std::vector<std::string> &command : commands) {
        const CliRun run = Run(command);
        EXPECT_EQ(run.status, 2) << command[2] << ": " << run.err;
        EXPECT_NE(run.err.find("control characters"), std::string::npos) << run.err;
    }
    for (const char *page : {"/ackStateManager.xml", "/createHolidayList.xml", "/createAlarmSuspensionSchedule.xml",
                             "/createAlarmSuspensionRule.xml"})
        EXPECT_EQ(Count(page), 0) << page;
}

} // namespace
