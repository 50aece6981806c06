// The acknowledgement state tab against amsim in process: the list in the
// AMS's order, add, rename, enable and disable, and the dialog's checks.
#include "gui_test_support.h"

#include "CAlarmStatesDlg.h"
#include "test_tab_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Fills the dialog and presses "Oui" once the driver's action has returned.
ModalDriver::Action FillState(QString name, bool enabled)
{
    // The lambda captures name and enabled by copy because it runs later, when the driver meets
    // the dialog, long after FillState has returned.
    return [=](QWidget *widget) {
        auto *dialog = qobject_cast<CAlarmStatePropDlg *>(widget);
        // A failed ASSERT only returns from this lambda; the streamed text of whatever widget did
        // appear shows which modal came instead.
        ASSERT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
        dialog->findChild<QLineEdit *>("nameEdit")->setText(name);
        dialog->findChild<QCheckBox *>("enabledCheck")->setChecked(enabled);
        QMetaObject::invokeMethod(dialog->findChild<QPushButton *>("okButton"), &QPushButton::click,
                                  Qt::QueuedConnection);
    };
}

class AckStatesTabTest : public ConsoleTest {
protected:
    // dynamic_cast gives nullptr when the tab at ORV_TAB_ACK_STATES is of another type, which
    // StartLoaded asserts against before any helper uses it.
    CAlarmStatesDlg *Tab() const { return dynamic_cast<CAlarmStatesDlg *>(Window()->Tab(ORV_TAB_ACK_STATES)); }
    QPushButton *Button(const char *name) const { return Tab()->findChild<QPushButton *>(name); }

    QStringList Column(int column) const { return ColumnTexts(Tab()->ListView(), column); }
    void Select(int row) { SelectRows(Tab()->ListView(), {row}); }

    // Waits up to ten seconds for the tab's pending request; an ASSERT failure here ends only this
    // helper, so callers read server state right after it.
    void WaitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsBusy(); }, 10000)); }

    void StartLoaded()
    {
        StartLoggedOn();
        ASSERT_NE(Tab(), nullptr);
        // The states load asynchronously after logon, so the test polls until the five states of
        // the simulator's data are shown instead of sleeping.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->VisibleCount() == 5; }, 5000));
    }

    // Linear search of the simulator's current states by exact name; nullopt lets a test prove an
    // old name is gone after a rename.
    std::optional<AmsAckState> AmsState(const std::string &name) const
    {
        for (const AmsAckState &s : server->ackStates())
            if (s.name == name)
                return s;
        return std::nullopt;
    }
};

} // namespace

TEST_F(AckStatesTabTest, ListKeepsTheServersOrderAndANewStateComesLast)
{
    StartLoaded();
    const QStringList listed = {"Nouvelle", "En cours", "Fausse alarme", "Traitée", "Obsolète"};
    EXPECT_EQ(Column(0), listed);
    // Column 1 holds the enabled flag as localized yes or no text: "Nouvelle" is enabled and
    // "Obsolète" is not.
    EXPECT_EQ(Column(1)[0], French(WK_MSG_YES));
    EXPECT_EQ(Column(1)[4], French(WK_MSG_NO));

    // The name is entered with spaces around it, yet the list and the server hold "Clôturée", so
    // the tab trims before storing.
    driver.Expect(FillState("  Clôturée ", false));
    Button("addButton")->click();
    EXPECT_EQ(Column(0), QStringList(listed) << "Clôturée");
    // The new state is appended and selected at row 5, after the five existing ones, not sorted
    // in.
    EXPECT_EQ(Tab()->GetSingleSelection(), 5);
    // The server lookup and the id comparison are only meaningful once the add request has
    // completed.
    WaitIdle();
    std::optional<AmsAckState> stored = AmsState("Clôturée");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->enabled);
    EXPECT_EQ(Tab()->Items()[5].id, stored->id);
}

TEST_F(AckStatesTabTest, RenameAndEnableReachTheServer)
{
    StartLoaded();
    // Row 1 is "En cours", renamed below.
    Select(1);
    driver.Expect(FillState("En traitement", true));
    Button("editButton")->click();
    WaitIdle();
    ASSERT_TRUE(AmsState("En traitement"));
    EXPECT_FALSE(AmsState("En cours"));
    EXPECT_EQ(Column(0)[1], "En traitement");

    Select(4);
    // The button's label follows the selected row: "Obsolète" is disabled, so it offers to enable
    // it.
    EXPECT_EQ(Button("enableButton")->text(), French(WK_MSG_ENABLE));
    Button("enableButton")->click();
    WaitIdle();
    EXPECT_TRUE(AmsState("Obsolète")->enabled);
    EXPECT_EQ(Column(1)[4], French(WK_MSG_YES));
    // With the row still selected after the toggle, the label has flipped to disable.
    EXPECT_EQ(Button("enableButton")->text(), French(WK_MSG_DISABLE));
}

TEST_F(AckStatesTabTest, DialogChecksRefuseBadNames)
{
    StartLoaded();
    // The French name of the acknowledgement state field, substituted as fieldName into the
    // invalid-characters message.
    std::string field = wk_gui_format(WK_MSG_ACK_STATE, {}, 1, WK_LANG_FR_FR);
    const struct {
        int row; // edited row, -1 for an add
        QString name;
        QString message;
    } cases[] = {
        {-1, "  ", French(WK_MSG_ACK_STATE_EMPTY)},
        {-1, "a&b", French(WK_MSG_INVALID_CHARACTERS, {wk_arg_string("fieldName", field.c_str())})},
        {-1, "NOUVELLE", French(WK_MSG_ACK_STATE_NOT_UNIQUE)},
        // Renaming to another state's name in other case; its own name is fine.
        {1, "fausse ALARME", French(WK_MSG_ACK_STATE_NOT_UNIQUE)},
    };
    // Each case queues three steps in order: fill and press OK, capture the message box text, then
    // record whether the next modal is still the property dialog and cancel it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString shown;
        bool stayedOpen = false;
        driver.Expect(FillState(c.name, true));
        driver.ExpectBox(&shown);
        driver.Expect([&](QWidget *w) {
            stayedOpen = qobject_cast<CAlarmStatePropDlg *>(w) != nullptr;
            qobject_cast<QDialog *>(w)->reject();
        });
        if (c.row >= 0) {
            Select(c.row);
            Button("editButton")->click();
        } else {
            Button("addButton")->click();
        }
        // Waiting for every queued step keeps one case's expectations from leaking into the next.
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
        EXPECT_EQ(shown, c.message);
        EXPECT_TRUE(stayedOpen);
    }
    // None of the refused names reached the list or the simulator.
    EXPECT_EQ(Column(0).size(), 5);
    EXPECT_EQ(server->ackStates().size(), 5u);

    // A name longer than 32 characters cannot be entered.
    int maxLength = 0;
    driver.Expect([&](QWidget *w) {
        // The line edit's maxLength of 32 keeps longer names out, so no message box is expected
        // here.
        maxLength = w->findChild<QLineEdit *>("nameEdit")->maxLength();
        qobject_cast<QDialog *>(w)->reject();
    });
    Button("addButton")->click();
    EXPECT_EQ(maxLength, 32);
}
