// One connection to a server: owns the HTTP client, knows the server's
// identity and counts the requests still attached to it.
//
// Requests (CAsyncXmlRequest) attach themselves when they are constructed
// and detach when they have had their final report. The destructor cancels
// every request, waits until none is attached and only then frees the HTTP
// client, so that no worker reports into a client that is gone.
#pragma once

#include "wk_httpd_client.h"
#include "wk_mutex.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

class CXmlClient {
public:
    // Throws CWK_StatusMsg when the mutex or the HTTP client cannot be made
    // (the latter also for an empty host or a port below 1).
    CXmlClient(const std::string &displayName, int serverId, const std::string &host, int port,
               const std::string &userName, const std::string &password, int language);
    virtual ~CXmlClient();
    CXmlClient(const CXmlClient &) = delete;
    CXmlClient &operator=(const CXmlClient &) = delete;

    // Cancels every request of the HTTP client.
    virtual void DisconnectAll();

    // The credentials of later requests. 0, or the HTTP client's status (the
    // kept copy is then unchanged).
    int SetUserName(const std::string &userName);
    int SetPassword(const std::string &password);
    std::string GetUserName() const;
    std::string GetPassword() const;

    const std::string &GetDisplayName() const { return m_displayName; }
    int GetServerId() const { return m_serverId; }
    const std::string &GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    int GetLanguage() const { return m_language; }
    // "serverID <id> displayName <name> host <host> port <port>", for log lines.
    const std::string &GetDescription() const { return m_description; }
    WkHttpdClient *GetHttpClient() const { return m_http; }

    // The client lock: guards the members of this class and of its
    // subclasses; answer handlers hold it while they run. Recursive.
    wk_mutex *GetMutex() const { return &m_mutex; }
    // Set once destruction has begun; handlers then do nothing.
    bool IsDestroying() const { return m_destroying.load(); }

    int GetAttachedRequests() const;

protected:
    // Derived destructors call it first, under the client lock, so that no
    // handler starts work on a half-destroyed client.
    void SetDestroying() { m_destroying.store(true); }

private:
    friend class CAsyncXmlRequest;
    void AttachRequest();
    void DetachRequest();

    mutable wk_mutex m_mutex;
    std::atomic<bool> m_destroying{false};
    WkHttpdClient *m_http = nullptr;
    std::string m_displayName;
    int m_serverId;
    std::string m_host;
    int m_port;
    std::string m_userName; // under m_mutex
    std::string m_password; // under m_mutex
    int m_language;
    std::string m_description;

    mutable std::mutex m_attachLock;
    std::condition_variable m_attachChanged;
    int m_attached = 0;
};
