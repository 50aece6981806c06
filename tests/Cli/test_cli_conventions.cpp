// The conventions of tarnwick-cli: exit statuses, only the exchanges a
// command needs, requests byte for byte the console's, dry runs, credentials
// kept out of every output, the documented JSON, languages, the console's
// remembered connection, and the status stream of watch.
#include "cli_test_support.h"

#include "OrvAlarmStateRequests.h"
#include "wk_http_log_mask.h"

#include <algorithm>
#include <regex>

namespace {

// CliConventions adds nothing to CliTest; each test drives the fixture's running server through
// Run, RunJson, Paths and Count.
class CliConventions : public CliTest {};

// Takes its vector by value, so the caller's copy keeps its order. It is used where only the set
// of pages sent is fixed, not their order.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(CliConventions, ReadsNeedNoSessionAndChangesLogOnAndOff)
{
    // Clearing the log first leaves Paths() with only this run's requests, not those of the
    // fixture's setup or of earlier runs.
    server->clearRequests();
    RunJson({"states", "list"});
    // A read asks for exactly these two pages, in this order, and never logs on.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/getAuthTypes.xml", "/getAlarmAckStates.xml"}));

    server->clearRequests();
    RunJson({"states", "add", "Escaladée"});
    // Both sides are sorted because only the set of pages is fixed for a change; the one order the
    // test requires is checked on the next line.
    EXPECT_EQ(Sorted(Paths()), Sorted({"/getAuthTypes.xml", "/orvLogon.xml", "/getAlarmAckStates.xml",
                                       "/ackStateManager.xml", "/orvLogoff.xml"}));
    EXPECT_EQ(Paths().back(), "/orvLogoff.xml");
}

TEST_F(CliConventions, ChangesAreTheConsolesRequestsByteForByte)
{
    server->clearRequests();
    Json added = RunJson({"states", "add", "Escaladée", "--disabled"});
    std::vector<AmsLoggedRequest> sent;
    // Only the change page is kept; the logon, read and log-off requests of the same run are
    // skipped.
    for (const AmsLoggedRequest &r : server->requests())
        if (r.path == "/ackStateManager.xml")
            sent.push_back(r);
    // Exactly one change request must be sent for one added state.
    ASSERT_EQ(sent.size(), 1u);
    std::smatch session;
    // The session id is issued by the server at logon, so it is taken from the sent body and put
    // into the expected body, not written out.
    ASSERT_TRUE(std::regex_search(sent[0].body, session, std::regex("<sessionID>([^<]*)</sessionID>")));
    // The console sends a new state with the temporary id below every listed one.
    CAlarmStateParams state;
    state.id = -6;
    state.name = "Escaladée";
    // This is how --disabled on the command line reaches the request.
    state.enabled = false;
    // The whole body is compared, so any difference in field order, whitespace or the encoding of
    // the accented name fails.
    EXPECT_EQ(sent[0].body, wk_orv_alarmstate_add_change_body(session[1], state, false));
}

TEST_F(CliConventions, DryRunSendsNothingAndShowsTheMaskedRequest)
{
    server->clearRequests();
    const std::vector<std::string> create = {"rules", "create", "Essai", "--hours", "3", "--camera", "1/1"};
    std::vector<std::string> dry = create;
    dry.push_back("--dry-run");
    // A dry run must still print a JSON document; CheckOutput returns an empty string when the
    // document matches the named schema definition.
    Json preview = RunJson(dry);
    ASSERT_EQ(CheckOutput("dryRun", preview), "");
    ASSERT_EQ(preview["requests"].size(), 1u);
    EXPECT_EQ(preview["requests"][0]["page"], "/createAlarmSuspensionRule.xml");
    // The session id is shown as *** in the preview.
    EXPECT_NE(preview["requests"][0]["body"].get<std::string>().find("<sessionID>***</sessionID>"), std::string::npos);
    // Neither a logon nor the change reached the server, so a dry run sends nothing at all.
    EXPECT_EQ(Count("/orvLogon.xml"), 0);
    EXPECT_EQ(Count("/createAlarmSuspensionRule.xml"), 0);

    // The request sent for real is the previewed one, once both are masked
    // (the start of a rule that starts now moves on between the two runs).
    const std::string password = WriteFile("pw.txt", "Pa55-word\n");
    // The same user add is run twice, once as a preview and once for real, against the same
    // password file.
    Json userPreview = RunJson({"users", "add", "dry.user", "--new-password-file", password, "--dry-run"});
    RunJson({"users", "add", "dry.user", "--new-password-file", password});
    std::string sentBody;
    // If more than one userManager request were logged, the last body is the one compared.
    for (const AmsLoggedRequest &r : server->requests())
        if (r.path == "/userManager.xml")
            sentBody = r.body;
    // wk_http_loggable_body masks the real body in the same way as the preview, so the two strings
    // must be equal.
    EXPECT_EQ(userPreview["requests"][0]["body"], wk_http_loggable_body(sentBody.data(), int(sentBody.size())));
    // The password read from the file must not appear in the preview.
    EXPECT_EQ(userPreview["requests"][0]["body"].get<std::string>().find("Pa55-word"), std::string::npos);
}

TEST_F(CliConventions, ExitStatuses)
{
    // 1: refused by the AMS, with its reason.
    AmsFault refusal;
    refusal.httpStatus = 409;
    refusal.wkStatus = 34;
    // From now on the server answers the change page with these two statuses, and the run must
    // exit with 1.
    server->setFault("/ackStateManager.xml", refusal);
    CliRun refused = Run({"states", "add", "Escaladée"});
    EXPECT_EQ(refused.status, 1);
    // The AMS's reason must reach standard error.
    EXPECT_NE(refused.err.find("Duplicate entry"), std::string::npos) << refused.err;
    // Faults stay on the shared server until they are cleared, so each part clears its own before
    // the next part runs.
    server->clearFaults();

    // 3: a wrong password, and no AMS at all.
    CliRun wrong = Run({"servers", "list"}, {"TARNWICK_PASSWORD=wrong"});
    EXPECT_EQ(wrong.status, 3) << wrong.err;
    // A wrong password also gives 3 for a change, where the logon happens before the change page.
    CliRun wrongChange = Run({"states", "add", "X1"}, {"TARNWICK_PASSWORD=wrong"});
    EXPECT_EQ(wrongChange.status, 3) << wrongChange.err;
    // Port 1 on the local host stands for no AMS at all; failing to connect gives the same 3 as a
    // refused logon.
    CliRun nobody = Run({"servers", "list", "--server", "127.0.0.1:1"});
    EXPECT_EQ(nobody.status, 3) << nobody.err;

    // 4: no answer in time.
    AmsFault slow;
    slow.delayMs = 8000;
    server->setFault("/getServerList.xml", slow);
    // The one-unit --timeout runs out long before the 8000 ms delay ends, so the run exits with 4
    // and not 3.
    CliRun late = Run({"servers", "list", "--timeout", "1"});
    EXPECT_EQ(late.status, 4) << late.err;
    server->clearFaults();
}

TEST_F(CliConventions, BadArgumentsExitTwoNamingTheArgument)
{
    // Each case pairs a command line with the text its error must contain: the unknown word, the
    // option out of range, or the form that was expected, such as ID|NAME.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"frobnicate"}, "frobnicate"},
        {{"rules", "frobnicate"}, "rules frobnicate"},
        {{"servers", "list", "--bogus"}, "--bogus"},
        {{"servers", "list", "--output", "xml"}, "xml"},
        {{"servers", "list", "--timeout", "0"}, "--timeout"},
        {{"servers", "add", "--name", "X"}, "--host"},
        {{"rules", "show"}, "ID|NAME"},
        {{"rules", "list", "--state", "bogus"}, "bogus"},
        {{"db", "set", "--keep-days", "3651"}, "--keep-days"},
        {{"schedules", "create", "S", "mon 25:00-26:00"}, "25:00-26:00"},
        {{"lists", "create", "L", "2030-02-30"}, "2030-02-30"},
        {{"states", "list", "--dry-run"}, "--dry-run"},
        {{"states", "rename", "Nouvelle", "X", "Y"}, "\"Y\""},
    };
    for (const auto &[args, named] : cases) {
        CliRun run = Run(args);
        // The named text is printed with standard error, so a failing case shows which case it
        // was.
        EXPECT_EQ(run.status, 2) << named << ": " << run.err;
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    }
    // No user, or no password and no terminal to ask on.
    EXPECT_EQ(Run({"servers", "list"}, {"TARNWICK_USER="}).status, 2);
    CliRun noPassword = Run({"servers", "list"}, {"TARNWICK_PASSWORD="});
    EXPECT_EQ(noPassword.status, 2);
    // Tests run with no terminal, so the message must point to --password-file.
    EXPECT_NE(noPassword.err.find("--password-file"), std::string::npos) << noPassword.err;
}

