// The server and camera tree: "System", the Izo servers of a copy of the
// directory in id order, and the cameras of each reachable server in channel
// order, each with a check image (1 unchecked, 2 checked, 3 partly checked).
//
// Two modes share it:
//   Filter     the rules tab's filter: the marks choose which rules the list
//              shows; a rebuild from the live directory keeps the user's
//              marks, and a camera that was not there before comes in
//              unchecked into a partly checked tree.
//   Selection  the rule wizard's camera page: the marks are the rule's
//              cameras; cameras on unreachable servers are kept aside (they
//              have no items) until the user clears their server.
//
// The model holds the copy and answers the views; it works on a plain
// vector of server rows over the copy, so 32,000 cameras cost no widgets.
// The check images are data of the model, drawn by the style; the delegate
// catches clicks on them (Qt's own check toggling is not used: a click
// follows the rules below, with their questions and warnings).
//
// GUI thread only. The copy belongs to the tree and needs no lock; reading
// the live directory (Rebuild) needs the rule set lock, held by the caller.
#pragma once

#include "CAmsAlarmSuspensionRuleServerMap.h"
#include "wk_rule_types.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <set>
#include <unordered_map>
#include <vector>

class CAlarmSuspensionRule;
class QDialog;

enum class CAmsServerTreeMode { Filter, Selection };

class CAmsServerTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The check images.
    enum Image : int { kUnchecked = 1, kChecked = 2, kPartlyChecked = 3 };
    // Extra roles: the check image as a number, the item kind and its keys.
    enum Role : int { ImageRole = Qt::UserRole + 1, KindRole, ServerIdRole, ChannelIdRole };
    enum class Kind : int { None = 0, Root, Server, Camera };

    explicit CAmsServerTreeModel(CAmsServerTreeMode mode, QObject *parent = nullptr);

    CAmsServerTreeMode Mode() const { return m_mode; }

    // ---- the images as pure functions of the marks ----
    // A server's image: reachable with cameras by how many are checked; an
    // unreachable server by its own mark (filter) or its kept cameras
    // (selection); a reachable server without cameras by its own mark.
    static int ServerImage(CAmsServerTreeMode mode, bool unreachable, int cameraCount, int checkedCameras,
                           bool ownMark, bool keptCameras);
    // The root's image from the number of servers and how many show 2 and 3.
    static int RootImage(int servers, int checkedServers, int partlyCheckedServers);

    // ---- content ----
    // Replaces the copy with the live directory (hold the rule set lock). In
    // filter mode, when the copy was not fully checked, every camera and
    // every server without cameras takes its mark from the old copy, and is
    // unchecked when the old copy lacked it. In selection mode every item
    // starts checked.
    void Rebuild(const CAmsAlarmSuspensionRuleServerMap &live);
    // No items at all (not even "System").
    void Clear();
    bool HasRoot() const { return m_hasRoot; }
    const CAmsAlarmSuspensionRuleServerMap &Directory() const { return m_copy; }
    int ServerCount() const { return int(m_rows.size()); }
    bool HasUnreachableServer() const;

    // ---- items ----
    Kind KindOf(const QModelIndex &index) const;
    QModelIndex RootIndex() const;
    QModelIndex ServerIndex(int serverId) const;
    QModelIndex CameraIndex(int serverId, int channelId) const;
    // The server of a server or camera item, or null.
    CAmsAlarmSuspensionRuleServer *ServerOf(const QModelIndex &index) const;
    int ImageOf(const QModelIndex &index) const;
    int RootImage() const { return m_rootImage; }

    // ---- marks (each recomputes the images of what changed) ----
    // Every server and camera.
    void SetAll(bool checked);
    // Every camera of a reachable server.
    void SetServerCameras(int serverId, bool checked);
    // The own mark of a server (servers without cameras).
    void ToggleServerMark(int serverId);
    void ToggleCamera(int serverId, int channelId);
    // Selection mode: the server's kept cameras are given up.
    void ClearKeptCameras(int serverId);
    // Selection mode: the kept cameras of servers whose mark is cleared are
    // dropped (a save has taken them out of the rule).
    void ForgetClearedKeptCameras();

    // ---- filter ----
    // Empty, or every reachable server has all its cameras checked and
    // every unreachable server is itself checked.
    bool IsFullyChecked() const;
    // No camera is checked and no server shows 2 (the empty-selection warning).
    bool IsNothingChecked() const;
    // Some camera key of the rule passes: its server is unreachable and
    // checked, or its camera is in the copy and checked. A rule without
    // cameras, or only on unknown servers, does not pass.
    bool RulePasses(const CAlarmSuspensionRule &rule) const;
    // The same for one camera key.
    bool CameraPasses(const WkCameraKey &key) const;

    // ---- selection ----
    // Unchecks everything, then checks the rule's cameras of reachable
    // servers and keeps those of unreachable servers aside (their server's
    // kept-cameras mark set). Keys of servers the copy lacks, and channels a
    // server no longer lists, are ignored (the caller keeps them).
    void LoadSelection(const WkCameraKeySet &cameras);
    // The checked camera items, in tree order.
    WkCameraKeySet CheckedCameras() const;
    bool HasCheckedCamera() const;
    // Every kept camera, whether or not its server's mark is still set.
    const WkCameraKeySet &KeptCameras() const { return m_kept; }
    // What a rule saved from the tree holds: the checked cameras and the kept
    // cameras of servers whose mark is still set.
    WkCameraKeySet Selection() const;
    // The keys whose server the copy does not have at all.
    WkCameraKeySet MissingServerKeys(const WkCameraKeySet &cameras) const;

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct ServerRow {
        CAmsAlarmSuspensionRuleServer *server = nullptr;
        std::vector<CAmsAlarmSuspensionRuleCamera *> cameras; // channel order; none when unreachable
        std::vector<int> channels;                            // their channel ids, for a binary search
        int checked = 0;                                      // checked cameras
        int image = kChecked;
    };

    int RowOfServer(int serverId) const;
    // The rows of the copy with their marks: all checked, or, with a kept
    // copy, as it had them (what it lacks unchecked).
    void IndexRows(const CAmsAlarmSuspensionRuleServerMap *kept);
    void Recount(ServerRow &row) const;
    // Recomputes a server's image, then the root's, and reports the changes.
    void ServerChanged(int row, bool camerasChanged);
    void RecomputeRoot();

    CAmsServerTreeMode m_mode;
    CAmsAlarmSuspensionRuleServerMap m_copy;
    std::vector<ServerRow> m_rows; // id order
    std::unordered_map<int, int> m_rowOfServer;
    WkCameraKeySet m_kept;
    int m_rootImage = kChecked;
    int m_checkedServers = 0;      // servers showing 2
    int m_partlyServers = 0;       // servers showing 3
    bool m_hasRoot = false;
};

