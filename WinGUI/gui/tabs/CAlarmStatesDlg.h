// The acknowledgement state tab: the states operators give alarms, in the
// order the AMS lists them, with add, rename and enable or disable (states
// are never deleted), and the property dialog of one state.
#pragma once

#include "COrvItemListPage.h"
#include "OrvRecords.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CAlarmStatePropDlg : public COrvPropertyDlg<CAlarmStateParams> {
    Q_OBJECT
public:
    CAlarmStatePropDlg(QWidget *parent, Validator validate);

protected:
    void ShowRecord(const CAlarmStateParams &state) override;
    bool ReadRecord(CAlarmStateParams &state) override;

private:
    QLineEdit *m_name;
    QCheckBox *m_enabled;
};

class CAlarmStatesDlg : public COrvItemListPage<CAlarmStateParams> {
    Q_OBJECT
public:
    CAlarmStatesDlg(COrvTabHost &host, QWidget *parent = nullptr);

    void OnCompletion(OrvCompletion &completion) override;

    void OnAdd();
    void OnEdit();
    void OnEnableOrDisable();

    // Checks the dialog's record (the name is trimmed in place); shows the
    // first fault and returns false.
    bool ValidateState(CAlarmStateParams &state, QWidget *dialog);

protected:
    void OnItemAdded(CAlarmStateParams &) override {}
    void UpdateButtons() override;
    QVariant ItemData(const CAlarmStateParams &state, int column, int role) const override;
    void AddCommand() override { OnAdd(); }
    void EditCommand() override { OnEdit(); }

private:
    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_enableButton;
};
