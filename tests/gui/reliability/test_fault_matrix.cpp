// The fault matrix: every read of the load chain and every write the tabs
// send, each against every way an AMS can fail an answer (too late, cut
// short, refused with HTTP 500, not well-formed, larger than the console
// takes). One test per cell: the console shows the text its error routing
// gives, a failed read ends the session, a failed change reloads (or hands
// the record back to the servers tab), nothing hangs, and after a new logon
// the console holds exactly what amsim holds.
#include "console_picture.h"
#include "dialog_answers.h"
#include "gui_test_support.h"
#include "wizard/wizard_controls.h"

#include "CAlarmStatesDlg.h"
#include "CAmsAlarmSuspensionRuleListCtrl.h"
#include "CAmsAlarmSuspensionRulesDlg.h"
#include "CAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CAmsRequest.h"
#include "CHolidayExceptionList.h"
#include "CIzoServersDlg.h"
#include "COrvHolidaysExceptionsDlg.h"
#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvRangeCalendar.h"
#include "COrvScheduleGrid.h"
#include "COrvSchedulesDlg.h"
#include "COrvSchedulesEditDlg.h"
#include "COrvSystemDlg.h"
#include "COrvTextList.h"
#include "COrvUsersDlg.h"
#include "CWKSchedule.h"
#include "wk_http_answer.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <map>
#include <sstream>
#include <string_view>
#include <tuple>

