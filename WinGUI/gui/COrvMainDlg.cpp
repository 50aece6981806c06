/*
 * The console's main window. It builds the tab pages from the table of tabs (or from a factory the
 * application gives), a status bar with two text panes, load progress and a cancel-logon button,
 * the menus, and the timer that drives the inactivity check. Tabs exist only once Initialise has
 * run, which also restores the saved window state and starts the timer. The application hands
 * completions to Route, for one tab or the open rules editor, and to Broadcast, for every page.
 * Posted worker messages arrive in event(), are dropped when their session serial is no longer
 * current, and otherwise go back to COrvMainApp::Deliver.
 */
#include "COrvMainDlg.h"

#include "COrvHistoryDlg.h"
#include "CAlarmStatesDlg.h"
#include "CAmsAlarmSuspensionRulesDlg.h"
#include "CIzoServersDlg.h"
#include "COrvEvents.h"
#include "COrvHistoryDlg.h"
#include "COrvHolidaysExceptionsDlg.h"
#include "COrvMainApp.h"
#include "COrvMessageDlgs.h"
#include "COrvSchedulesDlg.h"
#include "COrvSystemDlg.h"
#include "COrvUsersDlg.h"
#include "OrvExchange.h"
#include "OrvGuiText.h"
#include "OrvQueueSync.h"
#include "wk_log.h"
#include "wk_mutex.h"
#include "wk_version.h"

#include <QApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QSettings>
#include <QTableView>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

namespace {

// The page creator of every row of kTabs: the page is built on the host, and the caption is not
// used.
template <class Page> COrvTabPage *PageOf(COrvTabHost &host, const QString &) { return new Page(host); }

} // namespace

// The table of tabs: position, caption, failure text, busy rule and page.
const COrvMainDlg::TabInfo COrvMainDlg::kTabs[ORV_TAB_COUNT] = {
    {ORV_TAB_SERVERS, WK_MSG_ANALYTICS_SERVERS, "Internal error: IZO Server dialog initialization failed. ", false,
     PageOf<CIzoServersDlg>},
    {ORV_TAB_ACK_STATES, WK_MSG_ACK_STATES, "Internal error: Alarm State dialog initialization failed. ", false,
     PageOf<CAlarmStatesDlg>},
    {ORV_TAB_RULES, WK_MSG_ALARM_SUSPENSION_RULES,
     "Internal error: ORV Alarm Suspension Rules dialog initialization failed. ", true, PageOf<CAmsAlarmSuspensionRulesDlg>},
    {ORV_TAB_HOLIDAYS, WK_MSG_HOLIDAYS_EXCEPTIONS,
     "Internal error: ORV Holidays/Exceptions dialog initialization failed. ", true, PageOf<COrvHolidaysExceptionsDlg>},
    {ORV_TAB_SCHEDULES, WK_MSG_SCHEDULES, "Internal error: ORV Schedules dialog initialization failed. ", true,
     PageOf<COrvSchedulesDlg>},
    {ORV_TAB_USERS, WK_MSG_USERS, "Internal error: ORV User dialog initialization failed. ", false,
     PageOf<COrvUsersDlg>},
    {ORV_TAB_SYSTEM, WK_MSG_SYSTEM_SETUP, "Internal error: System setup dialog initialization failed. ", false,
     PageOf<COrvSystemDlg>},
};

namespace {

// The size of the dialog in the original layout, at the usual dialog font.
constexpr int kInitialWidth = 1060;
constexpr int kInitialHeight = 560;

} // namespace

