#include "COrvMainDlg.h"

#include "CAlarmStatesDlg.h"
#include "CIzoServersDlg.h"
#include "COrvEvents.h"
#include "COrvMainApp.h"
#include "COrvMessageDlgs.h"
#include "OrvGuiText.h"
#include "wk_log.h"
#include "wk_mutex.h"
#include "wk_version.h"

#include <QApplication>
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

#include <exception>
#include <map>
#include <vector>

namespace {

struct TabInfo {
    OrvTabKind kind;
    int captionId;
    const char *failureText;
};

constexpr TabInfo kTabs[ORV_TAB_COUNT] = {
    {ORV_TAB_SERVERS, WK_MSG_ANALYTICS_SERVERS, "Internal error: IZO Server dialog initialization failed. "},
    {ORV_TAB_ACK_STATES, WK_MSG_ACK_STATES, "Internal error: Alarm State dialog initialization failed. "},
    {ORV_TAB_RULES, WK_MSG_ALARM_SUSPENSION_RULES,
     "Internal error: ORV Alarm Suspension Rules dialog initialization failed. "},
    {ORV_TAB_HOLIDAYS, WK_MSG_HOLIDAYS_EXCEPTIONS,
     "Internal error: ORV Holidays/Exceptions dialog initialization failed. "},
    {ORV_TAB_SCHEDULES, WK_MSG_SCHEDULES, "Internal error: ORV Schedules dialog initialization failed. "},
    {ORV_TAB_USERS, WK_MSG_USERS, "Internal error: ORV User dialog initialization failed. "},
    {ORV_TAB_SYSTEM, WK_MSG_SYSTEM_SETUP, "Internal error: System setup dialog initialization failed. "},
};

// The size of the dialog in the original layout, at the usual dialog font.
constexpr int kInitialWidth = 1060;
constexpr int kInitialHeight = 560;

} // namespace

COrvMainDlg::COrvMainDlg(COrvMainApp &app, TabFactory factory)
    : m_app(app), m_factory(std::move(factory)), m_tabControl(new QTabWidget(this))
{
    setObjectName(QStringLiteral("COrvMainDlg"));
    setWindowTitle(QStringLiteral("Veltria Tarnwick"));
    setWindowIcon(QIcon(QStringLiteral(":/tarnwick/tarnwick.png")));
    if (!m_factory)
        m_factory = [&app](OrvTabKind kind, const QString &caption) -> COrvTabPage * {
            if (kind == ORV_TAB_SERVERS)
                return new CIzoServersDlg(app);
            if (kind == ORV_TAB_ACK_STATES)
                return new CAlarmStatesDlg(app);
            return new COrvSummaryPage(kind, caption);
        };
    m_tabControl->setObjectName(QStringLiteral("tabControl"));
    m_tabControl->setDocumentMode(false);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(m_tabControl);
    setCentralWidget(central);
    resize(kInitialWidth, kInitialHeight);

    for (int pane = 0; pane < 2; ++pane) {
        m_panes[pane] = new QLabel(this);
        m_panes[pane]->setObjectName(QStringLiteral("statusPane%1").arg(pane));
        m_panes[pane]->setMinimumWidth(1); // long texts are cut, never widen the window
        m_panes[pane]->setContentsMargins(6, 2, 6, 2);
        m_panes[pane]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }
    // Two thirds progress and results, one third the connection state.
    statusBar()->addWidget(m_panes[0], 2);
    statusBar()->addWidget(m_panes[1], 1);
    statusBar()->setSizeGripEnabled(true);

    CreateMenus();
    m_watch.setInterval(app.GetLimits().watchPeriodMs);
    connect(&m_watch, &QTimer::timeout, this, [this] { m_app.CheckInactivity(); });
}

COrvMainDlg::~COrvMainDlg() = default;

void COrvMainDlg::CreateMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Fichier"));
    QAction *connectAction = file->addAction(QStringLiteral("Connexion au Serveur de Gestion des Alarmes(AMS) ..."));
    connectAction->setObjectName(QStringLiteral("connectAction"));
    connect(connectAction, &QAction::triggered, this, [this] { m_app.ConnectCommand(); });
    file->addSeparator();
    QAction *exitAction = file->addAction(QStringLiteral("&Fin"));
    exitAction->setObjectName(QStringLiteral("exitAction"));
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
    m_currentTab = m_tabControl->count() > 0 ? 0 : -1;
    m_tabControl->setCurrentIndex(m_currentTab);
    connect(m_tabControl, &QTabWidget::currentChanged, this, &COrvMainDlg::OnTabChanged);
    m_watch.start();
    m_app.SetBusy(true);
}

void COrvMainDlg::CreateTabs()
{
    unsigned mask = 0;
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
        mask |= 1u << info.kind;
    }
    m_app.SetTabMask(mask);
}

