/*
 * Implements the session requests and the body builders and answer parsers they rely on. Each
 * constructor fixes its page and flags on CAmsRequest, and each OnResponse hands the answer to a
 * handler of COrvAmsClient; logoff is a CAsyncXmlRequest that reads nothing. The renew and logoff
 * bodies are built by session_body around an escaped session id. The two parsers read the logon
 * and server information answers with libxml2 and report failures through errorText.
 */
#include "OrvSessionRequests.h"

#include "COrvAmsClient.h"
#include "OrvXmlText.h"
#include "wk_log.h"
#include "wk_protocol.h"
#include "wk_status.h"
#include "wk_xml.h"

#include <cstring>
#include <strings.h>

namespace {

int body_length(const std::string &body)
{
    return static_cast<int>(body.size());
}

// Root element of a parsed answer, or null.
xmlNodePtr root_of(const WkXmlDocPtr &doc)
{
    // A null document, from empty input or a failed parse, gives a null root, so callers test a
    // single pointer.
    return doc ? xmlDocGetRootElement(doc.get()) : nullptr;
}

std::string session_body(const char *startTag, const char *endTag, const std::string &sessionId)
{
    // Only the session id is escaped; the start and end tags are inserted exactly as given.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + startTag + "\r\n    <sessionID>" +
           wk_orv_xml_escape(sessionId, "sessionID") + "</sessionID>\r\n" + endTag;
}

} // namespace

// ---- logon --------------------------------------------------------------------------

COrvAmsLogonRequest::COrvAmsLogonRequest(COrvAmsClient *client)
    : CAmsRequest(client, std::string("/orvLogon.xml?version=") + WK_PROTOCOL_VERSION, true, true, nullptr, 0),
      m_client(client)
{
}

void COrvAmsLogonRequest::OnResponse(const char *data, int length, const char *)
{
    // Passes itself as well as the root name, so the client can act on this logon request.
    m_client->HandleLogonAnswer(this, GetRootName(), data, length);
}

void COrvAmsLogonRequest::OnDisconnected()
{
    // A lost connection ends the session only while logged on and only when no disconnect was
    // asked for.
    if (IsLoggedOn() && !IsDisconnectRequested())
        m_client->HandleLogonLost();
}

// ---- server information -------------------------------------------------------------

COrvGetServerInfoRequest::COrvGetServerInfoRequest(COrvAmsClient *client)
    : CAmsRequest(client, std::string("/getAMServerInfo.xml?version=") + WK_PROTOCOL_VERSION, false, true, nullptr,
                  0),
      m_client(client)
{
}

void COrvGetServerInfoRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleServerInformation(data, length);
}

// ---- status stream -------------------------------------------------------------------

COrvAmsStatusStream::COrvAmsStatusStream(COrvAmsClient *client)
    : CAmsRequest(client, "/streamResults.xml?izostatus&AmsStatus&IzoCameras", true, true, nullptr, 0),
      m_client(client)
{
}

void COrvAmsStatusStream::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleStatusStreamAnswer(GetRootName(), data, length);
}

// ---- renew and logoff -----------------------------------------------------------------

COrvAmsRenewRequest::COrvAmsRenewRequest(COrvAmsClient *client, const std::string &body)
    : CAmsRequest(client, "/orvRenewLogon.xml", false, true, body.c_str(), body_length(body)), m_client(client)
{
}

void COrvAmsRenewRequest::OnResponse(const char *, int, const char *)
{
    // Only the arrival of the answer matters; its data is not passed on.
    m_client->HandleRenewAnswer();
}

// Built on CAsyncXmlRequest with CAmsRequest's read timeout and its kNoReconnect value.
COrvAmsLogoffRequest::COrvAmsLogoffRequest(CXmlClient *client, const std::string &body)
    : CAsyncXmlRequest(client, "/orvLogoff.xml", false, CAmsRequest::ReadTimeoutMs(), CAmsRequest::kNoReconnect, 0,
                       body.c_str(), body_length(body), nullptr, nullptr, 0)
{
}

std::string wk_orv_renew_body(const std::string &sessionId)
{
    std::string start = std::string("<orvRenewLogon xmlns=\"") + WK_PROTOCOL_NAMESPACE + "\" version=\"" +
                        WK_PROTOCOL_VERSION + "\">";
    return session_body(start.c_str(), "</orvRenewLogon>", sessionId);
}

std::string wk_orv_logoff_body(const std::string &sessionId)
{
    std::string start = std::string("<orvLogoff  xmlns=\"") + WK_PROTOCOL_NAMESPACE + "\" version=\"" +
                        WK_PROTOCOL_VERSION + "\">";
    return session_body(start.c_str(), "</orvLogoff >", sessionId);
}

// ---- answer parsers ---------------------------------------------------------------------

int wk_orv_parse_logon_xml(const char *data, int length, std::string *sessionId, std::string *errorText)
{
    const char *what = "orvLogon";
    // Null data or a length of 0 or less skips parsing, which then fails as "Unable to parse".
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = root_of(doc);
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse orvLogon XML data", "", errorText);
    // The root name is compared ignoring case.
    if (strcasecmp(reinterpret_cast<const char *>(root->name), "orvLogon") != 0)
        return WK_ORV_PARSE_FAILURE(what, "Missing <orvLogon> tag", "", errorText);
    CWKString error;
    const char *id = wk_xml_get_node_content(root, "sessionID", true, error);
    // A missing or empty sessionID fails, and sessionId is left untouched.
    if (!id || !*id)
        return WK_ORV_PARSE_FAILURE(what, "Unable to get <sessionID>", error.c_str(), errorText);
    if (sessionId)
        *sessionId = id;
    return WK_OK;
}

int wk_orv_parse_server_info_xml(const char *data, int length, bool *supported, std::string *errorText)
{
    // Set to false first, so every early return leaves it false.
    if (supported)
        *supported = false;
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = root_of(doc);
    if (!root) {
        const char *text = "Unable to parse getAMServerInfo XML data";
        WK_LOG_ERROR_AT("%s", text);
        if (errorText)
            *errorText = text;
        return WK_BAD_PARAMETER;
    }
    xmlNodePtr options = wk_xml_find_node(root, "serverOptions");
    // An answer without serverOptions is a success, with supported still false.
    if (!options)
        return WK_OK;
    bool found = false;
    for (xmlNodePtr option = wk_xml_find_node(options, "serverOption"); option;
         option = wk_xml_next_sibling(option, "serverOption")) {
        const char *text = wk_xml_node_text(option);
        // An empty option fails the whole answer, even after ALARM_SUSPENSION was found, and
        // supported stays false.
        if (!text || !*text) {
            const char *message = "XML parse error: empty serverOption node";
            WK_LOG_ERROR_AT("%s", message);
            if (errorText)
                *errorText = message;
            return WK_BAD_PARAMETER;
        }
        // Exact and case-sensitive, unlike the root-name checks: "alarm_suspension" does not
        // count.
        if (strcmp(text, "ALARM_SUSPENSION") == 0)
            found = true;
    }
    if (supported)
        *supported = found;
    return WK_OK;
}
