// The Izo server tab: the video analytics servers from which the AMS takes
// alarms, with add, edit, delete and restore, and the property dialog of
// one server.
#pragma once

#include "COrvItemListPage.h"
#include "OrvRecords.h"

#include <QDialog>

#include <set>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The property dialog of one server. OK reads the fields, checks the port
// range and asks the owner tab to validate; only then it closes.
class CIzoServerPropDlg : public COrvPropertyDlg<CIzoServerParams> {
    Q_OBJECT
public:
    CIzoServerPropDlg(QWidget *parent, Validator validate);

protected:
    void ShowRecord(const CIzoServerParams &server) override;
    bool ReadRecord(CIzoServerParams &server) override;

private:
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

    CIzoServersDlg(COrvTabHost &host, QWidget *parent = nullptr);

    // ---- the page's hand-over operations ----
    void OnCompletion(OrvCompletion &completion) override;
    std::string GetIzoServerName(int serverId) const override;

    // ---- commands ----
    void OnAdd();
    void EditServer(int mode);
    void OnDeleteOrRestore();
    void OnShowDeleted();

    // Checks the dialog's record; shows the first fault and returns false.
    // Trims name, hostname and user name in place.
    bool ValidateServer(CIzoServerParams &server, QWidget *dialog);

    bool IsRestoreMode() const { return m_restoreMode; }
    // The server's restore has been sent and not yet answered.
    bool IsRestorePending(int serverId) const { return m_restoring.count(serverId) != 0; }

protected:
    void OnItemAdded(CIzoServerParams &server) override { server.BuildSortKey(); }
    bool IsItemVisible(const CIzoServerParams &server) const override
    {
        return !server.deleted || m_showDeleted || IsRestorePending(server.id);
    }
    void UpdateButtons() override;
    QVariant ItemData(const CIzoServerParams &server, int column, int role) const override;
    void AddCommand() override { OnAdd(); }
    void EditCommand() override { EditServer(EDIT_NORMAL); }
    // The Delete key deletes, but never restores.
    void DeleteKey() override;

private:
    CIzoServerPropDlg::Validator Validator();
    // An add (1), change (2) or restore (3) failed.
    void IzoServerFailed(int serverId, int code);

    QPushButton *m_addButton;
    QPushButton *m_editButton;
    QPushButton *m_deleteButton;
    QCheckBox *m_showDeletedCheck;
    QLabel *m_summary;
    bool m_showDeleted = false;
    bool m_restoreMode = false;
    std::set<int> m_restoring;  // restores sent, not yet answered
    CIzoServerParams m_backup; // the values before an edit, for a failed change
};
