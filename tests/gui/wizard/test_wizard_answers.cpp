// The rule wizard alone over a fake host: the answers of the AMS as the
// rules tab hands them over, and the rule name's limit.
#include "wizard_test_support.h"

#include "fake_tab_host.h"

#include <QLineEdit>

namespace {

class WizardAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFrench();
        {
            CWkMutexLock lock(host.ruleSet.GetLock());
            AddServer(host.ruleSet.GetServerMap(), 7, "Alpha", false, {{1, "Cam 1"}, {2, "Cam 2"}});
        }
        tab = std::make_unique<CAmsAlarmSuspensionRulesDlg>(host);
        tab->SetBusy(false);
        tab->RebuildTreeAndList();
    }
    void TearDown() override
    {
        tab.reset();
        EXPECT_TRUE(driver.Unexpected().empty()) << driver.Unexpected().front().toStdString();
    }

    // Fills a new Hours rule on camera 7/1 and 7/2, presses OK, and has the
    // tab hand the wizard the answer once the request is out.
    ModalDriver::Action AddAndAnswer(OrvCompletion answer)
    {
        return WithWizard([this, answer](Wizard *w) {
            w->TimePage()->NameEdit()->setText(QStringLiteral("Corrigée"));
            w->TimePage()->DaysSpin()->setValue(1);
            WizardButton(w, "nextButton")->click();
            CheckCamera(w, 7, 1);
            CheckCamera(w, 7, 2);
            ClickLater(WizardButton(w, "okButton"));
            QMetaObject::invokeMethod(
                tab.get(),
                [this, answer] {
                    busyWhenAnswered = QApplication::overrideCursor() != nullptr;
                    OrvCompletion delivered = answer;
                    tab->OnCompletion(delivered);
                },
                Qt::QueuedConnection);
        });
    }

    FakeTabHost host;
    ModalDriver driver;
    std::unique_ptr<CAmsAlarmSuspensionRulesDlg> tab;
    bool busyWhenAnswered = false;
};

} // namespace

TEST_F(WizardAnswerTest, ACorrectedRuleIsShownAndStoredUnderTheAnswersId)
{
    // The AMS dropped a camera and answers the rule under another id in its body.
    OrvRuleValue corrected;
    corrected.id = 99;
    corrected.name = "Corrigée";
    corrected.state = WK_RULE_STATE_ENABLED;
    corrected.timeType = WK_RULE_TIME_TYPE_TIME_RANGE;
    corrected.timeZoneSelection = WK_RULE_TZ_GMT;
    wk_time start{}, end{};
    ASSERT_EQ(wk_time_init_full(&start, 2039, 1, 1, 0, 0, 0, 0), 0);
    ASSERT_EQ(wk_time_init_full(&end, 2039, 1, 2, 0, 0, 0, 0), 0);
    corrected.timeRange = CWKTimeRange(start, end);
    corrected.cameras = {{7, 1}};

    QString shown;
    driver.Expect(AddAndAnswer(Orv::OnRuleCreated{42, corrected}));
    driver.Expect(Acknowledge(&shown));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_TRUE(busyWhenAnswered);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown, OrvMessage(WK_MSG_RULE_CORRECTED_BY_SERVER));
    EXPECT_EQ(host.issued, std::vector<std::string>{"CreateRule"});

    CWkMutexLock lock(host.ruleSet.GetLock());
    EXPECT_EQ(host.ruleSet.GetRule(99), nullptr);
    const CAlarmSuspensionRule *stored = host.ruleSet.GetRule(42);
    ASSERT_NE(stored, nullptr);
    OrvRuleValue expected = corrected;
    expected.id = 42;
    const OrvRuleValue value = OrvRuleValue::Of(*stored);
    EXPECT_EQ(value.id, 42);
    EXPECT_EQ(value.name, expected.name);
    EXPECT_EQ(value.timeType, expected.timeType);
    EXPECT_EQ(value.timeZoneSelection, expected.timeZoneSelection);
    EXPECT_EQ(value.timeRange, expected.timeRange);
    EXPECT_EQ(value.cameras, expected.cameras);
    EXPECT_EQ(tab->List()->SelectedIds(), std::vector<int>{42});
}

TEST_F(WizardAnswerTest, ABadIdIsShownTheWizardCancelsAndTheRulesAreReadAgain)
{
    QString shown;
    driver.Expect(AddAndAnswer(Orv::OnRuleCreated{0, std::nullopt}));
    driver.Expect(Acknowledge(&shown));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(shown, OrvMessage(WK_MSG_RULE_ANSWER_UNUSABLE,
                                {wk_arg_string("name", "Corrigée"), wk_arg_int("id", 0)}));
    EXPECT_EQ(host.issued, (std::vector<std::string>{"CreateRule", "ReloadRules"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    CWkMutexLock lock(host.ruleSet.GetLock());
    std::vector<CAlarmSuspensionRule *> rules;
    host.ruleSet.CollectRules(rules);
    EXPECT_TRUE(rules.empty());
}

TEST(WizardNameTest, NamesStopAt128BytesWithoutSplittingACharacter)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, two UTF-16 units
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QString(128, 'a'), QString(128, 'a')},
        {QString(130, 'a'), QString(128, 'a')},
        {QString(65, QChar(0xE9)), QString(64, QChar(0xE9))},        // é: 2 bytes
        {QString(127, 'a') + QChar(0xE9), QString(127, 'a')},       // 129 bytes: é does not fit
        {QString(126, 'a') + emoji, QString(126, 'a')},             // 130 bytes: the pair stays out whole
        {QString(124, 'a') + emoji + "b", QString(124, 'a') + emoji}, // exactly 128
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(COrvWizardNameValidator::Truncated(c.typed, WK_RULE_MAX_NAME_BYTES), c.kept);
    }
    // As the field takes a paste.
    QLineEdit edit;
    edit.setValidator(new COrvWizardNameValidator(WK_RULE_MAX_NAME_BYTES, &edit));
    edit.insert(QString(100, 'a') + QString(20, QChar(0xE9)));
    EXPECT_EQ(edit.text().toUtf8().size(), 128);
    EXPECT_EQ(edit.text(), QString(100, 'a') + QString(14, QChar(0xE9)));
}
