// The model-based test: random steps across every tab, each through the
// entry point its button uses (add, change, rename, delete, enable/disable,
// an import of a small bundle, reloads), with one of amsim's faults
// injected at random on a page the step reads or writes (an answer later
// than the time-out, a connection dropped after a few bytes, HTTP 500, a
// body that is not well-formed). After every step, once the
// console is idle (or, when the session ended, logged on again), every tab
// is compared with amsim's database, read through amsim's own store; the
// first difference fails the test with the seed and the steps that led to
// it.
//
// TARNWICK_MODEL_SEED and TARNWICK_MODEL_STEPS choose another run, e.g.
//     TARNWICK_MODEL_SEED=7 TARNWICK_MODEL_STEPS=10000 gui_model_tests
#include "console_picture.h"
#include "gui_test_support.h"

#include "CAmsAlarmSuspensionRuleListCtrl.h"
#include "CAmsRequest.h"
#include "COrvImportPlanDlg.h"
#include "ExBundle.h"
#include "OrvExchange.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

namespace {

constexpr int kConsoleTimeoutMs = 1500;
constexpr int kBeyondTimeoutMs = kConsoleTimeoutMs + 700;
// Bound of a wait for the console to be idle; a console that stalls fails there.
constexpr int kIdleWaitMs = 60000;
constexpr uint32_t kDefaultSeed = 20261214;
constexpr int kDefaultSteps = 200;

enum class FaultKind { Delay, Drop, Http500, Malformed, Count };
const char *FaultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Delay: return "delay";
    case FaultKind::Drop: return "drop";
    case FaultKind::Http500: return "http500";
    case FaultKind::Malformed: return "malformed";
    case FaultKind::Count: break;
    }
    return "?";
}

AmsFault FaultOf(FaultKind kind)
{
    AmsFault fault;
    fault.times = 1;
    switch (kind) {
    case FaultKind::Delay: fault.delayMs = kBeyondTimeoutMs; break;
    case FaultKind::Drop: fault.dropAfterBytes = 40; break;
    case FaultKind::Http500: fault.httpStatus = 500; fault.wkStatus = 7; break;
    case FaultKind::Malformed: fault.malformedBody = true; break;
    case FaultKind::Count: break;
    }
    return fault;
}

