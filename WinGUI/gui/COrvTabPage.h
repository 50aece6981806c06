// A page of the main window's tab control, and the hand-over operations
// through which the main window passes results to it on the GUI thread.
//
// Every operation has a default body so that a page implements only what its
// tab uses; the default for a payload it does not take is to let it go.
#pragma once

#include "OrvRecords.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CAmsAlarmSuspensionRule;
class QLabel;
class QProgressBar;

// The seven tabs, in the order of the tab row.
enum OrvTabKind : int {
    ORV_TAB_SERVERS = 0,
    ORV_TAB_ACK_STATES = 1,
    ORV_TAB_RULES = 2,
    ORV_TAB_HOLIDAYS = 3,
    ORV_TAB_SCHEDULES = 4,
    ORV_TAB_USERS = 5,
    ORV_TAB_SYSTEM = 6,
    ORV_TAB_COUNT = 7
};

class COrvTabPage : public QWidget {
    Q_OBJECT
public:
    COrvTabPage(OrvTabKind kind, QWidget *parent = nullptr);

    OrvTabKind Kind() const { return m_kind; }
    bool IsBusy() const { return m_busy; }
    // Busy pages take no input; Refresh() shows the new state.
    virtual void SetBusy(bool busy);
    virtual void Refresh() {}
    // Empties the page's list (disconnect, reload).
    virtual void ClearList() {}
    // Closes an edit dialog the page has open (disconnect).
    virtual void CloseEditDialogs() {}

    // ---- hand-over of the load chain ----
    virtual void LoadIzoServers(std::vector<CIzoServerParams>) {}
    virtual void LoadUsers(std::vector<COrvUserParams>, const std::string & /*loggedOnUser*/) {}
    virtual void LoadAlarmStates(std::vector<CAlarmStateParams>) {}
    virtual void LoadDatabaseProperties(const COrvDatabaseProperties &) {}
    // ---- change answers ----
    virtual void ItemAdded(int /*tempId*/, int /*newId*/) {}
    // An Izo server add (1), change (2) or restore (3) failed.
    virtual void IzoServerFailed(int /*serverId*/, int /*code*/) {}
    // Display name of an Izo server, "???" when unknown.
    virtual std::string GetIzoServerName(int /*serverId*/) const { return "???"; }
    // ---- rule set views ----
    // An edit dialog (the rule wizard) is open and takes schedule and list answers.
    virtual bool HasOpenEditor() const { return false; }
    virtual void RuleSaved(int /*newId*/, std::unique_ptr<CAmsAlarmSuspensionRule>) {}
    virtual void ScheduleSaved(int /*newId*/) {}
    virtual void ListSaved(int /*newId*/, const std::string & /*failureText*/) {}
    virtual void ItemDeleted() {}
    virtual void RequestFailed(const std::string & /*text*/, bool /*isDelete*/) {}
    // The rule set was reloaded; visible: this page is the one shown.
    virtual void RuleSetReloaded(bool /*visible*/) {}
    // A rule reload starts (rules page: clear the view).
    virtual void RuleReloadStarting(bool /*flag*/) {}

private:
    OrvTabKind m_kind;
    bool m_busy = false;
};

// The page of a tab whose view is not part of this build: a centred title
// with a one-line summary of what the session has loaded for it, and a
// progress bar while it is busy.
class COrvSummaryPage : public COrvTabPage {
    Q_OBJECT
public:
    COrvSummaryPage(OrvTabKind kind, const QString &title, QWidget *parent = nullptr);

    void SetBusy(bool busy) override;
    void ClearList() override;
    void LoadIzoServers(std::vector<CIzoServerParams> servers) override;
    void LoadUsers(std::vector<COrvUserParams> users, const std::string &loggedOnUser) override;
    void LoadAlarmStates(std::vector<CAlarmStateParams> states) override;
    void LoadDatabaseProperties(const COrvDatabaseProperties &properties) override;
    std::string GetIzoServerName(int serverId) const override;
    // Count of the rule set items this page stands for.
    void SetCount(int count);

    QString SummaryText() const;

private:
    void Show();

    QLabel *m_summary;
    QProgressBar *m_progress;
    QString m_text;
    std::vector<CIzoServerParams> m_servers; // names for the restore notice
};
