// The rule wizard alone over a fake host: the answers of the AMS as the
// rules tab hands them over, the rule name's limit and its duplicate check,
// what the cameras page reports of a cleared server, and a quiet preview.
#include "wizard_test_support.h"

#include "fake_tab_host.h"

#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "OrvNextSuspensions.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include "wk_log_capture.h"

namespace {

// Fixture with a fake host whose rule set holds server 7, "Alpha", with cameras 1 and 2, and a
// rules tab over it. Each test queues the modal windows it expects on the driver in order, then
// starts the tab action that opens them.
class WizardAnswerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFrench();
        {
            // The server map is filled under the rule set's lock, and the block ends the lock
            // before the tab is built and reads the set.
            CWkMutexLock lock(host.ruleSet.GetLock());
            AddServer(host.ruleSet.GetServerMap(), 7, "Alpha", false, {{1, "Cam 1"}, {2, "Cam 2"}});
        }
        tab = std::make_unique<CAmsAlarmSuspensionRulesDlg>(host);
        // The tab is made idle and its tree and list are built from the server just added, so
        // OnAdd and OnEdit act at once.
        tab->SetBusy(false);
        tab->RebuildTreeAndList();
    }
    void TearDown() override
    {
        // The tab goes first, then the driver must have met no window it was not told to expect;
        // front() is only reached on failure, because the streamed message is only evaluated then.
        tab.reset();
        EXPECT_TRUE(driver.Unexpected().empty()) << driver.Unexpected().front().toStdString();
    }

    // Fills a new Hours rule on camera 7/1 and 7/2, presses OK, and has the
    // tab hand the wizard the answer once the request is out.
    ModalDriver::Action AddAndAnswer(OrvCompletion answer)
    {
        // The answer is posted to the tab as a queued call, so it runs after the OK press that
        // ClickLater queues has sent the request. The cursor is sampled at that moment to show the
        // tab was still busy.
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
                    // The captured answer is const inside this lambda, so a local copy is what
                    // gets delivered.
                    OrvCompletion delivered = answer;
                    tab->OnCompletion(delivered);
                },
                Qt::QueuedConnection);
        });
    }

    FakeTabHost host;
    ModalDriver driver;
    std::unique_ptr<CAmsAlarmSuspensionRulesDlg> tab;
    // True only if an override cursor was set when the answer reached the tab.
    bool busyWhenAnswered = false;
};

} // namespace

TEST_F(WizardAnswerTest, ACorrectedRuleIsShownAndStoredUnderTheAnswersId)
{
    // The AMS dropped a camera and answers the rule under another id in its body.
    OrvRuleValue corrected;
    // The body's id, 99, differs from the 42 the answer carries; the checks below find the rule
    // under 42 and nothing under 99.
    corrected.id = 99;
    corrected.name = "Corrigée";
    corrected.state = WK_RULE_STATE_ENABLED;
    corrected.timeType = WK_RULE_TIME_TYPE_TIME_RANGE;
    corrected.timeZoneSelection = WK_RULE_TZ_GMT;
    wk_time start{}, end{};
    ASSERT_EQ(wk_time_init_full(&start, 2039, 1, 1, 0, 0, 0, 0), 0);
    ASSERT_EQ(wk_time_init_full(&end, 2039, 1, 2, 0, 0, 0, 0), 0);
    corrected.timeRange = CWKTimeRange(start, end);
    // Only 7/1 of the two cameras checked in the wizard comes back, which is the correction the
    // tab must report.
    corrected.cameras = {{7, 1}};

    QString shown;
    // First the wizard is filled and answered, then the message box the correction opens is
    // acknowledged and its text kept.
    driver.Expect(AddAndAnswer(Orv::OnRuleCreated{42, corrected}));
    driver.Expect(Acknowledge(&shown));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    // Busy while the answer was handled, and the cursor restored once it was.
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
    // The list selects the rule under its stored id, 42, not the body's 99.
    EXPECT_EQ(tab->List()->SelectedIds(), std::vector<int>{42});
}

