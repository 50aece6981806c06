// The holiday and exception lists tab, its edit dialog and the range
// calendar against amsim in process: the type filter, adding days (all or
// none), past dates, deleting dates, sending only the differences, a change
// the AMS applies in part, and the deletes.
#include "lists_test_support.h"

#include "fake_tab_host.h"

#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The cell of a day of the calendar's current month.
QPoint DayCell(COrvRangeCalendar *calendar, int day, QAbstractItemView **viewOut)
{
    // The calendar's day table is found by the object name that Qt gives it inside a calendar
    // widget.
    auto *view = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    *viewOut = view;
    QAbstractItemModel *model = view->model();
    // Row 0 holds the day names; the first "1" after it is the first of the month.
    int first = -1;
    const int columns = model->columnCount();
    // The scan starts at index `columns` to skip row 0 and stops at the first cell holding 1.
    // Cells of the previous month hold larger numbers, so they are passed over. With 7 columns and
    // a month starting on Wednesday, first is 7 + 2 = 9.
    for (int cell = columns; cell < model->rowCount() * columns && first < 0; ++cell)
        if (model->data(model->index(cell / columns, cell % columns)).toInt() == 1)
            first = cell;
    // Days follow each other in row-major order, so day 10 is nine cells on: 9 + 9 = 18, which is
    // row 2, column 4.
    const int cell = first + day - 1;
    // The centre is in viewport coordinates, which is what a click on the viewport needs.
    return view->visualRect(model->index(cell / columns, cell % columns)).center();
}

void ClickDay(COrvRangeCalendar *calendar, int day, Qt::KeyboardModifiers modifiers = {})
{
    QAbstractItemView *view = nullptr;
    const QPoint at = DayCell(calendar, day, &view);
    // Item views take mouse events on their viewport, not on the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
}

// Fixture with shortcuts to the lists tab's name list and its buttons. Filter picks the type combo
// entry whose data is kind: 1 shows holiday lists and 0 exception lists, as the first test checks.
class ListsTest : public ListsTabTest {
protected:
    COrvNamesList *Names() const { return Lists()->NameList(); }
    QPushButton *Button(const char *name) const { return Lists()->findChild<QPushButton *>(name); }
    void Filter(int kind) { Lists()->TypeFilter()->setCurrentIndex(Lists()->TypeFilter()->findData(kind)); }
};

TEST_F(ListsTest, TheFilterStartsAtHolidayAndANewListOfTheOtherKindSwitchesIt)
{
    StartLoaded();
    EXPECT_EQ(Lists()->Filter(), 1);
    EXPECT_EQ(Lists()->TypeFilter()->currentText(), French(WK_MSG_HOLIDAY));
    EXPECT_EQ(Lists()->TypeFilter()->itemText(0), French(WK_MSG_EXCEPTION));
    SelectNames(Names(), {"Jours fériés"});
    // With one list selected its dates are shown; two selected lists show none.
    EXPECT_EQ(Lists()->DateList()->Count(), 16);
    SelectNames(Names(), {"Jours fériés", "Fermetures annuelles"});
    EXPECT_EQ(Lists()->DateList()->Count(), 0);
    SelectNames(Names(), {"Fermetures annuelles"});
    EXPECT_EQ(Lists()->DateList()->Count(), 7);

    // Add while exception lists are shown: an exception list unless the
    // dialog's kind is changed, which it is here.
    Filter(0);
    EXPECT_EQ(Texts(Names()), (QStringList{"Fenêtres de maintenance", "Jours d'inventaire"}));
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
        EXPECT_EQ(dialog->TypeCombo()->currentData().toInt(), 0);
        EXPECT_TRUE(dialog->TypeCombo()->isEnabled());
        // OK needs both a name and at least one date. Neither exists yet, and the name alone is
        // not enough either.
        EXPECT_FALSE(dialog->OkButton()->isEnabled());
        dialog->NameEdit()->setText(QStringLiteral("Ponts"));
        EXPECT_FALSE(dialog->OkButton()->isEnabled()); // no date yet
        dialog->Calendar()->SelectRange(QDate(2031, 5, 9), QDate(2031, 5, 9));
        dialog->AddDateButton()->click();
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        // Turning the new list into a holiday list makes the tab switch its filter to 1 and select
        // the new list, as checked after the dialog closes.
        dialog->TypeCombo()->setCurrentIndex(1);
        ClickLater(dialog->OkButton());
    }));
    Button("addButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    std::optional<AmsDateList> stored = AmsListNamed("Ponts");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isHoliday);
    // A single day is stored as a range whose start and end are equal.
    EXPECT_EQ(stored->dates, (std::vector<AmsDateEntry>{{"2031-05-09", "2031-05-09"}}));
    EXPECT_EQ(Lists()->Filter(), 1);
    EXPECT_EQ(Lists()->TypeFilter()->currentData().toInt(), 1);
    EXPECT_EQ(SelectedTexts(Names()), QStringList{"Ponts"});
    EXPECT_EQ(Lists()->ShownId(), stored->id);
    EXPECT_EQ(Lists()->DateList()->Count(), 1);
}

