/*
 * Takes a snapshot of the rule set into an OrvTimelineSource and serves it as a Qt list model
 * whose rows are cameras or rules. Read copies, under one lock, the snapshot, the scope's cameras,
 * the names, the rule spans and the reported zones, then resolves the zones after the lock is
 * released. The model keeps one query window over the snapshot and a per-row bar cache that fills
 * on demand. SetSource and SetRows reset the model and that cache, SetZone and SetWindow only drop
 * the bars, and RowBars fills a row on first use. Bar times stay in UTC and are cut into
 * wall-clock pieces of each row's zone.
 */
#include "COrvTimelineModel.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CWK_StatusMsg.h"
#include "CWkClock.h"
#include "OrvGuiText.h"
#include "OrvTimelineText.h"
#include "wk_log.h"
#include "wk_status.h"

#include <algorithm>

namespace {

// A zone is never more than this far from UTC (the database's own limit,
// plus an hour): the query window reaches this far beyond the wall window.
constexpr int64_t kZoneReachMs = (CWkTimeZoneRules::kMaxOffsetSeconds + 3600) * int64_t(1000);

// Subtracts the tick count of 1970 and divides by ticks per millisecond; the integer division
// truncates toward zero, so ticks before 1970 round toward it.
int64_t MsOfTicks(uint64_t ticks)
{
    return (static_cast<int64_t>(ticks) - static_cast<int64_t>(WK_TICKS_1970)) / static_cast<int64_t>(WK_TICKS_PER_MS);
}

// Sorted [begin, end) spans joined where they meet or overlap.
std::vector<std::pair<int64_t, int64_t>> Union(std::vector<std::pair<int64_t, int64_t>> spans)
{
    // After sorting by begin, a span that starts at or before the current end extends it: [0,10),
    // [10,20), [30,40) becomes [0,20), [30,40). An empty list stays empty.
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto &span : spans) {
        if (!out.empty() && span.first <= out.back().second)
            out.back().second = std::max(out.back().second, span.second);
        else
            out.push_back(span);
    }
    return out;
}

} // namespace

// ---- scope and source ------------------------------------------------------------------------

OrvTimelineScope OrvTimelineScope::OfCameras(std::vector<WkCameraKey> cameras)
{
    OrvTimelineScope scope;
    scope.kind = Kind::Cameras;
    // Sorted and de-duplicated so that the scope can be searched with std::binary_search in
    // BuildRuleRows and BarToolTip.
    std::sort(cameras.begin(), cameras.end());
    cameras.erase(std::unique(cameras.begin(), cameras.end()), cameras.end());
    scope.cameras = std::move(cameras);
    return scope;
}

OrvTimelineScope OrvTimelineScope::OfServer(int serverId)
{
    OrvTimelineScope scope;
    scope.kind = Kind::Server;
    scope.serverId = serverId;
    return scope;
}

OrvTimelineScope OrvTimelineScope::OfSystem()
{
    // A default scope is of kind System.
    return {};
}

