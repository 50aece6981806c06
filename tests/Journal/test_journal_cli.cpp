// The journal written by tarnwick-cli against amsim: one entry per change
// with the object before and after it, no secret in the file, the history
// command, undo of deletes, changes and creates with their conflicts, and an
// entry left "unknown" by a process killed between request and answer.
#include "CJournal.h"
#include "cli_test_support.h"

#include <thread>

namespace {

// Each change goes through Change, which writes its entry to home/state/journal.db; Entries then
// reads that file directly with CJournal, so the checks see what the CLI actually stored and not
// what it printed.
class JournalCli : public CliTest {
protected:
    std::string JournalPath() const { return home + "/state/journal.db"; }

    CliRun Change(std::vector<std::string> args)
    {
        // The option goes at the front, before the subcommand, which is also where the history
        // calls below put it.
        args.insert(args.begin(), {"--journal", JournalPath()});
        return Run(args);
    }
    Json ChangeJson(const std::vector<std::string> &args)
    {
        CliRun run = Change(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // A command that prints nothing gives a null Json here instead of failing to parse.
        return run.out.empty() ? Json() : run.json();
    }
    // List with no filter returns entries newest first, so front() is always the change just made.
    std::vector<JournalEntry> Entries() { return CJournal(JournalPath()).List(); }
    // The site as an export writes it: everything, by name, without ids.
    Json Site() { return RunJson({"export", "--only", "lists,schedules,rules,ackStates,users,izoServers"}); }
};

TEST_F(JournalCli, EveryKindOfChangeLeavesOneEntryWithItsBeforeAndAfter)
{
    const std::string izo = WriteFile("izo.txt", "izo-lyon\nS3cr3t-Izo\n");
    const std::string password = WriteFile("password.txt", "Us3r-Secret\n");
    struct Case {
        std::vector<std::string> args;
        std::string operation, kind, name;
        bool before, after;
    } cases[] = {
        {{"servers", "add", "--name", "Lyon Gare", "--host", "izo-lyon.demo.lan", "--credentials", izo},
         "create", "izoServers", "Lyon Gare", false, true},
        {{"servers", "change", "Lyon Gare", "--izo-port", "18090"}, "change", "izoServers", "Lyon Gare", true, true},
        {{"servers", "delete", "Lyon Gare"}, "delete", "izoServers", "Lyon Gare", true, true},
        {{"servers", "restore", "Lyon Gare"}, "restore", "izoServers", "Lyon Gare", true, true},
        {{"states", "add", "Escaladée"}, "create", "ackStates", "Escaladée", false, true},
        {{"states", "rename", "Escaladée", "Transmise"}, "change", "ackStates", "Transmise", true, true},
        {{"users", "add", "j.martin", "--search", "--new-password-file", password}, "create", "users", "j.martin",
         false, true},
        {{"users", "change", "j.martin", "--admin", "--new-password-file", password}, "change", "users", "j.martin",
         true, true},
        {{"db", "set", "--keep-days", "90"}, "change", "dbProperties", "", true, true},
        {{"lists", "create", "Fermetures 2030", "2030-12-24=Veille de Noël"}, "create", "lists", "Fermetures 2030",
         false, true},
        {{"lists", "add-dates", "Fermetures 2030", "2030-08-15"}, "change", "lists", "Fermetures 2030", true, true},
        {{"schedules", "create", "Nuits CLI", "mon-fri 18:00-08:00"}, "create", "schedules", "Nuits CLI", false, true},
        {{"rules", "create", "Nuit CLI", "--schedule", "Nuits CLI", "--holidays", "Fermetures 2030", "--camera",
          "2/1"},
         "create", "rules", "Nuit CLI", false, true},
        {{"rules", "disable", "Nuit CLI"}, "change", "rules", "Nuit CLI", true, true},
        {{"rules", "delete", "Nuit CLI"}, "delete", "rules", "Nuit CLI", true, false},
        {{"schedules", "delete", "Nuits CLI"}, "delete", "schedules", "Nuits CLI", true, false},
        {{"lists", "delete", "Fermetures 2030"}, "delete", "lists", "Fermetures 2030", true, false},
    };
    size_t count = 0;
    // Cases run in order on one site. Each later case acts on objects that earlier cases created,
    // so the table cannot be reordered freely.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        ChangeJson(c.args);
        const std::vector<JournalEntry> entries = Entries();
        // count grows by exactly one per command, so a command that wrote two entries, or none,
        // fails here.
        ASSERT_EQ(entries.size(), ++count);
        const JournalEntry &e = entries.front();
        EXPECT_EQ(e.operation, c.operation);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.outcome, JournalOutcome::Done) << e.reason;
        // The entry names the AMS as host:port of the fixture's server, and the user the CLI
        // logged on as.
        EXPECT_EQ(e.ams, "127.0.0.1:" + std::to_string(server->port()));
        EXPECT_EQ(e.user, "admin");
        // The flags say which sides are recorded: creates have no before, and rule, schedule and
        // list deletes have no after. Server delete and restore keep both, as the table expects.
        EXPECT_EQ(!e.before.empty(), c.before) << e.before;
        EXPECT_EQ(!e.after.empty(), c.after) << e.after;
        // A dbProperties change has no object, so only the other kinds must carry an object id.
        if (c.kind != "dbProperties") {
            EXPECT_GT(e.objectId, 0);
        }
    }
    // What the entries hold, as the bundle writes it: names, not ids.
    const std::vector<JournalEntry> entries = Entries();
    // Entries are newest first, so entries[i] is case 16 - i: [4] is the rule create, [3] its
    // disable, [11] the ackState rename and [15] the port change.
    const JournalEntry &ruleCreated = entries[4];
    Json rule = Json::parse(ruleCreated.after);
    EXPECT_EQ(rule["timeSpec"]["schedule"], "Nuits CLI");
    EXPECT_EQ(rule["timeSpec"]["holidayList"], "Fermetures 2030");
    // The camera given as "2/1" is stored as a server name and channel 1, not as ids.
    EXPECT_EQ(rule["cameras"][0]["channel"], 1);
    EXPECT_FALSE(rule["cameras"][0]["server"].get<std::string>().empty());
    EXPECT_EQ(Json::parse(entries[3].before)["state"], "enabled");
    EXPECT_EQ(Json::parse(entries[3].after)["state"], "disabled");
    EXPECT_EQ(Json::parse(entries[11].before)["name"], "Escaladée");
    EXPECT_EQ(Json::parse(entries[15].before)["port"], 18081);
    EXPECT_EQ(Json::parse(entries[15].after)["port"], 18090);

