// The journal's database: entries written before the answer and completed
// by it, the filters of the history, a private file, and the failures.
#include "CJournal.h"
#include "CJournalRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Each test gets a fresh folder from mkdtemp under the gtest temp dir, and TearDown removes it
// with everything written inside.
class JournalStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "journal-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer and
        // returns the name it made.
        folder = mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A delete entry with object id 7 and a before of {"name": name}, so tests can tell entries
    // apart by kind, name and AMS.
    JournalEntry Entry(const std::string &kind, const std::string &name, const std::string &ams = "ams:18084")
    {
        JournalEntry e;
        e.ams = ams;
        e.user = "admin";
        e.operation = "delete";
        e.kind = kind;
        e.objectId = 7;
        e.name = name;
        e.before = R"({"name":")" + name + R"("})";
        return e;
    }

    std::string folder;
};

mode_t ModeOf(const std::string &path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // Only the permission bits are kept, so the result compares directly with 0600.
    return info.st_mode & 0777;
}

TEST_F(JournalStore, AnEntryIsUnknownUntilItsAnswerCompletesIt)
{
    // Neither state nor Veltria exists yet, so opening the journal must create the missing
    // folders.
    const std::string path = folder + "/state/Veltria/journal.db";
    int64_t id;
    {
        CJournal journal(path);
        // The journal is closed when the block ends, with Begin done and no Finish called, the
        // state a crash between request and answer leaves.
        id = journal.Begin(Entry("rules", "Nuit"));
    }
    // Another process (or the same after a crash) reads it as unknown.
    CJournal again(path);
    std::optional<JournalEntry> read = again.Get(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->outcome, JournalOutcome::Unknown);
    EXPECT_EQ(read->name, "Nuit");
    EXPECT_EQ(read->before, R"({"name":"Nuit"})");
    EXPECT_GT(read->timeMs, 0);

    // Finish records the outcome and reason, and also sets object id 12 and an after.
    again.Finish(id, JournalOutcome::Refused, "Duplicate entry", 12, std::string(R"({"x":1})"));
    read = again.Get(id);
    EXPECT_EQ(read->outcome, JournalOutcome::Refused);
    EXPECT_EQ(read->reason, "Duplicate entry");
    EXPECT_EQ(read->objectId, 12);
    EXPECT_EQ(read->after, R"({"x":1})");
    // Without an id or an object, Finish keeps the entry's.
    again.Finish(id, JournalOutcome::Done, "");
    // The second Finish gives no id, so the 12 set before is kept.
    EXPECT_EQ(again.Get(id)->objectId, 12);
    // An id that was never written gives an empty optional.
    EXPECT_FALSE(again.Get(id + 100));
}

TEST_F(JournalStore, TheFileAndItsWriteAheadLogArePrivate)
{
    const std::string path = folder + "/journal.db";
    {
        std::ofstream(path) << "";
        // A file that already exists with mode 0644 must be narrowed to 0600 when opened, and the
        // -wal file made beside it must be 0600 too.
        chmod(path.c_str(), 0644); // a file made by someone less careful
    }
    CJournal journal(path);
    journal.Begin(Entry("lists", "Fériés"));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
    std::ifstream header(path, std::ios::binary);
    char magic[16] = {};
    header.read(magic, sizeof magic);
    // A SQLite database file begins with the 16-byte header "SQLite format 3" ending in a NUL; the
    // first 15 bytes are compared.
    EXPECT_EQ(std::string(magic, 15), "SQLite format 3");
}

TEST_F(JournalStore, HistoryIsNewestFirstAndFiltered)
{
    CJournal journal(folder + "/journal.db");
    journal.Begin(Entry("rules", "Nuit du week-end"));
    journal.Begin(Entry("schedules", "Heures de bureau"));
    // Same kind as the first entry but on another AMS, so the kind and AMS filters give different
    // results.
    journal.Begin(Entry("rules", "Jour", "other:18084"));
    const int64_t last = journal.Begin(Entry("lists", "Jours fériés"));

    struct Case {
        JournalFilter filter;
        std::vector<std::string> names;
    } cases[] = {
        {{}, {"Jours fériés", "Jour", "Heures de bureau", "Nuit du week-end"}},
        {{.kind = "rules"}, {"Jour", "Nuit du week-end"}},
        {{.ams = "other:18084"}, {"Jour"}},
        {{.name = "JOUR"}, {"Jours fériés", "Jour"}},
        {{.kind = "rules", .name = "nuit"}, {"Nuit du week-end"}},
        {{.limit = 2}, {"Jours fériés", "Jour"}},
        {{.sinceMs = journal.Get(last)->timeMs + 1}, {}},
        {{.untilMs = 0}, {}},
    };
    // The cases show how List filters: names match without regard to case ("JOUR" finds both
    // entries with "Jour" in them), and the limit keeps the newest entries. A since 1 ms after the
    // last entry, or an until of 0, matches nothing.
    for (const Case &c : cases) {
        std::vector<std::string> names;
        for (const JournalEntry &e : journal.List(c.filter))
            names.push_back(e.name);
        EXPECT_EQ(names, c.names) << "kind " << c.filter.kind << " name " << c.filter.name;
    }
}

TEST_F(JournalStore, AJournalThatCannotBeOpenedIsRefusedAndReportedOnce)
{
    const std::string file = folder + "/plain";
    std::ofstream(file) << "not a folder";
    // A journal path whose parent is a file, or a file that is not a database, makes the
    // constructor throw CJournalError.
    EXPECT_THROW(CJournal(file + "/journal.db"), CJournalError);

    std::ofstream(folder + "/garbage.db") << std::string(4096, 'x');
    EXPECT_THROW(CJournal(folder + "/garbage.db"), CJournalError);

    std::vector<std::string> reports;
    // The recorder does not throw. It reports once through the callback, naming the path, and then
    // has no journal.
    CJournalRecorder recorder(file + "/journal.db", [&](const std::string &text) { reports.push_back(text); });
    EXPECT_EQ(recorder.Journal(), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("plain"), std::string::npos) << reports[0];
}

TEST_F(JournalStore, TheDefaultPathIsInTheStateFolder)
{
    // The variable is saved and put back, or unset if it was absent, so other tests see the
    // environment unchanged.
    const char *saved = getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_STATE_HOME", "/var/state", 1);
    // The default path is XDG_STATE_HOME followed by Veltria/Tarnwick/journal.db.
    EXPECT_EQ(CJournal::DefaultPath(), "/var/state/Veltria/Tarnwick/journal.db");
    if (saved)
        setenv("XDG_STATE_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

} // namespace
