// The Izo server tab against amsim in process: the list after logon, add,
// change, delete and restore through the tab's controls, the re-edit after
// a refused request, and the checks of the property dialog.
#include "gui_test_support.h"
#include "fake_tab_host.h"

#include "CIzoServersDlg.h"
#include "test_tab_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace {

// Text of the five line edits in the order FillAndAccept writes them; the port is text so an empty
// or zero port can be tried.
struct ServerFields {
    QString name, hostname, port, username, password;
};

// Fills the property dialog and presses "Oui" once the driver's action has
// returned, so that the driver can answer a message box the press opens.
void FillAndAccept(QWidget *widget, const ServerFields &f)
{
    // The cast fails, and the ASSERT returns from this function, when the driver hands over some
    // other modal, such as a message box.
    auto *dialog = qobject_cast<CIzoServerPropDlg *>(widget);
    ASSERT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
    dialog->findChild<QLineEdit *>("nameEdit")->setText(f.name);
    dialog->findChild<QLineEdit *>("hostnameEdit")->setText(f.hostname);
    dialog->findChild<QLineEdit *>("portEdit")->setText(f.port);
    dialog->findChild<QLineEdit *>("usernameEdit")->setText(f.username);
    // An empty password is written like any other field; on an edit the stored password is then
    // kept, as the edit test shows.
    dialog->findChild<QLineEdit *>("passwordEdit")->setText(f.password);
    QMetaObject::invokeMethod(dialog->findChild<QPushButton *>("okButton"), &QPushButton::click, Qt::QueuedConnection);
}

class IzoServersTabTest : public ConsoleTest {
protected:
    CIzoServersDlg *Tab() const { return dynamic_cast<CIzoServersDlg *>(Window()->Tab(ORV_TAB_SERVERS)); }
    QPushButton *Button(const char *name) const { return Tab()->findChild<QPushButton *>(name); }

    QStringList Column(int column) const { return ColumnTexts(Tab()->ListView(), column); }

    // indexOf gives -1 when no row has that name, which tests use to prove a row is gone.
    int RowOf(const QString &name) const { return int(Column(0).indexOf(name)); }

    // Takes several rows so the delete tests can build multi-selections; an empty list clears the
    // selection.
    void Select(std::initializer_list<int> rows) { SelectRows(Tab()->ListView(), rows); }

    void WaitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsBusy(); }, 10000)); }

    std::optional<AmsIzoServer> AmsServerNamed(const std::string &name) const
    {
        for (const AmsIzoServer &s : server->servers())
            if (s.name == name)
                return s;
        return std::nullopt;
    }

    // Clicks only when the state differs, so the checkbox's own signal drives the tab and a
    // repeated call with the same value does nothing.
    void ShowDeleted(bool show)
    {
        auto *check = Tab()->findChild<QCheckBox *>("showDeletedCheck");
        if (check->isChecked() != show)
            check->click();
    }
};

} // namespace

TEST_F(IzoServersTabTest, ListShowsActiveServersInNaturalOrderAndDeletedOnesOnRequest)
{
    StartLoggedOn();
    ASSERT_NE(Tab(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    // Column 0 is sorted by name; "Ancienne archive" is deleted and stays hidden until asked for.
    EXPECT_EQ(Column(0), QStringList({"Montréal Entrepôt", "Paris Siège", "Sydney Port", "Tokyo Dépôt"}));
    // Columns 1 to 3 hold hostname, port and username, checked on the last row.
    EXPECT_EQ(Column(1)[3], "izo-tokyo.demo.lan");
    EXPECT_EQ(Column(2)[3], "18082");
    EXPECT_EQ(Column(3)[3], "depot");
    // After logon the first row is current and selected, ready for the keys.
    EXPECT_EQ(Tab()->GetSingleSelection(), 0);
    EXPECT_TRUE(Button("editButton")->isEnabled());
    EXPECT_TRUE(Button("addButton")->isEnabled());
    SelectRows(Tab()->ListView(), {});
    EXPECT_FALSE(Button("editButton")->isEnabled()); // nothing selected

    ShowDeleted(true);
    // Showing deleted servers adds a fifth row at index 4, drawn in grey (150, 150, 150), while
    // active rows give no foreground colour at all.
    ASSERT_EQ(Tab()->VisibleCount(), 5);
    QAbstractItemModel *model = Tab()->ListView()->model();
    EXPECT_EQ(model->data(model->index(4, 0)).toString(), "Ancienne archive");
    EXPECT_EQ(model->data(model->index(4, 0), Qt::ForegroundRole).value<QColor>(), QColor(150, 150, 150));
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ForegroundRole).isValid());

    int archiveId = 0;
    // Keeps the id of the last deleted item, the only deleted one in the demo data.
    for (const CIzoServerParams &s : Tab()->Items())
        archiveId = s.deleted ? s.id : archiveId;
    EXPECT_EQ(Window()->GetIzoServerName(archiveId), "Ancienne archive");
    EXPECT_EQ(Window()->GetIzoServerName(99999), "???");
}

