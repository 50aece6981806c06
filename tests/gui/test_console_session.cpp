// The console's start, logon, session lifecycle and closing, driven as a
// user would, against amsim in process.
#include "gui_test_support.h"

#include "CRemoteLogin.h"
#include "wk_version.h"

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

TEST_F(ConsoleTest, WithoutArgumentsTheLogonDialogOpensOverTheSevenTabs)
{
    QStringList comboItems;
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
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_CONNECTED_TO, {wk_arg_string("hostName", "127.0.0.1")}));
    EXPECT_EQ(driver.Handled(), 0);
    for (int i = 0; i < ORV_TAB_COUNT; ++i)
        EXPECT_FALSE(Window()->Tab(OrvTabKind(i))->IsBusy()) << i;
    // The servers tab got the demo list from the load chain.
    auto *summary = Window()->Tab(ORV_TAB_SERVERS)->findChild<QLabel *>("summary");
    EXPECT_TRUE(summary->text().startsWith(QString::number(server->servers().size()))) << summary->text().toStdString();
}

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
    EXPECT_FALSE(settings.contains("RemoteHost1"));
    EXPECT_EQ(settings.value("RemoteUsername").toString(), "admin");
}

TEST_F(ConsoleTest, LogonToAKnownHostInOtherCaseMovesItToTheFront)
{
    {
        QSettings settings = Settings();
        settings.setValue("RemoteHost0", "a");
        settings.setValue("RemoteHost1", "b:0");
        settings.setValue("RemoteHost2", "c");
        settings.setValue("RemoteUsername", "operator");
    }
    QStringList offered;
    QString offeredUser;
    driver.Expect([&](QWidget *widget) {
        auto *combo = widget->findChild<QComboBox *>("hostCombo");
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        offeredUser = widget->findChild<QLineEdit *>("userEdit")->text();
        // Port 0 is refused at once, without a name lookup.
        LogOnWith("B:0", "admin", "x")(widget);
    });
    QString refusal;
    driver.ExpectBox(&refusal);
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));

    EXPECT_EQ(offered, QStringList({"a", "b:0", "c"}));
    EXPECT_EQ(offeredUser, "operator");
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(app->GetClient(), nullptr);
    QSettings settings = Settings();
    EXPECT_EQ(settings.value("RemoteHost0").toString(), "B:0");
    EXPECT_EQ(settings.value("RemoteHost1").toString(), "a");
    EXPECT_EQ(settings.value("RemoteHost2").toString(), "c");
    EXPECT_FALSE(settings.contains("RemoteHost3"));
}

TEST_F(ConsoleTest, InactivityPromptAnsweredYesRenewsOnce)
{
    CWkFixedClock clock(wk_time{});
    app->SetClock(clock);
    StartLoggedOn();
    QString promptText;
    driver.ExpectBox(&promptText, QMessageBox::Yes);
    // The watch's own runs see the frozen clock; this one sees 15 minutes pass.
    clock.Advance(900 * 1000 + 1);
    app->CheckInactivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SESSION_RENEWED); }, 10000));
    // The renew counted as activity: the next run shows nothing.
    app->CheckInactivity();
    DrainEvents();

    EXPECT_EQ(promptText, French(WK_MSG_SESSION_EXPIRE_WARNING));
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
    CWkFixedClock clock(wk_time{});
    app->SetClock(clock);
    driver.Expect([&](QWidget *widget) {
        prompt = widget; // no answer: a minute passes
        clock.Advance(60 * 1000 + 1);
        app->CheckInactivity();
    });
    driver.Expect([&](QWidget *widget) {
        connectedWhileExpiryShown = app->GetClient() != nullptr;
        expiryText = ModalDriver::TextOf(widget);
        ClickBox(widget, QMessageBox::Ok);
    });
    clock.Advance(900 * 1000 + 1);
    app->CheckInactivity();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 2000));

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
    app->ExitInstance();
    app.reset();
    DrainEvents();
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 1u);
}

TEST_F(ConsoleTest, CancellingTheLogonDialogKeepsTheOpenSession)
{
    StartLoggedOn();
    COrvAmsClient *session = app->GetClient();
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
    EXPECT_EQ(RequestCount("/orvLogoff.xml"), 1u); // before the new logon returned
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady(); }, 20000));
    EXPECT_EQ(RequestCount("/orvLogon.xml"), 2u);
}

TEST_F(ConsoleTest, ATabThatFailsToCreateIsLeftOutAndItsMessagesAreDropped)
{
    app->SetTabFactory([](OrvTabKind kind, const QString &caption) -> COrvTabPage * {
        if (kind == ORV_TAB_RULES)
            return nullptr;
        return new COrvSummaryPage(kind, caption);
    });
    QString failure;
    driver.ExpectBox(&failure);
    StartLoggedOn();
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
        CWkMutexLock lock(app->GetRuleSet().GetLock());
        app->Complete(Orv::OnRuleCreated{77, OrvRuleValue::Of(*orphan)});
    }
    app->Complete(Orv::OnRuleDeleted{});
    DrainEvents();
    EXPECT_TRUE(app->IsSessionReady());
    EXPECT_EQ(Window()->StatusText(0), French(WK_MSG_RULE_DELETED));
}

TEST_F(ConsoleTest, AboutBoxShowsTheImageAndTheVersion)
{
    driver.Expect([](QWidget *widget) { qobject_cast<QDialog *>(widget)->reject(); }); // the logon dialog
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));
    bool hasImage = false;
    QString texts;
    driver.Expect([&](QWidget *widget) {
        for (QLabel *label : widget->findChildren<QLabel *>()) {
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
    Start({"-server", "127.0.0.1", "-port", std::to_string(server->port()), "-user", "admin", "-password", "wrong"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && app->GetClient() == nullptr; }, 20000));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(app->IsSessionReady());
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
    EXPECT_TRUE(Window()->Tab(ORV_TAB_SERVERS)->IsBusy());
}

TEST_F(ConsoleTest, LosingTheServerWithoutNoticeReportsTheLostConnection)
{
    StartLoggedOn();
    QString shown;
    driver.ExpectBox(&shown);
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
    app->Disconnect();
    DrainEvents();
    EXPECT_EQ(Window()->StatusText(1), French(WK_MSG_NOT_CONNECTED));
    EXPECT_FALSE(app->IsSessionReady());
    EXPECT_TRUE(Window()->Tab(ORV_TAB_SERVERS)->IsBusy());
}
