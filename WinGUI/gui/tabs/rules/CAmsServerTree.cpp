/*
 * Shows the Izo directory as a checkable tree with one "System" root, its servers and their
 * cameras, and turns clicks on the check images into changes of the marks. The model owns a copy
 * of the directory whose server and camera objects carry the marks. For each server row it caches
 * camera pointers, channel ids, a checked count and an image, and it keeps the root's image and
 * counts in step. The delegate catches left clicks inside the check indicator; the view runs each
 * click later from the event loop, asks or warns through modal dialogs, then emits checksChanged.
 */
#include "CAmsServerTree.h"

#include "CAlarmSuspensionRule.h"
#include "COrvMessageDlgs.h"
#include "OrvGuiText.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <memory>

namespace {

// Internal ids of the items: the root, a server (its row is the index's
// row), and a camera of the server at row (id - kCameraBase).
constexpr quintptr kRootId = 0;
constexpr quintptr kServerId = 1;
// Example: the camera at row 3 under the server at row 5 has internal id 7, and its parent is
// rebuilt from that id as row 5 with kServerId.
constexpr quintptr kCameraBase = 2;

// Unreachable servers are drawn in this grey.
const QColor kUnreachableText(128, 128, 128);

// Images other than checked and partly checked map to Unchecked, including the 0 that ImageOf
// returns for an index that is no item.
Qt::CheckState CheckStateOf(int image)
{
    switch (image) {
    case CAmsServerTreeModel::kChecked: return Qt::Checked;
    case CAmsServerTreeModel::kPartlyChecked: return Qt::PartiallyChecked;
    default: return Qt::Unchecked;
    }
}

} // namespace

// ---- the model -----------------------------------------------------------------------------------

CAmsServerTreeModel::CAmsServerTreeModel(CAmsServerTreeMode mode, QObject *parent)
    : QAbstractItemModel(parent), m_mode(mode)
{
}

// An unreachable server has no camera rows. In Filter mode its own mark decides its image; in
// Selection mode it is partly checked only while it keeps cameras from a loaded selection, and it
// is never fully checked. A reachable server without cameras shows its own mark. Otherwise the
// image follows the count: 5 of 5 cameras gives checked, 3 of 5 gives partly checked, and 0 of 5
// gives unchecked.
int CAmsServerTreeModel::ServerImage(CAmsServerTreeMode mode, bool unreachable, int cameraCount, int checkedCameras,
                                     bool ownMark, bool keptCameras)
{
    if (unreachable) {
        if (mode == CAmsServerTreeMode::Filter)
            return ownMark ? kChecked : kUnchecked;
        return keptCameras ? kPartlyChecked : kUnchecked;
    }
    if (cameraCount == 0)
        return ownMark ? kChecked : kUnchecked;
    if (checkedCameras >= cameraCount)
        return kChecked;
    return checkedCameras == 0 ? kUnchecked : kPartlyChecked;
}

// A tree with no servers counts as checked. Example: with 4 servers, 2 checked and 1 partly
// checked give partly checked, 4 checked give checked, and 0 and 0 give unchecked.
int CAmsServerTreeModel::RootImage(int servers, int checkedServers, int partlyCheckedServers)
{
    if (servers == 0 || checkedServers == servers)
        return kChecked;
    return checkedServers + partlyCheckedServers == 0 ? kUnchecked : kPartlyChecked;
}

void CAmsServerTreeModel::Rebuild(const CAmsAlarmSuspensionRuleServerMap &live)
{
    // The user's marks survive only where they say something: a fully
    // checked filter stays fully checked, whatever came in.
    std::unique_ptr<CAmsAlarmSuspensionRuleServerMap> kept;
    // The old marks are copied before m_copy is replaced, because the rows' pointers point into
    // m_copy. In Selection mode, or on the first build, no copy is taken, so every mark starts
    // set.
    if (m_mode == CAmsServerTreeMode::Filter && m_hasRoot && !IsFullyChecked())
        kept = std::make_unique<CAmsAlarmSuspensionRuleServerMap>(m_copy);

    // The reset brackets the whole change, so views never read rows that point into a copy being
    // replaced.
    beginResetModel();
    m_rows.clear();
    m_rowOfServer.clear();
    m_kept.clear();
    m_copy = live;
    // IndexRows fills the rows and their counts; RecomputeRoot must come after it, because it
    // reads the row images.
    IndexRows(kept.get());
    RecomputeRoot();
    m_hasRoot = true;
    endResetModel();
}

