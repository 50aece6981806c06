// The holiday and exception lists tab: a type filter (holiday lists at
// start), the names of the lists of that kind, sorted, the dates of the one
// selected, and the Add, Clone, Edit and Delete commands. Adding, cloning
// and editing run the list edit dialog; deleting sends one request per
// selected list, each after the previous one's answer, and stops at the
// first failure.
#pragma once

#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvRuleSetTabDlg.h"

class COrvTextList;
class QComboBox;

class COrvHolidaysExceptionsDlg : public COrvRuleSetTabDlg {
    Q_OBJECT
public:
    explicit COrvHolidaysExceptionsDlg(COrvTabHost &host, QWidget *parent = nullptr);
    ~COrvHolidaysExceptionsDlg() override;

    void OnCompletion(OrvCompletion &completion) override;

    // Refills the names of the filtered kind from the rule set when the
    // filter's choice changed or when forced. keepSelection: the lists
    // selected before stay selected (a reload); otherwise none is.
    void RebuildNames(bool force, bool keepSelection = false);
    // Switches the filter to the list's kind when it shows the other one.
    void MatchFilterTypeToListType(bool isHoliday);

    // 1: holiday lists, 0: exception lists.
    int Filter() const { return m_filter; }
    QComboBox *TypeFilter() const { return m_typeFilter; }
    COrvTextList *DateList() const { return m_dates; }
    COrvHolidaysExceptionsEditDlg *OpenEditDialog() const
    {
        return qobject_cast<COrvHolidaysExceptionsEditDlg *>(EditDialog());
    }

protected:
    void Rebuild(bool keepSelection) override { RebuildNames(true, keepSelection); }
    bool ShowObject(int id) override;
    void ClearShown() override;
    std::unique_ptr<COrvRuleSetEditDlg> MakeEditor(int id, bool clone) override;
    void Stored(COrvRuleSetEditDlg &dialog, int id) override;
    void UpdateOwnControls(bool blocked) override;

private:
    QComboBox *m_typeFilter;
    COrvTextList *m_dates;
    int m_filter = 1;
};