TEST_F(WizardAnswerTest, ABadIdIsShownTheWizardCancelsAndTheRulesAreReadAgain)
{
    QString shown;
    // An answer with id 0 and no rule value is unusable.
    driver.Expect(AddAndAnswer(Orv::OnRuleCreated{0, std::nullopt}));
    driver.Expect(Acknowledge(&shown));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    // The message names the rule as typed in the wizard and the id 0 the answer gave.
    EXPECT_EQ(shown, OrvMessage(WK_MSG_RULE_ANSWER_UNUSABLE,
                                {wk_arg_string("name", "Corrigée"), wk_arg_int("id", 0)}));
    EXPECT_EQ(host.issued, (std::vector<std::string>{"CreateRule", "ReloadRules"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    CWkMutexLock lock(host.ruleSet.GetLock());
    std::vector<CAlarmSuspensionRule *> rules;
    host.ruleSet.CollectRules(rules);
    // The set is still empty after the reload: the unusable answer stored nothing.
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
    // Each typed text must shrink to the longest prefix of whole characters within 128 bytes. For
    // example, 65 é make 130 bytes, so 64 é make 128 bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(COrvWizardNameValidator::Truncated(c.typed, WK_RULE_MAX_NAME_BYTES), c.kept);
    }
    // As the field takes a paste.
    QLineEdit edit;
    edit.setValidator(new COrvWizardNameValidator(WK_RULE_MAX_NAME_BYTES, &edit));
    // The paste is 100 + 20 × 2 = 140 bytes; the validator keeps 100 a and 14 é, which is 100 + 28
    // = 128 bytes.
    edit.insert(QString(100, 'a') + QString(20, QChar(0xE9)));
    EXPECT_EQ(edit.text().toUtf8().size(), 128);
    EXPECT_EQ(edit.text(), QString(100, 'a') + QString(14, QChar(0xE9)));
}

TEST_F(WizardAnswerTest, ANewRuleHasNoIdOfItsOwnToExcludeFromTheNameCheck)
{
    // A create whose answer was lost: a reload brought its rule under the
    // very id the console had picked for the new rule, which is still open.
    QString shown;
    bool sameId = false;
    driver.Expect(WithWizard([&](Wizard *w) {
        // The id the console gave the new rule is reused for the loaded rule, so the name check
        // can't pass by leaving that id out.
        const int picked = w->Rule().GetId();
        {
            CWkMutexLock lock(host.ruleSet.GetLock());
            host.ruleSet.AddRule(RuleOn(picked, "Perdue", {{7, 1}}), picked);
            // The lookup of "perdue" finds "Perdue", so the name check below meets a clash that
            // differs only in case.
            sameId = host.ruleSet.GetRuleIdByName("perdue") == picked;
        }
        w->TimePage()->NameEdit()->setText(QStringLiteral("perdue"));
        w->TimePage()->DaysSpin()->setValue(1);
        // Next is pressed later, so the driver can acknowledge the message box it opens; the
        // wizard must then still be on the time page.
        ClickLater(WizardButton(w, "nextButton"));
    }));
    driver.Expect(Acknowledge(&shown));
    driver.Expect(WithWizard([](Wizard *w) {
        EXPECT_EQ(w->CurrentPage(), Wizard::PAGE_TIME);
        w->CloseWithoutAsking();
    }));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_TRUE(sameId);
    EXPECT_EQ(shown, OrvMessage(WK_MSG_RULE_NAME_EXISTS));
    // Nothing was sent: the clash stopped the wizard before any request.
    EXPECT_TRUE(host.issued.empty());
}

TEST_F(WizardAnswerTest, ACameraOfAClearedUnreachableServerLeavesTheRule)
{
    {
        CWkMutexLock lock(host.ruleSet.GetLock());
        // Server 8, "Beta", is added with its flag set, and the rule spans cameras on both
        // servers.
        AddServer(host.ruleSet.GetServerMap(), 8, "Beta", true);
        auto rule = RuleOn(5, "Panne Beta", {{7, 1}, {8, 1}, {8, 2}});
        wk_time start{}, end{};
        ASSERT_EQ(wk_time_init_full(&start, 2039, 1, 1, 0, 0, 0, 0), 0);
        ASSERT_EQ(wk_time_init_full(&end, 2039, 1, 2, 0, 0, 0, 0), 0);
        rule->SetTimeRange(start, end);
        host.ruleSet.AddRule(std::move(rule), 5);
    }
    tab->RebuildTreeAndList();
    ASSERT_TRUE(tab->List()->SelectOnly(5));
    WkCameraKeySet before, afterClear, afterSave;
    driver.Expect(WithWizard([&](Wizard *w) {
        ClickTab(w, Wizard::PAGE_CAMERAS);
        // The page switch may not be immediate, so the test waits up to 5 seconds for it before
        // reading the cameras.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == Wizard::PAGE_CAMERAS; }, 5000));
        w->CollectEditedCameras(before);
        CAmsServerTree *tree = w->CamerasPage()->Tree();
        tree->ClickCheckImage(tree->Model()->ServerIndex(8)); // partly checked: cleared without a question
        w->CollectEditedCameras(afterClear);
        ClickTab(w, Wizard::PAGE_TIME); // leaving the page saves it
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == Wizard::PAGE_TIME; }, 5000));
        w->CollectEditedCameras(afterSave);
        w->CloseWithoutAsking();
    }));
    tab->OnEdit();
    ASSERT_TRUE(driver.AllHandled());
    // Before the click the rule's three cameras are edited; after it only 7/1 is left, and leaving
    // the page keeps that.
    EXPECT_EQ(before, (WkCameraKeySet{{7, 1}, {8, 1}, {8, 2}}));
    EXPECT_EQ(afterClear, (WkCameraKeySet{{7, 1}}));
    EXPECT_EQ(afterSave, (WkCameraKeySet{{7, 1}}));
}

