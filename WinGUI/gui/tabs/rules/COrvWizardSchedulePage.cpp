#include "COrvWizardSchedulePage.h"

#include "COrvEvents.h"
#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvMessageDlgs.h"
#include "COrvScheduleGrid.h"
#include "COrvSchedulesEditDlg.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QCollator>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

void COrvWizardCombo::showPopup()
{
    // The check runs before Qt opens the list. DefineSchedule and DefineList always return false,
    // so after a schedule or list is defined the popup stays shut and the user opens it again to
    // see the new item.
    if (m_beforePopup && !m_beforePopup())
        return;
    QComboBox::showPopup();
}

COrvAlarmSuspensionRulesWizardPageSchedule::COrvAlarmSuspensionRulesWizardPageSchedule(
    COrvAlarmSuspensionRulesWizardDlg &wizard)
    : COrvAlarmSuspensionRulesWizardPage(wizard)
{
    setObjectName(QStringLiteral("schedulePage"));
    m_scheduleLabel = new QLabel(QStringLiteral("Schedule"), this);
    m_schedules = new COrvWizardCombo(this);
    m_schedules->setObjectName(QStringLiteral("scheduleCombo"));
    m_schedules->setMinimumWidth(420);
    m_listLabel = new QLabel(QStringLiteral("Liste [Jours spéciaux | Exception]"), this);
    m_lists = new COrvWizardCombo(this);
    m_lists->setObjectName(QStringLiteral("listCombo"));
    m_lists->setMinimumWidth(420);
    m_weekGrid = new COrvScheduleGrid(COrvScheduleGrid::MODE_WEEK, this);
    m_weekGrid->setObjectName(QStringLiteral("weekGrid"));
    m_weekGrid->setEnabled(false); // display only
    m_exceptionGrid = new COrvScheduleGrid(COrvScheduleGrid::MODE_EXCEPTION, this);
    m_exceptionGrid->setObjectName(QStringLiteral("exceptionGrid"));
    m_notApplicable = new QLabel(QStringLiteral("This tab is not applicable to the selected time specifier"), this);
    m_notApplicable->setObjectName(QStringLiteral("notApplicable"));
    m_notApplicable->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);
    layout->addWidget(m_scheduleLabel);
    layout->addWidget(m_schedules, 0, Qt::AlignLeft);
    layout->addWidget(m_weekGrid);
    layout->addWidget(m_exceptionGrid);
    layout->addSpacing(8);
    layout->addWidget(m_listLabel);
    layout->addWidget(m_lists, 0, Qt::AlignLeft);
    layout->addWidget(m_notApplicable, 1);
    layout->addStretch(0);

    // Initially the rule's own schedule and list.
    const CAmsAlarmSuspensionRule &rule = m_wizard.Rule();
    {
        // Only ids are kept. Fill later maps them to combo rows with findData, so an id the live
        // set no longer holds gives -1, which means no selection.
        CWkMutexLock own(m_wizard.StandInLock());
        m_selectedSchedule = rule.GetSchedule() ? rule.GetSchedule()->GetId() : 0;
        m_selectedList = rule.GetDateList() ? rule.GetDateList()->GetId() : 0;
    }

    // The schedule combo opens only when it has items; when it is empty the user is offered a
    // schedule to define instead.
    m_schedules->SetBeforePopup([this] { return m_schedules->count() > 0 || DefineSchedule(); });
    m_lists->SetBeforePopup([this] {
        // For a Schedule rule, row 0 of the list combo is always "None", so a single row means
        // there is no real list. For example, a holiday combo with count 1 fails 1 > 1 and calls
        // DefineList.
        const bool holiday = m_wizard.Rule().GetTimeType() == WK_RULE_TIME_TYPE_SCHEDULE;
        return m_lists->count() > (holiday ? 1 : 0) || DefineList();
    });
    connect(m_schedules, &QComboBox::currentIndexChanged, this, &COrvAlarmSuspensionRulesWizardPageSchedule::OnScheduleSelected);
    connect(m_lists, &QComboBox::currentIndexChanged, this, &COrvAlarmSuspensionRulesWizardPageSchedule::OnListSelected);
    // Only the exception grid is editable, so only its cell edits count as the user's change.
    connect(m_exceptionGrid, &CRspCfgCtrl::CellsChanged, this, [this] { MarkModified(); });

    // Fill comes first because RefreshGrids reads the selected schedule id from the filled combo.
    Fill();
    RefreshGrids();
    m_loading = false;
}

