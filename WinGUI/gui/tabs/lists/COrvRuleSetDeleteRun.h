// A run of deletes of rule-set objects (schedules, holiday and exception
// lists) from a tab: one request per object, each after the previous one's
// answer, from the last selected up. The first refusal ends the run: its
// message names the object refused, with the AMS's reason, and the objects
// the run left untouched. An object the AMS deleted but the rule set
// cannot drop (rules of the set still use it) is named to the user after
// the run, and the rule set is read again.
#pragma once

#include "COrvTabHost.h"
#include "OrvRuleSetKinds.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

// What a run needs of a kind of object, bound from its traits by Of<Kind>().
struct OrvDeleteKind {
    const char *what;
    int failedMessage;
    int stillUsedMessage;
    // Under the rule-set lock: the name of the object, false when the set no longer has it.
    bool (*name)(CAmsAlarmSuspensionRules &ruleSet, int id, std::string *name);
    // Under the rule-set lock: removes it; may throw CWK_StatusMsg.
    void (*drop)(CAmsAlarmSuspensionRules &ruleSet, int id);
    // Sends the delete request for a copy; false when the object is gone.
    bool (*send)(COrvTabHost &host, int id, bool *issued);

    template <class Kind> static OrvDeleteKind Of();
};

class COrvRuleSetDeleteRun {
public:
    using ShowMessage = std::function<int(QDialog &)>;
    using Ended = std::function<void()>;

    COrvRuleSetDeleteRun(const OrvDeleteKind &kind, COrvTabHost &host, QWidget *parent, ShowMessage show, Ended ended);

    bool IsRunning() const { return m_running; }
    // Deletes these objects, the last one first.
    void Start(std::vector<int> ids);
    // A disconnect: the run ends without a word.
    void Drop();
    void Answered();
    void Failed(const std::string &text);

private:
    void Next();
    void End();

    OrvDeleteKind m_kind;
    COrvTabHost &m_host;
    QWidget *m_parent;
    ShowMessage m_show;
    Ended m_ended;
    // Ids still to delete, top row first; the last is the one asked for.
    std::vector<int> m_queue;
    // The names of the objects of the run, as they were when it started.
    std::map<int, std::string> m_names;
    bool m_running = false;
    std::vector<std::string> m_staleNames;
};

template <class Kind> OrvDeleteKind OrvDeleteKind::Of()
{
    OrvDeleteKind kind{Kind::kWhat, Kind::kDeleteFailed, Kind::kStillUsed, nullptr, nullptr, nullptr};
    kind.name = [](CAmsAlarmSuspensionRules &ruleSet, int id, std::string *name) {
        const typename Kind::Object *object = Kind::Find(ruleSet, id);
        if (object)
            *name = object->GetName();
        return object != nullptr;
    };
    kind.drop = [](CAmsAlarmSuspensionRules &ruleSet, int id) {
        if (typename Kind::Object *object = Kind::Find(ruleSet, id))
            Kind::Drop(ruleSet, object);
    };
    kind.send = [](COrvTabHost &host, int id, bool *issued) {
        // A copy goes out: the request reads it only while it is sent.
        std::unique_ptr<typename Kind::Console> copy = OrvCopyOf<Kind>(host, id, false);
        if (!copy)
            return false;
        *issued = host.Issue(Kind::DeleteRequest(*copy));
        return true;
    };
    return kind;
}
