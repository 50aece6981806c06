// The schedules tab: the names of the AMS's weekly suspension schedules,
// sorted, the one selected shown in a read-only week grid, and the Add,
// Clone, Edit and Delete commands. Adding, cloning and editing run the
// schedule edit dialog; deleting sends one request per selected schedule,
// each after the previous one's answer, and stops at the first failure.
#pragma once

#include "COrvRuleSetTabDlg.h"
#include "COrvSchedulesEditDlg.h"

class COrvScheduleGrid;

class COrvSchedulesDlg : public COrvRuleSetTabDlg {
    Q_OBJECT
public:
    explicit COrvSchedulesDlg(COrvTabHost &host, QWidget *parent = nullptr);
    ~COrvSchedulesDlg() override;

    // Refills the names from the rule set. keepSelection: the schedules
    // selected before stay selected (a reload); otherwise none is.
    void RebuildList(bool keepSelection = false) { Rebuild(keepSelection); }
    void OnCompletion(OrvCompletion &completion) override;

    COrvScheduleGrid *Grid() const { return m_grid; }
    COrvSchedulesEditDlg *OpenEditDialog() const { return qobject_cast<COrvSchedulesEditDlg *>(EditDialog()); }

protected:
    void Rebuild(bool keepSelection) override;
    bool ShowObject(int id) override;
    void ClearShown() override;
    std::unique_ptr<COrvRuleSetEditDlg> MakeEditor(int id, bool clone) override;

private:
    COrvScheduleGrid *m_grid;
};
