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
#include "COrvTabHost.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class COrvRangeCalendar;
class COrvTextList;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class COrvHolidaysExceptionsEditDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { MODE_ADD = 0, MODE_EDIT = 1 };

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

    Mode GetMode() const { return m_mode; }
    const CAmsHolidayExceptionList &List() const { return *m_list; }
    // After OK: the id under which the rule set now holds the list.
    int StoredId() const { return m_storedId; }
    bool IsWaiting() const { return m_waiting; }
    // Dates added in this dialog, in the order added.
    const std::vector<CWKDate> &AddedDates() const { return m_added; }

    // An answer to this dialog's create or change request: handled, true.
    // Anything else: false, for the caller to route on.
    bool OnCompletion(OrvCompletion &completion);
    // Log-off: closes an open message dialog, then this one with Cancel,
    // without asking.
    void CloseWithoutAsking();

    QLineEdit *NameEdit() const { return m_name; }
    QComboBox *TypeCombo() const { return m_type; }
    COrvTextList *DateList() const { return m_dates; }
    COrvRangeCalendar *Calendar() const { return m_calendar; }
    QPushButton *AddDateButton() const { return m_addDate; }
    QPushButton *DeleteDateButton() const { return m_deleteDate; }
    QPushButton *OkButton() const { return m_ok; }

    // The calendar's selected days, all or none: none when one of them is
    // listed already (message 810 names it).
    void AddSelectedDays();
    // The selected dates; two or more only after a confirmation (808).
    void DeleteSelectedDates();

    // OK (button, Enter): ignored while the button is disabled; otherwise
    // the checks, then the request. The dialog closes on the answer.
    void accept() override;
    // Cancel (button, Escape, the window's close): asks first when there
    // are unsaved changes. Ignored while the answer is awaited.
    void reject() override;

private:
    void Build();
    void FillDates();
    void UpdateButtons();
    void ShowPeriod();
    void SetWaiting(bool waiting);
    void Created(int newId);
    void Changed(const std::string &failureText);
    void Failed(const std::string &text);
    void StoreBack();
    void Unusable(int id, const std::string &why);
    int ShowMessage(QDialog &dialog);

    COrvTabHost &m_host;
    Mode m_mode = MODE_ADD;
    bool m_typeEditable = true;
    std::unique_ptr<CAmsHolidayExceptionList> m_list;
    std::unique_ptr<CAmsHolidayExceptionList> m_previous; // edit: the version the dialog opened with
    QString m_openedName;
    bool m_modified = false;
    std::vector<CWKDate> m_added;
    bool m_waiting = false;
    bool m_closing = false;
    int m_storedId = 0;
    QDialog *m_messageDlg = nullptr;

    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    COrvTextList *m_dates = nullptr;
    QPushButton *m_deleteDate = nullptr;
    COrvRangeCalendar *m_calendar = nullptr;
    QLabel *m_period = nullptr;
    QPushButton *m_addDate = nullptr;
    QPushButton *m_importFile = nullptr;
    QPushButton *m_exportFile = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
