// The rule wizard's schedule and cameras pages, rules of each time type made
// in the wizard and read back from the AMS, and the other tabs' answers
// and lists while the wizard is open.
#include "wizard_test_support.h"

#include "COrvSchedulesDlg.h"
#include "COrvSchedulesEditDlg.h"
#include "COrvTextList.h"

#include <algorithm>
#include <map>

namespace {

// Builds a wk_time from calendar fields. A nonzero result from wk_time_init_full fails the test
// without stopping it, and the value is returned either way.
wk_time Moment(int year, int month, int day, int hour, int minute, int second)
{
    // Zero-initialised, so any field that wk_time_init_full leaves untouched still has a defined
    // value.
    wk_time t{};
    EXPECT_EQ(wk_time_init_full(&t, year, month, day, hour, minute, second, 0), 0);
    return t;
}

// SetMoment passes only the date and the time of day to the pickers. UTC has no daylight-saving
// gap, so the fields come back exactly as given and match what the check later compares with
// wk_time_equal.
QDateTime AsPicked(const wk_time &t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
}

} // namespace

TEST_F(WizardTest, WithoutSchedulesTheWizardDefinesOneThatIsListedButNotSelected)
{
    StartOnRulesTab();
    // This is the server whose camera is checked at the end, so the create can pass the cameras
    // page.
    const int tokyo = ServerId("Tokyo Dépôt");
    {
        // The console forgets its schedules (the AMS keeps them): the wizard finds none.
        CAmsAlarmSuspensionRules &rules = app->GetRuleSet();
        // Collecting and deleting the schedules happen under one hold of the rule set's lock. The
        // block scope releases the lock before Run opens the wizard.
        CWkMutexLock lock(rules.GetLock());
        std::map<int, CWKSchedule *> all;
        rules.CollectSchedules(all);
        for (const auto &[id, schedule] : all)
            rules.DeleteSchedule(schedule, true);
    }
    // prompt receives the text of the question asked when the schedule list is empty. noList
    // receives the warning given when no holiday list is chosen.
    QString prompt, noList;
    // The starting values are the opposite of what is expected later (1 and -1), so the checks
    // pass only if the handler really ran and wrote them.
    int countAfter = -1, selectedAfter = 0;
    // Each Expect queues one handler. The handlers are matched in order to the dialogs that appear
    // during Run("addButton"), and AllHandled confirms afterwards that every one of them was used.
    driver.Expect(WithWizard([&](Wizard *w) {
        w->TimePage()->NameEdit()->setText(QStringLiteral("Planification du dépôt"));
        // The Schedule type makes Next lead to the schedule page rather than straight to the
        // cameras.
        w->TimePage()->Radio(WK_RULE_TIME_TYPE_SCHEDULE)->click();
        WizardButton(w, "nextButton")->click();
        EXPECT_EQ(w->CurrentPage(), Wizard::PAGE_SCHEDULE);
        // The list is empty because every schedule was deleted above.
        EXPECT_EQ(w->SchedulePage()->ScheduleCombo()->count(), 0);
        // Opening the empty list raises a modal question. Queuing the call lets this handler
        // return first, so the driver can answer that question with the next handler.
        QMetaObject::invokeMethod(w->SchedulePage()->ScheduleCombo(), &QComboBox::showPopup, Qt::QueuedConnection);
    }));
    // Answering OK opens the schedule editor, which the next handler fills in.
    driver.Expect(Answer(&prompt, "okButton"));
    driver.Expect([&](QWidget *widget) {
        auto *dialog = qobject_cast<COrvSchedulesEditDlg *>(widget);
        ASSERT_NE(dialog, nullptr) << DialogText(widget).toStdString();
        dialog->Grid()->LoadSchedule({CWKTimeOfDayRange(1, 8, 0, 9, 59)});
        dialog->NameEdit()->setText(QStringLiteral("Matinées"));
        // The click is deferred, so the editor closes and the wizard refreshes its list after this
        // handler has returned.
        ClickLater(dialog->OkButton());
    });
    driver.Expect(WithWizard([&](Wizard *w) {
        COrvWizardCombo *schedules = w->SchedulePage()->ScheduleCombo();
        // Reading the list here shows that the new schedule is listed (count 1) but not picked for
        // the rule (index -1).
        countAfter = schedules->count();
        selectedAfter = schedules->currentIndex();
        schedules->setCurrentIndex(0);
        ClickLater(WizardButton(w, "nextButton")); // no holiday list chosen, not even "None"
    }));
    driver.Expect(Acknowledge(&noList));
    driver.Expect(WithWizard([&](Wizard *w) {
        w->SchedulePage()->ListCombo()->setCurrentIndex(0); // "None"
        WizardButton(w, "nextButton")->click();
        EXPECT_EQ(w->CurrentPage(), Wizard::PAGE_CAMERAS);
        // Schedule rules reach the cameras page only after both combos have a choice. One camera
        // is checked so that OK is accepted.
        CheckCamera(w, tokyo, 4);
        ClickLater(WizardButton(w, "okButton"));
    }));
    Run("addButton");
    ASSERT_TRUE(driver.AllHandled());
    // Only containment is checked, so the question may carry more text around the message.
    EXPECT_TRUE(prompt.contains(French(WK_MSG_DEFINE_SCHEDULE))) << prompt.toStdString();
    EXPECT_EQ(countAfter, 1);
    EXPECT_EQ(selectedAfter, -1);
    EXPECT_EQ(noList, French(WK_MSG_HOLIDAY_LIST_NOT_SELECTED));
    // Takes the body of the most recent create request. It must name the new schedule and carry no
    // holiday list, because "None" was chosen.
    const std::string body = LastBody("/createAlarmSuspensionRule.xml");
    const std::string scheduleId = "<scheduleId>" + std::to_string(ScheduleId("Matinées")) + "</scheduleId>";
    EXPECT_NE(body.find(scheduleId), std::string::npos) << body;
    EXPECT_EQ(body.find("dateListId"), std::string::npos) << body;
    // The schedules tab hears of the schedule defined in the wizard.
    COrvTextList *listed = Schedules()->NameList();
    // The schedules tab learns of the new schedule after a delay, so its list is polled for up to
    // 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < listed->Count(); ++row)
                if (listed->TextAt(row) == QStringLiteral("Matinées"))
                    return true;
            return false;
        },
        5000));
}

