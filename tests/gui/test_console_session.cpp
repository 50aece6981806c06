// The console's start, logon, session lifecycle and closing, driven as a
// user would, against amsim in process.
#include "gui_test_support.h"

#include "CRemoteLogin.h"
#include "wk_version.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Fills the logon dialog and presses "Oui".
ModalDriver::Action LogOnWith(QString host, QString user, QString password)
{
    // The strings are captured by copy, so the action can run later, when the driver meets the
    // dialog. ASSERT_NE only returns from this lambda, so a wrong widget fails the test without
    // being touched further.
    return [=](QWidget *widget) {
        auto *dialog = qobject_cast<CRemoteLogin *>(widget);
        ASSERT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
        dialog->findChild<QComboBox *>("hostCombo")->setEditText(host);
        dialog->findChild<QLineEdit *>("userEdit")->setText(user);
        dialog->findChild<QLineEdit *>("passwordEdit")->setText(password);
        QTest::mouseClick(dialog->findChild<QPushButton *>("okButton"), Qt::LeftButton);
    };
}

} // namespace

// With no stored settings and no arguments, the dialog offers no host and no user name. Cancelling
// it leaves no client, yet all seven tabs are created in order, each busy.
TEST_F(ConsoleTest, WithoutArgumentsTheLogonDialogOpensOverTheSevenTabs)
{
    QStringList comboItems;
    // Starts out non-empty, so the empty name expected below only holds if the action actually
    // read the dialog.
    QString userName = "unset";
    driver.Expect([&](QWidget *widget) {
        auto *dialog = qobject_cast<CRemoteLogin *>(widget);
        ASSERT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
        auto *combo = dialog->findChild<QComboBox *>("hostCombo");
        for (int i = 0; i < combo->count(); ++i)
            comboItems << combo->itemText(i);
        userName = dialog->findChild<QLineEdit *>("userEdit")->text();
        dialog->reject();
    });
    Start();
    // Waits up to five seconds for the dialog to be met and cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));

    EXPECT_TRUE(comboItems.isEmpty());
    EXPECT_EQ(userName, "");
    EXPECT_EQ(app->GetClient(), nullptr);
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));

    const int captions[] = {WK_MSG_ANALYTICS_SERVERS, WK_MSG_ACK_STATES, WK_MSG_ALARM_SUSPENSION_RULES,
                            WK_MSG_HOLIDAYS_EXCEPTIONS, WK_MSG_SCHEDULES, WK_MSG_USERS, WK_MSG_SYSTEM_SETUP};
    QTabWidget *tabs = Window()->TabControl();
    ASSERT_EQ(tabs->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tabs->tabText(i), French(captions[i])) << i;
        EXPECT_TRUE(Window()->Tab(OrvTabKind(i))->IsBusy()) << i; // no session: busy
    }
}

TEST_F(ConsoleTest, CommandLineLogonConnectsWithoutTheDialogAndShowsTheHost)
{
    StartLoggedOn();
    // With the port: two AMS on one host are told apart.
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server->port());
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_CONNECTED_TO, {wk_arg_string("hostName", hostAndPort.c_str())}));
    // No modal was handled: the command-line logon opened no dialog.
    EXPECT_EQ(driver.Handled(), 0);
    for (int i = 0; i < ORV_TAB_COUNT; ++i)
        EXPECT_FALSE(Window()->Tab(OrvTabKind(i))->IsBusy()) << i;
    // The servers tab got the demo list from the load chain.
    auto *summary = Window()->Tab(ORV_TAB_SERVERS)->findChild<QLabel *>("summary");
    // The summary starts with the number of servers amsim serves, so the tab really received the
    // loaded list.
    EXPECT_TRUE(summary->text().startsWith(QString::number(server->servers().size()))) << summary->text().toStdString();
}

// The session splits the text into host and port, but the remembered list keeps the text exactly
// as it was typed.
TEST_F(ConsoleTest, HostTextWithPortConnectsThereAndIsRememberedAsTyped)
{
    const QString hostText = QStringLiteral("127.0.0.1:%1").arg(server->port());
    driver.Expect(LogOnWith(hostText, "admin", "admin123"));
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady(); }, 20000));

    EXPECT_EQ(app->Settings().host, "127.0.0.1");
    EXPECT_EQ(app->Settings().port, server->port());
    QSettings settings = Settings();
    EXPECT_EQ(settings.value("RemoteHost0").toString(), hostText);
    // The list holds only this one entry.
    EXPECT_FALSE(settings.contains("RemoteHost1"));
    EXPECT_EQ(settings.value("RemoteUsername").toString(), "admin");
}

