// The rule wizard: the modal dialog in which a new alarm suspension rule is
// made or a stored one changed, on three pages (time specifier, schedule,
// cameras). Leaving a page checks it and writes it into the rule; OK checks
// and writes every page, sends the create or change request itself and
// stays busy until the AMS answers. It closes with OK only once the AMS has
// accepted the rule, and then hands the rules tab the rule as the AMS
// stored it (StoredRule, StoredId).
//
// The rule being edited never points into the live rule set: its schedule
// and date list are copies held by a small set of the wizard's own (looked
// up by id in the live set, under its lock, whenever a page saves), so a
// reload of the rule set while the wizard is open cannot leave it holding
// a dangling object. The pages keep ids, never pointers, across dialogs.
//
// GUI thread only.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvTabHost.h"
#include "OrvRuleValue.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

class COrvAlarmSuspensionRulesWizardDlg;
class QPushButton;
class QStackedWidget;
class QTabBar;

// The base of the three pages: the page contract of the wizard.
class COrvAlarmSuspensionRulesWizardPage : public QWidget {
    Q_OBJECT
public:
    explicit COrvAlarmSuspensionRulesWizardPage(COrvAlarmSuspensionRulesWizardDlg &wizard);

    // Writes the page into the wizard's rule. False when the model refused a
    // value: the page has shown why and itself.
    virtual bool Save();
    // Writes the page's controls into the rule; false as above.
    virtual bool SaveToRule(CAmsAlarmSuspensionRule &rule) = 0;
    // Checks the page; on failure it has shown its message, switched the
    // wizard to the page to fix and set the focus.
    virtual bool Validate() = 0;
    virtual bool HasPrevPage() const = 0;
    virtual bool HasNextPage() const = 0;
    virtual int GetPrevPageIndex() const = 0;
    virtual int GetNextPageIndex() const = 0;
    // Enables, shows and lays out the controls from the page's state; every
    // control is disabled while the wizard is busy.
    virtual void UpdateControls() = 0;
    // The wizard shows or hides the page.
    virtual void PageShown() {}
    virtual void PageHidden() {}
    // Ends the page's open message box and dialogs (disconnect).
    virtual void CloseDialogs();

protected:
    int ShowError(int messageId);
    int ShowError(const QString &text);
    int ShowWarning(int messageId);
    // A control changed: the wizard is modified unless the page is loading.
    void MarkModified();

    COrvAlarmSuspensionRulesWizardDlg &m_wizard;
    bool m_loading = true;
    QDialog *m_openBox = nullptr;
};

class COrvAlarmSuspensionRulesWizardPageTimeSpecifier;
class COrvAlarmSuspensionRulesWizardPageSchedule;
class COrvAlarmSuspensionRulesWizardPageCameras;

class COrvAlarmSuspensionRulesWizardDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { MODE_ADD = 0, MODE_CHANGE = 1 };
    enum Page { PAGE_TIME = 0, PAGE_SCHEDULE = 1, PAGE_CAMERAS = 2, PAGE_COUNT = 3 };

    // ruleId 0: a new rule; otherwise a copy of that stored rule. When the
    // rule cannot be found or copied, IsUsable() is false and the reason has
    // been logged.
    COrvAlarmSuspensionRulesWizardDlg(COrvTabHost &host, int ruleId, QWidget *parent = nullptr);
    ~COrvAlarmSuspensionRulesWizardDlg() override;

    bool IsUsable() const { return m_rule != nullptr; }
    Mode GetMode() const { return m_mode; }
    COrvTabHost &Host() const { return m_host; }
    CAmsAlarmSuspensionRules &RuleSet() const { return m_host.RuleSet(); }
    CAmsAlarmSuspensionRule &Rule() const { return *m_rule; }
    // The state the rule list showed when the wizard opened (change mode).
    int OpenedState() const { return m_openedState; }

    // After OK: the id and the rule as the AMS stored it.
    int StoredId() const { return m_storedId; }
    const OrvRuleValue &StoredRule() const { return m_stored; }
    // After Cancel: the AMS answered in a way the console cannot store; the
    // rule set must be read again.
    bool NeedsReload() const { return m_needsReload; }

    // ---- answers (GUI thread, from the rules tab) ----
    // The rule answers and the answers of a schedule or list dialog opened
    // from the schedule page. True when the wizard took it.
    bool OnCompletion(OrvCompletion &completion);
    void AlarmSuspensionRuleAddChangeSuccess(int id, const std::optional<OrvRuleValue> &corrected);
    void AlarmSuspensionRuleAddChangeFailure(const std::string &text);
    // Disconnect: ends the open message boxes and dialogs, then the wizard
    // with Cancel, without asking.
    void CloseWithoutAsking();

    // ---- for the pages ----
    void ShowPage(int index);
    void SetBusy(bool busy);
    bool IsBusy() const { return m_busy; }
    bool IsClosing() const { return m_closing; }
    void RefreshNavigation();
    void SetModified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // The time type was changed on the time specifier page.
    void TimeTypeChanged();
    // The cameras now chosen on the cameras page.
    void CollectEditedCameras(WkCameraKeySet &keys) const;
    // The wizard's own copies of the live schedule and list with that id
    // (null when the live set no longer has it). Takes the set lock.
    CWKSchedule *StandInSchedule(int id);
    CHolidayExceptionList *StandInList(int id);
    // The lock of the set that holds the stand-ins (for reading the rule).
    wk_mutex *StandInLock() { return m_standIns.GetLock(); }

    // ---- state, for tests ----
    int CurrentPage() const { return m_current; }
    COrvAlarmSuspensionRulesWizardPageTimeSpecifier *TimePage() const;
    COrvAlarmSuspensionRulesWizardPageSchedule *SchedulePage() const;
    COrvAlarmSuspensionRulesWizardPageCameras *CamerasPage() const;
    QTabBar *TabBar() const { return m_tabBar; }

    // OK: every page checked and saved, then the request.
    void accept() override;
    // Cancel (button, Escape, the close box): asks first when modified.
    void reject() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Validates and saves the current page, then shows the target.
    void LeavePage(int target);
    void OnPrevious();
    void OnNext();
    int ShowMessage(QDialog &dialog);
    void RestoreCursor();

    COrvTabHost &m_host;
    Mode m_mode = MODE_ADD;
    // Declared before the rule, so that they outlive the references it counts in them.
    CAlarmSuspensionRules m_standIns;
    std::unique_ptr<CAmsAlarmSuspensionRule> m_rule;
    int m_openedState = 0;

    std::array<COrvAlarmSuspensionRulesWizardPage *, PAGE_COUNT> m_pages{};
    int m_current = 0;
    bool m_modified = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_cursorSet = false;
    bool m_needsReload = false;
    QDialog *m_openBox = nullptr;

    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

    int m_storedId = 0;
    OrvRuleValue m_stored;
};
