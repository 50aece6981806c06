// The rule wizard's time specifier page and its way through the pages, run
// from the rules tab's Add and Edit against amsim's demo data.
#include "wizard_test_support.h"

namespace {

// Returns the current UTC time moved by offsetSeconds, with the seconds and milliseconds dropped,
// so the pickers get a value with nothing below the minute.
QDateTime Utc(qint64 offsetSeconds)
{
    QDateTime when = QDateTime::currentDateTimeUtc().addSecs(offsetSeconds);
    return QDateTime(when.date(), QTime(when.time().hour(), when.time().minute(), 0), Qt::UTC);
}

} // namespace

TEST_F(WizardTest, AddHoursChecksEachPageAndSendsTheCreate)
{
    StartOnRulesTab();
    const int paris = ServerId("Paris Siège");

    // Insert on the rule list opens it, as the Add button does; Cancel at
    // once asks nothing.
    QString caption;
    // This first run only records the caption and cancels. No entry has changed, so no
    // confirmation is expected.
    driver.Expect(WithWizard([&](Wizard *w) {
        caption = w->windowTitle();
        ClickLater(WizardButton(w, "cancelButton"));
    }));
    // Pressing Insert on the rule list must open the wizard in Add mode, just as the Add button
    // does.
    QTest::keyClick(List(), Qt::Key_Insert);
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(caption, OrvCaption(WK_MSG_ADD_RULE));

    QString noDuration, noCamera;
    bool nowLocksZone = false, atFreesZone = false;
    driver.Expect(WithWizard([&](Wizard *w) {
        auto *page = w->TimePage();
        EXPECT_TRUE(page->NameEdit()->text().isEmpty());
        EXPECT_TRUE(ValidCheck(w)->isChecked());
        EXPECT_TRUE(page->Radio(WK_RULE_TIME_TYPE_HOURS)->isChecked());
        page->NameEdit()->setText(QStringLiteral("Travaux du hall"));
        // "now" hides the pickers and locks the zone to "AMS Server".
        page->StartCombo()->setCurrentIndex(1);
        page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->setCurrentIndex(2);
        // With "at" chosen, the zone combo is enabled and the start date picker is shown.
        atFreesZone = page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->isEnabled() &&
                      DateEdit(w, "hoursStartDate")->isVisibleTo(page);
        // Going back to "now" must reset the zone to index 0, disable it and hide the pickers.
        page->StartCombo()->setCurrentIndex(0);
        nowLocksZone = page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->currentIndex() == 0 &&
                       !page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->isEnabled() &&
                       !DateEdit(w, "hoursStartDate")->isVisibleTo(page);
        ClickLater(WizardButton(w, "nextButton")); // 0 days and 0 hours
    }));
    driver.Expect(Acknowledge(&noDuration));
    driver.Expect(WithWizard([&](Wizard *w) {
        auto *page = w->TimePage();
        EXPECT_EQ(w->CurrentPage(), Wizard::PAGE_TIME);
        page->DaysSpin()->setValue(31); // the field's range stops it at 30
        // 30 days and 24 hours give 30 × 24 + 24 = 744 hours, the value expected in the request.
        page->HoursSpin()->setValue(24);
        EXPECT_EQ(page->DaysSpin()->value(), 30);
        WizardButton(w, "nextButton")->click(); // Hours: straight to the cameras
        EXPECT_EQ(w->CurrentPage(), Wizard::PAGE_CAMERAS);
        ClickLater(WizardButton(w, "okButton")); // no camera
    }));
    driver.Expect(Acknowledge(&noCamera));
    driver.Expect(WithWizard([&](Wizard *w) {
        CheckCamera(w, paris, 3);
        ClickLater(WizardButton(w, "okButton"));
    }));
    // The dialogs are handled in the order they were queued: the duration warning, then the camera
    // warning, then the final OK.
    Run("addButton");
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(noDuration, French(WK_MSG_RULE_DURATION_INVALID));
    EXPECT_EQ(noCamera, French(WK_MSG_NO_CAMERA_CHECKED));
    EXPECT_TRUE(atFreesZone);
    EXPECT_TRUE(nowLocksZone);

    const std::string body = LastBody("/createAlarmSuspensionRule.xml");
    EXPECT_NE(body.find("<hours>744</hours>"), std::string::npos) << body;
    // The zone is sent as AMS because "now" forced index 0. Start and end times are sent even for
    // "now".
    EXPECT_NE(body.find("<tzSel>AMS</tzSel>"), std::string::npos) << body;
    EXPECT_NE(body.find("<startTime>"), std::string::npos) << body;
    EXPECT_NE(body.find("<endTime>"), std::string::npos) << body;
    const AmsRule *stored = RuleNamed("Travaux du hall");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->state, AMS_RULE_ENABLED);
    EXPECT_EQ(stored->cameras, (std::vector<std::pair<int, int>>{{paris, 3}}));
    // Listed and selected.
    EXPECT_EQ(List()->SelectedIds(), std::vector<int>{stored->id});
    EXPECT_GE(RowOf("Travaux du hall"), 0);
}