OrvTimelineSource OrvTimelineSource::Read(CAmsAlarmSuspensionRules &set, const OrvTimelineScope &scope,
                                          const CWkClock &clock)
{
    OrvTimelineSource source;
    wk_time_zone amsZone{};
    std::map<int, wk_time_zone> reported;
    {
        // One lock for the snapshot and the names, so that they show the same set.
        CWkMutexLock lock(set.GetLock());
        // The exception reaches the caller; the dialog's Refresh catches it and keeps its old
        // source.
        if (lock.status() != WK_OK)
            throw CWK_StatusMsg(WK_BAD_PARAMETER, "OrvTimelineSource: unable to lock the rule set");
        source.timeline = std::make_shared<CSuspensionTimeline>(set, clock);
        switch (scope.kind) {
        case OrvTimelineScope::Kind::Cameras: {
            // Passed again through OfCameras so that a scope built some other way still yields
            // sorted, unique cameras.
            OrvTimelineScope sorted = OrvTimelineScope::OfCameras(scope.cameras);
            source.cameras = std::move(sorted.cameras);
            break;
        }
        case OrvTimelineScope::Kind::Server: source.cameras = source.timeline->ServerCameras(scope.serverId); break;
        case OrvTimelineScope::Kind::System: source.cameras = source.timeline->SystemCameras(); break;
        }
        std::vector<CAlarmSuspensionRule *> rules;
        set.CollectRules(rules);
        for (const CAlarmSuspensionRule *rule : rules) {
            source.ruleNames[rule->GetId()] = rule->GetName();
            const int type = rule->GetTimeType();
            // Only Hours and TimeRange rules get a span, so RuleSpanText returns empty text for
            // every other rule.
            if (type == WK_RULE_TIME_TYPE_HOURS || type == WK_RULE_TIME_TYPE_TIME_RANGE)
                source.ruleSpans[rule->GetId()] = {OrvMsOfTime(rule->GetTimeRange().GetStart()),
                                                   OrvMsOfTime(rule->GetTimeRange().GetEnd())};
        }
        CAmsAlarmSuspensionRuleServerMapIterator servers(set.GetServerMap());
        for (CAmsAlarmSuspensionRuleServer *server = servers.First(); server; server = servers.Next()) {
            source.serverNames[server->GetServerId()] = server->GetName();
            for (const auto &[channel, camera] : server->GetCameras())
                source.cameraNames[{server->GetServerId(), channel}] = camera->GetName();
        }
        amsZone = set.GetAmsTimeZone();
        // Consecutive cameras of the same server ask for its zone once; INT32_MIN stands for no
        // server seen yet.
        int last = INT32_MIN;
        for (const WkCameraKey &camera : source.cameras) {
            if (camera.serverId == last)
                continue;
            last = camera.serverId;
            // A server without a reported zone gets no entry and is later drawn on m_unknownZone.
            if (std::optional<wk_time_zone> zone = set.GetServerTimeZone(camera.serverId))
                reported[camera.serverId] = *zone;
        }
    }
    // The zone database is read outside the lock.
    source.amsZone = OrvReportedZone(amsZone);
    for (const auto &[serverId, zone] : reported) {
        OrvDisplayZone display = OrvReportedZone(zone);
        // A zone that cannot be resolved is left out, so CameraZone falls back to the unknown zone
        // for that server.
        if (!display.unknown)
            source.serverZones[serverId] = std::move(display);
    }
    source.localZone = OrvLocalZone();
    source.zoneNotes = !source.timeline->ZoneNotes().empty();
    for (const std::string &note : source.timeline->ZoneNotes())
        wk_log_message(WK_LOG_WARNING, "Timeline: %s", note.c_str());
    return source;
}

// ---- the model ---------------------------------------------------------------------------------

COrvTimelineModel::COrvTimelineModel(QObject *parent) : QAbstractListModel(parent)
{
    // GMT marked as unknown and carrying its display name, for rows whose server has no usable
    // zone.
    m_unknownZone = OrvGmtZone();
    m_unknownZone.unknown = true;
    m_unknownZone.name = CStringToUtf8(OrvMessage(WK_MSG_TL_ZONE_UNKNOWN));
    // A placeholder date until the dialog calls SetWindow.
    m_first = QDate(1970, 1, 1);
}

COrvTimelineModel::~COrvTimelineModel() = default;

void COrvTimelineModel::SetSource(OrvTimelineSource source)
{
    beginResetModel();
    m_source = std::move(source);
    m_ruleRows.clear();
    // Rule rows are rebuilt now only when they are shown; otherwise SetRows builds them on the
    // first switch to rules.
    m_ruleRowsBuilt = false;
    // The old window belongs to the old snapshot and is rebuilt by the next ComputeBars.
    m_window.reset();
    m_bars.clear();
    if (m_rows == Rows::Rules)
        BuildRuleRows();
    // One empty slot per row, keeping m_bars the same size as rowCount; RowBars fills the slots.
    m_bars.resize(size_t(rowCount()));
    endResetModel();
    emit barsChanged();
}

void COrvTimelineModel::SetRows(Rows rows)
{
    // Same kind: no reset, so the cached bars survive.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    if (m_rows == Rows::Rules && !m_ruleRowsBuilt)
        BuildRuleRows();
    // The query window is kept, since it depends only on the snapshot and the dates.
    m_bars.clear();
    m_bars.resize(size_t(rowCount()));
    endResetModel();
    emit barsChanged();
}