// Leaves the model with no root, so rowCount at top level is 0. RecomputeRoot over no rows leaves
// the root image at checked.
void CAmsServerTreeModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfServer.clear();
    m_kept.clear();
    m_copy.Clear();
    m_hasRoot = false;
    RecomputeRoot();
    endResetModel();
}

// Rows are pushed in the copy's iteration order. CameraPasses binary-searches row.channels, so it
// relies on that order giving ascending channel ids.
void CAmsServerTreeModel::IndexRows(const CAmsAlarmSuspensionRuleServerMap *kept)
{
    // One walk over the copy: the rows, the marks and the counts.
    m_rows.reserve(size_t(m_copy.GetServerCount()));
    CAmsAlarmSuspensionRuleServerMapIterator it(m_copy);
    for (CAmsAlarmSuspensionRuleServer *server = it.First(); server; server = it.Next()) {
        ServerRow row;
        row.server = server;
        // Kept cameras belong to a loaded selection, and every rebuild drops them.
        server->SetKeptCameras(false);
        const CAmsAlarmSuspensionRuleServer *old = kept ? kept->FindServer(server->GetServerId()) : nullptr;
        if (!server->IsConnectFailed()) {
            row.cameras.reserve(server->GetCameras().size());
            row.channels.reserve(server->GetCameras().size());
            for (const auto &[channel, camera] : server->GetCameras()) {
                // Without old marks every camera starts checked. With them, a camera stays checked
                // only if the same server and channel existed and were checked, so a camera or
                // server that is new since the last rebuild starts unchecked.
                bool checked = true;
                if (kept) {
                    const CAmsAlarmSuspensionRuleCamera *oldCamera = old ? old->FindCamera(channel) : nullptr;
                    checked = oldCamera && oldCamera->IsChecked();
                }
                camera->SetChecked(checked);
                row.checked += checked ? 1 : 0;
                row.cameras.push_back(camera.get());
                row.channels.push_back(channel);
            }
        }
        // A server without cameras carries its own mark.
        server->SetChecked(!kept || !row.cameras.empty() || (old && old->IsChecked()));
        row.image = ServerImage(m_mode, server->IsConnectFailed(), int(row.cameras.size()), row.checked,
                                server->IsChecked(), false);
        // The row index is taken before the push, so it is the position the row is about to take.
        m_rowOfServer.emplace(server->GetServerId(), int(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
}

bool CAmsServerTreeModel::HasUnreachableServer() const
{
    for (const ServerRow &row : m_rows)
        if (row.server->IsConnectFailed())
            return true;
    return false;
}

int CAmsServerTreeModel::RowOfServer(int serverId) const
{
    auto it = m_rowOfServer.find(serverId);
    return it == m_rowOfServer.end() ? -1 : it->second;
}

// Recounts every camera of the row. Unlike IndexRows, it passes the server's kept-cameras flag, so
// a server holding a loaded selection's keys shows as partly checked in Selection mode.
void CAmsServerTreeModel::Recount(ServerRow &row) const
{
    int checked = 0;
    for (const CAmsAlarmSuspensionRuleCamera *camera : row.cameras)
        checked += camera->IsChecked() ? 1 : 0;
    row.checked = checked;
    row.image = ServerImage(m_mode, row.server->IsConnectFailed(), int(row.cameras.size()), checked,
                            row.server->IsChecked(), row.server->GetKeptCameras());
}

// Counts from scratch over all rows. ServerChanged keeps the same counts up to date one row at a
// time.
void CAmsServerTreeModel::RecomputeRoot()
{
    m_checkedServers = 0;
    m_partlyServers = 0;
    for (const ServerRow &row : m_rows) {
        m_checkedServers += row.image == kChecked ? 1 : 0;
        m_partlyServers += row.image == kPartlyChecked ? 1 : 0;
    }
    m_rootImage = RootImage(int(m_rows.size()), m_checkedServers, m_partlyServers);
}

void CAmsServerTreeModel::ServerChanged(int row, bool camerasChanged)
{
    ServerRow &server = m_rows[size_t(row)];
    const int before = server.image;
    Recount(server);
    // The bool differences adjust the counts by the row's change alone. Example: a row going from
    // checked to partly checked subtracts 1 from m_checkedServers and adds 1 to m_partlyServers.
    m_checkedServers += (server.image == kChecked) - (before == kChecked);
    m_partlyServers += (server.image == kPartlyChecked) - (before == kPartlyChecked);
    const int rootBefore = m_rootImage;
    m_rootImage = RootImage(int(m_rows.size()), m_checkedServers, m_partlyServers);

    const QModelIndex serverIndex = createIndex(row, 0, kServerId);
    const QList<int> roles = {Qt::CheckStateRole, ImageRole};
    emit dataChanged(serverIndex, serverIndex, roles);
    // The cameras of one server share one internal id, so rows 0 to n-1 under it form a single
    // dataChanged range.
    if (camerasChanged && !server.cameras.empty())
        emit dataChanged(createIndex(0, 0, kCameraBase + quintptr(row)),
                         createIndex(int(server.cameras.size()) - 1, 0, kCameraBase + quintptr(row)), roles);
    // The root is signalled only when its image actually changed.
    if (rootBefore != m_rootImage)
        emit dataChanged(RootIndex(), RootIndex(), roles);
}

// ---- items -------------------------------------------------------------------------------------------

CAmsServerTreeModel::Kind CAmsServerTreeModel::KindOf(const QModelIndex &index) const
{
    // An index kept from before a rebuild may point past the rows: it is no item.
    if (!index.isValid() || index.model() != this || index.column() != 0)
        return Kind::None;
    // For camera indexes the internal id minus kCameraBase is the server's row. The bounds checks
    // turn any stale index into Kind::None, so the later m_rows lookups stay in range.
    const size_t row = size_t(index.row());
    switch (index.internalId()) {
    case kRootId: return m_hasRoot && row == 0 ? Kind::Root : Kind::None;
    case kServerId: return row < m_rows.size() ? Kind::Server : Kind::None;
    default: {
        const size_t server = size_t(index.internalId() - kCameraBase);
        return server < m_rows.size() && row < m_rows[server].cameras.size() ? Kind::Camera : Kind::None;
    }
    }
}

QModelIndex CAmsServerTreeModel::RootIndex() const { return m_hasRoot ? createIndex(0, 0, kRootId) : QModelIndex(); }

QModelIndex CAmsServerTreeModel::ServerIndex(int serverId) const
{
    const int row = RowOfServer(serverId);
    return row < 0 ? QModelIndex() : createIndex(row, 0, kServerId);
}

// Linear scan over the server's cameras. A missing server or channel gives an invalid index, which
// callers use to detect items lost in a rebuild.
QModelIndex CAmsServerTreeModel::CameraIndex(int serverId, int channelId) const
{
    const int row = RowOfServer(serverId);
    if (row < 0)
        return {};
    const std::vector<CAmsAlarmSuspensionRuleCamera *> &cameras = m_rows[size_t(row)].cameras;
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i]->GetChannelId() == channelId)
            return createIndex(int(i), 0, kCameraBase + quintptr(row));
    return {};
}

// A camera's server is found through its internal id. The root and non-items give nullptr, which
// data and KeyOf rely on.
CAmsAlarmSuspensionRuleServer *CAmsServerTreeModel::ServerOf(const QModelIndex &index) const
{
    switch (KindOf(index)) {
    case Kind::Server: return m_rows[size_t(index.row())].server;
    case Kind::Camera: return m_rows[size_t(index.internalId() - kCameraBase)].server;
    default: return nullptr;
    }
}

int CAmsServerTreeModel::ImageOf(const QModelIndex &index) const
{
    switch (KindOf(index)) {
    case Kind::Root: return m_rootImage;
    case Kind::Server: return m_rows[size_t(index.row())].image;
    case Kind::Camera: {
        const ServerRow &row = m_rows[size_t(index.internalId() - kCameraBase)];
        return row.cameras[size_t(index.row())]->IsChecked() ? kChecked : kUnchecked;
    }
    default: return 0;
    }
}

// ---- marks ---------------------------------------------------------------------------------------------

void CAmsServerTreeModel::SetAll(bool checked)
{
    // Server and camera marks are set alike, so unreachable and camera-less servers follow too.
    // Kept cameras are left untouched.
    for (size_t row = 0; row < m_rows.size(); ++row) {
        m_rows[row].server->SetChecked(checked);
        for (CAmsAlarmSuspensionRuleCamera *camera : m_rows[row].cameras)
            camera->SetChecked(checked);
        ServerChanged(int(row), true);
    }
    // After the per-row updates, the root is counted again and signalled once more, even if
    // ServerChanged already signalled it.
    RecomputeRoot();
    if (m_hasRoot)
        emit dataChanged(RootIndex(), RootIndex(), {Qt::CheckStateRole, ImageRole});
}

// Only the cameras change; the server's own mark is left as it was.
void CAmsServerTreeModel::SetServerCameras(int serverId, bool checked)
{
    const int row = RowOfServer(serverId);
    if (row < 0)
        return;
    for (CAmsAlarmSuspensionRuleCamera *camera : m_rows[size_t(row)].cameras)
        camera->SetChecked(checked);
    ServerChanged(row, true);
}

// The server's own mark counts only for unreachable or camera-less servers, so only the server row
// and possibly the root need signalling.
void CAmsServerTreeModel::ToggleServerMark(int serverId)
{
    const int row = RowOfServer(serverId);
    if (row < 0)
        return;
    CAmsAlarmSuspensionRuleServer *server = m_rows[size_t(row)].server;
    server->SetChecked(!server->IsChecked());
    ServerChanged(row, false);
}

void CAmsServerTreeModel::ToggleCamera(int serverId, int channelId)
{
    const QModelIndex index = CameraIndex(serverId, channelId);
    if (!index.isValid())
        return;
    const int row = int(index.internalId() - kCameraBase);
    CAmsAlarmSuspensionRuleCamera *camera = m_rows[size_t(row)].cameras[size_t(index.row())];
    camera->SetChecked(!camera->IsChecked());
    // The camera row is signalled here; ServerChanged then updates the server and the root without
    // signalling every camera again.
    emit dataChanged(index, index, {Qt::CheckStateRole, ImageRole});
    ServerChanged(row, false);
}

// Clears only the flag. The keys stay in m_kept until ForgetClearedKeptCameras, and Selection
// skips them in the meantime.
void CAmsServerTreeModel::ClearKeptCameras(int serverId)
{
    const int row = RowOfServer(serverId);
    if (row < 0)
        return;
    m_rows[size_t(row)].server->SetKeptCameras(false);
    ServerChanged(row, false);
}

// ---- filter --------------------------------------------------------------------------------------------

bool CAmsServerTreeModel::IsFullyChecked() const
{
    // An unreachable server needs its own mark, and a reachable one needs every camera checked.
    // For a reachable server with no cameras, 0 < 0 is false, so it does not count against being
    // fully checked.
    for (const ServerRow &row : m_rows) {
        if (row.server->IsConnectFailed() ? !row.server->IsChecked() : row.checked < int(row.cameras.size()))
            return false;
    }
    return true;
}

bool CAmsServerTreeModel::IsNothingChecked() const
{
    // A row counts as checked when any camera is checked or its image is fully checked; the image
    // covers servers whose own mark decides it.
    for (const ServerRow &row : m_rows)
        if (row.checked > 0 || row.image == kChecked)
            return false;
    return true;
}

bool CAmsServerTreeModel::RulePasses(const CAlarmSuspensionRule &rule) const
{
    // A rule without cameras never passes.
    for (const WkCameraKey &key : rule.GetCameras())
        if (CameraPasses(key))
            return true;
    return false;
}

bool CAmsServerTreeModel::CameraPasses(const WkCameraKey &key) const
{
    // Called for every camera of every rule at each click: the rows' own
    // channel lists are searched, not the directory copy's maps.
    const int index = RowOfServer(key.serverId);
    if (index < 0)
        return false;
    const ServerRow &row = m_rows[size_t(index)];
    if (row.server->IsConnectFailed())
        return row.server->IsChecked();
    if (row.checked == 0)
        return false;
    // Example: channels {1, 4, 7} and key 4 find index 1. If 3 of 3 cameras are checked, the key
    // passes without reading the camera; key 5 lands on 7, is not equal, and fails.
    const auto at = std::lower_bound(row.channels.begin(), row.channels.end(), key.channelId);
    return at != row.channels.end() && *at == key.channelId &&
           (row.checked == int(row.cameras.size()) || row.cameras[size_t(at - row.channels.begin())]->IsChecked());
}

// ---- selection -----------------------------------------------------------------------------------------

void CAmsServerTreeModel::LoadSelection(const WkCameraKeySet &cameras)
{
    // Every mark and kept flag is cleared first, so the result reflects only the given keys.
    // Servers' own marks stay cleared.
    m_kept.clear();
    for (ServerRow &row : m_rows) {
        row.server->SetChecked(false);
        row.server->SetKeptCameras(false);
        for (CAmsAlarmSuspensionRuleCamera *camera : row.cameras)
            camera->SetChecked(false);
    }
    for (const WkCameraKey &key : cameras) {
        const int row = RowOfServer(key.serverId);
        if (row < 0)
            continue;
        CAmsAlarmSuspensionRuleServer *server = m_rows[size_t(row)].server;
        // Keys on an unreachable server have no camera to mark, so they are held in m_kept and the
        // server shows as partly checked. Keys whose server or channel is missing are dropped.
        if (server->IsConnectFailed()) {
            m_kept.insert(key);
            server->SetKeptCameras(true);
        } else if (CAmsAlarmSuspensionRuleCamera *camera = server->FindCamera(key.channelId)) {
            camera->SetChecked(true);
        }
    }
    // Every row, with its cameras, is signalled, because any of them may have changed.
    for (size_t row = 0; row < m_rows.size(); ++row)
        ServerChanged(int(row), true);
    RecomputeRoot();
    if (m_hasRoot)
        emit dataChanged(RootIndex(), RootIndex(), {Qt::CheckStateRole, ImageRole});
}

// Only camera rows are read, so unreachable servers contribute nothing here; their keys come
// through Selection.
WkCameraKeySet CAmsServerTreeModel::CheckedCameras() const
{
    WkCameraKeySet keys;
    for (const ServerRow &row : m_rows)
        for (const CAmsAlarmSuspensionRuleCamera *camera : row.cameras)
            if (camera->IsChecked())
                keys.insert(WkCameraKey{row.server->GetServerId(), camera->GetChannelId()});
    return keys;
}

void CAmsServerTreeModel::ForgetClearedKeptCameras()
{
    // Drops the keys whose server has gone or whose flag ClearKeptCameras has cleared.
    std::erase_if(m_kept, [this](const WkCameraKey &key) {
        const int row = RowOfServer(key.serverId);
        return row < 0 || !m_rows[size_t(row)].server->GetKeptCameras();
    });
}

bool CAmsServerTreeModel::HasCheckedCamera() const
{
    for (const ServerRow &row : m_rows)
        if (row.checked > 0)
            return true;
    return false;
}

WkCameraKeySet CAmsServerTreeModel::Selection() const
{
    // The checked cameras plus the kept keys of unreachable servers that still hold them; a key
    // found in both is stored once in the set.
    WkCameraKeySet keys = CheckedCameras();
    for (const WkCameraKey &key : m_kept) {
        const int row = RowOfServer(key.serverId);
        if (row >= 0 && m_rows[size_t(row)].server->GetKeptCameras())
            keys.insert(key);
    }
    return keys;
}

// The keys whose server is not in the tree at all, which LoadSelection silently skips.
WkCameraKeySet CAmsServerTreeModel::MissingServerKeys(const WkCameraKeySet &cameras) const
{
    WkCameraKeySet missing;
    for (const WkCameraKey &key : cameras)
        if (RowOfServer(key.serverId) < 0)
            missing.insert(key);
    return missing;
}

// ---- QAbstractItemModel --------------------------------------------------------------------------

QModelIndex CAmsServerTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return {};
    // The top level has exactly one row, the root, and only while m_hasRoot is set.
    if (!parent.isValid())
        return row == 0 && m_hasRoot ? createIndex(0, 0, kRootId) : QModelIndex();
    if (parent.column() != 0)
        return {};
    switch (KindOf(parent)) {
    case Kind::Root:
        // The root's children are the server rows; cameras have no children, so any other parent
        // gives no index.
        return row < int(m_rows.size()) ? createIndex(row, 0, kServerId) : QModelIndex();
    case Kind::Server:
        return row < int(m_rows[size_t(parent.row())].cameras.size())
                   ? createIndex(row, 0, kCameraBase + quintptr(parent.row()))
                   : QModelIndex();
    default:
        return {};
    }
}

