// The schedules tab and its edit dialog against amsim in process: what OK
// waits for, create, clone, rename, the multiple delete and its failures,
// and an AMS that deletes a schedule the console's rules still use.
#include "lists_test_support.h"

#include "fake_tab_host.h"

#include <QKeyEvent>

namespace {

using Entries = std::vector<AmsScheduleEntry>;

// Builds one range as day, start hour and minute, end hour and minute; Entry(1, 8, 0, 8, 59) is
// day 1 from 08:00 to 08:59, which is what one click on hour 8 of row 1 stored in the first test.
AmsScheduleEntry Entry(int day, int sh, int sm, int eh, int em) { return {day, sh, sm, eh, em}; }

// Takes the point from the grid's own geometry, so a click lands inside the cell whatever size the
// widget has.
QPoint CellCentre(const COrvScheduleGrid *grid, int row, int hour) { return grid->Geometry().Cell(row, hour).center(); }

class SchedulesTabTest : public ListsTabTest {
protected:
    COrvNamesList *Names() const { return Schedules()->NameList(); }
    // Buttons are found by object name, so these tests rely on the names addButton, editButton,
    // cloneButton and deleteButton staying as they are.
    QPushButton *Button(const char *name) const { return Schedules()->findChild<QPushButton *>(name); }