// While the wizard is open it takes the answers to the schedules and lists
// it creates; a failed delete was sent by its tab's delete run and goes to
// that tab, which shows it and ends its run.
TEST(WizardRouting, AFailedDeleteGoesToTheTabThatSentIt)
{
    // In each case a completion is paired with its expected editorFirst. For a failure, the
    // boolean flag decides the result: true gives editorFirst false, and false gives true.
    const struct {
        OrvCompletion completion;
        bool editorFirst;
    } cases[] = {
        {Orv::OnScheduleFailed{"refused", true}, false},
        {Orv::OnScheduleFailed{"refused", false}, true},
        {Orv::OnHolidayListFailed{"refused", true}, false},
        {Orv::OnHolidayListFailed{"refused", false}, true},
        {Orv::OnScheduleCreated{4}, true},
    };
    for (const auto &c : cases) {
        // Puts the case's name into any failure message, since all five cases share one test body.
        SCOPED_TRACE(OrvName(c.completion));
        const OrvDelivery delivery = OrvDeliveryOf(c.completion);
        EXPECT_EQ(delivery.editorFirst, c.editorFirst);
        // Only a holiday-list failure is routed to the holidays tab. Schedule failures and
        // schedule creation go to the schedules tab.
        EXPECT_EQ(delivery.tab, std::holds_alternative<Orv::OnHolidayListFailed>(c.completion) ? ORV_TAB_HOLIDAYS
                                                                                               : ORV_TAB_SCHEDULES);
    }
}