void COrvTimelineModel::SetZone(Zone zone)
{
    if (zone == m_zone)
        return;
    m_zone = zone;
    DropBars();
}

void COrvTimelineModel::SetWindow(const QDate &first, int days)
{
    // Returns early only once a window exists; before the first bars are computed, the same dates
    // still pass through and drop nothing.
    if (first == m_first && days == m_days && m_window)
        return;
    m_first = first;
    // Kept between 1 and kMaxWindowDays minus 3, e.g. 0 becomes 1.
    m_days = std::clamp(days, 1, CSuspensionTimeline::kMaxWindowDays - 3);
    m_window.reset();
    DropBars();
}

void COrvTimelineModel::SetNow(int64_t utcMs)
{
    m_now = utcMs;
    emit barsChanged();
}

int64_t COrvTimelineModel::WallFrom() const
{
    return OrvWallOfDate(m_first);
}

int64_t COrvTimelineModel::WallTo() const
{
    // The end of the wall window, e.g. 7 days after the first date's midnight.
    return WallFrom() + m_days * kOrvDayMs;
}

void COrvTimelineModel::DropBars()
{
    // The slots are kept, so their count still matches rowCount; only the row tooltips are
    // announced as changed, since they show the row's zone.
    for (auto &bars : m_bars)
        bars.reset();
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::ToolTipRole});
    emit barsChanged();
}

void COrvTimelineModel::BuildRuleRows()
{
    m_ruleRows.clear();
    m_ruleRowsBuilt = true;
    if (!m_source.timeline)
        return;
    const std::vector<WkCameraKey> &scope = m_source.cameras;
    for (int ruleId : m_source.timeline->EnabledRuleIds()) {
        RuleRow row;
        row.ruleId = ruleId;
        for (const WkCameraKey &camera : m_source.timeline->RuleCameras(ruleId)) {
            // The scope is in sorted order, so it can be searched this way.
            if (!std::binary_search(scope.begin(), scope.end(), camera))
                continue;
            // Cameras of one server keep the same times: one stands for them all.
            if (row.cameras.empty() || row.cameras.back().serverId != camera.serverId)
                row.cameras.push_back(camera);
        }
        // A rule with no camera in the scope gets no row, and every kept row has at least one
        // camera.
        if (!row.cameras.empty())
            m_ruleRows.push_back(std::move(row));
    }
}

int COrvTimelineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // A flat list: only the invisible root has children.
    return int(m_rows == Rows::Cameras ? m_source.cameras.size() : m_ruleRows.size());
}

QVariant COrvTimelineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: return RowLabel(index.row());
    case Qt::ToolTipRole:
        return OrvMessage(WK_MSG_TL_ROW_ZONE, {wk_arg_string("zone", RowZone(index.row()).name.c_str())});
    default: return {};
    }
}

std::optional<WkCameraKey> COrvTimelineModel::RowCamera(int row) const
{
    // A rule row or an out-of-range row gives nullopt, just as RowRule gives 0 for a camera row.
    if (m_rows != Rows::Cameras || row < 0 || row >= rowCount())
        return std::nullopt;
    return m_source.cameras[size_t(row)];
}

int COrvTimelineModel::RowRule(int row) const
{
    if (m_rows != Rows::Rules || row < 0 || row >= rowCount())
        return 0;
    return m_ruleRows[size_t(row)].ruleId;
}

QString COrvTimelineModel::RuleName(int ruleId) const
{
    auto it = m_source.ruleNames.find(ruleId);
    // An id with no name is shown as "#" and the id, e.g. "#12".
    return it != m_source.ruleNames.end() ? Utf8ToCString(it->second) : QStringLiteral("#%1").arg(ruleId);
}