TEST_F(ListsTest, DaysOfWhichOneIsListedAreAllRefusedAndThatOneIsNamed)
{
    StartLoaded();
    SelectNames(Names(), {"Fermetures annuelles"});
    const int year = QDate::currentDate().year();
    QString refusal;
    QStringList datesAfter;
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        EXPECT_FALSE(dialog->TypeCombo()->isEnabled()); // a listed list keeps its kind
        // December 23 to 25: the 24th is listed.
        dialog->Calendar()->SelectRange(QDate(year, 12, 23), QDate(year, 12, 25));
        // Deferred so this handler returns before the refusal box opens; the next expectation
        // answers that box.
        ClickLater(dialog->AddDateButton());
    }));
    driver.Expect(Acknowledge(&refusal));
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        // After the refusal the dialog still holds the same 7 dates. None of the three days was
        // added, not even the two that were free.
        datesAfter = Texts(dialog->DateList());
        EXPECT_TRUE(dialog->AddedDates().empty());
        EXPECT_FALSE(dialog->OkButton()->isEnabled());
        ClickLater(dialog->findChild<QPushButton *>("cancelButton"));
    }));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    // The expected date text is built with the same formatter the dialog uses.
    const std::string shown = CStringToUtf8(OrvShortDate(CWKDate(year, 12, 24)));
    EXPECT_EQ(refusal, French(WK_MSG_DATE_ALREADY_IN_LIST, {wk_arg_string("date", shown.c_str())}));
    EXPECT_EQ(datesAfter.size(), 7);
    // Cancelling after the refusal sends no change request.
    EXPECT_EQ(RequestCount("/changeHolidayList.xml"), 0u);
}

TEST_F(ListsTest, ACloneNamedLikeItsSourceIsRefusedAndACaseOnlyRenameIsNoChange)
{
    StartLoaded();
    SelectNames(Names(), {"Jours fériés"});
    bool caseOnlyOk = true;
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        // A name that differs from the list's own name only in letter case leaves OK disabled, so
        // it counts as no change.
        dialog->NameEdit()->setText(QStringLiteral("JOURS FÉRIÉS"));
        caseOnlyOk = dialog->OkButton()->isEnabled();
        ClickLater(dialog->findChild<QPushButton *>("cancelButton"));
    }));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_FALSE(caseOnlyOk);

    QString refusal;
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
        // A clone opens in add mode with the source's 16 dates and a kind that can still be
        // changed.
        EXPECT_EQ(dialog->GetMode(), COrvHolidaysExceptionsEditDlg::MODE_ADD);
        EXPECT_TRUE(dialog->TypeCombo()->isEnabled());
        EXPECT_EQ(dialog->DateList()->Count(), 16);
        // Names are compared without regard to case, so this clone name clashes with its source.
        dialog->NameEdit()->setText(QStringLiteral("jours fériés"));
        ClickLater(dialog->OkButton());
    }));
    driver.Expect(Acknowledge(&refusal));
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
        // After the refusal the dialog opens again with focus on the name, and it is closed
        // without the question about giving up entries.
        EXPECT_EQ(dialog->focusWidget(), dialog->NameEdit());
        dialog->CloseWithoutAsking();
    }));
    Button("cloneButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(refusal, French(WK_MSG_LIST_NAME_EXISTS));
    EXPECT_EQ(RequestCount("/createHolidayList.xml"), 0u);
}

