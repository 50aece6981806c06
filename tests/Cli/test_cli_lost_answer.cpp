// A change whose answer is lost is settled by reading the AMS back: done (0)
// when the change is there, 5 when the AMS cannot be read again; reads and
// logons whose connection is cut are 3, never a time-out.
#include "cli_test_support.h"

#include <thread>

namespace {

// Against an AMS that may restart.
class CliLostAnswer : public CliFileDbTest {
protected:
    int RulesNamed(const std::string &name) const
    {
        int n = 0;
        for (const AmsRule &r : server->rules())
            n += r.name == name;
        return n;
    }

    const AmsRule *Rule(const std::string &name) const
    {
        m_rules = server->rules();
        for (const AmsRule &r : m_rules)
            if (r.name == name)
                return &r;
        return nullptr;
    }

    // Runs the command while the AMS, once the page has been asked for, is
    // stopped (and started again when restart is set).
    CliRun RunWhileStopping(const std::vector<std::string> &args, const std::string &page, bool restart)
    {
        std::vector<std::string> argv = {TARNWICK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        server->clearRequests();
        CliProcess process(argv, Environment());
        EXPECT_TRUE(server->waitForRequests(page, 1, 30000));
        server->stop();
        if (restart)
            Restart();
        return process.Finish();
    }

    mutable std::vector<AmsRule> m_rules;
};

enum class Loss { CutShort, Stopped, TimedOut };

struct LossCase {
    const char *what;
    Loss loss;
};

// The answer to the change is lost in one of three ways; the change itself is made.
void Arrange(AmsServer &server, const std::string &page, Loss loss)
{
    AmsFault fault;
    switch (loss) {
    case Loss::CutShort: fault.dropAfterBytes = 50; break;
    case Loss::Stopped: fault.delayMs = 20000; break;
    case Loss::TimedOut: fault.delayMs = 20000; break;
    }
    server.setFault(page, fault);
}

const std::vector<std::string> kCreate = {"rules", "create", "Perdue", "--hours", "5", "--camera", "1/1"};

TEST_F(CliLostAnswer, ACreateChangeDeleteAndImportWhoseAnswerIsLostAreDone)
{
    // The bundle to import: a rule exported, then deleted.
    ASSERT_EQ(Run({"rules", "create", "Importée", "--hours", "6", "--camera", "1/2"}).status, 0);
    const std::string bundle = home + "/bundle.json";
    ASSERT_EQ(Run({"export", "--only", "rules", "-o", bundle}).status, 0);
    ASSERT_EQ(Run({"rules", "delete", "Importée"}).status, 0);

    struct Step {
        std::vector<std::string> args;
        std::string page;
        std::function<bool()> done;
    };
    const std::vector<Step> steps = {
        {kCreate, "/createAlarmSuspensionRule.xml", [&] { return RulesNamed("Perdue") == 1; }},
        {{"rules", "disable", "Perdue"}, "/changeAlarmSuspensionRule.xml",
         [&] { return Rule("Perdue") && Rule("Perdue")->state == AMS_RULE_DISABLED; }},
        {{"rules", "delete", "Perdue"}, "/deleteAlarmSuspensionRule.xml", [&] { return RulesNamed("Perdue") == 0; }},
        {{"import", bundle}, "/createAlarmSuspensionRule.xml", [&] { return RulesNamed("Importée") == 1; }},
    };
    const std::vector<LossCase> losses = {
        {"answer cut short", Loss::CutShort}, {"AMS restarted", Loss::Stopped}, {"time-out", Loss::TimedOut}};
    for (const LossCase &loss : losses) {
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(loss.what) + ": " + step.args[0] + " " + step.args[1]);
            server->clearFaults();
            Arrange(*server, step.page, loss.loss);
            std::vector<std::string> args = step.args;
            args.insert(args.end(), {"--timeout", loss.loss == Loss::TimedOut ? "2" : "15"});
            const CliRun run = loss.loss == Loss::Stopped ? RunWhileStopping(args, step.page, true) : Run(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.err.find("reading the data back shows that the change was made"), std::string::npos)
                << run.err;
            EXPECT_TRUE(step.done());
        }
        // Back to the start for the next kind of loss.
        server->clearFaults();
        ASSERT_EQ(Run({"rules", "delete", "Importée"}).status, 0);
    }
}

