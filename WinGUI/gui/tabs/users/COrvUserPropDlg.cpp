/*
 * The property dialog of one AMS user builds a name field, two password fields and four permission
 * boxes, fills them from a record in ShowRecord and reads them back in ReadRecord. Two flags carry
 * the password state between the parts: eventFilter sets them on the first focus into a password
 * field, the textEdited connection sets m_passwordEdited on typing, and ShowRecord resets both.
 * ShowRecord also stores the fields in m_opened for IsUnchanged. ApplyPermissionRule runs on each
 * click of a non-admin box and on every ShowRecord.
 */
#include "COrvUserPropDlg.h"

#include "OrvItemDialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

COrvUserPropDlg::COrvUserPropDlg(QWidget *parent, Validator validate, bool newUser, bool currentAdmin)
    : COrvPropertyDlg(parent, std::move(validate)), m_name(new QLineEdit(this)), m_password(new QLineEdit(this)),
      m_confirm(new QLineEdit(this)), m_admin(new QCheckBox(QStringLiteral("Admin"), this)),
      m_liveView(new QCheckBox(QStringLiteral("Affichage Alarmes"), this)),
      m_search(new QCheckBox(QStringLiteral("Recherche"), this)),
      m_modifyAlarmData(new QCheckBox(QStringLiteral("Etat des alarmes modifiées"), this)), m_newUser(newUser),
      m_currentAdmin(currentAdmin)
{
    setObjectName(QStringLiteral("userPropDlg"));
    setWindowTitle(QStringLiteral("Propriétés Utilisateur AMS"));
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_confirm->setObjectName(QStringLiteral("confirmEdit"));
    m_admin->setObjectName(QStringLiteral("adminCheck"));
    m_liveView->setObjectName(QStringLiteral("liveViewCheck"));
    m_search->setObjectName(QStringLiteral("searchCheck"));
    m_modifyAlarmData->setObjectName(QStringLiteral("modifyAlarmCheck"));
    for (QLineEdit *edit : {m_name, m_password, m_confirm})
        edit->setMinimumWidth(240);
    // textEdited fires only for the user's typing, not for setText, so the placeholder that
    // ShowRecord writes never counts as an edit. The filter lets eventFilter see the focus
    // arriving.
    for (QLineEdit *edit : {m_password, m_confirm}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    }

    QFormLayout *form = OrvPropertyForm();
    form->addRow(QStringLiteral("Nom d'utilisateur :"), m_name);
    form->addRow(QStringLiteral("Mot de passe :"), m_password);
    form->addRow(QStringLiteral("Confirm password:"), m_confirm);

    auto *group = new QGroupBox(QStringLiteral("Autorisation Utilisateur"), this);
    group->setObjectName(QStringLiteral("permissionsGroup"));
    auto *boxes = new QVBoxLayout(group);
    boxes->setSpacing(6);
    for (QCheckBox *box : {m_admin, m_liveView, m_search, m_modifyAlarmData})
        boxes->addWidget(box);
    form->addRow(group);

    OrvLayOutPropertyDialog(this, form);
    m_ok = findChild<QPushButton *>(QStringLiteral("okButton"));

    connect(m_admin, &QCheckBox::clicked, this, &COrvUserPropDlg::OnAdminClicked);
    for (QCheckBox *box : {m_liveView, m_search, m_modifyAlarmData})
        connect(box, &QCheckBox::clicked, this, &COrvUserPropDlg::ApplyPermissionRule);
    // The logged-on administrator's box cannot be clicked at all. OnAdminClicked checks it again
    // as a second guard.
    m_admin->setEnabled(!m_currentAdmin);
    // The keyboard starts in the name: a password field that took the first
    // focus would empty itself.
    m_name->setFocus();
}

COrvUserPropDlg::Fields COrvUserPropDlg::Shown() const
{
    return {m_name->text(), m_admin->isChecked(), m_liveView->isChecked(), m_search->isChecked(),
            m_modifyAlarmData->isChecked()};
}

void COrvUserPropDlg::ShowRecord(const COrvUserParams &user)
{
    m_name->setText(Utf8ToCString(user.username));
    // A new user gets empty fields. An existing user gets the placeholder, which ReadRecord never
    // sends, because it returns before reading the text unless a password was started.
    const QString hidden = m_newUser ? QString() : QString::fromLatin1(kHiddenPassword);
    m_password->setText(hidden);
    m_confirm->setText(hidden);
    m_admin->setChecked(user.admin);
    m_liveView->setChecked(user.liveView);
    m_search->setChecked(user.search);
    m_modifyAlarmData->setChecked(user.modifyAlarmData);
    // Reset after the fields are filled, so that the next focus into a password field empties the
    // placeholder again.
    m_passwordEdited = false;
    m_passwordCleared = false;
    // Applied before the snapshot, so a View Alarm box the rule forced on is part of the opening
    // state, and the rule alone never makes IsUnchanged false.
    ApplyPermissionRule();
    m_opened = Shown();
}

bool COrvUserPropDlg::ReadRecord(COrvUserParams &user)
{
    user.username = CStringToUtf8(m_name->text());
    user.admin = m_admin->isChecked();
    user.liveView = m_liveView->isChecked();
    user.search = m_search->isChecked();
    user.modifyAlarmData = m_modifyAlarmData->isChecked();
    // An unedited dialog sends no password. For a new user whose fields were never touched it
    // stays empty, and the users tab's length check (at least 1 character) then rejects it.
    user.password.clear();
    if (!m_passwordEdited)
        return true;
    // Both sides are trimmed before comparing: " abc " and "abc" match and "abc" is sent.
    const QString password = m_password->text().trimmed();
    const QString confirmation = m_confirm->text().trimmed();
    // This also catches fields that held only spaces.
    if (password.isEmpty() || confirmation.isEmpty()) {
        OrvWarn(this, WK_MSG_PASSWORD_CHARS_INVALID);
        return false;
    }
    if (password != confirmation) {
        OrvWarn(this, WK_MSG_PASSWORDS_MISMATCH);
        return false;
    }
    user.password = CStringToUtf8(password);
    return true;
}

bool COrvUserPropDlg::eventFilter(QObject *watched, QEvent *event)
{
    // This acts only once per ShowRecord, because m_passwordCleared stays set. The base filter
    // still gets every event, so the focus itself is delivered as usual.
    if (event->type() == QEvent::FocusIn && (watched == m_password || watched == m_confirm) && !m_passwordCleared) {
        // Entering either field starts a new password: neither keeps the
        // placeholder, and the new one must be typed twice.
        m_password->clear();
        m_confirm->clear();
        m_passwordCleared = true;
        // Marked edited even without typing: an existing user who only clicks into a field must
        // now enter a new password, and an empty one is refused.
        m_passwordEdited = true;
    }
    return COrvPropertyDlg::eventFilter(watched, event);
}

void COrvUserPropDlg::ApplyPermissionRule()
{
    if (m_search->isChecked() || m_modifyAlarmData->isChecked()) {
        m_liveView->setChecked(true);
        m_liveView->setEnabled(false);
    } else {
        // Unlocking leaves the box checked; the user must clear it by hand.
        m_liveView->setEnabled(true);
    }
}

// Connected to clicked, so only the user's toggles reach it, not setChecked.
void COrvUserPropDlg::OnAdminClicked()
{
    // The logged-on administrator cannot give up their own right.
    if (m_currentAdmin)
        m_admin->setChecked(true);
}