TEST_F(ListsTest, TwelvePastDatesAreAskedAboutInTenLinesAndSelected)
{
    StartLoaded();
    QString question;
    QStringList selectedAtQuestion;
    COrvHolidaysExceptionsEditDlg *open = nullptr;
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        open = dialog;
        dialog->NameEdit()->setText(QStringLiteral("Passé"));
        // Twelve days of March 2020 are all in the past.
        dialog->Calendar()->SelectRange(QDate(2020, 3, 1), QDate(2020, 3, 12));
        dialog->AddDateButton()->click();
        // A date of the future is never asked about.
        dialog->Calendar()->SelectRange(QDate(2040, 1, 2), QDate(2040, 1, 2));
        dialog->AddDateButton()->click();
        ClickLater(dialog->OkButton());
    }));
    driver.Expect([&](QWidget *widget) {
        // Records which dates are selected while the question is shown: the past dates are
        // selected before asking.
        selectedAtQuestion = SelectedTexts(open->DateList());
        // Confirm returns a handler; calling it answers no and keeps the question's text.
        Confirm(false, &question)(widget);
    });
    // No: back to the dates, nothing sent; then give the list up.
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
        EXPECT_EQ(dialog->focusWidget(), dialog->DateList());
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        ClickLater(dialog->findChild<QPushButton *>("cancelButton"));
    }));
    driver.Expect(Confirm(true)); // discard (813)
    Button("addButton")->click();
    ASSERT_TRUE(driver.AllHandled());

    // The question lists at most ten dates, each on its own line as a tab, the date and CR LF,
    // then a tab and "..." for the rest. With 12 past dates, 2 are left out.
    std::string lines;
    for (int day = 1; day <= 10; ++day)
        lines += "\t" + CStringToUtf8(OrvShortDate(CWKDate(2020, 3, day))) + "\r\n";
    lines += "\t...";
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_PAST_DATES, {wk_arg_string("dates", lines.c_str())}));
    EXPECT_EQ(selectedAtQuestion.size(), 12);
    // The 2040 date is not in the past, so it is not among the selected rows.
    EXPECT_FALSE(selectedAtQuestion.contains(OrvShortDate(CWKDate(2040, 1, 2))));
    EXPECT_EQ(RequestCount("/createHolidayList.xml"), 0u);
    EXPECT_FALSE(AmsListNamed("Passé"));
}

