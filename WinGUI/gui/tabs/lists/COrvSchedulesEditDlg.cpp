#include "COrvSchedulesEditDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvMessageDlgs.h"
#include "COrvScheduleGrid.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_mutex.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Longest name the field takes (characters).
constexpr int kNameLength = 32;

std::unique_ptr<CAmsSchedule> NewSchedule(COrvTabHost &host)
{
    CAmsAlarmSuspensionRules &ruleSet = host.RuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    return CAmsSchedule::NewSchedule(ruleSet, "NEW");
}

} // namespace

COrvSchedulesEditDlg::COrvSchedulesEditDlg(COrvTabHost &host, QWidget *parent)
    : COrvSchedulesEditDlg(host, nullptr, parent)
{
}

COrvSchedulesEditDlg::COrvSchedulesEditDlg(COrvTabHost &host, std::unique_ptr<CAmsSchedule> schedule, QWidget *parent)
    // A new schedule (the Add button, the wizard) and a clone are added; a
    // plain copy of a listed schedule is changed.
    : QDialog(parent), m_host(host), m_mode(schedule && !schedule->IsClone() ? MODE_EDIT : MODE_ADD),
      m_schedule(schedule ? std::move(schedule) : NewSchedule(host))
{
    m_openedName = Utf8ToCString(m_schedule->GetName());
    Build();
}

COrvSchedulesEditDlg::~COrvSchedulesEditDlg() = default;

void COrvSchedulesEditDlg::Build()
{
    setObjectName(QStringLiteral("COrvSchedulesEditDlg"));
    setWindowTitle(OrvCaption(m_mode == MODE_ADD ? WK_MSG_ADD_SCHEDULE_CAPTION : WK_MSG_EDIT_SCHEDULE_CAPTION));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setMaxLength(kNameLength);
    m_name->setMinimumWidth(260);
    if (m_mode == MODE_EDIT)
        m_name->setText(m_openedName);

    m_grid = new COrvScheduleGrid(COrvScheduleGrid::MODE_WEEK, this);
    m_grid->setObjectName(QStringLiteral("scheduleGrid"));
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
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_hint->setPalette(muted);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COrvSchedulesEditDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COrvSchedulesEditDlg::reject);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(new QLabel(QStringLiteral("Nom:"), this));
    nameRow->addWidget(m_name);
    nameRow->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addLayout(nameRow);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("Planification:"), this));
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_hint);
    layout->addWidget(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &COrvSchedulesEditDlg::UpdateOk);
    connect(m_grid, &CRspCfgCtrl::CellsChanged, this, [this] {
        m_gridModified = true;
        UpdateOk();
    });
    m_gridModified = false;
    UpdateOk();
    m_name->setFocus();
}

void COrvSchedulesEditDlg::UpdateOk()
{
    const QString name = m_name->text().trimmed();
    // A rename counts against the name the dialog opened with, so that a
    // failed send (which has already set the new name) changes nothing.
    const bool changed = m_gridModified || name.compare(m_openedName, Qt::CaseInsensitive) != 0;
    m_ok->setEnabled(!name.isEmpty() && m_grid->AnySet() && changed);
}

void COrvSchedulesEditDlg::SetWaiting(bool waiting)
{
    m_waiting = waiting;
    setEnabled(!waiting);
}

int COrvSchedulesEditDlg::ShowMessage(QDialog &dialog) { return OrvRunMessage(dialog, &m_messageDlg); }

void COrvSchedulesEditDlg::accept()
{
    if (m_waiting || m_closing || !m_ok->isEnabled())
        return;
    const std::string name = CStringToUtf8(m_name->text().trimmed());
    m_schedule->SetName(name);

    // Another schedule of that name, letter case aside (a clone is another
    // schedule even though it carries its source's id).
    int taken = -1;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        taken = ruleSet.GetScheduleIdByName(name);
    }
    if (taken != -1 && (taken != m_schedule->GetId() || m_schedule->IsClone())) {
        CDlgWarningOrError error(this, WK_MSG_SCHEDULE_NAME_EXISTS, true);
        ShowMessage(error);
        if (!m_closing)
            m_name->setFocus();
        return;
    }

    CWKSchedule::RangeSet ranges;
    m_grid->StoreSchedule(ranges);
    m_schedule->DeleteAllTimeRanges();
    for (const CWKTimeOfDayRange &range : ranges)
        if (m_schedule->AddTimeRange(range) != 0)
            WK_LOG_G_ERROR_AT("COrvSchedulesEditDlg: grid range %s refused", range.ToString().c_str());

    SetWaiting(true);
    const bool sent = m_mode == MODE_ADD ? m_host.Issue(Orv::CreateSchedule{*m_schedule})
                                         : m_host.Issue(Orv::ChangeSchedule{*m_schedule});
    if (!sent && !m_closing)
        SetWaiting(false);
}

