/*
 * Builds the schedules tab on the shared rule-set tab, with the names and their buttons on the
 * left and a read-only week grid on the right. The base class drives the selection and the
 * commands. This class supplies the schedule steps: listing every schedule's name, loading the
 * selected schedule's ranges into the grid, clearing the grid, and making the edit dialog for a
 * new schedule or for a copy of a listed one. Completions are routed with the schedule kind, so
 * reloads, delete answers and failures reach the base class.
 */
#include "COrvSchedulesDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvScheduleGrid.h"
#include "COrvTextList.h"
#include "OrvGuiText.h"
#include "OrvRuleSetKinds.h"
#include "wk_mutex.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


COrvSchedulesDlg::COrvSchedulesDlg(COrvTabHost &host, QWidget *parent)
    : COrvRuleSetTabDlg(host, ORV_TAB_SCHEDULES, OrvDeleteKind::Of<OrvScheduleKind>(), OrvScheduleKind::kConfirmDelete,
                        parent),
      m_grid(new COrvScheduleGrid(COrvScheduleGrid::MODE_WEEK, this))
{
    setObjectName(QStringLiteral("COrvSchedulesDlg"));
    m_grid->setObjectName(QStringLiteral("scheduleGrid"));
    // The grid only shows the selected schedule.
    m_grid->Enable(false);
    // The grid's minimum size hint becomes its minimum size, so it cannot shrink below its own
    // hint.
    m_grid->setMinimumSize(m_grid->minimumSizeHint());

    auto *buttons = new QGridLayout;
    buttons->setSpacing(6);
    buttons->addWidget(AddButton(), 0, 0);
    buttons->addWidget(CloneButton(), 0, 1);
    buttons->addWidget(EditButton(), 1, 0);
    buttons->addWidget(DeleteButton(), 1, 1);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(new QLabel(QStringLiteral("Nom:"), Content()));
    left->addWidget(NameList(), 1);
    left->addLayout(buttons);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(new QLabel(QStringLiteral("Planification:"), Content()));
    right->addWidget(m_grid, 1);

    auto *columns = new QHBoxLayout(Content());
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(14);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    NameList()->setMinimumWidth(200);
    NameList()->setMaximumWidth(280);
    // Called last, after the columns fill Content, so the page holds the content and the notice.
    LayOutPage();
}

COrvSchedulesDlg::~COrvSchedulesDlg() = default;

void COrvSchedulesDlg::OnCompletion(OrvCompletion &completion) { RouteCompletion<OrvScheduleKind>(completion); }

void COrvSchedulesDlg::Rebuild(bool keepSelection)
{
    // The predicate accepts every schedule, so each one in the rule set is listed.
    FillNames(NamesOf<OrvScheduleKind>([](const CWKSchedule &) { return true; }), keepSelection);
}

bool COrvSchedulesDlg::ShowObject(int id)
{
    CWKSchedule::RangeSet ranges;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        const CWKSchedule *schedule = ruleSet.GetSchedule(id);
        // False tells ShowSelection to clear the grid and leave m_shownId at 0.
        if (!schedule)
            return false;
        ranges = schedule->GetTimeRanges();
    }
    m_grid->LoadSchedule(ranges);
    return true;
}

void COrvSchedulesDlg::ClearShown() { m_grid->ClearCells(); }

std::unique_ptr<COrvRuleSetEditDlg> COrvSchedulesDlg::MakeEditor(int id, bool clone)
{
    // Id 0 is Add: a dialog that makes its own new schedule.
    if (!id)
        return std::make_unique<COrvSchedulesEditDlg>(m_host, this);
    // A null copy leaves RunEditor without a dialog, so nothing opens.
    std::unique_ptr<CAmsSchedule> copy = OrvCopyOf<OrvScheduleKind>(m_host, id, clone);
    if (!copy)
        return nullptr;
    return std::make_unique<COrvSchedulesEditDlg>(m_host, std::move(copy), this);
}
