// The application object: prepares the process (catalogue language,
// connection settings from the command line, log file), runs the main
// window, and stands between the tabs and the administration client of the
// current session. It is the tabs' host (requests go out through Issue) and
// the client's relay (completions come back through Complete, on workers,
// and reach the GUI thread only as posted events, delivered by Deliver).
//
// The session with its inactivity watch (COrvSession), the queue of server
// deletes and restores (COrvServerQueue) and the log file (COrvLogFile) are
// classes of their own; this object joins them to the windows.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvEvents.h"
#include "COrvLogFile.h"
#include "COrvRelay.h"
#include "COrvServerQueue.h"
#include "COrvSession.h"
#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTranslator>

#include <array>
#include <functional>
#include <mutex>
#include <string>

class COrvMainDlg;
class QMessageBox;

class COrvMainApp : public QObject, public COrvRelay, public COrvTabHost {
    Q_OBJECT
public:
    using Limits = COrvInactivityWatch::Limits;
    using TabFactory = std::function<COrvTabPage *(OrvTabKind, const QString &)>;

    COrvMainApp();
    // Ends the session (the client logs off), logs "Application stopped" and
    // closes the log file.
    ~COrvMainApp() override;

    // Start-up: French catalogue, connection defaults and command line, log
    // file with its start record, main window shown. False when the start
    // failed (the reason is shown). The auto-connect runs from the event loop.
    bool InitInstance(int argc, const char *const *argv);
    // Shut-down: workers stop posting, the main window is forgotten and
    // deleted. Also done by the destructor.
    void ExitInstance();

    // The folder of the log file (before InitInstance); empty: the user's
    // state folder (COrvLogFile::DefaultFolder).
    void SetLogFolder(std::string folder) { m_logFolder = std::move(folder); }
    // Skip the logon dialog when the command line did not log on.
    void SetNoLogonDialog(bool value) { m_noLogonDialog = value; }
    // How the main window creates its tab pages (before InitInstance; tests).
    void SetTabFactory(TabFactory factory) { m_tabFactory = std::move(factory); }
    void SetLimits(const Limits &limits);
    const Limits &GetLimits() const { return m_session.Watch().GetLimits(); }
    // The clock of the inactivity watch (tests).
    void SetClock(const CWkClock &clock) { m_session.Watch().SetClock(clock); }

    // ---- session (GUI thread) ----
    // Shows the logon dialog and connects on OK. Logging on to another AMS
    // while a session is open asks first.
    void ConnectCommand();
    // Connects with the settings when user name and password are known,
    // otherwise runs the connect command.
    void AutoConnect();
    void Connect();
    void Disconnect();
    // Ends a logon whose load has not completed (Escape, the status bar's
    // button): the session goes and the status bar says so.
    void CancelLogon();
    // The inactivity watch: the prompt after the inactivity limit, No after
    // the prompt limit.
    void CheckInactivity();

    OrvConnectionSettings &Settings() { return m_settings; }
    const OrvHostList &RememberedHosts() const { return m_rememberedHosts; }
    COrvMainDlg *GetMainDlg() const { return m_mainDlg; }
    COrvAmsClient *GetClient() const { return m_session.Client(); }
    bool IsSessionReady() const { return m_session.IsReady(); }
    CAmsAlarmSuspensionRules &GetRuleSet() { return m_ruleSet; }
    // Serial of the current session; every connect and disconnect starts a new one.
    int SessionSerial() const { return m_session.Serial(); }

    // ---- the tabs' host (GUI thread) ----
    bool Issue(const OrvRequest &request) override;
    void ShowStatus(const QString &text) override;
    bool IsLoggedOn() const override;
    bool IsBusy() const override { return m_busy || !m_session.Exists(); }
    bool IsLoading() const override { return m_session.Exists() && (!m_session.IsReady() || m_session.IsReloadPending()); }
    CAmsAlarmSuspensionRules &RuleSet() override { return m_ruleSet; }
    bool IsSuspensionSupported() const override;
    std::string LoggedOnUserName() const override;
    void ReloadAll() override;
    void AbandonWrite(OrvTabKind tab) override;
    // Every tab busy or not.
    void SetBusy(bool busy);

    // ---- the relay (client workers) ----
    void Complete(OrvCompletion completion) override;
    void SetStatus(int pane, const std::string &text, bool direct) override;
    void Touch() override { m_session.Watch().Touch(); }

    // ---- a message posted to the main window, delivered there (GUI thread) ----
    void Deliver(OrvPosted &message);

signals:
    // The main window has been shown.
    void windowShown();
    // The session has loaded (each time a load completes).
    void sessionReady();
    // A text from the session is about to be shown in a message box.
    void messageShown(const QString &text);
    // The logon dialog is open (for a grab of it).
    void logonDialogShown(QWidget *dialog);

private:
    // Posts a message to the main window while it can take them; any thread.
    // session: the serial it belongs to (0: whatever session is current).
    void Post(OrvPosted message, int session);
    // Status pane 0 from a message id ("" for 0), posted.
    void Status(int messageId);
    // Touch, progress, busy as the request's entry says, then the request.
    bool Send(const OrvRequest &request, const OrvIssue &issue);
    void Deliver(OrvCompletion &completion);
    void Command(int id);
    void ShowText(const std::string &text, bool error);
    bool StartServerQueue(COrvServerQueue::Kind kind, const std::vector<int> &serverIds);
    void ServerAnswered(COrvServerQueue::Kind kind);
    void HandleLoadComplete();
    void HandleServerError(const Orv::OnIzoServerError &error);
    // A failed rule-set write: the tab shows it; when the change may have
    // been made all the same, the rule set is read again.
    void RouteRuleSetFailure(OrvCompletion &completion, bool mayHaveApplied);
    void HandleRequestFailed(const Orv::OnRequestFailed &failure);
    void HandleReload();
    // The logon dialog with the host text and user name given; with retry,
    // the password field takes the keyboard (a logon that failed).
    void RunLogonDialog(const std::string &hostText, const std::string &userName, bool retry);
    // A completion of a write whose answer the user stopped waiting for:
    // swallowed, and the rule set read again. True when it was one.
    bool TakeAbandoned(const OrvCompletion &completion);
    void RunInactivityPrompt();

    CAmsAlarmSuspensionRules m_ruleSet;
    COrvMainDlg *m_mainDlg = nullptr;
    bool m_guiAlive = false;
    std::mutex m_postMutex; // guards m_mainDlg and m_guiAlive against posting workers
    COrvLogFile m_log;
    std::string m_logFolder;
    COrvSession m_session;
    COrvServerQueue m_serverQueue;
    OrvConnectionSettings m_settings;
    OrvHostList m_rememberedHosts;
    QPointer<QMessageBox> m_prompt;
    bool m_busy = false;
    std::string m_pendingHostText; // the host text of a logon not yet loaded
    bool m_reloadAgain = false;    // a reload was asked for while one ran
    std::array<int, ORV_TAB_COUNT> m_abandoned{}; // per tab: writes whose answer nobody waits for
    bool m_noLogonDialog = false;
    TabFactory m_tabFactory;
    bool m_exited = false;
    QTranslator m_qtTranslation; // Qt's own French texts (standard buttons)
};