// Reports clicks on the check image of an item to the tree; the click runs
// after the mouse event, from the event loop.
class CAmsServerTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the style draws the item's check image.
    QRect CheckRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // A little air between the rows, for the check images.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void checkImageClicked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

class CAmsServerTree : public QTreeView {
    Q_OBJECT
public:
    explicit CAmsServerTree(CAmsServerTreeMode mode, QWidget *parent = nullptr);

    CAmsServerTreeModel *Model() const { return m_model; }

    // Rebuilds from the live directory (hold the rule set lock), keeping
    // the marks (filter mode) and which of the root and the servers were
    // expanded; the root is always expanded.
    void Rebuild(const CAmsAlarmSuspensionRuleServerMap &live);
    void Clear();
    // Checks every item, without the click's questions.
    void CheckAll();
    // Selection mode: the rule's cameras (see the model), every item expanded.
    void LoadSelection(const WkCameraKeySet &cameras);

    // A click on the check image of the item, with the mode's rules, their
    // questions and warnings; checksChanged follows every change.
    void ClickCheckImage(const QModelIndex &index);
    // Where the item's check image is, in viewport coordinates.
    QRect CheckImageRect(const QModelIndex &index) const;

    // Ends an open question or warning (disconnect).
    void CloseDialogs();
    bool HasOpenDialog() const { return m_openDialog != nullptr; }
    // The server whose marks the user's last change touched, kEveryServer
    // when it was the root.
    static constexpr int kEveryServer = -1;
    int LastChangedServer() const { return m_lastChangedServer; }

signals:
    // The user changed the marks.
    void checksChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // What an item is, by its keys: valid across a rebuild.
    struct ItemKey {
        CAmsServerTreeModel::Kind kind = CAmsServerTreeModel::Kind::None;
        int serverId = 0;
        int channelId = 0;
    };
    ItemKey KeyOf(const QModelIndex &index) const;
    void ClickFilter(const ItemKey &key);
    void ClickSelection(const ItemKey &key);
    // The root and a reachable server's cameras by the click rules; false
    // when nothing changed.
    bool ClickRoot();
    bool ClickServerCameras(int serverId);
    void Warn(int messageId);
    bool Confirm(const QString &text);

    CAmsServerTreeModel *m_model;
    CAmsServerTreeDelegate *m_delegate;
    QDialog *m_openDialog = nullptr;
    int m_lastChangedServer = kEveryServer;
};
