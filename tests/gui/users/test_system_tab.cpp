// The system tab and its database properties dialog: the values the AMS
// gives, the checks of the dialog, the arrows' range, and the change that
// goes out only when the user made one.
#include "users_test_support.h"

#include "CDBPropDlg.h"
#include "COrvRangeSpinBox.h"
#include "COrvSystemDlg.h"

#include <QComboBox>
#include <QLabel>

namespace {

COrvRangeSpinBox *Field(QWidget *dialog, const char *name)
{
    auto *field = dialog->findChild<COrvRangeSpinBox *>(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

// Types a value into a field of the open dialog, as a user would.
void Type(QWidget *dialog, const char *name, const QString &text)
{
    COrvRangeSpinBox *field = Field(dialog, name);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

class SystemTabTest : public UsersConsoleTest {
protected:
    COrvSystemDlg *Tab() const { return dynamic_cast<COrvSystemDlg *>(Window()->Tab(ORV_TAB_SYSTEM)); }
    QPushButton *Button() const { return Tab()->findChild<QPushButton *>("dbPropButton"); }
    void WaitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsBusy(); }, 10000));
    }

    void StartLoaded()
    {
        StartLoggedOn();
        ASSERT_NE(Tab(), nullptr);
        // The demo AMS: 10000 MB, 60 days, maintenance at 2 a.m.
        ASSERT_EQ(Tab()->Properties().freeSpaceMB, 10000);
        ASSERT_EQ(Tab()->Properties().maintenanceHour, 2);
        ASSERT_TRUE(Button()->isEnabled());
    }
};

} // namespace

