// The console's only top-level window: the seven administration tabs, the
// menu, the two-pane status bar, the timer of the inactivity watch, and the
// GUI thread's mailbox. Workers never touch it: they post COrvEvents, which
// event() hands to the application; completions come back here to be routed
// to their tab by the table of tabs.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <string>

class COrvEvent;
class COrvMainApp;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

class COrvMainDlg : public QMainWindow {
    Q_OBJECT
public:
    // Creates a tab's page; null (or an exception) means the tab could not
    // be created: its failure text is shown and the tab is left out.
    using TabFactory = std::function<COrvTabPage *(OrvTabKind kind, const QString &caption)>;
    // What the table of tabs knows of each tab.
    struct TabInfo {
        OrvTabKind kind;
        int captionId;
        const char *failureText; // shown when the tab cannot be created
        bool ruleSetView;        // busy whenever no session is ready
        COrvTabPage *(*create)(COrvTabHost &host, const QString &caption);
    };
    static const TabInfo kTabs[ORV_TAB_COUNT];

    explicit COrvMainDlg(COrvMainApp &app, TabFactory factory = {});
    ~COrvMainDlg() override;

    // The status texts, the tabs and the watch timer; then all tabs busy.
    // The auto-connect follows once the event loop runs.
    void Initialise();

    // Sets a status pane's text (0 progress and results, 1 connection) and
    // paints it at once; GUI thread only.
    void SetStatusTextDirect(int pane, const QString &text);
    QString StatusText(int pane) const;

    void SetBusy(bool busy);
    void ClearLists();
    void CloseEditDialogs();
    std::string GetIzoServerName(int serverId) const;
    // Message 20014, called directly: the rules tab clears its view.
    void SendRuleReloadStarting(bool flag);
    // Hands a completion to the tab its table entry names (or to the given
    // tab); an open rule wizard takes the saves and failures it asks for
    // first. Nothing happens when that tab does not exist.
    void Route(OrvCompletion &completion, OrvTabKind tab = ORV_TAB_NONE);
    // Hands a completion to every tab.
    void Broadcast(OrvCompletion &completion);

    COrvTabPage *Tab(OrvTabKind kind) const { return m_tabs[kind]; }
    QTabWidget *TabControl() const { return m_tabControl; }

    // The load chain's progress in the status bar, with the button that
    // cancels a logon: done of total steps; End hides both.
    void ShowLoadProgress(int done, int total);
    void EndLoadProgress();
    QProgressBar *LoadProgress() const { return m_progress; }
    // The shown tab's list takes the keyboard, with a current row.
    void FocusCurrentTab();
    // The window's size and place, the shown tab and the list columns, kept
    // in the settings between runs.
    void SaveWindowState() const;
    void RestoreWindowState();
    QTimer &WatchTimer() { return m_watch; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void CreateMenus();
    void CreateTabs();
    void ShowAbout();
    void OnTabChanged(int index);
    void UpdateRuleSetSummaries();

    COrvMainApp &m_app;
    TabFactory m_factory;
    QTabWidget *m_tabControl;
    std::array<QLabel *, 2> m_panes{};
    QProgressBar *m_progress;
    QPushButton *m_cancelLogon;
    std::array<COrvTabPage *, ORV_TAB_COUNT> m_tabs{}; // null: the tab failed to create
    int m_currentTab = -1;
    QTimer m_watch;
};
