/*
 * Creates the HTTP client for one server and counts the requests attached to it. The destructor
 * cancels every request, waits until the attach count is zero and only then frees the HTTP client
 * under the client lock. The credential setters change the HTTP client first and update the kept
 * copies only when that succeeds.
 */
#include "CXmlClient.h"

#include "CWK_StatusMsg.h"
#include "wk_gui.h"
#include "wk_log.h"
#include "wk_status.h"

CXmlClient::CXmlClient(const std::string &displayName, int serverId, const std::string &host, int port,
                       const std::string &userName, const std::string &password, int language)
    : m_displayName(displayName), m_serverId(serverId), m_host(host), m_port(port), m_userName(userName),
      m_password(password), m_language(language)
{
    // Example: server 3, display name "A", host "h", port 80 give "serverID 3 displayName A host h
    // port 80".
    m_description = "serverID " + std::to_string(serverId) + " displayName " + displayName + " host " + host +
                    " port " + std::to_string(port);
    if (wk_mutex_create(&m_mutex) != WK_OK)
        throw CWK_StatusMsg(WK_SYSTEM, "wk_mutex_init in CXmlClient failed -- should never happen");
    const int status = wk_httpd_client_new(&m_http, host.c_str(), port, userName.c_str(), password.c_str(), language);
    // The constructor throws from here on, so no destructor runs; the mutex is finished by hand.
    if (status != WK_OK) {
        m_http = nullptr;
        wk_mutex_finish(&m_mutex);
        if (status == WK_BAD_PARAMETER) {
            // A host or port the user typed that no connection can be made
            // to: the HTTP client's connect error, in the display language.
            wk_log_message(WK_LOG_WARNING, "No connection can be made to %s", m_description.c_str());
            throw CWK_StatusMsg(WK_BAD_PARAMETER, wk_gui_format(WK_MSG_HTTP_CONNECT_FAILED));
        }
        wk_log_message(WK_LOG_FATAL, "wk_httpd_client_new failed %s", m_description.c_str());
        throw CWK_StatusMsg(WK_SYSTEM, "wk_httpd_client_new failed -- should never happen");
    }
}

CXmlClient::~CXmlClient()
{
    // Qualified, so the base version runs, not an override of a derived part already destroyed.
    CXmlClient::DisconnectAll();
    m_destroying.store(true);
    {
        std::unique_lock<std::mutex> lock(m_attachLock);
        // Each request detaches in EndRequest or in its destructor; the cancellation above leads
        // their workers to that final report.
        m_attachChanged.wait(lock, [this] { return m_attached <= 0; });
    }
    {
        // Under the client lock, so that no handler holding it is cut off mid-work.
        CWkMutexLock lock(&m_mutex);
        // Waits up to 15 seconds for the workers that are still winding down.
        wk_httpd_client_free(&m_http);
    }
    wk_mutex_finish(&m_mutex);
}

void CXmlClient::DisconnectAll()
{
    CWkMutexLock lock(&m_mutex);
    if (m_http)
        wk_httpd_client_disconnect_all(m_http);
}

int CXmlClient::SetUserName(const std::string &userName)
{
    CWkMutexLock lock(&m_mutex);
    // The HTTP client is changed first; on failure the kept copy stays as it was.
    int status = wk_httpd_client_set_username(m_http, userName.c_str());
    if (status != WK_OK) {
        WK_TRACE();
        return status;
    }
    m_userName = userName;
    return WK_OK;
}

int CXmlClient::SetPassword(const std::string &password)
{
    CWkMutexLock lock(&m_mutex);
    int status = wk_httpd_client_set_password(m_http, password.c_str());
    if (status != WK_OK) {
        WK_TRACE();
        return status;
    }
    m_password = password;
    return WK_OK;
}

std::string CXmlClient::GetUserName() const
{
    CWkMutexLock lock(&m_mutex);
    return m_userName;
}

std::string CXmlClient::GetPassword() const
{
    CWkMutexLock lock(&m_mutex);
    return m_password;
}

int CXmlClient::GetAttachedRequests() const
{
    std::lock_guard<std::mutex> lock(m_attachLock);
    return m_attached;
}

void CXmlClient::AttachRequest()
{
    std::lock_guard<std::mutex> lock(m_attachLock);
    ++m_attached;
}

void CXmlClient::DetachRequest()
{
    // Notified under the lock: the destructor may free this object as soon
    // as it sees the count at zero.
    std::lock_guard<std::mutex> lock(m_attachLock);
    // Each DetachRequest pairs with one AttachRequest in a request's constructor.
    --m_attached;
    m_attachChanged.notify_all();
}
