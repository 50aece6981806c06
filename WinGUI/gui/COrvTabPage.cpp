/*
 * Provides the base tab page and a summary page. The base page keeps the busy state, disabling the
 * whole page while busy and calling Refresh. It also sets keyboard focus through the focus proxy
 * that SetMainControl installs. OrderTabs chains the tab order so that Tab starts at the main
 * control. COrvSummaryPage shows a logo, a heading, a summary text and an indeterminate progress
 * bar. It turns load completions into a count text or a database-properties text, keeps the server
 * list for name lookups, and Show picks between the loading text and the stored text according to
 * the busy state.
 */
#include "COrvTabPage.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

#include <vector>

COrvTabPage::COrvTabPage(OrvTabKind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {}

void COrvTabPage::SetBusy(bool busy)
{
    // The flag is stored before Refresh so that Refresh sees the new state; setEnabled also
    // disables every child control.
    m_busy = busy;
    setEnabled(!busy);
    Refresh();
}

void COrvTabPage::FocusList()
{
    if (QWidget *proxy = focusProxy()) {
        proxy->setFocus(Qt::TabFocusReason);
        return;
    }
    // With no proxy, the focus chain is walked among this page's descendants, stopping when it
    // leaves the page or comes back to it; the first visible, enabled, tab-focusable control takes
    // focus.
    for (QWidget *next = nextInFocusChain(); next != this && isAncestorOf(next); next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(this) && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // When no control qualifies, the page itself takes focus.
    setFocus(Qt::TabFocusReason);
}

void COrvTabPage::SetMainControl(QWidget *control)
{
    setFocusProxy(control);
    OrderTabs();
}

void COrvTabPage::OrderTabs()
{
    QWidget *first = focusProxy();
    if (!first)
        return;
    // Every other tab-focusable descendant is collected in its current focus-chain order, skipping
    // the main control and its own children, which keep their internal order.
    std::vector<QWidget *> controls;
    for (QWidget *next = nextInFocusChain(); next != this && isAncestorOf(next); next = next->nextInFocusChain())
        if (next != first && (next->focusPolicy() & Qt::TabFocus) && !first->isAncestorOf(next))
            controls.push_back(next);
    QWidget *previous = first;
    // Each control is chained after the previous one, starting from the main control; a chain of
    // A, L, B with L as the main control becomes L, A, B.
    for (QWidget *control : controls) {
        setTabOrder(previous, control);
        previous = control;
    }
}

namespace {

// "N item(s)" in the page's own words.
QString CountText(OrvTabKind kind, int count)
{
    // The count fills %n; for example, a count of 3 on the servers tab gives "3 serveur(s)
    // d'analyse". A kind not listed gives an empty text.
    switch (kind) {
    case ORV_TAB_SERVERS:
        return COrvSummaryPage::tr("%n serveur(s) d'analyse", nullptr, count);
    case ORV_TAB_ACK_STATES:
        return COrvSummaryPage::tr("%n état(s) d'acquittement", nullptr, count);
    case ORV_TAB_RULES:
        return COrvSummaryPage::tr("%n règle(s) de suspension d'alarmes", nullptr, count);
    case ORV_TAB_HOLIDAYS:
        return COrvSummaryPage::tr("%n liste(s) de jours fériés et d'exceptions", nullptr, count);
    case ORV_TAB_SCHEDULES:
        return COrvSummaryPage::tr("%n planning(s)", nullptr, count);
    case ORV_TAB_USERS:
        return COrvSummaryPage::tr("%n utilisateur(s)", nullptr, count);
    default:
        return {};
    }
}

} // namespace

COrvSummaryPage::COrvSummaryPage(OrvTabKind kind, const QString &title, QWidget *parent)
    : COrvTabPage(kind, parent), m_summary(new QLabel(this)), m_progress(new QProgressBar(this))
{
    // The object name carries the kind's number, so a kind of value 2 gives tabPage2.
    setObjectName(QStringLiteral("tabPage%1").arg(int(kind)));
    auto *logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/tarnwick/tarnwick.png"))
                        .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    auto *heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);

    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setAlignment(Qt::AlignCenter);
    m_summary->setWordWrap(true);
    // The summary text takes the palette's placeholder color as its text color, so it looks muted.
    QPalette muted = m_summary->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_summary->setPalette(muted);

    // An indeterminate bar: the load has no known length.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(240);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(logo);
    layout->addWidget(heading);
    layout->addWidget(m_summary);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // This text stays until a load completes or ClearList resets it; Show applies it now.
    m_text = tr("Aucune donnée chargée.");
    Show();
}

void COrvSummaryPage::SetBusy(bool busy)
{
    // The base call already refreshes the page; Show then brings the summary text and the progress
    // bar in line with the new state.
    COrvTabPage::SetBusy(busy);
    Show();
}

void COrvSummaryPage::ClearList()
{
    m_servers.clear();
    m_text = tr("Aucune donnée chargée.");
    Show();
}

void COrvSummaryPage::OnCompletion(OrvCompletion &completion)
{
    std::visit(OrvOn(
                   [this](Orv::OnIzoServersLoaded &m) {
                       // The servers are moved out of the completion, so its list is left
                       // moved-from for any later reader.
                       m_servers = std::move(m.servers);
                       SetCount(int(m_servers.size()));
                   },
                   [this](Orv::OnUsersLoaded &m) { SetCount(int(m.users.size())); },
                   [this](Orv::OnAlarmStatesLoaded &m) { SetCount(int(m.states.size())); },
                   [this](Orv::OnDatabasePropertiesLoaded &m) {
                       // The database properties replace whatever count text was shown before.
                       m_text = tr("Espace disque minimum : %1 Mo\nConservation des enregistrements : %2 jours\n"
                                   "Maintenance quotidienne : %3 h")
                                    .arg(m.properties.freeSpaceMB)
                                    .arg(m.properties.keepDays)
                                    .arg(m.properties.maintenanceHour);
                       Show();
                   }),
               completion);
}

std::string COrvSummaryPage::GetIzoServerName(int serverId) const
{
    for (const CIzoServerParams &server : m_servers)
        if (server.id == serverId)
            return server.name;
    return "???";
}

void COrvSummaryPage::SetCount(int count)
{
    m_text = CountText(Kind(), count);
    Show();
}

QString COrvSummaryPage::SummaryText() const { return m_summary->text(); }

void COrvSummaryPage::Show()
{
    // While busy, only the loading text shows; m_text is kept, so it comes back when the busy
    // state ends.
    m_summary->setText(IsBusy() ? tr("Chargement en cours…") : m_text);
    m_progress->setVisible(IsBusy());
}