COrvMainDlg::COrvMainDlg(COrvMainApp &app, TabFactory factory)
    : m_app(app), m_factory(std::move(factory)), m_tabControl(new QTabWidget(this)),
      m_progress(new QProgressBar(this)), m_cancelLogon(new QPushButton(OrvMessage(WK_MSG_CANCEL_LOGON), this))
{
    setObjectName(QStringLiteral("COrvMainDlg"));
    setWindowTitle(QStringLiteral("Veltria Tarnwick"));
    setWindowIcon(QIcon(QStringLiteral(":/tarnwick/tarnwick.png")));
    // With no factory given, pages come from kTabs looked up by kind, so the rows of kTabs must
    // stay in the order of the OrvTabKind values.
    if (!m_factory)
        m_factory = [&app](OrvTabKind kind, const QString &caption) { return kTabs[kind].create(app, caption); };
    m_tabControl->setObjectName(QStringLiteral("tabControl"));
    m_tabControl->setDocumentMode(false);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(m_tabControl);
    setCentralWidget(central);
    resize(kInitialWidth, kInitialHeight);

    // Pane 0 and pane 1 are the only panes; SetStatusTextDirect and StatusText reject or ignore
    // any other index.
    for (int pane = 0; pane < 2; ++pane) {
        m_panes[pane] = new QLabel(this);
        m_panes[pane]->setObjectName(QStringLiteral("statusPane%1").arg(pane));
        m_panes[pane]->setMinimumWidth(1); // long texts are cut, never widen the window
        m_panes[pane]->setContentsMargins(6, 2, 6, 2);
        m_panes[pane]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }
    // Two thirds progress and results, one third the connection state; while
    // a logon loads, its progress and the button that cancels it.
    statusBar()->addWidget(m_panes[0], 2);
    statusBar()->addWidget(m_panes[1], 1);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    m_progress->setFixedWidth(160);
    m_progress->setFormat(QStringLiteral("%v / %m"));
    // Hidden until ShowLoadProgress, and hidden again by EndLoadProgress.
    m_progress->hide();
    m_cancelLogon->setObjectName(QStringLiteral("cancelLogonButton"));
    m_cancelLogon->setToolTip(QStringLiteral("Échap"));
    // Clicking the button never takes the keyboard away from the widget that had it.
    m_cancelLogon->setFocusPolicy(Qt::NoFocus);
    m_cancelLogon->hide();
    connect(m_cancelLogon, &QPushButton::clicked, this, [this] { m_app.CancelLogon(); });
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_cancelLogon);
    statusBar()->setSizeGripEnabled(true);

    // Ctrl+PgDown, Ctrl+PgUp and F10 work from any widget of the window,
    // even one that uses those keys itself (a list pages with PgDown).
    qApp->installEventFilter(this);

    CreateMenus();
    // The period is read once, here. The timer is started by Initialise and stopped by closeEvent,
    // so no inactivity check runs before the tabs exist or during the disconnect on close.
    m_watch.setInterval(app.GetLimits().watchPeriodMs);
    connect(&m_watch, &QTimer::timeout, this, [this] { m_app.CheckInactivity(); });
}

COrvMainDlg::~COrvMainDlg() = default;

void COrvMainDlg::CreateMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Fichier"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction *connectAction = file->addAction(QStringLiteral("Connexion au Serveur de Gestion des Alarmes(AMS) ..."));
    connectAction->setObjectName(QStringLiteral("connectAction"));
    connect(connectAction, &QAction::triggered, this, [this] { m_app.ConnectCommand(); });
    file->addSeparator();
    // The site's configuration as a file, and back.
    QAction *exportAction = file->addAction(OrvMessage(WK_MSG_EX_MENU_EXPORT));
    exportAction->setObjectName(QStringLiteral("exportAction"));
    connect(exportAction, &QAction::triggered, this, [this] { OrvExportCommand(this, m_app); });
    QAction *importAction = file->addAction(OrvMessage(WK_MSG_EX_MENU_IMPORT));
    importAction->setObjectName(QStringLiteral("importAction"));
    connect(importAction, &QAction::triggered, this, [this] { OrvImportCommand(this, m_app); });
    QAction *historyAction = file->addAction(OrvMessage(WK_MSG_JOURNAL_MENU));
    historyAction->setObjectName(QStringLiteral("historyAction"));
    connect(historyAction, &QAction::triggered, this, [this] { OrvHistoryCommand(this, m_app); });
    file->addSeparator();
    QAction *exitAction = file->addAction(QStringLiteral("&Fin"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
    // Exit goes through close, so it passes closeEvent like the title bar's close: window state
    // saved, then disconnect.
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Aide"));
    QAction *about = help->addAction(QStringLiteral("& A propos..."));
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &COrvMainDlg::ShowAbout);
}