int COrvAlarmSuspensionRulesWizardPageSchedule::SelectedScheduleId() const
{
    return m_schedules->currentIndex() < 0 ? 0 : m_schedules->currentData().toInt();
}

int COrvAlarmSuspensionRulesWizardPageSchedule::SelectedListId() const
{
    // The "None" row carries data 0, so "None" and "no row" both give 0; Validate tells them apart
    // with currentIndex.
    return m_lists->currentIndex() < 0 ? 0 : m_lists->currentData().toInt();
}

void COrvAlarmSuspensionRulesWizardPageSchedule::Fill(bool keepCurrent)
{
    const int type = m_wizard.Rule().GetTimeType();
    // Hours and TimeRange rules leave the combos as they are; UpdateControls shows the
    // not-applicable label.
    if (type != WK_RULE_TIME_TYPE_SCHEDULE && type != WK_RULE_TIME_TYPE_EXCEPTION) {
        UpdateControls();
        return;
    }
    const bool holiday = type == WK_RULE_TIME_TYPE_SCHEDULE;
    // With keepCurrent the combos' live selection is kept, otherwise the ids remembered by the
    // constructor, Validate or TimeTypeChanged are used.
    const int currentSchedule = keepCurrent ? SelectedScheduleId() : m_selectedSchedule;
    const int currentList = keepCurrent ? SelectedListId() : m_selectedList;
    const bool currentNone = keepCurrent ? holiday && m_lists->currentIndex() == 0 : m_noneChosen;

    m_listLabel->setText(OrvMessage(holiday ? WK_MSG_HOLIDAY_LIST : WK_MSG_EXCEPTION_LIST));
    std::vector<std::pair<QString, int>> lists;
    std::vector<std::pair<QString, int>> schedules;
    {
        CAmsAlarmSuspensionRules &live = m_wizard.RuleSet();
        // The names are copied while the lock is held, and the combos are filled after it is
        // released, with no live object left in use.
        CWkMutexLock lock(live.GetLock());
        std::map<int, CHolidayExceptionList *> dateLists;
        live.CollectDateLists(dateLists);
        for (const auto &[id, list] : dateLists)
            if (list->IsHoliday() == holiday)
                lists.emplace_back(Utf8ToCString(list->GetName()), id);
        if (holiday) {
            std::map<int, CWKSchedule *> all;
            live.CollectSchedules(all);
            for (const auto &[id, schedule] : all)
                schedules.emplace_back(Utf8ToCString(schedule->GetName()), id);
        }
    }

    // Without the blockers, clear, addItem and setCurrentIndex would run OnScheduleSelected and
    // OnListSelected, which mark the page modified and write into the rule.
    const QSignalBlocker blockLists(m_lists);
    const QSignalBlocker blockSchedules(m_schedules);
    m_lists->clear();
    if (holiday)
        m_lists->addItem(OrvMessage(WK_MSG_NONE_TEXT), 0);
    // The lists keep id order.
    for (const auto &[name, id] : lists)
        m_lists->addItem(name, id);
    if (holiday) {
        // The schedules are sorted by name.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // stable_sort keeps id order among names that compare equal without case: "Night" with id
        // 3 and "night" with id 7 stay in the order 3, 7.
        std::stable_sort(schedules.begin(), schedules.end(),
                         [&](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
        m_schedules->clear();
        for (const auto &[name, id] : schedules)
            m_schedules->addItem(name, id);
        // An id of 0, or an id not found, selects nothing (index -1).
        m_schedules->setCurrentIndex(currentSchedule ? m_schedules->findData(currentSchedule) : -1);
    }

    if (currentList) {
        m_lists->setCurrentIndex(m_lists->findData(currentList));
    } else {
        bool none = currentNone;
        // An existing Schedule rule without a holiday list opens with "None".
        if (!keepCurrent && holiday && m_wizard.GetMode() == COrvAlarmSuspensionRulesWizardDlg::MODE_CHANGE &&
            !m_cleared)
            none = m_noneChosen = true;
        // An Exception rule has no "None" row, so it gets no selection.
        m_lists->setCurrentIndex(holiday && none ? 0 : -1);
    }
}

void COrvAlarmSuspensionRulesWizardPageSchedule::RefreshGrids()
{
    const int type = m_wizard.Rule().GetTimeType();
    m_weekGrid->setVisible(type == WK_RULE_TIME_TYPE_SCHEDULE);
    m_exceptionGrid->setVisible(type == WK_RULE_TIME_TYPE_EXCEPTION);
    if (type == WK_RULE_TIME_TYPE_SCHEDULE) {
        // With no schedule selected, the week grid is left as it is.
        if (const int id = SelectedScheduleId()) {
            CWKSchedule::RangeSet ranges;
            CAmsAlarmSuspensionRules &live = m_wizard.RuleSet();
            {
                // The ranges are copied into a local set under the live lock, and the grid is
                // loaded after the lock is released.
                CWkMutexLock lock(live.GetLock());
                if (const CWKSchedule *schedule = live.GetSchedule(id)) {
                    CWKTimeOfDayRangeIterator it(live, *schedule);
                    for (const CWKTimeOfDayRange *range = it.First(); range; range = it.Next())
                        ranges.insert(*range);
                }
            }
            m_weekGrid->ClearCells();
            m_weekGrid->LoadSchedule(ranges);
        }
    } else if (type == WK_RULE_TIME_TYPE_EXCEPTION) {
        CWKSchedule::RangeSet ranges;
        {
            // The exception periods come from the wizard's rule, under the lock that guards it.
            CWkMutexLock own(m_wizard.StandInLock());
            ranges = m_wizard.Rule().GetExceptionTimeRanges();
        }
        // The old value is restored rather than cleared, because this runs from the constructor
        // and PageShown while m_loading is already set.
        const bool loading = m_loading;
        m_loading = true; // loading the grid is no change of the user's
        m_exceptionGrid->ClearCells();
        m_exceptionGrid->LoadSchedule(ranges);
        m_loading = loading;
    }
    // For other types, Fill has already called UpdateControls.
    if (type == WK_RULE_TIME_TYPE_SCHEDULE || type == WK_RULE_TIME_TYPE_EXCEPTION)
        UpdateControls();
}

void COrvAlarmSuspensionRulesWizardPageSchedule::UpdateControls()
{
    const int type = m_wizard.Rule().GetTimeType();
    const bool applicable = type == WK_RULE_TIME_TYPE_SCHEDULE || type == WK_RULE_TIME_TYPE_EXCEPTION;
    const bool busy = m_wizard.IsBusy();
    m_schedules->setEnabled(applicable && !busy);
    m_lists->setEnabled(applicable && !busy);
    // The exception grid follows only the busy state; when it does not apply it is hidden below
    // instead.
    m_exceptionGrid->setEnabled(!busy);
    m_schedules->setVisible(type == WK_RULE_TIME_TYPE_SCHEDULE);
    m_scheduleLabel->setVisible(applicable);
    m_listLabel->setVisible(applicable);
    m_lists->setVisible(applicable);
    m_notApplicable->setVisible(!applicable);
    if (!applicable) {
        m_weekGrid->hide();
        m_exceptionGrid->hide();
    }
}

void COrvAlarmSuspensionRulesWizardPageSchedule::PageShown()
{
    // The rule's time type may have changed since the page was last shown.
    const bool loading = m_loading;
    // The whole refill on showing counts as loading, not as the user's edit.
    m_loading = true;
    Fill();
    RefreshGrids();
    m_loading = loading;
}

void COrvAlarmSuspensionRulesWizardPageSchedule::OnScheduleSelected()
{
    MarkModified();
    CAmsAlarmSuspensionRule &rule = m_wizard.Rule();
    if (rule.GetTimeType() == WK_RULE_TIME_TYPE_SCHEDULE) {
        const int id = SelectedScheduleId();
        if (CWKSchedule *schedule = id ? m_wizard.StandInSchedule(id) : nullptr) {
            const int listId = SelectedListId();
            CHolidayExceptionList *list = listId ? m_wizard.StandInList(listId) : nullptr;
            try {
                CWkMutexLock own(m_wizard.StandInLock());
                rule.SetSchedule(schedule, list);
            } catch (const CWK_StatusMsg &e) {
                ShowError(Utf8ToCString(e.GetMessage()));
            }
        }
    }
    // The grid is refreshed even after an error, so it shows the schedule selected in the combo.
    RefreshGrids();
}

void COrvAlarmSuspensionRulesWizardPageSchedule::OnListSelected()
{
    // Row 0 means "None" only for a Schedule rule; for an Exception rule it is a real list.
    m_noneChosen = m_wizard.Rule().GetTimeType() == WK_RULE_TIME_TYPE_SCHEDULE && m_lists->currentIndex() == 0;
    MarkModified();
}

void COrvAlarmSuspensionRulesWizardPageSchedule::TimeTypeChanged()
{
    // Stops Fill from defaulting a changed rule to "None" until Validate succeeds again.
    m_cleared = true;
    {
        CWkMutexLock own(m_wizard.StandInLock());
        // The periods of the old type are dropped from the rule, so the new type starts empty.
        m_wizard.Rule().ClearExceptionTimeRanges();
    }
    const QSignalBlocker blockLists(m_lists);
    const QSignalBlocker blockSchedules(m_schedules);
    m_schedules->setCurrentIndex(-1);
    m_lists->setCurrentIndex(-1);
    m_selectedSchedule = 0;
    m_selectedList = 0;
    m_noneChosen = false;
    const bool loading = m_loading;
    m_loading = true;
    m_weekGrid->ClearCells();
    m_exceptionGrid->ClearCells();
    m_loading = loading;
}

bool COrvAlarmSuspensionRulesWizardPageSchedule::Validate()
{
    // The base class's Save runs first; on its failure no selection is checked or remembered.
    if (!Save())
        return false;
    const int type = m_wizard.Rule().GetTimeType();
    // These ids are what the next PageShown refills with.
    m_selectedSchedule = SelectedScheduleId();
    m_selectedList = SelectedListId();
    if (type == WK_RULE_TIME_TYPE_SCHEDULE) {
        if (!m_selectedSchedule) {
            m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE);
            ShowError(WK_MSG_SCHEDULE_NOT_SELECTED);
            m_schedules->setFocus();
            return false;
        }
        // Index 0 ("None") is an accepted answer; only -1 (nothing picked) is refused.
        if (m_lists->currentIndex() < 0) {
            m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE);
            ShowError(WK_MSG_HOLIDAY_LIST_NOT_SELECTED);
            m_lists->setFocus();
            return false;
        }
    } else if (type == WK_RULE_TIME_TYPE_EXCEPTION) {
        CWKSchedule::RangeSet ranges;
        // The periods are read from the grid, not the rule, since the rule receives them only in
        // SaveToRule.
        m_exceptionGrid->StoreSchedule(ranges);
        if (ranges.empty()) {
            m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE);
            ShowError(WK_MSG_NO_TIME_PERIOD_SELECTED);
            m_exceptionGrid->setFocus();
            return false;
        }
        if (!m_selectedList) {
            m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE);
            ShowError(WK_MSG_EXCEPTION_LIST_NOT_SELECTED);
            m_lists->setFocus();
            return false;
        }
    }
    m_cleared = false;
    return true;
}

