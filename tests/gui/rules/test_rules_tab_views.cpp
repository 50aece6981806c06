// The rules tab alone over a fake host, with a clock of the test's: what the
// list shows when the tab is shown again, the toggle deciding from what the
// list shows, and the search field ignoring case and accents.
#include "rules_test_support.h"

#include "fake_tab_host.h"
#include "timeline/timeline_test_support.h"

#include <QLineEdit>

namespace {

constexpr int64_t kHourMs = 3600000;
const int64_t kNow = UtcMs(2026, 12, 14, 12);

class RulesTabViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFrench();
        CWkMutexLock lock(host.ruleSet.GetLock());
        ::AddServer(host.ruleSet.GetServerMap(), 7, "Alpha", false, {{1, "Cam 1"}, {2, "Cam 2"}});
    }
    void TearDown() override
    {
        tab.reset();
        EXPECT_TRUE(driver.Unexpected().empty()) << driver.Unexpected().front().toStdString();
    }

    // An enabled GMT time range on camera 7/1, from an hour ago to `endsIn` from now.
    void AddTimed(int id, const std::string &name, int64_t endsIn)
    {
        auto rule = RuleOn(id, name, {{7, 1}});
        rule->SetTimeZoneSelection(WK_RULE_TZ_GMT);
        rule->SetTimeRange(TimeOfUtcMs(kNow - kHourMs), TimeOfUtcMs(kNow + endsIn));
        rule->SetRuleState(WK_RULE_STATE_ENABLED);
        CWkMutexLock lock(host.ruleSet.GetLock());
        host.ruleSet.AddRule(std::move(rule), id);
    }
    void Open()
    {
        tab = std::make_unique<CAmsAlarmSuspensionRulesDlg>(host);
        tab->SetClock(clock);
        tab->SetBusy(false);
        tab->resize(1000, 500);
        tab->show();
        tab->RebuildTreeAndList();
    }
    QString Cell(int id, int column) const
    {
        CAmsAlarmSuspensionRuleListModel *model = tab->List()->Model();
        return model->index(model->RowOfId(id), column).data().toString();
    }
    QStringList Names() const
    {
        QStringList names;
        for (const CAmsRuleRow &row : tab->List()->Model()->Rows())
            names << row.name;
        return names;
    }
    int StateOf(int id)
    {
        CWkMutexLock lock(host.ruleSet.GetLock());
        return host.ruleSet.GetRule(id)->GetState();
    }
    QPushButton *Toggle() const { return tab->findChild<QPushButton *>("enableButton"); }
    void Answer()
    {
        OrvCompletion answer = Orv::OnRuleChanged{};
        tab->OnCompletion(answer);
    }

    FakeTabHost host;
    CWkFixedClock clock{TimeOfUtcMs(kNow)};
    ModalDriver driver;
    std::unique_ptr<CAmsAlarmSuspensionRulesDlg> tab;
};

} // namespace

TEST_F(RulesTabViewTest, ShowingTheTabAgainShowsCurrentTextsAndStates)
{
    {
        CWkMutexLock lock(host.ruleSet.GetLock());
        CWKSchedule *night = AddSchedule(host.ruleSet, 3, "Nuit", {1, 2}, 20, 23);
        AddScheduleRule(host.ruleSet, 1, "Nocturne", night, WK_RULE_TZ_GMT, {{7, 2}});
    }
    AddTimed(2, "Chantier", kHourMs);
    Open();
    const QString enabled = CAmsAlarmSuspensionRuleListModel::StateText(WK_RULE_STATE_ENABLED);
    ASSERT_TRUE(Cell(1, CAmsAlarmSuspensionRuleListModel::kDescription).contains(QStringLiteral("Nuit")));
    ASSERT_EQ(Cell(2, CAmsAlarmSuspensionRuleListModel::kState), enabled);

    // Another tab is shown: the schedule is renamed there, the time range ends.
    tab->hide();
    {
        CWkMutexLock lock(host.ruleSet.GetLock());
        host.ruleSet.GetSchedule(3)->SetName("Soir");
    }
    clock.Set(TimeOfUtcMs(kNow + 2 * kHourMs));
    tab->show();
    EXPECT_TRUE(Cell(1, CAmsAlarmSuspensionRuleListModel::kDescription).contains(QStringLiteral("Soir")));
    EXPECT_EQ(Cell(2, CAmsAlarmSuspensionRuleListModel::kState),
              CAmsAlarmSuspensionRuleListModel::StateText(WK_RULE_STATE_EXPIRED));
    CAmsAlarmSuspensionRuleListModel *model = tab->List()->Model();
    EXPECT_TRUE(model->index(model->RowOfId(2), 0).data(Qt::ForegroundRole).isValid()); // grey
}