QModelIndex CAmsServerTreeModel::parent(const QModelIndex &child) const
{
    switch (KindOf(child)) {
    case Kind::Server: return RootIndex();
    // A camera's parent is its server, rebuilt from the internal id; the root has no parent.
    case Kind::Camera: return createIndex(int(child.internalId() - kCameraBase), 0, kServerId);
    default: return {};
    }
}

int CAmsServerTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children; the model has a single column.
    if (!parent.isValid())
        return m_hasRoot ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    switch (KindOf(parent)) {
    case Kind::Root: return int(m_rows.size());
    case Kind::Server: return int(m_rows[size_t(parent.row())].cameras.size());
    default: return 0;
    }
}

int CAmsServerTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant CAmsServerTreeModel::data(const QModelIndex &index, int role) const
{
    const Kind kind = KindOf(index);
    if (kind == Kind::None)
        return {};
    const CAmsAlarmSuspensionRuleServer *server = ServerOf(index);
    switch (role) {
    case Qt::DisplayRole:
        switch (kind) {
        case Kind::Root: return OrvMessage(WK_MSG_SYSTEM);
        case Kind::Server: return Utf8ToCString(server->DisplayText());
        default:
            return Utf8ToCString(
                m_rows[size_t(index.internalId() - kCameraBase)].cameras[size_t(index.row())]->DisplayText());
        }
    case Qt::CheckStateRole:
        // The check state is derived from the image, so the view's indicator and the model's marks
        // cannot disagree.
        return int(CheckStateOf(ImageOf(index)));
    case Qt::ForegroundRole:
        if (kind == Kind::Server && server->IsConnectFailed())
            return kUnreachableText;
        return {};
    case ImageRole:
        return ImageOf(index);
    case KindRole:
        return int(kind);
    case ServerIdRole:
        // The root has no server, so it answers an invalid QVariant.
        return server ? QVariant(server->GetServerId()) : QVariant();
    case ChannelIdRole:
        if (kind != Kind::Camera)
            return {};
        return m_rows[size_t(index.internalId() - kCameraBase)].cameras[size_t(index.row())]->GetChannelId();
    default:
        return {};
    }
}

