// timeline and check against amsim's demo data. The commands are run in
// process from their table (CliTimelineCommands), with the context the
// program would give them, and their output is checked against the schema.
#include "CliCommands.h"
#include "cli_test_support.h"

#include <cstdio>

namespace {

// Runs the timeline and check commands inside the test process. The base setup is followed by
// English messages, so that the texts compared below are fixed.
class CliTimelineTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        wk_gui_set_lang(WK_LANG_EN_US);
    }

    // Runs the command in process; the exit status, standard output and the error's text.
    CliRun RunCommand(const std::string &group, const std::vector<std::string> &args,
                      CliFormat format = CliFormat::Json)
    {
        // Finds the command by group in CliTimelineCommands and builds the context that the
        // program would pass. Output goes to temporary files and is read back afterwards; on a
        // CCliError only the exception's text is kept as err, not what was written to context.err.
        CliRun run;
        const std::vector<CliCommand> commands = CliTimelineCommands();
        auto command =
            std::find_if(commands.begin(), commands.end(), [&](const CliCommand &c) { return group == c.group; });
        if (command == commands.end()) {
            ADD_FAILURE() << "no command " << group;
            return run;
        }
        // Temporary files take the place of the two streams. The deleter closes both of them on
        // every return path.
        std::unique_ptr<FILE, int (*)(FILE *)> out(tmpfile(), fclose), err(tmpfile(), fclose);
        CliContext context;
        context.connection = {"127.0.0.1", server->port(), "admin", "admin123"};
        context.format = format;
        context.quiet = true;
        context.out = out.get();
        context.err = err.get();
        // The deadline is the current time plus the context's default timeout.
        context.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(context.timeoutSeconds);
        try {
            // A CCliError becomes the exit status and message. Any other exception propagates and
            // fails the test.
            run.status = command->run(context, CliParseArgs(args, command->options));
        } catch (const CCliError &e) {
            run.status = e.ExitStatus();
            run.err = e.what();
        }
        // The buffered data must be flushed and the file rewound before reading. Otherwise the
        // read starts at the end and returns nothing.
        fflush(out.get());
        rewind(out.get());
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, out.get())) > 0)
            run.out.append(buffer, n);
        return run;
    }

    // Returns an empty Json on failure. The callers' is_object checks then fail, instead of a
    // schema being checked against nothing.
    Json TimelineJson(const std::vector<std::string> &args)
    {
        CliRun run = RunCommand("timeline", args);
        EXPECT_EQ(run.status, 0) << run.err;
        if (run.status != 0)
            return Json();
        Json json = run.json();
        EXPECT_EQ(CheckOutput("timeline", json), "");
        return json;
    }

    // value() returns an empty array when the interval has no rules key, so such an interval
    // matches no name.
    static bool HasRule(const Json &interval, const std::string &name)
    {
        for (const Json &rule : interval.value("rules", Json::array()))
            if (rule["name"] == name)
                return true;
        return false;
    }
};

TEST_F(CliTimelineTest, ServerIntervalsFollowTheCamerasZone)
{
    // Office hours 08:00 to 18:00 in Tokyo on a Monday are 23:00 to 09:00 UTC (the day before).
    const Json json = TimelineJson({"--server", "Tokyo Dépôt", "--from", "2027-01-11", "--days", "1"});
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["scope"]["kind"], "server");
    // The scope counts every camera of the server. All four are suspended in the first interval.
    EXPECT_EQ(json["scope"]["cameraCount"], 4);
    EXPECT_EQ(json["from"], "2027-01-11T00:00:00Z");
    EXPECT_EQ(json["to"], "2027-01-12T00:00:00Z");
    const Json &intervals = json["intervals"];
    ASSERT_EQ(intervals.size(), 2u) << intervals.dump();
    EXPECT_EQ(intervals[0]["begin"], "2027-01-11T00:00:00Z");
    // The schedule's last minute, 18:00, is suspended to its end.
    EXPECT_EQ(intervals[0]["end"], "2027-01-11T09:01:00Z");
    EXPECT_EQ(intervals[0]["cameras"], 4);
    EXPECT_TRUE(HasRule(intervals[0], "Suspension heures de bureau"));
    // 08:00 Tuesday in Tokyo is 23:00 UTC on Monday. The interval is cut off at the end of the
    // one-day window.
    EXPECT_EQ(intervals[1]["begin"], "2027-01-11T23:00:00Z");
    EXPECT_EQ(intervals[1]["end"], "2027-01-12T00:00:00Z");
}