namespace {

// How long the console waits for an answer before giving up on it here
// (shorter than in use, so that the matrix runs in minutes); a delayed
// answer comes later than that. amsim's streams say they are alive well
// within it.
constexpr int kConsoleTimeoutMs = 6000;
constexpr int kStreamKeepAliveMs = 1000;
constexpr int kBeyondTimeoutMs = kConsoleTimeoutMs + 3000;
// Bounds of the waits (never reached when the console behaves).
constexpr int kWaitMs = kBeyondTimeoutMs + 30000;
// amsim applies a change before it holds its answer back or cuts it short,
// so a new logon always finds the change in place.
// Enough for the status line and part of the headers.
constexpr long long kDropAfterBytes = 40;
// The console's answer limit in this test, and an answer just beyond it.
constexpr int kAnswerLimitMb = 4;
constexpr long long kOversizeBytes = kAnswerLimitMb * 1024LL * 1024 + 1;

enum class Column { Delay, Drop, Http500, Malformed, Oversize };
constexpr Column kColumns[] = {Column::Delay, Column::Drop, Column::Http500, Column::Malformed, Column::Oversize};

const char *ColumnName(Column c)
{
    switch (c) {
    case Column::Delay: return "DelayBeyondTimeout";
    case Column::Drop: return "DroppedAfterBytes";
    case Column::Http500: return "Http500";
    case Column::Malformed: return "MalformedBody";
    case Column::Oversize: return "Oversize4MBPlus1";
    }
    return "?";
}

AmsFault FaultOf(Column c)
{
    AmsFault fault;
    fault.times = 1;
    switch (c) {
    case Column::Delay: fault.delayMs = kBeyondTimeoutMs; break;
    case Column::Drop: fault.dropAfterBytes = kDropAfterBytes; break;
    case Column::Http500: fault.httpStatus = 500; fault.wkStatus = 7; break;
    case Column::Malformed: fault.malformedBody = true; break;
    case Column::Oversize: fault.oversizeBytes = kOversizeBytes; break;
    }
    return fault;
}

// What the user is told of each fault, in the console's language: the text
// shown contains it. A refusal carries the AMS's own reason.
QString ExpectedText(Column c, const char *page)
{
    switch (c) {
    case Column::Delay:
    case Column::Drop: return French(WK_MSG_HTTP_NO_RESPONSE);
    case Column::Http500: return QStringLiteral("fault injected for ") + QString::fromLatin1(page);
    case Column::Malformed: return French(WK_MSG_ANSWER_UNREADABLE);
    case Column::Oversize: return French(WK_MSG_HTTP_CONTENT_TOO_LONG, {wk_arg_int("limitMB", kAnswerLimitMb)});
    }
    return {};
}

// How a row's failure shows.
enum class Outcome {
    SessionEnds,   // a read of the load chain: its text, then no session
    Reloads,       // a change: its text, then every list read again
    BackToTab,     // an Izo server add, change or restore: its text, the tab takes the record back
    InTab,         // a list, schedule or rule: the tab or its open dialog shows the text, and
                   // when no answer said the change was not made, the rule set is read again
};

class FaultMatrixTest;
using Issuer = void (FaultMatrixTest::*)();

struct Row {
    const char *name;
    const char *page;
    Outcome outcome;
    Issuer issue; // writes only
};

// An edit dialog of that class, handed to the action.
template <class Dialog> ModalDriver::Action In(std::function<void(Dialog *)> action)
{
    return [action](QWidget *widget) {
        auto *dialog = qobject_cast<Dialog *>(widget);
        ASSERT_NE(dialog, nullptr) << DialogText(widget).toStdString();
        action(dialog);
    };
}

// Selects exactly the row of a names list with that text.
void SelectName(COrvTextList *list, const QString &name)
{
    list->clearSelection();
    for (int row = 0; row < list->Count(); ++row)
        if (list->TextAt(row) == name) {
            list->SetSelected(row, true);
            return;
        }
    ADD_FAILURE() << "no " << name.toStdString() << " listed";
}

bool IsProbe(const Row &row) { return std::string_view(row.page) == "/getAuthTypes.xml"; }

// No answer, or one cut short or too long, does not say that the AMS did
// not make the change.
bool LeavesTheChangeOpen(Column column)
{
    return column == Column::Delay || column == Column::Drop || column == Column::Oversize;
}

// An answer to a write of the rule set that cannot be parsed is a parse
// error like that of a read: the session ends. A server add, change or
// restore whose answer never came is not handed back for correction (sent
// again, it could be made twice): every list is read again.
Outcome OutcomeOf(const Row &row, Column column)
{
    if (row.outcome == Outcome::InTab && column == Column::Malformed)
        return Outcome::SessionEnds;
    if (row.outcome == Outcome::BackToTab && LeavesTheChangeOpen(column))
        return Outcome::Reloads;
    return row.outcome;
}

// The probe fails the logon only when it reaches no server (no answer, or
// one cut short); any answer, even a refusal or one it cannot read, lets
// the logon go on.
bool ProbeIsBestEffort(const Row &row, Column column)
{
    return IsProbe(row) && column != Column::Delay && column != Column::Drop;
}

class FaultMatrixTest : public ConsoleTest, public ::testing::WithParamInterface<std::tuple<int, Column>> {
public:
    static const std::vector<Row> &Rows();

    // ---- the writes -------------------------------------------------------------------------------
    void AddServer()
    {
        CIzoServerParams s;
        s.id = -1;
        s.name = "Quai de la matrice";
        s.hostname = "izo-matrice.demo.lan";
        s.username = "gardien";
        s.password = "secret-matrice";
        Issue(Orv::AddIzoServer{s});
    }
    void ChangeServer()
    {
        const AmsIzoServer a = FirstServer(false);
        CIzoServerParams s;
        s.id = a.id;
        s.name = a.name + " (modifié)";
        s.hostname = a.hostname;
        s.port = unsigned(a.port);
        s.username = a.username;
        s.password = a.password;
        Issue(Orv::ChangeIzoServer{s});
    }
    void DeleteServer() { Issue(Orv::DeleteIzoServers{{FirstServer(false).id}}); }
    void RestoreServer() { Issue(Orv::RestoreIzoServers{{FirstServer(true).id}}); }
    void AddState() { Issue(Orv::AddAlarmState{CAlarmStateParams{-1, "Vu par la matrice", true}}); }
    void ChangeState()
    {
        const AmsAckState a = server->ackStates().front();
        Issue(Orv::ChangeAlarmState{CAlarmStateParams{a.id, a.name + " (modifié)", !a.enabled}});
    }
    void AddUser()
    {
        COrvUserParams u;
        u.id = -1;
        u.username = "matrice";
        u.password = "Matrice-2026";
        u.liveView = true;
        Issue(Orv::AddUser{u});
    }
    void ChangeUser()
    {
        // Not the account of the session: its change moves the credentials.
        for (const AmsUser &a : server->users())
            if (a.username != "admin") {
                COrvUserParams u;
                u.id = a.id;
                u.username = a.username;
                u.enabled = !a.enabled;
                Issue(Orv::ChangeUser{u});
                return;
            }
        FAIL() << "no user besides admin";
    }
    void SetDatabase() { Issue(Orv::SetDatabaseProperties{{4321, 17, 5}}); }