Qt::ItemFlags CAmsServerTreeModel::flags(const QModelIndex &index) const
{
    // Not user-checkable: the delegate takes the clicks on the check image.
    return KindOf(index) == Kind::None ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- the delegate ----------------------------------------------------------------------------------

QRect CAmsServerTreeDelegate::CheckRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Builds the same style option as painting does. Because data answers CheckStateRole for every
    // item, the style draws an indicator, and this is the rect where it lies.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
}

QSize CAmsServerTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Each row is 4 pixels taller than the style's default.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
}

bool CAmsServerTreeDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons, and clicks outside the indicator, go on to the view for selection and
        // expansion.
        if (mouse->button() != Qt::LeftButton || !CheckRect(option, index).contains(mouse->position().toPoint()))
            return false;
        // Only the release emits, so a press and a release make one click; a double click on the
        // image is swallowed so it neither expands nor toggles twice.
        if (event->type() == QEvent::MouseButtonRelease)
            emit checkImageClicked(index);
        // A press or a double click on the image does nothing else.
        return true;
    }
    default:
        return false;
    }
}

// ---- the view ------------------------------------------------------------------------------------

CAmsServerTree::CAmsServerTree(CAmsServerTreeMode mode, QWidget *parent)
    : QTreeView(parent), m_model(new CAmsServerTreeModel(mode, this)), m_delegate(new CAmsServerTreeDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The click runs from the event loop, after the mouse event: its
    // questions are modal, and the tree may be rebuilt while they are open.
    connect(m_delegate, &CAmsServerTreeDelegate::checkImageClicked, this, [this](const QModelIndex &index) {
        // The key holds ids, not the index, because a rebuild before the queued call runs would
        // invalidate a stored index.
        const ItemKey key = KeyOf(index);
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                if (m_model->Mode() == CAmsServerTreeMode::Filter)
                    ClickFilter(key);
                else
                    ClickSelection(key);
            },
            Qt::QueuedConnection);
    });
}

