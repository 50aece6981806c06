/*
 * Builds, sends and answers the Izo server requests of the servers tab. The list read passes its
 * raw answer to HandleIzoServerList, and that answer's parser decrypts each server's credentials.
 * Add, change and restore derive from CAsyncXmlRequest with no reconnect. They report failures to
 * the tab as OnIzoServerError with code 1 add, 2 change or 3 restore, unless the failure may have
 * applied the write; then the lists are read again. Delete is a plain CAmsRequest whose errors
 * always reload. Every write posts to kPage with a body that starts with the session id.
 */
#include "OrvIzoRequests.h"

#include "COrvAmsClient.h"
#include "OrvNewRequest.h"
#include "OrvXmlText.h"
#include "wk_crypt.h"
#include "wk_httpd_client.h"
#include "wk_status.h"
#include "wk_xml.h"

#include <cstring>

namespace {

const char kPage[] = "/serverManager.xml";
enum { kDecryptSize = 256 };

// Decrypts a credential of the list. False when nothing came out.
bool decrypt(const char *cipher, std::string *plain)
{
    // The buffer is one byte larger than kDecryptSize and zero filled, so the text stays
    // terminated even when all kDecryptSize bytes are used.
    char buffer[kDecryptSize + 1] = {};
    int n = wk_crypt_credential(cipher, static_cast<int>(strlen(cipher)), 1, buffer, kDecryptSize);
    // A count below 1 means nothing was decrypted, and the caller fails the whole list.
    if (n < 1)
        return false;
    *plain = std::string(buffer, strnlen(buffer, static_cast<size_t>(n)));
    return true;
}

} // namespace

COrvIzoGetServersRequest::COrvIzoGetServersRequest(COrvAmsClient *client)
    : CAmsRequest(client, "/getServerList.xml", false, true, nullptr, 0), m_client(client)
{
}

void COrvIzoGetServersRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleIzoServerList(data, length);
}

COrvIzoAddChangeRequest::COrvIzoAddChangeRequest(COrvAmsClient *client, bool change, int serverId,
                                                 const std::string &body)
    : CAsyncXmlRequest(client, kPage, false, CAmsRequest::ReadTimeoutMs(), CAmsRequest::kNoReconnect, 0, body.c_str(),
                       static_cast<int>(body.size()), nullptr, nullptr, 0),
      m_client(client), m_change(change), m_serverId(serverId)
{
}

void COrvIzoAddChangeRequest::OnResponse(const char *data, int length, const char *)
{
    // For a change, success completes OnIzoServerChanged, and a refusal in the answer goes to the
    // tab as code 2 through the second callback. For an add, HandleAddAnswer parses the new id and
    // pairs it with the temporary id that was sent.
    if (m_change)
        m_client->HandleChangeAnswer(
            data, length, [this] { m_client->Complete(Orv::OnIzoServerChanged{m_serverId}); },
            [this](const std::string &text) { m_client->Complete(Orv::OnIzoServerError{text, m_serverId, 2}); });
    else
        m_client->HandleAddAnswer(data, length, wk_orv_parse_izo_add_xml,
                                  [this](int newId) { m_client->Complete(Orv::OnIzoServerAdded{m_serverId, newId}); });
}

void COrvIzoAddChangeRequest::OnError(const WkHttpdResponse *report)
{
    // No answer said that the server was not added or changed: the record
    // is not handed back for correction (sent again, it could be there
    // twice); the lists are read again to show what the AMS holds.
    if (COrvAmsClient::MayHaveApplied(report)) {
        m_client->OnListWriteError(report);
        return;
    }
    // The write surely did not happen, so the failure goes to the tab with code 2 for a change or
    // 1 for an add. The lambda captures text by reference, so text must outlive the HandleAnswer
    // call.
    const std::string text = CAmsRequest::ReportText(report);
    m_client->HandleAnswer(false, [&] { m_client->Complete(Orv::OnIzoServerError{text, m_serverId, m_change ? 2 : 1}); });
}

COrvIzoDeleteRequest::COrvIzoDeleteRequest(COrvAmsClient *client, int serverId, const std::string &body)
    : CAmsRequest(client, kPage, false, false, body.c_str(), static_cast<int>(body.size())), m_client(client),
      m_serverId(serverId)
{
}

void COrvIzoDeleteRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleChangeAnswer(data, length,
                                 [this] { m_client->Complete(Orv::OnIzoServerDeleted{m_serverId}); });
}

COrvIzoRestoreRequest::COrvIzoRestoreRequest(COrvAmsClient *client, int serverId, const std::string &body)
    : CAsyncXmlRequest(client, kPage, false, CAmsRequest::ReadTimeoutMs(), CAmsRequest::kNoReconnect, 0, body.c_str(),
                       static_cast<int>(body.size()), nullptr, nullptr, 0),
      m_client(client), m_serverId(serverId)
{
}

void COrvIzoRestoreRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleChangeAnswer(
        data, length, [this] { m_client->Complete(Orv::OnIzoServerRestored{m_serverId}); },
        [this](const std::string &text) { m_client->Complete(Orv::OnIzoServerError{text, m_serverId, 3}); });
}

void COrvIzoRestoreRequest::OnError(const WkHttpdResponse *report)
{
    // Same split as add/change: a write that may have been applied reloads the lists, any other
    // failure goes to the tab with code 3.
    if (COrvAmsClient::MayHaveApplied(report)) {
        m_client->OnListWriteError(report);
        return;
    }
    const std::string text = CAmsRequest::ReportText(report);
    m_client->HandleAnswer(false, [&] { m_client->Complete(Orv::OnIzoServerError{text, m_serverId, 3}); });
}

// ---- the requests of the tabs ----------------------------------------------------------------

void Orv::AddIzoServer::Send(COrvAmsClient &client) const
{
    // wk_orv_izo_add_change_body can throw CWK_StatusMsg when a text cannot be sent or a
    // credential cannot be encrypted; the throw happens before anything is queued.
    std::string body = wk_orv_izo_add_change_body(client.GetSessionId(), server, false);
    client.Queue(wk_orv_new_request<COrvIzoAddChangeRequest>("COrvIzoAddRequest", kOrvNewFailedSuffix, &client, false,
                                                             server.id, body));
}

void Orv::ChangeIzoServer::Send(COrvAmsClient &client) const
{
    std::string body = wk_orv_izo_add_change_body(client.GetSessionId(), server, true);
    client.Queue(wk_orv_new_request<COrvIzoAddChangeRequest>("COrvIzoChangeRequest", kOrvNewFailedSuffix, &client,
                                                             true, server.id, body));
}

void Orv::DeleteIzoServer::Send(COrvAmsClient &client) const
{
    // Delete and restore share wk_orv_izo_id_body and differ only in the root name.
    std::string body = wk_orv_izo_id_body("deleteIzoServer", client.GetSessionId(), serverId);
    client.Queue(
        wk_orv_new_request<COrvIzoDeleteRequest>("COrvIzoDeleteRequest", kOrvNewFailedSuffix, &client, serverId, body));
}

void Orv::RestoreIzoServer::Send(COrvAmsClient &client) const
{
    std::string body = wk_orv_izo_id_body("undeleteIzoServer", client.GetSessionId(), serverId);
    client.Queue(wk_orv_new_request<COrvIzoRestoreRequest>("COrvIzoRestoreRequest", kOrvNewFailedSuffix, &client,
                                                           serverId, body));
}

std::string wk_orv_izo_add_change_body(const std::string &sessionId, const CIzoServerParams &server, bool change)
{
    // The username is always encrypted. The password is encrypted and sent only when it is not
    // empty; otherwise its element is left out.
    std::string username = wk_orv_encrypt_credential(server.username, "Unable to encrypt username in CreateIzoXMLRequest");
    std::string password;
    if (!server.password.empty())
        password = wk_orv_encrypt_credential(server.password, "Unable to encrypt password in CreateIzoXMLRequest");
    COrvXmlTextBody body(change ? "changeIzoServer" : "addIzoServer");
    body.Element(1, "sessionID", sessionId).Open(1, "izoServer");
    if (change)
        body.Element(2, "id", server.id);
    body.Element(2, "name", server.name)
        .Element(2, "hostname", server.hostname)
        .Element(2, "port", static_cast<long long>(server.port))
        .RawElement(2, "username", username);
    if (!password.empty())
        body.RawElement(2, "password", password);
    body.Close(1, "izoServer");
    return body.Finish();
}