void COrvMainDlg::Initialise()
{
    SetStatusTextDirect(0, QString());
    SetStatusTextDirect(1, OrvMessage(WK_MSG_NOT_CONNECTED));
    CreateTabs();
    // -1 when every tab failed to be created, as then the tab widget is empty.
    m_currentTab = m_tabControl->count() > 0 ? 0 : -1;
    m_tabControl->setCurrentIndex(m_currentTab);
    // Connected before RestoreWindowState, so a restored tab other than the first updates
    // m_currentTab and gives its list the keyboard.
    connect(m_tabControl, &QTabWidget::currentChanged, this, &COrvMainDlg::OnTabChanged);
    RestoreWindowState();
    m_watch.start();
    // Every tab starts busy, set through the application rather than directly.
    m_app.SetBusy(true);
}

void COrvMainDlg::ShowLoadProgress(int done, int total)
{
    // A range of at least 0..1, as a range of 0..0 turns the bar into a busy indicator. With total
    // 0 and done 3, the range becomes 0..1 and the value is clamped to 1.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(std::clamp(done, 0, std::max(total, 1)));
    m_progress->show();
    // The cancel button shows only while the session is not ready, that is during a logon's first
    // load. A reload of a loaded session shows progress without it.
    m_cancelLogon->setVisible(!m_app.IsSessionReady());
}

void COrvMainDlg::EndLoadProgress()
{
    m_progress->hide();
    m_cancelLogon->hide();
}

void COrvMainDlg::FocusCurrentTab()
{
    if (auto *page = qobject_cast<COrvTabPage *>(m_tabControl->currentWidget()))
        page->FocusList();
}

