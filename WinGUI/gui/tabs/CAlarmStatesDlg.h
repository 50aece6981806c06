// The acknowledgement state tab: the states operators give alarms, in the
// order the AMS lists them, with add, rename and enable or disable (states
// are never deleted), and the property dialog of one state.
#pragma once

#include "COrvItemListPage.h"
#include "OrvRecords.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class CAlarmStatesDlg;

class CAlarmStatePropDlg : public QDialog {
    Q_OBJECT
public:
    CAlarmStatePropDlg(CAlarmStatesDlg &owner, QWidget *parent);

    // The record (name in UTF-8) and its index, -1 for a new state.
    void SetState(const CAlarmStateParams &state, int editedIndex);
    const CAlarmStateParams &State() const { return m_state; }

    void accept() override;

private:
    CAlarmStatesDlg &m_owner;
    CAlarmStateParams m_state;
    int m_editedIndex = -1;
    QLineEdit *m_name;
    QCheckBox *m_enabled;
};

class CAlarmStatesDlg : public COrvItemListPage<CAlarmStateParams> {
    Q_OBJECT
public:
    CAlarmStatesDlg(COrvMainApp &app, QWidget *parent = nullptr);

    void LoadAlarmStates(std::vector<CAlarmStateParams> states) override { LoadItems(states); }

    void OnAdd();
    void OnEdit();
    void OnEnableOrDisable();

    // Checks the dialog's record (the name is trimmed in place); shows the
    // first fault and returns false.
    bool ValidateState(CAlarmStateParams &state, int editedIndex, QWidget *dialog);

protected:
    void OnItemAdded(CAlarmStateParams &) override {}
    int GetItemId(const CAlarmStateParams &state) const override { return state.id; }
    bool IsItemVisible(const CAlarmStateParams &) const override { return true; }
    void UpdateButtons() override;
    QVariant ItemData(const CAlarmStateParams &state, int column, int role) const override;
    void AddCommand() override { OnAdd(); }
    void EditCommand() override { OnEdit(); }

private:
    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_enableButton;
};
