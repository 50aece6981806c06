#include "COrvMainApp.h"

#include "COrvMainDlg.h"
#include "COrvMessageDlgs.h"
#include "CRemoteLogin.h"
#include "CConfigCommandLineInfo.h"
#include "CWK_StatusMsg.h"
#include "CHolidayExceptionList.h"
#include "CWKSchedule.h"
#include "OrvGuiText.h"
#include "OrvQtSettingsStore.h"
#include "wk_error_logger.h"
#include "wk_gui.h"
#include "wk_log.h"
#include "wk_version.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <exception>

// The image resources live in the static library, whose registration the
// linker would otherwise drop.
static void InitResources() { Q_INIT_RESOURCE(tarnwick); }

COrvMainApp::COrvMainApp()
{
    InitResources();
    Touch();
}

COrvMainApp::~COrvMainApp()
{
    ExitInstance();
    // The client's destructor logs off and waits for its workers.
    m_client.reset();
    wk_log_message(WK_LOG_INFO, "Application stopped");
    CloseLog();
}

// ---- start and end ------------------------------------------------------------------------

bool COrvMainApp::InitInstance(int argc, const char *const *argv)
{
    wk_gui_set_lang(WK_LANG_FR_FR);
    m_settings = OrvLoadConnectionSettings(argc, argv);
    OpenLog();
    wk_log_message(WK_LOG_INFO, "Application started, Build number: %s", WK_BUILD_TEXT);

    // QApplication has already set the C library's locale from the
    // environment, which is what the console's formatting expects.
    auto *dialog = new COrvMainDlg(*this, m_tabFactory);
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_mainDlg = dialog;
        m_guiAlive = true;
    }
    dialog->Initialise();
    dialog->show();
    emit windowShown();
    QTimer::singleShot(0, this, [this] {
        if (m_mainDlg)
            AutoConnect();
    });
    return true;
}

void COrvMainApp::ExitInstance()
{
    if (m_exited)
        return;
    m_exited = true;
    // A window closed by the user has already logged off; any other way out
    // (a signal, the end of the event loop) logs off here.
    if (m_client && m_mainDlg)
        Disconnect();
    COrvMainDlg *dialog;
    {
        // Workers post under this lock: once it is released none of them
        // reaches the window any more.
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_guiAlive = false;
        dialog = m_mainDlg;
        m_mainDlg = nullptr;
    }
    delete dialog; // pending events for it are freed with it
}

void COrvMainApp::OpenLog()
{
    auto hook = std::make_unique<WkLogHook>();
    if (wk_error_logger_init(hook.get(), "Tarnwick") != 0) {
        // Start-up goes on without a log file.
        return;
    }
    m_logHook = hook.release();
    wk_log_set_hook(m_logHook);
}

void COrvMainApp::CloseLog()
{
    if (!m_logHook)
        return;
    wk_error_logger_free(&m_logHook->userData);
    delete m_logHook;
    m_logHook = nullptr;
}

void COrvMainApp::SetLimits(const Limits &limits)
{
    m_limits = limits;
    if (m_mainDlg)
        m_mainDlg->WatchTimer().setInterval(limits.watchPeriodMs);
}

// ---- posting ---------------------------------------------------------------------------------

void COrvMainApp::Post(int messageId, intptr_t argument, std::unique_ptr<COrvPayload> payload)
{
    std::lock_guard<std::mutex> lock(m_postMutex);
    if (!m_guiAlive || !m_mainDlg)
        return;
    QCoreApplication::postEvent(m_mainDlg, new COrvEvent(messageId, argument, std::move(payload), SessionSerial()));
}

void COrvMainApp::PostText(int messageId, const std::string &text)
{
    Post(messageId, 0, OrvPayload(text));
}

void COrvMainApp::Status(int messageId)
{
    SetStatus(0, messageId ? wk_gui_format(messageId) : std::string(), false);
}

void COrvMainApp::SetStatus(int pane, const std::string &text, bool direct)
{
    if (direct && m_mainDlg && QThread::currentThread() == thread()) {
        m_mainDlg->SetStatusTextDirect(pane, Utf8ToCString(text));
        return;
    }
    Post(ORV_MSG_STATUS_TEXT, pane, OrvPayload(text));
}