int EnvInt(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The reads of a reload: a fault may hit them whatever the step, since a
// failed write is followed by one.
const std::vector<std::string> kRuleSetReads = {"/getIzoServerCameraList.xml", "/getHolidayLists.xml",
                                                "/getAlarmSuspensionSchedules.xml", "/getAlarmSuspensionRules.xml"};
const std::vector<std::string> kListReads = {"/getServerList.xml", "/userList.xml", "/getAlarmAckStates.xml",
                                             "/getDatabaseProperties.xml"};

struct Figures {
    int steps = 0;
    std::map<std::string, int> stepsByName;
    std::map<std::string, int> faultsSet;  // by kind
    std::map<std::string, int> faultsMet;  // by kind: the page was requested during the step
    std::map<std::string, int> faultsMetOn; // "read" or "write"
    int sessionsEnded = 0;
    int messagesShown = 0;
};

class ConsoleModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        CAmsRequest::SetReadTimeoutMs(kConsoleTimeoutMs);
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        AmsServerOptions options;
        options.keepAliveMs = 400;
        server = std::make_unique<AmsServer>(options);
        server->start();
        app = std::make_unique<COrvMainApp>();
        app->SetLogFolder(m_settingsDir.path().toStdString());
        m_answerer.setInterval(5);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] { Answer(); });
        m_answerer.start();
    }
    void TearDown() override
    {
        m_answerer.stop();
        app.reset();
        server->stop();
        CAmsRequest::SetReadTimeoutMs(CAmsRequest::kReadTimeoutMs);
    }

    // Runs steps from the seed; false (after a test failure) at the first difference.
    bool Run(uint32_t seed, int steps);

    std::unique_ptr<AmsServer> server;
    std::unique_ptr<COrvMainApp> app;
    Figures figures;

    using Step = void (ConsoleModel::*)();
    struct StepKind {
        const char *name;
        Step run;
        std::vector<std::string> pages; // pages a fault may hit, besides the reload's reads
        int weight;
    };
    static const std::vector<StepKind> &Steps();

    // ---- the steps ----
    void AddServer();
    void RenameServer();
    void AddState();
    void ChangeState();
    void AddUser();
    void ToggleUser();
    void SetDatabase();
    void ToggleRule();
    void DeleteRule();
    void DeleteSchedule();
    void DeleteList();
    void Import();
    void ReloadRules() { app->Issue(Orv::ReloadRules{}); }
    void ReloadAll() { app->ReloadAll(); }

    template <class Tab> Tab *TabOf(OrvTabKind kind) const { return console_picture::TabOf<Tab>(app->GetMainDlg(), kind); }
    int Pick(int count) { return count > 0 ? std::uniform_int_distribution<int>(0, count - 1)(m_rng) : -1; }
    std::string NewName(const char *what) { return std::string(what) + " " + std::to_string(++m_names); }
    void ShowTab(OrvTabKind kind) const
    {
        app->GetMainDlg()->TabControl()->setCurrentWidget(app->GetMainDlg()->Tab(kind));
    }
    // Presses a button of the tab; the confirmation it opens is answered
    // from inside (Answer runs from a timer).
    void Click(OrvTabKind kind, const char *name) const
    {
        auto *button = app->GetMainDlg()->Tab(kind)->findChild<QPushButton *>(QString::fromLatin1(name));
        if (button && button->isEnabled())
            button->click();
    }
    // Selects a random row of a names list; false when it has none.
    bool SelectAny(COrvTextList *list)
    {
        const int row = Pick(list->Count());
        if (row < 0)
            return false;
        list->clearSelection();
        list->SetSelected(row, true);
        return true;
    }
    bool SelectAnyRule()
    {
        ShowTab(ORV_TAB_RULES);
        DrainEvents();
        QAbstractItemView *list = TabOf<CAmsAlarmSuspensionRulesDlg>(ORV_TAB_RULES)->List();
        const int row = Pick(list->model()->rowCount());
        if (row < 0)
            return false;
        list->selectionModel()->clearSelection();
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return true;
    }

    // The answers a user gives: OK to every message, Yes to every
    // confirmation of the step's own, the import plan imported and closed.
    void Answer();
    bool TabsIdle() const;
    bool Idle() const;
    bool WaitIdleOrEnded();
    void LogOnAgain();

    std::mt19937 m_rng;
    int m_names = 0;
    QTimer m_answerer;
    QStringList m_shown;
    QPointer<COrvImportPlanDlg> m_importStarted;
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_files;
    QString m_bundle;
};

const std::vector<ConsoleModel::StepKind> &ConsoleModel::Steps()
{
    static const std::vector<StepKind> steps = {
        {"AddServer", &ConsoleModel::AddServer, {"/serverManager.xml"}, 4},
        {"RenameServer", &ConsoleModel::RenameServer, {"/serverManager.xml"}, 4},
        {"AddState", &ConsoleModel::AddState, {"/ackStateManager.xml"}, 3},
        {"ChangeState", &ConsoleModel::ChangeState, {"/ackStateManager.xml"}, 3},
        {"AddUser", &ConsoleModel::AddUser, {"/userManager.xml"}, 3},
        {"ToggleUser", &ConsoleModel::ToggleUser, {"/userManager.xml"}, 3},
        {"SetDatabase", &ConsoleModel::SetDatabase, {"/setDatabaseProperties.xml"}, 2},
        {"ToggleRule", &ConsoleModel::ToggleRule, {"/changeAlarmSuspensionRule.xml"}, 5},
        {"DeleteRule", &ConsoleModel::DeleteRule, {"/deleteAlarmSuspensionRule.xml"}, 2},
        {"DeleteSchedule", &ConsoleModel::DeleteSchedule, {"/deleteAlarmSuspensionSchedule.xml"}, 2},
        {"DeleteList", &ConsoleModel::DeleteList, {"/deleteHolidayList.xml"}, 2},
        {"Import", &ConsoleModel::Import,
         {"/createHolidayList.xml", "/changeHolidayList.xml", "/createAlarmSuspensionSchedule.xml",
          "/changeAlarmSuspensionSchedule.xml", "/createAlarmSuspensionRule.xml", "/changeAlarmSuspensionRule.xml"},
         3},
        {"ReloadRules", &ConsoleModel::ReloadRules, {}, 2},
        {"ReloadAll", &ConsoleModel::ReloadAll, {}, 2},
    };
    return steps;
}

