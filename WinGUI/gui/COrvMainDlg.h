// The console's only top-level window: the seven administration tabs, the
// menu, the two-pane status bar, the timer of the inactivity watch, and the
// GUI thread's mailbox. Workers never touch it: they post COrvEvents, which
// event() dispatches here by message id.
#pragma once

#include "COrvTabPage.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <string>

class COrvEvent;
class COrvMainApp;
class QLabel;
class QTabWidget;

class COrvMainDlg : public QMainWindow {
    Q_OBJECT
public:
    // Creates a tab's page; null (or an exception) means the tab could not
    // be created: its failure text is shown and the tab is left out.
    using TabFactory = std::function<COrvTabPage *(OrvTabKind kind, const QString &caption)>;

    explicit COrvMainDlg(COrvMainApp &app, TabFactory factory = {});
    ~COrvMainDlg() override;

    // The status texts, the tabs and the watch timer; then all tabs busy.
    // The auto-connect follows once the event loop runs.
    void Initialise();

    // Posts a status text for a pane (0 progress and results, 1 connection);
    // any thread.
    void SetStatusText(int pane, const std::string &text);
    // Sets it now; GUI thread only.
    void SetStatusTextDirect(int pane, const QString &text);
    QString StatusText(int pane) const;

    void SetBusy(bool busy);
    void ClearLists();
    void CloseEditDialogs();
    std::string GetIzoServerName(int serverId) const;
    // Message 20014, called directly: the rules tab clears its view.
    void SendRuleReloadStarting(bool flag);

    COrvTabPage *Tab(OrvTabKind kind) const { return m_tabs[kind]; }
    QTabWidget *TabControl() const { return m_tabControl; }
    QTimer &WatchTimer() { return m_watch; }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void Dispatch(COrvEvent &e);
    void CreateMenus();
    void CreateTabs();
    void ShowAbout();
    void OnTabChanged(int index);
    void UpdateRuleSetSummaries();
    // The rules tab when it has an editor open, else the given tab.
    COrvTabPage *EditorOr(OrvTabKind kind) const;

    COrvMainApp &m_app;
    TabFactory m_factory;
    QTabWidget *m_tabControl;
    std::array<QLabel *, 2> m_panes{};
    std::array<COrvTabPage *, ORV_TAB_COUNT> m_tabs{}; // null: the tab failed to create
    int m_currentTab = -1;
    QTimer m_watch;
};