TEST_F(IzoServersTabTest, AddThroughTheDialogReachesTheServerAndTheRowTakesItsId)
{
    StartLoggedOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    QString presetPort;
    driver.Expect([&](QWidget *widget) {
        // The add dialog opens with port 18081 already filled in; it is read before being
        // overwritten.
        presetPort = widget->findChild<QLineEdit *>("portEdit")->text();
        // The name has spaces around it and the password holds &, < and >, which must reach the
        // server as typed while the name is trimmed.
        FillAndAccept(widget, {"  Lyon Gare ", "izo-lyon.demo.lan", "18090", "gare", "p&ss<w>"});
    });
    Button("addButton")->click();
    EXPECT_EQ(presetPort, "18081");
    // The row is there at once with a temporary id, and selected.
    ASSERT_EQ(RowOf("Lyon Gare"), 0);
    EXPECT_EQ(Tab()->GetSingleSelection(), 0);
    // A negative id marks a row the server has not yet confirmed.
    EXPECT_LT(Tab()->Items()[0].id, 0);

    WaitIdle();
    std::optional<AmsIzoServer> stored = AmsServerNamed("Lyon Gare");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->hostname, "izo-lyon.demo.lan");
    EXPECT_EQ(stored->port, 18090);
    EXPECT_EQ(stored->username, "gare");
    EXPECT_EQ(stored->password, "p&ss<w>");
    // Once the add completes, the row's temporary id has been replaced by the id the server
    // assigned.
    EXPECT_EQ(Tab()->Items()[0].id, stored->id);
}

TEST_F(IzoServersTabTest, EditSendsTheChangeAndKeepsThePasswordWhenLeftEmpty)
{
    StartLoggedOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    Select({RowOf("Tokyo Dépôt")});
    ASSERT_TRUE(Button("editButton")->isEnabled());
    QString shownPassword;
    driver.Expect([&](QWidget *widget) {
        // The edit dialog shows the stored password, "<Tokyo>", before the test clears the field.
        shownPassword = widget->findChild<QLineEdit *>("passwordEdit")->text();
        FillAndAccept(widget, {"Tokyo 2", "izo-tokyo2.demo.lan", "18083", "depot2", ""});
    });
    Button("editButton")->click();
    WaitIdle();
    EXPECT_EQ(shownPassword, "<Tokyo>");
    std::optional<AmsIzoServer> stored = AmsServerNamed("Tokyo 2");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->hostname, "izo-tokyo2.demo.lan");
    EXPECT_EQ(stored->port, 18083);
    EXPECT_EQ(stored->password, "<Tokyo>"); // an empty password is not sent
    // The selection stays on the edited record even when the new name moves its row.
    EXPECT_EQ(Column(0)[size_t(Tab()->GetSingleSelection())], "Tokyo 2");
}