// The logon dialog names a bad host text and stays open; a remembered host
// can be forgotten from the list; only a logon that works is remembered,
// moved to the front ignoring case.
TEST_F(ConsoleTest, OnlyAHostThatLogsOnIsRememberedAndAHostCanBeForgotten)
{
    // Upper case, so that the stored lower-case entry matches it only when case is ignored.
    const QString working = QStringLiteral("LOCALHOST:%1").arg(server->port());
    {
        QSettings settings = Settings();
        settings.setValue("RemoteHost0", "a");
        settings.setValue("RemoteHost1", working.toLower());
        settings.setValue("RemoteHost2", "c");
        settings.setValue("RemoteUsername", "operator");
    }
    QStringList offered, afterDelete;
    QString offeredUser;
    // Fills the host text and presses "Oui" once the action has returned, so
    // that the driver can answer what the press opens.
    auto typeHost = [](QWidget *widget, const QString &host) {
        widget->findChild<QComboBox *>("hostCombo")->setEditText(host);
        QMetaObject::invokeMethod(widget->findChild<QPushButton *>("okButton"), &QPushButton::click,
                                  Qt::QueuedConnection);
    };
    driver.Expect([&](QWidget *widget) {
        auto *combo = widget->findChild<QComboBox *>("hostCombo");
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        offeredUser = widget->findChild<QLineEdit *>("userEdit")->text();
        // Delete on "c" in the open list forgets it.
        combo->view()->setCurrentIndex(combo->model()->index(2, 0));
        QTest::keyClick(combo->view(), Qt::Key_Delete);
        for (int i = 0; i < combo->count(); ++i)
            afterDelete << combo->itemText(i);
        // Port 0 is refused, so a port box opens and the dialog stays open for the next
        // expectation.
        typeHost(widget, "B:0");
    });
    QString portFault, hostFault;
    driver.ExpectBox(&portFault);
    // The host is only a space, which trims to an empty host; the LogonHostText test covers the
    // same case with ":80".
    driver.Expect([&](QWidget *widget) { typeHost(widget, " :18084"); });
    driver.ExpectBox(&hostFault);
    driver.Expect(LogOnWith(working, "admin", "admin123"));
    Start();
    // Waits until all five expectations are used and the last logon has produced a ready session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && app->IsSessionReady(); }, 20000));

    EXPECT_EQ(offered, QStringList({"a", working.toLower(), "c"}));
    EXPECT_EQ(afterDelete, QStringList({"a", working.toLower()}));
    EXPECT_EQ(offeredUser, "operator");
    EXPECT_EQ(portFault, French(WK_MSG_PORT_INVALID));
    EXPECT_EQ(hostFault, French(WK_MSG_HOST_EMPTY));
    QSettings settings = Settings();
    // The working host goes to the front as typed, replacing its lower-case duplicate. "a"
    // follows, and the third slot reads empty because "c" was forgotten.
    EXPECT_EQ(settings.value("RemoteHost0").toString(), working);
    EXPECT_EQ(settings.value("RemoteHost1").toString(), "a");
    EXPECT_EQ(settings.value("RemoteHost2").toString(), "");
    EXPECT_EQ(settings.value("RemoteUsername").toString(), "admin");
}