bool COrvAlarmSuspensionRulesWizardPageSchedule::SaveToRule(CAmsAlarmSuspensionRule &rule)
{
    const int type = rule.GetTimeType();
    if (type != WK_RULE_TIME_TYPE_SCHEDULE && type != WK_RULE_TIME_TYPE_EXCEPTION)
        return true;
    // The combos are read directly, and the list is set before the periods
    // are added: setting another list drops the periods the rule holds.
    const int scheduleId = SelectedScheduleId();
    const int listId = SelectedListId();
    // A schedule is looked up only for a Schedule rule; an Exception rule uses only the list.
    CWKSchedule *schedule = type == WK_RULE_TIME_TYPE_SCHEDULE && scheduleId ? m_wizard.StandInSchedule(scheduleId)
                                                                             : nullptr;
    CHolidayExceptionList *list = listId ? m_wizard.StandInList(listId) : nullptr;
    CWKSchedule::RangeSet ranges;
    if (type == WK_RULE_TIME_TYPE_EXCEPTION)
        m_exceptionGrid->StoreSchedule(ranges);
    // A schedule or list the rule set lost while the wizard was open (a
    // reload, a delete in another tab) is refused: sending the rule without
    // it, or with the one it had before, would store what the user did not choose.
    auto gone = [this](int message, const COrvWizardCombo *combo) {
        // The name first: showing the page fills the lists again, without it.
        const std::string name = CStringToUtf8(combo->currentText());
        m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE);
        ShowError(OrvMessage(message, {wk_arg_string("name", name.c_str())}));
        return false;
    };
    if (type == WK_RULE_TIME_TYPE_SCHEDULE && scheduleId && !schedule)
        return gone(WK_MSG_RULE_SCHEDULE_GONE, m_schedules);
    if (listId && !list)
        return gone(WK_MSG_RULE_LIST_GONE, m_lists);
    try {
        CWkMutexLock own(m_wizard.StandInLock());
        if (type == WK_RULE_TIME_TYPE_SCHEDULE && scheduleId)
            rule.SetSchedule(schedule, list);
        // Periods are cleared for both types, so a Schedule rule carries none. For an Exception
        // rule the list is set before the periods are added again.
        rule.ClearExceptionTimeRanges();
        if (type == WK_RULE_TIME_TYPE_EXCEPTION) {
            if (list)
                rule.SetExceptionDateList(list);
            for (const CWKTimeOfDayRange &range : ranges)
                rule.AddExceptionTimeRange(range);
        }
        return true;
    } catch (const CWK_StatusMsg &e) {
        m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE);
        ShowError(Utf8ToCString(e.GetMessage()));
        return false;
    }
}