TEST_F(IzoServersTabTest, RefusedAddShowsTheServersTextAndReopensTheDialog)
{
    StartLoggedOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    // The fault answers one request on /serverManager.xml with HTTP 409 and status 7; with times =
    // 1 the corrected add then succeeds.
    AmsFault refusal;
    refusal.httpStatus = 409;
    refusal.wkStatus = 7;
    refusal.times = 1;
    server->setFault("/serverManager.xml", refusal);

    driver.Expect([&](QWidget *w) { FillAndAccept(w, {"Lyon", "izo-lyon", "18081", "gare", ""}); });
    QString shown;
    // Captures the refusal's text; the test only checks it is not empty.
    driver.ExpectBox(&shown);
    // The re-edit shows the values that failed; corrected, the add is sent again.
    QString reopenedName;
    // The third modal is the property dialog reopened with the refused values.
    driver.Expect([&](QWidget *w) {
        reopenedName = w->findChild<QLineEdit *>("nameEdit")->text();
        FillAndAccept(w, {"Lyon Part-Dieu", "izo-lyon", "18081", "gare", ""});
    });
    Button("addButton")->click();
    // Waits for both the modal sequence and the retried request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsBusy(); }, 10000));
    WaitIdle();

    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(reopenedName, "Lyon");
    std::optional<AmsIzoServer> stored = AmsServerNamed("Lyon Part-Dieu");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(AmsServerNamed("Lyon"));
    std::vector<CIzoServerParams> items = Tab()->Items();
    // Four active, one deleted and the new server make six items; the count proves the retry left
    // exactly one row with the stored id.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [&](auto &s) { return s.id == stored->id; }), 1);
}

TEST_F(IzoServersTabTest, CancelledReEditRemovesAFailedAddAndRestoresAFailedChange)
{
    StartLoggedOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    AmsFault refusal;
    // The test expects both the add and the change below to be refused; each time the message box
    // is acknowledged and the reopened dialog cancelled.
    refusal.httpStatus = 500;
    server->setFault("/serverManager.xml", refusal);
    auto cancel = [](QWidget *w) { w->findChild<QPushButton *>("cancelButton")->click(); };
    auto acknowledge = [](QWidget *w) { ClickBox(w, QMessageBox::Ok); };

    driver.Expect([&](QWidget *w) { FillAndAccept(w, {"Lyon", "izo-lyon", "18081", "gare", ""}); });
    driver.Expect(acknowledge);
    driver.Expect(cancel);
    Button("addButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsBusy(); }, 10000));
    // Cancelling the re-edit of a failed add drops its row: five items remain, four active and one
    // deleted.
    EXPECT_EQ(RowOf("Lyon"), -1);
    EXPECT_EQ(Tab()->Items().size(), 5u);

    Select({RowOf("Paris Siège")});
    driver.Expect([&](QWidget *w) { FillAndAccept(w, {"Paris Nord", "izo-paris", "18081", "izoadmin", ""}); });
    driver.Expect(acknowledge);
    driver.Expect(cancel);
    Button("editButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsBusy(); }, 10000));
    // Cancelling the re-edit of a failed change puts back the old name and hostname and reselects
    // that record.
    ASSERT_GE(RowOf("Paris Siège"), 0);
    EXPECT_EQ(Column(1)[RowOf("Paris Siège")], "izo-paris.demo.lan");
    EXPECT_EQ(Tab()->GetSingleSelection(), RowOf("Paris Siège"));
    EXPECT_EQ(RowOf("Paris Nord"), -1);
}

TEST_F(IzoServersTabTest, DeleteThenRestoreRoundTrips)
{
    StartLoggedOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    // Edit needs exactly one row, so two selected rows disable it.
    Select({RowOf("Sydney Port"), RowOf("Montréal Entrepôt")});
    EXPECT_FALSE(Button("editButton")->isEnabled()); // two rows
    QString question;
    // The question asked before deleting is captured and compared below.
    driver.ExpectBox(&question);
    Button("deleteButton")->click();
    WaitIdle();
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_DELETE_SERVERS));
    // With the deleted toggle off, the deleted servers leave the list.
    EXPECT_EQ(Column(0), QStringList({"Paris Siège", "Tokyo Dépôt"}));
    EXPECT_TRUE(AmsServerNamed("Sydney Port")->deleted());
    EXPECT_TRUE(AmsServerNamed("Montréal Entrepôt")->deleted());

    ShowDeleted(true);
    // Row indexes are read after the toggle, since showing deleted servers adds rows and shifts
    // them.
    const int archive = RowOf("Ancienne archive");
    const int sydney = RowOf("Sydney Port");
    // A deleted and an active server: neither delete nor restore.
    Select({sydney, RowOf("Paris Siège")});
    // A mixed selection disables the button, which keeps its delete label.
    EXPECT_FALSE(Button("deleteButton")->isEnabled());
    EXPECT_EQ(Button("deleteButton")->text(), French(WK_MSG_DELETE));
    // Only deleted servers: restore, and the Delete key does nothing.
    Select({sydney, archive});
    EXPECT_TRUE(Button("deleteButton")->isEnabled());
    EXPECT_EQ(Button("deleteButton")->text(), French(WK_MSG_RESTORE));
    // Sydney Port is still deleted afterwards, so the key sent nothing.
    QTest::keyClick(Tab()->ListView(), Qt::Key_Delete);
    EXPECT_TRUE(AmsServerNamed("Sydney Port")->deleted());

    // A restore sends one request per server, hence before + 2 below.
    const size_t before = RequestCount("/serverManager.xml");
    // Rules of the demo data cover cameras of both servers: each restore,
    // in list order, asks for a review of them.
    QString notice, secondNotice;
    driver.ExpectBox(&notice);
    driver.ExpectBox(&secondNotice);
    Button("deleteButton")->click(); // no question for a restore
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsBusy(); }, 10000));
    // Restores go out in list order, so "Ancienne archive" is named before "Sydney Port".
    EXPECT_EQ(notice, French(WK_MSG_RULES_APPLY_TO_SERVER, {wk_arg_string("serverName", "Ancienne archive")}));
    EXPECT_EQ(secondNotice, French(WK_MSG_RULES_APPLY_TO_SERVER, {wk_arg_string("serverName", "Sydney Port")}));
    EXPECT_EQ(RequestCount("/serverManager.xml"), before + 2);
    EXPECT_FALSE(AmsServerNamed("Sydney Port")->deleted());
    EXPECT_FALSE(AmsServerNamed("Ancienne archive")->deleted());
    EXPECT_TRUE(AmsServerNamed("Montréal Entrepôt")->deleted());
    // The first restored server in list order is selected.
    EXPECT_EQ(Column(0)[Tab()->GetSingleSelection()], "Ancienne archive");
}