    // The rule-set writes go through their tabs, as a user sends them: the
    // failure is shown by the tab or by its edit dialog, which then stays
    // open and is cancelled (its changes discarded).
    void CreateSchedule()
    {
        driver.Expect(In<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
            dialog->NameEdit()->setText(QStringLiteral("Veille de la matrice"));
            QTest::mouseClick(dialog->Grid(), Qt::LeftButton, {}, dialog->Grid()->Geometry().Cell(1, 8).center());
            ClickLater(dialog->OkButton());
        }));
        ExpectFailureThenCancel<COrvSchedulesEditDlg>();
        TabButton(ORV_TAB_SCHEDULES, "addButton")->click();
    }
    void ChangeSchedule()
    {
        SelectName(TabOf<COrvSchedulesDlg>(ORV_TAB_SCHEDULES)->NameList(), kSchedule);
        driver.Expect(In<COrvSchedulesEditDlg>([](COrvSchedulesEditDlg *dialog) {
            dialog->NameEdit()->setText(QStringLiteral("Ménage du soir"));
            ClickLater(dialog->OkButton());
        }));
        ExpectFailureThenCancel<COrvSchedulesEditDlg>();
        TabButton(ORV_TAB_SCHEDULES, "editButton")->click();
    }
    void DeleteSchedule()
    {
        SelectName(TabOf<COrvSchedulesDlg>(ORV_TAB_SCHEDULES)->NameList(), kSchedule);
        driver.Expect(Press(nullptr, "yesButton"));
        ExpectFailureInTab();
        TabButton(ORV_TAB_SCHEDULES, "deleteButton")->click();
    }
    void CreateList()
    {
        driver.Expect(In<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
            dialog->NameEdit()->setText(QStringLiteral("Ponts de la matrice"));
            dialog->Calendar()->SelectRange(QDate(2031, 5, 9), QDate(2031, 5, 9));
            dialog->AddDateButton()->click();
            ClickLater(dialog->OkButton());
        }));
        ExpectFailureThenCancel<COrvHolidaysExceptionsEditDlg>();
        TabButton(ORV_TAB_HOLIDAYS, "addButton")->click();
    }
    void ChangeList()
    {
        SelectName(TabOf<COrvHolidaysExceptionsDlg>(ORV_TAB_HOLIDAYS)->NameList(), kList);
        driver.Expect(In<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
            dialog->Calendar()->SelectRange(QDate(2038, 3, 3), QDate(2038, 3, 3));
            dialog->AddDateButton()->click();
            ClickLater(dialog->OkButton());
        }));
        ExpectFailureThenCancel<COrvHolidaysExceptionsEditDlg>();
        TabButton(ORV_TAB_HOLIDAYS, "editButton")->click();
    }
    void DeleteList()
    {
        SelectName(TabOf<COrvHolidaysExceptionsDlg>(ORV_TAB_HOLIDAYS)->NameList(), kList);
        driver.Expect(Press(nullptr, "yesButton"));
        ExpectFailureInTab();
        TabButton(ORV_TAB_HOLIDAYS, "deleteButton")->click();
    }
    void DeleteRule()
    {
        SelectRule(kRule);
        driver.Expect(Press(nullptr, "yesButton"));
        ExpectFailureInTab();
        TabButton(ORV_TAB_RULES, "deleteButton")->click();
    }
    // A new rule through the wizard: a name and a day from now, then a
    // camera on the cameras page (reached by its tab, which checks the time
    // page), then OK.
    void CreateRule()
    {
        const int tokyo = ServerId("Tokyo Dépôt");
        driver.Expect(In<Wizard>([tokyo](Wizard *wizard) {
            wizard->TimePage()->NameEdit()->setText(QStringLiteral("Règle de la matrice"));
            wizard->TimePage()->DaysSpin()->setValue(1);
            ClickTab(wizard, Wizard::PAGE_CAMERAS);
            ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->CurrentPage() == Wizard::PAGE_CAMERAS; }, kWaitMs));
            CheckCamera(wizard, tokyo, 1);
            ClickLater(WizardButton(wizard, "okButton"));
        }));
        ExpectFailureThenCancel<Wizard>();
        TabButton(ORV_TAB_RULES, "addButton")->click();
    }
    void ChangeRule()
    {
        SelectRule(kRule);
        driver.Expect(In<Wizard>([](Wizard *wizard) {
            wizard->TimePage()->NameEdit()->setText(QStringLiteral("Week-end très calme"));
            ClickLater(WizardButton(wizard, "okButton"));
        }));
        ExpectFailureThenCancel<Wizard>();
        TabButton(ORV_TAB_RULES, "editButton")->click();
    }
    void ToggleRule()
    {
        SelectRule(kRule);
        ExpectFailureInTab();
        TabButton(ORV_TAB_RULES, "enableButton")->click();
    }