void COrvMainApp::ShowMessage(const std::string &text) { PostText(ORV_CMD_SHOW_TEXT, text); }

bool COrvMainApp::TabExists(int kind) const { return (m_tabMask.load() >> kind) & 1u; }

int64_t COrvMainApp::NowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void COrvMainApp::Touch() { m_lastActivityMs = NowMs(); }

void COrvMainApp::SetBusy(bool busy)
{
    if (m_mainDlg)
        m_mainDlg->SetBusy(busy);
}

template <class F> void COrvMainApp::Request(F &&operation)
{
    try {
        operation();
    } catch (const std::exception &e) {
        // Nothing was sent: say why and give the tabs back.
        wk_log_message(WK_LOG_WARNING, "Request not sent: %s", e.what());
        OrvMessageBox(m_mainDlg, Utf8ToCString(e.what()), QMessageBox::Warning);
        Status(0);
        SetBusy(false);
    }
}

// A change request of a tab: the tabs stay busy until its answer arrives.
template <class F> void COrvMainApp::BusyRequest(int statusId, F &&operation)
{
    if (!m_client)
        return;
    Touch();
    Status(statusId);
    SetBusy(true);
    Request(std::forward<F>(operation));
}

// ---- session -----------------------------------------------------------------------------------

void COrvMainApp::ConnectCommand()
{
    OrvQtSettingsStore store;
    OrvSettings settings(store);
    settings.ReadRememberedHosts(m_rememberedHosts);
    settings.ReadUserName(m_settings.userName);

    CRemoteLogin dialog(m_rememberedHosts, m_settings.userName, m_mainDlg);
    QTimer::singleShot(0, &dialog, [this, &dialog] { emit logonDialogShown(&dialog); });
    if (dialog.exec() != QDialog::Accepted || !m_mainDlg)
        return;
    SetBusy(true);
    std::string hostText = dialog.HostText();
    OrvSplitHostText(hostText, m_settings.defaultPort, m_settings.host, m_settings.port);
    m_settings.userName = dialog.UserName();
    m_settings.password = dialog.Password();
    settings.RememberHost(m_rememberedHosts, hostText);
    settings.WriteUserName(m_settings.userName);
    Connect();
}

void COrvMainApp::AutoConnect()
{
    if (m_settings.ConnectsAtStart()) {
        SetBusy(true);
        Connect();
    } else if (!m_noLogonDialog) {
        ConnectCommand();
    }
}

void COrvMainApp::Connect()
{
    Disconnect();
    SetStatus(0, wk_gui_format(WK_MSG_CONNECTING_TO, {wk_arg_string("hostName", m_settings.host.c_str())}), true);
    Touch();
    try {
        m_client = std::make_unique<COrvAmsClient>(m_settings.host, m_settings.port, m_settings.userName,
                                                   m_settings.password, this, m_ruleSet);
    } catch (const std::exception &e) {
        // A host or port the HTTP client refuses: nothing was started.
        SetStatus(0, std::string(), true);
        OrvMessageBox(m_mainDlg, Utf8ToCString(e.what()), QMessageBox::Warning);
    }
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_serverQueue.clear();
}

void COrvMainApp::Disconnect()
{
    // A prompt about the session that ends has nothing left to renew.
    if (m_prompt) {
        m_promptShown = false;
        m_prompt->done(QMessageBox::No);
    }
    m_sessionReady = false;
    SetBusy(true);
    if (m_mainDlg) {
        m_mainDlg->ClearLists();
        m_mainDlg->CloseEditDialogs();
    }
    if (m_client) {
        SetStatus(1, wk_gui_format(WK_MSG_DISCONNECTING), true);
        m_client.reset();
        SetStatus(1, wk_gui_format(WK_MSG_NOT_CONNECTED), true);
    }
    // Whatever the old session still had on its way to the window is stale.
    ++m_sessionSerial;
    SetStatus(0, std::string(), true);
}

