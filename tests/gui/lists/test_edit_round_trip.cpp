// Every edit dialog of the lists, schedules, users and system tabs sends
// exactly what the administrator changed: awkward stored values (long
// names, spaces around them, ranges off the quarter hours, days no
// calendar has, values out of range, non-ASCII and XML-special text) go
// back as the AMS has them, a dialog left alone sends nothing and its
// Cancel asks nothing, and a name too long for the AMS is cut where a
// character ends, with a word to the user.
#include "lists_test_support.h"
#include "users/users_test_support.h"

#include "CDBPropDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>

namespace {

using Ranges = CWKSchedule::RangeSet;

CWKTimeOfDayRange R(int day, int sh, int sm, int eh, int em) { return CWKTimeOfDayRange(day, sh, sm, eh, em); }
std::vector<CWKTimeOfDayRange> AsVector(const Ranges &ranges) { return {ranges.begin(), ranges.end()}; }

// A host that also keeps a copy of what each schedule and list request carried.
class EditHost : public RecordingHost {
public:
    bool Issue(const OrvRequest &request) override
    {
        if (const auto *change = std::get_if<Orv::ChangeSchedule>(&request))
            schedules.emplace_back(change->schedule);
        if (const auto *change = std::get_if<Orv::ChangeHolidayList>(&request))
            lists.emplace_back(change->list);
        return RecordingHost::Issue(request);
    }

    int AddSchedule(const std::string &name, const Ranges &ranges)
    {
        CWkMutexLock lock(ruleSet.GetLock());
        auto schedule = CAmsSchedule::NewSchedule(ruleSet, name);
        for (const CWKTimeOfDayRange &range : ranges)
            EXPECT_EQ(schedule->AddTimeRange(range), 0) << range.ToString();
        const int id = schedule->GetId();
        ruleSet.AddSchedule(std::move(schedule), id);
        return id;
    }
    int AddList(const std::string &name, const std::vector<CWKDate> &dates)
    {
        CWkMutexLock lock(ruleSet.GetLock());
        auto list = CAmsHolidayExceptionList::NewList(ruleSet, name, true);
        for (const CWKDate &date : dates)
            list->AddDate(date, nullptr);
        const int id = list->GetId();
        ruleSet.AddDateList(std::move(list), id);
        return id;
    }
    template <class Kind> std::unique_ptr<typename Kind::Console> Copy(int id) { return OrvCopyOf<Kind>(*this, id, false); }

    std::vector<CWKSchedule> schedules;
    std::vector<CHolidayExceptionList> lists;
};

class EditRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { wk_gui_set_lang(WK_LANG_FR_FR); }

    // OK by Enter and by a click, then Cancel by a click: nothing may be
    // sent, nothing asked, and the dialog closes with Cancel.
    void OkThenCancelLeaveItAlone(COrvRuleSetEditDlg &dialog)
    {
        CheckModels(&dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(host.issued.empty());
        EXPECT_TRUE(driver.Unexpected().empty());
    }

    ModalDriver driver;
    EditHost host;
};

const char *const kLongName = "Jours fériés du canton de Neuchâtel 2025";
const char *const kSpaced = "Noël ";
const char *const kSpecial = "  <R&D> \"spéciaux\" & 'co'";

// A day the wizard, the tab or a file never gives, but the AMS may send.
const CWKDate kFeb29(2027, 2, 29), kApr31(2027, 4, 31);

// The stored schedules whose ranges are off the quarter-hour edges.
const Ranges kOffice{R(1, 8, 0, 18, 0), R(2, 8, 0, 18, 0), R(3, 8, 0, 18, 0), R(4, 8, 0, 18, 0), R(5, 8, 0, 18, 0)};
const Ranges kEvening{R(2, 19, 0, 21, 0), R(4, 19, 0, 21, 0)};
const Ranges kLate{R(1, 18, 1, 23, 59), R(3, 18, 1, 23, 59)};
const Ranges kTouching{R(1, 8, 0, 8, 0), R(1, 8, 1, 8, 10), R(3, 8, 0, 8, 0)};
const Ranges kHoliday{R(1, 7, 0, 7, 20), R(7, 6, 0, 10, 0)};

} // namespace

TEST_F(EditRoundTrip, ListAndScheduleDialogsLeftAloneSendNothingAndAskNothing)
{
    for (const char *name : {kLongName, kSpaced, kSpecial}) {
        SCOPED_TRACE(name);
        const int listId = host.AddList(name, {CWKDate(2031, 1, 1), kFeb29, kApr31});
        COrvHolidaysExceptionsEditDlg list(host, host.Copy<OrvDateListKind>(listId), nullptr);
        EXPECT_EQ(list.NameEdit()->text(), QString::fromUtf8(name)); // shown whole, spaces included
        OkThenCancelLeaveItAlone(list);

        const int scheduleId = host.AddSchedule(name, kTouching);
        COrvSchedulesEditDlg schedule(host, host.Copy<OrvScheduleKind>(scheduleId), nullptr);
        EXPECT_EQ(schedule.NameEdit()->text(), QString::fromUtf8(name));
        OkThenCancelLeaveItAlone(schedule);
    }
}