TEST_F(SystemTabTest, FreeSpaceBelowTheMinimumShows679AndPutsTheMinimumInTheField)
{
    StartLoaded();
    QString shown, fieldAfter;
    bool stayedOpen = false;
    driver.Expect([&](QWidget *w) {
        Type(w, "freeSpaceEdit", "500");
        PressOk(w);
    });
    driver.ExpectBox(&shown);
    driver.Expect([&](QWidget *w) {
        stayedOpen = qobject_cast<CDBPropDlg *>(w) != nullptr;
        fieldAfter = Field(w, "freeSpaceEdit")->text();
        qobject_cast<QDialog *>(w)->reject();
    });
    Button()->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(shown, French(WK_MSG_MIN_FREE_DISK_SPACE, {wk_arg_int("size", 1000)}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(fieldAfter, "1000");
    EXPECT_EQ(RequestCount("/setDatabaseProperties.xml"), 0u);
}

TEST_F(SystemTabTest, DaysOutsideTheRangeAreRefusedWhileTheArrowsStopAt1000)
{
    StartLoaded();
    const struct {
        const char *field;
        QString typed;
        QString message;
    } refused[] = {
        {"keepDaysEdit", "0", French(WK_MSG_ENTER_INTEGER_RANGE, {wk_arg_int("min", 1), wk_arg_int("max", 3650)})},
        {"keepDaysEdit", "3651", French(WK_MSG_ENTER_INTEGER_RANGE, {wk_arg_int("min", 1), wk_arg_int("max", 3650)})},
        {"freeSpaceEdit", "100001",
         French(WK_MSG_ENTER_INTEGER_RANGE, {wk_arg_int("min", 1), wk_arg_int("max", 100000)})},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        QString shown;
        driver.Expect([&](QWidget *w) {
            Type(w, c.field, c.typed);
            PressOk(w);
        });
        driver.ExpectBox(&shown);
        driver.Expect([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        Button()->click();
        ASSERT_TRUE(driver.AllHandled());
        EXPECT_EQ(shown, c.message);
    }
    EXPECT_EQ(RequestCount("/setDatabaseProperties.xml"), 0u);

    // The arrows stop at 1000 days; 3650 can still be typed, and is sent.
    QString afterUp, afterUpAgain;
    driver.Expect([&](QWidget *w) {
        COrvRangeSpinBox *days = Field(w, "keepDaysEdit");
        Type(w, "keepDaysEdit", "999");
        QTest::keyClick(days, Qt::Key_Up);
        afterUp = days->text();
        QTest::keyClick(days, Qt::Key_Up);
        afterUpAgain = days->text();
        Type(w, "keepDaysEdit", "3650");
        PressOk(w);
    });
    Button()->click();
    ASSERT_TRUE(driver.AllHandled());
    WaitIdle();
    EXPECT_EQ(afterUp, "1000");
    EXPECT_EQ(afterUpAgain, "1000");
    EXPECT_EQ(server->dbProperties().keepRecordsDays, 3650);
    EXPECT_EQ(server->dbProperties().minFreeDiskSpace, 10000);
}

TEST_F(SystemTabTest, UnchangedOkSendsNothingAndOnePmIsSentAs13)
{
    StartLoaded();
    QString shownHour;
    driver.Expect([&](QWidget *w) {
        auto *hours = w->findChild<QComboBox *>("hourCombo");
        shownHour = hours->currentText();
        hours->setCurrentIndex(5);
        hours->setCurrentIndex(2); // back to what it was
        PressOk(w);
    });
    Button()->click();
    ASSERT_TRUE(driver.AllHandled());
    DrainEvents();
    EXPECT_EQ(shownHour, "2 a.m.");
    EXPECT_EQ(RequestCount("/setDatabaseProperties.xml"), 0u);

    driver.Expect([&](QWidget *w) {
        auto *hours = w->findChild<QComboBox *>("hourCombo");
        hours->setCurrentIndex(hours->findText("1 p.m."));
        PressOk(w);
    });
    Button()->click();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_FALSE(Button()->isEnabled()); // busy until the answer
    WaitIdle();
    EXPECT_EQ(Window()->StatusText(0), French(WK_MSG_DB_PROPERTIES_SET));
    std::string body;
    for (const AmsLoggedRequest &r : server->requests())
        if (r.path == "/setDatabaseProperties.xml")
            body = r.body;
    EXPECT_NE(body.find("<minFreeDiskSpace>10000</minFreeDiskSpace>"), std::string::npos) << body;
    EXPECT_NE(body.find("<keepRecordsDays>60</keepRecordsDays>"), std::string::npos) << body;
    EXPECT_NE(body.find("<dbMaintenanceTime>13</dbMaintenanceTime>"), std::string::npos) << body;
    EXPECT_EQ(server->dbProperties().dbMaintenanceTime, 13);
    EXPECT_EQ(Tab()->Properties().maintenanceHour, 13);
    EXPECT_EQ(Tab()->findChild<QLabel *>("maintenanceValue")->text(),
              French(WK_MSG_DB_MAINTENANCE_VALUE, {wk_arg_string("hour", "1 p.m.")}));
}

// ---- the tab and the dialog alone -------------------------------------------------------------

TEST(SystemTabAlone, ValuesOutsideTheRangesAreShownAndNeverSentUnchecked)
{
    // The console speaks French; the tab alone has no application to say so.
    struct FrenchCatalogue {
        int was = wk_gui_get_lang();
        FrenchCatalogue() { wk_gui_set_lang(WK_LANG_FR_FR); }
        ~FrenchCatalogue() { wk_gui_set_lang(was); }
    } french;
    RecordingHost host;
    COrvSystemDlg tab(host);
    EXPECT_EQ(tab.Properties().keepDays, 60);
    EXPECT_EQ(tab.Properties().freeSpaceMB, 1000);
    EXPECT_EQ(tab.Properties().maintenanceHour, 0);
    // An AMS that answered a free space of 0 and an hour the list lacks.
    OrvCompletion loaded = Orv::OnDatabasePropertiesLoaded{{0, 4000, 30}};
    tab.OnCompletion(loaded);

    ModalDriver driver;
    QString freeSpace, days;
    int hourIndex = 0;
    driver.Expect([&](QWidget *w) {
        freeSpace = Field(w, "freeSpaceEdit")->text();
        days = Field(w, "keepDaysEdit")->text();
        hourIndex = w->findChild<QComboBox *>("hourCombo")->currentIndex();
        PressOk(w);
    });
    tab.OnDatabaseProperties();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(freeSpace, "0");
    EXPECT_EQ(days, "4000");
    EXPECT_EQ(hourIndex, -1);
    EXPECT_TRUE(host.properties.empty()); // nothing changed, nothing sent

    // A change of the hour alone would send the other two as well: each is
    // checked first, the days (out of range) and then the free space (below
    // the minimum, message 679), each named with the focus on its field.
    QString shown[3], focused[3];
    auto focusOf = [](QWidget *w) { return w->focusWidget() ? w->focusWidget()->objectName() : QString(); };
    driver.Expect([&](QWidget *w) {
        w->findChild<QComboBox *>("hourCombo")->setCurrentIndex(0);
        PressOk(w);
    });
    driver.ExpectBox(&shown[0]);
    driver.Expect([&](QWidget *w) {
        focused[0] = focusOf(w);
        Type(w, "keepDaysEdit", "60");
        PressOk(w);
    });
    driver.ExpectBox(&shown[1]);
    driver.Expect([&](QWidget *w) {
        focused[1] = focusOf(w);
        EXPECT_EQ(Field(w, "freeSpaceEdit")->text(), "1000");
        EXPECT_TRUE(host.properties.empty());
        PressOk(w);
    });
    tab.OnDatabaseProperties();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(shown[0], French(WK_MSG_ENTER_INTEGER_RANGE, {wk_arg_int("min", 1), wk_arg_int("max", 3650)}));
    EXPECT_EQ(focused[0], "keepDaysEdit");
    EXPECT_EQ(shown[1], French(WK_MSG_MIN_FREE_DISK_SPACE, {wk_arg_int("size", 1000)}));
    EXPECT_EQ(focused[1], "freeSpaceEdit");
    ASSERT_EQ(host.properties.size(), 1u);
    EXPECT_EQ(host.properties[0].freeSpaceMB, 1000);
    EXPECT_EQ(host.properties[0].keepDays, 60);
    EXPECT_EQ(host.properties[0].maintenanceHour, 0);

    // An hour the list lacks is asked for when another value changes.
    OrvCompletion again = Orv::OnDatabasePropertiesLoaded{{2000, 30, 30}};
    tab.OnCompletion(again);
    driver.Expect([&](QWidget *w) {
        Type(w, "keepDaysEdit", "31");
        PressOk(w);
    });
    driver.ExpectBox(&shown[2]);
    driver.Expect([&](QWidget *w) {
        focused[2] = focusOf(w);
        w->findChild<QPushButton *>("cancelButton")->click();
    });
    tab.OnDatabaseProperties();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(shown[2], French(WK_MSG_DB_HOUR_REQUIRED));
    EXPECT_EQ(focused[2], "hourCombo");
    EXPECT_EQ(host.properties.size(), 1u);
    OrvCompletion valid = Orv::OnDatabasePropertiesLoaded{{1000, 60, 0}};
    tab.OnCompletion(valid);

    // A change that could not be sent leaves the tab with the AMS's values.
    host.loggedOn = false;
    driver.Expect([&](QWidget *w) {
        w->findChild<QComboBox *>("hourCombo")->setCurrentIndex(6);
        PressOk(w);
    });
    tab.OnDatabaseProperties();
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(tab.Properties().maintenanceHour, 0);
    EXPECT_TRUE(driver.Unexpected().empty());
}

TEST(SystemTabAlone, HourEntriesAndArrowLimits)
{
    const std::pair<int, const char *> hours[] = {{0, "12 a.m."},  {1, "1 a.m."},  {11, "11 a.m."},
                                                  {12, "12 p.m."}, {13, "1 p.m."}, {23, "11 p.m."}};
    for (const auto &[hour, text] : hours)
        EXPECT_EQ(CDBPropDlg::HourText(hour), text) << hour;

    // Free space steps between 1000 and 100000; a value below comes up to 1000.
    COrvRangeSpinBox space(1, 100000, 1000, 100000);
    space.SetShownValue(0);
    EXPECT_EQ(space.value(), 0);
    space.stepBy(-1);
    EXPECT_EQ(space.value(), 0);
    space.stepBy(1);
    EXPECT_EQ(space.value(), 1000);
    space.stepBy(-5);
    EXPECT_EQ(space.value(), 1000);
    space.SetShownValue(99999);
    space.stepBy(10);
    EXPECT_EQ(space.value(), 100000);
    // Days typed above the arrows' range go down to it with the first step.
    COrvRangeSpinBox days(1, 3650, 1, 1000);
    days.SetShownValue(3650);
    days.stepBy(1);
    EXPECT_EQ(days.value(), 3650);
    days.stepBy(-1);
    EXPECT_EQ(days.value(), 1000);
}
