// The schedules tab: the names of the AMS's weekly suspension schedules,
// sorted, the one selected shown in a read-only week grid, and the Add,
// Clone, Edit and Delete commands. Adding, cloning and editing run the
// schedule edit dialog; deleting sends one request per selected schedule,
// each after the previous one's answer, and stops at the first failure.
//
// The schedules live in the rule set; the tab keeps only their ids (a
// reload of the rule set replaces every object) and reads the set under its
// lock, never across a dialog.
#pragma once

#include "COrvSchedulesEditDlg.h"
#include "COrvTabHost.h"
#include "COrvRuleSetDeleteRun.h"
#include "COrvTabPage.h"

#include <QPointer>

#include <string>
#include <vector>

class COrvNamesList;
class COrvScheduleGrid;
class QDialog;
struct OrvScheduleDeletes;
class QLabel;
class QPushButton;

class COrvSchedulesDlg : public COrvTabPage {
    Q_OBJECT
public:
    explicit COrvSchedulesDlg(COrvTabHost &host, QWidget *parent = nullptr);
    ~COrvSchedulesDlg() override;

    // The page stays enabled; its controls follow the busy state.
    void SetBusy(bool busy) override;
    void Refresh() override { UpdateControls(); }
    void ClearList() override;
    void CloseEditDialogs() override;
    void OnCompletion(OrvCompletion &completion) override;

    // The buttons.
    void OnAdd();
    void OnClone();
    void OnEdit();
    void OnDelete();

    // Refills the names from the rule set. keepSelection: the schedules
    // selected before stay selected (a reload); otherwise none is.
    void RebuildList(bool keepSelection = false);

    COrvNamesList *NameList() const { return m_names; }
    COrvScheduleGrid *Grid() const { return m_grid; }
    // Id of the schedule the grid shows, 0 when none.
    int ShownId() const { return m_shownId; }
    COrvSchedulesEditDlg *OpenEditDialog() const { return m_editDlg; }
    // A multiple delete is running.
    bool IsDeleting() const { return m_deletes.IsRunning(); }

protected:
    // Insert adds, Enter edits, Delete deletes on the names list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsInputBlocked() const { return IsBusy() || m_deletes.IsRunning(); }
    void UpdateControls();
    // Loads the selected schedule into the grid (force: even when it is
    // already shown), or clears the grid unless exactly one is selected.
    void ShowSelection(bool force);
    void SelectAndShow(int id);
    // Clone or Edit: the dialog on a copy of the selected object.
    void EditCopy(bool clone);
    void RunEditDialog(COrvSchedulesEditDlg &dialog);
    int ShowMessage(QDialog &dialog);

    COrvTabHost &m_host;
    COrvNamesList *m_names;
    COrvScheduleGrid *m_grid;
    QPushButton *m_addButton;
    QPushButton *m_cloneButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QWidget *m_content;
    QLabel *m_notSupported;

    QPointer<COrvSchedulesEditDlg> m_editDlg;
    QDialog *m_messageDlg = nullptr;
    int m_shownId = 0;
    COrvRuleSetDeleteRun<OrvScheduleDeletes> m_deletes;
};