TEST_F(WizardTest, AnExceptionRuleGivenAnotherListKeepsTheGridsPeriods)
{
    StartOnRulesTab();
    // The list the rule is switched to; its id must appear in the change request.
    const int inventory = ListId("Jours d'inventaire");
    // An existing Exception rule is opened through Edit with its stored periods.
    Select({"Exceptions de maintenance"});
    CWKSchedule::RangeSet shown;
    driver.Expect(WithWizard([&](Wizard *w) {
        ClickTab(w, Wizard::PAGE_SCHEDULE);
        // The tab click may change the page after a delay, so the page is polled instead of read
        // at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == Wizard::PAGE_SCHEDULE; }, 5000));
        auto *page = w->SchedulePage();
        // An Exception rule uses the grid, not a named schedule, so the schedule combo is hidden.
        EXPECT_FALSE(page->ScheduleCombo()->isVisibleTo(page));
        EXPECT_EQ(page->ListCombo()->currentText(), QStringLiteral("Fenêtres de maintenance"));
        page->ListCombo()->setCurrentIndex(ComboIndexOf(page->ListCombo(), QStringLiteral("Jours d'inventaire")));
        // The grid is copied as it stands just before OK, so the test can compare what was shown
        // with what was sent.
        page->ExceptionGrid()->StoreSchedule(shown);
        ClickLater(WizardButton(w, "okButton"));
    }));
    Run("editButton");
    ASSERT_TRUE(driver.AllHandled());
    // There are two periods in the demo rule's grid. Each one's start must appear in the request,
    // and the stored rule must keep the same number of periods after the list change.
    ASSERT_EQ(shown.size(), 2u);
    const std::string body = LastBody("/changeAlarmSuspensionRule.xml");
    EXPECT_NE(body.find("<dateListId>" + std::to_string(inventory) + "</dateListId>"), std::string::npos) << body;
    for (const CWKTimeOfDayRange &range : shown)
        EXPECT_NE(body.find("<startTime>" + range.StartText() + "</startTime>"), std::string::npos) << body;
    const AmsRule *stored = RuleNamed("Exceptions de maintenance");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->dateListId, inventory);
    EXPECT_EQ(stored->exceptionTimes.size(), shown.size());
}

TEST_F(WizardTest, CamerasOfAnUnreachableServerAreKept)
{
    StartOnRulesTab();
    const int sydney = ServerId("Sydney Port");
    const int paris = ServerId("Paris Siège");
    // The rule's cameras include some on Sydney, the server that cannot be reached.
    Select({"Panne Sydney"});
    int sydneyImage = 0;
    QString wholeSystem, noCamera;
    driver.Expect(WithWizard([&](Wizard *w) {
        ClickTab(w, Wizard::PAGE_CAMERAS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == Wizard::PAGE_CAMERAS; }, 5000));
        CAmsServerTreeModel *model = w->CamerasPage()->Tree()->Model();
        // The image is read before any click. It is expected to be partly checked, since the
        // Sydney cameras are kept without the server being reachable.
        sydneyImage = model->ImageOf(model->ServerIndex(sydney));
        // Clicking the root's check image raises a warning. Queuing the click lets this handler
        // return first so that Acknowledge can take the warning.
        QMetaObject::invokeMethod(
            w, [w, model] { w->CamerasPage()->Tree()->ClickCheckImage(model->RootIndex()); }, Qt::QueuedConnection);
    }));
    driver.Expect(Acknowledge(&wholeSystem));
    driver.Expect(WithWizard([&](Wizard *w) {
        ClickLater(WizardButton(w, "okButton")); // only kept cameras: none checked
    }));
    driver.Expect(Acknowledge(&noCamera));
    driver.Expect(WithWizard([&](Wizard *w) {
        // A reachable camera is checked so that OK goes through. The Sydney cameras stay in the
        // rule alongside it.
        CheckCamera(w, paris, 6);
        ClickLater(WizardButton(w, "okButton"));
    }));
    Run("editButton");
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(sydneyImage, CAmsServerTreeModel::kPartlyChecked);
    EXPECT_EQ(wholeSystem, French(WK_MSG_SERVERS_UNREACHABLE_SYSTEM));
    EXPECT_EQ(noCamera, French(WK_MSG_NO_CAMERA_CHECKED));
    const AmsRule *stored = RuleNamed("Panne Sydney");
    ASSERT_NE(stored, nullptr);
    std::vector<std::pair<int, int>> expected = {{paris, 6}, {sydney, 1}, {sydney, 2}};
    // Sorted so that the comparison does not depend on the order in which the cameras were stored.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored->cameras, expected);
}