TEST_F(CliConventions, CredentialsNeverReachTheOutputOrTheLog)
{
    // Two lines, a user and then a password; the test checks that neither line shows up in any
    // output.
    const std::string izo = WriteFile("izo.txt", "izo-secret-user\nIzo-Pa55-Secret\n");
    const std::string password = WriteFile("pw.txt", "User-Pa55-Secret\n");
    const std::string login = WriteFile("login.txt", "admin123\n");
    // Failed writes log their request body: make both fail, with the log on.
    AmsFault failure;
    failure.httpStatus = 500;
    server->setFault("/serverManager.xml", failure);
    server->setFault("/userManager.xml", failure);
    std::vector<CliRun> runs = {
        Run({"--verbose", "servers", "add", "--name", "S", "--host", "h", "--credentials", izo}),
        Run({"--verbose", "--password-file", login, "users", "add", "secret.user", "--new-password-file", password},
            {"TARNWICK_PASSWORD="}),
        Run({"--verbose", "users", "add", "secret.user", "--new-password-file", password, "--dry-run"}),
        Run({"--verbose", "servers", "list"}),
    };
    for (const CliRun &run : runs) {
        // The INFO check proves the log was written, so the absence of each secret below means
        // something.
        EXPECT_NE(run.err.find("INFO"), std::string::npos) << "the log is on standard error: " << run.err;
        for (const char *secret : {"admin123", "Izo-Pa55-Secret", "User-Pa55-Secret", "izo-secret-user"}) {
            EXPECT_EQ(run.out.find(secret), std::string::npos) << secret << " in\n" << run.out;
            EXPECT_EQ(run.err.find(secret), std::string::npos) << secret << " in\n" << run.err;
        }
    }
    // Both runs hit the faults and exit with 1, so the failing path that logs request bodies was
    // taken.
    EXPECT_EQ(runs[0].status, 1);
    EXPECT_EQ(runs[1].status, 1);
    // Without --verbose there is no log at all, and --password warns.
    CliRun quietLog = Run({"servers", "list", "--password", "admin123"}, {"TARNWICK_PASSWORD="});
    EXPECT_EQ(quietLog.status, 0);
    // Without --verbose, standard error carries no INFO lines.
    EXPECT_EQ(quietLog.err.find("INFO"), std::string::npos);
    EXPECT_NE(quietLog.err.find("process list"), std::string::npos) << quietLog.err;
}

