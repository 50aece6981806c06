// The history window: entries newest first, the filters, the object before
// and after side by side with the changed members highlighted, and the undo
// buttons that each kind of entry allows.
#include "COrvHistoryDlg.h"
#include "gui_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>

namespace {

// Each test gets a journal in a temporary folder of its own with four entries, added in this order
// so that the newest-first list reads Refusée, Nuit, Heures de bureau, Jours fériés; the two AMS
// hold two entries each.
class HistoryDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        wk_gui_set_lang(WK_LANG_FR_FR); // the console's language
        std::string pattern = ::testing::TempDir() + "history-XXXXXX";
        // mkdtemp fills in the six X of the pattern in place and returns the path of the folder it
        // created.
        folder = mkdtemp(pattern.data());
        journal = std::make_unique<CJournal>(folder + "/journal.db");
        Add("ams-paris:18084", "create", "lists", "Jours fériés", "",
            R"({"name":"Jours fériés","kind":"holiday","dates":[]})", JournalOutcome::Done);
        // Before and after differ only in Monday's start (08:00, then 07:00): the one member the
        // side-by-side view must highlight.
        Add("ams-paris:18084", "change", "schedules", "Heures de bureau",
            R"({"name":"Heures de bureau","ranges":[{"day":"monday","start":"08:00","end":"17:59"}]})",
            R"({"name":"Heures de bureau","ranges":[{"day":"monday","start":"07:00","end":"17:59"}]})",
            JournalOutcome::Done);
        Add("ams-lyon:18084", "delete", "rules", "Nuit", R"({"name":"Nuit","state":"enabled"})", "",
            JournalOutcome::Done);
        // The only refused entry; Add gives it the reason the outcome column shows after "refusé :
        // ".
        Add("ams-lyon:18084", "delete", "rules", "Refusée", R"({"name":"Refusée","state":"enabled"})", "",
            JournalOutcome::Refused);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void Add(const std::string &ams, const std::string &operation, const std::string &kind, const std::string &name,
             const std::string &before, const std::string &after, JournalOutcome outcome)
    {
        JournalEntry e;
        e.ams = ams;
        e.user = "admin";
        e.operation = operation;
        e.kind = kind;
        e.name = name;
        e.before = before;
        e.after = after;
        // Begin records the entry and returns its id; Finish then sets its outcome, with a reason
        // text only for a refused one.
        const int64_t id = journal->Begin(e);
        journal->Finish(id, outcome, outcome == JournalOutcome::Refused ? "Item still in use" : "");
    }

    std::string folder;
    std::unique_ptr<CJournal> journal;
};

// The name column of each row, in the order the model shows them.
QStringList Names(COrvHistoryModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, COrvHistoryModel::ColumnName).data().toString();
    return names;
}

TEST_F(HistoryDlg, FiltersShowTheEntriesNewestFirst)
{
    COrvHistoryDlg dialog(nullptr, *journal, {});
    dialog.show();
    COrvHistoryModel &model = dialog.Model();
    // Warning mode reports a broken model rule without aborting the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(Names(model), (QStringList{"Refusée", "Nuit", "Heures de bureau", "Jours fériés"}));
    EXPECT_EQ(model.index(0, COrvHistoryModel::ColumnOutcome).data().toString(), "refusé : Item still in use");
    EXPECT_EQ(model.index(0, COrvHistoryModel::ColumnOperation).data().toString(), "suppression");
    EXPECT_EQ(model.index(0, COrvHistoryModel::ColumnKind).data().toString(), "Règles");

    auto *kind = dialog.findChild<QComboBox *>("historyKind");
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_End); // the last kind: database properties
    EXPECT_TRUE(Names(model).isEmpty());
    // Home goes back to the first kind, under which all four entries show again.
    QTest::keyClick(kind, Qt::Key_Home);
    EXPECT_EQ(model.rowCount(), 4);

    auto *ams = dialog.findChild<QComboBox *>("historyAms");
    ams->setFocus();
    // The Lyon entries are the two newest, so they keep their order at the top.
    QTest::keyClick(ams, Qt::Key_Down); // the first AMS in name order
    EXPECT_EQ(Names(model), (QStringList{"Refusée", "Nuit"}));
    QTest::keyClick(ams, Qt::Key_Home);

    auto *name = dialog.findChild<QLineEdit *>("historyName");
    // The name filter ignores case: "HEURES" still finds "Heures de bureau".
    QTest::keyClicks(name, "HEURES");
    EXPECT_EQ(Names(model), QStringList{"Heures de bureau"});
}