TEST_F(ListsTest, EditSendsOnlyTheDifferencesAndDeletingTwoDatesAsksFirst)
{
    StartLoaded();
    SelectNames(Names(), {"Fermetures annuelles"});
    const int year = QDate::currentDate().year();
    QString question;
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        COrvTextList *dates = dialog->DateList();
        // With no date selected, delete is disabled.
        EXPECT_FALSE(dialog->DeleteDateButton()->isEnabled());
        // One date: deleted without a question (the 31st of December, last).
        dates->SetSelected(dates->Count() - 1, true);
        dialog->DeleteDateButton()->click();
        EXPECT_EQ(dates->Count(), 6);
        // Two dates: asked (August 10 and 11).
        dates->SetSelected(0, true);
        dates->SetSelected(1, true);
        // Deferred because deleting two dates opens a question.
        ClickLater(dialog->DeleteDateButton());
    }));
    driver.Expect(Confirm(true, &question));
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        // 7 dates, less the one deleted alone, less two more, leaves 4.
        EXPECT_EQ(dialog->DateList()->Count(), 4);
        dialog->Calendar()->SelectRange(QDate(2039, 9, 1), QDate(2039, 9, 1));
        dialog->AddDateButton()->click();
        ClickLater(dialog->OkButton());
    }));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_DELETE_DATES));

    // Exactly one change request is sent for the whole edit.
    const std::vector<std::string> bodies = Bodies("/changeHolidayList.xml");
    ASSERT_EQ(bodies.size(), 1u);
    const std::string &body = bodies.front();
    // Counts every occurrence by searching again from one past each match.
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = body.find(what); at != std::string::npos; at = body.find(what, at + 1))
            ++n;
        return n;
    };
    // Only the differences go out: one added date, three deleted ones (31 December, 10 and 11
    // August), and no parameter or date changes.
    EXPECT_EQ(count("<addDate>"), 1u);
    EXPECT_EQ(count("<deleteDate>"), 3u);
    EXPECT_EQ(count("<changeParams>"), 0u);
    EXPECT_EQ(count("<changeDate>"), 0u);
    EXPECT_EQ(count("<dateEntry>"), 0u);
    EXPECT_NE(body.find("2039-09-01"), std::string::npos);
    EXPECT_NE(body.find(QStringLiteral("%1-12-31").arg(year).toStdString()), std::string::npos);

    std::optional<AmsDateList> stored = AmsListNamed("Fermetures annuelles");
    ASSERT_TRUE(stored);
    // 7 − 3 + 1 = 5 dates on the AMS, in the tab and in the rule set alike.
    EXPECT_EQ(stored->dates.size(), 5u);
    EXPECT_EQ(Lists()->DateList()->Count(), 5);
    {
        // The rule set is read only while its lock is held.
        CWkMutexLock lock(app->GetRuleSet().GetLock());
        const CHolidayExceptionList *inSet = app->GetRuleSet().GetDateList(stored->id);
        ASSERT_NE(inSet, nullptr);
        EXPECT_EQ(inSet->GetDates().size(), 5u);
        EXPECT_GT(inSet->GetUseCount(), 0); // still the object the rule refers to
    }
}

TEST_F(ListsTest, AChangeTheAmsAppliesInPartClosesWithCancelAndReloads)
{
    StartLoaded();
    SelectNames(Names(), {"Fermetures annuelles"});
    // The console believes in a date the AMS does not have (it was removed
    // elsewhere): deleting it is refused, adding the other date is not.
    int listId = 0;
    {
        CWkMutexLock lock(app->GetRuleSet().GetLock());
        listId = app->GetRuleSet().GetDateListIdByName("Fermetures annuelles");
        // The date is added only to the console's copy, so the console has 8 dates and the AMS
        // keeps 7.
        app->GetRuleSet().GetDateList(listId)->AddDate(CWKDate(2038, 2, 2), "Disparue");
    }
    // The number of rule reads so far, so that WaitReloaded can wait for a newer one.
    const size_t rulesReads = RequestCount("/getAlarmSuspensionRules.xml");
    QString shown;
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
        COrvTextList *dates = dialog->DateList();
        // The row of the vanished date is found by its key, not by its position.
        dates->SetSelected(dates->RowOf(OrvDateKey(CWKDate(2038, 2, 2))), true);
        dialog->DeleteDateButton()->click();
        dialog->Calendar()->SelectRange(QDate(2038, 3, 3), QDate(2038, 3, 3));
        dialog->AddDateButton()->click();
        ClickLater(dialog->OkButton());
    }));
    driver.Expect(Acknowledge(&shown));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    // The message begins with the partial-change text and names the date that could not be
    // deleted.
    EXPECT_TRUE(shown.startsWith(French(WK_MSG_LIST_PARTLY_CHANGED))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("2038-02-02")) << shown.toStdString();
    WaitReloaded(rulesReads);
    // The reload shows the AMS's list: the added date, not the vanished one.
    std::optional<AmsDateList> stored = AmsListNamed("Fermetures annuelles");
    ASSERT_TRUE(stored);
    // The AMS has its 7 dates plus the added one. After the reload the console matches it with 8,
    // and the vanished date is gone.
    EXPECT_EQ(stored->dates.size(), 8u);
    CWkMutexLock lock(app->GetRuleSet().GetLock());
    const CHolidayExceptionList *inSet = app->GetRuleSet().GetDateList(stored->id);
    ASSERT_NE(inSet, nullptr);
    EXPECT_EQ(inSet->GetDates().size(), 8u);
    EXPECT_EQ(inSet->FindDate(CWKDate(2038, 2, 2)), nullptr);
}