// A logon that fails leaves the remembered hosts and user name as they
// were, and brings the logon dialog back as it was typed, the password
// emptied and ready for typing.
TEST_F(ConsoleTest, AFailedLogonIsNotRememberedAndTheDialogComesBackForThePassword)
{
    {
        QSettings settings = Settings();
        settings.setValue("RemoteHost0", "a");
        settings.setValue("RemoteUsername", "operator");
    }
    const QString typed = QStringLiteral("127.0.0.1:%1").arg(server->port());
    // A wrong password makes the server refuse the logon. The refusal box comes first, then the
    // dialog opens again.
    driver.Expect(LogOnWith(typed, "admin", "wrong"));
    QString refusal, hostAgain, userAgain, passwordAgain;
    bool passwordFocused = false;
    driver.ExpectBox(&refusal);
    driver.Expect([&](QWidget *widget) {
        auto *dialog = qobject_cast<CRemoteLogin *>(widget);
        ASSERT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
        hostAgain = dialog->findChild<QComboBox *>("hostCombo")->currentText();
        userAgain = dialog->findChild<QLineEdit *>("userEdit")->text();
        auto *password = dialog->findChild<QLineEdit *>("passwordEdit");
        passwordAgain = password->text();
        passwordFocused = dialog->focusWidget() == password;
        // Escape closes the reopened dialog, which ends the retry with no client.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && app->GetClient() == nullptr; }, 20000));
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(hostAgain, typed);
    EXPECT_EQ(userAgain, "admin");
    EXPECT_TRUE(passwordAgain.isEmpty());
    EXPECT_TRUE(passwordFocused);
    QSettings settings = Settings();
    // The stored host list and user name are unchanged.
    EXPECT_EQ(settings.value("RemoteHost0").toString(), "a");
    EXPECT_FALSE(settings.contains("RemoteHost1"));
    EXPECT_EQ(settings.value("RemoteUsername").toString(), "operator");
}

// Logging on to another AMS while a session is open asks first; No keeps
// the session as it was.
TEST_F(ConsoleTest, LoggingOnToAnotherAmsAsksFirst)
{
    StartLoggedOn();
    COrvAmsClient *session = app->GetClient();
    QString asked;
    driver.Expect(LogOnWith(QStringLiteral("127.0.0.2:%1").arg(server->port()), "admin", "admin123"));
    // Reads the confirmation box. The text comes from its "message" label when the box has one,
    // otherwise from the whole widget. Escape answers No.
    driver.Expect([&](QWidget *widget) {
        asked = widget->findChild<QLabel *>("message") ? widget->findChild<QLabel *>("message")->text()
                                                       : ModalDriver::TextOf(widget);
        QTest::keyClick(widget, Qt::Key_Escape);
    });
    Window()->findChild<QAction *>("connectAction")->trigger();
    // Checked without waiting: both modals are met inside trigger itself.
    EXPECT_TRUE(driver.AllHandled());
    const std::string current = "127.0.0.1:" + std::to_string(server->port());
    const std::string next = "127.0.0.2:" + std::to_string(server->port());
    EXPECT_EQ(asked, French(WK_MSG_CONFIRM_OTHER_AMS, {wk_arg_string("hostName", current.c_str()),
                                                        wk_arg_string("newHost", next.c_str())}));
    EXPECT_EQ(app->GetClient(), session);
    EXPECT_TRUE(app->IsSessionReady());
    // No logoff: the open session was never touched.
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 0u);
}

// OrvCheckHostText returns 0 for a usable text and otherwise the id of the message to show. A host
// that trims to nothing gives the empty-host fault. A missing port, zero, anything above 65535
// (overflow included), letters or a sign give the port fault.
TEST(LogonHostText, BadHostTextsAreNamed)
{
    const struct {
        const char *text;
        int fault;
    } cases[] = {
        {"ams.example", 0},       {"ams.example:18084", 0}, {"10.0.0.1:1", 0},    {"h:65535", 0},
        {"", WK_MSG_HOST_EMPTY},  {"  ", WK_MSG_HOST_EMPTY}, {":80", WK_MSG_HOST_EMPTY},
        {"host:", WK_MSG_PORT_INVALID}, {"host:0", WK_MSG_PORT_INVALID}, {"host:65536", WK_MSG_PORT_INVALID},
        {"host:99999999999", WK_MSG_PORT_INVALID}, {"host:12ab", WK_MSG_PORT_INVALID},
        {"host:-1", WK_MSG_PORT_INVALID},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrvCheckHostText(c.text), c.fault) << c.text;
}

TEST_F(ConsoleTest, InactivityPromptAnsweredYesRenewsOnce)
{
    // The clock is frozen at its zero time and installed before logon, so only explicit Advance
    // calls move time.
    CWkFixedClock clock(wk_time{});
    app->SetClock(clock);
    StartLoggedOn();
    QString promptText;
    driver.ExpectBox(&promptText, QMessageBox::Yes);
    // The watch's own runs see the frozen clock; this one sees 15 minutes pass.
    clock.Advance(900 * 1000 + 1);
    // 900001 ms is just over 15 minutes since the last activity, which is enough to bring up the
    // prompt.
    app->CheckInactivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SESSION_RENEWED); }, 10000));
    // The renew counted as activity: the next run shows nothing.
    app->CheckInactivity();
    DrainEvents();

    EXPECT_EQ(promptText, French(WK_MSG_SESSION_EXPIRE_WARNING));
    // Exactly one renew: the second check found fresh activity.
    EXPECT_EQ(RequestCount("/orvRenewLogon.xml"), 1u);
    EXPECT_NE(app->GetClient(), nullptr);
    EXPECT_TRUE(driver.AllHandled());
}