void CAmsServerTree::Rebuild(const CAmsAlarmSuspensionRuleServerMap &live)
{
    // The expanded servers are remembered by id before the model reset, which collapses every
    // item. After the reset they are expanded again by id, and a server that has gone gives an
    // invalid index.
    std::set<int> expanded;
    for (int row = 0; row < m_model->ServerCount(); ++row) {
        const QModelIndex server = m_model->index(row, 0, m_model->RootIndex());
        if (isExpanded(server))
            expanded.insert(server.data(CAmsServerTreeModel::ServerIdRole).toInt());
    }
    m_model->Rebuild(live);
    expand(m_model->RootIndex());
    for (int serverId : expanded)
        expand(m_model->ServerIndex(serverId));
}

void CAmsServerTree::Clear() { m_model->Clear(); }

void CAmsServerTree::CheckAll() { m_model->SetAll(true); }

// Everything is expanded, so every loaded camera is visible.
void CAmsServerTree::LoadSelection(const WkCameraKeySet &cameras)
{
    m_model->LoadSelection(cameras);
    expandAll();
}

// The root's key keeps the default serverId, and only cameras get a channel.
CAmsServerTree::ItemKey CAmsServerTree::KeyOf(const QModelIndex &index) const
{
    ItemKey key;
    key.kind = m_model->KindOf(index);
    if (const CAmsAlarmSuspensionRuleServer *server = m_model->ServerOf(index))
        key.serverId = server->GetServerId();
    if (key.kind == CAmsServerTreeModel::Kind::Camera)
        key.channelId = index.data(CAmsServerTreeModel::ChannelIdRole).toInt();
    return key;
}