void COrvMainApp::CheckInactivity()
{
    if (!m_client || !m_sessionReady)
        return;
    int64_t now = NowMs();
    if (!m_promptShown && now - m_lastActivityMs.load() > m_limits.inactivityMs) {
        m_promptStartMs = now;
        m_promptShown = true;
        // The prompt runs from its own queued call, not inside the watch
        // timer's handler: a timer does not fire again while its handler
        // runs, and the watch must keep running to enforce the answer limit.
        QMetaObject::invokeMethod(this, &COrvMainApp::RunInactivityPrompt, Qt::QueuedConnection);
        return;
    }
    if (m_promptShown && now - m_promptStartMs > m_limits.promptMs) {
        m_promptShown = false;
        if (m_prompt)
            m_prompt->done(QMessageBox::No);
        Disconnect();
        Post(ORV_CMD_SESSION_EXPIRED);
    }
}

void COrvMainApp::RunInactivityPrompt()
{
    if (!m_promptShown)
        return;
    // Owned by no window, above everything: the user may be elsewhere.
    QMessageBox prompt(QMessageBox::Warning, OrvMessage(WK_MSG_TIMEOUT_CAPTION),
                       OrvMessage(WK_MSG_SESSION_EXPIRE_WARNING), QMessageBox::Yes | QMessageBox::No);
    prompt.setObjectName(QStringLiteral("inactivityPrompt"));
    prompt.setWindowModality(Qt::ApplicationModal);
    prompt.setWindowFlag(Qt::WindowStaysOnTopHint);
    prompt.setEscapeButton(QMessageBox::No);
    m_prompt = &prompt;
    int answer = prompt.exec(); // the watch keeps running meanwhile
    m_prompt = nullptr;
    m_promptShown = false;
    if (!m_client || !m_sessionReady)
        return;
    if (answer == QMessageBox::Yes) {
        Touch();
        Request([this] { m_client->RenewSession(); });
    } else {
        Disconnect();
    }
}

void COrvMainApp::HandleSessionExpired()
{
    OrvMessageBox(m_mainDlg, OrvMessage(WK_MSG_SESSION_EXPIRED), QMessageBox::Information);
}

void COrvMainApp::HandleLoadComplete()
{
    if (!m_client)
        return;
    m_sessionReady = true;
    m_reloadPending = false;
    SetBusy(false);
    Touch();
    emit sessionReady();
}

void COrvMainApp::HandleReload()
{
    if (m_reloadPending)
        Disconnect();
    if (!m_client)
        return;
    Status(0);
    m_reloadPending = true;
    SetBusy(true);
    if (m_mainDlg)
        m_mainDlg->ClearLists();
    Request([this] { m_client->GetIzoServers(); });
}

// ---- request operations ----------------------------------------------------------------------

void COrvMainApp::AddIzoServer(const CIzoServerParams &server)
{
    BusyRequest(WK_MSG_VERIFYING_SERVER, [&] { m_client->AddIzoServer(server); });
}

void COrvMainApp::ChangeIzoServer(const CIzoServerParams &server)
{
    BusyRequest(WK_MSG_VERIFYING_SERVER, [&] { m_client->ChangeIzoServer(server); });
}

void COrvMainApp::QueueIzoServerDelete(int serverId)
{
    if (!m_client)
        return;
    if (serverId != -1) {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_serverQueue.push_back(serverId);
        return;
    }
    StartServerQueue(QueueKind::Delete);
}

void COrvMainApp::QueueIzoServerRestore(int serverId)
{
    if (!m_client)
        return;
    if (serverId != -1) {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_serverQueue.push_back(serverId);
        return;
    }
    StartServerQueue(QueueKind::Restore);
}

void COrvMainApp::StartServerQueue(QueueKind kind)
{
    int first;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_serverQueue.empty())
            return;
        first = m_serverQueue.front();
        m_serverQueue.pop_front();
        m_queueKind = kind;
    }
    Touch();
    Status(kind == QueueKind::Delete ? WK_MSG_DELETING_SERVER : WK_MSG_RESTORING_SERVER);
    SetBusy(true);
    if (kind == QueueKind::Delete)
        Request([&] { m_client->DeleteIzoServer(first); });
    else
        Request([&] { m_client->RestoreIzoServer(first); });
}