// ---- the steps --------------------------------------------------------------------------------------

void ConsoleModel::AddServer()
{
    auto *tab = TabOf<CIzoServersDlg>(ORV_TAB_SERVERS);
    CIzoServerParams s;
    s.name = NewName("Quai modèle");
    s.hostname = "izo-modele-" + std::to_string(m_names) + ".demo.lan";
    s.port = 18081;
    s.username = "modele";
    s.password = "secret-modele";
    app->Issue(Orv::AddIzoServer{tab->AppendNewItem(s)});
}

void ConsoleModel::RenameServer()
{
    auto *tab = TabOf<CIzoServersDlg>(ORV_TAB_SERVERS);
    std::vector<CIzoServerParams> items = tab->Items();
    std::erase_if(items, [](const CIzoServerParams &s) { return s.deleted || s.id <= 0; });
    const int i = Pick(int(items.size()));
    if (i < 0)
        return;
    CIzoServerParams changed = items[size_t(i)];
    changed.name = NewName("Serveur renommé");
    *tab->Item(changed.id) = changed;
    app->Issue(Orv::ChangeIzoServer{changed});
}

void ConsoleModel::AddState()
{
    auto *tab = TabOf<CAlarmStatesDlg>(ORV_TAB_ACK_STATES);
    app->Issue(Orv::AddAlarmState{tab->AppendNewItem(CAlarmStateParams{0, NewName("État modèle"), true})});
}

void ConsoleModel::ChangeState()
{
    auto *tab = TabOf<CAlarmStatesDlg>(ORV_TAB_ACK_STATES);
    std::vector<CAlarmStateParams> items = tab->Items();
    std::erase_if(items, [](const CAlarmStateParams &s) { return s.id <= 0; });
    const int i = Pick(int(items.size()));
    if (i < 0)
        return;
    CAlarmStateParams changed = items[size_t(i)];
    if (Pick(2) == 0)
        changed.name = NewName("État renommé");
    else
        changed.enabled = !changed.enabled;
    *tab->Item(changed.id) = changed;
    app->Issue(Orv::ChangeAlarmState{changed});
}

void ConsoleModel::AddUser()
{
    auto *tab = TabOf<COrvUsersDlg>(ORV_TAB_USERS);
    COrvUserParams u;
    u.username = "modele" + std::to_string(++m_names);
    u.password = "Modele-2026";
    u.liveView = true;
    app->Issue(Orv::AddUser{tab->AppendNewItem(u)});
}

void ConsoleModel::ToggleUser()
{
    // Not the account of the session: its change moves the credentials.
    auto *tab = TabOf<COrvUsersDlg>(ORV_TAB_USERS);
    std::vector<COrvUserParams> items = tab->Items();
    std::erase_if(items, [](const COrvUserParams &u) { return u.username == "admin" || u.id <= 0; });
    const int i = Pick(int(items.size()));
    if (i < 0)
        return;
    COrvUserParams changed = items[size_t(i)];
    changed.enabled = !changed.enabled;
    changed.password.clear();
    *tab->Item(changed.id) = changed;
    app->Issue(Orv::ChangeUser{changed});
}

void ConsoleModel::SetDatabase()
{
    app->Issue(Orv::SetDatabaseProperties{{1000 + Pick(5000), 1 + Pick(300), Pick(24)}});
}

void ConsoleModel::ToggleRule()
{
    if (SelectAnyRule())
        Click(ORV_TAB_RULES, "enableButton");
}

void ConsoleModel::DeleteRule()
{
    if (SelectAnyRule())
        Click(ORV_TAB_RULES, "deleteButton");
}

void ConsoleModel::DeleteSchedule()
{
    ShowTab(ORV_TAB_SCHEDULES);
    if (SelectAny(TabOf<COrvSchedulesDlg>(ORV_TAB_SCHEDULES)->NameList()))
        Click(ORV_TAB_SCHEDULES, "deleteButton");
}