TEST_F(IzoServersTabTest, PropertyChecksRefuseBadInputWithTheirMessages)
{
    StartLoggedOn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 4; }, 5000));
    // Builds the invalid-characters message with the field's French name filled in as fieldName.
    auto invalid = [](int fieldId) {
        std::string field = wk_gui_format(fieldId, {}, 1, WK_LANG_FR_FR);
        return French(WK_MSG_INVALID_CHARACTERS, {wk_arg_string("fieldName", field.c_str())});
    };
    // Every case is tried as an add; the two accepted ones reuse port 18081 with a deleted
    // server's host and with Tokyo's host on another port, proving where host and port must be
    // unique.
    struct Case {
        ServerFields fields;
        QString message; // empty: accepted
    } cases[] = {
        {{"   ", "h", "1", "u", ""}, French(WK_MSG_SERVER_NAME_EMPTY)},
        {{"a<b", "h", "1", "u", ""}, invalid(WK_MSG_SERVER_DISPLAY_NAME_FIELD)},
        {{"n", " ", "1", "u", ""}, French(WK_MSG_HOSTNAME_EMPTY)},
        {{"n", "h&", "1", "u", ""}, invalid(WK_MSG_HOSTNAME)},
        {{"n", "h", "1", "", ""}, French(WK_MSG_USERNAME_EMPTY)},
        {{"n", "h", "0", "u", ""}, "Entrez un entier compris entre 1 et 65535."},
        {{"n", "h", "", "u", ""}, "Entrez un entier compris entre 1 et 65535."},
        // Names are unique without regard to case, deleted servers included.
        {{"PARIS SIÈGE", "h", "1", "u", ""}, French(WK_MSG_SERVER_NAME_NOT_UNIQUE)},
        {{"ancienne ARCHIVE", "h", "1", "u", ""}, French(WK_MSG_SERVER_NAME_NOT_UNIQUE)},
        // Address and port are unique among active servers only.
        {{"n", "IZO-TOKYO.demo.lan", "18082", "u", ""}, French(WK_MSG_SERVER_HOST_PORT_NOT_UNIQUE)},
        {{"n1", "izo-archive.demo.lan", "18081", "u", ""}, QString()},
        {{"n2", "izo-tokyo.demo.lan", "18081", "u", ""}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields.name.toStdString() + " / " + c.fields.hostname.toStdString());
        QString shown;
        bool stayedOpen = false;
        driver.Expect([&](QWidget *w) { FillAndAccept(w, c.fields); });
        // Only refused cases expect a message box and then the still-open dialog; accepted ones
        // expect just the fill.
        if (!c.message.isEmpty()) {
            driver.ExpectBox(&shown);
            // The dialog is still open once the message is gone.
            driver.Expect([&](QWidget *w) {
                stayedOpen = qobject_cast<CIzoServerPropDlg *>(w) != nullptr;
                qobject_cast<QDialog *>(w)->reject();
            });
        }
        // The item count before the add shows a refusal adds nothing and an acceptance adds one.
        const size_t before = Tab()->Items().size();
        Button("addButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(stayedOpen, !c.message.isEmpty());
        if (c.message.isEmpty()) {
            // Accepted: the add goes out; take it back out of the way.
            WaitIdle();
            EXPECT_EQ(Tab()->Items().size(), before + 1);
            ASSERT_GE(RowOf(c.fields.name), 0);
            Select({RowOf(c.fields.name)});
            // Deleting asks a question, answered with Ok, so the accepted server leaves the active
            // rows before the next case.
            driver.Expect([](QWidget *w) { ClickBox(w, QMessageBox::Ok); });
            Button("deleteButton")->click();
            WaitIdle();
            EXPECT_EQ(RowOf(c.fields.name), -1);
        } else {
            EXPECT_EQ(Tab()->Items().size(), before);
        }
    }
}