TEST_F(CliConventions, JsonOutputFollowsTheDocumentedSchema)
{
    const std::string izo = WriteFile("izo.txt", "u\np\n");
    // Each command's output is checked against one definition of the documented schema. Rules 4, 6
    // and 1 are each shown, so the rule definition is checked against more than one stored rule.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"servers", "list", "--deleted"}, "serverList"},
        {{"states", "list"}, "stateList"},
        {{"users", "list"}, "userList"},
        {{"db", "show"}, "dbProperties"},
        {{"lists", "list"}, "listSummaries"},
        {{"lists", "show", "1"}, "list"},
        {{"schedules", "list"}, "scheduleSummaries"},
        {{"schedules", "show", "2"}, "schedule"},
        {{"rules", "list"}, "ruleList"},
        {{"rules", "show", "4"}, "rule"},
        {{"rules", "show", "6"}, "rule"},
        {{"rules", "show", "1"}, "rule"},
        {{"status"}, "status"},
        {{"states", "add", "Schéma"}, "changeResults"},
        {{"servers", "add", "--name", "Schéma", "--host", "h", "--credentials", izo}, "changeResults"},
        {{"rules", "delete", "9", "--dry-run"}, "dryRun"},
    };
    for (const auto &[args, definition] : cases) {
        CliRun run = Run(args);
        // A failed run stops the test before its output is checked against the schema.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(CheckOutput(definition, run.json()), "") << run.out;
    }
}