    // Adds a schedule through the dialog: the name, one click on the hour
    // of the day, OK; returns once the AMS has answered.
    void AddSchedule(const QString &name, int day, int hour)
    {
        // The handler is queued before the click that opens the dialog, because the click only
        // returns once the modal dialog has closed; AllHandled then proves the handler really ran.
        driver.Expect(With<COrvSchedulesEditDlg>([=](COrvSchedulesEditDlg *dialog) {
            dialog->NameEdit()->setText(name);
            QTest::mouseClick(dialog->Grid(), Qt::LeftButton, {}, CellCentre(dialog->Grid(), day, hour));
            ClickLater(dialog->OkButton());
        }));
        Button("addButton")->click();
        ASSERT_TRUE(driver.AllHandled());
    }
};

TEST_F(SchedulesTabTest, NewScheduleWaitsForANameAndASlotThenIsCreatedListedAndShown)
{
    StartLoaded();
    EXPECT_EQ(Names()->SelectedIds().size(), 0u);
    EXPECT_FALSE(Button("editButton")->isEnabled());

    // The states start opposite to what is expected, so a handler that never runs fails the checks
    // below instead of passing them.
    bool okStates[3] = {true, true, false};
    // 99 is a start value that no real count of creates would match, so the check proves the
    // handler ran.
    size_t createsWhileDisabled = 99;
    driver.Expect(With<COrvSchedulesEditDlg>([&](COrvSchedulesEditDlg *dialog) {
        EXPECT_EQ(dialog->windowTitle(),
                  French(WK_MSG_CAPTION_PATTERN, {wk_arg_string("caption", "Ajout d'une planification")}));
        EXPECT_TRUE(dialog->NameEdit()->text().isEmpty());
        okStates[0] = dialog->OkButton()->isEnabled();
        dialog->NameEdit()->setText(QStringLiteral("Astreinte"));
        okStates[1] = dialog->OkButton()->isEnabled();
        // Enter while OK is disabled does nothing.
        QTest::keyClick(dialog->NameEdit(), Qt::Key_Return);
        // accept() is called directly while OK is disabled; the create count taken just after it
        // proves that even this path sent nothing and left the dialog open.
        dialog->accept();
        createsWhileDisabled = RequestCount("/createAlarmSuspensionSchedule.xml");
        EXPECT_TRUE(dialog->isVisible());
        // Monday and Tuesday 08:00 to 08:59 by a click each.
        QTest::mouseClick(dialog->Grid(), Qt::LeftButton, {}, CellCentre(dialog->Grid(), 1, 8));
        QTest::mouseClick(dialog->Grid(), Qt::LeftButton, {}, CellCentre(dialog->Grid(), 2, 8));
        okStates[2] = dialog->OkButton()->isEnabled();
        QTest::keyClick(dialog->NameEdit(), Qt::Key_Return); // now Enter is OK
    }));
    Button("addButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_FALSE(okStates[0]);
    EXPECT_FALSE(okStates[1]);
    EXPECT_EQ(createsWhileDisabled, 0u);
    EXPECT_TRUE(okStates[2]);

    // amsim has it; the tab lists it selected and shows it in the grid.
    ASSERT_EQ(RequestCount("/createAlarmSuspensionSchedule.xml"), 1u);
    std::optional<AmsSchedule> stored = AmsScheduleNamed("Astreinte");
    ASSERT_TRUE(stored);
    // Each click covered one whole hour, stored as 08:00 to 08:59 on days 1 and 2.
    EXPECT_EQ(stored->entries, (Entries{Entry(1, 8, 0, 8, 59), Entry(2, 8, 0, 8, 59)}));
    // Five names: the four the loaded data lists (the clone test still counts 4 after its refusal)
    // plus Astreinte.
    EXPECT_EQ(Names()->Count(), 5);
    EXPECT_EQ(SelectedTexts(Names()), QStringList{"Astreinte"});
    EXPECT_EQ(Names()->SelectedIds(), std::vector<int>{stored->id});
    EXPECT_EQ(Schedules()->ShownId(), stored->id);
    // The tab's grid is read back into a range set to prove it shows the new schedule, not just
    // the list.
    CWKSchedule::RangeSet shown;
    Schedules()->Grid()->StoreSchedule(shown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.begin()->ToString(), CWKTimeOfDayRange(1, 8, 0, 8, 59).ToString());
    EXPECT_EQ(Window()->StatusText(0), French(WK_MSG_SCHEDULE_ADDED));
    {
        // The rule set is read under its lock; the braces release it before the test ends.
        CWkMutexLock lock(app->GetRuleSet().GetLock());
        CWKSchedule *inSet = app->GetRuleSet().GetSchedule(stored->id);
        ASSERT_NE(inSet, nullptr);
        EXPECT_EQ(inSet->GetName(), "Astreinte");
    }
}

TEST_F(SchedulesTabTest, ACloneNamedLikeItsSourceInAnyCaseIsRefusedAndNothingIsSent)
{
    StartLoaded();
    SelectNames(Names(), {"Heures de bureau"});
    QString refusal;
    // A clone opens in add mode with an empty name but the source's ranges already in the grid.
    driver.Expect(With<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
        EXPECT_EQ(dialog->GetMode(), COrvSchedulesEditDlg::MODE_ADD);
        EXPECT_TRUE(dialog->NameEdit()->text().isEmpty());
        EXPECT_TRUE(dialog->Grid()->AnySet()); // the source's ranges
        // The name differs from the source only in case, and it is still refused.
        dialog->NameEdit()->setText(QStringLiteral("HEURES DE BUREAU"));
        ClickLater(dialog->OkButton());
    }));
    driver.Expect(Acknowledge(&refusal));
    // Back in the dialog: the name field has the focus; give up.
    driver.Expect(With<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
        EXPECT_EQ(dialog->focusWidget(), dialog->NameEdit());
        // Cancel asks here, since the cloned ranges count as changes; Confirm(true) below answers
        // it.
        ClickLater(dialog->findChild<QPushButton *>("cancelButton"));
    }));
    driver.Expect(Confirm(true)); // discard the changes (822)
    Button("cloneButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(refusal, French(WK_MSG_SCHEDULE_NAME_EXISTS));
    EXPECT_EQ(RequestCount("/createAlarmSuspensionSchedule.xml"), 0u);
    EXPECT_EQ(Names()->Count(), 4);
}

