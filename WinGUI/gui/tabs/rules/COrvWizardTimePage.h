// The rule wizard's first page: the rule's name, its "Valid" switch, and
// its time as one sentence per time type (the next days and hours from now
// or from a moment, a time range, a weekly schedule, or exception periods),
// each with the zone its times are meant in. Below the controls, the next
// suspensions the rule would make.
//
// The date and time editors hold plain calendar values: the times belong to
// the chosen zone and are stored as entered, so no local daylight-saving
// rule of this machine may shift them.
#pragma once

#include "COrvAlarmSuspensionRulesWizardDlg.h"

#include "wk_time.h"

#include <QValidator>

#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

// Keeps a name within the model's limit of bytes in UTF-8: a longer input
// is cut at the last whole character that fits (typing stops there, a paste
// is shortened), and the validator remembers that it cut the last input, so
// that the page can say so.
class COrvWizardNameValidator : public QValidator {
    Q_OBJECT
public:
    explicit COrvWizardNameValidator(int maxBytes, QObject *parent = nullptr)
        : QValidator(parent), m_maxBytes(maxBytes)
    {
    }
    State validate(QString &input, int &pos) const override;
    // The longest prefix of text whose UTF-8 form fits in maxBytes, never
    // splitting a character (a surrogate pair stays whole).
    static QString Truncated(const QString &text, int maxBytes);
    // An input was longer than the limit and has been cut since the last
    // call (the field may validate the cut text again, which cuts nothing).
    bool TakeCut() { return std::exchange(m_cut, false); }

private:
    int m_maxBytes;
    mutable bool m_cut = false;
};

class COrvAlarmSuspensionRulesWizardPageTimeSpecifier : public COrvAlarmSuspensionRulesWizardPage {
    Q_OBJECT
public:
    explicit COrvAlarmSuspensionRulesWizardPageTimeSpecifier(COrvAlarmSuspensionRulesWizardDlg &wizard);

    bool Save() override;
    bool SaveToRule(CAmsAlarmSuspensionRule &rule) override;
    bool Validate() override;
    bool HasPrevPage() const override { return false; }
    bool HasNextPage() const override { return true; }
    int GetPrevPageIndex() const override;
    int GetNextPageIndex() const override;
    void UpdateControls() override;
    void PageShown() override;
    void PageHidden() override;

    // The time type of the first checked radio (1 when none is, logged).
    int GetSelectedTimeSpecifier() const;
    // Whether "Valid" is checked.
    bool IsValidChecked() const;

    // Index of a zone combo for a time-zone selection and back.
    static int ZoneIndexOf(int selection);
    static int ZoneSelectionOf(int index);

    // ---- controls, for tests ----
    QLineEdit *NameEdit() const { return m_name; }
    QComboBox *ZoneCombo(int timeType) const;
    QComboBox *StartCombo() const { return m_start; }
    QRadioButton *Radio(int timeType) const;
    QSpinBox *DaysSpin() const { return m_days; }
    QSpinBox *HoursSpin() const { return m_hours; }
    QLabel *Preview() const { return m_preview; }
    QLabel *NameNote() const { return m_nameNote; }

private:
    void Load();
    void OnRadio(int timeType);
    void OnChanged();
    // Writes the controls into the rule; throws CWK_StatusMsg for a value
    // the model refuses.
    void WriteTo(CAmsAlarmSuspensionRule &rule) const;
    // The start of an Hours rule: now in the AMS's zone, or the pickers.
    wk_time HoursStart() const;
    bool ExpiryTestPasses();
    void UpdatePreview();

    QLineEdit *m_name;
    COrvWizardNameValidator *m_nameValidator;
    QLabel *m_nameNote; // says that a name too long was cut
    QCheckBox *m_valid;
    QRadioButton *m_radios[4];
    QSpinBox *m_days;
    QSpinBox *m_hours;
    QComboBox *m_start;
    QDateEdit *m_hoursDate;
    QTimeEdit *m_hoursTime;
    QLabel *m_hoursUsing;
    QComboBox *m_zones[4]; // by time type - 1
    QLabel *m_hoursZoneLabel;
    QDateEdit *m_rangeStartDate;
    QTimeEdit *m_rangeStartTime;
    QDateEdit *m_rangeEndDate;
    QTimeEdit *m_rangeEndTime;
    QLabel *m_preview;
    int m_shownType = WK_RULE_TIME_TYPE_HOURS;
};
