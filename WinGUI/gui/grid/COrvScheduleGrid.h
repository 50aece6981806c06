// The quarter-hour grid set up for weekly schedules: in week mode a row per
// weekday (Sunday first) and one for holidays, whose index is the day number
// of the schedule's ranges; in exception mode one "Exception" row whose
// ranges carry day 0. Converts between the slots and the time ranges. In
// week mode a day's row can be copied onto the working days (Monday to
// Friday), the weekend, every day of the week or any single row.
#pragma once

#include "CRspCfgCtrl.h"
#include "CWKSchedule.h"

#include <cstdint>
#include <vector>

class COrvScheduleGrid : public CRspCfgCtrl {
    Q_OBJECT
public:
    enum Mode { MODE_WEEK, MODE_EXCEPTION };

    // Row labels and header texts come from the catalogue in the display
    // language; the font is the parent's.
    explicit COrvScheduleGrid(Mode mode, QWidget *parent = nullptr);

    Mode GetMode() const { return m_mode; }

    // Sets the slots of every range (from the quarter holding its start to
    // the quarter holding its end) on a cleared grid, and starts the history
    // again with that content. Returns 0, or 1 when a range was invalid or
    // names a day the grid has no row for: that range is logged and left
    // out, the others are shown.
    int LoadSchedule(const CWKSchedule::RangeSet &ranges);
    // Replaces the set with the ranges of every row. A row whose slots are
    // as the last load left them gives back the ranges loaded into it, as
    // they were (a range need not start or end on a quarter hour); any
    // other row gives one range per run of its set slots: from the run's
    // first quarter (hh:00, :15, :30, :45) to the last minute of its last
    // quarter (hh:14 .. hh:59). Runs never cross into the next row.
    void StoreSchedule(CWKSchedule::RangeSet &ranges) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void MeasureRowLabels();
    bool RowAsLoaded(int row) const;

    Mode m_mode;
    // What the last load put into each row: its ranges and its slots.
    std::vector<std::vector<CWKTimeOfDayRange>> m_loadedRanges;
    std::vector<uint8_t> m_loadedCells;
};
