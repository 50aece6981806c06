/*
 * Implements the IZO server tab and the dialog that edits one server. The dialog maps name, host,
 * port, user and password to line edits and refuses ports outside 1..65535. The tab sorts the
 * servers, caps how many are shown, and allows multi-row selection for deleting or restoring.
 * Deletes mark records at once. Restores wait in m_restoring until the AMS confirms each server,
 * and the rows show this in italics. An AMS error reopens the edit dialog in a failed-add or
 * failed-change mode, so the user can correct the record and resend it, or cancel. Cancelling
 * drops the record after a failed add, or puts back the copy kept in m_backup after a failed
 * change.
 */
#include "CIzoServersDlg.h"

#include "OrvItemDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Text colour of the rows of deleted servers.
const QColor kDeletedColour(150, 150, 150);

} // namespace

// ---- the property dialog -----------------------------------------------------------------------

CIzoServerPropDlg::CIzoServerPropDlg(QWidget *parent, Validator validate)
    : COrvPropertyDlg(parent, std::move(validate)), m_name(new QLineEdit(this)), m_hostname(new QLineEdit(this)),
      m_port(new QLineEdit(this)), m_username(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("izoServerPropDlg"));
    setWindowTitle(QStringLiteral("Propriétés Serveur IZO"));
    struct Field {
        QLineEdit *edit;
        const char *name;
        int maxLength;
    };
    // Each entry gives an edit, its object name and its input limit. Five characters are enough
    // for 65535.
    const Field fields[] = {{m_name, "nameEdit", 64},
                            {m_hostname, "hostnameEdit", 64},
                            {m_port, "portEdit", 5},
                            {m_username, "usernameEdit", 32},
                            {m_password, "passwordEdit", 64}};
    for (const Field &field : fields) {
        field.edit->setObjectName(QString::fromLatin1(field.name));
        field.edit->setMaxLength(field.maxLength);
        field.edit->setMinimumWidth(260);
    }
    // The pattern also matches empty text, which ReadRecord then rejects because toUInt fails on
    // it.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_port->setMaximumWidth(90);
    m_password->setEchoMode(QLineEdit::Password);

    QFormLayout *form = OrvPropertyForm();
    form->addRow(QStringLiteral("Nom d'affichage :"), m_name);
    form->addRow(QStringLiteral("Nom d'hôte :"), m_hostname);
    form->addRow(QStringLiteral("Port :"), m_port);
    form->addRow(QStringLiteral("Nom d'utilisateur :"), m_username);
    form->addRow(QStringLiteral("Mot de passe :"), m_password);

    OrvLayOutPropertyDialog(this, form);
}

void CIzoServerPropDlg::ShowRecord(const CIzoServerParams &server)
{
    m_name->setText(Utf8ToCString(server.name));
    m_hostname->setText(Utf8ToCString(server.hostname));
    m_port->setText(QString::number(server.port));
    m_username->setText(Utf8ToCString(server.username));
    m_password->setText(Utf8ToCString(server.password));
}

bool CIzoServerPropDlg::ReadRecord(CIzoServerParams &server)
{
    bool isNumber = false;
    // Example inputs: "" fails to convert, "0" and "70000" are out of range, and "8080" passes. On
    // failure the port is focused and selected, and the method returns before any field of the
    // record is written.
    unsigned port = m_port->text().toUInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535) {
        OrvMessageBox(this, QStringLiteral("Entrez un entier compris entre 1 et 65535."), QMessageBox::Warning);
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    server.name = CStringToUtf8(m_name->text());
    server.hostname = CStringToUtf8(m_hostname->text());
    server.port = port;
    server.username = CStringToUtf8(m_username->text());
    server.password = CStringToUtf8(m_password->text());
    return true;
}

// ---- the tab -------------------------------------------------------------------------------------