TEST_F(SchedulesTabTest, ARenameAloneStaysAChangeAfterAFailedSendAndACaseOnlyRenameIsNone)
{
    StartLoaded();
    SelectNames(Names(), {"Équipe de ménage"});
    // One failure only (times = 1): the first change answers HTTP 500, and the second send goes
    // through.
    server->setFault("/changeAlarmSuspensionSchedule.xml", AmsFault{.httpStatus = 500, .wkStatus = 7, .times = 1});
    QString failure;
    bool caseOnlyOk = true;
    bool okAfterFailure = false;
    driver.Expect(With<COrvSchedulesEditDlg>([&](COrvSchedulesEditDlg *dialog) {
        EXPECT_EQ(dialog->GetMode(), COrvSchedulesEditDlg::MODE_EDIT);
        dialog->NameEdit()->setText(QStringLiteral("ÉQUIPE DE MÉNAGE"));
        // A rename that differs only in case leaves OK disabled.
        caseOnlyOk = dialog->OkButton()->isEnabled();
        dialog->NameEdit()->setText(QStringLiteral("Ménage du soir"));
        ClickLater(dialog->OkButton());
    }));
    driver.Expect(Acknowledge(&failure));
    driver.Expect(With<COrvSchedulesEditDlg>([&](COrvSchedulesEditDlg *dialog) {
        // The send failed; the rename is still there to be sent again.
        okAfterFailure = dialog->OkButton()->isEnabled();
        ClickLater(dialog->OkButton());
    }));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_FALSE(caseOnlyOk);
    // The message is built with an empty reason and its last character dropped, so the prefix
    // matches whatever reason the failure carried.
    EXPECT_TRUE(failure.startsWith(French(WK_MSG_SCHEDULE_MODIFY_FAILED, {wk_arg_string("reason", "")}).chopped(1)))
        << failure.toStdString();
    EXPECT_TRUE(okAfterFailure);
    // Two sends: the failed one and the one from the OK clicked again.
    EXPECT_EQ(RequestCount("/changeAlarmSuspensionSchedule.xml"), 2u);
    ASSERT_TRUE(AmsScheduleNamed("Ménage du soir"));
    // The three entries of the schedule are still there after a change that touched only the name.
    EXPECT_EQ(AmsScheduleNamed("Ménage du soir")->entries.size(), 3u);
    EXPECT_EQ(SelectedTexts(Names()), QStringList{"Ménage du soir"});
}

TEST_F(SchedulesTabTest, ARenameAloneOfTheDemoOfficeHoursSendsItsRangesBackUnchanged)
{
    StartLoaded();
    const std::optional<AmsSchedule> before = AmsScheduleNamed("Heures de bureau");
    ASSERT_TRUE(before);
    SelectNames(Names(), {"Heures de bureau"});
    driver.Expect(With<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
        // selectAll then typing replaces the whole name through key events, as a user would.
        dialog->NameEdit()->selectAll();
        QTest::keyClicks(dialog->NameEdit(), QStringLiteral("Bureaux"));
        ClickLater(dialog->OkButton());
    }));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    // Waits up to 10 s for the console to be idle and for amsim to hold the new name before
    // comparing ranges.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->IsBusy() && AmsScheduleNamed("Bureaux"); }, 10000));
    // Monday to Friday 08:00 to 18:00, not widened to 18:14.
    EXPECT_EQ(AmsScheduleNamed("Bureaux")->entries, before->entries);
    EXPECT_EQ(before->entries.front(), Entry(1, 8, 0, 18, 0));
}