TEST_F(EditRoundTrip, UserAndSystemDialogsLeftAloneSendNothingAndAskNothing)
{
    // Users as an AMS may hold them: a name the dialog's checks would refuse
    // (too short, XML-special), spaces around one, Search without View Alarm.
    COrvUserParams shortName;
    shortName.id = 4;
    shortName.username = "zo";
    COrvUserParams special;
    special.id = 5;
    special.username = "R&D <labo> 'ü'";
    special.search = true;
    COrvUserParams spaced;
    spaced.id = 6;
    spaced.username = "  élodie  ";
    spaced.admin = true;
    COrvUsersDlg users(host);
    OrvCompletion loaded = Orv::OnUsersLoaded{{shortName, special, spaced}, "admin"};
    users.OnCompletion(loaded);
    users.Refresh();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        users.ListView()->selectionModel()->setCurrentIndex(users.Model()->index(row, 0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        for (const char *button : {"okButton", "cancelButton"}) {
            driver.Expect([button](QWidget *w) { ClickLater(w->findChild<QPushButton *>(button)); });
            users.OnEdit();
            ASSERT_TRUE(driver.AllHandled());
        }
    }

    // Values out of every range, and an hour the list lacks.
    COrvSystemDlg system(host);
    for (const COrvDatabaseProperties &stored :
         {COrvDatabaseProperties{0, 4000, 30}, COrvDatabaseProperties{100001, 0, -1}}) {
        OrvCompletion properties = Orv::OnDatabasePropertiesLoaded{stored};
        system.OnCompletion(properties);
        for (const char *button : {"okButton", "cancelButton"}) {
            driver.Expect([button](QWidget *w) { ClickLater(w->findChild<QPushButton *>(button)); });
            system.OnDatabaseProperties();
            ASSERT_TRUE(driver.AllHandled());
        }
    }
    EXPECT_TRUE(host.issued.empty());
    EXPECT_TRUE(driver.Unexpected().empty()) << driver.Unexpected().front().toStdString();
}

TEST_F(EditRoundTrip, RowsLeftAloneReachTheAmsAsStoredAfterARenameOrAChangeOfMonday)
{
    const struct {
        const char *name;
        Ranges stored;
    } cases[] = {
        {"Heures de bureau", kOffice}, {"Équipe de ménage", kEvening}, {"Nuits", kLate},
        {"Contiguës", kTouching},      {"Fériés", kHoliday},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = host.AddSchedule(c.name, c.stored);
        // A rename alone: every range goes back as it was.
        {
            COrvSchedulesEditDlg dialog(host, host.Copy<OrvScheduleKind>(id), nullptr);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            dialog.NameEdit()->selectAll();
            QTest::keyClicks(dialog.NameEdit(), QStringLiteral("Renommee"));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            ASSERT_EQ(host.schedules.size(), 1u);
            EXPECT_EQ(host.schedules[0].GetName(), "Renommee");
            EXPECT_EQ(AsVector(host.schedules[0].GetTimeRanges()), AsVector(c.stored));
            dialog.CloseWithoutAsking();
        }
        // Monday 03:00 clicked: Monday's runs widen to quarter hours, every
        // other day goes back as it was.
        {
            COrvSchedulesEditDlg dialog(host, host.Copy<OrvScheduleKind>(id), nullptr);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            QTest::mouseClick(dialog.Grid(), Qt::LeftButton, {}, dialog.Grid()->Geometry().Cell(1, 3).center());
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            ASSERT_EQ(host.schedules.size(), 2u);
            Ranges otherDays, sentOtherDays, monday;
            for (const CWKTimeOfDayRange &r : c.stored)
                if (r.GetDayOfWeek() != 1)
                    otherDays.insert(r);
            for (const CWKTimeOfDayRange &r : host.schedules[1].GetTimeRanges())
                (r.GetDayOfWeek() == 1 ? monday : sentOtherDays).insert(r);
            EXPECT_EQ(AsVector(sentOtherDays), AsVector(otherDays));
            ASSERT_FALSE(monday.empty());
            EXPECT_EQ(AsVector(monday).front(), R(1, 3, 0, 3, 59));
            dialog.CloseWithoutAsking();
        }
        host.schedules.clear();
        host.issued.clear();
    }
}

TEST_F(EditRoundTrip, ALongNameOpensWholeAndAPasteTooLongIsCutWhereACharacterEnds)
{
    const int id = host.AddList(kLongName, {CWKDate(2031, 1, 1)});
    COrvHolidaysExceptionsEditDlg dialog(host, host.Copy<OrvDateListKind>(id), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.NameNotice()->isVisible());
    // One more date: the name goes back untouched, so no rename is asked.
    dialog.Calendar()->SelectRange(QDate(2031, 2, 2), QDate(2031, 2, 2));
    QTest::mouseClick(dialog.AddDateButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(host.lists.size(), 1u);
    EXPECT_EQ(host.lists[0].GetName(), kLongName);
    EXPECT_EQ(host.lists[0].GetDates().size(), 2u);
    dialog.CloseWithoutAsking();

    // A paste of 100 two-byte characters keeps the first 64 (128 bytes) and says so.
    COrvSchedulesEditDlg schedule(host);
    schedule.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&schedule));
    QApplication::clipboard()->setText(QString(100, QChar(0xE9)));
    schedule.NameEdit()->setFocus();
    QTest::keyClick(schedule.NameEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(schedule.NameEdit()->text(), QString(64, QChar(0xE9)));
    EXPECT_TRUE(schedule.NameNotice()->isVisible());
    EXPECT_EQ(schedule.NameNotice()->text(), French(WK_MSG_NAME_CUT, {wk_arg_int("max", 128)}));
    // One more key cannot go past the end; a shorter name takes the notice away.
    QTest::keyClick(schedule.NameEdit(), Qt::Key_A);
    EXPECT_EQ(schedule.NameEdit()->text().toUtf8().size(), 128);
    QTest::keyClick(schedule.NameEdit(), Qt::Key_Backspace);
    QTest::keyClick(schedule.NameEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(schedule.NameNotice()->isVisible());
    schedule.CloseWithoutAsking();
}

TEST_F(EditRoundTrip, ImpossibleDatesAreShownMarkedAndCanBeDeleted)
{
    const int id = host.AddList("Importée", {kFeb29, CWKDate(2031, 1, 1), kApr31});
    COrvHolidaysExceptionsEditDlg dialog(host, host.Copy<OrvDateListKind>(id), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList shown = Texts(dialog.DateList());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], French(WK_MSG_DATE_IMPOSSIBLE, {wk_arg_string("date", "2027-02-29")}));
    EXPECT_EQ(shown[1], French(WK_MSG_DATE_IMPOSSIBLE, {wk_arg_string("date", "2027-04-31")}));
    // Both selected and deleted (two dates: asked first).
    QTest::mouseClick(dialog.DateList()->viewport(), Qt::LeftButton, {},
                      dialog.DateList()->visualRect(dialog.DateList()->Model()->index(0)).center());
    QTest::mouseClick(dialog.DateList()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      dialog.DateList()->visualRect(dialog.DateList()->Model()->index(1)).center());
    driver.Expect(Confirm(true));
    QTest::mouseClick(dialog.DeleteDateButton(), Qt::LeftButton);
    ASSERT_TRUE(driver.AllHandled());
    EXPECT_EQ(Texts(dialog.DateList()).size(), 1);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(host.lists.size(), 1u);
    EXPECT_FALSE(host.lists[0].FindDate(kFeb29));
    EXPECT_FALSE(host.lists[0].FindDate(kApr31));
    EXPECT_TRUE(host.lists[0].FindDate(CWKDate(2031, 1, 1)));
    dialog.CloseWithoutAsking();
}

TEST_F(EditRoundTrip, PastDatesFromAFileAreAskedAboutLikeDatesPickedInTheCalendar)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = folder.filePath(QStringLiteral("anciennes.csv"));
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("date,description\n2001-05-01,Fête du travail\n2040-07-14,Fête nationale\n");
    }
    const int id = host.AddList("Fêtes", {CWKDate(2002, 1, 1)});
    COrvHolidaysExceptionsEditDlg dialog(host, host.Copy<OrvDateListKind>(id), nullptr);
    QString question;
    driver.Expect([&](QWidget *) { ClickLater(dialog.findChild<QPushButton *>("importFileButton")); });
    driver.Expect([&](QWidget *widget) {
        auto *chooser = qobject_cast<QFileDialog *>(widget);
        ASSERT_NE(chooser, nullptr) << ModalDriver::TextOf(widget).toStdString();
        chooser->selectFile(in);
        QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
    });
    driver.ExpectBox();
    driver.Expect([&](QWidget *) { ClickLater(dialog.OkButton()); });
    driver.Expect(Confirm(false, &question));
    driver.Expect([&](QWidget *) { dialog.CloseWithoutAsking(); });
    dialog.exec();
    ASSERT_TRUE(driver.AllHandled());
    // Only the imported past date: the list's own 2002 date is never asked about.
    const std::string day = CStringToUtf8(OrvShortDate(CWKDate(2001, 5, 1)));
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_PAST_DATES, {wk_arg_string("dates", ("\t" + day + "\r\n").c_str())}));
    EXPECT_TRUE(host.lists.empty());
}
