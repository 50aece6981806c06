// One session with the AMS as the application sees it: the administration
// client while it exists, whether the session has loaded, whether a reload
// after a failed change is pending, the serial that tells its messages from
// those of sessions already ended, and the inactivity watch.
// GUI thread, except where noted.
#pragma once

#include "COrvAmsClient.h"
#include "COrvInactivityWatch.h"

#include <atomic>
#include <memory>
#include <string>

class COrvSession {
public:
    explicit COrvSession(const CWkClock &clock = CWkClock::System()) : m_watch(clock) {}
    ~COrvSession() { End(); }

    // Starts a client (which logs on at once); a new serial begins. Throws
    // CWK_StatusMsg when the client refuses the host or port (nothing started).
    void Start(const std::string &host, int port, const std::string &userName, const std::string &password,
               COrvRelay &relay, CAmsAlarmSuspensionRules &ruleSet);
    // Deletes the client (it logs off and waits for its workers); whatever
    // the old session still has on its way is stale from now on.
    void End();

    COrvAmsClient *Client() const { return m_client.get(); }
    bool Exists() const { return m_client != nullptr; }
    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }
    bool IsReloadPending() const { return m_reloadPending; }
    void SetReloadPending(bool pending) { m_reloadPending = pending; }
    // Any thread.
    int Serial() const { return m_serial.load(); }

    COrvInactivityWatch &Watch() { return m_watch; }
    const COrvInactivityWatch &Watch() const { return m_watch; }

private:
    std::unique_ptr<COrvAmsClient> m_client;
    bool m_ready = false;
    bool m_reloadPending = false;
    std::atomic<int> m_serial{1};
    COrvInactivityWatch m_watch;
};
