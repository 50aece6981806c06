/*
 * Implements the schedule edit dialog on the shared rule-set edit dialog. The constructors settle
 * the schedule object (the one handed in, or a new one from the rule set) and the mode. Build then
 * lays out the name row, an editable week grid and a hint, and connects both name and grid edits
 * to UpdateOk. accept checks the name against the rule set, writes the grid's ranges into the
 * schedule and sends a create or change request. OnCompletion passes the answers to the base
 * routing and stores the schedule when the change is confirmed.
 */
#include "COrvSchedulesEditDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvScheduleGrid.h"
#include "OrvGuiText.h"
#include "OrvRuleSetKinds.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::unique_ptr<CAmsSchedule> NewSchedule(COrvTabHost &host)
{
    CAmsAlarmSuspensionRules &ruleSet = host.RuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    // Made under the rule-set lock, since the new schedule is taken from the rule set.
    return CAmsSchedule::NewSchedule(ruleSet, "NEW");
}

} // namespace

COrvSchedulesEditDlg::COrvSchedulesEditDlg(COrvTabHost &host, QWidget *parent)
    : COrvSchedulesEditDlg(host, nullptr, parent)
{
}

// Null or a clone gives MODE_ADD; a plain copy of a listed schedule gives MODE_EDIT.
COrvSchedulesEditDlg::COrvSchedulesEditDlg(COrvTabHost &host, std::unique_ptr<CAmsSchedule> schedule, QWidget *parent)
    // A new schedule (the Add button, the wizard) and a clone are added; a
    // plain copy of a listed schedule is changed.
    : COrvSchedulesEditDlg(host, std::move(schedule), schedule && !schedule->IsClone() ? MODE_EDIT : MODE_ADD, parent)
{
}

// The base gets the schedule's name, or "NEW" when there is none; m_schedule then takes the given
// schedule or makes a new one.
COrvSchedulesEditDlg::COrvSchedulesEditDlg(COrvTabHost &host, std::unique_ptr<CAmsSchedule> &&schedule, Mode mode,
                                           QWidget *parent)
    : COrvRuleSetEditDlg(host, mode, TextsOf<OrvScheduleKind>(), schedule ? schedule->GetName() : std::string("NEW"),
                         parent),
      m_schedule(schedule ? std::move(schedule) : NewSchedule(host))
{
    Build();
}

COrvSchedulesEditDlg::~COrvSchedulesEditDlg() = default;

void COrvSchedulesEditDlg::Build()
{
    setObjectName(QStringLiteral("COrvSchedulesEditDlg"));
    NameEdit()->setMinimumWidth(260);

    m_grid = new COrvScheduleGrid(COrvScheduleGrid::MODE_WEEK, this);
    m_grid->setObjectName(QStringLiteral("scheduleGrid"));
    // Unlike the tab's grid, the full size hint is the minimum here.
    m_grid->setMinimumSize(m_grid->sizeHint());
    m_grid->Enable(true);
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        m_grid->LoadSchedule(m_schedule->GetTimeRanges());
    }

    m_hint = new QLabel(OrvMessage(WK_MSG_GRID_KEYBOARD_HINT), this);
    m_hint->setObjectName(QStringLiteral("gridHint"));
    m_hint->setWordWrap(true);
    QPalette muted = m_hint->palette();
    // The hint is drawn in the palette's placeholder colour.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_hint->setPalette(muted);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(new QLabel(QStringLiteral("Nom:"), this));
    nameRow->addWidget(NameEdit());
    nameRow->addWidget(NameNotice(), 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addLayout(nameRow);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Planification:"), this));
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_hint);
    layout->addWidget(Buttons());

    connect(NameEdit(), &QLineEdit::textChanged, this, &COrvSchedulesEditDlg::UpdateOk);
    // Any cell change counts as a grid change, even one that is later undone.
    connect(m_grid, &CRspCfgCtrl::CellsChanged, this, [this] {
        m_gridModified = true;
        UpdateOk();
    });
    // The dialog starts unmodified whatever the setup emitted, so a freshly opened, untouched
    // schedule keeps OK disabled.
    m_gridModified = false;
    UpdateOk();
    NameEdit()->setFocus();
}

// OK needs a non-empty name, at least one set cell, and either a grid edit or a renamed field; for
// example, an edited schedule whose grid was cleared keeps OK disabled.
void COrvSchedulesEditDlg::UpdateOk()
{
    // A rename counts against the name the dialog opened with, so that a
    // failed send (which has already set the new name) changes nothing.
    OkButton()->setEnabled(!NameEmpty() && m_grid->AnySet() && (m_gridModified || NameChanged()));
}

void COrvSchedulesEditDlg::accept()
{
    // Enter still reaches accept while OK is disabled, and a second OK must not send again while
    // the first answer is awaited.
    if (IsWaiting() || IsClosing() || !OkButton()->isEnabled())
        return;
    const std::string name = EditedName();
    m_schedule->SetName(name);
    int taken = -1;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        // taken is the id of the schedule with this name, if any; NameFree weighs it against this
        // schedule's id and clone mark, and on false the dialog stays open without sending.
        taken = OrvScheduleKind::IdByName(ruleSet, name);
    }
    if (!NameFree(taken, m_schedule->GetId(), m_schedule->IsClone()))
        return;

    // Rows the user left alone come back with the AMS's own ranges.
    CWKSchedule::RangeSet ranges;
    m_grid->StoreSchedule(ranges);
    // Ranges the schedule refuses are logged and left out, and the request is still sent with the
    // others.
    m_schedule->DeleteAllTimeRanges();
    for (const CWKTimeOfDayRange &range : ranges)
        if (m_schedule->AddTimeRange(range) != 0)
            WK_LOG_G_ERROR_AT("COrvSchedulesEditDlg: grid range %s refused", range.ToString().c_str());

    // A new schedule and a clone are created; only a plain copy is sent as a change.
    if (m_mode == MODE_ADD)
        Send(Orv::CreateSchedule{*m_schedule});
    else
        Send(Orv::ChangeSchedule{*m_schedule});
}

bool COrvSchedulesEditDlg::OnCompletion(OrvCompletion &completion)
{
    // The result tells the tab whether the answer was this dialog's, so the tab's RouteCompletion
    // stops there.
    return RouteAnswer<OrvScheduleKind>(completion, *m_schedule,
                                        [this](Orv::OnScheduleChanged &) { StoreChanged<OrvScheduleKind>(*m_schedule); });
}
