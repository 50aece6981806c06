// Support of the users and system tab tests: a host that keeps the records
// the tabs send, the fields of the user dialog as a user fills them, and
// the parts of a request body the tests look at.
#pragma once

#include "fake_tab_host.h"
#include "gui_test_support.h"

#include "AmsCrypt.h"
#include "AmsXml.h"
#include "COrvSystemDlg.h"
#include "COrvUserPropDlg.h"
#include "COrvUsersDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

// A tab host that also keeps what each user and database request carried.
class RecordingHost : public FakeTabHost {
public:
    bool Issue(const OrvRequest &request) override
    {
        if (const auto *add = std::get_if<Orv::AddUser>(&request))
            users.push_back(add->user);
        if (const auto *change = std::get_if<Orv::ChangeUser>(&request))
            users.push_back(change->user);
        if (const auto *set = std::get_if<Orv::SetDatabaseProperties>(&request))
            properties.push_back(set->properties);
        return FakeTabHost::Issue(request);
    }

    std::vector<COrvUserParams> users;
    std::vector<COrvDatabaseProperties> properties;
};

// The console with the users and system tabs; the other tabs are summary
// pages, so that these tests depend on no other tab's view.
class UsersConsoleTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        app->SetTabFactory([this](OrvTabKind kind, const QString &caption) -> COrvTabPage * {
            if (kind == ORV_TAB_USERS)
                return new COrvUsersDlg(*app);
            if (kind == ORV_TAB_SYSTEM)
                return new COrvSystemDlg(*app);
            return new COrvSummaryPage(kind, caption);
        });
    }
};

// What the user does in the user dialog. Unset fields are left alone; a
// password is typed after entering the field, as a user would.
struct UserInput {
    std::optional<QString> name;
    std::optional<QString> password;
    std::optional<QString> confirmation;
    std::optional<bool> admin, liveView, search, modifyAlarm;
};

inline COrvUserPropDlg *UserDialog(QWidget *widget)
{
    auto *dialog = qobject_cast<COrvUserPropDlg *>(widget);
    EXPECT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
    return dialog;
}

// Enters a password field (which empties both on the first entry) and
// types, one key per character (accented ones too).
inline void TypeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QCoreApplication::processEvents();
    edit->selectAll();
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Clicks a check box until it shows the state (a locked box stays as it is).
inline void SetCheck(QCheckBox *box, bool checked)
{
    if (box->isEnabled() && box->isChecked() != checked)
        box->click();
}

inline void FillUserDialog(QWidget *widget, const UserInput &input)
{
    COrvUserPropDlg *dialog = UserDialog(widget);
    if (!dialog)
        return;
    if (input.name)
        dialog->findChild<QLineEdit *>("nameEdit")->setText(*input.name);
    if (input.password)
        TypeInto(dialog->findChild<QLineEdit *>("passwordEdit"), *input.password);
    if (input.confirmation)
        TypeInto(dialog->findChild<QLineEdit *>("confirmEdit"), *input.confirmation);
    const std::pair<const char *, std::optional<bool>> boxes[] = {{"adminCheck", input.admin},
                                                                  {"searchCheck", input.search},
                                                                  {"modifyAlarmCheck", input.modifyAlarm},
                                                                  {"liveViewCheck", input.liveView}};
    for (const auto &[name, value] : boxes)
        if (value)
            SetCheck(dialog->findChild<QCheckBox *>(name), *value);
}

// Presses "Oui" once the driver's action has returned, so that the driver
// can answer a message box the press opens.
inline void PressOk(QWidget *dialog)
{
    QMetaObject::invokeMethod(dialog->findChild<QPushButton *>("okButton"), &QPushButton::click, Qt::QueuedConnection);
}

inline ModalDriver::Action FillUser(UserInput input)
{
    return [input](QWidget *widget) {
        FillUserDialog(widget, input);
        PressOk(widget);
    };
}

// The parts of a user request body: the user's child texts, the password
// decrypted, and the permission names granted and removed.
struct UserBody {
    std::string root;
    std::optional<std::string> username, userId, isEnabled, newUsername, password;
    std::vector<std::string> granted, removed;
};

inline UserBody ParseUserBody(const std::string &body)
{
    UserBody parsed;
    AmsXmlRequest request(body, {"addUser", "changeUser"});
    parsed.root = request.rootName();
    xmlNodePtr user = ams_xml_child(request.root(), "user");
    if (!user)
        return parsed;
    parsed.username = ams_xml_child_text(user, "username");
    parsed.userId = ams_xml_child_text(user, "userID");
    parsed.isEnabled = ams_xml_child_text(user, "isEnabled");
    parsed.newUsername = ams_xml_child_text(user, "newUsername");
    if (std::optional<std::string> encoded = ams_xml_child_text(user, "password"))
        parsed.password = ams_decrypt_credential(*encoded).value_or("<not decryptable>");
    auto names = [&](const char *list) {
        std::vector<std::string> found;
        if (xmlNodePtr node = ams_xml_child(user, list))
            for (xmlNodePtr permission : ams_xml_children(node, "permission"))
                found.push_back(ams_xml_text(permission));
        return found;
    };
    parsed.granted = names("permissions");
    parsed.removed = names("removePermissions");
    return parsed;
}
