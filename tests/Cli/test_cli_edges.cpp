// What a script meets at the edges of tarnwick-cli: imports whose JSON follows
// the schema whatever happens, password files that cannot serve, usage texts
// that say what is wrong, a replace that says what it drops, and the global
// --dry-run.
#include "cli_test_support.h"

#include <sstream>

namespace {

class CliEdges : public CliTest {};

TEST_F(CliEdges, ImportOutputFollowsTheSchemaInEveryCase)
{
    const std::string bundle = home + "/bundle.json";
    ASSERT_EQ(Run({"export", "-o", bundle}).status, 0);
    // Nothing to import: still a JSON document, the plan.
    const CliRun nothing = Run({"import", bundle});
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(CheckOutput("importPlan", nothing.json()), "") << nothing.out;

    ASSERT_EQ(Run({"rules", "create", "Nouvelle", "--hours", "4", "--camera", "1/1"}).status, 0);
    ASSERT_EQ(Run({"export", "-o", bundle}).status, 0);
    ASSERT_EQ(Run({"rules", "delete", "Nouvelle"}).status, 0);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"import", bundle, "--dry-run"}, {"--dry-run", "import", bundle}}) {
        const CliRun dry = Run(args);
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(CheckOutput("importPlan", dry.json()), "") << dry.out;
    }
    const CliRun applied = Run({"import", bundle});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(CheckOutput("importResults", applied.json()), "") << applied.out;
}

TEST_F(CliEdges, APasswordFileThatCannotServeIsAUsageError)
{
    const std::string empty = WriteFile("empty.txt", "");
    std::filesystem::create_directories(home + "/folder");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {empty, "is empty"},
        {home + "/folder", "Is a directory"},
        {home + "/missing", "No such file"},
    };
    server->clearRequests();
    for (const auto &[file, says] : cases) {
        const CliRun run = Run({"servers", "list", "--password-file", file});
        EXPECT_EQ(run.status, 2) << file;
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    }
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(CliEdges, UsageErrorsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    ASSERT_EQ(Run({"lists", "create", "Exceptions", "--exception", "2030-01-01"}).status, 0);
    const std::vector<Case> cases = {
        {{"rules", "create", "E", "--exceptions", "Exceptions", "--period", "04:00-02:00", "--camera", "1/1"},
         "the end comes before the start"},
        {{"schedules", "create", "S", "mon 09:00-09:00"}, "an empty range"},
        {{"timeline", "--camera", "1/99"}, "not found"},
        {{"--dry-run", "states", "list"}, "--dry-run"},
    };
    for (const Case &c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // The console's checks, without the console's buttons.
    const CliRun blank = Run({"rules", "create", " ", "--hours", "2", "--camera", "1/1"});
    EXPECT_EQ(blank.err.find("<OK>"), std::string::npos) << blank.err;
    // A usage error is no output: the help it shows goes to standard error.
    const CliRun bare = Run({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(bare.out.empty());
    EXPECT_NE(bare.err.find("Commands:"), std::string::npos);
}

TEST_F(CliEdges, WhatUsedToBeRefusedIsDone)
{
    // A zone with "now", an empty list, a global --dry-run before the command.
    EXPECT_EQ(Run({"rules", "create", "GMT maintenant", "--hours", "72", "--zone", "gmt", "--camera", "1/1"}).status,
              0);
    EXPECT_EQ(Run({"lists", "create", "Vide plus tard"}).status, 0);
    server->clearRequests();
    const CliRun dry = Run({"--dry-run", "states", "add", "Sèche"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(CheckOutput("dryRun", dry.json()), "");
    EXPECT_EQ(Count("/ackStateManager.xml"), 0);
}

TEST_F(CliEdges, AReplaceSaysWhatItDropsAddsAndKeeps)
{
    ASSERT_EQ(Run({"lists", "create", "Trois", "2030-01-01", "2030-01-02", "2030-01-03"}).status, 0);
    const std::string file = WriteFile("dates.csv", "2030-01-03,c\n2030-05-01,m\n");
    const CliRun run = Run({"lists", "import", "Trois", file, "--replace"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("2 dates removed, 1 added, 1 kept"), std::string::npos) << run.err;
}

} // namespace

namespace {

TEST_F(CliEdges, WatchWritesCsvAndATimeZoneOnlyWhenItChanges)
{
    std::vector<std::string> argv = {TARNWICK_CLI, "watch", "--output", "csv"};
    CliProcess watch(argv, Environment());
    ASSERT_TRUE(server->waitForStatusStreams(1, 20000));
    // The same zone pushed twice, then another one.
    server->pushAmsStatus();
    server->pushAmsStatus();
    AmsTimeZone zone = server->amsTimeZone();
    zone.name = "Asia/Tokyo";
    zone.gmtOffset = -32400;
    server->setAmsTimeZone(zone);
    ASSERT_TRUE(watch.WaitForOutput(std::regex("Asia/Tokyo"), std::chrono::seconds(20))) << watch.SoFar().out;
    watch.Signal(SIGINT);
    const CliRun run = watch.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Time,Event,Message\r\n", 0), 0u) << run.out;
    std::stringstream lines(run.out);
    std::string line;
    int zones = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.back(), '\r') << line;
        zones += line.find(",amsTimeZone,") != std::string::npos;
    }
    // At most the first zone (if its push came after the stream opened) and the new one.
    EXPECT_LE(zones, 2);
    EXPECT_GE(zones, 1);
}

} // namespace
