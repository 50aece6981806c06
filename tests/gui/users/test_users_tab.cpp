// The users tab against amsim in process: the list and its protections of
// the logged-on administrator, the dialog's password handling and checks,
// and what the add and change requests carry.
#include "users_test_support.h"

#include "COrvUsersDlg.h"
#include "CWkClock.h"
#include "OrvGuiText.h"
#include "OrvUserRequests.h"
#include "test_tab_support.h"

#include <QTableView>

namespace {

// Fixture on the console from UsersConsoleTest. Each helper looks up the users tab afresh through
// the window, and finds buttons by object name.
class UsersTabTest : public UsersConsoleTest {
protected:
    COrvUsersDlg *Tab() const { return dynamic_cast<COrvUsersDlg *>(Window()->Tab(ORV_TAB_USERS)); }
    QPushButton *Button(const char *name) const { return Tab()->findChild<QPushButton *>(name); }
    QStringList Column(int column) const { return ColumnTexts(Tab()->ListView(), column); }
    // indexOf gives -1 for a name not in column 0. Select turns that into a failed assertion
    // before anything is selected.
    int RowOf(const QString &name) const { return int(Column(0).indexOf(name)); }
    void Select(const QString &name)
    {
        ASSERT_GE(RowOf(name), 0) << name.toStdString();
        SelectRows(Tab()->ListView(), {RowOf(name)});
    }
    void WaitIdle()
    {
        // Polls the tab for up to 10 s; the assertion fails the test if the request never
        // completes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsBusy(); }, 10000));
    }