void COrvMainDlg::OnTabChanged(int index)
{
    m_currentTab = index;
    if (QWidget *page = m_tabControl->widget(index))
        page->setFocus();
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

void COrvMainDlg::SetStatusText(int pane, const std::string &text)
{
    QCoreApplication::postEvent(this, new COrvEvent(ORV_MSG_STATUS_TEXT, pane, OrvPayload(text), 0));
}

void COrvMainDlg::SetStatusTextDirect(int pane, const QString &text)
{
    if (pane < 0 || pane > 1) {
        wk_log_message(WK_LOG_G_ERROR, "SetStatusText: bad pane %d", pane);
        return;
    }
    m_panes[pane]->setText(text);
    m_panes[pane]->setToolTip(text);
}

QString COrvMainDlg::StatusText(int pane) const { return pane == 0 || pane == 1 ? m_panes[pane]->text() : QString(); }

void COrvMainDlg::SetBusy(bool busy)
{
    // The rule set views need a loaded session to show anything.
    bool ruleSetBusy = busy || !m_app.GetClient() || !m_app.IsSessionReady();
    for (COrvTabPage *page : m_tabs) {
        if (!page)
            continue;
        OrvTabKind kind = page->Kind();
        bool ruleSetView = kind == ORV_TAB_RULES || kind == ORV_TAB_HOLIDAYS || kind == ORV_TAB_SCHEDULES;
        page->SetBusy(ruleSetView ? ruleSetBusy : busy);
    }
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

COrvTabPage *COrvMainDlg::EditorOr(OrvTabKind kind) const
{
    COrvTabPage *rules = m_tabs[ORV_TAB_RULES];
    return rules && rules->HasOpenEditor() ? rules : m_tabs[kind];
}

void COrvMainDlg::UpdateRuleSetSummaries()
{
    CAmsAlarmSuspensionRules &ruleSet = m_app.GetRuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    std::vector<CAlarmSuspensionRule *> rules;
    std::map<int, CWKSchedule *> schedules;
    std::map<int, CHolidayExceptionList *> lists;
    ruleSet.CollectRules(rules);
    ruleSet.CollectSchedules(schedules);
    ruleSet.CollectDateLists(lists);
    const int counts[] = {int(rules.size()), int(lists.size()), int(schedules.size())};
    const OrvTabKind kinds[] = {ORV_TAB_RULES, ORV_TAB_HOLIDAYS, ORV_TAB_SCHEDULES};
    for (int i = 0; i < 3; ++i)
        if (auto *summary = dynamic_cast<COrvSummaryPage *>(m_tabs[kinds[i]]))
            summary->SetCount(counts[i]);
}

// ---- keys and closing ------------------------------------------------------------------------

void COrvMainDlg::keyPressEvent(QKeyEvent *e)
{
    // Enter and Escape never close the console.
    switch (e->key()) {
    case Qt::Key_Escape:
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
    m_watch.stop();
    m_app.Disconnect();
    e->accept();
}

// ---- the mailbox -------------------------------------------------------------------------------

bool COrvMainDlg::event(QEvent *e)
{
    if (e->type() != COrvEvent::EventType())
        return QMainWindow::event(e);
    auto &message = static_cast<COrvEvent &>(*e);
    // A message of an ended session finds nothing to act on; its payload
    // goes with the event.
    if (message.Session() != 0 && message.Session() != m_app.SessionSerial())
        return true;
    Dispatch(message);
    return true;
}

namespace {

// The text payload of a message, "" when there is none.
std::string TextOf(COrvEvent &e)
{
    const std::string *text = OrvPayloadValue<std::string>(e.Payload());
    return text ? *text : std::string();
}

} // namespace

void COrvMainDlg::Dispatch(COrvEvent &e)
{
    auto tab = [this](OrvTabKind kind) { return m_tabs[kind]; };
    const int id = e.MessageId();
    const int argument = static_cast<int>(e.Argument());
    switch (id) {
    case ORV_CMD_SHOW_TEXT:
        emit m_app.messageShown(Utf8ToCString(TextOf(e)));
        OrvMessageBox(this, Utf8ToCString(TextOf(e)));
        break;
    case ORV_CMD_CONNECT:
        m_app.ConnectCommand();
        break;
    case ORV_CMD_EXIT:
        close();
        break;
    case ORV_CMD_ABOUT:
        ShowAbout();
        break;
    case ORV_CMD_FATAL_ERROR:
        m_app.Disconnect();
        break;
    case ORV_CMD_SESSION_EXPIRED:
        m_app.HandleSessionExpired();
        break;
    case ORV_CMD_RELOAD:
        m_app.HandleReload();
        break;
    case ORV_MSG_STATUS_TEXT:
        SetStatusTextDirect(argument, Utf8ToCString(TextOf(e)));
        break;
    case ORV_MSG_SERVER_ERROR:
        if (const COrvServerError *error = OrvPayloadValue<COrvServerError>(e.Payload()))
            m_app.HandleServerError(*error);
        break;
    case ORV_MSG_RULE_SAVED:
        if (COrvTabPage *rules = tab(ORV_TAB_RULES)) {
            auto *rule = OrvPayloadValue<std::unique_ptr<CAmsAlarmSuspensionRule>>(e.Payload());
            rules->RuleSaved(argument, rule ? std::move(*rule) : nullptr);
        }
        break;
    case ORV_MSG_RULE_FAILED:
    case ORV_MSG_RULE_DELETE_FAILED:
        if (COrvTabPage *rules = tab(ORV_TAB_RULES))
            rules->RequestFailed(TextOf(e), id == ORV_MSG_RULE_DELETE_FAILED);
        break;
    case ORV_MSG_RULE_DELETED:
        if (COrvTabPage *rules = tab(ORV_TAB_RULES))
            rules->ItemDeleted();
        break;
    case ORV_MSG_SCHEDULE_SAVED:
        if (COrvTabPage *page = EditorOr(ORV_TAB_SCHEDULES))
            page->ScheduleSaved(argument);
        break;
    case ORV_MSG_SCHEDULE_FAILED:
        if (COrvTabPage *page = EditorOr(ORV_TAB_SCHEDULES))
            page->RequestFailed(TextOf(e), false);
        break;
    case ORV_MSG_SCHEDULE_DELETED:
        if (COrvTabPage *page = tab(ORV_TAB_SCHEDULES))
            page->ItemDeleted();
        break;
    case ORV_MSG_SCHEDULE_DELETE_FAILED:
        if (COrvTabPage *page = tab(ORV_TAB_SCHEDULES))
            page->RequestFailed(TextOf(e), true);
        break;
    case ORV_MSG_LIST_SAVED:
        if (COrvTabPage *page = EditorOr(ORV_TAB_HOLIDAYS))
            page->ListSaved(argument, TextOf(e));
        break;
    case ORV_MSG_LIST_FAILED:
        if (COrvTabPage *page = EditorOr(ORV_TAB_HOLIDAYS))
            page->RequestFailed(TextOf(e), false);
        break;
    case ORV_MSG_LIST_DELETED:
        if (COrvTabPage *page = tab(ORV_TAB_HOLIDAYS))
            page->ItemDeleted();
        break;
    case ORV_MSG_LIST_DELETE_FAILED:
        if (COrvTabPage *page = tab(ORV_TAB_HOLIDAYS))
            page->RequestFailed(TextOf(e), true);
        break;
    case ORV_MSG_RULES_RELOADED:
        UpdateRuleSetSummaries();
        if (COrvTabPage *page = tab(ORV_TAB_HOLIDAYS))
            page->RuleSetReloaded(m_tabControl->currentWidget() == page);
        if (COrvTabPage *page = tab(ORV_TAB_SCHEDULES))
            page->RuleSetReloaded(m_tabControl->currentWidget() == page);
        if (COrvTabPage *page = tab(ORV_TAB_RULES); page && m_tabControl->currentWidget() == page)
            page->RuleSetReloaded(true);
        break;
    case ORV_MSG_SERVERS_LOADED:
        if (auto *servers = OrvPayloadValue<std::vector<CIzoServerParams>>(e.Payload()); servers && tab(ORV_TAB_SERVERS))
            tab(ORV_TAB_SERVERS)->LoadIzoServers(std::move(*servers));
        break;
    case ORV_MSG_USERS_LOADED:
        if (auto *users = OrvPayloadValue<std::pair<std::vector<COrvUserParams>, std::string>>(e.Payload());
            users && tab(ORV_TAB_USERS))
            tab(ORV_TAB_USERS)->LoadUsers(std::move(users->first), users->second);
        break;
    case ORV_MSG_STATES_LOADED:
        if (auto *states = OrvPayloadValue<std::vector<CAlarmStateParams>>(e.Payload()); states && tab(ORV_TAB_ACK_STATES))
            tab(ORV_TAB_ACK_STATES)->LoadAlarmStates(std::move(*states));
        break;
    case ORV_MSG_DBPROP_LOADED:
        if (auto *properties = OrvPayloadValue<COrvDatabaseProperties>(e.Payload()); properties && tab(ORV_TAB_SYSTEM))
            tab(ORV_TAB_SYSTEM)->LoadDatabaseProperties(*properties);
        break;
    case ORV_MSG_LOAD_COMPLETE:
        m_app.HandleLoadComplete();
        break;
    case ORV_MSG_SERVER_ADDED:
    case ORV_MSG_USER_ADDED:
    case ORV_MSG_STATE_ADDED: {
        OrvTabKind kind = id == ORV_MSG_SERVER_ADDED ? ORV_TAB_SERVERS
                          : id == ORV_MSG_USER_ADDED ? ORV_TAB_USERS
                                                     : ORV_TAB_ACK_STATES;
        const COrvIdPair *ids = OrvPayloadValue<COrvIdPair>(e.Payload());
        if (ids && tab(kind))
            tab(kind)->ItemAdded(ids->tempId, ids->newId);
        m_app.SetBusy(false);
        break;
    }
    case ORV_MSG_DONE:
        m_app.SetBusy(false);
        break;
    case ORV_MSG_SERVER_DELETED:
        m_app.HandleServerDeleted();
        break;
    case ORV_MSG_SERVER_RESTORED: {
        const bool *named = OrvPayloadValue<bool>(e.Payload());
        m_app.HandleServerRestored(argument, named && *named);
        break;
    }
    default:
        wk_log_message(WK_LOG_G_ERROR, "COrvMainDlg: unknown message %d dropped", id);
        break;
    }
}