// The list framework on the tab alone, without a session.
TEST(IzoServersTabAlone, TemporaryIdsLimitAndSelectionFollowTheRecords)
{
    // The tab is built on a FakeTabHost, with no session or server behind it.
    FakeTabHost host;
    CIzoServersDlg tab(host);
    // With Fatal reporting, any inconsistent model signal during the loads and refreshes below
    // aborts the test.
    QAbstractItemModelTester tester(tab.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto load = [&](std::vector<CIzoServerParams> servers) {
        // Feeds a load completion straight to the tab, as a finished request would.
        OrvCompletion loaded = Orv::OnIzoServersLoaded{std::move(servers)};
        tab.OnCompletion(loaded);
    };
    // With no items, the first temporary id is -1.
    EXPECT_EQ(tab.NewTempId(), -1);
    auto server = [](int id, const char *name, bool deleted) {
        CIzoServerParams s;
        s.id = id;
        s.name = name;
        s.hostname = name;
        s.deleted = deleted;
        return s;
    };
    load({server(3, "b", false), server(-2, "a", false)});
    // The next temporary id, -4, lies below both the -1 already given out and the loaded -2, so it
    // clashes with neither.
    EXPECT_EQ(tab.NewTempId(), -4);
    // ReplaceId returns false when no item has the old id and true for -2, after which the name
    // lookup finds "a" under id 9.
    EXPECT_FALSE(tab.ReplaceId(7, 8));
    EXPECT_TRUE(tab.ReplaceId(-2, 9));
    EXPECT_EQ(tab.GetIzoServerName(9), "a");

    // 128 shown rows disable Add; hidden deleted servers do not count.
    tab.ClearList();
    // 127 active servers plus one deleted: 127 rows shown while it is hidden, 128 once shown,
    // which reaches the limit and disables Add.
    std::vector<CIzoServerParams> many;
    for (int i = 1; i <= 127; ++i)
        many.push_back(server(i, ("cam" + std::to_string(i)).c_str(), false));
    many.push_back(server(500, "gone", true));
    load(many);
    tab.Refresh();
    auto *add = tab.findChild<QPushButton *>("addButton");
    EXPECT_EQ(tab.VisibleCount(), 127);
    EXPECT_TRUE(add->isEnabled());
    // Natural order: cam2 before cam10.
    QAbstractItemModel *model = tab.ListView()->model();
    // Natural order gives cam1 to cam9 on rows 0 to 8 and then cam10, where plain text order would
    // put cam10 right after cam1.
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), "cam2");
    EXPECT_EQ(model->data(model->index(9, 0)).toString(), "cam10");
    tab.findChild<QCheckBox *>("showDeletedCheck")->click();
    EXPECT_EQ(tab.VisibleCount(), 128);
    EXPECT_FALSE(add->isEnabled());

    // Select id 0 keeps the selection; an id no row has clears it.
    tab.Refresh(5);
    // Refresh(5) selects the record with id 5, cam5 on row 4.
    EXPECT_EQ(tab.GetSingleSelection(), 4);
    tab.Refresh(0);
    EXPECT_EQ(tab.GetSingleSelection(), 4);
    tab.Refresh(4242);
    EXPECT_EQ(tab.GetSingleSelection(), -1);
}

