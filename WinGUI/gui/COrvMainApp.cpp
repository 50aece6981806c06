#include "COrvMainApp.h"

#include "CConfigCommandLineInfo.h"
#include "COrvMainDlg.h"
#include "COrvMessageDlgs.h"
#include "CRemoteLogin.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "OrvQtSettingsStore.h"
#include "OrvQueueSync.h"
#include "wk_gui.h"
#include "wk_log.h"
#include "wk_version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <exception>

// The image resources live in the static library, whose registration the
// linker would otherwise drop.
static void InitResources() { Q_INIT_RESOURCE(tarnwick); }

COrvMainApp::COrvMainApp() { InitResources(); }

COrvMainApp::~COrvMainApp()
{
    ExitInstance();
    // The client's destructor logs off and waits for its workers.
    m_session.End();
    wk_log_message(WK_LOG_INFO, "Application stopped");
    m_log.Close();
}

// ---- start and end ------------------------------------------------------------------------

bool COrvMainApp::InitInstance(int argc, const char *const *argv)
{
    wk_gui_set_lang(WK_LANG_FR_FR);
    m_settings = OrvLoadConnectionSettings(argc, argv);
    // Qt's own texts (the standard buttons of message boxes, the calendar) in
    // French too: the copy installed with the console first, else Qt's own.
    const QLocale french(QLocale::French, QLocale::France);
    for (const QString &folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tarnwick/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (m_qtTranslation.load(french, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(&m_qtTranslation);
            break;
        }
    }
    m_log.Open(m_logFolder.empty() ? COrvLogFile::DefaultFolder() : m_logFolder, "Tarnwick");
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
    if (m_session.Exists() && m_mainDlg)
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

void COrvMainApp::SetLimits(const Limits &limits)
{
    m_session.Watch().SetLimits(limits);
    if (m_mainDlg)
        m_mainDlg->WatchTimer().setInterval(limits.watchPeriodMs);
}

// ---- posting ---------------------------------------------------------------------------------

void COrvMainApp::Post(OrvPosted message, int session)
{
    std::lock_guard<std::mutex> lock(m_postMutex);
    if (!m_guiAlive || !m_mainDlg)
        return;
    auto *event = new COrvEvent(std::move(message), session);
    OrvQueueRelease(); // after the event is made: the GUI thread reads it
    QCoreApplication::postEvent(m_mainDlg, event);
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
    Post(OrvStatusText{pane, text}, SessionSerial());
}

void COrvMainApp::Complete(OrvCompletion completion)
{
    const OrvDelivery delivery = OrvDeliveryOf(completion);
    if (delivery.result != kKeepStatus)
        Status(delivery.result);
    Post(std::move(completion), SessionSerial());
}

// ---- the tabs' host --------------------------------------------------------------------------

void COrvMainApp::ShowStatus(const QString &text)
{
    if (m_mainDlg)
        m_mainDlg->SetStatusTextDirect(0, text);
}

bool COrvMainApp::IsLoggedOn() const
{
    COrvAmsClient *client = m_session.Client();
    return client && client->IsLoggedOn();
}

bool COrvMainApp::IsSuspensionSupported() const
{
    COrvAmsClient *client = m_session.Client();
    return client && client->IsSuspensionSupported();
}

void COrvMainApp::ReloadAll()
{
    if (!m_session.Exists())
        return;
    // A load on its way may have read some lists before the change: the
    // reload follows it.
    if (!m_session.IsReady() || m_session.IsReloadPending()) {
        m_reloadAgain = true;
        return;
    }
    HandleReload();
}

void COrvMainApp::AbandonWrite(OrvTabKind tab)
{
    if (tab <= ORV_TAB_NONE || tab >= ORV_TAB_COUNT || !m_session.Exists())
        return;
    ++m_abandoned[size_t(tab)];
    // The tabs stay busy until the answer has come and the rule set has been
    // read again: a write sent meanwhile could take that answer for its own.
    SetBusy(true);
}

bool COrvMainApp::TakeAbandoned(const OrvCompletion &completion)
{
    const OrvTabKind tab = OrvDeliveryOf(completion).tab;
    if (tab <= ORV_TAB_NONE || tab >= ORV_TAB_COUNT || m_abandoned[size_t(tab)] == 0)
        return false;
    // The answer to a create or change of that tab, or its failure; a
    // delete's answers belong to a run of the tab itself.
    const bool isSave = std::visit(OrvOverloaded{
                                       [](const Orv::OnRuleCreated &) { return true; },
                                       [](const Orv::OnRuleChanged &) { return true; },
                                       [](const Orv::OnScheduleCreated &) { return true; },
                                       [](const Orv::OnScheduleChanged &) { return true; },
                                       [](const Orv::OnHolidayListCreated &) { return true; },
                                       [](const Orv::OnHolidayListChanged &) { return true; },
                                       [](const Orv::OnRuleFailed &f) { return !f.isDelete; },
                                       [](const Orv::OnScheduleFailed &f) { return !f.isDelete; },
                                       [](const Orv::OnHolidayListFailed &f) { return !f.isDelete; },
                                       [](const auto &) { return false; },
                                   },
                                   completion);
    if (!isSave)
        return false;
    --m_abandoned[size_t(tab)];
    wk_log_message(WK_LOG_INFO, "%s came after the user stopped waiting: the rule set is read again",
                   OrvName(completion));
    if (m_session.IsReady())
        Issue(Orv::ReloadRules{});
    return true;
}

std::string COrvMainApp::LoggedOnUserName() const
{
    COrvAmsClient *client = m_session.Client();
    return client ? client->GetUserName() : std::string();
}

void COrvMainApp::SetBusy(bool busy)
{
    m_busy = busy;
    if (m_mainDlg)
        m_mainDlg->SetBusy(busy);
}

bool COrvMainApp::Issue(const OrvRequest &request)
{
    return std::visit(OrvOverloaded{
                          [this](const Orv::DeleteIzoServers &r) {
                              return StartServerQueue(COrvServerQueue::Kind::Delete, r.serverIds);
                          },
                          [this](const Orv::RestoreIzoServers &r) {
                              return StartServerQueue(COrvServerQueue::Kind::Restore, r.serverIds);
                          },
                          [&](const Orv::ReloadRules &r) {
                              if (!m_session.Exists())
                                  return false;
                              // The rules view clears before anything is sent.
                              if (m_mainDlg)
                                  m_mainDlg->SendRuleReloadStarting(true);
                              return Send(request, r.kIssue);
                          },
                          [&](const auto &r) { return Send(request, r.kIssue); },
                      },
                      request);
}

bool COrvMainApp::Send(const OrvRequest &request, const OrvIssue &issue)
{
    COrvAmsClient *client = m_session.Client();
    if (!client)
        return false;
    if (issue.touch)
        Touch();
    if (issue.progress)
        Status(issue.progress);
    const bool wasBusy = m_busy;
    if (issue.busy)
        SetBusy(true);
    try {
        client->Send(request);
        return true;
    } catch (const std::exception &e) {
        // Nothing was sent: say why and give the tabs back.
        wk_log_message(WK_LOG_WARNING, "Request not sent: %s", e.what());
        OrvMessageBox(m_mainDlg, Utf8ToCString(e.what()), QMessageBox::Warning);
        Status(0);
        if (issue.busy)
            SetBusy(wasBusy);
        return false;
    }
}

// ---- session -----------------------------------------------------------------------------------

void COrvMainApp::ConnectCommand()
{
    OrvQtSettingsStore store;
    OrvSettings settings(store);
    std::string userName;
    settings.ReadUserName(userName);
    RunLogonDialog({}, userName, false);
}

void COrvMainApp::RunLogonDialog(const std::string &hostText, const std::string &userName, bool retry)
{
    OrvQtSettingsStore store;
    OrvSettings settings(store);
    settings.ReadRememberedHosts(m_rememberedHosts);

    CRemoteLogin dialog(m_rememberedHosts, userName, m_mainDlg);
    if (!hostText.empty())
        dialog.SetHostText(hostText);
    if (retry)
        dialog.FocusPassword();
    connect(&dialog, &CRemoteLogin::hostRemoved, this, [this, &settings](const QString &host) {
        settings.ForgetHost(m_rememberedHosts, CStringToUtf8(host));
    });
    QTimer::singleShot(0, &dialog, [this, &dialog] { emit logonDialogShown(&dialog); });
    if (dialog.exec() != QDialog::Accepted || !m_mainDlg)
        return;
    const std::string newHostText = dialog.HostText();
    std::string host;
    int port = 0;
    OrvSplitHostText(newHostText, m_settings.defaultPort, host, port);
    // The open session is not left for another AMS without asking.
    if (m_session.Exists() && (host != m_settings.host || port != m_settings.port)) {
        const std::string current = m_settings.host + ":" + std::to_string(m_settings.port);
        const std::string next = host + ":" + std::to_string(port);
        CDlgConfirmation question(m_mainDlg, OrvMessage(WK_MSG_CONFIRM_OTHER_AMS,
                                                        {wk_arg_string("hostName", current.c_str()),
                                                         wk_arg_string("newHost", next.c_str())}));
        if (question.exec() != ORV_IDYES || !m_mainDlg)
            return;
    }
    SetBusy(true);
    m_settings.host = host;
    m_settings.port = port;
    m_settings.userName = dialog.UserName();
    m_settings.password = dialog.Password();
    // Host and user name are remembered once the logon has worked: a host
    // that fails never pushes a working one out of the list, and a user
    // name that failed is not offered next time.
    m_pendingHostText = newHostText;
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
    const std::string pendingHost = std::move(m_pendingHostText);
    Disconnect();
    m_pendingHostText = pendingHost;
    SetStatus(0, wk_gui_format(WK_MSG_CONNECTING_TO, {wk_arg_string("hostName", m_settings.host.c_str())}), true);
    m_serverQueue.Clear();
    if (m_mainDlg)
        m_mainDlg->ShowLoadProgress(0, CAmsClient::kStepRules);
    try {
        m_session.Start(m_settings.host, m_settings.port, m_settings.userName, m_settings.password, *this, m_ruleSet);
    } catch (const std::exception &e) {
        // A host or port the HTTP client refuses: nothing was started.
        m_pendingHostText.clear();
        if (m_mainDlg)
            m_mainDlg->EndLoadProgress();
        SetStatus(0, std::string(), true);
        OrvMessageBox(m_mainDlg, Utf8ToCString(e.what()), QMessageBox::Critical);
    }
}

void COrvMainApp::Disconnect()
{
    // A prompt about the session that ends has nothing left to renew.
    if (m_prompt) {
        m_session.Watch().PromptClosed();
        m_prompt->done(QMessageBox::No);
    }
    m_session.SetReady(false);
    m_serverQueue.Clear();
    m_pendingHostText.clear();
    m_reloadAgain = false;
    m_abandoned.fill(0);
    SetBusy(true);
    if (m_mainDlg) {
        m_mainDlg->EndLoadProgress();
        m_mainDlg->ClearLists();
        m_mainDlg->CloseEditDialogs();
    }
    if (m_session.Exists()) {
        SetStatus(1, wk_gui_format(WK_MSG_DISCONNECTING), true);
        m_session.End();
        SetStatus(1, wk_gui_format(WK_MSG_NOT_CONNECTED), true);
    } else {
        m_session.End();
    }
    SetStatus(0, std::string(), true);
}

void COrvMainApp::CancelLogon()
{
    if (!m_session.Exists() || m_session.IsReady())
        return;
    wk_log_message(WK_LOG_INFO, "Logon cancelled by the user");
    Disconnect();
    SetStatus(0, wk_gui_format(WK_MSG_LOGON_CANCELLED), true);
}

void COrvMainApp::CheckInactivity()
{
    if (!m_session.Exists() || !m_session.IsReady())
        return;
    switch (m_session.Watch().Check()) {
    case COrvInactivityWatch::Action::ShowPrompt:
        // The prompt runs from its own queued call, not inside the watch
        // timer's handler: a timer does not fire again while its handler
        // runs, and the watch must keep running to enforce the answer limit.
        QMetaObject::invokeMethod(this, &COrvMainApp::RunInactivityPrompt, Qt::QueuedConnection);
        break;
    case COrvInactivityWatch::Action::Expire:
        if (m_prompt)
            m_prompt->done(QMessageBox::No);
        Disconnect();
        Post(OrvCommand{ORV_CMD_SESSION_EXPIRED}, 0);
        break;
    case COrvInactivityWatch::Action::None:
        break;
    }
}

void COrvMainApp::RunInactivityPrompt()
{
    if (!m_session.Watch().IsPromptShown())
        return;
    // Owned by no window, above everything: the user may be elsewhere.
    QMessageBox prompt(QMessageBox::Warning, OrvMessage(WK_MSG_TIMEOUT_CAPTION),
                       OrvMessage(WK_MSG_SESSION_EXPIRE_WARNING), QMessageBox::Yes | QMessageBox::No);
    prompt.setObjectName(QStringLiteral("inactivityPrompt"));
    prompt.setWindowModality(Qt::ApplicationModal);
    prompt.setWindowFlag(Qt::WindowStaysOnTopHint);
    prompt.setEscapeButton(QMessageBox::No);
    OrvFitCaption(prompt);
    m_prompt = &prompt;
    int answer = prompt.exec(); // the watch keeps running meanwhile
    m_prompt = nullptr;
    m_session.Watch().PromptClosed();
    if (!m_session.Exists() || !m_session.IsReady())
        return;
    if (answer == QMessageBox::Yes) {
        Touch();
        try {
            m_session.Client()->RenewSession();
        } catch (const std::exception &e) {
            wk_log_message(WK_LOG_WARNING, "Renew not sent: %s", e.what());
            OrvMessageBox(m_mainDlg, Utf8ToCString(e.what()), QMessageBox::Warning);
        }
    } else {
        Disconnect();
    }
}

// ---- delivery of posted messages (GUI thread) -------------------------------------------------

void COrvMainApp::Deliver(OrvPosted &message)
{
    std::visit(OrvOverloaded{[this](OrvStatusText &status) {
                                 if (m_mainDlg)
                                     m_mainDlg->SetStatusTextDirect(status.pane, Utf8ToCString(status.text));
                             },
                             [this](OrvCommand &command) { Command(command.id); },
                             [this](OrvCompletion &completion) { Deliver(completion); }},
               message);
}

void COrvMainApp::Command(int id)
{
    switch (id) {
    case ORV_CMD_SESSION_EXPIRED:
        OrvMessageBox(m_mainDlg, OrvMessage(WK_MSG_SESSION_EXPIRED), QMessageBox::Information);
        break;
    case ORV_CMD_CONNECT:
        ConnectCommand();
        break;
    case ORV_CMD_EXIT:
        if (m_mainDlg)
            m_mainDlg->close();
        break;
    default:
        wk_log_message(WK_LOG_G_ERROR, "COrvMainApp: unknown command %d dropped", id);
        break;
    }
}

void COrvMainApp::Deliver(OrvCompletion &completion)
{
    if (!m_mainDlg || TakeAbandoned(completion))
        return;
    std::visit(OrvOverloaded{
                   [this](Orv::OnLoadComplete &) { HandleLoadComplete(); },
                   [this](Orv::OnLoadStep &step) {
                       // A reload of a ready session shows no progress bar.
                       if (!m_session.IsReady())
                           m_mainDlg->ShowLoadProgress(step.done, step.total);
                   },
                   [this](Orv::OnIzoServerError &error) { HandleServerError(error); },
                   [this, &completion](Orv::OnIzoServerDeleted &) {
                       m_mainDlg->Route(completion);
                       ServerAnswered(COrvServerQueue::Kind::Delete);
                   },
                   [this, &completion](Orv::OnIzoServerRestored &restored) {
                       m_mainDlg->Route(completion);
                       bool named = false;
                       {
                           CWkMutexLock lock(m_ruleSet.GetLock());
                           named = m_ruleSet.IsServerReferenced(restored.serverId);
                       }
                       if (named) {
                           std::string name = m_mainDlg->GetIzoServerName(restored.serverId);
                           ShowText(wk_gui_format(WK_MSG_RULES_APPLY_TO_SERVER,
                                                  {wk_arg_string("serverName", name.c_str())}),
                                    false);
                       }
                       ServerAnswered(COrvServerQueue::Kind::Restore);
                   },
                   [this, &completion](Orv::OnRulesReloaded &) { m_mainDlg->Broadcast(completion); },
                   [this](Orv::OnRequestFailed &failure) { HandleRequestFailed(failure); },
                   [this, &completion](Orv::OnHolidayListFailed &failure) {
                       RouteRuleSetFailure(completion, failure.mayHaveApplied);
                   },
                   [this, &completion](Orv::OnScheduleFailed &failure) {
                       RouteRuleSetFailure(completion, failure.mayHaveApplied);
                   },
                   [this, &completion](Orv::OnRuleFailed &failure) {
                       RouteRuleSetFailure(completion, failure.mayHaveApplied);
                   },
                   [this](Orv::ShowMessage &message) { ShowText(message.text, false); },
                   [this, &completion](auto &value) {
                       m_mainDlg->Route(completion);
                       if (std::decay_t<decltype(value)>::kDelivery.endsBusy)
                           SetBusy(false);
                   },
               },
               completion);
}

void COrvMainApp::RouteRuleSetFailure(OrvCompletion &completion, bool mayHaveApplied)
{
    // The tab shows the failure first (and waits for the user there).
    m_mainDlg->Route(completion);
    if (std::visit([](auto &value) { return std::decay_t<decltype(value)>::kDelivery.endsBusy; }, completion))
        SetBusy(false);
    // No answer came: the AMS may hold the change all the same, so the rule
    // set is read again rather than left showing it undone. An open edit
    // dialog stays open, and sees the set as the AMS holds it.
    if (mayHaveApplied && m_mainDlg && m_session.IsReady())
        Issue(Orv::ReloadRules{});
}

void COrvMainApp::ShowText(const std::string &text, bool error)
{
    const QString shown = Utf8ToCString(text);
    emit messageShown(shown);
    OrvMessageBox(m_mainDlg, shown, error ? QMessageBox::Critical : QMessageBox::Information);
}

void COrvMainApp::HandleLoadComplete()
{
    if (!m_session.Exists())
        return;
    m_session.SetReady(true);
    m_session.SetReloadPending(false);
    SetBusy(false);
    Touch();
    if (m_mainDlg) {
        m_mainDlg->EndLoadProgress();
        m_mainDlg->FocusCurrentTab();
    }
    if (!m_pendingHostText.empty()) {
        OrvQtSettingsStore store;
        OrvSettings settings(store);
        settings.RememberHost(m_rememberedHosts, m_pendingHostText);
        settings.WriteUserName(m_settings.userName);
        m_pendingHostText.clear();
    }
    emit sessionReady();
    if (m_reloadAgain) {
        m_reloadAgain = false;
        HandleReload();
    }
}

void COrvMainApp::HandleRequestFailed(const Orv::OnRequestFailed &failure)
{
    // A logon from the dialog that failed before the AMS took it (a wrong
    // password, a host that does not answer) brings the dialog back, with
    // what was typed but the password.
    COrvAmsClient *client = m_session.Client();
    const bool retry = failure.fatal && !m_pendingHostText.empty() && client && !client->IsLoggedOn();
    const std::string retryHost = m_pendingHostText;
    const std::string retryUser = m_settings.userName;
    // Whatever the server queue still held belongs to a run that failed.
    m_serverQueue.Clear();
    if (failure.fatal)
        Disconnect();
    else
        HandleReload();
    ShowText(failure.text, true);
    if (retry && m_mainDlg && !m_session.Exists())
        RunLogonDialog(retryHost, retryUser, true);
}

void COrvMainApp::HandleReload()
{
    if (m_session.IsReloadPending())
        Disconnect();
    COrvAmsClient *client = m_session.Client();
    if (!client)
        return;
    Status(0);
    m_session.SetReloadPending(true);
    SetBusy(true);
    if (m_mainDlg)
        m_mainDlg->ClearLists();
    try {
        client->GetIzoServers();
    } catch (const std::exception &e) {
        wk_log_message(WK_LOG_WARNING, "Reload not sent: %s", e.what());
        Disconnect();
    }
}

// ---- the server queue --------------------------------------------------------------------------

bool COrvMainApp::StartServerQueue(COrvServerQueue::Kind kind, const std::vector<int> &serverIds)
{
    if (!m_session.Exists())
        return false;
    std::optional<COrvServerQueue::Entry> first = m_serverQueue.Start(kind, serverIds);
    if (!first)
        return false;
    const bool isDelete = kind == COrvServerQueue::Kind::Delete;
    const OrvIssue issue = isDelete ? Orv::DeleteIzoServers::kIssue : Orv::RestoreIzoServers::kIssue;
    const bool sent = isDelete ? Send(Orv::DeleteIzoServer{first->serverId}, issue)
                               : Send(Orv::RestoreIzoServer{first->serverId}, issue);
    if (!sent)
        m_serverQueue.Clear();
    return sent;
}

// The next server of the run after an answer; the end of the run gives the
// final text and the tabs back.
void COrvMainApp::ServerAnswered(COrvServerQueue::Kind kind)
{
    if (!m_serverQueue.IsRunning() || m_serverQueue.RunKind() != kind)
        return;
    if (std::optional<COrvServerQueue::Entry> next = m_serverQueue.Next()) {
        const OrvIssue quiet{0, true, false};
        if (next->kind == COrvServerQueue::Kind::Delete ? Send(Orv::DeleteIzoServer{next->serverId}, quiet)
                                                         : Send(Orv::RestoreIzoServer{next->serverId}, quiet))
            return;
        m_serverQueue.Clear();
        SetBusy(false);
        return;
    }
    m_serverQueue.Finish();
    Status(kind == COrvServerQueue::Kind::Delete ? WK_MSG_SERVER_DELETED : WK_MSG_SERVER_RESTORED);
    SetBusy(false);
}

void COrvMainApp::HandleServerError(const Orv::OnIzoServerError &error)
{
    ShowText(error.text, true);
    if (!m_session.Exists() || !m_session.IsReady())
        return;
    if (error.code == 3)
        m_serverQueue.Clear();
    Status(error.code == 3 ? 0 : WK_MSG_CORRECT_SERVER_PARAMS);
    SetBusy(false);
    if (m_mainDlg) {
        OrvCompletion routed = error;
        m_mainDlg->Route(routed);
    }
}
