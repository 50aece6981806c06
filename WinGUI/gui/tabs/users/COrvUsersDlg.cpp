/*
 * The users tab lists the AMS accounts through COrvItemListPage and sends Orv::AddUser and
 * Orv::ChangeUser through the host. A users-loaded completion fills the list and notes the
 * logged-on account; a user-added completion swaps the temporary id of a new row for the AMS's id.
 * An edit or an enable/disable is written into the stored row before it is issued and put back if
 * issuing fails. The stored row never keeps a password or a pending new name. The property dialog
 * validates through the Validator lambda. UpdateButtons derives every button's state from busy,
 * the selection and IsCurrentAdmin.
 */
#include "COrvUsersDlg.h"

#include "OrvItemDialogs.h"
#include "wk_log.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// The order must match the columns vector in the constructor and the switch in ItemData; COL_COUNT
// (6) is the number of columns.
enum Column { COL_NAME = 0, COL_ENABLED, COL_ADMIN, COL_VIEW_ALARM, COL_MODIFY_ALARM, COL_SEARCH, COL_COUNT };

// The permission columns are centred, their headers as well as their cells.
bool IsCentred(int column) { return column >= COL_ADMIN && column < COL_COUNT; }

// The base fills the option first, then the alignment is overridden, so every other style setting
// of the cell is kept.
class CentredCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

// Alignment is set per section in initStyleOptionForIndex, so only the permission headers are
// centred.
class UserListHeader : public QHeaderView {
public:
    explicit UserListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (IsCentred(logicalIndex))
            option->textAlignment = Qt::AlignCenter;
    }
};

// Length in characters, as the user counts them (not in UTF-8 bytes).
int CharacterCount(const std::string &utf8) { return int(Utf8ToCString(utf8).toUcs4().size()); }

} // namespace