TEST_F(SchedulesTabTest, SelectingTwoClearsTheGridAndOneOfThemAgainShowsIt)
{
    StartLoaded();
    SelectNames(Names(), {"Heures de bureau"});
    // With one name selected, the grid shows its ranges and clone is allowed.
    EXPECT_TRUE(Schedules()->Grid()->AnySet());
    EXPECT_TRUE(Button("cloneButton")->isEnabled());
    // Two selected: the grid is cleared and edit is disabled, but delete still applies to both.
    SelectNames(Names(), {"Heures de bureau", "Fermeture jours fériés"});
    EXPECT_FALSE(Schedules()->Grid()->AnySet());
    EXPECT_FALSE(Button("editButton")->isEnabled());
    EXPECT_TRUE(Button("deleteButton")->isEnabled());
    SelectNames(Names(), {"Fermeture jours fériés"});
    // Slot 40 of row 1 is checked unset both before and after the click on row 1, hour 10, since
    // the tab's grid only shows and does not edit.
    EXPECT_TRUE(Schedules()->Grid()->IsSlotSet(7, 0));
    EXPECT_FALSE(Schedules()->Grid()->IsSlotSet(1, 40));
    // The grid only shows: a click on it changes nothing.
    QTest::mouseClick(Schedules()->Grid(), Qt::LeftButton, {}, CellCentre(Schedules()->Grid(), 1, 10));
    EXPECT_FALSE(Schedules()->Grid()->IsSlotSet(1, 40));
}

TEST_F(SchedulesTabTest, DeletingThreeWithTheSecondRefusedRemovesTheFirstAndKeepsTheThird)
{
    StartLoaded();
    // Two more schedules bring the list to six, so the multiple delete has one on each side of the
    // refused one.
    AddSchedule("Astreinte", 1, 2);
    AddSchedule("Veille", 2, 3);
    ASSERT_EQ(Names()->Count(), 6);
    // Deleted from the bottom up: Veille, then the schedule a rule uses,
    // which amsim refuses, and Astreinte is never asked for.
    SelectNames(Names(), {"Astreinte", "Heures de bureau", "Veille"});
    // A baseline count, so only the deletes sent by this click are counted.
    const size_t deletesBefore = RequestCount("/deleteAlarmSuspensionSchedule.xml");
    QString failure;
    driver.Expect(Confirm(true));
    driver.Expect(Acknowledge(&failure));
    Button("deleteButton")->click();
    // Waits up to 15 s until every modal has been answered and the tab's delete run has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Schedules()->IsDeleting(); }, 15000));
    // Two deletes: Veille, then Heures de bureau, which was refused; the run stops there, so
    // Astreinte is never sent.
    EXPECT_EQ(RequestCount("/deleteAlarmSuspensionSchedule.xml") - deletesBefore, 2u);
    EXPECT_TRUE(failure.startsWith(French(WK_MSG_SCHEDULE_DELETE_FAILED, {wk_arg_string("reason", "")}).chopped(1)))
        << failure.toStdString();
    // The message names the schedule refused and the one left untouched.
    EXPECT_TRUE(failure.endsWith(
        "\n\n" + French(WK_MSG_DELETE_REFUSED_ITEM, {wk_arg_string("name", "« Heures de bureau »")}) + "\n" +
        French(WK_MSG_DELETE_LEFT_UNTOUCHED, {wk_arg_string("names", "« Astreinte »")})))
        << failure.toStdString();
    EXPECT_FALSE(AmsScheduleNamed("Veille"));
    EXPECT_TRUE(AmsScheduleNamed("Astreinte"));
    const QStringList listed = Texts(Names());
    EXPECT_FALSE(listed.contains("Veille"));
    EXPECT_TRUE(listed.contains("Astreinte"));
    EXPECT_TRUE(listed.contains("Heures de bureau"));
    // The selection is cleared after the run, and adding is allowed again.
    EXPECT_TRUE(Names()->SelectedIds().empty());
    EXPECT_TRUE(Button("addButton")->isEnabled());
}

