// The alarm suspension rules tab: the filter tree of servers and cameras on
// the left, the rules it lets through on the right, and the commands on
// them: add and edit (in the rule wizard), delete, enable or disable, view
// the scope, and refresh everything from the AMS.
//
// Deleting and enabling or disabling several rules are runs: one request at
// a time, each started by the answer of the one before, processed from the
// last selected rule; the first failure ends the run. A run keeps the ids of
// its rules, never pointers: the rule set may be reloaded while it waits, and
// each id is looked up again, under the set lock, when its turn comes.
//
// Changes reach the rule set only through its own operations (delete, add,
// deactivate), so that the indexes of the enabled rules stay right.
//
// GUI thread only. The rule set is read under its lock, never held across
// a dialog or a request; the requests get copies that point into nothing
// the set owns.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "CWkClock.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CAmsAlarmSuspensionRuleListCtrl;
class CAmsServerTree;
class COrvAlarmSuspensionRulesWizardDlg;
class COrvRuleCheckPanel;
class COrvTimelineDlg;
struct OrvTimelineScope;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

class CAmsAlarmSuspensionRulesDlg : public COrvTabPage {
    Q_OBJECT
public:
    explicit CAmsAlarmSuspensionRulesDlg(COrvTabHost &host, QWidget *parent = nullptr);
    ~CAmsAlarmSuspensionRulesDlg() override;

    // ---- the main window's hand-over ----
    // The main window's busy state (which includes "no ready session"); the
    // tab is busy while it is set or while a run of its own goes on.
    void SetBusy(bool busy) override;
    // Empties the list and the tree (disconnect, reload); a run ends.
    void ClearList() override;
    // Ends the open dialogs and the run (disconnect).
    void CloseEditDialogs() override;
    // The rule list takes the keyboard, with a current row.
    void FocusList() override;
    void OnCompletion(OrvCompletion &completion) override;
    // A reload of the rule set begins: the list empties until it arrives.
    void RuleReloadStarting(bool flag) override;
    bool HasOpenEditor() const override { return IsWizardOpen(); }
    void EditorCompletion(OrvCompletion &completion) override { WizardCompletion(completion); }

    // ---- the views ----
    // Rebuilds the tree from the live directory (keeping its marks and
    // expansion) and refills the list.
    void RebuildTreeAndList();
    // Collects the rules the tree and the search field let through, counts
    // those the tree hides, and shows them (the selection stays by rule).
    void RefillList();
    // The same after a click in the tree: from the rules as the last refill
    // read them, only those on the server clicked are filtered again.
    void RefilterAfterClick();
    void ClearViews(bool alsoTree);
    void UpdateControls();
    // Ends the open question, warning or dialog, the tree's and the wizard's.
    void CloseDialogs();
    // A run goes on, or the main window keeps the tabs busy.
    bool IsTabBusy() const { return m_mainBusy || m_run != RunKind::None; }

    // ---- the commands ----
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnEnableOrDisable();
    void OnViewScope();
    void OnRefresh();
    // The suspension timeline of the scope below, in a window of its own.
    void OnTimeline();
    // Shows or hides the rule checker under the list.
    void ShowChecker(bool shown);

    // What the timeline opens on: the camera current in the filter tree;
    // else the whole system when the tree lets everything through; else the
    // server whose cameras alone are checked; else the checked cameras.
    OrvTimelineScope TimelineScope() const;
    // Shows the rule in the list and selects it, clearing the search and
    // then the tree's filter when they hide it; false when the set lacks it.
    bool RevealRule(int ruleId);

    // ---- for the rule wizard ----
    // Enters the rule under the id in the set, in place of a rule with that
    // id, through the set's delete and add (an enabled rule is activated).
    // Hold nothing: takes the set lock. Throws CWK_StatusMsg when the rule
    // cannot be activated; it then stays in the set, disabled.
    static void StoreRule(CAmsAlarmSuspensionRules &rules, std::unique_ptr<CAmsAlarmSuspensionRule> rule, int id);
    // After the wizard stored a rule: shows and selects it, or, when the
    // filter would hide it, asks the filtered-rule warning first.
    void ShowStoredRule(int ruleId, bool isNewRule);

