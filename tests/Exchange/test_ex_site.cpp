// Export and import of whole sites with tarnwick-cli as a child process
// against amsim in process: the round trip into an empty AMS, the second
// import that sends nothing, the plan against a site that differs, the
// first refusal that stops a run, and bad files that send nothing.
#include "cli_test_support.h"

#include <set>

namespace {

class ExchangeTest : public CliTest {
protected:
    // A run against another AMS than the fixture's.
    CliRun RunOn(AmsServer &ams, const std::vector<std::string> &args)
    {
        return Run(args, {"TARNWICK_SERVER=127.0.0.1:" + std::to_string(ams.port())});
    }

    std::string Export(AmsServer &ams, const std::vector<std::string> &options = {})
    {
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), options.begin(), options.end());
        CliRun run = RunOn(ams, args);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    static std::unique_ptr<AmsServer> EmptyAms()
    {
        AmsServerOptions options;
        options.seedDemo = false;
        auto ams = std::make_unique<AmsServer>(options);
        ams->start();
        return ams;
    }

    static std::set<std::string> PathsOf(const AmsServer &ams)
    {
        std::set<std::string> paths;
        for (const AmsLoggedRequest &r : ams.requests())
            paths.insert(r.path);
        return paths;
    }

    // The rows of a plan or a report that are not "unchanged": part, name, action.
    static std::set<std::vector<std::string>> Changes(const Json &rows)
    {
        std::set<std::vector<std::string>> changes;
        for (const Json &row : rows)
            if (row["action"] != "unchanged")
                changes.insert({row["part"].get<std::string>(), row["name"].get<std::string>(),
                                row["action"].get<std::string>()});
        return changes;
    }
};

std::string BundleSchemaError(const Json &bundle)
{
    static const Json schema = Json::parse(std::ifstream(BUNDLE_SCHEMA));
    return SchemaError(schema, schema, bundle, "bundle");
}

} // namespace

// The demo site goes into an empty AMS: its Izo servers first (the cameras
// are the hardware's business, mirrored here), then lists, schedules and
// rules. Exporting the copy gives the same bundle; importing the bundle a
// second time sends nothing but reads.
TEST_F(ExchangeTest, RoundTripIntoAnEmptyAmsAndSecondImportSendsNothing)
{
    const std::string all = Export(*server, {"--only", "lists,schedules,rules,ackStates,users,izoServers"});
    EXPECT_EQ(BundleSchemaError(Json::parse(all)), "");
    EXPECT_EQ(all.find("password"), std::string::npos);
    EXPECT_EQ(all.find("\"id\""), std::string::npos);

    const std::string bundle = Export(*server);
    EXPECT_EQ(BundleSchemaError(Json::parse(bundle)), "");
    const Json parsed = Json::parse(bundle);
    EXPECT_EQ(parsed["lists"].size(), 4u);
    EXPECT_EQ(parsed["schedules"].size(), 4u);
    EXPECT_EQ(parsed["rules"].size(), 9u);

    std::unique_ptr<AmsServer> target = EmptyAms();
    const std::string servers = WriteFile("servers.json", Export(*server, {"--only", "izoServers"}));
    CliRun run = RunOn(*target, {"import", servers});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const AmsIzoServer &source : server->servers())
        for (const AmsIzoServer &copy : target->servers())
            if (copy.name == source.name) {
                EXPECT_EQ(copy.deleted(), source.deleted()) << copy.name;
                target->setServerCameras(copy.id, source.cameras);
                if (source.connectFailed)
                    target->setServerReachable(copy.id, false);
            }

    const std::string path = WriteFile("site.json", bundle);
    run = RunOn(*target, {"import", path});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Export(*target), bundle);

    target->clearRequests();
    Export(*target);
    const std::set<std::string> reads = PathsOf(*target);
    target->clearRequests();
    run = RunOn(*target, {"import", path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("nothing to import"), std::string::npos) << run.err;
    for (const std::string &p : PathsOf(*target))
        EXPECT_TRUE(reads.count(p)) << p << " requested by a second import";
    target->stop();
}