// A rule of each type, made in the wizard, reads back from the AMS as entered.
TEST_F(WizardTest, RulesOfEachTypeReadBackAsEntered)
{
    StartOnRulesTab();
    const int paris = ServerId("Paris Siège");
    const int montreal = ServerId("Montréal Entrepôt");
    const int tokyo = ServerId("Tokyo Dépôt");
    // These moments lie well in the future, so the time range case is not refused as already
    // ended.
    const wk_time hoursStart = Moment(2039, 6, 1, 10, 20, 30);
    const wk_time rangeStart = Moment(2039, 1, 1, 8, 0, 0);
    const wk_time rangeEnd = Moment(2040, 3, 1, 18, 30, 0);
    const CWKTimeOfDayRange morning(0, 6, 0, 7, 59);

    // For each case, fill makes the entries on the time and schedule pages, and check compares the
    // rule that the console reads back.
    struct Case {
        const char *name;
        WkCameraKey camera;
        std::function<void(Wizard *)> fill;
        std::function<void(const OrvRuleValue &)> check;
    };
    const Case cases[] = {
        {"Aller-retour heures", {paris, 1},
         [&](Wizard *w) {
             auto *page = w->TimePage();
             // 2 days and 5 hours give 2 × 24 + 5 = 53 hours, the value checked below.
             page->DaysSpin()->setValue(2);
             page->HoursSpin()->setValue(5);
             // Index 1 shows the start pickers; index 0 ("now") would hide them and lock the zone.
             page->StartCombo()->setCurrentIndex(1);
             SetMoment(w, "hoursStartDate", "hoursStartTime", AsPicked(hoursStart));
             // Index 2 is the zone that reads back as GMT.
             page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->setCurrentIndex(2);
         },
         [&](const OrvRuleValue &rule) {
             EXPECT_EQ(rule.timeType, WK_RULE_TIME_TYPE_HOURS);
             EXPECT_EQ(rule.timeZoneSelection, WK_RULE_TZ_GMT);
             EXPECT_EQ(rule.hours, 53);
             EXPECT_TRUE(wk_time_equal(&rule.timeRange.GetStart(), &hoursStart));
         }},
        {"Aller-retour plage", {montreal, 2},
         [&](Wizard *w) {
             auto *page = w->TimePage();
             page->Radio(WK_RULE_TIME_TYPE_TIME_RANGE)->click();
             SetMoment(w, "rangeStartDate", "rangeStartTime", AsPicked(rangeStart));
             SetMoment(w, "rangeEndDate", "rangeEndTime", AsPicked(rangeEnd));
             // Index 1 reads back as the camera's zone.
             page->ZoneCombo(WK_RULE_TIME_TYPE_TIME_RANGE)->setCurrentIndex(1);
         },
         [&](const OrvRuleValue &rule) {
             EXPECT_EQ(rule.timeType, WK_RULE_TIME_TYPE_TIME_RANGE);
             EXPECT_EQ(rule.timeZoneSelection, WK_RULE_TZ_CAMERA);
             EXPECT_TRUE(wk_time_equal(&rule.timeRange.GetStart(), &rangeStart));
             EXPECT_TRUE(wk_time_equal(&rule.timeRange.GetEnd(), &rangeEnd));
         }},
        {"Aller-retour planification", {tokyo, 1},
         [&](Wizard *w) {
             w->TimePage()->Radio(WK_RULE_TIME_TYPE_SCHEDULE)->click();
             w->TimePage()->ZoneCombo(WK_RULE_TIME_TYPE_SCHEDULE)->setCurrentIndex(0);
             // Next leads to the schedule page, where the schedule and the holiday list are chosen
             // by their text.
             WizardButton(w, "nextButton")->click();
             auto *page = w->SchedulePage();
             page->ScheduleCombo()->setCurrentIndex(
                 ComboIndexOf(page->ScheduleCombo(), QStringLiteral("Nuits et week-ends")));
             page->ListCombo()->setCurrentIndex(ComboIndexOf(page->ListCombo(), QStringLiteral("Jours fériés")));
         },
         [&](const OrvRuleValue &rule) {
             EXPECT_EQ(rule.timeType, WK_RULE_TIME_TYPE_SCHEDULE);
             EXPECT_EQ(rule.timeZoneSelection, WK_RULE_TZ_AMS);
             EXPECT_EQ(rule.scheduleId, ScheduleId("Nuits et week-ends"));
             EXPECT_EQ(rule.dateListId, ListId("Jours fériés"));
         }},
        {"Aller-retour exception", {paris, 2},
         [&](Wizard *w) {
             w->TimePage()->Radio(WK_RULE_TIME_TYPE_EXCEPTION)->click();
             w->TimePage()->ZoneCombo(WK_RULE_TIME_TYPE_EXCEPTION)->setCurrentIndex(2);
             WizardButton(w, "nextButton")->click();
             auto *page = w->SchedulePage();
             page->ListCombo()->setCurrentIndex(
                 ComboIndexOf(page->ListCombo(), QStringLiteral("Jours d'inventaire")));
             page->ExceptionGrid()->LoadSchedule({morning});
         },
         [&](const OrvRuleValue &rule) {
             EXPECT_EQ(rule.timeType, WK_RULE_TIME_TYPE_EXCEPTION);
             EXPECT_EQ(rule.timeZoneSelection, WK_RULE_TZ_GMT);
             EXPECT_EQ(rule.dateListId, ListId("Jours d'inventaire"));
             EXPECT_EQ(rule.exceptionRanges, std::set<CWKTimeOfDayRange>{morning});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures c by reference. It runs inside this iteration's Run, while c is
        // still in scope.
        driver.Expect(WithWizard([&](Wizard *w) {
            w->TimePage()->NameEdit()->setText(QString::fromUtf8(c.name));
            c.fill(w);
            // The cameras page is reached through its tab, whatever page fill left showing.
            ClickTab(w, Wizard::PAGE_CAMERAS);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == Wizard::PAGE_CAMERAS; }, 5000));
            CheckCamera(w, c.camera.serverId, c.camera.channelId);
            ClickLater(WizardButton(w, "okButton"));
        }));
        Run("addButton");
        ASSERT_TRUE(driver.AllHandled());
        // RuleNamed looks in the simulated AMS's store, so this confirms that the create arrived
        // before the next case starts.
        ASSERT_NE(RuleNamed(c.name), nullptr);
    }

    // Read everything again from the AMS.
    const size_t reads = RequestCount("/getAlarmSuspensionRules.xml");
    Button("refreshButton")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The refresh is done once the tab is idle and the list has the demo rules plus the
            // four added here.
            return RequestCount("/getAlarmSuspensionRules.xml") > reads && !Tab()->IsTabBusy() &&
                   List()->model()->rowCount() == DemoRuleNames().size() + 4;
        },
        15000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ConsoleRule gives the console's copy, as read back from the AMS, not what the wizard
        // sent.
        const std::optional<OrvRuleValue> rule = ConsoleRule(c.name);
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(rule->state, WK_RULE_STATE_ENABLED);
        // The rule holds exactly the one camera checked in its case.
        EXPECT_EQ(rule->cameras, WkCameraKeySet{c.camera});
        c.check(*rule);
    }
}