// The next server of the queue after an answer; the end of the queue gives
// the final text and the tabs back.
void COrvMainApp::HandleServerDeleted()
{
    int next = 0;
    bool more = false;
    QueueKind kind;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        kind = m_queueKind;
        if (!m_serverQueue.empty()) {
            next = m_serverQueue.front();
            m_serverQueue.pop_front();
            more = true;
        }
    }
    if (more && m_client) {
        if (kind == QueueKind::Delete)
            Request([&] { m_client->DeleteIzoServer(next); });
        else
            Request([&] { m_client->RestoreIzoServer(next); });
        return;
    }
    Status(kind == QueueKind::Delete ? WK_MSG_SERVER_DELETED : WK_MSG_SERVER_RESTORED);
    SetBusy(false);
}

void COrvMainApp::HandleServerRestored(int serverId, bool rulesNameServer)
{
    if (rulesNameServer && m_mainDlg) {
        std::string name = m_mainDlg->GetIzoServerName(serverId);
        ShowMessage(wk_gui_format(WK_MSG_RULES_APPLY_TO_SERVER, {wk_arg_string("serverName", name.c_str())}));
    }
    HandleServerDeleted();
}

void COrvMainApp::HandleServerError(const COrvServerError &error)
{
    OrvMessageBox(m_mainDlg, Utf8ToCString(error.text), QMessageBox::Warning);
    if (!m_client || !m_sessionReady)
        return;
    if (error.code == 3) {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_serverQueue.clear();
    }
    Status(error.code == 3 ? 0 : WK_MSG_CORRECT_SERVER_PARAMS);
    SetBusy(false);
    if (m_mainDlg && m_mainDlg->Tab(ORV_TAB_SERVERS))
        m_mainDlg->Tab(ORV_TAB_SERVERS)->IzoServerFailed(error.serverId, error.code);
}

void COrvMainApp::AddUser(const COrvUserParams &user)
{
    BusyRequest(WK_MSG_ADDING_USER, [&] { m_client->AddUser(user); });
}

void COrvMainApp::ChangeUser(const COrvUserParams &user)
{
    BusyRequest(WK_MSG_CHANGING_USER, [&] { m_client->ChangeUser(user); });
}

void COrvMainApp::AddAlarmState(const CAlarmStateParams &state)
{
    BusyRequest(WK_MSG_ADDING_ACK_STATE, [&] { m_client->AddAlarmState(state); });
}

void COrvMainApp::ChangeAlarmState(const CAlarmStateParams &state)
{
    BusyRequest(WK_MSG_CHANGING_ACK_STATE, [&] { m_client->ChangeAlarmState(state); });
}

void COrvMainApp::SetDatabaseProperties(int freeSpaceMB, int keepDays, int maintenanceHour)
{
    if (!m_client)
        return;
    Status(WK_MSG_SETTING_DB_PROPERTIES);
    SetBusy(true);
    Request([&] { m_client->SetDatabaseProperties(freeSpaceMB, keepDays, maintenanceHour); });
}

template <class F> void COrvMainApp::RuleSetRequest(int statusId, F &&operation)
{
    if (!m_client)
        return;
    Touch();
    Status(statusId);
    Request(std::forward<F>(operation));
}

void COrvMainApp::CreateHolidayList(const CHolidayExceptionList &list)
{
    RuleSetRequest(WK_MSG_ADDING_LIST, [&] { m_client->CreateHolidayList(list); });
}

void COrvMainApp::ChangeHolidayList(const CHolidayExceptionList &list, const CHolidayExceptionList &oldList)
{
    RuleSetRequest(WK_MSG_CHANGING_LIST, [&] { m_client->ChangeHolidayList(list, oldList); });
}

void COrvMainApp::DeleteHolidayList(const CHolidayExceptionList &list)
{
    RuleSetRequest(WK_MSG_DELETING_LIST, [&] { m_client->DeleteHolidayList(list); });
}

void COrvMainApp::CreateSchedule(const CWKSchedule &schedule)
{
    RuleSetRequest(WK_MSG_ADDING_SCHEDULE, [&] { m_client->CreateSchedule(schedule); });
}

void COrvMainApp::ChangeSchedule(const CWKSchedule &schedule)
{
    RuleSetRequest(WK_MSG_CHANGING_SCHEDULE, [&] { m_client->ChangeSchedule(schedule); });
}

