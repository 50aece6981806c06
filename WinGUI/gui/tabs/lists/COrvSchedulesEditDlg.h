// The dialog that adds, clones or changes a weekly schedule: its name and
// the week grid. It works on a schedule of its own and sends it to the AMS;
// only once the AMS has confirmed does it enter the schedule into the rule
// set (a new one under the id the AMS gave, a changed one over the listed
// one) and close with OK. The rows of the grid the user left as they were
// go back with the ranges the AMS sent, to the minute.
//
// It depends on no tab: whoever opens it (the schedules tab, the rule
// wizard) hands it the answers of the schedule requests through
// OnCompletion while it is open.
#pragma once

#include "CAmsSchedule.h"
#include "COrvRuleSetEditDlg.h"

#include <memory>

class COrvScheduleGrid;
class QLabel;

class COrvSchedulesEditDlg : public COrvRuleSetEditDlg {
    Q_OBJECT
public:
    // A new schedule: the rule set's next free schedule id, named "NEW",
    // with an empty name field.
    explicit COrvSchedulesEditDlg(COrvTabHost &host, QWidget *parent = nullptr);
    // A schedule to add (a clone, with its clone mark) or to change (a
    // plain copy of a listed schedule). Null makes a new one.
    COrvSchedulesEditDlg(COrvTabHost &host, std::unique_ptr<CAmsSchedule> schedule, QWidget *parent = nullptr);
    ~COrvSchedulesEditDlg() override;

    const CAmsSchedule &Schedule() const { return *m_schedule; }

    bool OnCompletion(OrvCompletion &completion) override;

    COrvScheduleGrid *Grid() const { return m_grid; }

    // OK (button, Enter): ignored while the button is disabled; otherwise
    // the checks, then the request. The dialog closes on the answer.
    void accept() override;

private:
    COrvSchedulesEditDlg(COrvTabHost &host, std::unique_ptr<CAmsSchedule> &&schedule, Mode mode, QWidget *parent);
    void Build();
    void UpdateOk();

    std::unique_ptr<CAmsSchedule> m_schedule;
    bool m_gridModified = false;
    COrvScheduleGrid *m_grid = nullptr;
    QLabel *m_hint = nullptr;
};
