// The user requests behind the users tab: the user list, add and change;
// with their bodies and answer parsers.
#pragma once

#include "CAmsRequest.h"
#include "OrvRecords.h"

#include <string>
#include <vector>

class COrvAmsClient;

// GET "/userList.xml" (a read: errors end the session).
class COrvGetUsersRequest : public CAmsRequest {
public:
    explicit COrvGetUsersRequest(COrvAmsClient *client);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;

private:
    COrvAmsClient *m_client;
};

// POST "/userManager.xml", root addUser or changeUser (a change: errors reload).
class COrvUserAddChangeRequest : public CAmsRequest {
public:
    // userId: the id the record carried when it was sent (temporary for an add).
    COrvUserAddChangeRequest(COrvAmsClient *client, bool change, int userId, const std::string &body);

    // The change is of the account the session is logged on with: once the
    // AMS accepts it, the new name and password (empty: unchanged) become
    // the client's logon credentials.
    void SetOwnAccount(const std::string &newUserName, const std::string &newPassword);

protected:
    void OnResponse(const char *data, int length, const char *contentType) override;
    // Errors are shown and every list read again (COrvAmsClient::OnListWriteError).
    void OnError(const WkHttpdResponse *report) override;

private:
    COrvAmsClient *m_client;
    bool m_change;
    int m_userId;
    bool m_ownAccount = false;
    std::string m_newUserName;
    std::string m_newPassword;
};

// Body of add and change: sessionID, then user with username (trimmed),
// userID (change only), isEnabled, newUsername (change only, when set),
// password (encrypted, when set), permissions and removePermissions (the
// four shown permissions the user holds and does not hold, in table order).
// Throws CWK_StatusMsg when a text cannot be sent or the password cannot be
// encrypted.
std::string wk_orv_user_add_change_body(const std::string &sessionId, const COrvUserParams &user, bool change);

// The user list. 0, or 1 with errorText "Failed to parse userList XML:
// <reason> <detail>" (logged) and no user kept.
int wk_orv_parse_userlist_xml(const char *data, int length, std::vector<COrvUserParams> *users,
                              std::string *errorText);
// The add answer: "userID" of "commandStatus". 0, or 1 with errorText set (logged).
int wk_orv_parse_user_add_xml(const char *data, int length, int *newId, std::string *errorText);

// Leading and trailing white space removed.
std::string wk_orv_trim(const std::string &text);