TEST_F(WizardTest, TimeRangeChecksNameRangeAndExpiry)
{
    StartOnRulesTab();
    const int montreal = ServerId("Montréal Entrepôt");
    // The range starts two days ago and ends one day ago, in whole minutes.
    const QDateTime start = Utc(-2 * 86400);
    const QDateTime end = Utc(-86400);
    QString sameName, emptyRange, expired;
    int afterNext = -1, afterPrevious = -1;
    driver.Expect(WithWizard([&](Wizard *w) {
        auto *page = w->TimePage();
        // The name is refused because it differs from an existing rule's name only in case.
        page->NameEdit()->setText(QStringLiteral("WEEK-END CALME")); // another rule's name, other case
        page->Radio(WK_RULE_TIME_TYPE_TIME_RANGE)->click();
        SetMoment(w, "rangeStartDate", "rangeStartTime", start);
        // An end equal to the start makes an empty range, which is refused on the next Next.
        SetMoment(w, "rangeEndDate", "rangeEndTime", start);
        ClickLater(WizardButton(w, "nextButton"));
    }));
    driver.Expect(Acknowledge(&sameName));
    driver.Expect(WithWizard([&](Wizard *w) {
        w->TimePage()->NameEdit()->setText(QStringLiteral("Inventaire passé"));
        ClickLater(WizardButton(w, "nextButton")); // start = end
    }));
    driver.Expect(Acknowledge(&emptyRange));
    driver.Expect(WithWizard([&](Wizard *w) {
        SetMoment(w, "rangeEndDate", "rangeEndTime", end);
        ClickLater(WizardButton(w, "nextButton")); // ended yesterday, "Valid" checked
    }));
    driver.Expect(Acknowledge(&expired));
    driver.Expect(WithWizard([&](Wizard *w) {
        // Unchecking "Valid" lets the ended range through. The rule is then stored disabled.
        ValidCheck(w)->click();
        WizardButton(w, "nextButton")->click();
        afterNext = w->CurrentPage();
        CheckCamera(w, montreal, 2); // leaving the cameras page needs one
        // Previous from the cameras page goes back to the time page, since a Time Range rule has
        // no schedule page.
        WizardButton(w, "previousButton")->click();
        afterPrevious = w->CurrentPage();
        ClickLater(WizardButton(w, "okButton"));
    }));
    Run("addButton");
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(sameName, French(WK_MSG_RULE_NAME_EXISTS));
    EXPECT_EQ(emptyRange, French(WK_MSG_RULE_TIME_RANGE_INVALID));
    EXPECT_EQ(expired, French(WK_MSG_RULE_TIME_RANGE_EXPIRED));
    EXPECT_EQ(afterNext, Wizard::PAGE_CAMERAS);
    EXPECT_EQ(afterPrevious, Wizard::PAGE_TIME);
    const AmsRule *stored = RuleNamed("Inventaire passé");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->state, AMS_RULE_DISABLED);

    // Editing keeps the rule's own name; an existing Schedule rule without
    // a holiday list opens with "None".
    Select({"Week-end calme"});
    // Editing keeps the rule's own name, so it is not flagged as a duplicate.
    int listIndex = -1, page = -1;
    driver.Expect(WithWizard([&](Wizard *w) {
        EXPECT_EQ(w->windowTitle(), OrvCaption(WK_MSG_EDIT_RULE));
        EXPECT_EQ(w->TimePage()->NameEdit()->text(), QStringLiteral("Week-end calme"));
        WizardButton(w, "nextButton")->click();
        page = w->CurrentPage();
        // Index 0 is "None", shown for a Schedule rule that has no holiday list.
        listIndex = w->SchedulePage()->ListCombo()->currentIndex();
        ClickLater(WizardButton(w, "cancelButton")); // nothing changed: no question
    }));
    Run("editButton");
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(page, Wizard::PAGE_SCHEDULE);
    EXPECT_EQ(listIndex, 0);
}

