#include "COrvSchedulesDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CAmsSchedule.h"
#include "COrvMessageDlgs.h"
#include "COrvScheduleGrid.h"
#include "COrvSchedulesEditDlg.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "COrvTextList.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

// The objects a delete run of this tab removes.
struct OrvScheduleDeletes {
    using Object = CWKSchedule;
    static constexpr const char *kWhat = "Schedule";
    static constexpr int kFailedMessage = WK_MSG_SCHEDULE_DELETE_FAILED;
    static constexpr int kStillUsedMessage = WK_MSG_SCHEDULE_DELETED_BUT_USED;
    static CWKSchedule *Find(CAmsAlarmSuspensionRules &ruleSet, int id) { return ruleSet.GetSchedule(id); }
    static void Drop(CAmsAlarmSuspensionRules &ruleSet, CWKSchedule *object) { ruleSet.DeleteSchedule(object, false); }
    static OrvRequest Request(const CWKSchedule &object) { return Orv::DeleteSchedule{object}; }
};

COrvSchedulesDlg::COrvSchedulesDlg(COrvTabHost &host, QWidget *parent)
    : COrvTabPage(ORV_TAB_SCHEDULES, parent), m_host(host), m_names(new COrvNamesList(this)),
      m_grid(new COrvScheduleGrid(COrvScheduleGrid::MODE_WEEK, this)),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_cloneButton(new QPushButton(QStringLiteral("Clone"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Suppression"), this)), m_content(new QWidget(this)),
      m_notSupported(new QLabel(this)),
      m_deletes(host, this, [this](QDialog &dialog) { return ShowMessage(dialog); },
                [this] {
                    RebuildList(false);
                    UpdateControls();
                })
{
    setObjectName(QStringLiteral("COrvSchedulesDlg"));
    m_names->setObjectName(QStringLiteral("nameList"));
    m_grid->setObjectName(QStringLiteral("scheduleGrid"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_cloneButton->setObjectName(QStringLiteral("cloneButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_notSupported->setObjectName(QStringLiteral("notSupportedText"));
    m_notSupported->setAlignment(Qt::AlignCenter);
    m_notSupported->setWordWrap(true);
    m_notSupported->setText(OrvMessage(WK_MSG_SUSPENSION_NOT_SUPPORTED));
    m_notSupported->hide();

    // The grid only shows the selected schedule.
    m_grid->Enable(false);
    m_grid->setMinimumSize(m_grid->minimumSizeHint());

    auto *buttons = new QGridLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_addButton, 0, 0);
    buttons->addWidget(m_cloneButton, 0, 1);
    buttons->addWidget(m_editButton, 1, 0);
    buttons->addWidget(m_deleteButton, 1, 1);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(new QLabel(QStringLiteral("Nom:"), m_content));
    left->addWidget(m_names, 1);
    left->addLayout(buttons);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(new QLabel(QStringLiteral("Planification:"), m_content));
    right->addWidget(m_grid, 1);

    auto *columns = new QHBoxLayout(m_content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(14);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    m_names->setMinimumWidth(200);
    m_names->setMaximumWidth(280);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_notSupported, 1);

    connect(m_addButton, &QPushButton::clicked, this, &COrvSchedulesDlg::OnAdd);
    connect(m_cloneButton, &QPushButton::clicked, this, &COrvSchedulesDlg::OnClone);
    connect(m_editButton, &QPushButton::clicked, this, &COrvSchedulesDlg::OnEdit);
    connect(m_deleteButton, &QPushButton::clicked, this, &COrvSchedulesDlg::OnDelete);
    connect(m_names, &COrvTextList::SelectionChanged, this, [this] { ShowSelection(false); });
    connect(m_names, &QAbstractItemView::doubleClicked, this, &COrvSchedulesDlg::OnEdit);
    m_names->installEventFilter(this);
    SetMainControl(m_names);
    UpdateControls();
}

COrvSchedulesDlg::~COrvSchedulesDlg() = default;

int COrvSchedulesDlg::ShowMessage(QDialog &dialog) { return OrvRunMessage(dialog, &m_messageDlg); }

// ---- state -------------------------------------------------------------------------------------

void COrvSchedulesDlg::SetBusy(bool busy)
{
    COrvTabPage::SetBusy(busy);
    setEnabled(true);
    UpdateControls();
}

void COrvSchedulesDlg::UpdateControls()
{
    const bool blocked = IsInputBlocked();
    const size_t selected = m_names->SelectedIds().size();
    m_names->setEnabled(!blocked);
    m_addButton->setEnabled(!blocked);
    m_cloneButton->setEnabled(!blocked && selected == 1);
    m_editButton->setEnabled(!blocked && selected == 1);
    m_deleteButton->setEnabled(!blocked && selected >= 1);
    // Without alarm suspension on the AMS there is nothing to show but why.
    const bool shown = IsBusy() || m_host.IsSuspensionSupported();
    m_content->setVisible(shown);
    m_notSupported->setVisible(!shown);
}

void COrvSchedulesDlg::ClearList()
{
    // The session is gone (or reloads): a delete run has nothing to wait for.
    m_deletes.Drop();
    m_names->Clear();
    m_grid->ClearCells();
    m_shownId = 0;
    UpdateControls();
}

void COrvSchedulesDlg::CloseEditDialogs()
{
    if (m_messageDlg)
        m_messageDlg->reject();
    if (m_editDlg)
        m_editDlg->CloseWithoutAsking();
}

void COrvSchedulesDlg::RebuildList(bool keepSelection)
{
    std::vector<std::pair<int, QString>> items;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        std::map<int, CWKSchedule *> schedules;
        ruleSet.CollectSchedules(schedules);
        for (const auto &[id, schedule] : schedules)
            items.emplace_back(id, Utf8ToCString(schedule->GetName()));
    }
    m_names->Fill(std::move(items), keepSelection);
    m_shownId = 0;
    ShowSelection(true);
}

void COrvSchedulesDlg::ShowSelection(bool force)
{
    UpdateControls();
    const std::vector<int> ids = m_names->SelectedIds();
    if (ids.size() != 1) {
        m_grid->ClearCells();
        m_shownId = 0;
        return;
    }
    if (ids.front() == m_shownId && !force)
        return;
    CWKSchedule::RangeSet ranges;
    bool found = false;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        if (const CWKSchedule *schedule = ruleSet.GetSchedule(ids.front())) {
            ranges = schedule->GetTimeRanges();
            found = true;
        }
    }
    if (!found) {
        m_grid->ClearCells();
        m_shownId = 0;
        return;
    }
    m_shownId = ids.front();
    m_grid->LoadSchedule(ranges);
}

void COrvSchedulesDlg::SelectAndShow(int id)
{
    {
        const QSignalBlocker blocker(m_names);
        m_names->SelectId(id);
    }
    ShowSelection(true);
    m_names->setFocus();
}

void COrvSchedulesDlg::OnCompletion(OrvCompletion &completion)
{
    // An open edit dialog takes the answers to its own request.
    if (m_editDlg && m_editDlg->OnCompletion(completion))
        return;
    std::visit(OrvOn([this](Orv::OnRulesReloaded &) { RebuildList(true); },
                     [this](Orv::OnScheduleDeleted &) { m_deletes.Answered(); },
                     [this](Orv::OnScheduleFailed &failure) {
                         if (failure.isDelete)
                             m_deletes.Failed(failure.text);
                         else
                             wk_log_message(WK_LOG_WARNING, "Schedule request failed with no dialog open: %s",
                                            failure.text.c_str());
                     }),
               completion);
}

bool COrvSchedulesDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_names || event->type() != QEvent::KeyPress || IsInputBlocked())
        return COrvTabPage::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Insert: OnAdd(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEdit(); return true;
    case Qt::Key_Delete: OnDelete(); return true;
    default: return COrvTabPage::eventFilter(watched, event);
    }
}

// ---- add, clone, edit ----------------------------------------------------------------------------

void COrvSchedulesDlg::RunEditDialog(COrvSchedulesEditDlg &dialog)
{
    m_editDlg = &dialog;
    const int result = dialog.exec();
    m_editDlg = nullptr;
    // The dialog has stored the schedule in the rule set; show it selected.
    if (result == QDialog::Accepted && dialog.StoredId() > 0) {
        RebuildList(false);
        SelectAndShow(dialog.StoredId());
    }
}

void COrvSchedulesDlg::OnAdd()
{
    if (IsInputBlocked() || m_editDlg)
        return;
    COrvSchedulesEditDlg dialog(m_host, this);
    RunEditDialog(dialog);
}

void COrvSchedulesDlg::OnClone() { EditCopy(true); }

void COrvSchedulesDlg::OnEdit() { EditCopy(false); }

void COrvSchedulesDlg::EditCopy(bool clone)
{
    const std::vector<int> ids = m_names->SelectedIds();
    if (IsInputBlocked() || m_editDlg || ids.size() != 1)
        return;
    std::unique_ptr<CAmsSchedule> copy;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        if (const auto *schedule = ruleSet.GetSchedule(ids.front()))
            copy = clone ? CAmsSchedule::Clone(*schedule) : std::make_unique<CAmsSchedule>(*schedule);
    }
    if (!copy)
        return;
    COrvSchedulesEditDlg dialog(m_host, std::move(copy), this);
    RunEditDialog(dialog);
}

// ---- delete --------------------------------------------------------------------------------------

void COrvSchedulesDlg::OnDelete()
{
    if (IsInputBlocked() || m_names->SelectedIds().empty())
        return;
    CDlgConfirmation confirm(this, WK_MSG_CONFIRM_DELETE_SCHEDULES);
    if (ShowMessage(confirm) != ORV_IDYES)
        return;
    // What the confirmation leaves: a log-off meanwhile empties the list.
    std::vector<int> ids = m_names->SelectedIds();
    if (ids.empty() || IsInputBlocked() || !m_host.IsLoggedOn())
        return;
    m_deletes.Start(std::move(ids));
    UpdateControls();
}
