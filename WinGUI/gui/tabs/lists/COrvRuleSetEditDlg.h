// What the schedule and the date list edit dialogs share: the name field,
// OK and Cancel, the wait for the answer, the messages, and the storing of
// what the AMS confirmed into the rule set.
//
// The name field takes names of the length the rule set keeps (128 bytes
// of UTF-8, cut only between whole characters) and says so when a paste or
// a key is cut. A name is compared as it was shown: a dialog opened on a
// name with spaces around it and left alone is unchanged, and sends the
// name as the AMS has it.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvTabHost.h"
#include "CWK_StatusMsg.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_mutex.h"
#include "wk_status.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class COrvRuleSetEditDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { MODE_ADD = 0, MODE_EDIT = 1 };

    // Longest name, in bytes of UTF-8.
    static constexpr int kNameBytes = 128;

    Mode GetMode() const { return m_mode; }
    // After OK: the id under which the rule set now holds the object.
    int StoredId() const { return m_storedId; }
    // The request is out and its answer is awaited.
    bool IsWaiting() const { return m_waiting; }

    // An answer to this dialog's create or change request: handled, true.
    // Anything else: false, for the caller to route on.
    virtual bool OnCompletion(OrvCompletion &completion) = 0;
    // Log-off: closes an open message dialog, then this one with Cancel,
    // without asking.
    void CloseWithoutAsking();

    QLineEdit *NameEdit() const { return m_name; }
    // Shown when the name field cut what was typed or pasted.
    QLabel *NameNotice() const { return m_nameNotice; }
    QPushButton *OkButton() const { return m_ok; }

    // Cancel (button, Escape, the window's close): asks first when there
    // are unsaved changes. Ignored while the answer is awaited.
    void reject() override;

protected:
    struct Texts {
        int addCaption, editCaption, nameExists, createFailed, modifyFailed, confirmDiscard, answerUnusable;
        const char *what;
    };
    template <class Kind> static constexpr Texts TextsOf()
    {
        return {Kind::kAddCaption,    Kind::kEditCaption,     Kind::kNameExists,     Kind::kCreateFailed,
                Kind::kModifyFailed, Kind::kConfirmDiscard, Kind::kAnswerUnusable, Kind::kWhat};
    }

    // openedName: the object's name (UTF-8); the field shows it in edit mode.
    COrvRuleSetEditDlg(COrvTabHost &host, Mode mode, const Texts &texts, const std::string &openedName,
                       QWidget *parent);

    QDialogButtonBox *Buttons() const { return m_buttons; }
    // The name differs, letter case and spaces around it aside, from the
    // object's name as the dialog opened.
    bool NameChanged() const;
    bool NameEmpty() const;
    // The name to send: the object's own when the field is as it opened,
    // otherwise the field's text without the spaces around it.
    std::string EditedName() const;
    // False, after message nameExists and with the focus on the name, when
    // another object holds the name (takenId -1: none; a clone is another
    // object even under its source's id).
    bool NameFree(int takenId, int ownId, bool isClone);
    // Sends the create or change request and waits for its answer.
    template <class Request> void Send(const Request &request)
    {
        SetWaiting(true);
        if (!m_host.Issue(request) && !m_closing)
            SetWaiting(false);
    }
    // The answers to this dialog's request: the create answer stores the
    // edited object, the change answer goes to onChanged, a failure is shown.
    template <class Kind, class OnChanged>
    bool RouteAnswer(OrvCompletion &completion, typename Kind::Console &edited, OnChanged onChanged);
    void SetWaiting(bool waiting);
    bool IsClosing() const { return m_closing; }
    int ShowMessage(QDialog &dialog);
    void Failed(const std::string &text);
    // The AMS accepted the object but the console cannot store it: says
    // so, closes with Cancel and reads the rule set again.
    void Unusable(const std::string &name, int id, const std::string &why);
    void Finish(int storedId);
    // A confirmed partial failure: shows the text, closes with Cancel and
    // reads the rule set again.
    void CloseAndReload(const QString &text);

    // The create answer: the edited object enters the rule set under the
    // AMS's id (once: a reload meanwhile may have brought it already).
    template <class Kind> void StoreCreated(typename Kind::Console &edited, int newId);
    // The change answer: the listed object, found by id, takes the edited one.
    template <class Kind> void StoreChanged(const typename Kind::Console &edited);

    COrvTabHost &m_host;
    Mode m_mode;

private:
    void CutName(const QString &typed);

    Texts m_texts;
    std::string m_openedName; // UTF-8, as the AMS has it
    QString m_openedText;     // as the field showed it (edit mode) or empty
    bool m_waiting = false;
    bool m_closing = false; // closed by a log-off; nothing more may run
    int m_storedId = 0;
    QDialog *m_messageDlg = nullptr;

    QLineEdit *m_name = nullptr;
    QLabel *m_nameNotice = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

template <class Kind, class OnChanged>
bool COrvRuleSetEditDlg::RouteAnswer(OrvCompletion &completion, typename Kind::Console &edited, OnChanged onChanged)
{
    return std::visit(OrvOverloaded{
                          [&](typename Kind::Created &created) {
                              if (!m_waiting || m_mode != MODE_ADD)
                                  return false;
                              StoreCreated<Kind>(edited, created.newId);
                              return true;
                          },
                          [&](typename Kind::Changed &changed) {
                              if (!m_waiting || m_mode != MODE_EDIT)
                                  return false;
                              onChanged(changed);
                              return true;
                          },
                          [&](typename Kind::Failure &failure) {
                              if (!m_waiting || failure.isDelete)
                                  return false;
                              Failed(failure.text);
                              return true;
                          },
                          [](auto &) { return false; },
                      },
                      completion);
}

template <class Kind> void COrvRuleSetEditDlg::StoreCreated(typename Kind::Console &edited, int newId)
{
    using Console = typename Kind::Console;
    SetWaiting(false);
    try {
        if (newId <= 0) {
            WK_LOG_ERROR_AT("%s", Kind::kBadIdText);
            throw CWK_StatusMsg(WK_BAD_PARAMETER, Kind::kBadIdText);
        }
        edited.SetAssignedId(newId);
        // The rule set keeps a plain object of its own under the AMS's id.
        auto stored = std::make_unique<Console>(static_cast<const typename Kind::Object &>(edited));
        stored->SetAssignedId(newId);
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        const typename Kind::Object *present = Kind::Find(ruleSet, newId);
        if (!present)
            Kind::Add(ruleSet, std::move(stored), newId);
        else if (present->GetName() != edited.GetName())
            throw CWK_StatusMsg(WK_DUPLICATE_ENTRY, Kind::kDuplicateIdText);
    } catch (const CWK_StatusMsg &e) {
        // A bad id, or one the set already holds: the AMS and the console
        // no longer agree.
        Unusable(edited.GetName(), newId, e.GetMessage());
        return;
    }
    Finish(newId);
}

template <class Kind> void COrvRuleSetEditDlg::StoreChanged(const typename Kind::Console &edited)
{
    SetWaiting(false);
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        // By id: a reload may have replaced the object the copy was made from.
        if (typename Kind::Object *listed = Kind::Find(ruleSet, edited.GetId())) {
            if (auto *console = dynamic_cast<typename Kind::Console *>(listed))
                *console = edited;
            else
                *listed = edited;
        } else {
            wk_log_message(WK_LOG_WARNING, "%s %d changed is no longer in the rule set", Kind::kWhat, edited.GetId());
        }
    }
    Finish(edited.GetId());
}
