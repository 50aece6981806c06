/*
 * Builds the timeline dialog's controls around a COrvTimelineModel and a COrvTimelineView, and
 * keeps the controls and the model in step. The constructor builds the widgets, takes a first
 * snapshot with Refresh and then moves the window to today, so that Today can use the zones that
 * snapshot brought. Changes from the user reach the model through SetRows, SetZone and
 * WindowEdited, while SetWindow and Shift set the window directly. When the dialog sets a control
 * itself, m_updating is raised so the control's change signal does not feed the same change into
 * the model a second time. A one-minute timer moves the model's now line without reading the rule
 * set again.
 */
#include "COrvTimelineDlg.h"

#include "COrvTabHost.h"
#include "COrvTimelineView.h"
#include "CWK_StatusMsg.h"
#include "CWkClock.h"
#include "OrvGuiText.h"
#include "OrvTimelineText.h"
#include "wk_log.h"

#include <QComboBox>
#include <algorithm>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The "now" line moves on once a minute.
constexpr int kNowTickMs = 60000;

// The clock's current instant as UTC milliseconds, the unit the model uses for its now line and
// that Today turns into a wall date.
int64_t NowMs(const CWkClock &clock) { return OrvMsOfTime(clock.NowUtc()); }

} // namespace

// Delegates to the other constructor with the system clock.
COrvTimelineDlg::COrvTimelineDlg(COrvTabHost &host, Scope scope, QWidget *parent)
    : COrvTimelineDlg(host, std::move(scope), CWkClock::System(), parent)
{
}

// The clock is kept by reference, so it must outlive the dialog.
COrvTimelineDlg::COrvTimelineDlg(COrvTabHost &host, Scope scope, const CWkClock &clock, QWidget *parent)
    : QDialog(parent), m_host(host), m_scope(std::move(scope)), m_clock(clock)
{
    setObjectName(QStringLiteral("COrvTimelineDlg"));
    setWindowTitle(OrvCaption(WK_MSG_TL_CAPTION));
    setSizeGripEnabled(true);
    // Created before Build, which hands the model to the view.
    m_model = new COrvTimelineModel(this);
    Build();
    // Build must run first: Refresh writes into m_zoneNote and the labels. Refresh must come
    // before ShowToday, since Today picks its zone from the source that Refresh has just set.
    Refresh();
    ShowToday();
    m_nowTimer = new QTimer(this);
    m_nowTimer->setInterval(kNowTickMs);
    // A tick only moves the now line: SetNow emits barsChanged but keeps the cached bars.
    connect(m_nowTimer, &QTimer::timeout, this, [this] { m_model->SetNow(NowMs(m_clock)); });
    m_nowTimer->start();
}

COrvTimelineDlg::~COrvTimelineDlg() = default;

