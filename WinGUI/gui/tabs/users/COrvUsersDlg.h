// The users tab: the AMS accounts with their enabled state and the four
// permissions the console administers; add, edit (name, password,
// permissions) and disable or enable. The tab knows which account the
// session is logged on with and keeps that administrator from removing
// their own Admin right or disabling themselves.
#pragma once

#include "COrvItemListPage.h"
#include "COrvUserPropDlg.h"
#include "OrvRecords.h"

#include <string>

class QPushButton;

class COrvUsersDlg : public COrvItemListPage<COrvUserParams> {
    Q_OBJECT
public:
    // Limits of names and passwords, in characters.
    static constexpr int kMinNameLength = 3;
    static constexpr int kMaxNameLength = 120;
    static constexpr int kMinPasswordLength = 1;
    static constexpr int kMaxPasswordLength = 120;

    COrvUsersDlg(COrvTabHost &host, QWidget *parent = nullptr);

    void OnCompletion(OrvCompletion &completion) override;

    // ---- commands ----
    void OnAdd();
    void OnEdit();
    void OnDisableOrEnable();

    // Notes the id of the first user named so (ignoring case) as the
    // logged-on account. 1 (and a warning in the log) when none is, which
    // keeps the account noted before; 0 otherwise.
    int SetCurrentUser(const std::string &userName);
    // The id is the logged-on account's and that account holds ADMIN.
    bool IsCurrentAdmin(int userId) const;
    int CurrentUserId() const { return m_currentUserId; }

    // Checks the dialog's record in order: name present, safe for XML and
    // of 3 to 120 characters; when checkPassword, a password of 1 to 120
    // characters that differs from the name; then the name unique. Shows
    // the first fault and returns false. The name is trimmed in place.
    bool ValidateUser(COrvUserParams &user, bool checkPassword, QWidget *dialog);

protected:
    void OnItemAdded(COrvUserParams &) override {}
    void UpdateButtons() override;
    QVariant ItemData(const COrvUserParams &user, int column, int role) const override;
    void AddCommand() override { OnAdd(); }
    void EditCommand() override { OnEdit(); }

private:
    COrvUserPropDlg::Validator Validator();
    // Stores the change of a listed user and sends it. The stored record
    // keeps neither the new name (it becomes the name) nor the password,
    // so that no later change repeats them. A change that could not be
    // sent is taken back.
    void SendChange(const COrvUserParams &change);

    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_disableButton;
    int m_currentUserId = 0;
};
