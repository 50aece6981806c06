// The rule checker panel: the findings of a small hand-made set in French,
// a double click that asks for the rule, a new check after a reload, and the
// catalogue's texts of every kind of finding.
#include "COrvRuleCheckPanel.h"
#include "fake_tab_host.h"
#include "gui_test_support.h"
#include "timeline_test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTreeView>

#include <regex>

namespace {

// Each test gets its own FakeTabHost whose rule set holds one Paris server, two weekday schedules
// and two rules sharing the evening schedule and cameras, so the checker has a duplicate rule and
// an unused morning schedule to find.
class RuleCheckPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any panel is built, so the findings and the summary can be compared with
        // French strings.
        wk_gui_set_lang(WK_LANG_FR_FR); // the console's display language
        CAmsAlarmSuspensionRules &set = host.ruleSet;
        set.SetAmsTimeZone(NamedZone("Europe/Paris", -3600));
        AddServer(set, 1, "Paris", 2, NamedZone("Europe/Paris", -3600));
        CWKSchedule *evening = AddSchedule(set, 1, "Soir", {1, 2, 3, 4, 5}, 19, 21);
        AddSchedule(set, 2, "Matin", {1, 2, 3, 4, 5}, 8, 9);
        // Rules 1 and 2 differ only in name; the expected text below shows rule 2 reported as the
        // duplicate of rule 1.
        AddScheduleRule(set, 1, "Soir Paris", evening, WK_RULE_TZ_CAMERA, {{1, 1}, {1, 2}});
        AddScheduleRule(set, 2, "Soir Paris bis", evening, WK_RULE_TZ_CAMERA, {{1, 1}, {1, 2}});
    }

    // The row of the first finding of that kind, -1 when there is none.
    static int RowOf(const COrvRuleCheckModel &model, WkFindingKind kind)
    {
        // A linear scan in model order: with two findings of one kind, the earlier row is
        // returned.
        for (size_t i = 0; i < model.Findings().size(); ++i)
            if (model.Findings()[i].kind == kind)
                return int(i);
        return -1;
    }

    // The host owns the rule set that the panel reads and that the tests change.
    FakeTabHost host;
    // Fixed at 2026-01-12 14:00 UTC, so the results do not follow the real date.
    CWkFixedClock clock{TimeOfUtcMs(UtcMs(2026, 1, 12, 14))};
};