void COrvTimelineDlg::Build()
{
    m_scopeText = new QLabel(this);
    m_scopeText->setObjectName(QStringLiteral("scopeText"));
    QFont bold = m_scopeText->font();
    bold.setBold(true);
    m_scopeText->setFont(bold);
    m_rowCount = new QLabel(this);
    m_rowCount->setObjectName(QStringLiteral("rowCount"));

    m_rowsChoice = new QComboBox(this);
    m_rowsChoice->setObjectName(QStringLiteral("rowsChoice"));
    m_rowsChoice->addItem(OrvMessage(WK_MSG_TL_ROWS_CAMERAS), int(COrvTimelineModel::Rows::Cameras));
    m_rowsChoice->addItem(OrvMessage(WK_MSG_TL_ROWS_RULES), int(COrvTimelineModel::Rows::Rules));
    m_zoneChoice = new QComboBox(this);
    m_zoneChoice->setObjectName(QStringLiteral("zoneChoice"));
    m_zoneChoice->addItem(OrvMessage(WK_MSG_TL_ZONE_CAMERA), int(COrvTimelineModel::Zone::Camera));
    m_zoneChoice->addItem(OrvMessage(WK_MSG_TL_ZONE_AMS), int(COrvTimelineModel::Zone::Ams));
    m_zoneChoice->addItem(OrvMessage(WK_MSG_TL_ZONE_LOCAL), int(COrvTimelineModel::Zone::Local));
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("daysSpin"));
    m_days->setRange(kMinDays, kMaxDays);
    // The same seven days as the model's default; ShowToday then passes this value to the model.
    m_days->setValue(7);
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("fromDate"));
    m_from->setCalendarPopup(true);
    m_from->setLocale(OrvDisplayLocale());
    m_from->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto *earlier = new QPushButton(OrvMessage(WK_MSG_TL_EARLIER), this);
    earlier->setObjectName(QStringLiteral("earlierButton"));
    auto *today = new QPushButton(OrvMessage(WK_MSG_TL_TODAY), this);
    today->setObjectName(QStringLiteral("todayButton"));
    auto *later = new QPushButton(OrvMessage(WK_MSG_TL_LATER), this);
    later->setObjectName(QStringLiteral("laterButton"));

    m_zoneNote = new QLabel(OrvMessage(WK_MSG_TL_ZONE_NOTES), this);
    m_zoneNote->setObjectName(QStringLiteral("zoneNote"));
    m_zoneNote->setWordWrap(true);
    // Shown or hidden by each Refresh, according to the snapshot's zone notes.
    m_zoneNote->hide();

    m_view = new COrvTimelineView(this);
    m_view->SetModel(m_model);

    auto *buttons = new QDialogButtonBox(this);
    auto *refresh = buttons->addButton(OrvMessage(WK_MSG_TL_REFRESH), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    auto *close = buttons->addButton(OrvMessage(WK_MSG_TL_CLOSE), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The only control that reads the rule set again.
    connect(refresh, &QPushButton::clicked, this, &COrvTimelineDlg::Refresh);

    auto *head = new QHBoxLayout;
    head->addWidget(m_scopeText);
    head->addStretch(1);
    head->addWidget(m_rowCount);

    auto *controls = new QHBoxLayout;
    auto *rowsLabel = new QLabel(OrvMessage(WK_MSG_TL_ROWS), this);
    rowsLabel->setBuddy(m_rowsChoice);
    auto *zoneLabel = new QLabel(OrvMessage(WK_MSG_TL_TIMES), this);
    zoneLabel->setBuddy(m_zoneChoice);
    auto *daysLabel = new QLabel(OrvMessage(WK_MSG_TL_DAYS), this);
    daysLabel->setBuddy(m_days);
    auto *fromLabel = new QLabel(OrvMessage(WK_MSG_TL_FROM), this);
    fromLabel->setBuddy(m_from);
    controls->addWidget(rowsLabel);
    controls->addWidget(m_rowsChoice);
    controls->addSpacing(12);
    controls->addWidget(zoneLabel);
    controls->addWidget(m_zoneChoice);
    controls->addSpacing(12);
    controls->addWidget(fromLabel);
    controls->addWidget(m_from);
    controls->addWidget(daysLabel);
    controls->addWidget(m_days);
    controls->addSpacing(12);
    controls->addWidget(earlier);
    controls->addWidget(today);
    controls->addWidget(later);
    controls->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(controls);
    layout->addWidget(m_zoneNote);
    layout->addWidget(m_view, 1);
    layout->addWidget(buttons);
    resize(1100, 560);

    // The guard keeps a change made by SetRows itself from running SetRows a second time through
    // this handler; the same holds for the zone choice below.
    connect(m_rowsChoice, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            SetRows(COrvTimelineModel::Rows(m_rowsChoice->currentData().toInt()));
    });
    connect(m_zoneChoice, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            SetZone(COrvTimelineModel::Zone(m_zoneChoice->currentData().toInt()));
    });
    // Both edits go through WindowEdited, which ignores them while SetWindow sets the two
    // controls, so the model gets one change carrying both values rather than one change per
    // control.
    connect(m_days, &QSpinBox::valueChanged, this, [this] { WindowEdited(); });
    connect(m_from, &QDateEdit::dateChanged, this, [this] { WindowEdited(); });
    // Moves the first date back or forward by the number of days shown, e.g. from the 10th with 7
    // days to the 3rd or to the 17th.
    connect(earlier, &QPushButton::clicked, this, [this] { Shift(-m_days->value()); });
    connect(later, &QPushButton::clicked, this, [this] { Shift(m_days->value()); });
    connect(today, &QPushButton::clicked, this, &COrvTimelineDlg::ShowToday);
}

void COrvTimelineDlg::Refresh()
{
    // A failed read leaves the previous source in the model; the now line, the zone note and the
    // texts are still updated after it.
    try {
        m_model->SetSource(OrvTimelineSource::Read(m_host.RuleSet(), m_scope, m_clock));
    } catch (const CWK_StatusMsg &e) {
        // The set could not be read: the dialog keeps what it showed.
        wk_log_message(WK_LOG_ERROR, "Timeline: the rule set could not be read: %s", e.GetMessage().c_str());
    }
    m_model->SetNow(NowMs(m_clock));
    m_zoneNote->setVisible(m_model->Source().zoneNotes);
    UpdateTexts();
}