QString COrvTimelineModel::RowLabel(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (m_rows == Rows::Rules)
        return RuleName(m_ruleRows[size_t(row)].ruleId);
    const WkCameraKey &camera = m_source.cameras[size_t(row)];
    auto server = m_source.serverNames.find(camera.serverId);
    const std::string serverText =
        server != m_source.serverNames.end()
            ? server->second
            : CStringToUtf8(OrvMessage(WK_MSG_TL_SERVER_NUMBER, {wk_arg_int("server", camera.serverId)}));
    auto name = m_source.cameraNames.find(camera);
    const std::string cameraText =
        name != m_source.cameraNames.end()
            ? name->second
            : CStringToUtf8(OrvMessage(WK_MSG_TL_CAMERA_NUMBER, {wk_arg_int("channel", camera.channelId)}));
    // Camera rows are labelled with the server and the camera, each falling back to its number.
    return OrvMessage(WK_MSG_TL_CAMERA_ROW,
                      {wk_arg_string("server", serverText.c_str()), wk_arg_string("camera", cameraText.c_str())});
}

const OrvDisplayZone &COrvTimelineModel::CameraZone(const WkCameraKey &camera) const
{
    auto it = m_source.serverZones.find(camera.serverId);
    // A server with no usable zone falls back to the unknown zone.
    return it != m_source.serverZones.end() ? it->second : m_unknownZone;
}

const OrvDisplayZone &COrvTimelineModel::RowZone(int row) const
{
    if (m_zone == Zone::Ams)
        return m_source.amsZone;
    if (m_zone == Zone::Local)
        return m_source.localZone;
    if (m_rows == Rows::Cameras && row >= 0 && row < rowCount())
        return CameraZone(m_source.cameras[size_t(row)]);
    // A rule row takes the zone of its first camera; BuildRuleRows keeps only rows with a camera,
    // so front() has an element.
    if (m_rows == Rows::Rules && row >= 0 && row < rowCount())
        return CameraZone(m_ruleRows[size_t(row)].cameras.front());
    return m_unknownZone;
}

bool COrvTimelineModel::OneZone() const
{
    // With the AMS or local zone chosen, or no rows, every row shares one zone.
    if (m_zone != Zone::Camera || rowCount() == 0)
        return true;
    // Zones are compared by name.
    const std::string &first = RowZone(0).name;
    for (int row = 1; row < rowCount(); ++row)
        if (RowZone(row).name != first)
            return false;
    return true;
}

int COrvTimelineModel::ComputedRows() const
{
    return int(std::count_if(m_bars.begin(), m_bars.end(), [](const auto &bars) { return bars != nullptr; }));
}

const COrvTimelineModel::Bars &COrvTimelineModel::RowBars(int row) const
{
    // Out-of-range rows share this empty result.
    static const Bars kNone;
    if (row < 0 || row >= rowCount() || size_t(row) >= m_bars.size())
        return kNone;
    // Filled from a const method through the mutable cache and kept until the next drop or reset.
    if (!m_bars[size_t(row)])
        m_bars[size_t(row)] = std::make_unique<Bars>(ComputeBars(row));
    return *m_bars[size_t(row)];
}

COrvTimelineModel::Bars COrvTimelineModel::ComputeBars(int row) const
{
    Bars bars;
    if (!m_source.timeline)
        return bars;
    if (!m_window) {
        // Wide enough for every row's zone; the pieces are clipped to the wall window.
        const wk_time from = OrvTimeOfMs(WallFrom() - kZoneReachMs);
        const wk_time to = OrvTimeOfMs(WallTo() + kZoneReachMs);
        try {
            m_window = std::make_unique<CSuspensionTimeline::CWindow>(*m_source.timeline, from, to);
        } catch (const CWK_StatusMsg &e) {
            wk_log_message(WK_LOG_ERROR, "Timeline: no window from %s for %d days: %s",
                           m_first.toString(Qt::ISODate).toUtf8().constData(), m_days, e.GetMessage().c_str());
            return bars;
        }
    }
    if (m_rows == Rows::Cameras) {
        for (const WkSuspensionInterval &i : m_window->Camera(m_source.cameras[size_t(row)])) {
            // Camera rows keep each interval with the rules that suspend it.
            bars.utc.emplace_back(MsOfTicks(i.begin.ticks), MsOfTicks(i.end.ticks));
            bars.rules.push_back(i.ruleIds);
        }
    } else {
        const RuleRow &rule = m_ruleRows[size_t(row)];
        std::vector<std::pair<int64_t, int64_t>> spans;
        // Under the camera zone, the first camera stands for the rule's same hours on every
        // camera's own clock; under the AMS or local zone, the spans of all the row's cameras, one
        // per server, are merged.
        const size_t cameras = m_zone == Zone::Camera ? 1 : rule.cameras.size();
        for (size_t c = 0; c < cameras; ++c)
            for (const auto &[begin, end] : m_window->RuleSpans(rule.ruleId, rule.cameras[c]))
                spans.emplace_back(MsOfTicks(begin), MsOfTicks(end));
        bars.utc = Union(std::move(spans));
        // Every merged interval of a rule row lists only that rule.
        bars.rules.assign(bars.utc.size(), std::vector<int>{rule.ruleId});
    }
    // Cut into pieces on the row's wall clock, clipped to WallFrom and WallTo.
    bars.pieces = OrvWallPieces(bars.utc, RowZone(row), WallFrom(), WallTo());
    return bars;
}