// Runs the click at once, not queued. The space bar uses it.
void CAmsServerTree::ClickCheckImage(const QModelIndex &index)
{
    if (m_model->Mode() == CAmsServerTreeMode::Filter)
        ClickFilter(KeyOf(index));
    else
        ClickSelection(KeyOf(index));
}

// Builds the option the view paints with, so the rect matches the indicator on screen.
QRect CAmsServerTree::CheckImageRect(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return m_delegate->CheckRect(option, index);
}

bool CAmsServerTree::ClickRoot()
{
    // An empty tree only warns; nothing changes.
    if (m_model->ServerCount() == 0) {
        Warn(WK_MSG_NO_IZO_SERVERS);
        return false;
    }
    // Selection mode refuses to select the whole system while any server is unreachable.
    if (m_model->Mode() == CAmsServerTreeMode::Selection && m_model->HasUnreachableServer()) {
        Warn(WK_MSG_SERVERS_UNREACHABLE_SYSTEM);
        return false;
    }
    // Unchecked becomes all checked and checked becomes all unchecked. Partly checked asks first
    // and then checks all; if the tree was cleared while the question was open, nothing is
    // changed.
    bool check = m_model->RootImage() == CAmsServerTreeModel::kUnchecked;
    if (m_model->RootImage() == CAmsServerTreeModel::kPartlyChecked) {
        if (!Confirm(OrvMessage(WK_MSG_CONFIRM_SELECT_SYSTEM)) || !m_model->HasRoot())
            return false;
        check = true;
    }
    m_model->SetAll(check);
    expand(m_model->RootIndex());
    return true;
}

