// The dialog that adds, clones or changes a holiday or exception list: its
// name, its kind (fixed for a list that exists), its dates, and a calendar
// whose selected days (a period, with Shift) are added at once. It works
// on a list of its own and sends it to the AMS, a changed list as the
// differences against the version it opened with; only once the AMS has
// confirmed does it enter the list into the rule set (a new one under the
// id the AMS gave, a changed one over the listed one) and close with OK.
// A change the AMS applied only in part closes with Cancel and reloads the
// rule set.
//
// It depends on no tab: whoever opens it (the lists tab, the rule wizard)
// hands it the answers of the list requests through OnCompletion.
#pragma once

#include "CAmsHolidayExceptionList.h"
#include "COrvRuleSetEditDlg.h"

#include <memory>
#include <vector>

class COrvRangeCalendar;
class COrvTextList;
class QComboBox;
class QLabel;
class QPushButton;

class COrvHolidaysExceptionsEditDlg : public COrvRuleSetEditDlg {
    Q_OBJECT
public:
    // Most days the calendar selects at once.
    static constexpr int kMaxSelectedDays = 60;

    // A new list of that kind: the rule set's next free list id, named
    // "NEW", with an empty name field. typeEditable: the kind can be
    // changed (the lists tab); the rule wizard fixes it.
    COrvHolidaysExceptionsEditDlg(COrvTabHost &host, bool isHoliday, bool typeEditable, QWidget *parent = nullptr);
    // A list to add (a clone, with its clone mark; its kind can be
    // changed) or to change (a plain copy of a listed list; its kind is
    // fixed, and only the differences from this copy are sent).
    COrvHolidaysExceptionsEditDlg(COrvTabHost &host, std::unique_ptr<CAmsHolidayExceptionList> list,
                                  QWidget *parent = nullptr);
    ~COrvHolidaysExceptionsEditDlg() override;

    const CAmsHolidayExceptionList &List() const { return *m_list; }
    // Dates added in this dialog (from the calendar or a file), in the order added.
    const std::vector<CWKDate> &AddedDates() const { return m_added; }

    bool OnCompletion(OrvCompletion &completion) override;

    QComboBox *TypeCombo() const { return m_type; }
    COrvTextList *DateList() const { return m_dates; }
    COrvRangeCalendar *Calendar() const { return m_calendar; }
    QPushButton *AddDateButton() const { return m_addDate; }
    QPushButton *DeleteDateButton() const { return m_deleteDate; }

    // The calendar's selected days, all or none: none when one of them is
    // listed already (message 810 names it).
    void AddSelectedDays();
    // The selected dates; two or more only after a confirmation (808).
    void DeleteSelectedDates();
    // Dates read from a file join the list as dates added here.
    void ImportDates();

    // OK (button, Enter): ignored while the button is disabled; otherwise
    // the checks, then the request. The dialog closes on the answer.
    void accept() override;

private:
    COrvHolidaysExceptionsEditDlg(COrvTabHost &host, std::unique_ptr<CAmsHolidayExceptionList> &&list, Mode mode,
                                  bool typeEditable, QWidget *parent);
    void Build();
    void FillDates();
    void UpdateButtons();
    void ShowPeriod();
    // Message 809 on the dates added here that lie before today, those
    // selected in the list; false when the user goes back.
    bool ConfirmPastDates();
    void Changed(const std::string &failureText);

    bool m_typeEditable = true;
    std::unique_ptr<CAmsHolidayExceptionList> m_list;
    std::unique_ptr<CAmsHolidayExceptionList> m_previous; // edit: the version the dialog opened with
    bool m_modified = false;
    std::vector<CWKDate> m_added;

    QComboBox *m_type = nullptr;
    COrvTextList *m_dates = nullptr;
    QPushButton *m_deleteDate = nullptr;
    COrvRangeCalendar *m_calendar = nullptr;
    QLabel *m_period = nullptr;
    QPushButton *m_addDate = nullptr;
    QPushButton *m_importFile = nullptr;
    QPushButton *m_exportFile = nullptr;
};