TEST_F(SchedulesTabTest, AScheduleTheAmsDeletesWhileRulesStillUseItReloadsTheRuleSet)
{
    StartLoaded();
    // amsim answers the delete as done without doing it, as an AMS would
    // whose rules changed behind the console's back.
    server->setFault("/deleteAlarmSuspensionSchedule.xml", AmsFault{.httpStatus = 200, .wkStatus = 0, .times = 1});
    SelectNames(Names(), {"Heures de bureau"});
    // A baseline count of rule reads; WaitReloaded waits until a new one shows that the rule set
    // has been reloaded.
    const size_t rulesReads = RequestCount("/getAlarmSuspensionRules.xml");
    QString notice;
    driver.Expect(Confirm(true));
    driver.Expect([&](QWidget *widget) {
        notice = MessageOf(widget);
        widget->findChild<QPushButton *>("okButton")->click();
    });
    Button("deleteButton")->click();
    WaitReloaded(rulesReads);
    EXPECT_TRUE(driver.AllHandled());
    EXPECT_EQ(notice, French(WK_MSG_SCHEDULE_DELETED_BUT_USED, {wk_arg_string("name", "Heures de bureau")}));
    // The reload shows what the AMS holds.
    EXPECT_EQ(Names()->Count(), 4);
    EXPECT_TRUE(app->IsSessionReady());
}

TEST_F(SchedulesTabTest, CancelAsksOnlyWhenThereAreChangesAndALogOffClosesWithoutAsking)
{
    StartLoaded();
    SelectNames(Names(), {"Heures de bureau"});
    driver.Expect(With<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
        // Nothing was changed, so Cancel closes the dialog without a question; no Confirm is
        // queued for it.
        ClickLater(dialog->findChild<QPushButton *>("cancelButton")); // unchanged: no question
    }));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());

    QString question;
    driver.Expect(With<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
        // A click on cell (0, 0) makes a change, so the Escape that follows asks before it
        // discards.
        QTest::mouseClick(dialog->Grid(), Qt::LeftButton, {}, CellCentre(dialog->Grid(), 0, 0));
        // Escape reaches the dialog through the grid; it asks, so it is
        // pressed once this action has returned.
        QMetaObject::invokeMethod(
            dialog->Grid(), [grid = dialog->Grid()] { QTest::keyClick(grid, Qt::Key_Escape); }, Qt::QueuedConnection);
    }));
    // Answering no keeps the dialog open for the next handler.
    driver.Expect(Confirm(false, &question));
    // Still open; a log-off closes it and nothing is sent.
    driver.Expect([this](QWidget *) { app->Disconnect(); });
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_DISCARD_SCHEDULE));
    EXPECT_EQ(RequestCount("/changeAlarmSuspensionSchedule.xml"), 0u);
    EXPECT_EQ(Names()->Count(), 0);
}

// ---- the edit dialog with a host of its own: answers the AMS cannot give ---------------------

class ScheduleDialogAlone : public ::testing::Test {
protected:
    // French is set so that the French() messages the tests build match what the dialog shows.
    void SetUp() override { wk_gui_set_lang(WK_LANG_FR_FR); }
    ModalDriver driver;
    FakeTabHost host;
};