TEST_F(WizardAnswerTest, ThePreviewLogsNothingWhileTheRuleIsEntered)
{
    // Captures the log for the whole test, so every line the preview writes is checked below.
    WkLogCapture log;
    QString hoursPreview, schedulePreview;
    driver.Expect(WithWizard([&](Wizard *w) {
        auto *page = w->TimePage();
        QTest::keyClicks(page->NameEdit(), QStringLiteral("Preavis"));
        page->HoursSpin()->setValue(5);
        page->HoursSpin()->setValue(0);   // 0 days 0 hours again: not complete
        hoursPreview = page->Preview()->text();
        // The schedule type without a schedule must give the same incomplete preview as zero
        // hours.
        page->Radio(WK_RULE_TIME_TYPE_SCHEDULE)->click(); // no schedule chosen yet
        schedulePreview = page->Preview()->text();
        page->Radio(WK_RULE_TIME_TYPE_EXCEPTION)->click();
        page->Radio(WK_RULE_TIME_TYPE_TIME_RANGE)->click();
        w->CloseWithoutAsking();
    }));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    for (const std::string &line : log.lines())
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    // Both previews must equal the single incomplete message, formatted as the preview formats its
    // lines.
    const QString incomplete = OrvNextSuspensionsText({OrvMessage(WK_MSG_NS_INCOMPLETE)});
    EXPECT_EQ(hoursPreview, incomplete);
    EXPECT_EQ(schedulePreview, incomplete);
}

TEST_F(WizardAnswerTest, APastedNameTooLongIsCutAndSaysSo)
{
    // Each flag starts at the opposite of the value the test expects, so an action that never ran
    // fails the checks.
    bool noteAtFirst = true, noteAfterPaste = false, noteAfterTyping = true;
    QString note, kept;
    driver.Expect(WithWizard([&](Wizard *w) {
        QLineEdit *name = w->TimePage()->NameEdit();
        QLabel *shown = w->TimePage()->NameNote();
        noteAtFirst = shown->isVisibleTo(w);
        // 140 é make 280 bytes; the field keeps 64 é, or 128 bytes, and shows the note.
        QApplication::clipboard()->setText(QString(140, QChar(0xE9))); // 280 bytes
        name->setFocus();
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        kept = name->text();
        noteAfterPaste = shown->isVisibleTo(w);
        note = shown->text();
        // Backspace leaves 63 é (126 bytes) and "x" makes 127, so typing within the limit hides
        // the note again.
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, QStringLiteral("x"));
        noteAfterTyping = shown->isVisibleTo(w);
        w->CloseWithoutAsking();
    }));
    tab->OnAdd();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_FALSE(noteAtFirst);
    EXPECT_EQ(kept, QString(64, QChar(0xE9)));
    EXPECT_TRUE(noteAfterPaste);
    EXPECT_EQ(note, OrvMessage(WK_MSG_RULE_NAME_CUT, {wk_arg_int("bytes", WK_RULE_MAX_NAME_BYTES)}));
    EXPECT_FALSE(noteAfterTyping);
}

