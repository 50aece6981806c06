// The Izo server requests behind the servers tab: the server list, add,
// change, delete and restore; with their bodies and answer parsers.
#pragma once

#include "CAmsRequest.h"
#include "OrvRecords.h"

#include <string>
#include <vector>

class COrvAmsClient;

// GET "/getServerList.xml" (a read: errors end the session).
class COrvIzoGetServersRequest : public CAmsRequest {
public:
    explicit COrvIzoGetServersRequest(COrvAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// POST "/serverManager.xml", root addIzoServer or changeIzoServer. Its
// failures go to the servers tab (code 1 add, 2 change), not to the common
// failure path.
class COrvIzoAddChangeRequest : public CAsyncXmlRequest {
public:
    // serverId: the id the record carried when it was sent (temporary for an add).
    COrvIzoAddChangeRequest(COrvAmsClient *client, bool change, int serverId, const std::string &body);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    void OnError(const WkHttpdResponse *report) override;

private:
    COrvAmsClient *m_client;
    bool m_change;
    int m_serverId;
};

// POST "/serverManager.xml", root deleteIzoServer (a change: errors reload).
class COrvIzoDeleteRequest : public CAmsRequest {
public:
    COrvIzoDeleteRequest(COrvAmsClient *client, int serverId, const std::string &body);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    // Errors are shown and every list read again (COrvAmsClient::OnListWriteError).
    void OnError(const WkHttpdResponse *report) override;

private:
    COrvAmsClient *m_client;
    int m_serverId;
};

// POST "/serverManager.xml", root undeleteIzoServer. Failures go to the
// servers tab with code 3.
class COrvIzoRestoreRequest : public CAsyncXmlRequest {
public:
    COrvIzoRestoreRequest(COrvAmsClient *client, int serverId, const std::string &body);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    void OnError(const WkHttpdResponse *report) override;

private:
    COrvAmsClient *m_client;
    int m_serverId;
};

// Bodies. add/change: sessionID, then izoServer with id (change only), name,
// hostname, port, username and password (encrypted; the password only when
// not empty). delete/restore: sessionID, then izoServer with its id.
// Throws CWK_StatusMsg when a text cannot be sent or a credential cannot be
// encrypted.
std::string wk_orv_izo_add_change_body(const std::string &sessionId, const CIzoServerParams &server, bool change);
std::string wk_orv_izo_id_body(const char *rootName, const std::string &sessionId, int serverId);

// The server list; credentials decrypted, sort keys built. 0, or 1 with
// errorText "Failed to parse izoServerList XML: <reason> <detail>" (logged)
// and no server kept.
int wk_orv_parse_izo_get_servers_xml(const char *data, int length, std::vector<CIzoServerParams> *servers,
                                     std::string *errorText);
// The add answer: the new id. 0, or 1 with errorText set (logged).
int wk_orv_parse_izo_add_xml(const char *data, int length, int *newId, std::string *errorText);