TEST_F(ScheduleDialogAlone, AnAnswerWithAnIdTheConsoleCannotUseClosesWithCancelAndReloads)
{
    {
        CWkMutexLock lock(host.ruleSet.GetLock());
        // Id 5 is taken in advance so that the third case answers with an id the set already
        // holds.
        host.ruleSet.AddSchedule(std::make_unique<CAmsSchedule>(5, "Existante"));
    }
    struct Case {
        const char *name;
        int answeredId;
    } cases[] = {{"no id", 0}, {"negative id", -3}, {"an id the set already holds", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so the command list checked below holds only this case's commands.
        host.issued.clear();
        COrvSchedulesEditDlg dialog(host);
        QString shown;
        driver.Expect([&](QWidget *) {
            dialog.NameEdit()->setText(QStringLiteral("Nouvelle"));
            QTest::mouseClick(dialog.Grid(), Qt::LeftButton, {}, CellCentre(dialog.Grid(), 3, 3));
            dialog.accept();
            // After accept the dialog waits for its answer and is disabled until the answer comes.
            ASSERT_TRUE(dialog.IsWaiting());
            EXPECT_FALSE(dialog.isEnabled());
            OrvCompletion answer = Orv::OnScheduleCreated{c.answeredId};
            // The answer is delivered after this handler returns, while exec() is running, so the
            // message it opens becomes the next modal and Acknowledge records it.
            QMetaObject::invokeMethod(
                &dialog, [&dialog, answer]() mutable { EXPECT_TRUE(dialog.OnCompletion(answer)); },
                Qt::QueuedConnection);
        });
        driver.Expect(Acknowledge(&shown));
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_TRUE(driver.AllHandled());
        // Each unusable answer sends the create and then a reload, and never adds the schedule
        // under the answered id, as the -1 lookup shows.
        EXPECT_EQ(host.issued, (std::vector<std::string>{"CreateSchedule", "ReloadRules"}));
        EXPECT_EQ(shown, French(WK_MSG_SCHEDULE_ANSWER_UNUSABLE,
                                {wk_arg_string("name", "Nouvelle"), wk_arg_int("id", c.answeredId)}));
        CWkMutexLock lock(host.ruleSet.GetLock());
        EXPECT_EQ(host.ruleSet.GetScheduleIdByName("Nouvelle"), -1);
    }
    EXPECT_TRUE(driver.Unexpected().empty());
}

TEST_F(ScheduleDialogAlone, ANewScheduleAReloadBroughtAlreadyIsTakenAsStored)
{
    COrvSchedulesEditDlg dialog(host);
    dialog.NameEdit()->setText(QStringLiteral("Nuit"));
    // Filling the whole grid gives the schedule ranges, so accept can send it.
    dialog.Grid()->DoCommand(CRspCfgCtrl::ID_FILL_ALL);
    dialog.accept();
    ASSERT_TRUE(dialog.IsWaiting());
    {
        // The AMS's copy, read by a reload before the answer was handled.
        CWkMutexLock lock(host.ruleSet.GetLock());
        // The reload's copy carries the same id and name as the answer, so the dialog takes it as
        // its own stored schedule.
        host.ruleSet.AddSchedule(std::make_unique<CAmsSchedule>(7, "Nuit"));
    }
    OrvCompletion created = Orv::OnScheduleCreated{7};
    EXPECT_TRUE(dialog.OnCompletion(created));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StoredId(), 7);
    // No ReloadRules here: an id that the reload already brought is not treated as unusable.
    EXPECT_EQ(host.issued, std::vector<std::string>{"CreateSchedule"});
}

TEST_F(ScheduleDialogAlone, OnlyItsOwnAnswerIsTakenWhileItWaits)
{
    COrvSchedulesEditDlg dialog(host);
    OrvCompletion created = Orv::OnScheduleCreated{9};
    OrvCompletion deleteFailed = Orv::OnScheduleFailed{"refusé", true};
    OrvCompletion listCreated = Orv::OnHolidayListCreated{9};
    // Before anything is sent, even a create answer is not taken.
    EXPECT_FALSE(dialog.OnCompletion(created)); // nothing sent yet
    dialog.NameEdit()->setText(QStringLiteral("Nuit"));
    dialog.Grid()->DoCommand(CRspCfgCtrl::ID_FILL_ALL);
    dialog.accept();
    ASSERT_TRUE(dialog.IsWaiting());
    // While waiting, a schedule failure and a holiday list create are both refused as not its own
    // answer.
    EXPECT_FALSE(dialog.OnCompletion(deleteFailed));
    EXPECT_FALSE(dialog.OnCompletion(listCreated));
    // Cancel and the window's close wait for the answer.
    dialog.reject();
    EXPECT_TRUE(dialog.IsWaiting());
    // The create answer accepts the dialog even after that reject.
    EXPECT_TRUE(dialog.OnCompletion(created));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StoredId(), 9);
    CWkMutexLock lock(host.ruleSet.GetLock());
    ASSERT_NE(host.ruleSet.GetSchedule(9), nullptr);
    // The stored schedule holds the 8 ranges that the fill-all grid gave.
    EXPECT_EQ(host.ruleSet.GetSchedule(9)->GetTimeRanges().size(), 8u);
}

} // namespace