protected:
    static inline const QString kSchedule = QStringLiteral("Équipe de ménage");
    static inline const QString kList = QStringLiteral("Fermetures annuelles");
    static inline const QString kRule = QStringLiteral("Week-end calme");

    AmsServerOptions ServerOptions() const override
    {
        AmsServerOptions options;
        options.keepAliveMs = kStreamKeepAliveMs;
        return options;
    }
    void SetUp() override
    {
        CAmsRequest::SetReadTimeoutMs(kConsoleTimeoutMs);
        wk_http_set_answer_limit_mb(kAnswerLimitMb);
        ConsoleTest::SetUp();
    }
    void TearDown() override
    {
        ConsoleTest::TearDown();
        CAmsRequest::SetReadTimeoutMs(CAmsRequest::kReadTimeoutMs);
        wk_http_set_answer_limit_mb(WK_HTTP_DEFAULT_ANSWER_LIMIT_MB);
    }

    void Issue(const OrvRequest &request) { ASSERT_TRUE(app->Issue(request)); }

    QPushButton *TabButton(OrvTabKind kind, const char *name) const
    {
        Window()->TabControl()->setCurrentWidget(Window()->Tab(kind));
        auto *button = Window()->Tab(kind)->findChild<QPushButton *>(QString::fromLatin1(name));
        EXPECT_NE(button, nullptr) << name;
        EXPECT_TRUE(button && button->isEnabled()) << name;
        return button;
    }

    // The tab's failure message, or the message of a session that ends.
    void ExpectFailureInTab()
    {
        if (m_failsInTab)
            driver.Expect(Press(&m_tabText, "okButton"));
        else
            driver.ExpectBox(nullptr);
    }

    // The failure shown over the edit dialog, then the dialog cancelled
    // and its changes discarded. When the session ends instead, the dialog
    // goes with it.
    template <class Dialog> void ExpectFailureThenCancel()
    {
        if (!m_failsInTab) {
            driver.ExpectBox(nullptr);
            return;
        }
        driver.Expect(Press(&m_tabText, "okButton"));
        driver.Expect(In<Dialog>([](Dialog *dialog) {
            ClickLater(dialog->template findChild<QPushButton *>(QStringLiteral("cancelButton")));
        }));
        driver.Expect(Press(nullptr, "yesButton"));
    }

    void SelectRule(const QString &name)
    {
        // A hidden rules tab fills its list when it is shown.
        Window()->TabControl()->setCurrentWidget(Window()->Tab(ORV_TAB_RULES));
        QAbstractItemView *list = TabOf<CAmsAlarmSuspensionRulesDlg>(ORV_TAB_RULES)->List();
        QAbstractItemModel *model = list->model();
        list->selectionModel()->clearSelection();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) {
                list->selectionModel()->select(model->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
                return;
            }
        ADD_FAILURE() << "no rule " << name.toStdString() << " listed";
    }

    bool m_failsInTab = false; // the tab or its dialog shows the failure
    QString m_tabText;         // what the tab or its dialog showed
    QStringList m_shown;       // what the application showed in message boxes

    AmsIzoServer FirstServer(bool deleted) const
    {
        for (const AmsIzoServer &s : server->servers())
            if (s.deleted() == deleted)
                return s;
        ADD_FAILURE() << "no " << (deleted ? "deleted" : "active") << " server";
        return {};
    }

    template <class Tab> Tab *TabOf(OrvTabKind kind) const { return dynamic_cast<Tab *>(Window()->Tab(kind)); }

    // No tab busy, and no run of deletes or enable changes under way.
    bool TabsIdle() const
    {
        for (int kind = 0; kind < ORV_TAB_COUNT; ++kind)
            if (Window()->Tab(OrvTabKind(kind))->IsBusy())
                return false;
        return !TabOf<CAmsAlarmSuspensionRulesDlg>(ORV_TAB_RULES)->IsRunning() &&
               !TabOf<COrvSchedulesDlg>(ORV_TAB_SCHEDULES)->IsDeleting() &&
               !TabOf<COrvHolidaysExceptionsDlg>(ORV_TAB_HOLIDAYS)->IsDeleting();
    }

    ConsolePicture Amsim() const { return AmsimPicture(*server, false); }
    ConsolePicture Console() const { return ConsoleTabsPicture(*app, false); }

    void LogOnAgainAndCompare()
    {
        if (app->GetClient())
            app->Disconnect();
        DrainEvents();
        server->clearFaults();
        app->Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady() && TabsIdle(); }, kWaitMs))
            << "no session after the fault was lifted";
        EXPECT_EQ(Console(), Amsim());
    }

    // One message box, and it says what went wrong.
    void ExpectShownOnce(const QString &expected) const
    {
        ASSERT_EQ(m_shown.size(), 1) << m_shown.join('|').toStdString();
        EXPECT_TRUE(m_shown[0].contains(expected))
            << m_shown[0].toStdString() << "\n  lacks: " << expected.toStdString();
    }

    const Row &TheRow() const { return Rows()[size_t(std::get<0>(GetParam()))]; }
    Column TheColumn() const { return std::get<1>(GetParam()); }
};