TEST_F(ListsTest, ARefusedDeleteShows805AndADeleteTheRulesForbidReloads)
{
    StartLoaded();
    // amsim refuses: a rule uses the list.
    SelectNames(Names(), {"Jours fériés"});
    QString failure;
    driver.Expect(Confirm(true));
    driver.Expect(Acknowledge(&failure));
    Button("deleteButton")->click();
    // Deleting runs without blocking, so the test waits up to 15 s for both boxes and for the tab
    // to stop deleting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Lists()->IsDeleting(); }, 15000));
    // The last character of the message built with an empty reason is dropped, so only the text
    // before the reason is compared.
    EXPECT_TRUE(failure.startsWith(French(WK_MSG_LIST_DELETE_FAILED, {wk_arg_string("reason", "")}).chopped(1)));
    // The refused list stays, so both holiday lists remain.
    EXPECT_EQ(Names()->Count(), 2);

    // amsim says done without doing it: the console's rules still use the
    // list, so it reads the rule set again and says why.
    server->setFault("/deleteHolidayList.xml", AmsFault{.httpStatus = 200, .wkStatus = 0, .times = 1});
    SelectNames(Names(), {"Jours fériés"});
    const size_t rulesReads = RequestCount("/getAlarmSuspensionRules.xml");
    QString notice;
    driver.Expect(Confirm(true));
    driver.Expect([&](QWidget *widget) {
        notice = MessageOf(widget);
        // The notice is read before its OK button closes it.
        widget->findChild<QPushButton *>("okButton")->click();
    });
    Button("deleteButton")->click();
    WaitReloaded(rulesReads);
    EXPECT_TRUE(driver.AllHandled());
    EXPECT_EQ(notice, French(WK_MSG_LIST_DELETED_BUT_USED, {wk_arg_string("name", "Jours fériés")}));
    // After the reload the list is back, because the rules still use it.
    EXPECT_EQ(Names()->Count(), 2);
}

