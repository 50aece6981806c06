// The rows of the suspension timeline: one per camera of the scope, or one
// per enabled rule that names a camera of the scope, each with the bars of
// the days shown on the wall clock of the row's zone.
//
// The model works on a snapshot (CSuspensionTimeline) and on names and
// zones copied from the rule set when the snapshot was taken, so it never
// touches the rule set itself: a reload of the rule set cannot pull anything
// from under it. Bars are worked out when a row is first shown and kept
// until the window, the zone choice or the kind of rows changes, so that a
// scope of tens of thousands of cameras costs only the rows scrolled to.
//
// A rule row shows when the rule suspends: in the camera's zone, for its
// first camera of the scope (a camera-zone rule keeps the same hours on
// every camera's own clock); in the AMS's zone or local time, for any of its
// cameras of the scope. GUI thread only.
#pragma once

#include "CSuspensionTimeline.h"
#include "OrvTimelineGeometry.h"
#include "OrvTimelineZone.h"

#include <QAbstractListModel>
#include <QDate>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAmsAlarmSuspensionRules;
class CWkClock;

// What a timeline is opened for.
struct OrvTimelineScope {
    enum class Kind { Cameras, Server, System };
    Kind kind = Kind::System;
    std::vector<WkCameraKey> cameras; // Kind::Cameras
    int serverId = 0;                 // Kind::Server

    static OrvTimelineScope OfCameras(std::vector<WkCameraKey> cameras);
    static OrvTimelineScope OfServer(int serverId);
    static OrvTimelineScope OfSystem();
};

// What the timeline shows, read from the rule set in one go.
struct OrvTimelineSource {
    std::shared_ptr<const CSuspensionTimeline> timeline;
    std::vector<WkCameraKey> cameras; // of the scope, in key order
    std::map<int, std::string> serverNames;
    std::map<WkCameraKey, std::string> cameraNames;
    std::map<int, std::string> ruleNames;
    // The rule's own start and end, for rules of a time span (Hours and
    // TimeRange), as wall-clock readings of the rule's zone (milliseconds
    // since 1970): the bars show only what falls in the window.
    std::map<int, std::pair<int64_t, int64_t>> ruleSpans;
    OrvDisplayZone amsZone;
    std::map<int, OrvDisplayZone> serverZones; // the servers of the scope whose zone the AMS reported
    OrvDisplayZone localZone;
    bool zoneNotes = false; // some zone could not be used as reported

    // Takes the snapshot and copies the names and zones; the rule set's lock
    // is held for the copy only. Throws CWK_StatusMsg when the set cannot be locked.
    static OrvTimelineSource Read(CAmsAlarmSuspensionRules &set, const OrvTimelineScope &scope,
                                  const CWkClock &clock);
};

class COrvTimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Rows { Cameras, Rules };
    enum class Zone { Camera, Ams, Local };

    // The bars of one row.
    struct Bars {
        std::vector<std::pair<int64_t, int64_t>> utc; // intervals [begin, end), UTC milliseconds
        std::vector<std::vector<int>> rules;            // the rules of each interval, ascending
        std::vector<OrvWallPiece> pieces;              // on the row's wall clock, inside the window
    };

    explicit COrvTimelineModel(QObject *parent = nullptr);
    ~COrvTimelineModel() override;

    void SetSource(OrvTimelineSource source);
    const OrvTimelineSource &Source() const { return m_source; }
    void SetRows(Rows rows);
    Rows RowsKind() const { return m_rows; }
    void SetZone(Zone zone);
    Zone ZoneChoice() const { return m_zone; }
    // The days shown: from the first date's midnight, on each row's own wall clock.
    void SetWindow(const QDate &first, int days);
    QDate FirstDay() const { return m_first; }
    int Days() const { return m_days; }
    int64_t WallFrom() const;
    int64_t WallTo() const;
    // The instant of the "now" line (UTC milliseconds).
    void SetNow(int64_t utcMs);
    int64_t NowUtc() const { return m_now; }

    // The row's label, camera (camera rows), rule (rule rows) and zone.
    QString RowLabel(int row) const;
    std::optional<WkCameraKey> RowCamera(int row) const;
    int RowRule(int row) const;
    const OrvDisplayZone &RowZone(int row) const;
    // The row's zone is the same for every row (the AMS's zone, local time,
    // or cameras that share one).
    bool OneZone() const;
    // The row's bars, worked out on first use.
    const Bars &RowBars(int row) const;
    // The text shown for these intervals of the row.
    QString BarToolTip(int row, const std::vector<int> &intervals) const;
    // "name: from ... to ..." of a rule of a time span; empty for other rules.
    QString RuleSpanText(int ruleId) const;
    // A rule's name, "#id" when it is not known.
    QString RuleName(int ruleId) const;
    // Rows whose bars have been worked out (the cost of what was shown).
    int ComputedRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // The bars changed (window, zone or now): the view repaints.
    void barsChanged();

private:
    struct RuleRow {
        int ruleId = 0;
        std::vector<WkCameraKey> cameras; // of the scope, one per server
    };

    void BuildRuleRows();
    void DropBars();
    const OrvDisplayZone &CameraZone(const WkCameraKey &camera) const;
    Bars ComputeBars(int row) const;

    OrvTimelineSource m_source;
    Rows m_rows = Rows::Cameras;
    Zone m_zone = Zone::Camera;
    QDate m_first;
    int m_days = 7;
    int64_t m_now = 0;
    std::vector<RuleRow> m_ruleRows;
    bool m_ruleRowsBuilt = false;
    OrvDisplayZone m_unknownZone;
    // The query window of the snapshot, wide enough for every zone.
    mutable std::unique_ptr<CSuspensionTimeline::CWindow> m_window;
    mutable std::vector<std::unique_ptr<Bars>> m_bars;
};