COrvUsersDlg::COrvUsersDlg(COrvTabHost &host, QWidget *parent)
    : COrvItemListPage(ORV_TAB_USERS, host, -1, true, parent),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_disableButton(new QPushButton(QStringLiteral("Dévalidation"), this))
{
    setObjectName(QStringLiteral("usersDlg"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_disableButton->setObjectName(QStringLiteral("disableButton"));
    for (QPushButton *button : {m_addButton, m_editButton, m_disableButton})
        button->setMinimumWidth(110);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addStretch(1);
    controls->addWidget(m_addButton);
    controls->addWidget(m_editButton);
    controls->addWidget(m_disableButton);
    // Header text and width in pixels for each column, in Column order.
    const std::vector<std::pair<QString, int>> columns = {
        {OrvMessage(WK_MSG_USERNAME), 260},   {OrvMessage(WK_MSG_ENABLED), 90},       {OrvMessage(WK_MSG_ADMIN), 90},
        {OrvMessage(WK_MSG_VIEW_ALARM), 150}, {OrvMessage(WK_MSG_MODIFY_ALARM), 170}, {OrvMessage(WK_MSG_SEARCH), 110}};
    QTableView *list = CreatePage(columns, QAbstractItemView::SingleSelection, controls);
    list->setObjectName(QStringLiteral("userList"));

    // The same header as the other lists, with the permission headers centred.
    QHeaderView *shared = list->horizontalHeader();
    // The replacement header starts with Qt defaults, so the settings that matter are copied from
    // the header CreatePage set up.
    auto *header = new UserListHeader(list);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(shared->defaultAlignment());
    header->setStretchLastSection(true);
    header->setStyleSheet(shared->styleSheet());
    list->setHorizontalHeader(header);
    // The widths are set after the header is replaced, because the header holds the section sizes.
    for (int column = 0; column < COL_COUNT; ++column) {
        list->setColumnWidth(column, columns[size_t(column)].second);
        if (IsCentred(column))
            list->setItemDelegateForColumn(column, new CentredCellDelegate(list));
    }

    connect(m_addButton, &QPushButton::clicked, this, &COrvUsersDlg::OnAdd);
    connect(m_editButton, &QPushButton::clicked, this, &COrvUsersDlg::OnEdit);
    connect(m_disableButton, &QPushButton::clicked, this, &COrvUsersDlg::OnDisableOrEnable);
    connect(list, &QAbstractItemView::doubleClicked, this, &COrvUsersDlg::OnEdit);
    CItemListDlg::Refresh(0);
}

void COrvUsersDlg::OnCompletion(OrvCompletion &completion)
{
    std::visit(OrvOn(
                   [this](Orv::OnUsersLoaded &loaded) {
                       // The list is loaded first: SetCurrentUser searches m_items, and on an
                       // empty list it would only log a warning.
                       LoadItems(loaded.users);
                       SetCurrentUser(loaded.loggedOnUser);
                   },
                   [this](Orv::OnUserAdded &added) { ReplaceId(added.tempId, added.newId); }),
               completion);
}

int COrvUsersDlg::SetCurrentUser(const std::string &userName)
{
    // Compares with OrvSameText, so "admin" and "Admin" both match the first listed account.
    for (const COrvUserParams &user : m_items) {
        if (OrvSameText(user.username, userName)) {
            m_currentUserId = user.id;
            return 0;
        }
    }
    wk_log_message(WK_LOG_WARNING, "SetCurrentUser (%s) - user not found in the list", userName.c_str());
    return 1;
}

bool COrvUsersDlg::IsCurrentAdmin(int userId) const
{
    if (userId != m_currentUserId)
        return false;
    // A matching id alone is not enough: the row must still exist and hold Admin. A row gone after
    // a reload (index -1) gives false.
    const int index = FindItem(userId);
    return index >= 0 && m_items[size_t(index)].admin;
}

QVariant COrvUsersDlg::ItemData(const COrvUserParams &user, int column, int role) const
{
    // Only display text is given: a held permission shows "*" and a missing one an empty cell,
    // with no check boxes.
    if (role != Qt::DisplayRole)
        return {};
    auto mark = [](bool held) { return held ? QStringLiteral("*") : QString(); };
    switch (column) {
    case COL_NAME: return Utf8ToCString(user.username);
    case COL_ENABLED: return OrvMessage(user.enabled ? WK_MSG_YES : WK_MSG_NO);
    case COL_ADMIN: return mark(user.admin);
    case COL_VIEW_ALARM: return mark(user.liveView);
    case COL_MODIFY_ALARM: return mark(user.modifyAlarmData);
    case COL_SEARCH: return mark(user.search);
    default: return {};
    }
}

void COrvUsersDlg::UpdateButtons()
{
    const int index = GetSingleSelection();
    const bool busy = IsBusy();
    const COrvUserParams *selected = index >= 0 ? &m_items[size_t(index)] : nullptr;
    m_listCtrl->setEnabled(!busy);
    m_addButton->setEnabled(!busy && CanAdd());
    // A change waits for the answer to the one before: both go out with
    // the user's name as the AMS knows it at the time they are built.
    m_editButton->setEnabled(!busy && selected);
    // The logged-on administrator can never disable their own account; OnDisableOrEnable checks
    // this again.
    m_disableButton->setEnabled(!busy && selected && !IsCurrentAdmin(selected->id));
    // "Enable" only for a selected disabled user; "Disable" otherwise, also with nothing selected.
    m_disableButton->setText(OrvMessage(selected && !selected->enabled ? WK_MSG_ENABLE : WK_MSG_DISABLE));
}

// ---- commands --------------------------------------------------------------------------------

COrvUserPropDlg::Validator COrvUsersDlg::Validator()
{
    // qobject_cast gives null for a dialog that is not a user dialog; then the password is not
    // checked.
    return [this](COrvUserParams &user, QWidget *dialog) {
        auto *userDialog = qobject_cast<COrvUserPropDlg *>(dialog);
        // Left as it opened, the dialog closes and sends nothing: the name
        // is the AMS's own, whatever it holds.
        if (userDialog && userDialog->IsUnchanged())
            return true;
        return ValidateUser(user, userDialog && userDialog->MustCheckPassword(), dialog);
    };
}

void COrvUsersDlg::OnAdd()
{
    // Tested so that AddCommand, which calls this directly, obeys the same state as the button.
    if (!m_addButton->isEnabled())
        return;
    COrvUserPropDlg dialog(this, Validator(), true, false);
    int tempId = 0;
    // The builder is called with the stored record only after the dialog was accepted, so a
    // non-zero tempId shows that the add got that far. An add carries just the name, never a new
    // name.
    const bool sent = RunAdd(dialog, [&tempId](const COrvUserParams &stored) {
        tempId = stored.id;
        COrvUserParams user = stored;
        user.newUsername.clear();
        return Orv::AddUser{user};
    });
    if (!tempId)
        return; // cancelled, or no longer logged on
    // The temporary row is removed and the list shown again.
    if (!sent) {
        // Nothing went out: the row the dialog added goes again.
        const int index = FindItem(tempId);
        if (index >= 0)
            m_items.erase(m_items.begin() + index);
        CItemListDlg::Refresh(0);
        return;
    }
    // The list keeps no password once the add is on its way.
    if (COrvUserParams *stored = Item(tempId))
        stored->password.clear();
}

void COrvUsersDlg::OnEdit()
{
    if (IsBusy())
        return;
    const int row = GetSingleSelection();
    if (row < 0)
        return;
    // The dialog's event loop may see a reload: the user is found again by id.
    const COrvUserParams original = m_items[size_t(row)];
    COrvUserPropDlg dialog(this, Validator(), false, IsCurrentAdmin(original.id));
    dialog.SetRecord(original);
    // An accepted dialog still sends nothing when the session ended meanwhile or nothing was
    // changed.
    if (RunDialog(dialog) != QDialog::Accepted || !IsLoggedOn() || dialog.IsUnchanged())
        return;
    // Looked up again by id, since the user may have left the list during the dialog.
    const COrvUserParams *stored = Item(original.id);
    if (!stored)
        return;
    const COrvUserParams &edited = dialog.Record();
    COrvUserParams change = edited;
    // The id, the enabled state and the current name come from the stored row; the dialog supplies
    // only permissions, name and password. Renaming "bob" to "Bob" sends no new name, because
    // OrvSameText matches them.
    change.id = stored->id;
    change.enabled = stored->enabled;
    change.username = stored->username; // the name the AMS knows now
    change.newUsername = OrvSameText(edited.username, stored->username) ? std::string() : edited.username;
    change.password = dialog.PasswordEdited() ? edited.password : std::string();
    SendChange(change);
}

void COrvUsersDlg::OnDisableOrEnable()
{
    if (IsBusy() || !m_disableButton->isEnabled())
        return;
    const int row = GetSingleSelection();
    if (row < 0 || !IsLoggedOn())
        return;
    // A copy, so the stored row changes only in SendChange.
    COrvUserParams change = m_items[size_t(row)];
    if (IsCurrentAdmin(change.id))
        return;
    change.enabled = !change.enabled;
    // Only a new name or password set for this change goes with it.
    change.newUsername.clear();
    change.password.clear();
    SendChange(change);
}

void COrvUsersDlg::SendChange(const COrvUserParams &change)
{
    COrvUserParams *stored = Item(change.id);
    if (!stored)
        return;
    // Kept to put the row back if the change cannot be issued.
    const COrvUserParams before = *stored;
    // The list shows the change at once, under the new name if there is
    // one; it keeps neither the new name nor the password for later.
    *stored = change;
    if (!change.newUsername.empty())
        stored->username = change.newUsername;
    stored->newUsername.clear();
    stored->password.clear();
    CItemListDlg::Refresh(change.id);
    // Issue reports whether the command went out; on true the row keeps the change.
    if (m_host.Issue(Orv::ChangeUser{change}))
        return;
    // Nothing went out (the reason has been shown): the list shows what
    // the AMS has.
    if (COrvUserParams *again = Item(change.id))
        *again = before;
    CItemListDlg::Refresh(change.id);
}

// ---- validation ------------------------------------------------------------------------------

bool COrvUsersDlg::ValidateUser(COrvUserParams &user, bool checkPassword, QWidget *dialog)
{
    // Trimmed in place, so the record the dialog keeps holds the trimmed name.
    user.username = OrvTrimmed(user.username);
    if (user.username.empty()) {
        OrvWarn(dialog, WK_MSG_USERNAME_EMPTY);
        return false;
    }
    if (!IsXmlSafeField(Utf8ToCString(user.username), WK_MSG_USERNAME, dialog))
        return false;
    // Counts code points: "Zoë" is 3 characters, though 4 UTF-8 bytes, so it passes the minimum of
    // 3.
    const int nameLength = CharacterCount(user.username);
    if (nameLength < kMinNameLength || nameLength > kMaxNameLength) {
        OrvMessageBox(dialog,
                      OrvMessage(WK_MSG_USERNAME_LENGTH_INVALID,
                                 {wk_arg_int("minLen", kMinNameLength), wk_arg_int("maxLen", kMaxNameLength)}),
                      QMessageBox::Warning);
        return false;
    }
    if (checkPassword) {
        // The password arrives already trimmed by the dialog's ReadRecord.
        const int passwordLength = CharacterCount(user.password);
        if (passwordLength < kMinPasswordLength || passwordLength > kMaxPasswordLength) {
            OrvMessageBox(dialog,
                          OrvMessage(WK_MSG_PASSWORD_LENGTH_INVALID, {wk_arg_int("minLen", kMinPasswordLength),
                                                                      wk_arg_int("maxLen", kMaxPasswordLength)}),
                          QMessageBox::Warning);
            return false;
        }
        // Compared ignoring case, so "Bob" with password "bob" is refused.
        if (OrvSameText(user.password, user.username)) {
            OrvWarn(dialog, WK_MSG_USERNAME_EQUALS_PASSWORD);
            return false;
        }
    }
    auto name = [](const COrvUserParams &other) { return other.username; };
    // A pending new name is checked as well when the record carries one.
    if (IsTaken(user.username, user.id, name) ||
        (!user.newUsername.empty() && IsTaken(user.newUsername, user.id, name))) {
        OrvWarn(dialog, WK_MSG_USERNAME_NOT_UNIQUE);
        return false;
    }
    return true;
}