CIzoServersDlg::CIzoServersDlg(COrvTabHost &host, QWidget *parent)
    : COrvItemListPage(ORV_TAB_SERVERS, host, kMaxServers, true, parent),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Suppression"), this)),
      m_showDeletedCheck(new QCheckBox(QStringLiteral("Affichage des Serveurs supprimés"), this)),
      m_summary(new QLabel(this))
{
    // The base is sorted and capped at kMaxServers shown rows. Once that many rows are visible,
    // CanAdd is false and the add button stays disabled.
    setObjectName(QStringLiteral("izoServersDlg"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_showDeletedCheck->setObjectName(QStringLiteral("showDeletedCheck"));
    m_summary->setObjectName(QStringLiteral("summary"));
    // The summary text is drawn in the placeholder colour so that it looks muted.
    QPalette muted = m_summary->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_summary->setPalette(muted);
    for (QPushButton *button : {m_addButton, m_editButton, m_deleteButton})
        button->setMinimumWidth(110);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(m_showDeletedCheck);
    controls->addSpacing(16);
    controls->addWidget(m_summary);
    controls->addStretch(1);
    controls->addWidget(m_addButton);
    controls->addWidget(m_editButton);
    controls->addWidget(m_deleteButton);
    QTableView *list = CreatePage({{OrvMessage(WK_MSG_ANALYTICS_SERVER), 220},
                                   {OrvMessage(WK_MSG_HOSTNAME), 220},
                                   {OrvMessage(WK_MSG_PORT), 90},
                                   {OrvMessage(WK_MSG_USERNAME), 160}},
                                  QAbstractItemView::ExtendedSelection, controls);
    list->setObjectName(QStringLiteral("serverList"));

    connect(m_addButton, &QPushButton::clicked, this, &CIzoServersDlg::OnAdd);
    // Both the button and a double click open the edit as EDIT_NORMAL, the only mode that saves
    // m_backup.
    connect(m_editButton, &QPushButton::clicked, this, [this] { EditServer(EDIT_NORMAL); });
    connect(m_deleteButton, &QPushButton::clicked, this, &CIzoServersDlg::OnDeleteOrRestore);
    connect(m_showDeletedCheck, &QCheckBox::clicked, this, &CIzoServersDlg::OnShowDeleted);
    connect(list, &QAbstractItemView::doubleClicked, this, [this] { EditServer(EDIT_NORMAL); });
    CItemListDlg::Refresh(0);
}

void CIzoServersDlg::OnCompletion(OrvCompletion &completion)
{
    // A reload forgets every pending restore before taking the new list.
    std::visit(OrvOn([this](Orv::OnIzoServersLoaded &loaded) {
                         m_restoring.clear();
                         LoadItems(loaded.servers);
                     },
                     [this](Orv::OnIzoServerAdded &added) { ReplaceId(added.tempId, added.newId); },
                     [this](Orv::OnIzoServerRestored &restored) {
                         // Active only now that the AMS has said so.
                         m_restoring.erase(restored.serverId);
                         // The deleted flag is cleared only on this confirmation. The server may
                         // already be gone after a reload, in which case Item returns null.
                         if (CIzoServerParams *server = Item(restored.serverId))
                             server->deleted = false;
                         CItemListDlg::Refresh(0);
                     },
                     [this](Orv::OnIzoServerError &error) { IzoServerFailed(error.serverId, error.code); }),
               completion);
}

std::string CIzoServersDlg::GetIzoServerName(int serverId) const
{
    int index = FindItem(serverId);
    return index >= 0 ? m_items[size_t(index)].name : "???";
}

QVariant CIzoServersDlg::ItemData(const CIzoServerParams &server, int column, int role) const
{
    // Deleted rows are grey. Rows waiting for a restore are italic and have a tooltip. For other
    // rows the tooltip role falls through to the cell's own text.
    const bool pending = IsRestorePending(server.id);
    if (role == Qt::ForegroundRole)
        return server.deleted ? QVariant(kDeletedColour) : QVariant();
    if (role == Qt::FontRole && pending) {
        QFont font = m_listCtrl->font();
        font.setItalic(true);
        return font;
    }
    if (role == Qt::ToolTipRole && pending)
        return tr("Restauration en cours…");
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case 0:
        return Utf8ToCString(server.name);
    case 1:
        return Utf8ToCString(server.hostname);
    case 2:
        return QString::number(server.port);
    case 3:
        return Utf8ToCString(server.username);
    default:
        return {};
    }
}

void CIzoServersDlg::UpdateButtons()
{
    bool anyDeleted = false;
    bool anyActive = false;
    std::vector<int> rows = SelectedRows();
    for (int row : rows)
        (m_items[size_t(row)].deleted ? anyDeleted : anyActive) = true;
    const int selected = int(rows.size());
    const bool busy = IsBusy();
    m_listCtrl->setEnabled(!busy);
    m_addButton->setEnabled(!busy && CanAdd());
    m_editButton->setEnabled(!busy && selected == 1 && !anyDeleted);
    // The button is enabled only for a selection that is all deleted or all active. For example,
    // one deleted and one active row disable it. m_restoreMode is true only for an all-deleted
    // selection.
    m_deleteButton->setEnabled(!busy && selected > 0 && anyDeleted != anyActive);
    m_restoreMode = anyDeleted && !anyActive;
    m_deleteButton->setText(OrvMessage(m_restoreMode ? WK_MSG_RESTORE : WK_MSG_DELETE));

    int deleted = 0;
    for (const CIzoServerParams &server : m_items)
        deleted += server.deleted;
    // The count covers every record, including deleted ones that may be hidden, and %n picks the
    // plural.
    QString summary = tr("%n serveur(s) d'analyse", nullptr, int(m_items.size()));
    if (deleted > 0)
        summary += tr(", dont %n supprimé(s)", nullptr, deleted);
    m_summary->setText(summary);
}

void CIzoServersDlg::DeleteKey()
{
    // The Delete key only deletes; it never restores.
    if (m_deleteButton->isEnabled() && !m_restoreMode)
        OnDeleteOrRestore();
}

// ---- commands --------------------------------------------------------------------------------

CIzoServerPropDlg::Validator CIzoServersDlg::Validator()
{
    // Each dialog gets a fresh lambda that calls ValidateServer on this tab.
    return [this](CIzoServerParams &server, QWidget *dialog) { return ValidateServer(server, dialog); };
}

void CIzoServersDlg::OnAdd()
{
    // Guards the call when the button is off, whether because the tab is busy or at its limit.
    if (!m_addButton->isEnabled())
        return;
    CIzoServerPropDlg dialog(this, Validator());
    RunAdd(dialog, [](const CIzoServerParams &server) { return Orv::AddIzoServer{server}; });
}

void CIzoServersDlg::EditServer(int mode)
{
    // The failed modes run even while busy, because they answer an AMS error.
    if (mode == EDIT_NORMAL && IsBusy())
        return;
    int index = GetSingleSelection();
    if (index < 0) {
        m_host.ShowStatus(QString());
        return;
    }
    // Deleted servers cannot be edited.
    if (m_items[size_t(index)].deleted)
        return;
    const int id = m_items[size_t(index)].id;
    if (mode == EDIT_NORMAL)
        m_backup = m_items[size_t(index)];
    CIzoServerPropDlg dialog(this, Validator());
    dialog.SetRecord(m_items[size_t(index)]);
    // The dialog is modal. Once it returns, the login is checked again and the record is found
    // again by id.
    const bool accepted = RunDialog(dialog) == QDialog::Accepted;
    if (!IsLoggedOn())
        return;
    // The list may have been reloaded while the dialog was open.
    CIzoServerParams *server = Item(id);
    if (!server)
        return;
    int selectId = 0;
    if (accepted) {
        *server = dialog.Record();
        // The key is rebuilt because the list sorts. The record is copied before Refresh, since
        // the sort may move another record into the slot that server points to.
        server->BuildSortKey();
        selectId = server->id;
        const CIzoServerParams sent = *server;
        CItemListDlg::Refresh(selectId);
        // After a failed add, the corrected record is sent as an add again. Otherwise it is sent
        // as a change.
        if (mode == EDIT_FAILED_ADD)
            m_host.Issue(Orv::AddIzoServer{sent});
        else
            m_host.Issue(Orv::ChangeIzoServer{sent});
        return;
    }
    m_host.ShowStatus(QString());
    // On cancel, a failed add removes its temporary record, a failed change puts back m_backup,
    // and a normal edit changes nothing.
    if (mode == EDIT_FAILED_ADD) {
        m_items.erase(m_items.begin() + FindItem(id));
    } else if (mode == EDIT_FAILED_CHANGE) {
        *server = m_backup;
        selectId = server->id;
    } else {
        return;
    }
    CItemListDlg::Refresh(selectId);
}

void CIzoServersDlg::OnDeleteOrRestore()
{
    if (IsBusy() || !m_deleteButton->isEnabled())
        return;
    const bool restore = m_restoreMode;
    // The records are named by id, so that nothing the user did not select
    // is touched whatever the list does while the question is open.
    const std::vector<int> ids = SelectedIds();
    // Only a delete asks for confirmation. Cancel is the default button, so Enter does not delete.
    if (!restore) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Veltria Tarnwick"),
                        OrvMessage(WK_MSG_CONFIRM_DELETE_SERVERS), QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("confirmDeleteBox"));
        box.setDefaultButton(QMessageBox::Cancel);
        OrvFitCaption(box);
        if (box.exec() != QMessageBox::Ok || !IsLoggedOn())
            return;
    }
    // Covers the restore path, which skips the question above.
    if (!IsLoggedOn())
        return;
    std::vector<int> queued;
    for (int id : ids) {
        CIzoServerParams *server = Item(id);
        // Skips ids that are gone or already in the target state.
        if (!server || server->deleted != restore)
            continue;
        queued.push_back(id);
        if (restore)
            m_restoring.insert(id); // active once the AMS has answered
        else
            server->deleted = true;
    }
    if (queued.empty())
        return;
    if (restore)
        m_host.Issue(Orv::RestoreIzoServers{queued});
    else
        m_host.Issue(Orv::DeleteIzoServers{queued});
    // After a restore, the first queued server is selected. After a delete, the selection is kept
    // by ids.
    CItemListDlg::Refresh(restore ? queued.front() : 0);
}