TEST_F(ConsoleTest, UnansweredInactivityPromptClosesDisconnectsAndReportsTheExpiry)
{
    StartLoggedOn();
    QPointer<QWidget> prompt;
    bool connectedWhileExpiryShown = true;
    QString expiryText;
    // The clock is installed after logon here, so the last activity is measured from this clock's
    // start.
    CWkFixedClock clock(wk_time{});
    app->SetClock(clock);
    // The prompt is left unanswered. A further minute passes and a check runs while the prompt is
    // still open. The second expectation then meets the expiry box.
    driver.Expect([&](QWidget *widget) {
        prompt = widget; // no answer: a minute passes
        clock.Advance(60 * 1000 + 1);
        app->CheckInactivity();
    });
    driver.Expect([&](QWidget *widget) {
        // Captured while the expiry box is shown, to prove the disconnect happened before the
        // report.
        connectedWhileExpiryShown = app->GetClient() != nullptr;
        expiryText = ModalDriver::TextOf(widget);
        ClickBox(widget, QMessageBox::Ok);
    });
    clock.Advance(900 * 1000 + 1);
    app->CheckInactivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 10000));
    // Waits until both the prompt and the expiry box are gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 2000));

    // The prompt may already have been deleted, which the QPointer turns into null.
    EXPECT_TRUE(prompt.isNull() || !prompt->isVisible());
    EXPECT_FALSE(connectedWhileExpiryShown);
    EXPECT_EQ(expiryText, French(WK_MSG_SESSION_EXPIRED));
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
    EXPECT_EQ(RequestCount("/orvRenewLogon.xml"), 0u);
}

TEST_F(ConsoleTest, ServerShuttingDownShowsItsMessageAndEndsTheSession)
{
    StartLoggedOn();
    QString shown;
    driver.ExpectBox(&shown);
    // What amsim does on SIGTERM: the notice on the logon stream, then stop.
    server->sendShutting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 10000));
    // The server stops only after the notice box is handled, matching the order given in the
    // comment above.
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetClient() == nullptr; }, 10000));

    EXPECT_EQ(shown, French(WK_MSG_AMS_SHUTTING_DOWN));
    EXPECT_FALSE(app->IsSessionReady());
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
}

TEST_F(ConsoleTest, EnterAndEscapeDoNotCloseTheWindow)
{
    StartLoggedOn();
    QWidget *page = Window()->Tab(ORV_TAB_SERVERS);
    // Escape, Return and Enter go both to the main window and to a tab page; none may close the
    // window or end the session.
    for (QWidget *target : {static_cast<QWidget *>(Window()), page})
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(target, key);
    DrainEvents();
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_NE(app->GetClient(), nullptr);
}

TEST_F(ConsoleTest, ClosingTheWindowLogsOffOnceBeforeItDisappears)
{
    StartLoggedOn();
    ASSERT_EQ(RequestCount("/orvLogoff.xml"), 0u);
    Window()->close();
    // The logoff went out during the close itself.
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 1u);
    EXPECT_EQ(app->GetClient(), nullptr);
    // Exiting and destroying the application afterwards must not send a second logoff.
    app->ExitInstance();
    app.reset();
    DrainEvents();
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 1u);
}

TEST_F(ConsoleTest, CancellingTheLogonDialogKeepsTheOpenSession)
{
    StartLoggedOn();
    COrvAmsClient *session = app->GetClient();
    // Rejecting the logon dialog must leave the current session, its client and its ready state
    // untouched.
    driver.Expect([](QWidget *widget) { qobject_cast<QDialog *>(widget)->reject(); });
    Window()->findChild<QAction *>("connectAction")->trigger();
    EXPECT_TRUE(driver.AllHandled());
    EXPECT_EQ(app->GetClient(), session);
    EXPECT_TRUE(app->IsSessionReady());
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 0u);
}

TEST_F(ConsoleTest, ConnectingAgainLogsTheOldSessionOffFirst)
{
    StartLoggedOn();
    driver.Expect(LogOnWith(QStringLiteral("127.0.0.1:%1").arg(server->port()), "admin", "admin123"));
    Window()->findChild<QAction *>("connectAction")->trigger();
    // Checked right after trigger returns: the old session's logoff went out before the new logon,
    // not after it.
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 1u); // before the new logon returned
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady(); }, 20000));
    // Two logons in all: the start and the reconnect.
    EXPECT_EQ(RequestCount("/orvLogon.xml"), 2u);
}

