// The rule wizard's second page: for a Schedule rule the named weekly
// schedule (shown read-only in the week grid) and an optional holiday list;
// for an Exception rule the periods of the exception day (the editable
// grid) and the exception list. When a list to choose from is empty, opening
// it offers to define one on the spot in the schedule or list dialog.
//
// The combo items carry ids; the objects are looked up in the live rule set
// under its lock whenever they are needed.
#pragma once

#include "COrvAlarmSuspensionRulesWizardDlg.h"

#include <QComboBox>

#include <functional>

class COrvHolidaysExceptionsEditDlg;
class COrvScheduleGrid;
class COrvSchedulesEditDlg;
class QLabel;

// A drop-down list that asks before it opens: when the check returns false
// the list does not open.
class COrvWizardCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void SetBeforePopup(std::function<bool()> check) { m_beforePopup = std::move(check); }
    void showPopup() override;

private:
    std::function<bool()> m_beforePopup;
};

class COrvAlarmSuspensionRulesWizardPageSchedule : public COrvAlarmSuspensionRulesWizardPage {
    Q_OBJECT
public:
    explicit COrvAlarmSuspensionRulesWizardPageSchedule(COrvAlarmSuspensionRulesWizardDlg &wizard);

    bool SaveToRule(CAmsAlarmSuspensionRule &rule) override;
    bool Validate() override;
    bool HasPrevPage() const override { return true; }
    bool HasNextPage() const override { return true; }
    int GetPrevPageIndex() const override { return COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME; }
    int GetNextPageIndex() const override { return COrvAlarmSuspensionRulesWizardDlg::PAGE_CAMERAS; }
    void UpdateControls() override;
    void PageShown() override;
    void CloseDialogs() override;

    // The time type changed on the first page: the selections and the grids are forgotten.
    void TimeTypeChanged();
    // An answer for the schedule or list dialog opened from this page.
    bool NestedCompletion(OrvCompletion &completion);

    // ---- controls, for tests ----
    COrvWizardCombo *ScheduleCombo() const { return m_schedules; }
    COrvWizardCombo *ListCombo() const { return m_lists; }
    COrvScheduleGrid *WeekGrid() const { return m_weekGrid; }
    COrvScheduleGrid *ExceptionGrid() const { return m_exceptionGrid; }
    QLabel *NotApplicable() const { return m_notApplicable; }

private:
    // Refills both lists for the rule's type. keepCurrent: the items now
    // selected stay selected (after a schedule or list was defined).
    void Fill(bool keepCurrent = false);
    void RefreshGrids();
    int SelectedScheduleId() const;
    int SelectedListId() const; // 0: "None" or nothing
    bool DefineSchedule();
    bool DefineList();
    // A schedule or list defined here is in the rule set: the other views hear of it.
    void AnnounceRuleSetChange();
    void OnScheduleSelected();
    void OnListSelected();

    QLabel *m_scheduleLabel;
    COrvWizardCombo *m_schedules;
    QLabel *m_listLabel;
    COrvWizardCombo *m_lists;
    COrvScheduleGrid *m_weekGrid;
    COrvScheduleGrid *m_exceptionGrid;
    QLabel *m_notApplicable;

    int m_selectedSchedule = 0; // ids, 0: none
    int m_selectedList = 0;
    bool m_noneChosen = false;
    bool m_cleared = false;
    COrvSchedulesEditDlg *m_scheduleDlg = nullptr;
    COrvHolidaysExceptionsEditDlg *m_listDlg = nullptr;
};