const std::vector<Row> &FaultMatrixTest::Rows()
{
    static const std::vector<Row> rows = {
        // The load chain, in its order.
        {"AuthProbe", "/getAuthTypes.xml", Outcome::SessionEnds, nullptr},
        {"Logon", "/orvLogon.xml", Outcome::SessionEnds, nullptr},
        {"ServerInformation", "/getAMServerInfo.xml", Outcome::SessionEnds, nullptr},
        {"ServerStatus", "/getAMServerStatus.xml", Outcome::SessionEnds, nullptr},
        {"StatusStream", "/streamResults.xml", Outcome::SessionEnds, nullptr},
        {"ServerList", "/getServerList.xml", Outcome::SessionEnds, nullptr},
        {"UserList", "/userList.xml", Outcome::SessionEnds, nullptr},
        {"AckStates", "/getAlarmAckStates.xml", Outcome::SessionEnds, nullptr},
        {"DatabaseProperties", "/getDatabaseProperties.xml", Outcome::SessionEnds, nullptr},
        {"CameraList", "/getIzoServerCameraList.xml", Outcome::SessionEnds, nullptr},
        {"HolidayLists", "/getHolidayLists.xml", Outcome::SessionEnds, nullptr},
        {"Schedules", "/getAlarmSuspensionSchedules.xml", Outcome::SessionEnds, nullptr},
        {"Rules", "/getAlarmSuspensionRules.xml", Outcome::SessionEnds, nullptr},
        // The writes of the item-list tabs and the system tab.
        {"AddIzoServer", "/serverManager.xml", Outcome::BackToTab, &FaultMatrixTest::AddServer},
        {"ChangeIzoServer", "/serverManager.xml", Outcome::BackToTab, &FaultMatrixTest::ChangeServer},
        {"DeleteIzoServer", "/serverManager.xml", Outcome::Reloads, &FaultMatrixTest::DeleteServer},
        {"RestoreIzoServer", "/serverManager.xml", Outcome::BackToTab, &FaultMatrixTest::RestoreServer},
        {"AddAckState", "/ackStateManager.xml", Outcome::Reloads, &FaultMatrixTest::AddState},
        {"ChangeAckState", "/ackStateManager.xml", Outcome::Reloads, &FaultMatrixTest::ChangeState},
        {"AddUser", "/userManager.xml", Outcome::Reloads, &FaultMatrixTest::AddUser},
        {"ChangeUser", "/userManager.xml", Outcome::Reloads, &FaultMatrixTest::ChangeUser},
        {"SetDatabaseProperties", "/setDatabaseProperties.xml", Outcome::Reloads, &FaultMatrixTest::SetDatabase},
        // The rule set's writes, through their tabs.
        {"CreateHolidayList", "/createHolidayList.xml", Outcome::InTab, &FaultMatrixTest::CreateList},
        {"ChangeHolidayList", "/changeHolidayList.xml", Outcome::InTab, &FaultMatrixTest::ChangeList},
        {"DeleteHolidayList", "/deleteHolidayList.xml", Outcome::InTab, &FaultMatrixTest::DeleteList},
        {"CreateSchedule", "/createAlarmSuspensionSchedule.xml", Outcome::InTab, &FaultMatrixTest::CreateSchedule},
        {"ChangeSchedule", "/changeAlarmSuspensionSchedule.xml", Outcome::InTab, &FaultMatrixTest::ChangeSchedule},
        {"DeleteSchedule", "/deleteAlarmSuspensionSchedule.xml", Outcome::InTab, &FaultMatrixTest::DeleteSchedule},
        {"DeleteRule", "/deleteAlarmSuspensionRule.xml", Outcome::InTab, &FaultMatrixTest::DeleteRule},
        {"EnableRule", "/changeAlarmSuspensionRule.xml", Outcome::InTab, &FaultMatrixTest::ToggleRule},
        {"CreateRule", "/createAlarmSuspensionRule.xml", Outcome::InTab, &FaultMatrixTest::CreateRule},
        {"ChangeRule", "/changeAlarmSuspensionRule.xml", Outcome::InTab, &FaultMatrixTest::ChangeRule},
    };
    return rows;
}