TEST_F(ConsoleTest, ATabThatFailsToCreateIsLeftOutAndItsMessagesAreDropped)
{
    // The factory returns null for the rules tab only, so that tab fails to be created.
    app->SetTabFactory([](OrvTabKind kind, const QString &caption) -> COrvTabPage * {
        if (kind == ORV_TAB_RULES)
            return nullptr;
        return new COrvSummaryPage(kind, caption);
    });
    QString failure;
    driver.ExpectBox(&failure);
    StartLoggedOn();
    // This internal error text is compared literally, not through French.
    EXPECT_EQ(failure, "Internal error: ORV Alarm Suspension Rules dialog initialization failed. ");
    QTabWidget *tabs = Window()->TabControl();
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(2), French(WK_MSG_HOLIDAYS_EXCEPTIONS)); // the next tab moved up
    EXPECT_EQ(Window()->Tab(ORV_TAB_RULES), nullptr);

    // Results for the missing tab: the rule is freed with its message, the
    // rest is ignored, and the console goes on.
    app->Complete(Orv::OnRuleFailed{"refusée", true});
    {
        auto orphan = app->GetRuleSet().NewRule("Orpheline");
        // OrvRuleValue::Of reads the orphan rule while the rule set's lock is held.
        CWkMutexLock lock(app->GetRuleSet().GetLock());
        app->Complete(Orv::OnRuleCreated{77, OrvRuleValue::Of(*orphan)});
    }
    app->Complete(Orv::OnRuleDeleted{});
    DrainEvents();
    EXPECT_TRUE(app->IsSessionReady());
    // The deletion result still sets its status text even though no rules tab exists to receive
    // it.
    EXPECT_EQ(Window()->StatusText(0), French(WK_MSG_RULE_DELETED));
}

TEST_F(ConsoleTest, AboutBoxShowsTheImageAndTheVersion)
{
    // The logon dialog is cancelled first, so the About box opens over a window with no session.
    driver.Expect([](QWidget *widget) { qobject_cast<QDialog *>(widget)->reject(); }); // the logon dialog
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
    bool hasImage = false;
    QString texts;
    driver.Expect([&](QWidget *widget) {
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            // True as soon as any label carries an image.
            hasImage = hasImage || !label->pixmap().isNull();
            texts += label->text();
        }
        qobject_cast<QDialog *>(widget)->accept();
    });
    Window()->findChild<QAction *>("aboutAction")->trigger();
    EXPECT_TRUE(driver.AllHandled());
    EXPECT_TRUE(hasImage);
    EXPECT_TRUE(texts.contains(WK_PROJECT_VERSION)) << texts.toStdString();
    EXPECT_FALSE(Window()->windowIcon().isNull());
}

TEST_F(ConsoleTest, ARefusedLogonShowsWhyAndLeavesNoSession)
{
    QString shown;
    driver.ExpectBox(&shown);
    // A command-line logon with a wrong password shows the refusal box and no dialog.
    Start({"-server", "127.0.0.1", "-port", std::to_string(server->port()), "-user", "admin", "-password", "wrong"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && app->GetClient() == nullptr; }, 20000));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(app->IsSessionReady());
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
    // With no session, the servers tab stays busy.
    EXPECT_TRUE(Window()->Tab(ORV_TAB_SERVERS)->IsBusy());
}

TEST_F(ConsoleTest, LosingTheServerWithoutNoticeReportsTheLostConnection)
{
    StartLoggedOn();
    QString shown;
    driver.ExpectBox(&shown);
    // Stopping the server without a shutdown notice gives the lost-connection message, not the
    // shutting-down one.
    server->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && app->GetClient() == nullptr; }, 20000));
    EXPECT_EQ(shown, French(WK_MSG_AMS_CONNECTION_LOST));
}

TEST_F(ConsoleTest, WhatAnEndedSessionLeftInTheMailboxIsDropped)
{
    StartLoggedOn();
    // Reports of the session's workers still waiting in the queue when the
    // session ends: they must not revive it.
    app->SetStatus(1, "Connecté à : ancien", false);
    app->Complete(Orv::OnLoadComplete{});
    app->Complete(Orv::OnIzoServersLoaded{{CIzoServerParams{}}});
    // Disconnect runs before DrainEvents delivers the two queued results, so both arrive after the
    // session is gone.
    app->Disconnect();
    DrainEvents();
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
    EXPECT_FALSE(app->IsSessionReady());
    EXPECT_TRUE(Window()->Tab(ORV_TAB_SERVERS)->IsBusy());
}