TEST_F(ListsTest, DeletingListsGoesFromTheBottomUpAndStopsAtTheFirstRefusal)
{
    StartLoaded();
    Filter(0);
    // Two extra exception lists, each with the same three June days, bring the exception lists to
    // four.
    for (const char *name : {"Arrêt A", "Grève"}) {
        driver.Expect(With<COrvHolidaysExceptionsEditDlg>([name](COrvHolidaysExceptionsEditDlg *dialog) {
            dialog->NameEdit()->setText(QString::fromUtf8(name));
            dialog->Calendar()->SelectRange(QDate(2036, 6, 1), QDate(2036, 6, 3));
            dialog->AddDateButton()->click();
            ClickLater(dialog->OkButton());
        }));
        Button("addButton")->click();
        ASSERT_TRUE(driver.AllHandled());
    }
    ASSERT_EQ(Names()->Count(), 4);
    // Grève goes, then "Fenêtres de maintenance" (used by a rule) is
    // refused and Arrêt A stays.
    SelectNames(Names(), {"Arrêt A", "Fenêtres de maintenance", "Grève"});
    const std::vector<int> selected = Names()->SelectedIds();
    const size_t before = RequestCount("/deleteHolidayList.xml");
    driver.Expect(Confirm(true));
    driver.Expect(Acknowledge());
    Button("deleteButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Lists()->IsDeleting(); }, 15000));
    // The difference counts only this delete's requests: Grève, then the refused list. No request
    // is ever sent for Arrêt A.
    EXPECT_EQ(RequestCount("/deleteHolidayList.xml") - before, 2u);
    EXPECT_FALSE(AmsListNamed("Grève"));
    EXPECT_TRUE(AmsListNamed("Arrêt A"));
    EXPECT_TRUE(AmsListNamed("Fenêtres de maintenance"));
    EXPECT_EQ(Texts(Names()).contains("Grève"), false);
    EXPECT_EQ(Texts(Names()).contains("Arrêt A"), true);
    EXPECT_EQ(selected.size(), 3u);
}

// ---- the range calendar ----------------------------------------------------------------------

TEST(RangeCalendar, ShiftClickStretchesThePeriodUpToTheLongestAndHighlightsIt)
{
    COrvRangeCalendar calendar;
    calendar.setCurrentPage(2030, 4);
    // The calendar is sized to at least 320 by 240 and shown, so that clicks land on laid-out day
    // cells.
    calendar.resize(calendar.sizeHint().expandedTo(QSize(320, 240)));
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    QSignalSpy changed(&calendar, &COrvRangeCalendar::RangeChanged);

    ClickDay(&calendar, 10);
    EXPECT_EQ(calendar.FirstSelected(), QDate(2030, 4, 10));
    EXPECT_EQ(calendar.SelectedCount(), 1);
    // The plain click on the 10th is the anchor; Shift+click on the 4th selects the 4th to the
    // 10th and highlights only those days.
    ClickDay(&calendar, 4, Qt::ShiftModifier);
    EXPECT_EQ(calendar.FirstSelected(), QDate(2030, 4, 4));
    EXPECT_EQ(calendar.LastSelected(), QDate(2030, 4, 10));
    EXPECT_TRUE(calendar.dateTextFormat(QDate(2030, 4, 7)).background().style() != Qt::NoBrush);
    EXPECT_FALSE(calendar.dateTextFormat(QDate(2030, 4, 11)).background().style() != Qt::NoBrush);
    // From the same anchor the other way.
    ClickDay(&calendar, 20, Qt::ShiftModifier);
    // The anchor stays on the 10th, so the range becomes the 10th to the 20th and the 7th loses
    // its highlight.
    EXPECT_EQ(calendar.FirstSelected(), QDate(2030, 4, 10));
    EXPECT_EQ(calendar.LastSelected(), QDate(2030, 4, 20));
    EXPECT_FALSE(calendar.dateTextFormat(QDate(2030, 4, 7)).background().style() != Qt::NoBrush);
    // Shift and the arrow keys stretch it too.
    auto *view = calendar.findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    // The moving end goes from the 20th to the 21st.
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(calendar.LastSelected(), QDate(2030, 4, 21));
    // A plain click starts again.
    ClickDay(&calendar, 2);
    EXPECT_EQ(calendar.SelectedCount(), 1);
    EXPECT_FALSE(calendar.dateTextFormat(QDate(2030, 4, 15)).background().style() != Qt::NoBrush);
    // Each click and the key press changed the range, which makes at least five signals.
    EXPECT_GE(changed.count(), 5);

    // At most 60 days, counted from the anchor, whichever way.
    calendar.SetMaxSelCount(60);
    // From 1 January, 60 days end on 1 March (31 + 28 + 1 in 2030); selectedDate is that far end.
    calendar.SelectRange(QDate(2030, 1, 1), QDate(2030, 12, 31));
    EXPECT_EQ(calendar.FirstSelected(), QDate(2030, 1, 1));
    EXPECT_EQ(calendar.SelectedCount(), 60);
    EXPECT_EQ(calendar.selectedDate(), QDate(2030, 3, 1));
    // Backwards from 31 December, 60 days reach 2 November, and the anchor stays the last day.
    calendar.SelectRange(QDate(2030, 12, 31), QDate(2030, 1, 1));
    EXPECT_EQ(calendar.LastSelected(), QDate(2030, 12, 31));
    EXPECT_EQ(calendar.SelectedCount(), 60);
}

// ---- the edit dialog with a host of its own --------------------------------------------------

class ListDialogAlone : public ::testing::Test {
protected:
    // French texts are expected, so the interface language is set before each test.
    void SetUp() override { wk_gui_set_lang(WK_LANG_FR_FR); }
    ModalDriver driver;
    // Host for the dialog alone: it records each command issued in `issued` and holds its own
    // `ruleSet`.
    FakeTabHost host;
};

TEST_F(ListDialogAlone, AnAnswerWithABadIdClosesWithCancelAndReloads)
{
    // With both flags false, the kind combo is fixed at 0 and disabled, as checked below.
    COrvHolidaysExceptionsEditDlg dialog(host, false, false, nullptr);
    CheckModels(&dialog);
    EXPECT_FALSE(dialog.TypeCombo()->isEnabled()); // the wizard's fixed kind
    EXPECT_EQ(dialog.TypeCombo()->currentData().toInt(), 0);
    QString shown;
    // This runs once exec shows the dialog. Accepting sends the create request and leaves the
    // dialog waiting rather than closed.
    driver.Expect([&](QWidget *) {
        dialog.NameEdit()->setText(QStringLiteral("Inventaires"));
        dialog.Calendar()->SelectRange(QDate(2033, 1, 1), QDate(2033, 1, 2));
        dialog.AddDateButton()->click();
        dialog.accept();
        ASSERT_TRUE(dialog.IsWaiting());
        // Queued, so the answer arrives from the event loop after accept returns, as a real
        // completion would.
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog] {
                // An answer with id 0 cannot be used: the dialog shows a message, issues
                // ReloadRules and rejects.
                OrvCompletion answer = Orv::OnHolidayListCreated{0};
                EXPECT_TRUE(dialog.OnCompletion(answer));
            },
            Qt::QueuedConnection);
    });
    driver.Expect(Acknowledge(&shown));
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(host.issued, (std::vector<std::string>{"CreateHolidayList", "ReloadRules"}));
    EXPECT_EQ(shown, French(WK_MSG_LIST_ANSWER_UNUSABLE, {wk_arg_string("name", "Inventaires"), wk_arg_int("id", 0)}));
    CWkMutexLock lock(host.ruleSet.GetLock());
    // No list of that name was stored, so the lookup gives -1.
    EXPECT_EQ(host.ruleSet.GetDateListIdByName("Inventaires"), -1);
    EXPECT_TRUE(driver.Unexpected().empty());
}

