// A write whose answer never came, through the rule wizard: the console says
// that the change may or may not have been made, reads the rule set again,
// and then knows the rule by its name; the user may stop waiting, and the
// late answer only brings a reload.
#include "dialog_answers.h"
#include "gui_test_support.h"
#include "wizard/wizard_controls.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CAmsAlarmSuspensionRulesDlg.h"
#include "CAmsRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

constexpr int kConsoleTimeoutMs = 2000;
constexpr int kWaitMs = 30000;
const char kCreatePage[] = "/createAlarmSuspensionRule.xml";
const QString kName = QStringLiteral("Règle sans réponse");

class UnconfirmedWrites : public ConsoleTest {
protected:
    // The streams say they are alive well within the shortened time-out.
    AmsServerOptions ServerOptions() const override
    {
        AmsServerOptions options;
        options.keepAliveMs = 500;
        return options;
    }
    void SetUp() override
    {
        CAmsRequest::SetReadTimeoutMs(kConsoleTimeoutMs);
        ConsoleTest::SetUp();
    }
    void TearDown() override
    {
        ConsoleTest::TearDown();
        CAmsRequest::SetReadTimeoutMs(CAmsRequest::kReadTimeoutMs);
    }

    void DelayCreate(int delayMs)
    {
        AmsFault late;
        late.delayMs = delayMs;
        late.times = 1;
        server->setFault(kCreatePage, late);
    }

    // The wizard of a new rule: a name, a day from now, a camera.
    void FillNewRule(Wizard *wizard)
    {
        wizard->TimePage()->NameEdit()->setText(kName);
        wizard->TimePage()->DaysSpin()->setValue(1);
        ClickTab(wizard, Wizard::PAGE_CAMERAS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->CurrentPage() == Wizard::PAGE_CAMERAS; }, kWaitMs));
        CheckCamera(wizard, ServerId("Tokyo Dépôt"), 1);
    }

    void OpenWizard()
    {
        Window()->TabControl()->setCurrentWidget(Window()->Tab(ORV_TAB_RULES));
        ClickLater(Window()->Tab(ORV_TAB_RULES)->findChild<QPushButton *>(QStringLiteral("addButton")));
    }

    bool ConsoleHoldsTheRule() const
    {
        CAmsAlarmSuspensionRules &set = app->GetRuleSet();
        CWkMutexLock lock(set.GetLock());
        return set.GetRuleIdByName(kName.toStdString()) > 0;
    }
    bool AmsimHoldsTheRule() const
    {
        for (const AmsRule &rule : server->rules())
            if (rule.name == kName.toStdString())
                return true;
        return false;
    }
};

// OK, no answer within the time-out: the wizard says the rule may have been
// created (not that it failed), the rule set is read again, and OK once
// more finds the name taken instead of creating the rule a second time.
TEST_F(UnconfirmedWrites, TheWizardSaysTheRuleMayExistAndKnowsItsNameAfterTheReload)
{
    StartLoggedOn();
    DelayCreate(kConsoleTimeoutMs + 2000);
    const size_t ruleReads = RequestCount("/getAlarmSuspensionRules.xml");
    QString told, second;
    driver.Expect([this](QWidget *widget) {
        auto *wizard = qobject_cast<Wizard *>(widget);
        ASSERT_NE(wizard, nullptr);
        FillNewRule(wizard);
        ClickLater(WizardButton(wizard, "okButton"));
    });
    driver.Expect(Press(&told, "okButton"));
    driver.Expect([&](QWidget *widget) {
        auto *wizard = qobject_cast<Wizard *>(widget);
        ASSERT_NE(wizard, nullptr) << DialogText(widget).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ConsoleHoldsTheRule(); }, kWaitMs)) << "the rule set is not read again";
        ClickLater(WizardButton(wizard, "okButton"));
    });
    driver.Expect(Press(&second, "okButton"));
    driver.Expect([](QWidget *widget) {
        auto *wizard = qobject_cast<Wizard *>(widget);
        ASSERT_NE(wizard, nullptr) << DialogText(widget).toStdString();
        ClickLater(WizardButton(wizard, "cancelButton"));
    });
    driver.Expect(Press(nullptr, "yesButton"));
    OpenWizard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, kWaitMs));
    EXPECT_TRUE(told.contains(UnconfirmedOpening())) << told.toStdString();
    EXPECT_TRUE(told.contains(French(WK_MSG_HTTP_NO_RESPONSE))) << told.toStdString();
    EXPECT_EQ(second, French(WK_MSG_RULE_NAME_EXISTS));
    EXPECT_EQ(RequestCount(kCreatePage), 1u);
    EXPECT_GT(RequestCount("/getAlarmSuspensionRules.xml"), ruleReads);
    EXPECT_TRUE(AmsimHoldsTheRule());
}

// Annuler while the wizard waits: it closes at once, nothing is shown, and
// the answer that comes later only has the rule set read again, which then
// shows the rule.
TEST_F(UnconfirmedWrites, CancelStopsWaitingAndTheLateAnswerBringsAReload)
{
    StartLoggedOn();
    DelayCreate(kConsoleTimeoutMs / 2);
    const size_t ruleReads = RequestCount("/getAlarmSuspensionRules.xml");
    bool cancelEnabled = false;
    driver.Expect([&](QWidget *widget) {
        auto *wizard = qobject_cast<Wizard *>(widget);
        ASSERT_NE(wizard, nullptr);
        FillNewRule(wizard);
        WizardButton(wizard, "okButton")->click();
        ASSERT_TRUE(wizard->IsBusy());
        ASSERT_TRUE(server->waitForRequests(kCreatePage, 1, kWaitMs));
        cancelEnabled = WizardButton(wizard, "cancelButton")->isEnabled();
        QTest::keyClick(wizard, Qt::Key_Escape);
    });
    OpenWizard();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !QApplication::activeModalWidget(); }, kWaitMs));
    EXPECT_TRUE(cancelEnabled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ConsoleHoldsTheRule(); }, kWaitMs)) << "the late answer brought no reload";
    EXPECT_GT(RequestCount("/getAlarmSuspensionRules.xml"), ruleReads);
    EXPECT_EQ(RequestCount(kCreatePage), 1u);
    EXPECT_TRUE(AmsimHoldsTheRule());
}

} // namespace