void COrvMainApp::DeleteSchedule(const CWKSchedule &schedule)
{
    RuleSetRequest(WK_MSG_DELETING_SCHEDULE, [&] { m_client->DeleteSchedule(schedule); });
}

void COrvMainApp::CreateRule(const CAlarmSuspensionRule &rule)
{
    RuleSetRequest(WK_MSG_ADDING_RULE, [&] { m_client->CreateAlarmSuspensionRule(rule); });
}

void COrvMainApp::ChangeRule(const CAlarmSuspensionRule &rule)
{
    RuleSetRequest(WK_MSG_CHANGING_RULE, [&] { m_client->ChangeAlarmSuspensionRule(rule); });
}

void COrvMainApp::DeleteRule(const CAlarmSuspensionRule &rule)
{
    RuleSetRequest(WK_MSG_DELETING_RULE, [&] { m_client->DeleteAlarmSuspensionRule(rule); });
}

void COrvMainApp::ReloadRules()
{
    if (!m_client)
        return;
    Touch();
    SetBusy(true);
    if (m_mainDlg)
        m_mainDlg->SendRuleReloadStarting(true);
    Status(WK_MSG_GETTING_RULE_SET);
    Request([this] { m_client->StartRuleSetLoad(); });
}

bool COrvMainApp::IsSuspensionSupported() const { return m_client && m_client->IsSuspensionSupported(); }

// ---- completions (workers) --------------------------------------------------------------------

void COrvMainApp::OnIzoServersLoaded(std::vector<CIzoServerParams> servers)
{
    Post(ORV_MSG_SERVERS_LOADED, 0, OrvPayload(std::move(servers)));
}

void COrvMainApp::OnUsersLoaded(std::vector<COrvUserParams> users, const std::string &loggedOnUserName)
{
    Post(ORV_MSG_USERS_LOADED, 0, OrvPayload(std::make_pair(std::move(users), loggedOnUserName)));
}

void COrvMainApp::OnAlarmStatesLoaded(std::vector<CAlarmStateParams> states)
{
    Post(ORV_MSG_STATES_LOADED, 0, OrvPayload(std::move(states)));
}

void COrvMainApp::OnDatabasePropertiesLoaded(int freeSpaceMB, int keepDays, int maintenanceHour)
{
    Post(ORV_MSG_DBPROP_LOADED, 0, OrvPayload(COrvDatabaseProperties{freeSpaceMB, keepDays, maintenanceHour}));
}

void COrvMainApp::OnLoadComplete() { Post(ORV_MSG_LOAD_COMPLETE); }

void COrvMainApp::OnIzoServerAdded(int tempId, int newId)
{
    Status(WK_MSG_SERVER_ADDED);
    Post(ORV_MSG_SERVER_ADDED, 0, OrvPayload(COrvIdPair{tempId, newId}));
}

void COrvMainApp::OnIzoServerChanged()
{
    Status(WK_MSG_SERVER_CHANGED);
    Post(ORV_MSG_DONE);
}

void COrvMainApp::OnIzoServerError(const std::string &text, int serverId, int code)
{
    Post(ORV_MSG_SERVER_ERROR, 0, OrvPayload(COrvServerError{text, serverId, code}));
}

void COrvMainApp::OnIzoServerDeleted() { Post(ORV_MSG_SERVER_DELETED); }

void COrvMainApp::OnIzoServerRestored(int serverId)
{
    // Answer handlers may take the rule set's lock (after the client's).
    bool named = false;
    {
        CWkMutexLock lock(m_ruleSet.GetLock());
        std::vector<CAlarmSuspensionRule *> rules;
        m_ruleSet.CollectRules(rules);
        for (const CAlarmSuspensionRule *rule : rules)
            named = named || rule->ReferencesServer(serverId);
    }
    Post(ORV_MSG_SERVER_RESTORED, serverId, OrvPayload(named));
}

void COrvMainApp::OnUserAdded(int tempId, int newId)
{
    Status(WK_MSG_USER_ADDED);
    Post(ORV_MSG_USER_ADDED, 0, OrvPayload(COrvIdPair{tempId, newId}));
}

void COrvMainApp::OnUserChanged()
{
    Status(WK_MSG_USER_CHANGED);
    Post(ORV_MSG_DONE);
}