bool CAmsServerTree::ClickServerCameras(int serverId)
{
    const QModelIndex server = m_model->ServerIndex(serverId);
    // The image decides, as at the root: unchecked checks all cameras, checked unchecks them all,
    // and partly checked asks before checking all.
    const int image = m_model->ImageOf(server);
    bool check = image == CAmsServerTreeModel::kUnchecked;
    if (image == CAmsServerTreeModel::kPartlyChecked) {
        const std::string name = m_model->ServerOf(server)->DisplayText();
        if (!Confirm(OrvMessage(WK_MSG_CONFIRM_SELECT_SERVER_CAMERAS, {wk_arg_string("serverName", name.c_str())})))
            return false;
        check = true;
    }
    // The tree may have been rebuilt while the question was open: the
    // server is looked up again by its id.
    if (!m_model->ServerIndex(serverId).isValid())
        return false;
    m_model->SetServerCameras(serverId, check);
    expand(m_model->ServerIndex(serverId));
    return true;
}

void CAmsServerTree::ClickFilter(const ItemKey &key)
{
    using Kind = CAmsServerTreeModel::Kind;
    switch (key.kind) {
    case Kind::Root:
        if (!ClickRoot())
            return;
        break;
    case Kind::Server: {
        const CAmsAlarmSuspensionRuleServer *server = m_model->ServerOf(m_model->ServerIndex(key.serverId));
        if (!server)
            return;
        // Unreachable or camera-less servers have only their own mark to toggle.
        if (server->IsConnectFailed() || server->GetCameras().empty())
            m_model->ToggleServerMark(key.serverId);
        else if (!ClickServerCameras(key.serverId))
            return;
        break;
    }
    case Kind::Camera:
        if (!m_model->CameraIndex(key.serverId, key.channelId).isValid())
            return;
        m_model->ToggleCamera(key.serverId, key.channelId);
        break;
    default:
        return;
    }
    // The changed server, or kEveryServer for the root, is recorded before checksChanged so
    // handlers can read it.
    m_lastChangedServer = key.kind == Kind::Root ? kEveryServer : key.serverId;
    emit checksChanged();
    // The warning comes after the signal, and only when the tree has servers and none of them is
    // checked.
    if (m_model->ServerCount() > 0 && m_model->IsNothingChecked())
        Warn(WK_MSG_ALL_RULES_HIDDEN);
}