TEST_F(CliLostAnswer, AnAmsGoneForGoodLeavesTheOutcomeUnknown)
{
    // An import of two rules: the first one's answer is lost with the AMS.
    for (const char *name : {"Une", "Deux"})
        ASSERT_EQ(Run({"rules", "create", name, "--hours", "6", "--camera", "1/2"}).status, 0);
    const std::string bundle = home + "/bundle.json";
    ASSERT_EQ(Run({"export", "--only", "rules", "-o", bundle}).status, 0);
    ASSERT_EQ(Run({"rules", "delete", "Une", "Deux"}).status, 0);
    Arrange(*server, "/createAlarmSuspensionRule.xml", Loss::Stopped);
    const CliRun import = RunWhileStopping({"import", bundle, "--timeout", "2"}, "/createAlarmSuspensionRule.xml", false);
    EXPECT_EQ(import.status, 5) << import.err;
    std::vector<std::string> results;
    for (const Json &row : import.json())
        if (row["action"] == "create")
            results.push_back(row["result"].get<std::string>());
    EXPECT_EQ(results, (std::vector<std::string>{"unknown", "notSent"})) << import.out;
    EXPECT_EQ(CheckOutput("importResults", import.json()), "");

    // A single change.
    Restart();
    Arrange(*server, "/createAlarmSuspensionRule.xml", Loss::Stopped);
    std::vector<std::string> args = kCreate;
    args.insert(args.end(), {"--timeout", "2"});
    const CliRun run = RunWhileStopping(args, "/createAlarmSuspensionRule.xml", false);
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("Sent, outcome unknown"), std::string::npos) << run.err;
}

TEST_F(CliLostAnswer, AChangeFoundNotMadeIsTheLossItself)
{
    // The AMS refuses while the connection is cut: nothing was made, and
    // the lost answer says how it ended (3).
    AmsFault fault;
    fault.httpStatus = 500;
    fault.dropAfterBytes = 20;
    server->setFault("/createAlarmSuspensionRule.xml", fault);
    const CliRun run = Run(kCreate);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("the change was not made"), std::string::npos) << run.err;
    EXPECT_EQ(RulesNamed("Perdue"), 0);
}

TEST_F(CliLostAnswer, ARetryLoopStopsAfterTheFirstSuccess)
{
    AmsFault fault;
    fault.dropAfterBytes = 50;
    server->setFault("/createAlarmSuspensionRule.xml", fault);
    std::string command = "n=0; until " + std::string(TARNWICK_CLI);
    for (const std::string &a : kCreate)
        command += " '" + a + "'";
    command += " >/dev/null 2>&1; do n=$((n+1)); [ $n -ge 3 ] && break; done; echo $n";
    CliProcess shell({"/bin/sh", "-c", command}, Environment());
    const CliRun run = shell.Finish();
    EXPECT_EQ(run.out, "0\n") << "retries";
    EXPECT_EQ(RulesNamed("Perdue"), 1);
    EXPECT_EQ(Count("/createAlarmSuspensionRule.xml"), 1);
}

TEST_F(CliLostAnswer, AReadOrALogonCutShortIsCannotConnect)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"/getServerList.xml", {"servers", "list"}},
        {"/orvLogon.xml", {"states", "add", "Coupée"}},
    };
    for (const auto &[page, args] : cases) {
        SCOPED_TRACE(page);
        server->clearFaults();
        AmsFault fault;
        fault.dropAfterBytes = 10;
        server->setFault(page, fault);
        const CliRun run = Run(args);
        EXPECT_EQ(run.status, 3) << run.err;
    }
}

} // namespace