TEST_F(WizardTest, FailedCreateKeepsEveryEntryAndASecondOkSendsTheSameZone)
{
    StartOnRulesTab();
    const int tokyo = ServerId("Tokyo Dépôt");
    // Only the first create fails (times = 1), with HTTP status 500. The second OK then reaches
    // the store.
    server->setFault("/createAlarmSuspensionRule.xml", AmsFault{.httpStatus = 500, .wkStatus = 7, .times = 1});
    // The start is three days ahead, so the rule has not already ended.
    const QDateTime start = Utc(3 * 86400);
    QString failure;
    int zoneAfter = -1, startAfter = -1, daysAfter = -1;
    QString nameAfter;
    bool idleAfter = false;
    driver.Expect(WithWizard([&](Wizard *w) {
        auto *page = w->TimePage();
        page->NameEdit()->setText(QStringLiteral("Livraison Tokyo"));
        page->DaysSpin()->setValue(2);
        page->StartCombo()->setCurrentIndex(1);
        SetMoment(w, "hoursStartDate", "hoursStartTime", start);
        page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->setCurrentIndex(2); // GMT
        ClickTab(w, Wizard::PAGE_CAMERAS);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == Wizard::PAGE_CAMERAS; }, 5000));
        CheckCamera(w, tokyo, 1);
        ClickLater(WizardButton(w, "okButton"));
    }));
    driver.Expect(Acknowledge(&failure));
    driver.Expect(WithWizard([&](Wizard *w) {
        auto *page = w->TimePage();
        // After the failure, the wizard must be idle, with OK enabled again, so that the same
        // entries can be sent once more.
        idleAfter = !w->IsBusy() && WizardButton(w, "okButton")->isEnabled();
        zoneAfter = page->ZoneCombo(WK_RULE_TIME_TYPE_HOURS)->currentIndex();
        startAfter = page->StartCombo()->currentIndex();
        daysAfter = page->DaysSpin()->value();
        nameAfter = page->NameEdit()->text();
        ClickLater(WizardButton(w, "okButton"));
    }));
    Run("addButton");
    ASSERT_TRUE(driver.AllHandled());
    // The message is formatted with an empty reason and its final character is dropped. This gives
    // a prefix that the real message, carrying the server's reason, must start with.
    EXPECT_TRUE(failure.startsWith(French(WK_MSG_RULE_CREATE_FAILED, {wk_arg_string("reason", "")}).chopped(1)))
        << failure.toStdString();
    EXPECT_TRUE(idleAfter);
    EXPECT_EQ(zoneAfter, 2);
    EXPECT_EQ(startAfter, 1);
    EXPECT_EQ(daysAfter, 2);
    EXPECT_EQ(nameAfter, QStringLiteral("Livraison Tokyo"));
    // There are two creates: the one that failed and the retry.
    EXPECT_EQ(RequestCount("/createAlarmSuspensionRule.xml"), 2u);
    const AmsRule *stored = RuleNamed("Livraison Tokyo");
    ASSERT_NE(stored, nullptr);
    // The retry keeps GMT, and 2 days with 0 hours give 48 hours.
    EXPECT_EQ(stored->tzSel, AMS_ZONE_GMT);
    EXPECT_EQ(stored->hours, 48);
}

TEST_F(WizardTest, CancelAfterAChangeAsks)
{
    StartOnRulesTab();
    QString question;
    bool stillOpen = false;
    driver.Expect(WithWizard([&](Wizard *w) {
        // Any edit counts as a change, so Cancel must ask for confirmation.
        w->TimePage()->NameEdit()->setText(QStringLiteral("x"));
        ClickLater(WizardButton(w, "cancelButton"));
    }));
    // Answering "No" keeps the wizard open. The next handler checks that and cancels again.
    driver.Expect(Answer(&question, "noButton"));
    driver.Expect(WithWizard([&](Wizard *w) {
        stillOpen = w->isVisible();
        ClickLater(WizardButton(w, "cancelButton"));
    }));
    // Answering "Yes" closes the wizard without sending anything, so no create request is made.
    driver.Expect(Answer(nullptr, "yesButton"));
    Run("addButton");
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_CANCEL_ADD_RULE));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(RequestCount("/createAlarmSuspensionRule.xml"), 0u);
}