    void StartLoaded()
    {
        StartLoggedOn();
        ASSERT_NE(Tab(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    }

    std::optional<AmsUser> AmsUserNamed(const std::string &name) const
    {
        // Exact, case-sensitive match against the server's stored users; returns nullopt when none
        // matches.
        for (const AmsUser &u : server->users())
            if (u.username == name)
                return u;
        return std::nullopt;
    }

    // The body of the last user request, parsed.
    UserBody LastUserBody() const
    {
        std::string body;
        // The loop keeps overwriting, so the body is that of the latest /userManager.xml request.
        // With no such request, a default UserBody is returned rather than parsing an empty
        // string.
        for (const AmsLoggedRequest &r : server->requests())
            if (r.path == "/userManager.xml")
                body = r.body;
        return body.empty() ? UserBody{} : ParseUserBody(body);
    }

    // Edits the user through the Edit button and waits for the answer.
    void Edit(const QString &name, UserInput input)
    {
        Select(name);
        // The handler must be queued before the click, because the click opens the modal dialog
        // the handler fills.
        driver.Expect(FillUser(std::move(input)));
        Button("editButton")->click();
        ASSERT_TRUE(driver.AllHandled());
        WaitIdle();
    }
};

} // namespace

TEST_F(UsersTabTest, ListShowsPermissionsAndProtectsTheLoggedOnAdministrator)
{
    StartLoaded();
    EXPECT_EQ(Column(0), QStringList({"admin", "c.lefevre", "m.durand", "stagiaire"}));
    EXPECT_EQ(Column(1), QStringList({French(WK_MSG_YES), French(WK_MSG_YES), French(WK_MSG_YES), French(WK_MSG_NO)}));
    EXPECT_EQ(Column(2), QStringList({"*", "*", "", ""}));   // Admin
    EXPECT_EQ(Column(3), QStringList({"*", "*", "*", "*"})); // View Alarm
    EXPECT_EQ(Column(4), QStringList({"*", "", "*", ""}));   // Modify Alarm
    EXPECT_EQ(Column(5), QStringList({"*", "", "*", ""}));   // Search
    // The tab identifies the logged-on account, admin here, by the server's id.
    EXPECT_EQ(Tab()->CurrentUserId(), AmsUserNamed("admin")->id);

    // The logged-on administrator's row: no Disable, and the Admin box is locked.
    Select("admin");
    EXPECT_TRUE(Button("editButton")->isEnabled());
    // The logged-on administrator cannot disable their own account, so the button stays off for
    // this row.
    EXPECT_FALSE(Button("disableButton")->isEnabled());
    bool adminLocked = false, adminChecked = false;
    driver.Expect([&](QWidget *w) {
        auto *admin = w->findChild<QCheckBox *>("adminCheck");
        // Clicking a disabled QCheckBox does nothing, so the box is still checked afterwards.
        admin->click(); // a locked box ignores the click
        adminLocked = !admin->isEnabled();
        adminChecked = admin->isChecked();
        w->findChild<QPushButton *>("cancelButton")->click();
    });
    Button("editButton")->click();
    EXPECT_TRUE(adminLocked);
    EXPECT_TRUE(adminChecked);

    // Another administrator has no such protection; a cancelled edit sends nothing.
    Select("c.lefevre");
    EXPECT_TRUE(Button("disableButton")->isEnabled());
    EXPECT_EQ(Button("disableButton")->text(), French(WK_MSG_DISABLE));
    driver.Expect([&](QWidget *w) {
        FillUserDialog(w, {.name = "c.lefevre2", .password = "x", .confirmation = "x", .admin = false});
        adminLocked = !w->findChild<QCheckBox *>("adminCheck")->isEnabled();
        w->findChild<QPushButton *>("cancelButton")->click();
    });
    Button("editButton")->click();
    EXPECT_FALSE(adminLocked);
    EXPECT_EQ(RequestCount("/userManager.xml"), 0u);
    EXPECT_EQ(Column(0)[1], "c.lefevre");

    Select("stagiaire");
    // stagiaire is disabled, so the same button reads Enable.
    EXPECT_EQ(Button("disableButton")->text(), French(WK_MSG_ENABLE));
}

TEST_F(UsersTabTest, EditWithoutTouchingThePasswordsSendsNoPassword)
{
    StartLoaded();
    QString shownPassword, shownConfirmation;
    QString typed;
    Select("m.durand");
    driver.Expect([&](QWidget *w) {
        // The keyboard starts in the name, not in a password field (whose
        // first focus would empty both): keys typed go there.
        QWidget *focused = w->focusWidget();
        // The dialog must open with focus in the name field. Typing x and erasing it proves keys
        // land there without touching the password fields.
        EXPECT_EQ(focused, w->findChild<QLineEdit *>("nameEdit"));
        if (focused) {
            QTest::keyClick(focused, Qt::Key_End);
            QTest::keyClicks(focused, "x");
            typed = w->findChild<QLineEdit *>("nameEdit")->text();
            QTest::keyClick(focused, Qt::Key_Backspace);
        }
        shownPassword = w->findChild<QLineEdit *>("passwordEdit")->text();
        shownConfirmation = w->findChild<QLineEdit *>("confirmEdit")->text();
        // Surrounding spaces are trimmed, so the name is unchanged and no newUsername goes out.
        // Three rights are unchecked.
        FillUserDialog(w, {.name = "  m.durand  ", .liveView = false, .search = false, .modifyAlarm = false});
        PressOk(w);
    });
    Button("editButton")->click();
    WaitIdle();

    EXPECT_EQ(typed, "m.durandx");
    // Existing passwords show as eight stars, not the stored text.
    EXPECT_EQ(shownPassword, "********");
    EXPECT_EQ(shownConfirmation, "********");
    UserBody body = LastUserBody();
    EXPECT_EQ(body.root, "changeUser");
    EXPECT_EQ(body.username, "m.durand");
    // Because the password fields were never touched, the body carries no password at all.
    EXPECT_FALSE(body.password);
    EXPECT_FALSE(body.newUsername); // the same name, trimmed
    EXPECT_TRUE(body.granted.empty());
    // Every right the dialog shows is sent as either granted or removed. m.durand never had Admin,
    // yet ADMIN is still listed as removed.
    EXPECT_EQ(body.removed, (std::vector<std::string>{"ADMIN", "LIVE_VIEW", "SEARCH", "MODIFY_ALARM_DATA"}));
    std::optional<AmsUser> stored = AmsUserNamed("m.durand");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->password, "durand1");
    // The permissions the console does not show are the AMS's to keep.
    EXPECT_EQ(stored->permissions, unsigned(AMS_PERM_READ_CONFIG | AMS_PERM_CHANGE_OWN_PASSWORD));
    // The View Alarm column is now empty for m.durand.
    EXPECT_EQ(Column(3)[RowOf("m.durand")], "");
}

TEST_F(UsersTabTest, FirstFocusEmptiesBothFieldsAndANewPasswordIsThenRequired)
{
    StartLoaded();
    Select("m.durand");
    QString passwordAfter, confirmationAfter, empty, mismatch;
    driver.Expect([&](QWidget *w) {
        auto *confirm = w->findChild<QLineEdit *>("confirmEdit");
        confirm->setFocus();
        // The focus-in is delivered through the event loop, so events are processed before the
        // fields are read.
        QCoreApplication::processEvents();
        passwordAfter = w->findChild<QLineEdit *>("passwordEdit")->text();
        confirmationAfter = confirm->text();
        PressOk(w);
    });
    // OK with both fields emptied gives the invalid-characters message, not the length message.
    driver.ExpectBox(&empty);
    driver.Expect([&](QWidget *w) {
        // Different passwords bring the mismatch box, and the dialog stays open.
        FillUserDialog(w, {.password = "nouveau1", .confirmation = "nouveau2"});
        PressOk(w);
    });
    driver.ExpectBox(&mismatch);
    // Entering the field again clears nothing more.
    driver.Expect(FillUser({.confirmation = "nouveau1"}));
    Button("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());
    WaitIdle();

    EXPECT_EQ(passwordAfter, "");
    EXPECT_EQ(confirmationAfter, "");
    EXPECT_EQ(empty, French(WK_MSG_PASSWORD_CHARS_INVALID));
    EXPECT_EQ(mismatch, French(WK_MSG_PASSWORDS_MISMATCH));
    EXPECT_EQ(LastUserBody().password, "nouveau1");
    EXPECT_EQ(AmsUserNamed("m.durand")->password, "nouveau1");
}

TEST_F(UsersTabTest, DialogChecksRunInOrderAndKeepTheDialogOpen)
{
    StartLoaded();
    // The French label of the username field, as it appears inside the invalid-characters message.
    const std::string field = wk_gui_format(WK_MSG_USERNAME, {}, 1, WK_LANG_FR_FR);
    // Names must be 3 to 120 characters long and passwords 1 to 120.
    const QString nameLength =
        French(WK_MSG_USERNAME_LENGTH_INVALID, {wk_arg_int("minLen", 3), wk_arg_int("maxLen", 120)});
    const QString passwordLength =
        French(WK_MSG_PASSWORD_LENGTH_INVALID, {wk_arg_int("minLen", 1), wk_arg_int("maxLen", 120)});
    const QString invalid = French(WK_MSG_INVALID_CHARACTERS, {wk_arg_string("fieldName", field.c_str())});
    // The cases fix the order of checks. A mismatch wins over a 2-character name. "  " trims to
    // empty. "a;" gives invalid characters before its length is checked. "ab"/"ab" gives the name
    // length before the equal-password check. Name-equals-password and uniqueness both ignore
    // case.
    const struct Case {
        QString edited; // the user edited, empty for an add
        UserInput input;
        QString message;
    } cases[] = {
        // The password is compared before the other checks.
        {"", {.name = "ab", .password = "x", .confirmation = "y"}, French(WK_MSG_PASSWORDS_MISMATCH)},
        {"", {.name = "  ", .password = "x", .confirmation = "x"}, French(WK_MSG_USERNAME_EMPTY)},
        {"", {.name = "a;", .password = "x", .confirmation = "x"}, invalid},
        {"", {.name = "ab", .password = "ab", .confirmation = "ab"}, nameLength},
        {"", {.name = QString(121, 'n'), .password = "x", .confirmation = "x"}, nameLength},
        // A new user needs a password even when the fields were never entered.
        {"", {.name = "j.martin"}, passwordLength},
        {"", {.name = "j.martin", .password = QString(121, 'p'), .confirmation = QString(121, 'p')}, passwordLength},
        {"",
         {.name = "Jean.Martin", .password = "jean.martin", .confirmation = "jean.martin"},
         French(WK_MSG_USERNAME_EQUALS_PASSWORD)},
        {"", {.name = "ADMIN", .password = "x", .confirmation = "x"}, French(WK_MSG_USERNAME_NOT_UNIQUE)},
        {"m.durand", {.name = "C.Lefevre"}, French(WK_MSG_USERNAME_NOT_UNIQUE)},
        // An existing user's password is checked only once entered.
        {"m.durand", {.name = "ab"}, nameLength},
        {"m.durand", {.password = "m.DURAND", .confirmation = "m.DURAND"}, French(WK_MSG_USERNAME_EQUALS_PASSWORD)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " / " + c.input.name.value_or("").toStdString());
        QString shown;
        bool stayedOpen = false;
        // Three handlers run in turn: the filled dialog, the message box, then the dialog again.
        // The last must still be the user dialog, and it is rejected so nothing is sent.
        driver.Expect(FillUser(c.input));
        driver.ExpectBox(&shown);
        driver.Expect([&](QWidget *w) {
            stayedOpen = qobject_cast<COrvUserPropDlg *>(w) != nullptr;
            qobject_cast<QDialog *>(w)->reject();
        });
        // An empty edited name means the case goes through Add; otherwise that user is edited.
        if (c.edited.isEmpty()) {
            Button("addButton")->click();
        } else {
            Select(c.edited);
            Button("editButton")->click();
        }
        ASSERT_TRUE(driver.AllHandled());
        EXPECT_EQ(shown, c.message);
        EXPECT_TRUE(stayedOpen);
    }
    // No case sent a request or added a row.
    EXPECT_EQ(RequestCount("/userManager.xml"), 0u);
    EXPECT_EQ(Tab()->Items().size(), 4u);
}

TEST_F(UsersTabTest, SearchLocksViewAlarmAndTheBodyCarriesWhatTheBoxesShow)
{
    StartLoaded();
    struct Seen {
        bool checked, enabled;
    } afterSearch{}, afterUncheck{}, afterModify{};
    driver.Expect([&](QWidget *w) {
        auto *view = w->findChild<QCheckBox *>("liveViewCheck");
        auto seen = [view] { return Seen{view->isChecked(), view->isEnabled()}; };
        FillUserDialog(w, {.name = "  j.martin ", .password = "Martin-2024", .confirmation = "Martin-2024"});
        w->findChild<QCheckBox *>("searchCheck")->click();
        // Checking Search also checks View Alarm (liveView) and locks it.
        afterSearch = seen();
        w->findChild<QCheckBox *>("searchCheck")->click();
        // Unchecking Search unlocks View Alarm but leaves it checked.
        afterUncheck = seen();
        w->findChild<QCheckBox *>("modifyAlarmCheck")->click();
        // Checking Modify Alarm locks View Alarm as well.
        afterModify = seen();
        PressOk(w);
    });
    Button("addButton")->click();
    // The row is there at once, selected, with a temporary id.
    ASSERT_EQ(Tab()->GetSingleSelection(), RowOf("j.martin"));
    EXPECT_LT(Tab()->Items()[size_t(RowOf("j.martin"))].id, 0);
    WaitIdle();

    EXPECT_TRUE(afterSearch.checked);
    EXPECT_FALSE(afterSearch.enabled);
    EXPECT_TRUE(afterUncheck.checked); // unlocked, still checked
    EXPECT_TRUE(afterUncheck.enabled);
    EXPECT_TRUE(afterModify.checked);
    EXPECT_FALSE(afterModify.enabled);
    UserBody body = LastUserBody();
    EXPECT_EQ(body.root, "addUser");
    EXPECT_EQ(body.username, "j.martin");
    EXPECT_EQ(body.isEnabled, "yes");
    // Each shown right is sent as either granted or removed; the name went out trimmed.
    EXPECT_EQ(body.granted, (std::vector<std::string>{"LIVE_VIEW", "MODIFY_ALARM_DATA"}));
    EXPECT_EQ(body.removed, (std::vector<std::string>{"ADMIN", "SEARCH"}));
    std::optional<AmsUser> stored = AmsUserNamed("j.martin");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->password, "Martin-2024");
    EXPECT_EQ(stored->permissions, unsigned(AMS_PERM_LIVE_VIEW | AMS_PERM_MODIFY_ALARM_DATA));
    EXPECT_EQ(Tab()->Items()[size_t(RowOf("j.martin"))].id, stored->id);
    // The list keeps no password.
    EXPECT_TRUE(Tab()->Items()[size_t(RowOf("j.martin"))].password.empty());
}

TEST_F(UsersTabTest, RenamedLoggedOnAdministratorKeepsASessionThatRenews)
{
    // A fixed clock at the zero time lets the test move time by hand.
    CWkFixedClock clock(wk_time{});
    app->SetClock(clock);
    // The session's workers must not read this clock once it has gone.
    struct SystemClockAgain {
        COrvMainApp &app;
        ~SystemClockAgain() { app.SetClock(CWkClock::System()); }
    } systemClockAgain{*app};
    StartLoaded();
    Edit("admin", {.name = "administrateur", .password = "Nouveau-mdp1", .confirmation = "Nouveau-mdp1"});
    UserBody body = LastUserBody();
    EXPECT_EQ(body.username, "admin");
    EXPECT_EQ(body.newUsername, "administrateur");
    EXPECT_EQ(body.password, "Nouveau-mdp1");
    // admin held all four shown rights, the locked Admin among them.
    EXPECT_EQ(body.granted.size(), 4u); // the locked Admin right went along
    // The app's logged-on name follows the rename.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->LoggedOnUserName() == "administrateur"; }, 5000));
    EXPECT_EQ(Column(0)[RowOf("administrateur")], "administrateur");
    EXPECT_EQ(AmsUserNamed("administrateur")->password, "Nouveau-mdp1");

    // The session renews with the new name and password.
    driver.ExpectBox(nullptr, QMessageBox::Yes);
    // Moves the fixed clock 900 s and 1 ms ahead. CheckInactivity then raises the box queued
    // above, and the session renews.
    clock.Advance(900 * 1000 + 1);
    app->CheckInactivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SESSION_RENEWED); }, 10000));
    std::vector<AmsLoggedRequest> renewals;
    for (const AmsLoggedRequest &r : server->requests())
        if (r.path == "/orvRenewLogon.xml")
            renewals.push_back(r);
    // Exactly one renewal, accepted with status 200, under the new name.
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(renewals[0].httpStatus, 200);
    EXPECT_EQ(renewals[0].user, "administrateur");
    EXPECT_NE(app->GetClient(), nullptr);

    // Still the protected account under its new name.
    Select("administrateur");
    // The renamed row is still the protected logged-on account.
    EXPECT_FALSE(Button("disableButton")->isEnabled());
}