TEST_F(HistoryDlg, BeforeAndAfterSideBySideAndTheUndoEachEntryAllows)
{
    std::vector<std::string> undone;
    // The undo callback only records the entry's name, so the test sees which entry each button
    // hands over.
    COrvHistoryDlg dialog(nullptr, *journal,
                          [&](QWidget *, const JournalEntry &entry) { undone.push_back(entry.name); });
    dialog.show();
    auto *view = dialog.findChild<QTableView *>("historyList");
    auto *before = dialog.findChild<QTextBrowser *>("historyBefore");
    auto *after = dialog.findChild<QTextBrowser *>("historyAfter");
    auto *recreate = dialog.findChild<QPushButton *>("historyRecreate");
    auto *restore = dialog.findChild<QPushButton *>("historyRestore");

    // A refused delete changed nothing: nothing to give back.
    EXPECT_FALSE(recreate->isEnabled());
    EXPECT_FALSE(restore->isEnabled());

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down); // the deleted rule
    EXPECT_TRUE(recreate->isEnabled());
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_TRUE(before->toPlainText().contains("Nuit"));
    // An entry with no after object shows a dash on that side.
    EXPECT_EQ(after->toPlainText().trimmed(), "—");
    QTest::mouseClick(recreate, Qt::LeftButton);
    EXPECT_EQ(undone, std::vector<std::string>{"Nuit"});

    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down); // the changed schedule
    EXPECT_FALSE(recreate->isEnabled());
    ASSERT_TRUE(restore->isEnabled());
    // The member that changed is highlighted on both sides (one span per
    // line of its value); the name, unchanged, is not.
    EXPECT_TRUE(before->toHtml().contains("08:00"));
    EXPECT_TRUE(after->toHtml().contains("07:00"));
    for (QTextBrowser *side : {before, after}) {
        const QString html = side->toHtml();
        EXPECT_GT(html.count("#ffe08a"), 0);
        // The 80 characters before the name member must hold no highlight colour: an unchanged
        // member is not marked.
        const qsizetype name = html.indexOf("name: ");
        ASSERT_GE(name, 0);
        EXPECT_FALSE(html.mid(qMax<qsizetype>(0, name - 80), 80).contains("#ffe08a"));
    }
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(undone.back(), "Heures de bureau");

    dialog.resize(980, 560);
    // grab renders the dialog at 980 by 560 and saves the picture in the working folder.
    dialog.grab().save("tarnwick-history.png");
}

TEST(HistoryObjectHtml, HighlightsTheMembersThatDiffer)
{
    // Only "enabled" differs, so there is exactly one highlight, and the first argument's value is
    // the one shown.
    const QString html = OrvHistoryObjectHtml(R"({"name":"A","enabled":true})", R"({"name":"A","enabled":false})");
    EXPECT_EQ(html.count("#ffe08a"), 1);
    EXPECT_TRUE(html.contains("enabled: true"));
    // An empty or unparsable object gives a lone dash paragraph, whatever the other side holds.
    EXPECT_EQ(OrvHistoryObjectHtml("", "{}"), "<p>—</p>");
    EXPECT_EQ(OrvHistoryObjectHtml("not json", "{}"), "<p>—</p>");
}

} // namespace
