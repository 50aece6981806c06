/*
 * Implements the server and camera directory: a map from server id to owned servers, each owning
 * its cameras by channel id, guarded by one mutex. Each operation takes the mutex through a scoped
 * CLock for its own duration, so a returned pointer is used after the lock is gone, while the
 * iterator keeps the mutex from construction to destruction. Copying and restricting first build a
 * new map, then swap it in under this directory's lock.
 */
#include "CAmsAlarmSuspensionRuleServerMap.h"

#include "CAlarmSuspensionRule.h"
#include "CWK_StatusMsg.h"
#include "wk_log.h"
#include "wk_rule_types.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"

#include <new>

// The destructor releases the lock, also when the enclosing operation throws, so no exit path
// leaves the directory locked.
CAmsAlarmSuspensionRuleServerMap::CLock::CLock(const CAmsAlarmSuspensionRuleServerMap *map) : m_lock(&map->m_lock)
{
    int status = wk_mutex_lock(m_lock);
    if (status)
        WK_SCHED_THROW(status, "CAmsAlarmSuspensionRuleServerMap: unable to lock the directory");
}

CAmsAlarmSuspensionRuleServerMap::CLock::~CLock()
{
    wk_mutex_release(m_lock);
}

CAmsAlarmSuspensionRuleServerMap::CAmsAlarmSuspensionRuleServerMap()
{
    int status = wk_mutex_create(&m_lock);
    if (status)
        WK_SCHED_THROW(status, "CAmsAlarmSuspensionRuleServerMap: unable to create the directory lock");
}

// Delegating to the default constructor creates this object's own mutex before operator= locks it;
// the other's mutex is never copied.
CAmsAlarmSuspensionRuleServerMap::CAmsAlarmSuspensionRuleServerMap(const CAmsAlarmSuspensionRuleServerMap &other)
    : CAmsAlarmSuspensionRuleServerMap()
{
    *this = other;
}

// No lock is taken here: the servers are destroyed first and the mutex last.
CAmsAlarmSuspensionRuleServerMap::~CAmsAlarmSuspensionRuleServerMap()
{
    m_servers.clear();
    wk_mutex_finish(&m_lock);
}

CAmsAlarmSuspensionRuleServerMap::ServerMap
CAmsAlarmSuspensionRuleServerMap::CopyServers(const CAmsAlarmSuspensionRuleServerMap &other)
{
    // Unreachable servers are copied without cameras even if the other holds some, and checked
    // marks are copied for servers and cameras. An allocation failure becomes CWK_StatusMsg with
    // WK_OUT_OF_MEMORY, and the partial copy is destroyed with it.
    ServerMap copy;
    CLock lock(&other);
    try {
        for (const auto &[id, server] : other.m_servers) {
            auto newServer = std::make_unique<CAmsAlarmSuspensionRuleServer>(id, server->GetName(),
                                                                             server->IsConnectFailed());
            newServer->SetChecked(server->IsChecked());
            if (!server->IsConnectFailed()) {
                for (const auto &[channel, camera] : server->GetCameras()) {
                    auto newCamera = std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, camera->GetName());
                    newCamera->SetChecked(camera->IsChecked());
                    newServer->SetCamera(std::move(newCamera));
                }
            }
            copy.emplace(id, std::move(newServer));
        }
    } catch (const std::bad_alloc &) {
        WK_SCHED_THROW(WK_OUT_OF_MEMORY, "CAmsAlarmSuspensionRuleServerMap::operator= new CAmsAlarmSuspensionRuleServer failed");
    }
    return copy;
}

CAmsAlarmSuspensionRuleServerMap &CAmsAlarmSuspensionRuleServerMap::operator=(const CAmsAlarmSuspensionRuleServerMap &other)
{
    if (this == &other)
        return *this;
    // Copy under the other's lock, then swap in under ours: the two locks are
    // never held together, and a failed copy leaves this directory as it was.
    ServerMap copy = CopyServers(other);
    // Because copy is declared before the lock, the old servers swapped into it are destroyed
    // after this lock is released, and pointers returned earlier by FindServer or FindCamera no
    // longer point into the directory.
    CLock lock(this);
    m_servers.swap(copy);
    return *this;
}

void CAmsAlarmSuspensionRuleServerMap::Clear()
{
    CLock lock(this);
    m_servers.clear();
}

void CAmsAlarmSuspensionRuleServerMap::RemoveServer(int serverId)
{
    CLock lock(this);
    m_servers.erase(serverId);
}

CAmsAlarmSuspensionRuleServer *
CAmsAlarmSuspensionRuleServerMap::SetServer(std::unique_ptr<CAmsAlarmSuspensionRuleServer> server)
{
    CLock lock(this);
    if (!server)
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CAmsAlarmSuspensionRuleServerMap::SetServer: NULL parameter");
    // A server already under this id is destroyed by the assignment, so pointers to it become
    // invalid; the returned pointer stays owned by the directory.
    CAmsAlarmSuspensionRuleServer *stored = server.get();
    m_servers[server->GetServerId()] = std::move(server);
    return stored;
}

CAmsAlarmSuspensionRuleServer *CAmsAlarmSuspensionRuleServerMap::FindServer(int serverId) const
{
    CLock lock(this);
    auto it = m_servers.find(serverId);
    return it == m_servers.end() ? nullptr : it->second.get();
}