void ConsoleModel::DeleteList()
{
    ShowTab(ORV_TAB_HOLIDAYS);
    if (SelectAny(TabOf<COrvHolidaysExceptionsDlg>(ORV_TAB_HOLIDAYS)->NameList()))
        Click(ORV_TAB_HOLIDAYS, "deleteButton");
}

// The lists, schedules and rules exported at the start: what the deletes
// took goes back, and what was changed meanwhile is changed back.
void ConsoleModel::Import()
{
    const OrvConnectionSettings settings = app->Settings();
    OrvImportSiteFrom(app->GetMainDlg(), OrvExchangeSourceOf(*app), m_bundle,
                      [settings] { return OrvSessionSender(settings); });
}

// ---- answering, waiting, comparing ---------------------------------------------------------------

void ConsoleModel::Answer()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto *plan = qobject_cast<COrvImportPlanDlg *>(modal)) {
        // Import once; close when it is over, when there is nothing to
        // import, or when the import could not start (its button is
        // enabled again once the reason has been answered).
        auto *import = plan->findChild<QPushButton *>(QStringLiteral("importButton"));
        auto *close = plan->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        if (m_importStarted != plan && import->isEnabled()) {
            m_importStarted = plan;
            import->click();
        } else if (plan->Report() || import->isEnabled() || m_importStarted != plan) {
            close->click();
        }
        return;
    }
    auto *label = modal->findChild<QLabel *>(QStringLiteral("message"));
    m_shown << (label ? label->text() : ModalDriver::TextOf(modal));
    ++figures.messagesShown;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        QAbstractButton *button = box->button(QMessageBox::Ok);
        (button ? button : box->buttons().value(0))->click();
        return;
    }
    for (const char *name : {"yesButton", "okButton"})
        if (auto *button = modal->findChild<QPushButton *>(QString::fromLatin1(name))) {
            button->click();
            return;
        }
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
}

bool ConsoleModel::TabsIdle() const
{
    for (int kind = 0; kind < ORV_TAB_COUNT; ++kind)
        if (app->GetMainDlg()->Tab(OrvTabKind(kind))->IsBusy())
            return false;
    return !TabOf<CAmsAlarmSuspensionRulesDlg>(ORV_TAB_RULES)->IsRunning() &&
           !TabOf<COrvSchedulesDlg>(ORV_TAB_SCHEDULES)->IsDeleting() &&
           !TabOf<COrvHolidaysExceptionsDlg>(ORV_TAB_HOLIDAYS)->IsDeleting();
}

bool ConsoleModel::Idle() const
{
    return app->GetClient() && app->IsSessionReady() && !app->IsLoading() && !app->IsBusy() && TabsIdle() &&
           !QApplication::activeModalWidget();
}

bool ConsoleModel::WaitIdleOrEnded()
{
    // Twice in a row, with the events in between delivered: a failure shown
    // may be followed at once by the reload it asks for.
    for (int i = 0; i < 2; ++i) {
        if (!QTest::qWaitFor([&] { return Idle() || (!app->GetClient() && !QApplication::activeModalWidget()); },
                             kIdleWaitMs))
            return false;
        DrainEvents();
    }
    return Idle() || !app->GetClient();
}

void ConsoleModel::LogOnAgain()
{
    ++figures.sessionsEnded;
    server->clearFaults();
    app->Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, kIdleWaitMs)) << "no session after the faults were lifted";
}

