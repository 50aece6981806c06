// The session requests of the console: logon (the streaming request that
// holds the session), server information, the status stream, renew and
// logoff; with the parsers of their answers and their bodies.
#pragma once

#include "CAmsRequest.h"

#include <atomic>
#include <string>

class COrvAmsClient;

// GET "/orvLogon.xml?version=5.24", kept open for the whole session. Its
// first answer carries the session id; "SHUTTING" on it ends the session.
class COrvAmsLogonRequest : public CAmsRequest {
public:
    explicit COrvAmsLogonRequest(COrvAmsClient *client);

    bool IsLoggedOn() const { return m_loggedOn.load(); }
    void SetLoggedOn(bool loggedOn) { m_loggedOn.store(loggedOn); }

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    // A lost connection while logged on, without a disconnect of ours, ends
    // the session.
    void OnDisconnected() override;

private:
    COrvAmsClient *m_client;
    std::atomic<bool> m_loggedOn{false};
};

// GET "/getAMServerInfo.xml?version=5.24": the server's options.
class COrvGetServerInfoRequest : public CAmsRequest {
public:
    explicit COrvGetServerInfoRequest(COrvAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// GET "/streamResults.xml?izostatus&AmsStatus&IzoCameras", kept open; each
// answer is dispatched by its root name. It does not reconnect.
class COrvAmsStatusStream : public CAmsRequest {
public:
    explicit COrvAmsStatusStream(COrvAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// POST "/orvRenewLogon.xml". The answer's content is not read.
class COrvAmsRenewRequest : public CAmsRequest {
public:
    COrvAmsRenewRequest(COrvAmsClient *client, const std::string &body);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// POST "/orvLogoff.xml", sent when the client goes; nothing is read and no
// error is reported.
class COrvAmsLogoffRequest : public CAsyncXmlRequest {
public:
    COrvAmsLogoffRequest(CXmlClient *client, const std::string &body);

protected:
    void OnResponse(const char *, int, const char *) override {}
};

// The renew and logoff bodies, byte for byte (lines separated by CR LF; the
// logoff's start tag has two spaces before xmlns and its end tag a space
// before ">"). The session id is escaped for XML.
std::string wk_orv_renew_body(const std::string &sessionId);
std::string wk_orv_logoff_body(const std::string &sessionId);

// The logon answer: root "orvLogon" with a "sessionID" child. 0, or 1 with
// errorText "Failed to parse orvLogon XML: <reason> <detail>" (logged).
int wk_orv_parse_logon_xml(const char *data, int length, std::string *sessionId, std::string *errorText);

// The server information answer: supported is set when a "serverOption"
// below "serverOptions" reads exactly "ALARM_SUSPENSION". 0, or 1 with
// errorText set (an empty option: "XML parse error: empty serverOption node").
int wk_orv_parse_server_info_xml(const char *data, int length, bool *supported, std::string *errorText);
