// The directory of the Izo servers the AMS knows, each with its cameras, by
// server id. It has a recursive lock of its own; every operation takes it for
// its own duration, and the iterator holds it for its lifetime. Whoever also
// holds the rule set lock takes that one first.
#pragma once

#include "CAmsServerTreeItem.h"
#include "wk_mutex.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class CAlarmSuspensionRule;

class CAmsAlarmSuspensionRuleServerMap {
public:
    using ServerMap = std::map<int, std::unique_ptr<CAmsAlarmSuspensionRuleServer>>;

    CAmsAlarmSuspensionRuleServerMap();
    // A copy of the other directory, as operator=.
    CAmsAlarmSuspensionRuleServerMap(const CAmsAlarmSuspensionRuleServerMap &other);
    // Replaces the content with copies of the other's servers (id, name,
    // connect failed, checked) and, for reachable servers, their cameras
    // (channel id, name, checked). Throws CWK_StatusMsg (2) when memory runs out.
    CAmsAlarmSuspensionRuleServerMap &operator=(const CAmsAlarmSuspensionRuleServerMap &other);
    virtual ~CAmsAlarmSuspensionRuleServerMap();

    wk_mutex *GetLock() { return &m_lock; }

    // Destroys every server with its cameras.
    void Clear();
    // Destroys the server of that id, if any.
    void RemoveServer(int serverId);
    // Takes the server under its id; a server already there is destroyed.
    // Returns the stored server. Throws CWK_StatusMsg (1) for a null server.
    CAmsAlarmSuspensionRuleServer *SetServer(std::unique_ptr<CAmsAlarmSuspensionRuleServer> server);
    CAmsAlarmSuspensionRuleServer *FindServer(int serverId) const;
    CAmsAlarmSuspensionRuleCamera *FindCamera(int serverId, int channelId) const;
    int GetServerCount() const;

    // Checks every server and camera.
    void CheckAll();
    // The rule names every server of the directory and every camera of those
    // servers; true for an empty directory.
    bool CoversAll(const CAlarmSuspensionRule &rule) const;
    // The rule list's "Scope" message: 941 "Some Servers Deleted", 942 "All
    // Servers Deleted", 757 "System" or 758 "Selected Cameras".
    int ScopeText(const CAlarmSuspensionRule &rule) const;

    // Replaces the content with the servers and cameras of the source that the
    // rules name (servers: id, name, connect failed; cameras: channel id, name).
    // Throws CWK_StatusMsg (2) when memory runs out.
    void RestrictToRules(const CAmsAlarmSuspensionRuleServerMap &source,
                         const std::vector<const CAlarmSuspensionRule *> &rules);

private:
    friend class CAmsAlarmSuspensionRuleServerMapIterator;

    // Takes the directory lock or throws CWK_StatusMsg with the lock's status.
    class CLock {
    public:
        explicit CLock(const CAmsAlarmSuspensionRuleServerMap *map);
        ~CLock();
        CLock(const CLock &) = delete;
        CLock &operator=(const CLock &) = delete;

    private:
        wk_mutex *m_lock;
    };

    // Copies of the other's servers, built under its lock.
    static ServerMap CopyServers(const CAmsAlarmSuspensionRuleServerMap &other);

    mutable wk_mutex m_lock;
    ServerMap m_servers;
};

// Holds the directory lock from construction (a failure throws CWK_StatusMsg
// with the lock's status) to destruction; First() and Next() return the
// servers in id order, then null.
class CAmsAlarmSuspensionRuleServerMapIterator {
public:
    explicit CAmsAlarmSuspensionRuleServerMapIterator(CAmsAlarmSuspensionRuleServerMap &map);
    ~CAmsAlarmSuspensionRuleServerMapIterator();
    CAmsAlarmSuspensionRuleServerMapIterator(const CAmsAlarmSuspensionRuleServerMapIterator &) = delete;
    CAmsAlarmSuspensionRuleServerMapIterator &operator=(const CAmsAlarmSuspensionRuleServerMapIterator &) = delete;

    CAmsAlarmSuspensionRuleServer *First();
    CAmsAlarmSuspensionRuleServer *Next();

private:
    CAmsAlarmSuspensionRuleServerMap &m_map;
    std::optional<int> m_lastId;
};