TEST_F(UsersTabTest, DisableAfterAnEarlierEditSendsNeitherItsNameNorItsPassword)
{
    StartLoaded();
    Edit("m.durand", {.name = "m.durand-dupont", .password = "secret-1", .confirmation = "secret-1"});
    EXPECT_EQ(LastUserBody().newUsername, "m.durand-dupont");
    // Meanwhile the password is changed elsewhere; the disable must not put the old one back.
    Select("m.durand-dupont");
    ASSERT_EQ(Button("disableButton")->text(), French(WK_MSG_DISABLE));
    // The disable is built from the list row. The list keeps neither a password nor a new name, so
    // neither is sent.
    Button("disableButton")->click();
    // The change is out: nothing else can start until its answer.
    EXPECT_TRUE(Tab()->IsBusy());
    EXPECT_FALSE(Button("editButton")->isEnabled());
    EXPECT_FALSE(Button("disableButton")->isEnabled());
    WaitIdle();

    UserBody body = LastUserBody();
    EXPECT_EQ(body.username, "m.durand-dupont");
    EXPECT_EQ(body.isEnabled, "no");
    EXPECT_FALSE(body.newUsername);
    EXPECT_FALSE(body.password);
    std::optional<AmsUser> stored = AmsUserNamed("m.durand-dupont");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->enabled);
    // The password set by the earlier edit is still the stored one.
    EXPECT_EQ(stored->password, "secret-1");
    EXPECT_EQ(Column(1)[RowOf("m.durand-dupont")], French(WK_MSG_NO));
    EXPECT_EQ(Button("disableButton")->text(), French(WK_MSG_ENABLE));
}

