// The property dialog of one AMS user: name, password with its
// confirmation, and the four permissions the console administers.
//
// An existing user's password is never known: both password fields show
// "********". The first time either field takes the focus both are
// emptied, and from then on a new password is required. The dialog opens
// with the focus on the user name, so that typing goes there and never
// into a password field by itself.
#pragma once

#include "COrvItemListPage.h"
#include "OrvRecords.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

class COrvUserPropDlg : public COrvPropertyDlg<COrvUserParams> {
    Q_OBJECT
public:
    // Shown in both password fields of an existing user.
    static constexpr const char *kHiddenPassword = "********";

    // newUser: an add, which needs a password. currentAdmin: the edited
    // user is the logged-on administrator, who keeps the Admin permission.
    COrvUserPropDlg(QWidget *parent, Validator validate, bool newUser, bool currentAdmin);

    // The user typed in a password field or emptied both by entering one.
    bool PasswordEdited() const { return m_passwordEdited; }
    // The password goes through the checks: it was edited, or the user is new.
    bool MustCheckPassword() const { return m_passwordEdited || m_newUser; }
    // An existing user's dialog whose fields are as it opened: no password
    // typed, the name and the boxes as shown.
    bool IsUnchanged() const { return !m_newUser && !m_passwordEdited && Shown() == m_opened; }

protected:
    void ShowRecord(const COrvUserParams &user) override;
    // Reads the fields; an edited password is trimmed and must equal its
    // confirmation.
    bool ReadRecord(COrvUserParams &user) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Fields {
        QString name;
        bool admin, liveView, search, modifyAlarmData;
        bool operator==(const Fields &) const = default;
    };
    Fields Shown() const;

    // Search or Modify Alarm checks View Alarm and locks it.
    void ApplyPermissionRule();
    void OnAdminClicked();

    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QCheckBox *m_admin;
    QCheckBox *m_liveView;
    QCheckBox *m_search;
    QCheckBox *m_modifyAlarmData;
    QPushButton *m_ok = nullptr;
    bool m_newUser;
    bool m_currentAdmin;
    bool m_passwordEdited = false;
    bool m_passwordCleared = false;
    Fields m_opened{};
};