TEST_F(CliTimelineTest, ACameraSuspendedNowAndTheOtherFormats)
{
    // The demo's maintenance started two hours ago and lasts 48 hours.
    const Json json = TimelineJson({"--camera", "Paris Siège/Accueil", "--days", "1"});
    ASSERT_TRUE(json.is_object());
    ASSERT_FALSE(json["intervals"].empty());
    // The rule is already active, so the first interval is clipped to the start of the window.
    EXPECT_EQ(json["intervals"][0]["begin"], json["from"]);
    EXPECT_TRUE(HasRule(json["intervals"][0], "Maintenance accueil Paris"));
    EXPECT_EQ(json["scope"]["channelId"], 2);

    // A start with minutes is kept as given, and the first data row begins at it.
    const CliRun csv = RunCommand("timeline", {"--system", "--from", "2027-01-11 06:30"}, CliFormat::Csv);
    ASSERT_EQ(csv.status, 0) << csv.err;
    // RFC 4180: lines end with CR LF.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), "Begin (UTC),End (UTC),Cameras\r\n");
    EXPECT_NE(csv.out.find("\r\n2027-01-11T06:30:00Z,"), std::string::npos) << csv.out;
    const CliRun table =
        RunCommand("timeline", {"--camera", "Tokyo Dépôt/1", "--from", "2027-01-11"}, CliFormat::Table);
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("Suspension heures de bureau"), std::string::npos) << table.out;
}

TEST_F(CliTimelineTest, BadScopesAndWindowsAreUsageErrors)
{
    // The refused windows are day counts 0 and 367, a month of 13, and a start near the largest
    // year. The scope errors are no scope, two scopes, a camera without a channel, and unknown
    // servers or channels.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--system", "--server", "Tokyo Dépôt"},
        {"--system", "--days", "0"},
        {"--system", "--days", "367"},
        {"--system", "--from", "2027-13-01"},
        {"--system", "--from", "9998-12-31"},
        {"--camera", "Tokyo Dépôt"},
        {"--camera", "Nowhere/1"},
        {"--camera", "Tokyo Dépôt/Nope"},
        {"--server", "Nowhere"},
    };
    for (const auto &args : cases) {
        const CliRun run = RunCommand("timeline", args);
        EXPECT_EQ(run.status, CLI_EXIT_USAGE) << testing::PrintToString(args) << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
        // A usage error writes nothing to standard output.
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(CliTimelineTest, CheckExitsOneOnAnError)
{
    // The demo data may or may not contain an error, so the status is checked against the findings
    // rather than against a fixed value.
    CliRun before = RunCommand("check", {});
    ASSERT_TRUE(before.status == 0 || before.status == 1) << before.err;
    Json findings = before.json();
    EXPECT_EQ(CheckOutput("checkFindings", findings), "");
    bool error = false, unreachable = false;
    for (const Json &f : findings) {
        error = error || f["severity"] == "error";
        unreachable = unreachable || (f["code"] == "server-unreachable" &&
                                      f["message"].get<std::string>().find("Sydney Port") != std::string::npos);
    }
    // The exit status is 1 exactly when some finding has error severity.
    EXPECT_EQ(before.status, error ? 1 : 0);
    EXPECT_TRUE(unreachable) << findings.dump(1);

    // An exception list whose dates are all past leaves its rule nothing to suspend: an error.
    ASSERT_EQ(Run({"lists", "create", "Passé", "--exception", "2020-01-01"}).status, 0);
    const CliRun created = Run({"rules", "create", "Vieilles exceptions", "--exceptions", "Passé", "--period",
                                "08:00-09:00", "--camera", "Paris Siège/Accueil"});
    ASSERT_EQ(created.status, 0) << created.err;
    const CliRun after = RunCommand("check", {});
    EXPECT_EQ(after.status, 1);
    findings = after.json();
    EXPECT_EQ(CheckOutput("checkFindings", findings), "");
    bool past = false;
    for (const Json &f : findings)
        past = past || (f["code"] == "exception-dates-past" && f["severity"] == "error" &&
                        f["message"].get<std::string>().find("\"Vieilles exceptions\"") != std::string::npos);
    EXPECT_TRUE(past) << findings.dump(1);
}

} // namespace