QString COrvTimelineModel::BarToolTip(int row, const std::vector<int> &intervals) const
{
    const Bars &bars = RowBars(row);
    const OrvDisplayZone &zone = RowZone(row);
    QStringList lines;
    lines << RowLabel(row);
    // Counts all the rule's cameras in the scope, not only the one per server kept in the row.
    int ruleCameras = 0;
    if (m_rows == Rows::Rules && m_source.timeline) {
        const std::vector<WkCameraKey> all = m_source.timeline->RuleCameras(RowRule(row));
        const std::vector<WkCameraKey> &scope = m_source.cameras;
        ruleCameras = int(std::count_if(all.begin(), all.end(), [&](const WkCameraKey &camera) {
            return std::binary_search(scope.begin(), scope.end(), camera);
        }));
    }
    // A rule of a time span is given with its own start and end: an
    // interval ends at the window's edge, or where the row's zone cuts it.
    if (m_rows == Rows::Rules)
        if (const QString span = RuleSpanText(RowRule(row)); !span.isEmpty())
            lines << span;
    for (int i : intervals) {
        // Indices outside the row's intervals are skipped.
        if (i < 0 || size_t(i) >= bars.utc.size())
            continue;
        const auto &[begin, end] = bars.utc[size_t(i)];
        // The end is read at its last millisecond inside the interval, then one is added back, so
        // an end that falls on a zone change is shown on the clock in force during the interval.
        const std::string interval = CStringToUtf8(OrvWallSpanText(zone.WallMs(begin), zone.WallMs(end - 1) + 1));
        lines << OrvMessage(WK_MSG_TL_INTERVAL, {wk_arg_string("span", interval.c_str())});
        if (m_rows == Rows::Cameras) {
            QStringList names;
            for (int id : bars.rules[size_t(i)])
                names << RuleName(id);
            const std::string text = CStringToUtf8(names.join(QStringLiteral(", ")));
            lines << OrvMessage(WK_MSG_TL_SUSPENDED_BY, {wk_arg_string("rules", text.c_str())});
            for (int id : bars.rules[size_t(i)])
                if (const QString span = RuleSpanText(id); !span.isEmpty())
                    lines << span;
        } else {
            lines << OrvMessage(WK_MSG_TL_CAMERAS_COUNT, {wk_arg_int("count", ruleCameras)});
        }
    }
    // The tooltip always ends with the zone its times are read in.
    lines << OrvMessage(WK_MSG_TL_ROW_ZONE, {wk_arg_string("zone", zone.name.c_str())});
    return lines.join(QLatin1Char('\n'));
}

QString COrvTimelineModel::RuleSpanText(int ruleId) const
{
    auto it = m_source.ruleSpans.find(ruleId);
    // No span for this rule: empty text, which callers skip.
    if (it == m_source.ruleSpans.end())
        return {};
    const std::string name = CStringToUtf8(RuleName(ruleId));
    // The spans are already wall-clock readings of the rule's zone, so no zone is applied here.
    const std::string start = CStringToUtf8(OrvWallDayTimeText(it->second.first));
    const std::string end = CStringToUtf8(OrvWallDayTimeText(it->second.second));
    return OrvMessage(WK_MSG_TL_RULE_TIMES, {wk_arg_string("rule", name.c_str()), wk_arg_string("start", start.c_str()),
                                             wk_arg_string("end", end.c_str())});
}
