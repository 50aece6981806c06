// What the schedules tab and the holiday and exception lists tab share:
// the sorted names of the objects (the one selected shown beside them),
// the Add, Clone, Edit and Delete commands with their keys, the edit
// dialog while it is open, and the delete run.
//
// The objects live in the rule set; the tab keeps only their ids (a reload
// of the rule set replaces every object) and reads the set under its lock,
// never across a dialog.
#pragma once

#include "COrvRuleSetDeleteRun.h"
#include "COrvRuleSetEditDlg.h"
#include "COrvTabPage.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class COrvNamesList;
class QLabel;
class QPushButton;

class COrvRuleSetTabDlg : public COrvTabPage {
    Q_OBJECT
public:
    ~COrvRuleSetTabDlg() override;

    // The page stays enabled; its controls follow the busy state.
    void SetBusy(bool busy) override;
    void Refresh() override { UpdateControls(); }
    void ClearList() override;
    void CloseEditDialogs() override;

    // The buttons.
    void OnAdd();
    void OnClone() { RunEditor(true, false); }
    void OnEdit() { RunEditor(false, false); }
    void OnDelete();

    COrvNamesList *NameList() const { return m_names; }
    // Id of the object shown beside the names, 0 when none.
    int ShownId() const { return m_shownId; }
    // A multiple delete is running.
    bool IsDeleting() const { return m_deletes.IsRunning(); }

protected:
    COrvRuleSetTabDlg(COrvTabHost &host, OrvTabKind kind, const OrvDeleteKind &deletes, int confirmDeleteMessage,
                      QWidget *parent);

    // The widgets of the page, laid out by the derived class in m_content.
    QWidget *Content() const { return m_content; }
    QLabel *NotSupportedText() const { return m_notSupported; }
    QPushButton *AddButton() const { return m_addButton; }
    QPushButton *CloneButton() const { return m_cloneButton; }
    QPushButton *EditButton() const { return m_editButton; }
    QPushButton *DeleteButton() const { return m_deleteButton; }
    // Puts the names list and the notice in the page, around the content.
    void LayOutPage();

    // Refills the names with these (id, name) pairs; keepSelection: the
    // objects selected before stay selected. Shows the selection.
    void FillNames(std::vector<std::pair<int, QString>> items, bool keepSelection);
    // Shows the one selected object (force: even when it is shown already),
    // or nothing unless exactly one is selected.
    void ShowSelection(bool force);
    void SelectAndShow(int id);
    bool IsInputBlocked() const { return IsBusy() || m_deletes.IsRunning(); }
    void UpdateControls();
    int ShowMessage(QDialog &dialog);
    COrvRuleSetEditDlg *EditDialog() const { return m_editDlg; }

    // The (id, name) of each object of the kind that keep accepts, read
    // under the rule-set lock.
    template <class Kind, class Keep> std::vector<std::pair<int, QString>> NamesOf(Keep keep);
    // Routes a completion: to the open edit dialog first, then the reload
    // and the answers of the delete run.
    template <class Kind> void RouteCompletion(OrvCompletion &completion);

    // The derived tab's part.
    // Refills the names from the rule set.
    virtual void Rebuild(bool keepSelection) = 0;
    // Shows the object (false when the set no longer has it), or nothing.
    virtual bool ShowObject(int id) = 0;
    virtual void ClearShown() = 0;
    // The edit dialog: a new object (id 0), a clone or a copy of one.
    virtual std::unique_ptr<COrvRuleSetEditDlg> MakeEditor(int id, bool clone) = 0;
    // After OK: the dialog stored the object under this id.
    virtual void Stored(COrvRuleSetEditDlg &dialog, int id);
    // Controls of the derived tab that follow the busy state.
    virtual void UpdateOwnControls(bool /*blocked*/) {}

    COrvTabHost &m_host;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void RunEditor(bool clone, bool add);

    COrvNamesList *m_names;
    QPushButton *m_addButton;
    QPushButton *m_cloneButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QWidget *m_content;
    QLabel *m_notSupported;
    int m_confirmDeleteMessage;

    QPointer<COrvRuleSetEditDlg> m_editDlg;
    QDialog *m_messageDlg = nullptr;
    int m_shownId = 0;
    COrvRuleSetDeleteRun m_deletes;
};

template <class Kind, class Keep> std::vector<std::pair<int, QString>> COrvRuleSetTabDlg::NamesOf(Keep keep)
{
    std::vector<std::pair<int, QString>> items;
    CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    std::map<int, typename Kind::Object *> all;
    Kind::Collect(ruleSet, all);
    for (const auto &[id, object] : all)
        if (keep(*object))
            items.emplace_back(id, Utf8ToCString(object->GetName()));
    return items;
}

template <class Kind> void COrvRuleSetTabDlg::RouteCompletion(OrvCompletion &completion)
{
    // An open edit dialog takes the answers to its own request.
    if (m_editDlg && m_editDlg->OnCompletion(completion))
        return;
    std::visit(OrvOn([this](Orv::OnRulesReloaded &) { Rebuild(true); },
                     [this](typename Kind::Deleted &) { m_deletes.Answered(); },
                     [this](typename Kind::Failure &failure) {
                         if (failure.isDelete)
                             m_deletes.Failed(failure.text);
                         else
                             wk_log_message(WK_LOG_WARNING, "%s request failed with no dialog open: %s", Kind::kWhat,
                                            failure.text.c_str());
                     }),
               completion);
}