// The model is changed first, because the row count and the empty text written by UpdateTexts
// depend on the kind of rows.
void COrvTimelineDlg::SetRows(COrvTimelineModel::Rows rows)
{
    m_model->SetRows(rows);
    m_updating = true;
    m_rowsChoice->setCurrentIndex(m_rowsChoice->findData(int(rows)));
    m_updating = false;
    UpdateTexts();
}

void COrvTimelineDlg::SetZone(COrvTimelineModel::Zone zone)
{
    m_model->SetZone(zone);
    m_updating = true;
    m_zoneChoice->setCurrentIndex(m_zoneChoice->findData(int(zone)));
    m_updating = false;
    // A zone change keeps the rows and their count, so the texts stay as they are and only the
    // view is repainted.
    m_view->viewport()->update();
}

void COrvTimelineDlg::SetWindow(const QDate &first, int days)
{
    // Clamped to the spin box's own range before it is set, so the spin box and the model get the
    // same number; e.g. 45 becomes 30.
    days = std::clamp(days, kMinDays, kMaxDays);
    m_updating = true;
    m_from->setDate(first);
    m_days->setValue(days);
    m_updating = false;
    // Called once, after both controls are set, and outside the guard, so the model is always told
    // even when neither control changed.
    m_model->SetWindow(first, days);
}

void COrvTimelineDlg::WindowEdited()
{
    if (!m_updating)
        m_model->SetWindow(m_from->date(), m_days->value());
}

// Keeps the number of days and moves only the first date.
void COrvTimelineDlg::Shift(int days) { SetWindow(m_from->date().addDays(days), m_days->value()); }

QDate COrvTimelineDlg::Today() const
{
    // RowZone already answers the AMS or local zone when one of them is chosen; under the camera
    // zone, today follows the first row's camera, and with no rows it falls back to the computer's
    // zone from the source.
    const OrvDisplayZone &zone = m_model->rowCount() > 0 ? m_model->RowZone(0) : m_model->Source().localZone;
    return OrvWallDate(zone.WallMs(NowMs(m_clock)));
}

void COrvTimelineDlg::ShowToday() { SetWindow(Today(), m_days->value()); }

void COrvTimelineDlg::UpdateTexts()
{
    const OrvTimelineSource &source = m_model->Source();
    // The heading names what the dialog was opened for, taking names from the snapshot.
    switch (m_scope.kind) {
    case Scope::Kind::System: m_scopeText->setText(OrvMessage(WK_MSG_TL_SCOPE_SYSTEM)); break;
    case Scope::Kind::Server: {
        // A server the snapshot has no name for is shown by its number.
        auto it = source.serverNames.find(m_scope.serverId);
        const std::string name =
            it != source.serverNames.end()
                ? it->second
                : CStringToUtf8(OrvMessage(WK_MSG_TL_SERVER_NUMBER, {wk_arg_int("server", m_scope.serverId)}));
        m_scopeText->setText(OrvMessage(WK_MSG_TL_SCOPE_SERVER, {wk_arg_string("server", name.c_str())}));
        break;
    }
    case Scope::Kind::Cameras:
        // A single chosen camera shown as a single camera row is headed by that row's own label;
        // otherwise the heading gives the count of the scope's camera list.
        m_scopeText->setText(
            m_scope.cameras.size() == 1 && m_model->RowsKind() == COrvTimelineModel::Rows::Cameras &&
                    m_model->rowCount() == 1
                ? m_model->RowLabel(0)
                : OrvMessage(WK_MSG_TL_SCOPE_CAMERAS, {wk_arg_int("count", int(m_scope.cameras.size()))}));
        break;
    }
    m_rowCount->setText(OrvMessage(WK_MSG_TL_ROW_COUNT, {wk_arg_int("rows", m_model->rowCount())}));
    // The text the view shows when there are no rows depends on the kind of rows.
    m_view->SetEmptyText(OrvMessage(m_model->RowsKind() == COrvTimelineModel::Rows::Cameras ? WK_MSG_TL_NO_ROWS
                                                                                            : WK_MSG_TL_NO_RULE_ROWS));
}