void CAmsServerTree::ClickSelection(const ItemKey &key)
{
    using Kind = CAmsServerTreeModel::Kind;
    switch (key.kind) {
    case Kind::Root:
        if (!ClickRoot())
            return;
        break;
    case Kind::Server: {
        const QModelIndex index = m_model->ServerIndex(key.serverId);
        const CAmsAlarmSuspensionRuleServer *server = m_model->ServerOf(index);
        if (!server)
            return;
        // On an unreachable server only a partly checked one, which holds kept cameras, can be
        // clicked. The click drops those cameras; otherwise the user is warned.
        if (server->IsConnectFailed()) {
            if (m_model->ImageOf(index) != CAmsServerTreeModel::kPartlyChecked) {
                Warn(WK_MSG_SERVER_UNREACHABLE);
                return;
            }
            m_model->ClearKeptCameras(key.serverId);
        } else if (server->GetCameras().empty()) {
            Warn(WK_MSG_SERVER_HAS_NO_CAMERAS);
            return;
        } else if (!ClickServerCameras(key.serverId)) {
            return;
        }
        break;
    }
    case Kind::Camera:
        if (!m_model->CameraIndex(key.serverId, key.channelId).isValid())
            return;
        m_model->ToggleCamera(key.serverId, key.channelId);
        break;
    default:
        return;
    }
    // Unlike ClickFilter, Selection records no changed server and never warns about an empty
    // selection.
    emit checksChanged();
}

// m_openDialog tracks the shown dialog so that CloseDialogs can reject it.
void CAmsServerTree::Warn(int messageId) { OrvShowWarning(this, messageId, &m_openDialog); }

bool CAmsServerTree::Confirm(const QString &text) { return OrvConfirm(this, text, &m_openDialog) == ORV_IDYES; }

void CAmsServerTree::CloseDialogs()
{
    // Rejecting the open question makes Confirm answer no, so the pending click changes nothing.
    if (m_openDialog)
        m_openDialog->reject();
}

void CAmsServerTree::keyPressEvent(QKeyEvent *event)
{
    // The space bar clicks the check image of the current item.
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        // Space runs the same click as the mouse, but at once rather than queued.
        ClickCheckImage(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