// One schedule of the bundle differs from the site's and a camera that a
// rule names is gone: the plan shows that and nothing else, and a dry run
// logs on to nothing.
TEST_F(ExchangeTest, PlanShowsTheDifferingScheduleAndTheMissingCamera)
{
    Json bundle = Json::parse(Export(*server));
    for (Json &schedule : bundle["schedules"])
        if (schedule["name"] == "Équipe de ménage")
            schedule["ranges"].erase(schedule["ranges"].size() - 1);
    for (const AmsIzoServer &s : server->servers())
        if (s.name == "Montréal Entrepôt") {
            std::vector<AmsCamera> cameras = s.cameras;
            std::erase_if(cameras, [](const AmsCamera &c) { return c.name == "Allée D"; });
            server->setServerCameras(s.id, cameras);
        }
    const std::string path = WriteFile("plan.json", bundle.dump(2));
    server->clearRequests();

    CliRun run = Run({"import", path, "--dry-run"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::set<std::vector<std::string>> expected = {
        {"schedules", "Équipe de ménage", "change"},
        {"rules", "Week-end calme", "conflict"},
        {"cameras", "\"Allée D\" (#8)", "missing"},
    };
    const Json rows = run.json();
    EXPECT_EQ(Changes(rows), expected) << rows.dump(2);
    for (const Json &row : rows) {
        if (row["action"] == "missing") {
            EXPECT_NE(row["details"].get<std::string>().find("Week-end calme"), std::string::npos);
        }
    }
    EXPECT_EQ(Count("/orvLogon.xml") + Count("/changeAlarmSuspensionSchedule.xml"), 0);
}

// The AMS refuses the first schedule: the lists before it stay applied, the
// schedules after it are not sent, and the run ends with status 1.
TEST_F(ExchangeTest, FirstRefusalStopsTheRun)
{
    const std::string path = WriteFile("lists.json", Export(*server, {"--only", "lists,schedules"}));
    std::unique_ptr<AmsServer> target = EmptyAms();
    AmsFault refuse;
    refuse.httpStatus = 500;
    refuse.wkStatus = 34;
    target->setFault("/createAlarmSuspensionSchedule.xml", refuse);

    CliRun run = RunOn(*target, {"import", path});
    EXPECT_EQ(run.status, 1) << run.err;
    std::map<std::string, int> results;
    for (const Json &row : run.json())
        ++results[row["part"].get<std::string>() + " " + row["result"].get<std::string>()];
    const std::map<std::string, int> expected = {
        {"lists applied", 4}, {"schedules refused", 1}, {"schedules notSent", 3}};
    EXPECT_EQ(results, expected) << run.out;
    EXPECT_NE(run.err.find("4 of 8"), std::string::npos) << run.err;
    EXPECT_EQ(target->dateLists().size(), 4u);
    EXPECT_TRUE(target->schedules().empty());
    target->stop();
}

// Every malformed file is refused with a message that says what and where,
// before the AMS is asked anything.
TEST_F(ExchangeTest, BadFilesSendNothing)
{
    const std::string head = R"({"format": "tarnwick-bundle", "version": 1, )";
    const std::string rule = R"({"name": "R", "state": "enabled", "cameras": [], "timeSpec": )";
    struct Case {
        std::string file, text, command, message;
    };
    const std::vector<Case> cases = {
        {"broken.json", head + R"("lists": [)", "import", "is not valid JSON (line 1, column"},
        {"other.json", R"({"lists": []})", "import", "is not a Tarnwick bundle"},
        {"future.json", R"({"format": "tarnwick-bundle", "version": 2})", "import", "bundle of version 2"},
        {"type.json", head + R"("rules": [)" + rule + R"({"type": 3, "zone": "ams"}}]})", "import",
         "rules[0].timeSpec.type must be of type string"},
        {"choice.json", head + R"("rules": [)" + rule + R"({"type": "weekly", "zone": "ams"}}]})", "import",
         "rules[0].timeSpec.type: \"weekly\" is not one of"},
        {"missing.json", head + R"("lists": [{"name": "L", "dates": []}]})", "import", "lists[0].kind is missing"},
        {"member.json", head + R"("lists": [], "extra": 1})", "import", "extra is not expected here"},
        {"old.json", head + R"("lists": [{"name": "L", "kind": "holiday", "dates": [{"date": "1990-12-31"}]}]})",
         "import", "lists[0].dates[0].date: the date 1990-12-31 is out of range"},
        {"twice.json", head + R"("schedules": [{"name": "S", "ranges": []}, {"name": "s", "ranges": []}]})",
         "import", "schedules[1]"},
        {"huge.json", head + std::string(16 * 1024 * 1024, ' ') + "}", "import", "larger than 16 MB"},
        {"empty.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nEND:VCALENDAR\r\n", "lists", "holds no event"},
        {"text.ics", "not a calendar\n", "lists", "is not an iCalendar file"},
        {"feb.csv", "date,description\n2027-02-30,x\n", "lists", "\"2027-02-30\" is not a date"},
        {"past.csv", "1985-01-01,x\n", "lists", "the date 1985-01-01 is out of range"},
        {"open.csv", "2027-01-01,\"x\n", "lists", "a quoted field is not closed"},
        {"none.csv", "date,description\n", "lists", "holds no date"},
        {"dates.txt", "2027-01-01\n", "lists", "give a .ics or a .csv file"},
    };
    for (const Case &c : cases) {
        const std::string path = WriteFile(c.file, c.text);
        server->clearRequests();
        CliRun run = c.command == "import" ? Run({"import", path}) : Run({"lists", "import", "Jours fériés", path});
        EXPECT_EQ(run.status, 2) << c.file << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
        EXPECT_TRUE(server->requests().empty()) << c.file << " sent a request";
    }
}

// A list goes out as a calendar and comes back into another list; CSV too.
TEST_F(ExchangeTest, ListsExportAndImport)
{
    const std::string ics = home + "/feries.ics";
    ASSERT_EQ(Run({"lists", "export", "Jours fériés", "-o", ics}).status, 0);
    const std::string csv = Run({"lists", "export", "Jours fériés"}).out;
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "date,description\r\n"); // RFC 4180 line ends

    // Into a list that holds one date of the file and one of its own.
    ASSERT_EQ(Run({"lists", "create", "Copie", "--holiday", "2030-01-01=Autre"}).status, 0);
    CliRun run = Run({"lists", "import", "Copie", ics, "--years", "1991-9999"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Run({"lists", "export", "Copie"});
    EXPECT_NE(run.out.find("2030-01-01,Autre"), std::string::npos) << run.out;

    const std::string again = WriteFile("copie.csv", Run({"lists", "export", "Copie"}).out);
    server->clearRequests();
    run = Run({"lists", "import", "Copie", again, "--replace"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count("/changeHolidayList.xml"), 0); // nothing changed, nothing sent

    const std::string only = WriteFile("only.csv", csv);
    run = Run({"lists", "import", "Copie", only, "--replace"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Run({"lists", "export", "Copie"}).out, csv);
}