bool COrvSchedulesEditDlg::OnCompletion(OrvCompletion &completion)
{
    return std::visit(OrvOverloaded{
                          [this](Orv::OnScheduleCreated &created) {
                              if (!m_waiting || m_mode != MODE_ADD)
                                  return false;
                              Created(created.newId);
                              return true;
                          },
                          [this](Orv::OnScheduleChanged &) {
                              if (!m_waiting || m_mode != MODE_EDIT)
                                  return false;
                              Changed();
                              return true;
                          },
                          [this](Orv::OnScheduleFailed &failure) {
                              if (!m_waiting || failure.isDelete)
                                  return false;
                              Failed(failure.text);
                              return true;
                          },
                          [](auto &) { return false; },
                      },
                      completion);
}

void COrvSchedulesEditDlg::Created(int newId)
{
    SetWaiting(false);
    try {
        if (newId <= 0) {
            const char *text = "COrvSchedulesEditDlg::ScheduleAddChangeSuccess: bad ID";
            WK_LOG_ERROR_AT("%s", text);
            throw CWK_StatusMsg(WK_BAD_PARAMETER, text);
        }
        m_schedule->SetAssignedId(newId);
        // The rule set keeps a plain schedule of its own under the AMS's id.
        auto stored = std::make_unique<CAmsSchedule>(static_cast<const CWKSchedule &>(*m_schedule));
        stored->SetAssignedId(newId);
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        // A reload while the answer was on its way may have brought the new
        // schedule already; another schedule under that id is a fault.
        const CWKSchedule *present = ruleSet.GetSchedule(newId);
        if (!present)
            ruleSet.AddSchedule(std::move(stored), newId);
        else if (present->GetName() != m_schedule->GetName())
            throw CWK_StatusMsg(WK_DUPLICATE_ENTRY, "AddSchedule:: Schedule ID already in rule set");
    } catch (const CWK_StatusMsg &e) {
        // A bad id, or one the set already holds: the AMS and the console
        // no longer agree.
        Unusable(newId, e.GetMessage());
        return;
    }
    m_storedId = newId;
    done(QDialog::Accepted);
}

void COrvSchedulesEditDlg::Changed()
{
    SetWaiting(false);
    const int id = m_schedule->GetId();
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        // By id: a reload may have replaced the object the copy was made from.
        if (CWKSchedule *listed = ruleSet.GetSchedule(id)) {
            if (auto *console = dynamic_cast<CAmsSchedule *>(listed))
                *console = *m_schedule;
            else
                *listed = *m_schedule;
        } else {
            wk_log_message(WK_LOG_WARNING, "COrvSchedulesEditDlg: changed schedule %d is no longer in the rule set",
                           id);
        }
    }
    m_storedId = id;
    done(QDialog::Accepted);
}

void COrvSchedulesEditDlg::Failed(const std::string &text)
{
    SetWaiting(false);
    CDlgWarningOrError error(
        this,
        OrvReasonMessage(m_mode == MODE_ADD ? WK_MSG_SCHEDULE_CREATE_FAILED : WK_MSG_SCHEDULE_MODIFY_FAILED, text),
        true);
    ShowMessage(error);
}

void COrvSchedulesEditDlg::Unusable(int id, const std::string &why)
{
    wk_log_message(WK_LOG_ERROR, "Schedule \"%s\" accepted by the AMS with id %d not stored: %s",
                   m_schedule->GetName().c_str(), id, why.c_str());
    CDlgWarningOrError error(this,
                             OrvMessage(WK_MSG_SCHEDULE_ANSWER_UNUSABLE,
                                        {wk_arg_string("name", m_schedule->GetName().c_str()), wk_arg_int("id", id)}),
                             true);
    ShowMessage(error);
    if (m_closing)
        return;
    done(QDialog::Rejected);
    m_host.Issue(Orv::ReloadRules{});
}

void COrvSchedulesEditDlg::reject()
{
    if (m_waiting || m_closing)
        return;
    if (m_ok->isEnabled()) {
        CDlgConfirmation confirm(this, WK_MSG_CONFIRM_DISCARD_SCHEDULE);
        if (ShowMessage(confirm) != ORV_IDYES || m_closing)
            return;
    } else if (m_messageDlg) {
        m_messageDlg->reject();
    }
    done(QDialog::Rejected);
}

void COrvSchedulesEditDlg::CloseWithoutAsking()
{
    m_closing = true;
    if (m_messageDlg)
        m_messageDlg->reject();
    m_waiting = false;
    done(QDialog::Rejected);
}