void CIzoServersDlg::OnShowDeleted()
{
    m_showDeleted = m_showDeletedCheck->isChecked();
    CItemListDlg::Refresh(0);
}

void CIzoServersDlg::IzoServerFailed(int serverId, int code)
{
    const int index = FindItem(serverId);
    // Code 3 drops every pending restore, so those servers stay deleted because their flag was
    // never cleared. It does not need the server to exist.
    if (code == 3) {
        // Every restore of the run that was not answered stays deleted.
        m_restoring.clear();
        CItemListDlg::Refresh(0);
        return;
    }
    if (index < 0) {
        m_host.ShowStatus(QString());
        return;
    }
    // The add or edit selected the row; select it again in case the
    // selection moved since.
    CItemListDlg::Refresh(serverId);
    // Code 1 reopens the dialog as a failed add, and any other code as a failed change. The
    // reselection above gives EditServer its single row.
    EditServer(code == 1 ? EDIT_FAILED_ADD : EDIT_FAILED_CHANGE);
}

// ---- validation ------------------------------------------------------------------------------

bool CIzoServersDlg::ValidateServer(CIzoServerParams &server, QWidget *dialog)
{
    // The name, host and user are trimmed and required in that order. The password is not checked,
    // and the port was already checked by ReadRecord.
    server.name = OrvTrimmed(server.name);
    if (server.name.empty()) {
        OrvWarn(dialog, WK_MSG_SERVER_NAME_EMPTY);
        return false;
    }
    if (!IsXmlSafeField(Utf8ToCString(server.name), WK_MSG_SERVER_DISPLAY_NAME_FIELD, dialog))
        return false;
    server.hostname = OrvTrimmed(server.hostname);
    if (server.hostname.empty()) {
        OrvWarn(dialog, WK_MSG_HOSTNAME_EMPTY);
        return false;
    }
    if (!IsXmlSafeField(Utf8ToCString(server.hostname), WK_MSG_HOSTNAME, dialog))
        return false;
    server.username = OrvTrimmed(server.username);
    if (server.username.empty()) {
        OrvWarn(dialog, WK_MSG_USERNAME_EMPTY);
        return false;
    }
    // The first server in list order that conflicts decides the message.
    for (const CIzoServerParams &other : m_items) {
        if (other.id == server.id)
            continue;
        // A name clashes with every other server, deleted ones included. A host and port pair
        // clashes only with active servers, so a deleted server on the same host and port does not
        // block it.
        if (OrvSameText(other.name, server.name)) {
            OrvWarn(dialog, WK_MSG_SERVER_NAME_NOT_UNIQUE);
            return false;
        }
        if (!other.deleted && other.port == server.port && OrvSameText(other.hostname, server.hostname)) {
            OrvWarn(dialog, WK_MSG_SERVER_HOST_PORT_NOT_UNIQUE);
            return false;
        }
    }
    return true;
}