TEST_P(FaultMatrixTest, TheConsoleTellsRecoversAndEndsEqualToTheAms)
{
    const Row &row = TheRow();
    const Column column = TheColumn();
    SCOPED_TRACE(std::string(row.name) + " x " + ColumnName(column));
    QStringList &shown = m_shown;
    QObject::connect(app.get(), &COrvMainApp::messageShown, [&shown](const QString &text) { shown << text; });

    if (!row.issue && ProbeIsBestEffort(row, column)) {
        // The authentication probe only tells the client how to sign: an
        // answer it cannot use leaves the authentication as it is, and the
        // logon goes on.
        server->setFault(row.page, FaultOf(column));
        Start({"-server", "127.0.0.1", "-port", std::to_string(server->port()), "-user", "admin", "-password",
               "admin123"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady() && TabsIdle(); }, kWaitMs))
            << "no session after a probe answer it could not use";
        EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        EXPECT_EQ(Console(), Amsim());
        return;
    }
    if (!row.issue) {
        server->setFault(row.page, FaultOf(column));
        driver.ExpectBox(nullptr);
        Start({"-server", "127.0.0.1", "-port", std::to_string(server->port()), "-user", "admin", "-password",
               "admin123"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, kWaitMs)) << "no message";
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetClient() == nullptr; }, kWaitMs)) << "the session goes on";
        EXPECT_FALSE(app->IsSessionReady());
        // A probe that reached no server means no connection at all.
        ExpectShownOnce(IsProbe(row) ? French(WK_MSG_HTTP_CONNECT_FAILED) : ExpectedText(column, row.page));
        LogOnAgainAndCompare();
        return;
    }

    StartLoggedOn();
    const Outcome outcome = OutcomeOf(row, column);
    const size_t listReads = RequestCount("/getServerList.xml");
    const size_t ruleReads = RequestCount("/getAlarmSuspensionRules.xml");
    server->setFault(row.page, FaultOf(column));
    m_failsInTab = outcome == Outcome::InTab;
    // The rule-set rows expect their messages themselves, in turn with
    // their dialogs.
    if (row.outcome != Outcome::InTab)
        driver.ExpectBox(nullptr);
    // A failed change of a listed server opens its dialog again, to be
    // corrected or cancelled (which puts the record back).
    if (row.issue == &FaultMatrixTest::ChangeServer && outcome == Outcome::BackToTab)
        driver.Expect(Press(nullptr, "cancelButton"));
    (this->*row.issue)();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, kWaitMs)) << "no message";
    if (outcome == Outcome::SessionEnds) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetClient() == nullptr; }, kWaitMs)) << "the session goes on";
        ExpectShownOnce(ExpectedText(column, row.page));
        LogOnAgainAndCompare();
        return;
    }
    if (outcome == Outcome::InTab) {
        EXPECT_TRUE(m_tabText.contains(ExpectedText(column, row.page))) << m_tabText.toStdString();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    } else {
        ExpectShownOnce(ExpectedText(column, row.page));
    }
    // A change whose answer never came is not told as failed: it may have been made.
    const QString told = outcome == Outcome::InTab ? m_tabText : shown.value(0);
    EXPECT_EQ(told.contains(UnconfirmedOpening()), LeavesTheChangeOpen(column)) << told.toStdString();
    EXPECT_NE(app->GetClient(), nullptr) << "a failed change ended the session";
    if (outcome == Outcome::InTab && column != Column::Http500) {
        // No answer said that the change was not made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return RequestCount("/getAlarmSuspensionRules.xml") > ruleReads; }, kWaitMs))
            << "the rule set is not read again";
    }
    if (outcome == Outcome::Reloads) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return RequestCount("/getServerList.xml") > listReads; }, kWaitMs))
            << "no reload";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->IsBusy() && TabsIdle(); }, kWaitMs)) << "the tabs stay busy";
    DrainEvents();
    if (outcome != Outcome::BackToTab) {
        // Whether or not the AMS applied the change, the console shows what
        // it holds: a change whose answer was lost must not look undone.
        EXPECT_EQ(Console(), Amsim());
    }
    LogOnAgainAndCompare();
}

std::string CellName(const ::testing::TestParamInfo<std::tuple<int, Column>> &info)
{
    return std::string(FaultMatrixTest::Rows()[size_t(std::get<0>(info.param))].name) + "_" +
           ColumnName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrixTest,
                         ::testing::Combine(::testing::Range(0, int(FaultMatrixTest::Rows().size())),
                                            ::testing::ValuesIn(kColumns)),
                         CellName);

} // namespace
