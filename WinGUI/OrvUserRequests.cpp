/*
 * Builds and answers the user requests. AddUser and ChangeUser turn a COrvUserParams into an
 * addUser or changeUser body with wk_orv_user_add_change_body, then queue a
 * COrvUserAddChangeRequest. Its OnResponse hands the answer to the client, which reports
 * OnUserAdded or OnUserChanged. COrvGetUsersRequest fetches the user list, and the two parsers
 * below read the list and the add answer. A change of the account the session is logged on with
 * carries the new credentials, which the client adopts only from within the change answer's
 * callback.
 */
#include "OrvUserRequests.h"

#include "COrvAmsClient.h"
#include "OrvNewRequest.h"
#include "OrvXmlText.h"
#include "wk_status.h"
#include "wk_xml.h"

namespace {

// Both add and change post to this page; the root element of the body tells them apart.
const char kPage[] = "/userManager.xml";
// The four permissions the console reads and writes, in table order.
constexpr int kShownPermissions[] = {ORV_PERM_ADMIN, ORV_PERM_LIVE_VIEW, ORV_PERM_SEARCH, ORV_PERM_MODIFY_ALARM_DATA};

} // namespace

// Only space, tab, CR and LF count as white space. A text made only of these gives an empty
// string, so last is never searched with npos. Example: "  ann\r\n" gives "ann".
std::string wk_orv_trim(const std::string &text)
{
    const char *space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

COrvGetUsersRequest::COrvGetUsersRequest(COrvAmsClient *client)
    : CAmsRequest(client, "/userList.xml", false, true, nullptr, 0), m_client(client)
{
}

void COrvGetUsersRequest::OnResponse(const char *data, int length, const char *)
{
    m_client->HandleUserList(data, length);
}

COrvUserAddChangeRequest::COrvUserAddChangeRequest(COrvAmsClient *client, bool change, int userId,
                                                   const std::string &body)
    : CAmsRequest(client, kPage, false, false, body.c_str(), static_cast<int>(body.size())), m_client(client),
      m_change(change), m_userId(userId)
{
}

void COrvUserAddChangeRequest::SetOwnAccount(const std::string &newUserName, const std::string &newPassword)
{
    m_ownAccount = true;
    m_newUserName = newUserName;
    m_newPassword = newPassword;
}

// An add reports both the id the record was sent with and the id the parser reads from the answer.
// The parser goes to the client, which passes the parsed id to the lambda.
void COrvUserAddChangeRequest::OnResponse(const char *data, int length, const char *)
{
    if (!m_change) {
        m_client->HandleAddAnswer(data, length, wk_orv_parse_user_add_xml,
                                  [this](int newId) { m_client->Complete(Orv::OnUserAdded{m_userId, newId}); });
        return;
    }
    // The credentials change only inside this callback, not when the request is sent.
    m_client->HandleChangeAnswer(data, length, [this] {
        m_client->Complete(Orv::OnUserChanged{m_userId});
        // The session goes on with the credentials the AMS now holds.
        if (m_ownAccount)
            m_client->AdoptCredentials(m_newUserName, m_newPassword);
    });
}

void Orv::AddUser::Send(COrvAmsClient &client) const
{
    // Change flag false: neither userID nor newUsername goes into the body, and user.id travels
    // only with the request as the id the record was sent with.
    std::string body = wk_orv_user_add_change_body(client.GetSessionId(), user, false);
    client.Queue(wk_orv_new_request<COrvUserAddChangeRequest>("COrvUserAddRequest", kOrvNewFailedSuffix, &client,
                                                              false, user.id, body));
}

void Orv::ChangeUser::Send(COrvAmsClient &client) const
{
    std::string body = wk_orv_user_add_change_body(client.GetSessionId(), user, true);
    auto *request = wk_orv_new_request<COrvUserAddChangeRequest>("COrvUserChangeRequest", kOrvNewFailedSuffix,
                                                                 &client, true, user.id, body);
    // A change of the account this session is logged on with: its new
    // credentials are used once the AMS has accepted them.
    if (wk_orv_compare_no_case(wk_orv_trim(user.username), client.GetUserName()) == 0)
        request->SetOwnAccount(user.newUsername, user.password);
    // The name is compared trimmed, as the body sends it, and case-insensitively. SetOwnAccount
    // runs before the request is queued, so the flag is in place before its answer can be handled.
    client.Queue(request);
}

std::string wk_orv_user_add_change_body(const std::string &sessionId, const COrvUserParams &user, bool change)
{
    // Stays empty when no password is given, so the body then has no password element.
    std::string password;
    if (!user.password.empty())
        password = wk_orv_encrypt_credential(user.password, "Unable to encrypt password in CreateIzoXMLRequest");
    COrvXmlTextBody body(change ? "changeUser" : "addUser");
    body.Element(1, "sessionID", sessionId).Open(1, "user").Element(2, "username", wk_orv_trim(user.username));
    if (change)
        body.Element(2, "userID", user.id);
    body.Element(2, "isEnabled", std::string(user.enabled ? "yes" : "no"));
    // newUsername is sent only on a change and only when set.
    if (change && !user.newUsername.empty())
        body.Element(2, "newUsername", user.newUsername);
    // The encrypted text is already XML, so it goes in without escaping.
    if (!password.empty())
        body.RawElement(2, "password", password);
    body.Open(2, "permissions");
    // Each of the four shown permissions lands in exactly one of the two lists, so the AMS is told
    // the whole state. Example: a user holding admin and search lists those two under permissions,
    // and live view and modify alarm data under removePermissions.
    for (int index : kShownPermissions)
        if (user.HasPermission(index))
            body.Element(3, "permission", std::string(kOrvPermissions[index].xmlName));
    body.Close(2, "permissions").Open(2, "removePermissions");
    for (int index : kShownPermissions)
        if (!user.HasPermission(index))
            body.Element(3, "permission", std::string(kOrvPermissions[index].xmlName));
    body.Close(2, "removePermissions").Close(1, "user");
    return body.Finish();
}

int wk_orv_parse_userlist_xml(const char *data, int length, std::vector<COrvUserParams> *users,
                              std::string *errorText)
{
    const char *what = "userList";
    std::vector<COrvUserParams> parsed;
    // A null or empty input gives no document and fails as unparseable.
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse userList XML data", "", errorText);
    xmlNodePtr list = wk_xml_find_node(root, "userList");
    if (!list)
        return WK_ORV_PARSE_FAILURE(what, "Missing <userList> tag", "", errorText);
    CWKString error;
    // Users collect in parsed and reach *users only after every user has been read. Any failure
    // returns with *users left as it was.
    for (xmlNodePtr node = wk_xml_find_node(list, "user"); node; node = wk_xml_next_sibling(node, "user")) {
        COrvUserParams user;
        int enabled = 0;
        if (wk_xml_get_node_int(node, "userID", &user.id, true, error) != WK_OK)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <userID>", error.c_str(), errorText);
        if (wk_xml_get_node_yesno(node, "isEnabled", &enabled, error) != WK_OK)
            return WK_ORV_PARSE_FAILURE(what, "Unable to parse <isEnabled> value", error.c_str(), errorText);
        const char *username = wk_xml_get_node_content(node, "username", true, error);
        if (!username)
            return WK_ORV_PARSE_FAILURE(what, "Unable to get <username>", error.c_str(), errorText);
        xmlNodePtr permissions = wk_xml_find_node(node, "permissions");
        if (!permissions)
            return WK_ORV_PARSE_FAILURE(what, "Unable to find <permissions> node", "", errorText);
        for (xmlNodePtr permission = wk_xml_find_node(permissions, "permission"); permission;
             permission = wk_xml_next_sibling(permission, "permission")) {
            xmlNodePtr type = wk_xml_find_child(permission, "permissionType");
            // The name is the text of the permissionType child when there is one, else the
            // permission element's own text. An empty name is skipped; an unknown one fails the
            // whole list.
            const char *text = wk_xml_node_text(type && type != permission ? type : permission);
            if (!text || !*text)
                continue;
            int index = wk_orv_permission_index(text);
            if (index < 0)
                return WK_ORV_PARSE_FAILURE(what, "Unable to understand <permission> value", "", errorText);
            user.SetPermission(index, true);
        }
        user.username = username;
        user.enabled = enabled != 0;
        parsed.push_back(std::move(user));
    }
    if (users)
        *users = std::move(parsed);
    return WK_OK;
}

int wk_orv_parse_user_add_xml(const char *data, int length, int *newId, std::string *errorText)
{
    const char *what = "commandStatus";
    WkXmlDocPtr doc(data && length > 0 ? wk_xml_parse_text(data, length, true, false) : nullptr);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return WK_ORV_PARSE_FAILURE(what, "Unable to parse commandStatus XML data", "", errorText);
    xmlNodePtr status = wk_xml_find_node(root, "commandStatus");
    if (!status)
        return WK_ORV_PARSE_FAILURE(what, "Missing <commandStatus> element", "", errorText);
    CWKString error;
    int id = 0;
    if (wk_xml_get_node_int(status, "userID", &id, true, error) != WK_OK)
        return WK_ORV_PARSE_FAILURE(what, "Unable to get <userID>", error.c_str(), errorText);
    // newId is written only on success; a null newId just checks the answer.
    if (newId)
        *newId = id;
    return WK_OK;
}

// Write failures go to the client's list-write handler.
void COrvUserAddChangeRequest::OnError(const WkHttpdResponse *report) { m_client->OnListWriteError(report); }