CAmsAlarmSuspensionRuleCamera *CAmsAlarmSuspensionRuleServerMap::FindCamera(int serverId, int channelId) const
{
    // FindServer takes the lock again while this call holds it.
    CLock lock(this);
    const CAmsAlarmSuspensionRuleServer *server = FindServer(serverId);
    return server ? server->FindCamera(channelId) : nullptr;
}

int CAmsAlarmSuspensionRuleServerMap::GetServerCount() const
{
    CLock lock(this);
    return static_cast<int>(m_servers.size());
}

void CAmsAlarmSuspensionRuleServerMap::CheckAll()
{
    CLock lock(this);
    for (auto &[id, server] : m_servers) {
        server->SetChecked(true);
        for (auto &[channel, camera] : server->GetCameras())
            camera->SetChecked(true);
    }
}

bool CAmsAlarmSuspensionRuleServerMap::CoversAll(const CAlarmSuspensionRule &rule) const
{
    CLock lock(this);
    // A server without cameras only has to be referenced. Example: for server 3 with channels 1
    // and 2, a rule naming only camera (3, 1) gives false at channel 2.
    for (const auto &[id, server] : m_servers) {
        if (!rule.ReferencesServer(id))
            return false;
        for (const auto &[channel, camera] : server->GetCameras())
            if (!rule.HasCameraKey(WkCameraKey{id, channel}))
                return false;
    }
    return true;
}

int CAmsAlarmSuspensionRuleServerMap::ScopeText(const CAlarmSuspensionRule &rule) const
{
    CLock lock(this);
    // Example: a rule with cameras on servers 3 and 9 while only server 3 is known gives
    // SomeServersDeleted, and with neither known AllServersDeleted. A rule with no cameras falls
    // through to CoversAll, which takes the lock again.
    bool someMissing = false;
    bool someKnown = false;
    for (const WkCameraKey &camera : rule.GetCameras()) {
        if (m_servers.count(camera.serverId))
            someKnown = true;
        else
            someMissing = true;
    }
    if (someMissing)
        return someKnown ? WkRuleMsg::SomeServersDeleted : WkRuleMsg::AllServersDeleted;
    return CoversAll(rule) ? WkRuleMsg::System : WkRuleMsg::SelectedCameras;
}

void CAmsAlarmSuspensionRuleServerMap::RestrictToRules(const CAmsAlarmSuspensionRuleServerMap &source,
                                                       const std::vector<const CAlarmSuspensionRule *> &rules)
{
    // A key repeated across rules adds its server and camera once. Null rules and unknown servers
    // are skipped, and a server is still copied when only the named channel is missing. New items
    // keep the default checked mark, not the source's. The source lock ends with the inner block,
    // before this lock is taken, and the old content is destroyed after this lock is released.
    ServerMap result;
    {
        CLock sourceLock(&source);
        try {
            for (const CAlarmSuspensionRule *rule : rules) {
                if (!rule)
                    continue;
                for (const WkCameraKey &key : rule->GetCameras()) {
                    auto known = source.m_servers.find(key.serverId);
                    if (known == source.m_servers.end())
                        continue;
                    const CAmsAlarmSuspensionRuleServer &sourceServer = *known->second;
                    auto &copy = result[key.serverId];
                    if (!copy)
                        copy = std::make_unique<CAmsAlarmSuspensionRuleServer>(
                            key.serverId, sourceServer.GetName(), sourceServer.IsConnectFailed());
                    const CAmsAlarmSuspensionRuleCamera *camera = sourceServer.FindCamera(key.channelId);
                    if (camera && !copy->FindCamera(key.channelId))
                        copy->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(key.channelId, camera->GetName()));
                }
            }
        } catch (const std::bad_alloc &) {
            WK_SCHED_THROW(WK_OUT_OF_MEMORY, "new CAmsAlarmSuspensionRuleServer failed");
        }
    }
    CLock lock(this);
    m_servers.swap(result);
}

CAmsAlarmSuspensionRuleServerMapIterator::CAmsAlarmSuspensionRuleServerMapIterator(
    CAmsAlarmSuspensionRuleServerMap &map)
    : m_map(map)
{
    int status = wk_mutex_lock(&m_map.m_lock);
    if (status)
        WK_SCHED_THROW(status, "CAmsAlarmSuspensionRuleServerMapIterator: unable to lock the directory");
}

CAmsAlarmSuspensionRuleServerMapIterator::~CAmsAlarmSuspensionRuleServerMapIterator()
{
    wk_mutex_release(&m_map.m_lock);
}

CAmsAlarmSuspensionRuleServer *CAmsAlarmSuspensionRuleServerMapIterator::First()
{
    // Clearing the last id restarts the walk at the smallest server id.
    m_lastId.reset();
    return Next();
}

// Continuing from the last returned id instead of a stored map iterator means servers removed
// between calls do not invalidate the walk. Example: with ids 2, 5 and 9, after 5 is returned
// upper_bound gives 9 even if 5 was removed meanwhile; past the end it keeps returning null.
CAmsAlarmSuspensionRuleServer *CAmsAlarmSuspensionRuleServerMapIterator::Next()
{
    auto it = m_lastId ? m_map.m_servers.upper_bound(*m_lastId) : m_map.m_servers.begin();
    if (it == m_map.m_servers.end())
        return nullptr;
    m_lastId = it->first;
    return it->second.get();
}