void COrvMainApp::OnAlarmStateAdded(int tempId, int newId)
{
    Status(WK_MSG_ACK_STATE_ADDED);
    Post(ORV_MSG_STATE_ADDED, 0, OrvPayload(COrvIdPair{tempId, newId}));
}

void COrvMainApp::OnAlarmStateChanged()
{
    Status(WK_MSG_ACK_STATE_CHANGED);
    Post(ORV_MSG_DONE);
}

void COrvMainApp::OnDatabasePropertiesSet()
{
    Status(WK_MSG_DB_PROPERTIES_SET);
    Post(ORV_MSG_DONE);
}

void COrvMainApp::OnHolidayListCreated(int newId)
{
    Status(WK_MSG_LIST_ADDED);
    Post(ORV_MSG_LIST_SAVED, newId);
}

void COrvMainApp::OnHolidayListChanged(const std::string &failureText)
{
    Status(WK_MSG_LIST_CHANGED);
    Post(ORV_MSG_LIST_SAVED, 0, failureText.empty() ? nullptr : OrvPayload(failureText));
}

void COrvMainApp::OnHolidayListDeleted()
{
    Status(WK_MSG_LIST_DELETED);
    if (TabExists(ORV_TAB_HOLIDAYS))
        Post(ORV_MSG_LIST_DELETED);
}

void COrvMainApp::OnScheduleCreated(int newId)
{
    Status(WK_MSG_SCHEDULE_ADDED);
    if (TabExists(ORV_TAB_SCHEDULES))
        Post(ORV_MSG_SCHEDULE_SAVED, newId);
}

void COrvMainApp::OnScheduleChanged()
{
    Status(WK_MSG_SCHEDULE_CHANGED);
    if (TabExists(ORV_TAB_SCHEDULES))
        Post(ORV_MSG_SCHEDULE_SAVED, 0);
}

void COrvMainApp::OnScheduleDeleted()
{
    Status(WK_MSG_SCHEDULE_DELETED);
    if (TabExists(ORV_TAB_SCHEDULES))
        Post(ORV_MSG_SCHEDULE_DELETED);
}

void COrvMainApp::OnRuleCreated(int newId, std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule)
{
    Status(WK_MSG_RULE_ADDED);
    Post(ORV_MSG_RULE_SAVED, newId, correctedRule ? OrvPayload(std::move(correctedRule)) : nullptr);
}

void COrvMainApp::OnRuleChanged(std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule)
{
    Status(WK_MSG_RULE_CHANGED);
    Post(ORV_MSG_RULE_SAVED, 0, correctedRule ? OrvPayload(std::move(correctedRule)) : nullptr);
}

void COrvMainApp::OnRuleDeleted()
{
    Status(WK_MSG_RULE_DELETED);
    if (TabExists(ORV_TAB_RULES))
        Post(ORV_MSG_RULE_DELETED);
}

void COrvMainApp::OnHolidayListFailed(const std::string &text, bool isDelete)
{
    Status(0);
    if (TabExists(ORV_TAB_HOLIDAYS))
        PostText(isDelete ? ORV_MSG_LIST_DELETE_FAILED : ORV_MSG_LIST_FAILED, text);
}

void COrvMainApp::OnScheduleFailed(const std::string &text, bool isDelete)
{
    Status(0);
    if (TabExists(ORV_TAB_SCHEDULES))
        PostText(isDelete ? ORV_MSG_SCHEDULE_DELETE_FAILED : ORV_MSG_SCHEDULE_FAILED, text);
}

void COrvMainApp::OnRuleFailed(const std::string &text, bool isDelete)
{
    Status(0);
    if (TabExists(ORV_TAB_RULES))
        PostText(isDelete ? ORV_MSG_RULE_DELETE_FAILED : ORV_MSG_RULE_FAILED, text);
}

void COrvMainApp::OnRulesReloaded()
{
    Status(0);
    Post(ORV_MSG_RULES_RELOADED);
}

void COrvMainApp::OnRequestFailed(const std::string &text, bool fatal)
{
    ShowMessage(text);
    Post(fatal ? ORV_CMD_FATAL_ERROR : ORV_CMD_RELOAD);
}
