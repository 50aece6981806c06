// The holiday and exception lists tab: a type filter (holiday lists at
// start), the names of the lists of that kind, sorted, the dates of the one
// selected, and the Add, Clone, Edit and Delete commands. Adding, cloning
// and editing run the list edit dialog; deleting sends one request per
// selected list, each after the previous one's answer, and stops at the
// first failure.
//
// The lists live in the rule set; the tab keeps only their ids (a reload of
// the rule set replaces every object) and reads the set under its lock,
// never across a dialog.
#pragma once

#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvTabHost.h"
#include "COrvRuleSetDeleteRun.h"
#include "COrvTabPage.h"

#include <QPointer>

#include <string>
#include <vector>

class COrvNamesList;
class COrvTextList;
class QComboBox;
class QDialog;
struct OrvDateListDeletes;
class QLabel;
class QPushButton;

class COrvHolidaysExceptionsDlg : public COrvTabPage {
    Q_OBJECT
public:
    explicit COrvHolidaysExceptionsDlg(COrvTabHost &host, QWidget *parent = nullptr);
    ~COrvHolidaysExceptionsDlg() override;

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

    // Refills the names of the filtered kind from the rule set when the
    // filter's choice changed or when forced. keepSelection: the lists
    // selected before stay selected (a reload); otherwise none is.
    void RebuildNames(bool force, bool keepSelection = false);
    // Switches the filter to the list's kind when it shows the other one.
    void MatchFilterTypeToListType(bool isHoliday);

    // 1: holiday lists, 0: exception lists.
    int Filter() const { return m_filter; }
    QComboBox *TypeFilter() const { return m_typeFilter; }
    COrvNamesList *NameList() const { return m_names; }
    COrvTextList *DateList() const { return m_dates; }
    // Id of the list whose dates are shown, 0 when none.
    int ShownId() const { return m_shownId; }
    COrvHolidaysExceptionsEditDlg *OpenEditDialog() const { return m_editDlg; }
    bool IsDeleting() const { return m_deletes.IsRunning(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsInputBlocked() const { return IsBusy() || m_deletes.IsRunning(); }
    void UpdateControls();
    void ShowSelection(bool force);
    void SelectAndShow(int id);
    // Clone or Edit: the dialog on a copy of the selected object.
    void EditCopy(bool clone);
    void RunEditDialog(COrvHolidaysExceptionsEditDlg &dialog);
    int ShowMessage(QDialog &dialog);

    COrvTabHost &m_host;
    QComboBox *m_typeFilter;
    COrvNamesList *m_names;
    COrvTextList *m_dates;
    QPushButton *m_addButton;
    QPushButton *m_cloneButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QWidget *m_content;
    QLabel *m_notSupported;

    QPointer<COrvHolidaysExceptionsEditDlg> m_editDlg;
    QDialog *m_messageDlg = nullptr;
    int m_filter = 1;
    int m_shownId = 0;
    COrvRuleSetDeleteRun<OrvDateListDeletes> m_deletes;
};
