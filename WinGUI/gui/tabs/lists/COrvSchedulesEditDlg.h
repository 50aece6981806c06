// The dialog that adds, clones or changes a weekly schedule: its name and
// the week grid. It works on a schedule of its own and sends it to the AMS;
// only once the AMS has confirmed does it enter the schedule into the rule
// set (a new one under the id the AMS gave, a changed one over the listed
// one) and close with OK.
//
// It depends on no tab: whoever opens it (the schedules tab, the rule
// wizard) hands it the answers of the schedule requests through
// OnCompletion while it is open.
#pragma once

#include "CAmsSchedule.h"
#include "COrvTabHost.h"

#include <QDialog>
#include <QString>

#include <memory>

class COrvScheduleGrid;
class QLabel;
class QLineEdit;
class QPushButton;

class COrvSchedulesEditDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { MODE_ADD = 0, MODE_EDIT = 1 };

    // A new schedule: the rule set's next free schedule id, named "NEW",
    // with an empty name field.
    explicit COrvSchedulesEditDlg(COrvTabHost &host, QWidget *parent = nullptr);
    // A schedule to add (a clone, with its clone mark) or to change (a
    // plain copy of a listed schedule). Null makes a new one.
    COrvSchedulesEditDlg(COrvTabHost &host, std::unique_ptr<CAmsSchedule> schedule, QWidget *parent = nullptr);
    ~COrvSchedulesEditDlg() override;

    Mode GetMode() const { return m_mode; }
    const CAmsSchedule &Schedule() const { return *m_schedule; }
    // After OK: the id under which the rule set now holds the schedule.
    int StoredId() const { return m_storedId; }
    // The request is out and its answer is awaited.
    bool IsWaiting() const { return m_waiting; }

    // An answer to this dialog's create or change request: handled, true.
    // Anything else: false, for the caller to route on.
    bool OnCompletion(OrvCompletion &completion);
    // Log-off: closes an open message dialog, then this one with Cancel,
    // without asking.
    void CloseWithoutAsking();

    COrvScheduleGrid *Grid() const { return m_grid; }
    QLineEdit *NameEdit() const { return m_name; }
    QPushButton *OkButton() const { return m_ok; }

    // OK (button, Enter): ignored while the button is disabled; otherwise
    // the checks, then the request. The dialog closes on the answer.
    void accept() override;
    // Cancel (button, Escape, the window's close): asks first when there
    // are unsaved changes. Ignored while the answer is awaited.
    void reject() override;

private:
    void Build();
    void UpdateOk();
    void SetWaiting(bool waiting);
    void Created(int newId);
    void Changed();
    void Failed(const std::string &text);
    // The AMS accepted the schedule but the console cannot store it (a bad
    // id): says so, closes with Cancel and reads the rule set again.
    void Unusable(int id, const std::string &why);
    int ShowMessage(QDialog &dialog);

    COrvTabHost &m_host;
    Mode m_mode = MODE_ADD; // before the schedule: it is decided from what the caller gave
    std::unique_ptr<CAmsSchedule> m_schedule;
    QString m_openedName; // the schedule's name when the dialog opened, as displayed
    bool m_gridModified = false;
    bool m_waiting = false;
    bool m_closing = false; // closed by a log-off; nothing more may run
    int m_storedId = 0;
    QDialog *m_messageDlg = nullptr;

    QLineEdit *m_name = nullptr;
    COrvScheduleGrid *m_grid = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