TEST_F(UsersTabTest, NamesFromTheServerAreEscapedInEveryBody)
{
    StartLoaded();
    // A name the dialog would refuse, given by the AMS.
    COrvUserParams odd;
    // These characters are refused by the dialog but must be escaped in XML.
    odd.username = "R&D <labo>";
    odd.password = "labo-1";
    odd.liveView = true;
    // Issued straight through the app, so the dialog's checks are never applied.
    ASSERT_TRUE(app->Issue(Orv::AddUser{odd}));
    WaitIdle();
    ASSERT_TRUE(AmsUserNamed("R&D <labo>"));
    // Reconnecting reloads the list. The wait allows up to 20 s for the session and a fifth row.
    app->Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady() && Tab()->VisibleCount() == 5; }, 20000));

    Select("R&D <labo>");
    Button("disableButton")->click();
    WaitIdle();
    std::string raw;
    for (const AmsLoggedRequest &r : server->requests())
        if (r.path == "/userManager.xml")
            raw = r.body;
    // The name is sent with &, < and > escaped.
    EXPECT_NE(raw.find("<username>R&amp;D &lt;labo&gt;</username>"), std::string::npos) << raw;
    EXPECT_FALSE(AmsUserNamed("R&D <labo>")->enabled);
}

// ---- the tab alone ---------------------------------------------------------------------------

