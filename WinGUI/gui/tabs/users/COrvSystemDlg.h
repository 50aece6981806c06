// The system tab: the database properties of the AMS (minimum free disk
// space, days records are kept, hour of the daily maintenance), shown as
// the AMS last gave them and changed in the database properties dialog.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvRecords.h"

#include <QPointer>

class QDialog;
class QLabel;
class QPushButton;

class COrvSystemDlg : public COrvTabPage {
    Q_OBJECT
public:
    // The dialog accepts no smaller free space than this (MB).
    static constexpr int kSmallestFreeSpaceMB = 1000;

    explicit COrvSystemDlg(COrvTabHost &host, QWidget *parent = nullptr);

    void SetBusy(bool busy) override;
    void CloseEditDialogs() override;
    void OnCompletion(OrvCompletion &completion) override;

    // The button: the dialog, then the change when the user made one.
    void OnDatabaseProperties();

    // The values the tab holds: 60 days, 1000 MB, hour 0 until the AMS
    // has answered; the last answer's after that, also after a log-off.
    const COrvDatabaseProperties &Properties() const { return m_properties; }

private:
    void ShowValues();

    COrvTabHost &m_host;
    COrvDatabaseProperties m_properties;
    bool m_read = false; // the AMS has given its values once
    QPushButton *m_button;
    QLabel *m_freeSpace;
    QLabel *m_keepDays;
    QLabel *m_maintenance;
    QPointer<QDialog> m_openDialog;
};
