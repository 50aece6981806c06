// The Izo server tab: the video analytics servers from which the AMS takes
// alarms, with add, edit, delete and restore, and the property dialog of
// one server.
#pragma once

#include "COrvItemListPage.h"
#include "OrvRecords.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CIzoServersDlg;

// The property dialog of one server. OK reads the fields, checks the port
// range and asks the owner tab to validate; only then it closes.
class CIzoServerPropDlg : public QDialog {
    Q_OBJECT
public:
    CIzoServerPropDlg(CIzoServersDlg &owner, QWidget *parent);

    // The record (texts in UTF-8) and its index in the list, -1 for a new server.
    void SetServer(const CIzoServerParams &server, int editedIndex);
    const CIzoServerParams &Server() const { return m_server; }

    void accept() override;

private:
    CIzoServersDlg &m_owner;
    CIzoServerParams m_server;
    int m_editedIndex = -1;
    QLineEdit *m_name;
    QLineEdit *m_hostname;
    QLineEdit *m_port;
    QLineEdit *m_username;
    QLineEdit *m_password;
};

class CIzoServersDlg : public COrvItemListPage<CIzoServerParams> {
    Q_OBJECT
public:
    // At most this many servers are shown; Add is disabled at the limit.
    static constexpr int kMaxServers = 128;
    // Re-edit modes: normal, after a failed add, after a failed change.
    enum EditMode { EDIT_NORMAL = 0, EDIT_FAILED_ADD = 1, EDIT_FAILED_CHANGE = 2 };

    CIzoServersDlg(COrvMainApp &app, QWidget *parent = nullptr);

    // ---- the page's hand-over operations ----
    void LoadIzoServers(std::vector<CIzoServerParams> servers) override { LoadItems(servers); }
    void IzoServerFailed(int serverId, int code) override;
    std::string GetIzoServerName(int serverId) const override;

    // ---- commands ----
    void OnAdd();
    void EditServer(int mode);
    void OnDeleteOrRestore();
    void OnShowDeleted();

    // Checks the dialog's record; shows the first fault and returns false.
    // Trims name, hostname and user name in place.
    bool ValidateServer(CIzoServerParams &server, int editedIndex, QWidget *dialog);

    bool IsRestoreMode() const { return m_restoreMode; }

protected:
    void OnItemAdded(CIzoServerParams &server) override { server.BuildSortKey(); }
    int GetItemId(const CIzoServerParams &server) const override { return server.id; }
    bool IsItemVisible(const CIzoServerParams &server) const override { return !server.deleted || m_showDeleted; }
    void UpdateButtons() override;
    QVariant ItemData(const CIzoServerParams &server, int column, int role) const override;
    void AddCommand() override { OnAdd(); }
    void EditCommand() override { EditServer(EDIT_NORMAL); }
    // The Delete key deletes, but never restores.
    void DeleteKey() override;

private:
    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QCheckBox *m_showDeletedCheck;
    QLabel *m_summary;
    bool m_showDeleted = false;
    bool m_restoreMode = false;
    CIzoServerParams m_backup; // the values before an edit, for a failed change
};
