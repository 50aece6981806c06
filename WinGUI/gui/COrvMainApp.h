// The application object: prepares the process (catalogue language,
// connection settings from the command line, log file), runs the main
// window, owns the administration client of the current session, and
// stands between the tabs and that client as the relay: request operations
// on the GUI thread, completions from the client's workers, which reach the
// main window only as posted events.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvAmsClient.h"
#include "COrvEvents.h"
#include "COrvRelay.h"
#include "COrvTabPage.h"
#include "OrvSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class COrvMainDlg;
class QMessageBox;
struct WkLogHook;

class COrvMainApp : public QObject, public COrvRelay {
    Q_OBJECT
public:
    // How long the inactivity watch waits, in milliseconds. Tests shorten them.
    struct Limits {
        int inactivityMs = 900 * 1000; // no activity this long shows the prompt
        int promptMs = 60 * 1000;      // an unanswered prompt counts as No after this
        int watchPeriodMs = 10000;     // the watch runs this often
    };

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

    // Skip the logon dialog when the command line did not log on.
    void SetNoLogonDialog(bool value) { m_noLogonDialog = value; }
    // How the main window creates its tab pages (before InitInstance; tests).
    void SetTabFactory(std::function<COrvTabPage *(OrvTabKind, const QString &)> factory)
    {
        m_tabFactory = std::move(factory);
    }
    void SetLimits(const Limits &limits);
    const Limits &GetLimits() const { return m_limits; }

    // ---- session (GUI thread) ----
    // Shows the logon dialog and connects on OK.
    void ConnectCommand();
    // Connects with the settings when user name and password are known,
    // otherwise runs the connect command.
    void AutoConnect();
    void Connect();
    void Disconnect();
    // The inactivity watch: the prompt after the inactivity limit, No after
    // the prompt limit.
    void CheckInactivity();
    void Touch() override;

    OrvConnectionSettings &Settings() { return m_settings; }
    const OrvHostList &RememberedHosts() const { return m_rememberedHosts; }
    COrvMainDlg *GetMainDlg() const { return m_mainDlg; }
    COrvAmsClient *GetClient() const { return m_client.get(); }
    bool IsSessionReady() const { return m_sessionReady; }
    CAmsAlarmSuspensionRules &GetRuleSet() { return m_ruleSet; }
    // Serial of the current session; every connect and disconnect starts a new one.
    int SessionSerial() const { return m_sessionSerial.load(); }
    // Which tabs exist (bit per OrvTabKind), set by the main window.
    void SetTabMask(unsigned mask) { m_tabMask = mask; }

    // ---- request operations of the tabs (GUI thread; nothing without a client) ----
    void AddIzoServer(const CIzoServerParams &server);
    void ChangeIzoServer(const CIzoServerParams &server);
    // An id queues it; -1 starts the queue.
    void QueueIzoServerDelete(int serverId);
    void QueueIzoServerRestore(int serverId);
    void AddUser(const COrvUserParams &user);
    void ChangeUser(const COrvUserParams &user);
    void AddAlarmState(const CAlarmStateParams &state);
    void ChangeAlarmState(const CAlarmStateParams &state);
    void SetDatabaseProperties(int freeSpaceMB, int keepDays, int maintenanceHour);
    // Holiday and exception lists, schedules and rules: the views keep the
    // tabs usable while these run (no busy state).
    void CreateHolidayList(const CHolidayExceptionList &list);
    void ChangeHolidayList(const CHolidayExceptionList &list, const CHolidayExceptionList &oldList);
    void DeleteHolidayList(const CHolidayExceptionList &list);
    void CreateSchedule(const CWKSchedule &schedule);
    void ChangeSchedule(const CWKSchedule &schedule);
    void DeleteSchedule(const CWKSchedule &schedule);
    void CreateRule(const CAlarmSuspensionRule &rule);
    void ChangeRule(const CAlarmSuspensionRule &rule);
    void DeleteRule(const CAlarmSuspensionRule &rule);
    void ReloadRules();
    bool IsSuspensionSupported() const;

    // ---- handlers of posted messages (GUI thread, called by the main window) ----
    void HandleLoadComplete();
    void HandleServerError(const COrvServerError &error);
    void HandleReload();
    void HandleServerDeleted();
    void HandleServerRestored(int serverId, bool rulesNameServer);
    void HandleSessionExpired();
    void SetBusy(bool busy);

