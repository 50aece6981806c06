#include "COrvScheduleGrid.h"

#include "OrvGuiText.h"
#include "wk_log.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace {

const int kWeekRows[] = {WK_MSG_SUNDAY,   WK_MSG_MONDAY, WK_MSG_TUESDAY,  WK_MSG_WEDNESDAY,
                         WK_MSG_THURSDAY, WK_MSG_FRIDAY, WK_MSG_SATURDAY, WK_MSG_HOLIDAY};

} // namespace

COrvScheduleGrid::COrvScheduleGrid(Mode mode, QWidget *parent)
    : CRspCfgCtrl(mode == MODE_WEEK ? 8 : 1, parent), m_mode(mode)
{
    QStringList labels;
    if (mode == MODE_WEEK)
        for (int id : kWeekRows)
            labels << OrvMessage(id);
    else
        labels << OrvMessage(WK_MSG_EXCEPTION);
    SetRowLabels(labels);
    // A day's row copies onto the working days, the weekend, the whole week
    // (the holiday row is copied onto only when chosen by itself).
    if (mode == MODE_WEEK)
        SetRowGroups({{WK_MSG_GRID_WORKING_DAYS, {1, 2, 3, 4, 5}},
                      {WK_MSG_GRID_WEEKEND, {6, 0}},
                      {WK_MSG_GRID_EVERY_DAY, {0, 1, 2, 3, 4, 5, 6}}});
    SetHeaderTexts(OrvMessage(WK_MSG_DAY), OrvMessage(WK_MSG_TIME), OrvMessage(WK_MSG_AM), OrvMessage(WK_MSG_PM));
    MeasureRowLabels();
}

void COrvScheduleGrid::MeasureRowLabels()
{
    // The label column is as wide as "Wednesday" plus 10 pixels, or wider
    // when a language has a longer day name or a large font makes the
    // indent of the labels (one "a") eat the margin.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &label : RowLabels())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    SetRowLabelWidth(std::max(metrics.horizontalAdvance(OrvMessage(WK_MSG_WEDNESDAY)) + 10,
                              widest + metrics.horizontalAdvance(QLatin1Char('a')) + 4));
}

void COrvScheduleGrid::changeEvent(QEvent *event)
{
    CRspCfgCtrl::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        MeasureRowLabels();
}

int COrvScheduleGrid::LoadSchedule(const CWKSchedule::RangeSet &ranges)
{
    std::vector<uint8_t> content(size_t(RowCount() * SLOTS_PER_ROW), 0);
    std::vector<std::vector<CWKTimeOfDayRange>> loaded(static_cast<size_t>(RowCount()));
    int status = 0;
    for (const CWKTimeOfDayRange &range : ranges) {
        const int day = range.GetDayOfWeek();
        if (range.Validate() != 0 || day >= RowCount()) {
            wk_log_message(WK_LOG_ERROR, "COrvScheduleGrid::LoadSchedule range left out: %s",
                           range.ToString().c_str());
            status = 1;
            continue;
        }
        const int first = range.GetStartHour() * SLOTS_PER_COLUMN + range.GetStartMinute() / 15;
        const int last = range.GetEndHour() * SLOTS_PER_COLUMN + range.GetEndMinute() / 15;
        std::fill(content.begin() + day * SLOTS_PER_ROW + first, content.begin() + day * SLOTS_PER_ROW + last + 1,
                  uint8_t(1));
        loaded[size_t(day)].push_back(range);
    }
    LoadCells(content);
    m_loadedRanges = std::move(loaded);
    m_loadedCells = std::move(content);
    return status;
}

bool COrvScheduleGrid::RowAsLoaded(int row) const
{
    if (m_loadedCells.size() != size_t(RowCount() * SLOTS_PER_ROW))
        return false;
    for (int slot = 0; slot < SLOTS_PER_ROW; ++slot)
        if (IsSlotSet(row, slot) != bool(m_loadedCells[size_t(row * SLOTS_PER_ROW + slot)]))
            return false;
    return true;
}

void COrvScheduleGrid::StoreSchedule(CWKSchedule::RangeSet &ranges) const
{
    ranges.clear();
    for (int row = 0; row < RowCount(); ++row) {
        // The grid shows only quarter hours: a row the user left as it was
        // loaded keeps the minutes the AMS sent, so that no range is
        // widened or merged by an edit of another row or of the name.
        if (RowAsLoaded(row)) {
            ranges.insert(m_loadedRanges[size_t(row)].begin(), m_loadedRanges[size_t(row)].end());
            continue;
        }
        int slot = 0;
        while (slot < SLOTS_PER_ROW) {
            if (!IsSlotSet(row, slot)) {
                ++slot;
                continue;
            }
            const int first = slot;
            while (slot < SLOTS_PER_ROW && IsSlotSet(row, slot))
                ++slot;
            const int last = slot - 1;
            ranges.insert(CWKTimeOfDayRange(row, first / 4, (first % 4) * 15, last / 4, (last % 4) * 15 + 14));
        }
    }
}
