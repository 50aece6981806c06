// The queue of Izo server deletes and restores: the servers a tab asked for
// are sent one at a time, each after the previous one's answer. Every entry
// keeps its own kind, and any failure of a queued request empties the queue,
// so that nothing left over from an earlier run is sent by a later one.
// GUI thread only.
#pragma once

#include <deque>
#include <optional>
#include <vector>

class COrvServerQueue {
public:
    enum class Kind { Delete, Restore };
    struct Entry {
        Kind kind;
        int serverId;
    };

    // Replaces whatever is queued with a new run; returns its first entry
    // (none for an empty list).
    std::optional<Entry> Start(Kind kind, const std::vector<int> &serverIds)
    {
        m_entries.clear();
        for (int id : serverIds)
            m_entries.push_back({kind, id});
        m_kind = kind;
        m_running = !m_entries.empty();
        return Next();
    }
    // The entry to send after an answer; none at the end of the run.
    std::optional<Entry> Next()
    {
        if (m_entries.empty())
            return std::nullopt;
        Entry entry = m_entries.front();
        m_entries.pop_front();
        return entry;
    }
    // A queued request failed, or the session ended.
    void Clear()
    {
        m_entries.clear();
        m_running = false;
    }
    // The run ended with its last answer.
    void Finish() { m_running = false; }

    // A run is under way (its last answer has not come).
    bool IsRunning() const { return m_running; }
    Kind RunKind() const { return m_kind; }
    bool Empty() const { return m_entries.empty(); }

private:
    std::deque<Entry> m_entries;
    Kind m_kind = Kind::Delete;
    bool m_running = false;
};