std::string wk_orv_izo_id_body(const char *rootName, const std::string &sessionId, int serverId)
{
    COrvXmlTextBody body(rootName);
    body.Element(1, "sessionID", sessionId).Open(1, "izoServer").Element(2, "id", serverId).Close(1, "izoServer");
    return body.Finish();
}

int wk_orv_parse_izo_get_servers_xml(const char *data, int length, std::vector<CIzoServerParams> *servers,
                                     std::string *errorText)
{
    const char *what = "izoServerList";
    std::vector<CIzoServerParams> parsed;
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse izoServerList XML data", "", errorText);
    xmlNodePtr list = wk_xml_find_node(root, "izoServerList");
    if (!list)
        return WK_ORV_PARSE_FAILURE(what, "Missing <izoServerList> tag", "", errorText);
    CWKString error;
    // All required elements are read before any decryption. deletedTime is read as optional
    // (false) and may be null.
    for (xmlNodePtr node = wk_xml_find_node(list, "izoServer"); node; node = wk_xml_next_sibling(node, "izoServer")) {
        CIzoServerParams server;
        int port = 0;
        if (wk_xml_get_node_int(node, "id", &server.id, true, error) != WK_OK)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <id>", error.c_str(), errorText);
        const char *name = wk_xml_get_node_content(node, "name", true, error);
        if (!name)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <name>", error.c_str(), errorText);
        const char *hostname = wk_xml_get_node_content(node, "hostname", true, error);
        if (!hostname)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <hostname>", error.c_str(), errorText);
        if (wk_xml_get_node_int(node, "port", &port, true, error) != WK_OK)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <port>", error.c_str(), errorText);
        const char *username = wk_xml_get_node_content(node, "username", true, error);
        if (!username)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <username>", error.c_str(), errorText);
        const char *password = wk_xml_get_node_content(node, "password", true, error);
        if (!password)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <password>", error.c_str(), errorText);
        const char *deletedTime = wk_xml_get_node_content(node, "deletedTime", false, error);
        // A credential that fails to decrypt fails the whole list like any missing element, and no
        // server is kept.
        if (!decrypt(username, &server.username))
            return WK_ORV_PARSE_FAILURE(what, "Unable to decrypt username", "", errorText);
        if (!decrypt(password, &server.password))
            return WK_ORV_PARSE_FAILURE(what, "Unable to decrypt password", "", errorText);
        server.name = name;
        server.hostname = hostname;
        server.port = static_cast<unsigned int>(port);
        // A server counts as deleted only when deletedTime is present and not empty; an empty
        // <deletedTime/> leaves it not deleted.
        server.deleted = deletedTime && *deletedTime;
        // The sort key is built only after every field of the server is set.
        server.BuildSortKey();
        parsed.push_back(std::move(server));
    }
    if (servers)
        *servers = std::move(parsed);
    return WK_OK;
}

int wk_orv_parse_izo_add_xml(const char *data, int length, int *newId, std::string *errorText)
{
    const char *what = "addIzoServer";
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse addIzoServer XML data", "", errorText);
    xmlNodePtr answer = wk_xml_find_node(root, "addIzoServer");
    if (!answer)
        return WK_ORV_PARSE_FAILURE(what, "Missing <addIzoServer> tag", "", errorText);
    CWKString error;
    int id = 0;
    // The new id is read from the addIzoServer element; without it the add fails and *newId is
    // left as it was.
    if (wk_xml_get_node_int(answer, "id", &id, true, error) != WK_OK)
        return WK_ORV_PARSE_FAILURE(what, "Unable to get <id> from <addIzoServer>", error.c_str(), errorText);
    if (newId)
        *newId = id;
    return WK_OK;
}

// Delete failures always reload, without the MayHaveApplied split that add, change and restore
// make.
void COrvIzoDeleteRequest::OnError(const WkHttpdResponse *report) { m_client->OnListWriteError(report); }