// The selection belongs to the records, not to the rows: a refresh that
// moves rows (a sort, a record going away) never selects anything else.
TEST(IzoServersTabAlone, SelectionFollowsTheRecordsAcrossARefresh)
{
    FakeTabHost host;
    CIzoServersDlg tab(host);
    QAbstractItemModelTester tester(tab.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<CIzoServerParams> servers;
    for (int id : {1, 2, 3, 4, 5}) {
        CIzoServerParams s;
        s.id = id;
        s.name = "Serveur " + std::to_string(id);
        s.hostname = "h" + std::to_string(id);
        servers.push_back(s);
    }
    OrvCompletion loaded = Orv::OnIzoServersLoaded{servers};
    tab.OnCompletion(loaded);
    tab.Refresh();
    // "Serveur 1" to "Serveur 5" sort in id order, so rows 1 and 3 hold ids 2 and 4.
    SelectRows(tab.ListView(), {1, 3}); // Serveur 2 and Serveur 4
    ASSERT_EQ(tab.SelectedIds(), (std::vector<int>{2, 4}));

    // They are deleted (hidden), as a delete of both does: nothing else is
    // selected afterwards, whatever rows slide into their places.
    for (CIzoServerParams &s : servers)
        s.deleted = s.id == 2 || s.id == 4;
    tab.ClearList();
    OrvCompletion reloaded = Orv::OnIzoServersLoaded{servers};
    tab.OnCompletion(reloaded);
    // After the rebuild, rows 1 and 3 hold ids 3 and 5, yet nothing is selected because ids 2 and
    // 4 are hidden.
    tab.Refresh();
    EXPECT_TRUE(tab.SelectedIds().empty());

    // A record sorted in front of a selected one: the selection moves with it.
    SelectRows(tab.ListView(), {1}); // Serveur 3
    ASSERT_EQ(tab.SelectedIds(), (std::vector<int>{3}));
    CIzoServerParams first;
    first.id = 9;
    first.name = "Abbaye";
    first.hostname = "h9";
    // "Abbaye" sorts first, so the visible rows become Abbaye, Serveur 1, Serveur 3, Serveur 5 and
    // id 3 moves from row 1 to row 2.
    servers.push_back(first);
    tab.ClearList();
    OrvCompletion again = Orv::OnIzoServersLoaded{servers};
    tab.OnCompletion(again);
    tab.Refresh();
    EXPECT_EQ(tab.SelectedIds(), (std::vector<int>{3}));
    EXPECT_EQ(tab.GetSingleSelection(), 2);
}