TEST_F(RulesTabViewTest, TheToggleGivesEveryRuleTheStateItsCaptionOffers)
{
    AddTimed(1, "Chantier est", kHourMs);
    AddTimed(2, "Chantier ouest", 2 * kHourMs);
    Open();
    const QString enabled = CAmsAlarmSuspensionRuleListModel::StateText(WK_RULE_STATE_ENABLED);
    ASSERT_EQ(Cell(1, CAmsAlarmSuspensionRuleListModel::kState), enabled);
    ASSERT_EQ(Cell(2, CAmsAlarmSuspensionRuleListModel::kState), enabled);

    // The rows read "Enabled" while the first rule has ended meanwhile: the
    // caption agrees with the rows, and no rule is refused as expired.
    clock.Set(TimeOfUtcMs(kNow + kHourMs + 60000));
    tab->List()->selectAll();
    EXPECT_EQ(Cell(1, CAmsAlarmSuspensionRuleListModel::kState), enabled);
    ASSERT_TRUE(Toggle()->isEnabled());
    EXPECT_EQ(Toggle()->text(), OrvMessage(WK_MSG_DISABLE));
    QTest::mouseClick(Toggle(), Qt::LeftButton);
    ASSERT_EQ(host.issued, std::vector<std::string>{"ChangeRule"});

    // The second ends before its turn: it is disabled all the same.
    clock.Set(TimeOfUtcMs(kNow + 3 * kHourMs));
    Answer();
    ASSERT_EQ(host.issued.size(), 2u);
    Answer();
    EXPECT_FALSE(tab->IsRunning());
    EXPECT_EQ(StateOf(1), WK_RULE_STATE_DISABLED);
    EXPECT_EQ(StateOf(2), WK_RULE_STATE_DISABLED);
}

TEST_F(RulesTabViewTest, SearchIgnoresCaseAndAccents)
{
    {
        CWkMutexLock lock(host.ruleSet.GetLock());
        host.ruleSet.AddRule(RuleOn(1, "Rénovation Entrepôt", {{7, 1}}), 1);
        host.ruleSet.AddRule(RuleOn(2, "Réception", {{7, 1}}), 2);
    }
    Open();
    auto *search = tab->findChild<QLineEdit *>("searchEdit");
    const struct {
        QString typed;
        QStringList listed;
    } cases[] = {
        {QStringLiteral("entrepot"), {QStringLiteral("Rénovation Entrepôt")}},
        {QStringLiteral("RENOVATION"), {QStringLiteral("Rénovation Entrepôt")}},
        {QString::fromUtf8("entrepo\xCC\x82t"), {QStringLiteral("Rénovation Entrepôt")}}, // combining circumflex
        {QStringLiteral("re"), {QStringLiteral("Réception"), QStringLiteral("Rénovation Entrepôt")}},
        {QStringLiteral("recu"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search->clear();
        if (c.typed.toLatin1() == c.typed.toUtf8())
            QTest::keyClicks(search, c.typed);
        else
            search->insert(c.typed); // as an input method gives it: keys carry ASCII only here
        EXPECT_EQ(Names(), c.listed);
    }
}