// ---- defining a schedule or a list on the spot -----------------------------------------------------

bool COrvAlarmSuspensionRulesWizardPageSchedule::DefineSchedule()
{
    COrvNoListDlg prompt(WK_MSG_NO_SCHEDULES_DEFINED, WK_MSG_DEFINE_SCHEDULE, this);
    // m_openBox points at the prompt only while exec runs and is reset before the stack object is
    // destroyed.
    m_openBox = &prompt;
    const int answer = prompt.exec();
    m_openBox = nullptr;
    // The wizard may have started closing while the modal prompt ran; in that case nothing more is
    // opened.
    if (answer != ORV_IDOK || m_wizard.IsClosing())
        return false;
    COrvSchedulesEditDlg dialog(m_wizard.Host(), this);
    // Set while the dialog runs so NestedCompletion can route answers to it and CloseDialogs can
    // close it.
    m_scheduleDlg = &dialog;
    const int result = dialog.exec();
    m_scheduleDlg = nullptr;
    if (result != QDialog::Accepted || m_wizard.IsClosing())
        return false;
    // The dialog has entered the schedule into the rule set: list it, select nothing new.
    Fill(true);
    AnnounceRuleSetChange();
    return false;
}

bool COrvAlarmSuspensionRulesWizardPageSchedule::DefineList()
{
    const bool holiday = m_wizard.Rule().GetTimeType() == WK_RULE_TIME_TYPE_SCHEDULE;
    // The prompt texts follow the rule's type: holiday lists for a Schedule rule, exception lists
    // otherwise.
    COrvNoListDlg prompt(holiday ? WK_MSG_NO_HOLIDAY_LISTS_DEFINED : WK_MSG_NO_EXCEPTION_LISTS_DEFINED,
                         holiday ? WK_MSG_DEFINE_HOLIDAY_LIST : WK_MSG_DEFINE_EXCEPTION_LIST, this);
    m_openBox = &prompt;
    const int answer = prompt.exec();
    m_openBox = nullptr;
    if (answer != ORV_IDOK || m_wizard.IsClosing())
        return false;
    COrvHolidaysExceptionsEditDlg dialog(m_wizard.Host(), holiday, false, this);
    m_listDlg = &dialog;
    const int result = dialog.exec();
    m_listDlg = nullptr;
    if (result != QDialog::Accepted || m_wizard.IsClosing())
        return false;
    Fill(true);
    AnnounceRuleSetChange();
    return false;
}

