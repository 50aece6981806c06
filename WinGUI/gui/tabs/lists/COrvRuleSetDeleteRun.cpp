/*
 * Runs deletes one request at a time. Start reads the names of the ids under the rule-set lock,
 * and Next sends the request for the id at the back of the queue. The owner reports each answer
 * through Answered or Failed, which pops that id and either drops the object from the rule set or
 * stops the run. End clears the run, calls the owner's ended callback, and then names any objects
 * the rule set could not drop and asks for a reload. Drop only clears the state, for a disconnect.
 */
#include "COrvRuleSetDeleteRun.h"

#include "COrvMessageDlgs.h"
#include "CWK_StatusMsg.h"
#include "OrvDeleteReport.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_mutex.h"

COrvRuleSetDeleteRun::COrvRuleSetDeleteRun(const OrvDeleteKind &kind, COrvTabHost &host, QWidget *parent,
                                           ShowMessage show, Ended ended)
    : m_kind(kind), m_host(host), m_parent(parent), m_show(std::move(show)), m_ended(std::move(ended))
{
}

void COrvRuleSetDeleteRun::Start(std::vector<int> ids)
{
    m_queue = std::move(ids);
    m_names.clear();
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        // Names are read once, so every later message names objects as they were at the start; an
        // id the set no longer has leaves an empty name in the map.
        for (int id : m_queue)
            m_kind.name(ruleSet, id, &m_names[id]);
    }
    m_running = true;
    m_staleNames.clear();
    Next();
}

void COrvRuleSetDeleteRun::Drop()
{
    m_queue.clear();
    m_running = false;
}

void COrvRuleSetDeleteRun::Answered()
{
    // An answer arriving after Drop or End is only logged.
    if (!m_running || m_queue.empty()) {
        wk_log_message(WK_LOG_WARNING, "%s delete answer with no delete running", m_kind.what);
        return;
    }
    // The back of the queue is the id whose request is out, as Next sent it.
    const int id = m_queue.back();
    m_queue.pop_back();
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        try {
            m_kind.drop(ruleSet, id);
        } catch (const CWK_StatusMsg &e) {
            // The AMS no longer has it, but rules of this rule set still
            // name it: the set is out of date.
            wk_log_message(WK_LOG_WARNING, "%s %d deleted by the AMS kept in the rule set: %s", m_kind.what, id,
                           e.GetMessage().c_str());
            m_staleNames.push_back(m_names[id]);
        }
    }
    Next();
}

void COrvRuleSetDeleteRun::Failed(const std::string &text)
{
    if (!m_running || m_queue.empty()) {
        wk_log_message(WK_LOG_WARNING, "%s delete failure with no delete running: %s", m_kind.what, text.c_str());
        return;
    }
    // The run stops at the refused object; the others stay as they are, and
    // the user is told which.
    const std::string refused = m_names[m_queue.back()];
    std::vector<std::string> untouched;
    // Starting past rbegin, which is the refused id, the rest are collected in the order they
    // would have been sent.
    for (auto id = m_queue.rbegin() + 1; id != m_queue.rend(); ++id)
        untouched.push_back(m_names[*id]);
    Drop();
    CDlgWarningOrError error(
        m_parent, OrvDeleteStopReport(OrvReasonMessage(m_kind.failedMessage, text), refused, untouched), true);
    m_show(error);
    End();
}

void COrvRuleSetDeleteRun::Next()
{
    // Ids whose object the rule set no longer holds are skipped without a request; a request the
    // host did not issue ends the run at once.
    while (!m_queue.empty()) {
        bool issued = false;
        if (!m_kind.send(m_host, m_queue.back(), &issued)) {
            m_queue.pop_back(); // gone meanwhile
            continue;
        }
        if (issued)
            return;
        break; // not sent; the reason has been shown
    }
    End();
}

void COrvRuleSetDeleteRun::End()
{
    Drop();
    m_ended();
    // The owner is told of the end before any notice about objects still in use is shown.
    if (m_staleNames.empty())
        return;
    std::string names;
    for (const std::string &name : m_staleNames)
        names += (names.empty() ? "" : "\", \"") + name;
    m_staleNames.clear();
    // The reload is issued before the notice, so it does not wait for the user.
    m_host.Issue(Orv::ReloadRules{});
    CDlgWarningOrError notice(m_parent, OrvMessage(m_kind.stillUsedMessage, {wk_arg_string("name", names.c_str())}),
                              false);
    m_show(notice);
}