    // ---- state, for tests ----
    CAmsServerTree *Tree() const { return m_tree; }
    CAmsAlarmSuspensionRuleListCtrl *List() const { return m_list; }
    COrvRuleCheckPanel *Checker() const { return m_checker; }
    COrvTimelineDlg *Timeline() const;
    int FilteredCount() const { return m_filteredCount; }
    bool IsRunning() const { return m_run != RunKind::None; }
    // The clock that judges expiry (tests set their own; it must outlive the tab).
    void SetClock(const CWkClock &clock);

signals:
    // A request of a run is about to go out for this rule.
    void runRequestIssuing(int ruleId);

protected:
    // ---- the rule wizard ----
    // Opening it on a rule (0: a new rule) and storing what the AMS
    // accepted, whether it is open, the answers it takes while open, and
    // closing it (disconnect).
    virtual bool IsWizardAvailable() const { return true; }
    virtual void OpenWizard(int ruleId);
    virtual bool IsWizardOpen() const { return !m_wizard.isNull(); }
    virtual void WizardCompletion(OrvCompletion &completion);
    virtual void CloseWizard();

    void showEvent(QShowEvent *event) override;

private:
    enum class RunKind { None, Delete, Toggle };

    void ApplyBusy();
    void StartRun(RunKind kind, std::vector<int> ruleIds);
    void EndRun();
    void NextDelete();
    void DeleteAnswered();
    void DeleteFailed(const std::string &reason);
    void NextToggle();
    void ToggleAnswered(const std::optional<OrvRuleValue> &corrected);
    void ToggleFailed(const std::string &reason);
    // Puts the rule of the failed change back in the state it had.
    void RestoreToggledRule();
    // The rules changed: the checker checks again now if shown, else when shown.
    void CheckerRulesChanged();
    // The rule answers while no run waits for them: the wizard's, if open.
    void RuleAnswerOutsideRun(OrvCompletion &completion);

    // The state all selected rules show, none when they differ or none is selected.
    std::optional<int> CommonState(const std::vector<int> &ruleIds) const;
    int ShowError(const QString &text);

    COrvTabHost &m_host;
    CAmsAlarmSuspensionRules &m_rules;
    const CWkClock *m_clock = &CWkClock::System();

    QLabel *m_filterLabel;
    CAmsServerTree *m_tree;
    QLabel *m_filterCount;
    QLineEdit *m_search;
    CAmsAlarmSuspensionRuleListCtrl *m_list;
    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QPushButton *m_enableButton;
    QPushButton *m_scopeButton;
    QPushButton *m_refreshButton;
    QPushButton *m_timelineButton;
    QPushButton *m_checkButton; // checkable: the checker panel shows while it is down
    QLabel *m_notSupported;
    QSplitter *m_splitter;
    QSplitter *m_listSplitter; // the list above the checker
    COrvRuleCheckPanel *m_checker;
    bool m_checkerStale = true; // the rules changed while the checker was hidden
    QPointer<COrvTimelineDlg> m_timeline;

    bool m_mainBusy = true;
    bool m_stale = false; // the rule set changed while the tab was hidden
    int m_filteredCount = 0;

    RunKind m_run = RunKind::None;
    std::vector<int> m_pending; // rule ids, processed from the back
    int m_sentId = 0;           // the rule whose request is out
    int m_savedState = 0;       // its stored state before the toggle
    int m_toggleTarget = 0;     // the state the toggle run gives every rule

    QDialog *m_openDialog = nullptr; // the question, warning, error or dialog shown
    QPointer<COrvAlarmSuspensionRulesWizardDlg> m_wizard; // while the rule wizard is open

    // The names as shown, by rule id, with the name they were made from.
    struct RuleName {
        std::string utf8;
        QString shown;
        std::string searchKey; // wk_name_search_key of the name
    };
    std::unordered_map<int, RuleName> m_ruleNames;

    // Every rule as the last refill read it, with whether the tree lets it
    // through, and the rules of each server: a click then filters the
    // rules of one server again without reading the rule set.
    struct FilterEntry {
        int id = 0;
        QString name;
        const std::string *searchKey = nullptr; // in m_ruleNames, which outlives the entries
        int zoneSelection = 0;
        std::vector<WkCameraKey> cameras;
        bool passes = true;
    };
    std::vector<FilterEntry> m_entries;
    std::unordered_map<int, std::vector<size_t>> m_entriesOfServer;
    bool m_entriesValid = false;    // false once the rules may have changed
    bool m_entriesEverything = true; // the tree was fully checked when they were filtered
    // Shows the entries that pass and match the search, and the count of
    // those the tree hides.
    void ShowEntries();
};