bool ConsoleModel::Run(uint32_t seed, int steps)
{
    m_rng.seed(seed);
    std::vector<std::string> log;
    auto failWith = [&](const std::string &what) {
        std::ostringstream out;
        out << what << "\nseed " << seed << " (TARNWICK_MODEL_SEED=" << seed << " TARNWICK_MODEL_STEPS="
            << log.size() << " reproduces it); steps:\n";
        for (const std::string &line : log)
            out << "  " << line << "\n";
        out << "messages shown:\n";
        for (const QString &text : m_shown)
            out << "  " << text.toStdString() << "\n";
        ADD_FAILURE() << out.str();
        return false;
    };
    int totalWeight = 0;
    for (const StepKind &kind : Steps())
        totalWeight += kind.weight;
    for (int n = 1; n <= steps; ++n) {
        int roll = Pick(totalWeight);
        const StepKind *kind = &Steps().front();
        for (const StepKind &k : Steps()) {
            if (roll < k.weight) {
                kind = &k;
                break;
            }
            roll -= k.weight;
        }
        std::string line = std::to_string(n) + " " + kind->name;
        // A fault on one page of those the step may touch, one step in three.
        std::string faultPage;
        FaultKind fault = FaultKind::Count;
        if (Pick(3) == 0) {
            std::vector<std::string> pages = kind->pages;
            pages.insert(pages.end(), kRuleSetReads.begin(), kRuleSetReads.end());
            pages.insert(pages.end(), kListReads.begin(), kListReads.end());
            faultPage = pages[size_t(Pick(int(pages.size())))];
            fault = FaultKind(Pick(int(FaultKind::Count)));
            server->setFault(faultPage, FaultOf(fault));
            ++figures.faultsSet[FaultName(fault)];
            line += std::string(" with ") + FaultName(fault) + " on " + faultPage;
        }
        const size_t before = faultPage.empty() ? 0 : server->requests().size();
        m_shown.clear();
        log.push_back(line);
        ++figures.steps;
        ++figures.stepsByName[kind->name];
        (this->*kind->run)();
        if (!WaitIdleOrEnded())
            return failWith("the console stays busy after step " + line);
        if (!faultPage.empty()) {
            const std::vector<AmsLoggedRequest> requests = server->requests();
            for (size_t i = before; i < requests.size(); ++i)
                if (requests[i].path == faultPage) {
                    ++figures.faultsMet[FaultName(fault)];
                    ++figures.faultsMetOn[faultPage.rfind("/get", 0) == 0 || faultPage == "/userList.xml" ? "read"
                                                                                                           : "write"];
                    break;
                }
            server->clearFaults();
        }
        if (!m_shown.isEmpty())
            log.back() += " [" + m_shown.join(" | ").left(300).toStdString() + "]";
        if (!app->GetClient()) {
            log.back() += " (session ended, logged on again)";
            LogOnAgain();
            if (::testing::Test::HasFatalFailure())
                return failWith("no new session");
        }
        const ConsolePicture console = ConsoleTabsPicture(*app, true);
        const ConsolePicture amsim = AmsimPicture(*server, true);
        if (!(console == amsim))
            return failWith("after step " + line + " the console shows:\n" + console.Describe() +
                            "while amsim holds:\n" + amsim.Describe());
    }
    return true;
}

// One run: the seed of the environment, or the default one.
TEST_F(ConsoleModel, EveryTabShowsWhatTheAmsHoldsAfterEveryStep)
{
    const uint32_t seed = uint32_t(EnvInt("TARNWICK_MODEL_SEED", int(kDefaultSeed)));
    const int steps = EnvInt("TARNWICK_MODEL_STEPS", kDefaultSteps);
    app->SetNoLogonDialog(true);
    const std::string port = std::to_string(server->port());
    const char *argv[] = {"Tarnwick", "-server", "127.0.0.1", "-port", port.c_str(), "-user", "admin", "-password",
                          "admin123"};
    ASSERT_TRUE(app->InitInstance(int(std::size(argv)), argv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Idle(); }, kIdleWaitMs));
    ASSERT_TRUE(m_files.isValid());
    m_bundle = m_files.filePath(QStringLiteral("model.json"));
    ASSERT_TRUE(OrvExportSiteTo(app->GetMainDlg(), OrvExchangeSourceOf(*app), kExDefaultParts, m_bundle));
    const bool passed = Run(seed, steps);
    std::ostringstream out;
    out << "model run: seed " << seed << ", " << figures.steps << " steps, " << figures.sessionsEnded
        << " sessions ended and logged on again, " << figures.messagesShown << " messages answered\n  faults set:";
    for (const auto &[kind, n] : figures.faultsSet)
        out << " " << kind << "=" << n;
    out << "\n  faults met:";
    for (const auto &[kind, n] : figures.faultsMet)
        out << " " << kind << "=" << n;
    for (const auto &[on, n] : figures.faultsMetOn)
        out << " " << on << "=" << n;
    out << "\n  steps:";
    for (const auto &[name, n] : figures.stepsByName)
        out << " " << name << "=" << n;
    std::cout << out.str() << (passed ? "\n  no difference\n" : "\n  a difference (above)\n");
}

} // namespace
