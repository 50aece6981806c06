/*
 * Keeps a period of consecutive days on top of the month calendar. An event filter on the
 * calendar's inner view records whether Shift was held, and each date the calendar then reports
 * either restarts the period on that day or stretches it from the anchor. SelectRange clamps the
 * period to the calendar's limits and to the longest period, and moves the calendar's own selected
 * date to the end without reacting to that move itself. It then repaints the days between and
 * emits RangeChanged only when the anchor or the end moved.
 */
#include "COrvRangeCalendar.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCharFormat>

#include <algorithm>

COrvRangeCalendar::COrvRangeCalendar(QWidget *parent) : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("calendar"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    // Both ends start on the calendar's current date, so the first period is that single day.
    m_anchor = m_end = selectedDate();
    // The modifiers of a click or key are seen before the calendar moves
    // its selection on them.
    if (auto *view = findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"))) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    // A click on a new day reaches DateChosen twice, through both signals; the second call finds
    // the same range and emits nothing.
    connect(this, &QCalendarWidget::selectionChanged, this, [this] { DateChosen(selectedDate()); });
    connect(this, &QCalendarWidget::clicked, this, &COrvRangeCalendar::DateChosen);
    Highlight();
}

void COrvRangeCalendar::SetMaxSelCount(int days)
{
    // Zero or negative counts become 1, and the current period is applied again so it shrinks at
    // once to the new limit.
    m_maxDays = std::max(days, 1);
    SelectRange(m_anchor, m_end);
}

bool COrvRangeCalendar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_extend = static_cast<QMouseEvent *>(event)->modifiers() & Qt::ShiftModifier;
        break;
    case QEvent::KeyPress: m_extend = static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier; break;
    default: break;
    }
    // The filter only records Shift and never consumes the event, so the calendar still moves its
    // selection as usual.
    return QCalendarWidget::eventFilter(watched, event);
}

void COrvRangeCalendar::DateChosen(QDate date)
{
    // m_selecting is set while SelectRange moves the selected date itself, so that move is not
    // taken as a new choice.
    if (m_selecting || !date.isValid())
        return;
    // Without a valid anchor, Shift falls back to a single day.
    if (m_extend && m_anchor.isValid())
        SelectRange(m_anchor, date);
    else
        SelectRange(date, date);
}

void COrvRangeCalendar::SelectRange(QDate anchor, QDate end)
{
    if (!anchor.isValid() || !end.isValid())
        return;
    anchor = std::clamp(anchor, minimumDate(), maximumDate());
    end = std::clamp(end, minimumDate(), maximumDate());
    // With m_maxDays 60, anchor 1 March and end 15 May give a span of 75, so the end becomes the
    // anchor plus 59, which is 29 April; backwards, the end stops 59 days before the anchor.
    const qint64 span = anchor.daysTo(end);
    if (span >= m_maxDays)
        end = anchor.addDays(m_maxDays - 1);
    else if (-span >= m_maxDays)
        end = anchor.addDays(-(m_maxDays - 1));
    // Computed before the members are overwritten; RangeChanged is emitted only when this is true.
    const bool changed = anchor != m_anchor || end != m_end;
    m_anchor = anchor;
    m_end = end;
    if (selectedDate() != end) {
        m_selecting = true;
        setSelectedDate(end);
        m_selecting = false;
    }
    Highlight();
    if (changed)
        emit RangeChanged(FirstSelected(), LastSelected());
}

void COrvRangeCalendar::Highlight()
{
    // The previous period's formats are reset first, so days that left the period lose their
    // shade.
    for (const QDate &date : std::as_const(m_highlighted))
        setDateTextFormat(date, QTextCharFormat());
    m_highlighted.clear();
    if (m_anchor == m_end)
        return; // the calendar's own selection shows a single day
    // The days between in a light shade of the selection colour.
    const QColor base = palette().color(QPalette::Base);
    const QColor mark = palette().color(QPalette::Highlight);
    // Each channel takes three parts of the base colour and two of the highlight colour; a base of
    // 255 with a highlight of 0 gives 153.
    const QColor shade((base.red() * 3 + mark.red() * 2) / 5, (base.green() * 3 + mark.green() * 2) / 5,
                       (base.blue() * 3 + mark.blue() * 2) / 5);
    QTextCharFormat format;
    format.setBackground(shade);
    format.setForeground(palette().color(QPalette::Text));
    for (QDate date = FirstSelected(); date <= LastSelected(); date = date.addDays(1)) {
        setDateTextFormat(date, format);
        m_highlighted.push_back(date);
    }
}