namespace {

COrvUserParams User(int id, const char *name, bool admin)
{
    // Among the rights only liveView is set; the others keep the defaults of COrvUserParams.
    COrvUserParams user;
    user.id = id;
    user.username = name;
    user.admin = admin;
    user.liveView = true;
    return user;
}

void Load(COrvUsersDlg &tab, std::vector<COrvUserParams> users, const std::string &loggedOn)
{
    OrvCompletion loaded = Orv::OnUsersLoaded{std::move(users), loggedOn};
    // Refresh after the completion so the model shows the loaded list.
    tab.OnCompletion(loaded);
    tab.Refresh();
}

} // namespace

TEST(UsersTabAlone, TheLoggedOnAccountIsFoundIgnoringCaseAndProtectedOnlyWithAdmin)
{
    RecordingHost host;
    COrvUsersDlg tab(host);
    // Fatal mode makes any inconsistency in the model's signals or data abort the test.
    QAbstractItemModelTester tester(tab.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The logged-on name "CHEF" matches "Chef" ignoring case, so id 3 becomes current.
    Load(tab, {User(7, "operateur", false), User(3, "Chef", true)}, "CHEF");
    EXPECT_EQ(tab.CurrentUserId(), 3);
    EXPECT_TRUE(tab.IsCurrentAdmin(3));
    EXPECT_FALSE(tab.IsCurrentAdmin(7));

    // A list without the logged-on name keeps the account noted before.
    tab.ClearList();
    // ghost is not in the list. SetCurrentUser returns 1 and keeps id 3, noted before the clear.
    Load(tab, {User(3, "Chef", true), User(7, "operateur", false)}, "ghost");
    EXPECT_EQ(tab.SetCurrentUser("ghost"), 1);
    EXPECT_EQ(tab.CurrentUserId(), 3);

    // A logged-on user without ADMIN has no protection.
    EXPECT_EQ(tab.SetCurrentUser("OPERATEUR"), 0);
    EXPECT_FALSE(tab.IsCurrentAdmin(7));
    SelectRows(tab.ListView(), {1});
    EXPECT_TRUE(tab.findChild<QPushButton *>("disableButton")->isEnabled());
}

TEST(UsersTabAlone, BusyTabStartsNoChange)
{
    RecordingHost host;
    COrvUsersDlg tab(host);
    QAbstractItemModelTester tester(tab.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Load(tab, {User(3, "chef", true), User(7, "operateur", false)}, "chef");
    SelectRows(tab.ListView(), {1});
    // Busy turns off all three buttons.
    tab.SetBusy(true);
    EXPECT_FALSE(tab.findChild<QPushButton *>("editButton")->isEnabled());
    EXPECT_FALSE(tab.findChild<QPushButton *>("disableButton")->isEnabled());
    EXPECT_FALSE(tab.findChild<QPushButton *>("addButton")->isEnabled());
    // No handler is queued, so any dialog that OnEdit opened would be recorded as unexpected.
    ModalDriver driver; // a dialog that opens anyway is recorded and closed
    // Calling the slots directly, past the disabled buttons, must still start nothing.
    tab.OnEdit();
    tab.OnDisableOrEnable();
    EXPECT_TRUE(driver.Unexpected().empty());
    EXPECT_TRUE(host.issued.empty());
    // The disable left the row enabled.
    EXPECT_TRUE(tab.Items()[1].enabled);
}

TEST(UsersTabAlone, PasswordOf120NonAsciiCharactersReachesTheBody)
{
    RecordingHost host;
    COrvUsersDlg tab(host);
    QAbstractItemModelTester tester(tab.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Load(tab, {User(3, "chef", true), User(7, "operateur", false)}, "chef");
    SelectRows(tab.ListView(), {1});
    // 120 characters of three bytes each in UTF-8.
    const QString password(120, QChar(0x20AC));
    ModalDriver driver;
    driver.Expect(FillUser({.password = password, .confirmation = password}));
    tab.OnEdit();
    ASSERT_TRUE(driver.AllHandled());
    ASSERT_EQ(host.users.size(), 1u);
    const std::string utf8 = CStringToUtf8(password);
    ASSERT_EQ(utf8.size(), 360u);
    EXPECT_EQ(host.users[0].password, utf8);
    // Built from the recorded parameters. userId 7 is that of row 1, operateur.
    UserBody body = ParseUserBody(wk_orv_user_add_change_body("s1", host.users[0], true));
    EXPECT_EQ(body.password, utf8);
    EXPECT_EQ(body.userId, "7");
    // The list keeps neither the password nor a new name for later changes.
    EXPECT_TRUE(tab.Items()[1].password.empty());
    EXPECT_TRUE(driver.Unexpected().empty());
}