TEST_F(CliConventions, TableAndCsvOutputs)
{
    CliRun csv = Run({"states", "list", "--output", "csv"});
    // CSV lines end in "\r\n". Cutting at '\n' leaves the '\r' on the header.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "Id,Acknowledgement State,Enabled\r");
    EXPECT_NE(csv.out.find("3,Fausse alarme,Yes\r\n"), std::string::npos) << csv.out;
    CliRun table = Run({"states", "list", "--output", "table"});
    // Table columns are padded with spaces to the width of the longest text in each column.
    EXPECT_NE(table.out.find("Id  Acknowledgement State  Enabled\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("3   Fausse alarme          Yes\n"), std::string::npos) << table.out;
}

TEST_F(CliConventions, MessagesFollowLang)
{
    CliRun french = Run({"rules", "delete", "Inconnue"}, {"LANG=fr_FR.UTF-8"});
    EXPECT_EQ(french.status, 2);
    // A French LANG selects French for the CLI's own messages.
    EXPECT_NE(french.err.find("« Inconnue » introuvable"), std::string::npos) << french.err;
    CliRun console = Run({"states", "add", "a;b"}, {"LANG=fr_FR.UTF-8"});
    // The console's check of the ';' in the name also answers in French.
    EXPECT_NE(console.err.find("Caractère invalide"), std::string::npos) << console.err;
    CliRun english = Run({"rules", "delete", "Inconnue"}, {"LANG=de_DE.UTF-8"});
    // A language with no texts, here German, falls back to English.
    EXPECT_NE(english.err.find("\"Inconnue\" not found"), std::string::npos) << english.err;
}

TEST_F(CliConventions, TheConsolesRememberedHostAndUserComeLast)
{
    // RemoteHost0 points at the test server. The run below succeeds only if the remembered host
    // and user are used.
    WriteFile("config/Veltria/ORV.ini", "[General]\nRemoteHost0=127.0.0.1:" + std::to_string(server->port()) +
                                            "\nRemoteHost1=elsewhere\nRemoteUsername=admin\n");
    // Both variables are emptied so that only the settings file is left to supply them.
    CliRun remembered = Run({"states", "list"}, {"TARNWICK_SERVER=", "TARNWICK_USER="});
    EXPECT_EQ(remembered.status, 0) << remembered.err;
    // The environment comes before the remembered host, the option before both.
    CliRun env = Run({"states", "list"}, {"TARNWICK_SERVER=127.0.0.1:1"});
    // The environment points at port 1, so exit 3 shows that it won over the remembered host.
    EXPECT_EQ(env.status, 3);
    // The options give the host and the port separately, and they win over the environment.
    CliRun option = Run({"--server", "127.0.0.1", "--port", std::to_string(server->port()), "states", "list"},
                        {"TARNWICK_SERVER=127.0.0.1:1"});
    EXPECT_EQ(option.status, 0) << option.err;
}

TEST_F(CliConventions, HelpAndVersion)
{
    CliRun help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("rules create"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    CliRun command = Run({"rules", "create", "--help"});
    EXPECT_EQ(command.status, 0);
    EXPECT_NE(command.out.find("--camera SERVER/CAMERA"), std::string::npos);
    EXPECT_NE(command.out.find("--dry-run"), std::string::npos);
    EXPECT_EQ(Run({"--version"}).status, 0);
    // Running with no arguments at all is a usage error.
    EXPECT_EQ(Run({}).status, 2);
}

TEST_F(CliConventions, WatchPrintsStreamChangesAndLogsOffOnSigint)
{
    AmsServerOptions options;
    options.simulateSeconds = 1;
    // The watch process is started only after StartServer, so it connects to the server set up
    // with these options.
    StartServer(options);
    std::vector<std::string> argv = {TARNWICK_CLI, "watch", "--output", "json"};
    // watch runs until it is signalled, so it is run as a separate process rather than through
    // Run.
    CliProcess watch(argv, Environment());
    // amsim's simulation makes a server unreachable, then renames a camera.
    ASSERT_TRUE(watch.WaitForOutput(std::regex("\"event\":\"(serverUnreachable|serverReachable|cameraRenamed)\""),
                                    std::chrono::seconds(30)))
        << watch.SoFar().out << watch.SoFar().err;
    // A status stream request must have reached the server before SIGINT is sent.
    ASSERT_TRUE(server->waitForRequests("/streamResults.xml", 1, 5000));
    watch.Signal(SIGINT);
    CliRun run = watch.Finish();
    EXPECT_EQ(run.status, 0) << run.err;
    // After SIGINT the run exits with 0 and still logs off.
    EXPECT_TRUE(server->waitForRequests("/orvLogoff.xml", 1, 5000));
    std::stringstream lines(run.out);
    std::string line;
    int events = 0;
    while (std::getline(lines, line)) {
        // Each line of standard output must be one watchEvent JSON document on its own.
        EXPECT_EQ(CheckOutput("watchEvent", Json::parse(line)), "") << line;
        ++events;
    }
    EXPECT_GE(events, 1);
}

TEST_F(CliConventions, WatchEndsWithExitThreeWhenTheAmsGoes)
{
    std::vector<std::string> argv = {TARNWICK_CLI, "watch"};
    CliProcess watch(argv, Environment());
    // The server is told it is shutting down only after the watch's status stream is open; the run
    // must then end with 3.
    ASSERT_TRUE(server->waitForStatusStreams(1, 20000));
    server->sendShutting();
    CliRun run = watch.Finish();
    EXPECT_EQ(run.status, 3) << run.err;
}

} // namespace
