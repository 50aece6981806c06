// A run of deletes of rule-set objects (schedules, holiday and exception
// lists) from a tab: one request per object, each after the previous one's
// answer, from the last selected up; the first failure shows its text and
// drops the rest of the run. An object the AMS deleted but the rule set
// cannot drop (rules of the set still use it) is named to the user after
// the run, and the rule set is read again.
//
// Kind describes the objects:
//   using Object                        the rule-set class
//   kWhat                               "Schedule", "List" (for the log)
//   kFailedMessage, kStillUsedMessage   catalogue ids
//   Find(ruleSet, id)                   the object or nullptr
//   Drop(ruleSet, object)               removes it from the set; may throw CWK_StatusMsg
//   Request(object)                     the delete request for a copy
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvTabHost.h"
#include "CWK_StatusMsg.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

template <class Kind> class COrvRuleSetDeleteRun {
public:
    using ShowMessage = std::function<int(QDialog &)>;
    using Ended = std::function<void()>;

    COrvRuleSetDeleteRun(COrvTabHost &host, QWidget *parent, ShowMessage show, Ended ended)
        : m_host(host), m_parent(parent), m_show(std::move(show)), m_ended(std::move(ended))
    {
    }

    bool IsRunning() const { return m_running; }

    // Deletes these objects, the last one first.
    void Start(std::vector<int> ids)
    {
        m_queue = std::move(ids);
        m_running = true;
        m_staleNames.clear();
        Next();
    }

    // A disconnect: the run ends without a word.
    void Drop()
    {
        m_queue.clear();
        m_running = false;
    }

    void Answered()
    {
        if (!m_running || m_queue.empty()) {
            wk_log_message(WK_LOG_WARNING, "%s delete answer with no delete running", Kind::kWhat);
            return;
        }
        const int id = m_queue.back();
        m_queue.pop_back();
        {
            CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
            CWkMutexLock lock(ruleSet.GetLock());
            if (auto *object = Kind::Find(ruleSet, id)) {
                try {
                    Kind::Drop(ruleSet, object);
                } catch (const CWK_StatusMsg &e) {
                    // The AMS no longer has it, but rules of this rule set
                    // still name it: the set is out of date.
                    wk_log_message(WK_LOG_WARNING, "%s %d deleted by the AMS kept in the rule set: %s", Kind::kWhat,
                                   id, e.GetMessage().c_str());
                    m_staleNames.push_back(object->GetName());
                }
            }
        }
        Next();
    }

    void Failed(const std::string &text)
    {
        if (!m_running) {
            wk_log_message(WK_LOG_WARNING, "%s delete failure with no delete running: %s", Kind::kWhat, text.c_str());
            return;
        }
        Drop(); // the rest of the run goes
        CDlgWarningOrError error(m_parent, OrvReasonMessage(Kind::kFailedMessage, text), true);
        m_show(error);
        End();
    }

private:
    void Next()
    {
        while (!m_queue.empty()) {
            // A copy goes out: the request reads it only while it is sent.
            std::unique_ptr<typename Kind::Object> copy;
            {
                CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
                CWkMutexLock lock(ruleSet.GetLock());
                if (const auto *listed = Kind::Find(ruleSet, m_queue.back()))
                    copy = std::make_unique<typename Kind::Object>(*listed);
            }
            if (!copy) {
                m_queue.pop_back(); // gone meanwhile
                continue;
            }
            if (m_host.Issue(Kind::Request(*copy)))
                return;
            break; // not sent; the reason has been shown
        }
        End();
    }

    void End()
    {
        Drop();
        m_ended();
        if (m_staleNames.empty())
            return;
        std::string names;
        for (const std::string &name : m_staleNames)
            names += (names.empty() ? "" : "\", \"") + name;
        m_staleNames.clear();
        m_host.Issue(Orv::ReloadRules{});
        CDlgWarningOrError notice(
            m_parent, OrvMessage(Kind::kStillUsedMessage, {wk_arg_string("name", names.c_str())}), false);
        m_show(notice);
    }

    COrvTabHost &m_host;
    QWidget *m_parent;
    ShowMessage m_show;
    Ended m_ended;
    // Ids still to delete, top row first; the last is the one asked for.
    std::vector<int> m_queue;
    bool m_running = false;
    std::vector<std::string> m_staleNames;
};