TEST_F(ListDialogAlone, PastDatesConfirmedGoOutAndTheListIsStoredUnderTheAnsweredId)
{
    COrvHolidaysExceptionsEditDlg dialog(host, true, true, nullptr);
    CheckModels(&dialog);
    driver.Expect([&](QWidget *) {
        dialog.NameEdit()->setText(QStringLiteral("Rattrapage"));
        dialog.Calendar()->SelectRange(QDate(2021, 6, 1), QDate(2021, 6, 3));
        dialog.AddDateButton()->click();
        ClickLater(dialog.OkButton());
    });
    // The June 2021 dates are past, so the question is answered yes before anything is sent.
    driver.Expect(Confirm(true));
    // Sent; the dialog waits for the answer, given here.
    driver.Expect([&](QWidget *) {
        EXPECT_TRUE(dialog.IsWaiting());
        EXPECT_EQ(host.issued, std::vector<std::string>{"CreateHolidayList"});
        // The answer is given from inside this handler while the dialog waits for it.
        OrvCompletion answer = Orv::OnHolidayListCreated{12};
        EXPECT_TRUE(dialog.OnCompletion(answer));
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(driver.AllHandled());
    // The list is stored in the host's rule set under the id from the answer, 12, with its three
    // dates.
    EXPECT_EQ(dialog.StoredId(), 12);
    CWkMutexLock lock(host.ruleSet.GetLock());
    const CHolidayExceptionList *stored = host.ruleSet.GetDateList(12);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetName(), "Rattrapage");
    EXPECT_EQ(stored->GetDates().size(), 3u);
    EXPECT_EQ(*stored->FindDate(CWKDate(2021, 6, 2)), "2021-06-02");
}

TEST_F(ListDialogAlone, AFailedCreateKeepsTheDialogOpenWithAMessageThatFits)
{
    COrvHolidaysExceptionsEditDlg dialog(host, true, true, nullptr);
    CheckModels(&dialog);
    // A 5000-character reason tests that the shown message is cut below kOrvReasonMessageBytes.
    const std::string longReason(5000, 'x');
    QString shown;
    driver.Expect([&](QWidget *) {
        dialog.NameEdit()->setText(QStringLiteral("Longue"));
        dialog.AddDateButton()->click(); // today
        dialog.accept();
        QMetaObject::invokeMethod(
            &dialog,
            [&dialog, longReason] {
                OrvCompletion answer = Orv::OnHolidayListFailed{longReason, false};
                EXPECT_TRUE(dialog.OnCompletion(answer));
            },
            Qt::QueuedConnection);
    });
    driver.Expect(Acknowledge(&shown));
    driver.Expect([&](QWidget *) {
        // After a failed create the dialog is enabled again and no longer waiting, so it stays
        // open for another try.
        EXPECT_TRUE(dialog.isEnabled());
        EXPECT_FALSE(dialog.IsWaiting());
        dialog.CloseWithoutAsking();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_LT(shown.toUtf8().size(), kOrvReasonMessageBytes);
    EXPECT_TRUE(shown.startsWith(French(WK_MSG_LIST_CREATE_FAILED, {wk_arg_string("reason", "xxx")}).chopped(1)));
    // The cut message ends with dots, not with the end of the reason.
    EXPECT_TRUE(shown.endsWith("....")) << shown.right(20).toStdString();
}

} // namespace

TEST_F(ListDialogAlone, DatesComeFromAFileAndTheListGoesOutToOneWithoutAnyRequest)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = folder.filePath(QStringLiteral("fermetures.csv"));
    const QString out = folder.filePath(QStringLiteral("copie.csv"));
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A header line and two dated rows with descriptions.
        file.write("date,description\n2031-07-14,Fête nationale\n2031-08-15,Assomption\n");
    }
    // Builds a handler that picks the given path in the file dialog and accepts it.
    auto chooseFile = [](const QString &path) {
        return [path](QWidget *widget) {
            auto *chooser = qobject_cast<QFileDialog *>(widget);
            ASSERT_NE(chooser, nullptr) << ModalDriver::TextOf(widget).toStdString();
            chooser->selectFile(path);
            // accept() is protected in QFileDialog; as a slot it can be invoked.
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
        };
    };
    COrvHolidaysExceptionsEditDlg dialog(host, true, true, nullptr);
    CheckModels(&dialog);
    auto *importButton = dialog.findChild<QPushButton *>(QStringLiteral("importFileButton"));
    auto *exportButton = dialog.findChild<QPushButton *>(QStringLiteral("exportFileButton"));
    ASSERT_TRUE(importButton && exportButton);
    QString shown;
    driver.Expect([&](QWidget *) {
        EXPECT_FALSE(exportButton->isEnabled()); // nothing to export yet
        dialog.NameEdit()->setText(QStringLiteral("Fermetures"));
        ClickLater(importButton);
    });
    driver.Expect(chooseFile(in));
    // The box after the import is recorded; its text should mention the 2 dates read.
    driver.ExpectBox(&shown);
    driver.Expect([&](QWidget *) {
        // The imported dates are enough, with the name, to enable OK.
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        ClickLater(exportButton);
    });
    driver.Expect(chooseFile(out));
    driver.Expect([&](QWidget *) { dialog.CloseWithoutAsking(); });
    dialog.exec();
    EXPECT_TRUE(driver.AllHandled());
    EXPECT_TRUE(shown.contains(QLatin1String("2"))) << shown.toStdString();
    EXPECT_TRUE(host.issued.empty()); // only OK sends
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The exported file holds both imported dates.
    EXPECT_TRUE(text.contains("2031-07-14") && text.contains("2031-08-15")) << text.toStdString();
}