namespace {

QSettings WindowSettings()
{
    // Save and restore both use this one INI file in the user's scope, so their keys must match.
    return {QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Veltria"), QStringLiteral("Tarnwick")};
}

} // namespace

void COrvMainDlg::SaveWindowState() const
{
    QSettings settings = WindowSettings();
    settings.beginGroup(QStringLiteral("Window"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("tab"), m_tabControl->currentIndex());
    // The columns of every list that has a name.
    for (QTableView *view : findChildren<QTableView *>())
        if (!view->objectName().isEmpty())
            settings.setValue(QStringLiteral("columns/") + view->objectName(), view->horizontalHeader()->saveState());
    settings.endGroup();
}

void COrvMainDlg::RestoreWindowState()
{
    QSettings settings = WindowSettings();
    settings.beginGroup(QStringLiteral("Window"));
    if (settings.contains(QStringLiteral("geometry")))
        restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    const int tab = settings.value(QStringLiteral("tab"), 0).toInt();
    // Index 0 is already current after Initialise. An index past the tabs actually created, for
    // example after a page failed, is ignored. Indices count created tabs, so a missing page
    // shifts the later ones.
    if (tab > 0 && tab < m_tabControl->count())
        m_tabControl->setCurrentIndex(tab);
    for (QTableView *view : findChildren<QTableView *>()) {
        const QString key = QStringLiteral("columns/") + view->objectName();
        if (!view->objectName().isEmpty() && settings.contains(key))
            view->horizontalHeader()->restoreState(settings.value(key).toByteArray());
    }
    settings.endGroup();
}

void COrvMainDlg::CreateTabs()
{
    // A page fails either by throwing or by the factory returning null. Both show the row's
    // failure text and skip the tab, leaving its m_tabs entry null, which is why every loop over
    // m_tabs checks for null.
    for (const TabInfo &info : kTabs) {
        QString caption = OrvMessage(info.captionId);
        COrvTabPage *page = nullptr;
        try {
            page = m_factory(info.kind, caption);
        } catch (const std::exception &e) {
            wk_log_message(WK_LOG_ERROR, "Tab %d not created: %s", int(info.kind), e.what());
        }
        if (!page) {
            OrvMessageBox(this, QString::fromUtf8(info.failureText), QMessageBox::Critical);
            continue;
        }
        m_tabs[info.kind] = page;
        m_tabControl->addTab(page, caption);
        // Called after addTab, once the page sits in the tab widget.
        page->OrderTabs();
    }
}

void COrvMainDlg::OnTabChanged(int index)
{
    m_currentTab = index;
    // The keyboard goes to the page's list, so that its keys and Tab work at
    // once after a switch.
    if (auto *page = qobject_cast<COrvTabPage *>(m_tabControl->widget(index)))
        page->FocusList();
}

void COrvMainDlg::ShowAbout()
{
    QDialog about(this);
    about.setObjectName(QStringLiteral("aboutBox"));
    about.setWindowTitle(QStringLiteral("A propos de Tarnwick"));
    auto *image = new QLabel(&about);
    image->setPixmap(QPixmap(QStringLiteral(":/tarnwick/tarnwick.png")));
    image->setAlignment(Qt::AlignTop);
    auto *text = new QLabel(&about);
    text->setTextFormat(Qt::RichText);
    text->setText(QStringLiteral("<p style='font-size:large'><b>Veltria Tarnwick</b></p>"
                                 "<p>Console d'administration du Serveur de Gestion des Alarmes</p>"
                                 "<p>Version %1 (%2)<br>Révision %3</p>")
                      .arg(QStringLiteral(WK_PROJECT_VERSION), QStringLiteral(WK_BUILD_TEXT),
                           QStringLiteral(WK_GIT_REVISION).toHtmlEscaped()));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(image);
    row->addWidget(text, 1);
    auto *layout = new QVBoxLayout(&about);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    about.exec();
}

// ---- status bar and tabs --------------------------------------------------------------------

void COrvMainDlg::SetStatusTextDirect(int pane, const QString &text)
{
    if (pane < 0 || pane > 1) {
        wk_log_message(WK_LOG_G_ERROR, "SetStatusText: bad pane %d", pane);
        return;
    }
    m_panes[pane]->setText(text);
    m_panes[pane]->setToolTip(text);
    // Painted now: the caller may block next (a disconnect waits for its
    // workers), and the text must show meanwhile.
    if (m_panes[pane]->isVisible())
        m_panes[pane]->repaint();
}

QString COrvMainDlg::StatusText(int pane) const { return pane == 0 || pane == 1 ? m_panes[pane]->text() : QString(); }

void COrvMainDlg::SetBusy(bool busy)
{
    // The rule set views need a loaded session to show anything.
    bool ruleSetBusy = busy || !m_app.GetClient() || !m_app.IsSessionReady();
    for (const TabInfo &info : kTabs)
        if (COrvTabPage *page = m_tabs[info.kind])
            page->SetBusy(info.ruleSetView ? ruleSetBusy : busy);
}

void COrvMainDlg::ClearLists()
{
    for (COrvTabPage *page : m_tabs)
        if (page)
            page->ClearList();
}

void COrvMainDlg::CloseEditDialogs()
{
    for (COrvTabPage *page : m_tabs)
        if (page)
            page->CloseEditDialogs();
}

std::string COrvMainDlg::GetIzoServerName(int serverId) const
{
    return m_tabs[ORV_TAB_SERVERS] ? m_tabs[ORV_TAB_SERVERS]->GetIzoServerName(serverId) : "???";
}

void COrvMainDlg::SendRuleReloadStarting(bool flag)
{
    if (m_tabs[ORV_TAB_RULES])
        m_tabs[ORV_TAB_RULES]->RuleReloadStarting(flag);
}

void COrvMainDlg::Route(OrvCompletion &completion, OrvTabKind tab)
{
    // ORV_TAB_NONE lets the completion's own delivery choose the tab; a tab passed in overrides
    // it.
    const OrvDelivery delivery = OrvDeliveryOf(completion);
    if (tab == ORV_TAB_NONE)
        tab = delivery.tab;
    // A completion marked editor-first goes to the rules page's open editor instead of any tab.
    // Only with no editor open does it fall through to the tab.
    if (delivery.editorFirst) {
        COrvTabPage *rules = m_tabs[ORV_TAB_RULES];
        if (rules && rules->HasOpenEditor()) {
            rules->EditorCompletion(completion);
            return;
        }
    }
    // A tab out of range or whose page was not created drops the completion.
    if (tab >= 0 && tab < ORV_TAB_COUNT && m_tabs[tab])
        m_tabs[tab]->OnCompletion(completion);
}

void COrvMainDlg::Broadcast(OrvCompletion &completion)
{
    // The summaries are counted before the pages see the reload.
    if (std::holds_alternative<Orv::OnRulesReloaded>(completion))
        UpdateRuleSetSummaries();
    for (COrvTabPage *page : m_tabs)
        if (page)
            page->OnCompletion(completion);
}

void COrvMainDlg::UpdateRuleSetSummaries()
{
    CAmsAlarmSuspensionRules &ruleSet = m_app.GetRuleSet();
    // The rule set is locked while its collections are gathered; the pointers are only counted,
    // and the lock ends with the method.
    CWkMutexLock lock(ruleSet.GetLock());
    std::vector<CAlarmSuspensionRule *> rules;
    std::map<int, CWKSchedule *> schedules;
    std::map<int, CHolidayExceptionList *> lists;
    ruleSet.CollectRules(rules);
    ruleSet.CollectSchedules(schedules);
    ruleSet.CollectDateLists(lists);
    // counts[i] belongs to kinds[i]: rules to the rules tab, date lists to holidays, schedules to
    // schedules. Pages that are not summary pages keep no count.
    const int counts[] = {int(rules.size()), int(lists.size()), int(schedules.size())};
    const OrvTabKind kinds[] = {ORV_TAB_RULES, ORV_TAB_HOLIDAYS, ORV_TAB_SCHEDULES};
    for (int i = 0; i < 3; ++i)
        if (auto *summary = dynamic_cast<COrvSummaryPage *>(m_tabs[kinds[i]]))
            summary->SetCount(counts[i]);
}

// ---- keys and closing ------------------------------------------------------------------------

bool COrvMainDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Every event passes here first, those a worker posted too.
    OrvQueueAcquire();
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys count only for widgets of this window, so a separate dialog keeps its own Ctrl+PgDown,
    // Ctrl+PgUp and F10.
    if (!widget || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int n = m_tabControl->count();
    if (key->modifiers() == Qt::ControlModifier && n > 0 &&
        (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
        // Stepping by n-1 modulo n is one tab back with wraparound. With 7 tabs and the first
        // current, Ctrl+PgUp gives (0+6)%7 = 6, the last tab.
        const int step = key->key() == Qt::Key_PageDown ? 1 : n - 1;
        m_tabControl->setCurrentIndex((m_tabControl->currentIndex() + step) % n);
        return true;
    }
    // The filter steals F10 only when the menu bar has a menu to open.
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F10 && !menuBar()->actions().isEmpty()) {
        // The menu bar, as F10 opens it on other desktops.
        menuBar()->setActiveAction(menuBar()->actions().front());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void COrvMainDlg::keyPressEvent(QKeyEvent *e)
{
    // Enter and Escape never close the console; Escape cancels a logon
    // that is still loading.
    switch (e->key()) {
    case Qt::Key_Escape:
        // Sent whether a logon is loading or not; the application decides whether there is
        // anything to cancel.
        m_app.CancelLogon();
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        return;
    default:
        QMainWindow::keyPressEvent(e);
    }
}

void COrvMainDlg::closeEvent(QCloseEvent *e)
{
    // The window state is saved before the disconnect, while the lists still hold their columns.
    SaveWindowState();
    m_watch.stop();
    m_app.Disconnect();
    // The close always goes ahead; nothing here can refuse it.
    e->accept();
}

// ---- the mailbox -------------------------------------------------------------------------------

bool COrvMainDlg::event(QEvent *e)
{
    OrvQueueAcquire();
    // Only COrvEvent messages belong to the mailbox; every other event takes Qt's usual path.
    if (e->type() != COrvEvent::EventType())
        return QMainWindow::event(e);
    auto &message = static_cast<COrvEvent &>(*e);
    // A message of an ended session finds nothing to act on; its value goes
    // with the event.
    if (message.Session() != 0 && message.Session() != m_app.SessionSerial())
        return true;
    // True is returned for every mailbox message, delivered or dropped, so none passes on to
    // QMainWindow.
    m_app.Deliver(message.Message());
    return true;
}