TEST_F(RuleCheckPanelTest, FindingsInFrenchAndDoubleClickSelectsTheRule)
{
    COrvRuleCheckPanel panel(host, clock);
    // Fatal mode stops the test at the first breach of the model contract, including during
    // Refresh.
    QAbstractItemModelTester tester(&panel.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    panel.resize(900, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The model is filled only by this call; findings are read after it.
    panel.Refresh();
    COrvRuleCheckModel &model = panel.Model();
    const int duplicate = RowOf(model, WkFindingKind::DuplicateRule);
    ASSERT_GE(duplicate, 0);
    EXPECT_GE(RowOf(model, WkFindingKind::UnusedSchedule), 0);
    EXPECT_EQ(model.data(model.index(duplicate, COrvRuleCheckModel::FindingColumn), Qt::DisplayRole).toString(),
              QStringLiteral("La règle « Soir Paris bis » fait double emploi avec la règle « Soir Paris » : même "
                             "horaire et mêmes caméras."));
    EXPECT_FALSE(model.data(model.index(duplicate, COrvRuleCheckModel::SeverityColumn), Qt::DecorationRole).isNull());
    EXPECT_TRUE(
        panel.findChild<QLabel *>(QStringLiteral("checkSummary"))->text().contains(QStringLiteral("avertissement")));

    QSignalSpy activated(&panel, &COrvRuleCheckPanel::ruleActivated);
    QTreeView &view = panel.View();
    const QRect rect = view.visualRect(model.index(duplicate, COrvRuleCheckModel::FindingColumn));
    // The click selects the row first; the double click then emits ruleActivated with the
    // finding's rule id, 2 for the duplicate.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.front().front().toInt(), 2);

    // A finding about a schedule selects no rule.
    const QPoint unused =
        view.visualRect(model.index(RowOf(model, WkFindingKind::UnusedSchedule), COrvRuleCheckModel::FindingColumn))
            .center();
    // The same clicks on the schedule finding leave the count at 1, so a finding without a rule
    // emits nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, unused);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, unused);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(RuleCheckPanelTest, ChecksAgainWhenTheRulesAreReloaded)
{
    COrvRuleCheckPanel panel(host, clock);
    panel.Refresh();
    ASSERT_GE(RowOf(panel.Model(), WkFindingKind::DuplicateRule), 0);
    {
        // The deletion is done under the set's lock, which is released before the panel is told of
        // any change.
        CWkMutexLock lock(host.ruleSet.GetLock());
        host.ruleSet.DeleteRule(host.ruleSet.GetRule(2));
    }
    // Only OnRulesReloaded makes the panel check again: after OnUsersLoaded the stale duplicate
    // finding is still listed.
    panel.OnCompletion(OrvCompletion{Orv::OnUsersLoaded{}});
    EXPECT_GE(RowOf(panel.Model(), WkFindingKind::DuplicateRule), 0); // other news changes nothing
    panel.OnCompletion(OrvCompletion{Orv::OnRulesReloaded{}});
    EXPECT_EQ(RowOf(panel.Model(), WkFindingKind::DuplicateRule), -1);
}

TEST_F(RuleCheckPanelTest, AnErrorCountsInTheSummary)
{
    // A rule whose cameras are all gone never suspends anything.
    AddScheduleRule(host.ruleSet, 3, "Caméras disparues", host.ruleSet.GetSchedule(2), WK_RULE_TZ_AMS, {{9, 1}});
    COrvRuleCheckPanel panel(host, clock);
    panel.Refresh();
    const int row = RowOf(panel.Model(), WkFindingKind::CamerasAbsent);
    ASSERT_GE(row, 0);
    // Column 0 shows the severity as text, and RuleIdRole carries the id of the rule at fault, 3
    // here.
    EXPECT_EQ(panel.Model().data(panel.Model().index(row, 0), Qt::DisplayRole).toString(), French(WK_MSG_ERROR));
    EXPECT_EQ(panel.Model().data(panel.Model().index(row, 0), COrvRuleCheckModel::RuleIdRole).toInt(), 3);
    EXPECT_TRUE(
        panel.findChild<QLabel *>(QStringLiteral("checkSummary"))->text().startsWith(QStringLiteral("Erreurs : 1,")));
}

// The catalogue's English text of every kind is the checker's own, and the
// French text uses the same placeholders.
TEST(RuleCheckTexts, EveryKindHasItsCatalogueText)
{
    // Captures the name inside each %name% placeholder, lower-case letters only.
    const std::regex placeholder("%([a-z]+)%");
    // Covers every kind whose value lies from RuleExpired to SimilarDateListNames.
    for (int k = int(WkFindingKind::RuleExpired); k <= int(WkFindingKind::SimilarDateListNames); ++k) {
        const auto kind = WkFindingKind(k);
        const std::string english = CRuleChecker::TextOf(kind);
        std::vector<std::string> names;
        for (auto it = std::sregex_iterator(english.begin(), english.end(), placeholder); it != std::sregex_iterator();
             ++it)
            names.push_back((*it)[1]);
        // The selves replace each placeholder with itself, so the formatted English must equal the
        // checker's raw text. The marks such as <rule> make each argument visible in the French
        // result.
        std::vector<std::string> selves, marks;
        for (const std::string &name : names) {
            selves.push_back("%" + name + "%");
            marks.push_back("<" + name + ">");
        }
        std::vector<WkGuiArg> selfArgs, markArgs;
        for (size_t i = 0; i < names.size(); ++i) {
            selfArgs.push_back(wk_arg_string(names[i].c_str(), selves[i].c_str()));
            markArgs.push_back(wk_arg_string(names[i].c_str(), marks[i].c_str()));
        }
        SCOPED_TRACE(CRuleChecker::CodeOf(kind));
        // For example, "rule %rule%" formatted with rule set to "%rule%" gives back "rule %rule%"
        // only when the catalogue's English matches the checker's text exactly.
        EXPECT_EQ(wk_gui_format(OrvFindingMessage(kind), selfArgs, 1, WK_LANG_EN_US), english);
        const std::string french = wk_gui_format(OrvFindingMessage(kind), markArgs, 1, WK_LANG_FR_FR);
        // Each mark must appear, which proves the French text uses every placeholder of the
        // English one. Extra French placeholders are not detected.
        for (const std::string &mark : marks)
            EXPECT_NE(french.find(mark), std::string::npos) << french;
    }
}

} // namespace