    // ---- completions (client workers) ----
    void OnIzoServersLoaded(std::vector<CIzoServerParams> servers) override;
    void OnUsersLoaded(std::vector<COrvUserParams> users, const std::string &loggedOnUserName) override;
    void OnAlarmStatesLoaded(std::vector<CAlarmStateParams> states) override;
    void OnDatabasePropertiesLoaded(int freeSpaceMB, int keepDays, int maintenanceHour) override;
    void OnLoadComplete() override;
    void OnIzoServerAdded(int tempId, int newId) override;
    void OnIzoServerChanged() override;
    void OnIzoServerError(const std::string &text, int serverId, int code) override;
    void OnIzoServerDeleted() override;
    void OnIzoServerRestored(int serverId) override;
    void OnUserAdded(int tempId, int newId) override;
    void OnUserChanged() override;
    void OnAlarmStateAdded(int tempId, int newId) override;
    void OnAlarmStateChanged() override;
    void OnDatabasePropertiesSet() override;
    void OnHolidayListCreated(int newId) override;
    void OnHolidayListChanged(const std::string &failureText) override;
    void OnHolidayListDeleted() override;
    void OnScheduleCreated(int newId) override;
    void OnScheduleChanged() override;
    void OnScheduleDeleted() override;
    void OnRuleCreated(int newId, std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule) override;
    void OnRuleChanged(std::unique_ptr<CAmsAlarmSuspensionRule> correctedRule) override;
    void OnRuleDeleted() override;
    void OnHolidayListFailed(const std::string &text, bool isDelete) override;
    void OnScheduleFailed(const std::string &text, bool isDelete) override;
    void OnRuleFailed(const std::string &text, bool isDelete) override;
    void OnRulesReloaded() override;
    void OnRequestFailed(const std::string &text, bool fatal) override;
    void ShowMessage(const std::string &text) override;
    void SetStatus(int pane, const std::string &text, bool direct) override;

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
    enum class QueueKind { Delete, Restore };

    // Posts a message to the main window while it can take them; any thread.
    void Post(int messageId, intptr_t argument = 0, std::unique_ptr<COrvPayload> payload = {});
    // Status pane 0 from a message id ("" for 0).
    void Status(int messageId);
    void PostText(int messageId, const std::string &text);
    void StartServerQueue(QueueKind kind);
    void RunInactivityPrompt();
    // Runs a client operation; a refusal (CWK_StatusMsg) is shown and the
    // tabs leave the busy state.
    template <class F> void Request(F &&operation);
    // touch, status, then the operation; nothing without a client.
    template <class F> void RuleSetRequest(int statusId, F &&operation);
    // The same, the tabs busy until the answer arrives.
    template <class F> void BusyRequest(int statusId, F &&operation);
    void OpenLog();
    void CloseLog();
    bool TabExists(int kind) const;
    int64_t NowMs() const;

    CAmsAlarmSuspensionRules m_ruleSet;
    COrvMainDlg *m_mainDlg = nullptr;
    bool m_guiAlive = false;
    std::mutex m_postMutex; // guards m_mainDlg and m_guiAlive against posting workers
    WkLogHook *m_logHook = nullptr;
    std::unique_ptr<COrvAmsClient> m_client;
    OrvConnectionSettings m_settings;
    bool m_reloadPending = false;
    Limits m_limits;
    std::atomic<int64_t> m_lastActivityMs{0};
    bool m_promptShown = false;
    int64_t m_promptStartMs = 0;
    QPointer<QMessageBox> m_prompt;
    OrvHostList m_rememberedHosts;
    bool m_sessionReady = false;
    std::mutex m_queueMutex;
    std::deque<int> m_serverQueue;
    QueueKind m_queueKind = QueueKind::Delete;
    bool m_noLogonDialog = false;
    std::function<COrvTabPage *(OrvTabKind, const QString &)> m_tabFactory;
    bool m_exited = false;
    // Tabs that exist, for the messages that are posted only then.
    std::atomic<unsigned> m_tabMask{0};
    std::atomic<int> m_sessionSerial{1};
};