    // No password, credential or session id anywhere in the files.
    std::string bytes;
    // Every file in the state folder is read, so a write-ahead log or any other companion file is
    // searched too.
    for (const auto &file : std::filesystem::directory_iterator(home + "/state")) {
        std::ifstream in(file.path(), std::ios::binary);
        bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(bytes.empty());
    // The first two strings are the contents of the files written above. The AMS's own session ids
    // are added next.
    std::vector<std::string> secrets = {"S3cr3t-Izo", "Us3r-Secret", "admin123", "sessionID", "password"};
    for (const std::string &id : server->sessionIds())
        secrets.push_back(id);
    for (const std::string &secret : secrets)
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

TEST_F(JournalCli, HistoryFiltersAndPrintsEveryFormat)
{
    ChangeJson({"lists", "create", "Fermetures 2030", "2030-12-24"});
    ChangeJson({"schedules", "create", "Nuits CLI", "sun"});
    ChangeJson({"lists", "rename", "Fermetures 2030", "Fermetures 2031"});

    // Three changes were made, so history shows three entries, newest first.
    Json all = RunJson({"--journal", JournalPath(), "history"});
    ASSERT_EQ(all.size(), 3u);
    // all[0] is the rename. It is listed under its new name, while its before keeps the old one.
    EXPECT_EQ(all[0]["name"], "Fermetures 2031");
    EXPECT_EQ(all[0]["before"]["name"], "Fermetures 2030");
    // all[2] is the first create, whose missing before prints as JSON null.
    EXPECT_EQ(all[2]["before"], nullptr);
    EXPECT_EQ(all[2]["outcome"], "done");
    EXPECT_EQ(CheckOutput("journalEntries", all), "");

    EXPECT_EQ(RunJson({"--journal", JournalPath(), "history", "--kind", "lists"}).size(), 2u);
    // "nuits" matches "Nuits CLI" without regard to case and matches nothing else.
    EXPECT_EQ(RunJson({"--journal", JournalPath(), "history", "--name", "nuits"}).size(), 1u);
    EXPECT_EQ(RunJson({"--journal", JournalPath(), "history", "--since", "2999-01-01"}).size(), 0u);
    // --since accepts a date alone or a date with a time; a far-future date leaves nothing.
    EXPECT_EQ(RunJson({"--journal", JournalPath(), "history", "--since", "2000-01-01 00:00"}).size(), 3u);
    // --limit 1 keeps only the newest entry, the rename, which shows up in the CSV text.
    CliRun csv = Run({"--journal", JournalPath(), "--output", "csv", "history", "--limit", "1"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_NE(csv.out.find("Fermetures 2031"), std::string::npos) << csv.out;

    for (const std::vector<std::string> &bad : {std::vector<std::string>{"history", "--kind", "rule"},
                                                {"history", "--since", "yesterday"},
                                                {"undo", "99"},
                                                {"undo", "x"}}) {
        std::vector<std::string> args = {"--journal", JournalPath()};
        args.insert(args.end(), bad.begin(), bad.end());
        CliRun run = Run(args);
        // Each bad input gives status 2, kept apart from status 1, which the undo tests use for a
        // refusal: "rule" is not a kind, "yesterday" is not a date, 99 is no entry and "x" is no
        // id.
        EXPECT_EQ(run.status, 2) << bad[0] << " " << bad[1] << ": " << run.err;
    }
}

TEST_F(JournalCli, UndoOfEachDeleteGivesBackTheOriginal)
{
    ChangeJson({"lists", "create", "Fermetures 2030", "2030-12-24=Veille de Noël", "2030-12-31"});
    ChangeJson({"schedules", "create", "Nuits CLI", "mon-fri 18:00-08:00", "holiday"});
    ChangeJson({"rules", "create", "Nuit CLI", "--schedule", "Nuits CLI", "--holidays", "Fermetures 2030", "--camera",
                "Paris Siège/1", "--camera", "2/1"});
    const std::string credentials = WriteFile("izo.txt", "izo-lyon\nS3cr3t-Izo\n");
    ChangeJson({"servers", "add", "--name", "Lyon Gare", "--host", "izo-lyon.demo.lan", "--credentials", credentials});
    // original is the site after the four creates, before any delete.
    const Json original = Site();

    ChangeJson({"servers", "delete", "Lyon Gare"});
    ChangeJson({"rules", "delete", "Nuit CLI"});
    ChangeJson({"schedules", "delete", "Nuits CLI"});
    ChangeJson({"lists", "delete", "Fermetures 2030"});
    ASSERT_NE(Site(), original);

    // Newest first: the list, the schedule, the rule, the server.
    std::vector<JournalEntry> deletes = Entries();
    // The four newest entries are the deletes, in reverse order of making: list, schedule, rule,
    // server.
    deletes.resize(4);
    // A rule cannot come back before its schedule and list: the plan says why.
    CliRun early = Change({"undo", std::to_string(deletes[2].id)});
    EXPECT_EQ(early.status, 1) << early.err;
    EXPECT_NE(early.err.find("Nuits CLI"), std::string::npos) << early.err;

    // A dry run prints the plan, a create, and gives status 0.
    CliRun dry = Change({"undo", std::to_string(deletes[0].id), "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("create"), std::string::npos) << dry.out;

    // Undoing newest first brings the list and schedule back before the rule that names them.
    for (const JournalEntry &e : deletes)
        ChangeJson({"undo", std::to_string(e.id)});
    EXPECT_EQ(Site(), original);
    // The undo of an undone delete finds nothing to do.
    CliRun again = Change({"undo", std::to_string(deletes[0].id)});
    // Repeating an undo that is already applied finds the object present and still ends with
    // status 0.
    EXPECT_EQ(again.status, 0) << again.err;
    // Every undo is journaled too: four creates, four deletes, four undos.
    EXPECT_EQ(Entries().size(), 12u);
}

TEST_F(JournalCli, UndoOfAChangeRestoresItUnlessChangedSince)
{
    ChangeJson({"lists", "create", "Fermetures 2030", "2030-12-24"});
    const Json original = Site();
    ChangeJson({"lists", "add-dates", "Fermetures 2030", "2030-08-15"});
    // The id of the entry for the first add-dates, taken while it is still the newest.
    const int64_t first = Entries().front().id;
    ChangeJson({"lists", "add-dates", "Fermetures 2030", "2030-08-16"});
    const int64_t second = Entries().front().id;

    // The first change's "after" is no longer what the AMS holds: a conflict.
    CliRun refused = Change({"undo", std::to_string(first)});
    // The list now also holds 2030-08-16, so it no longer matches the first change's after. The
    // undo is refused with status 1, and the message points to --force.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;

    // Undoing the second change first puts the list back to the first change's after, so the first
    // undo then matches and restores the original site.
    ChangeJson({"undo", std::to_string(second)});
    ChangeJson({"undo", std::to_string(first)});
    EXPECT_EQ(Site(), original);

    // A rename is not undone: the object is not found under its former name.
    ChangeJson({"lists", "rename", "Fermetures 2030", "Fermetures 2031"});
    CliRun rename = Change({"undo", std::to_string(Entries().front().id)});
    EXPECT_EQ(rename.status, 1);
    // The undo looks for the object by the name it had before, "Fermetures 2030", finds nothing
    // and gives status 1.
    EXPECT_NE(rename.err.find("Fermetures 2030"), std::string::npos) << rename.err;

    ChangeJson({"db", "set", "--keep-days", "90"});
    const Json db = RunJson({"db", "show"});
    ChangeJson({"db", "set", "--keep-days", "120"});
    // Undoing the change to 120 puts back the 90 set before, so db show matches the snapshot taken
    // then.
    ChangeJson({"undo", std::to_string(Entries().front().id)});
    EXPECT_EQ(RunJson({"db", "show"}), db);

    // A user cannot be deleted through the AMS: its creation stays.
    ChangeJson({"users", "add", "j.martin", "--new-password-file", WriteFile("pw.txt", "Us3r-Secret\n")});
    // Undoing a user's creation would need a delete, which the comment above says the AMS cannot
    // do, so the undo gives status 1.
    CliRun user = Change({"undo", std::to_string(Entries().front().id)});
    EXPECT_EQ(user.status, 1) << user.err;
}

TEST_F(JournalCli, UndoOfACreateDeletesIt)
{
    const Json original = Site();
    ChangeJson({"schedules", "create", "Nuits CLI", "sun"});
    // The undo of a create deletes the object, which brings back the site as it was before.
    ChangeJson({"undo", std::to_string(Entries().front().id)});
    EXPECT_EQ(Site(), original);
}

TEST_F(JournalCli, AProcessKilledBetweenRequestAndAnswerLeavesAnUnknownEntry)
{
    AmsFault slow;
    // Answers to createHolidayList.xml are held back 5 s, leaving time to kill the CLI while its
    // request is still open.
    slow.delayMs = 5000;
    server->setFault("/createHolidayList.xml", slow);
    std::vector<std::string> argv = {TARNWICK_CLI, "--journal", JournalPath(), "lists", "create", "Lente", "2030-01-01"};
    CliProcess process(argv, Environment());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 10 ms for up to 30 s until amsim has logged the request, so the kill comes after
    // the request is sent.
    while (Count("/createHolidayList.xml") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Count("/createHolidayList.xml"), 1);
    process.Signal(SIGKILL);
    // The process gets no chance to complete its entry. The status 128 + 9 is the usual way a wait
    // status for death by SIGKILL is reported.
    EXPECT_EQ(process.Finish().status, 128 + SIGKILL);

    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    // The entry was written before the request and never completed, so it stays Unknown and
    // history prints it as "unknown".
    EXPECT_EQ(entries[0].outcome, JournalOutcome::Unknown);
    EXPECT_EQ(entries[0].name, "Lente");
    EXPECT_EQ(RunJson({"--journal", JournalPath(), "history"})[0]["outcome"], "unknown");
    // Removes the delay so it does not stay on the fixture's server.
    server->clearFaults();
}

TEST_F(JournalCli, AJournalThatCannotBeWrittenIsSaidOnceAndTheChangeIsMade)
{
    const std::string blocker = WriteFile("blocker", "a file, not a folder");
    // The journal's parent is a plain file, so the journal cannot be opened. The change must still
    // go through with status 0, and stderr must mention the journal.
    CliRun run = Run({"--journal", blocker + "/journal.db", "lists", "create", "Sans journal", "2030-01-01"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("journal"), std::string::npos) << run.err;
    Json lists = RunJson({"lists", "list"});
    EXPECT_NE(lists.dump().find("Sans journal"), std::string::npos);
}

} // namespace