// A schedule or list that leaves the rule set while the wizard is open is
// refused at OK, by name, and nothing is sent.
TEST_F(WizardAnswerTest, AScheduleOrListGoneFromTheRuleSetIsRefusedAtOk)
{
    // Rule 1 uses list 4, "Fenêtres", for its exceptions; rule 2 uses schedule 3, "Nuit", with
    // list 5, "Fériés", as its holidays.
    const struct {
        int ruleId;
        bool scheduleGoes; // else the rule's list goes
        int message;
        const char *name;
    } cases[] = {
        {1, false, WK_MSG_RULE_LIST_GONE, "Fenêtres"},
        {2, false, WK_MSG_RULE_LIST_GONE, "Fériés"},
        {2, true, WK_MSG_RULE_SCHEDULE_GONE, "Nuit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case rebuilds the set from nothing, so deletions from an earlier case don't
            // carry over.
            CWkMutexLock lock(host.ruleSet.GetLock());
            std::vector<CAlarmSuspensionRule *> rules;
            host.ruleSet.CollectRules(rules);
            for (CAlarmSuspensionRule *rule : rules)
                host.ruleSet.DeleteRule(rule);
            host.ruleSet.DeleteAllSchedules();
            host.ruleSet.DeleteAllDateLists();
            auto *windows = host.ruleSet.AddDateList(std::make_unique<CAmsHolidayExceptionList>(4, "Fenêtres", false), 4);
            auto *holidays = host.ruleSet.AddDateList(std::make_unique<CAmsHolidayExceptionList>(5, "Fériés", true), 5);
            auto night = std::make_unique<CAmsSchedule>(3, "Nuit");
            night->AddTimeRange(CWKTimeOfDayRange(1, 20, 0, 23, 0));
            CWKSchedule *schedule = host.ruleSet.AddSchedule(std::move(night), 3);
            auto exception = RuleOn(1, "Maintenance", {{7, 1}});
            exception->SetExceptionDateList(windows);
            exception->AddExceptionTimeRange(CWKTimeOfDayRange(0, 2, 0, 4, 0));
            host.ruleSet.AddRule(std::move(exception), 1);
            auto weekly = RuleOn(2, "Soirées", {{7, 2}});
            weekly->SetSchedule(schedule, holidays);
            host.ruleSet.AddRule(std::move(weekly), 2);
        }
        tab->RebuildTreeAndList();
        ASSERT_TRUE(tab->List()->SelectOnly(c.ruleId));
        // Cleared for each case, so the empty check below covers only this edit.
        host.issued.clear();
        QString shown;
        driver.Expect(WithWizard([&](Wizard *w) {
            // A reload without it: the rule that used it goes too.
            CWkMutexLock lock(host.ruleSet.GetLock());
            // Like a reload without the list or schedule, the rule that used it is deleted along
            // with it.
            host.ruleSet.DeleteRule(host.ruleSet.GetRule(c.ruleId));
            if (c.scheduleGoes)
                host.ruleSet.DeleteSchedule(host.ruleSet.GetSchedule(3), true);
            else
                host.ruleSet.DeleteDateList(host.ruleSet.GetDateList(c.ruleId == 1 ? 4 : 5));
            ClickLater(WizardButton(w, "okButton"));
        }));
        driver.Expect(Acknowledge(&shown));
        driver.Expect(WithWizard([](Wizard *w) {
            // After the refusal the wizard stays open on the schedule page and is not left busy.
            EXPECT_EQ(w->CurrentPage(), Wizard::PAGE_SCHEDULE);
            EXPECT_FALSE(w->IsBusy());
            w->CloseWithoutAsking();
        }));
        tab->OnEdit();
        ASSERT_TRUE(driver.AllHandled());
        // The message names the schedule or list that went.
        EXPECT_EQ(shown, OrvMessage(c.message, {wk_arg_string("name", c.name)}));
        EXPECT_TRUE(host.issued.empty());
    }
}