void COrvAlarmSuspensionRulesWizardPageSchedule::AnnounceRuleSetChange()
{
    // Posted to the main window as a reload of the rule set is: the
    // schedules and lists tabs then list what was defined here.
    m_wizard.Host().ShowStatus(QString());
    // The event is posted to the top-level window of the wizard's parent, not sent. Without a
    // parent only the status is cleared.
    if (QWidget *tab = m_wizard.parentWidget())
        QCoreApplication::postEvent(tab->window(), new COrvEvent(OrvCompletion(Orv::OnRulesReloaded{}), 0));
}

bool COrvAlarmSuspensionRulesWizardPageSchedule::NestedCompletion(OrvCompletion &completion)
{
    // The schedule dialog is tried first. With neither dialog open, the result is false.
    if (m_scheduleDlg)
        return m_scheduleDlg->OnCompletion(completion);
    if (m_listDlg)
        return m_listDlg->OnCompletion(completion);
    return false;
}

void COrvAlarmSuspensionRulesWizardPageSchedule::CloseDialogs()
{
    // The base class's dialogs are closed first, then any nested edit dialog, without a
    // confirmation prompt.
    COrvAlarmSuspensionRulesWizardPage::CloseDialogs();
    if (m_scheduleDlg)
        m_scheduleDlg->CloseWithoutAsking();
    if (m_listDlg)
        m_listDlg->CloseWithoutAsking();
}
