/*
 * Paints the suspension timeline in a vertically scrolled viewport and maps pointer positions back
 * to rows and intervals. Every position comes from an OrvRowLayout and an OrvTimeAxis rebuilt on
 * each call from three measured sizes, the viewport size, the scroll value and the model's range,
 * so only those sizes are stored. Model signals, resizes and font changes all end in
 * UpdateScrollBar and a repaint. paintEvent draws the visible rows under a clip that keeps them
 * below the header, then the header and the now line on top. Tooltips and double clicks use the
 * same RowAt and IntervalsAt lookups.
 */
#include "COrvTimelineView.h"

#include "COrvTimelineModel.h"
#include "OrvGuiText.h"
#include "OrvTimelineText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {

// Hour labels keep at least this many pixels apart.
constexpr int kMinMarkPixels = 34;
// Stripes of one bar, at most (more rules share the last stripe's colour).
constexpr int kMaxStripes = 4;

// Only saturation and value follow the palette, judged by Base lightness on Qt's 0..255 scale; the
// hue alone tells rules apart. Rule id 0, used for bars whose interval lists no rule, still gets a
// hue from OrvRuleHue.
QColor RuleColour(int ruleId, const QPalette &palette)
{
    // Lighter bars on a dark background, deeper ones on a light one.
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    return QColor::fromHsv(OrvRuleHue(ruleId), dark ? 140 : 170, dark ? 230 : 205);
}

} // namespace

// The horizontal bar stays off because the axis always stretches to the viewport width. Mouse
// tracking makes the viewport receive moves with no button held. Measure runs last so the sizes
// match the widget's starting font.
COrvTimelineView::COrvTimelineView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("timelineView"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    Measure();
}

// The old model's connections to this view are dropped first, so a replaced model no longer
// triggers repaints here. The scroll goes back to the top because the old offset means nothing for
// new rows. With a null model the view shows zero rows, and the QPointer also becomes null if the
// model is destroyed.
void COrvTimelineView::SetModel(COrvTimelineModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        // A single handler serves every change: the row count may differ, so the scroll range is
        // recomputed before the repaint.
        auto changed = [this] {
            UpdateScrollBar();
            viewport()->update();
        };
        connect(m_model, &QAbstractItemModel::modelReset, this, changed);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(m_model, &COrvTimelineModel::barsChanged, this, changed);
    }
    verticalScrollBar()->setValue(0);
    UpdateScrollBar();
    viewport()->update();
}

void COrvTimelineView::SetEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

// Rows get four pixels of room above and below the text, and the header holds two text lines (days
// above, hours below). The label column is 34 'x' widths but never under 180 pixels; an 8-pixel
// 'x' gives 272.
void COrvTimelineView::Measure()
{
    const QFontMetrics metrics(font());
    m_rowHeight = metrics.height() + 8;
    m_headerHeight = 2 * metrics.height() + 10;
    m_labelWidth = std::max(180, metrics.horizontalAdvance(QLatin1Char('x')) * 34);
}

OrvRowLayout COrvTimelineView::Layout() const
{
    OrvRowLayout layout;
    layout.header = m_headerHeight;
    layout.rowHeight = m_rowHeight;
    layout.rowCount = m_model ? m_model->rowCount() : 0;
    return layout;
}

// The axis runs from the label column to 6 pixels short of the right edge and is at least 1 pixel
// wide. Without a model it keeps OrvTimeAxis's default range. The span is at least 1 ms, so an
// empty or reversed model range still gives a forward axis.
OrvTimeAxis COrvTimelineView::Axis() const
{
    OrvTimeAxis axis;
    axis.left = m_labelWidth;
    axis.width = std::max(1, viewport()->width() - m_labelWidth - 6);
    if (m_model) {
        axis.from = m_model->WallFrom();
        axis.span = std::max<int64_t>(1, m_model->WallTo() - m_model->WallFrom());
    }
    return axis;
}

int COrvTimelineView::RowAt(const QPoint &point) const
{
    return Layout().RowAt(point.y(), verticalScrollBar()->value());
}

// Points in the label column or outside every row give nothing; otherwise OrvIntervalsAt does the
// hit test with its default 2-pixel slack.
std::vector<int> COrvTimelineView::IntervalsAt(const QPoint &point) const
{
    const int row = RowAt(point);
    const OrvTimeAxis axis = Axis();
    if (!m_model || row < 0 || point.x() < axis.left)
        return {};
    return OrvIntervalsAt(m_model->RowBars(row).pieces, axis, point.x());
}

// Over the label column the tooltip is the row label, a newline, then the model's ToolTipRole text
// for that row. Over the bars it is the model's text for the intervals hit, or empty so that
// viewportEvent hides any tooltip.
QString COrvTimelineView::ToolTipAt(const QPoint &point) const
{
    const int row = RowAt(point);
    if (!m_model || row < 0)
        return {};
    if (point.x() < m_labelWidth)
        return m_model->RowLabel(row) + QLatin1Char('\n') +
               m_model->data(m_model->index(row), Qt::ToolTipRole).toString();
    const std::vector<int> intervals = IntervalsAt(point);
    return intervals.empty() ? QString() : m_model->BarToolTip(row, intervals);
}

// The result can fall outside the viewport when the row is scrolled off or the wall time lies off
// the axis.
QPoint COrvTimelineView::PointOf(int row, int64_t wall) const
{
    const OrvRowLayout layout = Layout();
    const int y = layout.RowTop(row, verticalScrollBar()->value()) + m_rowHeight / 2;
    return {int(Axis().XOf(wall)), y};
}

// Scrolls by the least amount. A row hidden under the header moves down until its top meets the
// header's bottom edge; a row cut off at the bottom moves up until its bottom edge meets the
// viewport's. With a header of 40, a row top at 25 and a scroll of 100, the scroll becomes 85.
// QScrollBar clamps any value past its range.
void COrvTimelineView::ScrollToRow(int row)
{
    const OrvRowLayout layout = Layout();
    const int scroll = verticalScrollBar()->value();
    const int top = layout.RowTop(row, scroll);
    if (top < layout.header)
        verticalScrollBar()->setValue(scroll - (layout.header - top));
    else if (top + m_rowHeight > viewport()->height())
        verticalScrollBar()->setValue(scroll + top + m_rowHeight - viewport()->height());
}

// Room for 720 pixels of axis and sixteen rows.
QSize COrvTimelineView::sizeHint() const { return {m_labelWidth + 720, m_headerHeight + 16 * m_rowHeight}; }

// The scroll bar counts pixels of row content. One step is one row, and one page is the area under
// the header but never less than a row. The maximum lets the last row end at the viewport's bottom
// edge.
void COrvTimelineView::UpdateScrollBar()
{
    const OrvRowLayout layout = Layout();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(m_rowHeight);
    bar->setPageStep(std::max(m_rowHeight, viewport()->height() - m_headerHeight));
    bar->setRange(0, layout.MaxScroll(viewport()->height()));
}

void COrvTimelineView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

// Measure must run before UpdateScrollBar, because the single step and the page step read
// m_rowHeight.
void COrvTimelineView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        Measure();
        UpdateScrollBar();
        viewport()->update();
    }
}

// The scroll value is read at paint time, so scrolling needs only a repaint and no shifting of
// viewport pixels.
void COrvTimelineView::scrollContentsBy(int, int) { viewport()->update(); }

// Returning true keeps the base class from handling the tooltip itself. An empty text hides any
// tooltip still showing from another spot.
bool COrvTimelineView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Emits only when the click is on a row, then passes the event to the base class.
void COrvTimelineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int row = RowAt(event->position().toPoint());
    if (row >= 0)
        emit rowActivated(row);
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void COrvTimelineView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const OrvTimeAxis axis = Axis();
    const OrvRowLayout layout = Layout();
    const int scroll = verticalScrollBar()->value();
    const auto [first, last] = layout.VisibleRows(scroll, viewport()->height());
    // The clip stops a row that is partly scrolled up from drawing into the header band.
    painter.setClipRect(0, layout.header, viewport()->width(), viewport()->height() - layout.header);
    for (int row = first; row <= last; ++row)
        PaintRow(painter, row, layout.RowTop(row, scroll), axis);
    // The empty text is centred in the space three rows tall just under the header.
    if (layout.rowCount == 0 && !m_emptyText.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(0, layout.header, viewport()->width(), 3 * m_rowHeight), Qt::AlignCenter, m_emptyText);
    }
    // Clipping is turned off so that the header and the now line can draw over the whole viewport,
    // above the rows.
    painter.setClipping(false);
    PaintHeader(painter, axis);
    PaintNowLine(painter, axis, layout);
}

// The header is split into two halves of equal height. Day names go in the top half, and hour
// labels and the zone name go in the bottom half. The column separator runs the full viewport
// height.
void COrvTimelineView::PaintHeader(QPainter &painter, const OrvTimeAxis &axis) const
{
    const QPalette &pal = palette();
    const int lineHeight = m_headerHeight / 2;
    painter.fillRect(0, 0, viewport()->width(), m_headerHeight, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, m_headerHeight - 1, viewport()->width(), m_headerHeight - 1);
    painter.drawLine(m_labelWidth - 1, 0, m_labelWidth - 1, viewport()->height());
    if (!m_model)
        return;
    painter.setPen(pal.color(QPalette::ButtonText));
    // The zone of the times, above the labels, when it is one for every row.
    if (m_model->rowCount() > 0 && m_model->OneZone())
        painter.drawText(QRect(6, lineHeight, m_labelWidth - 12, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         Utf8ToCString(m_model->RowZone(0).name));
    const std::vector<OrvAxisMark> marks = OrvAxisMarks(axis, kMinMarkPixels);
    const QFontMetrics metrics(font());
    for (const OrvAxisMark &mark : marks) {
        const int x = int(axis.XOf(mark.wall));
        if (mark.midnight) {
            painter.setPen(pal.color(QPalette::ButtonText));
            painter.drawLine(x, 0, x, m_headerHeight);
            // The day's name, left of its first midnight, shortened when the day is narrow.
            const int dayWidth = int(axis.XOf(mark.wall + kOrvDayMs)) - x;
            // A midnight at the axis's right end starts a day that is not shown, so it gets a line
            // but no name.
            if (mark.wall < axis.from + axis.span)
                painter.drawText(QRect(x + 4, 0, std::max(0, dayWidth - 6), lineHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(OrvWallDayText(mark.wall), Qt::ElideRight, dayWidth - 6));
        } else {
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawLine(x, m_headerHeight - 5, x, m_headerHeight);
            painter.setPen(pal.color(QPalette::ButtonText));
        }
        // When the step is nonzero, every mark gets an hour label, midnights included. A label
        // that would run past the axis end is dropped rather than clipped.
        const int step = OrvHourStep(axis, kMinMarkPixels);
        if (step > 0 && mark.wall < axis.from + axis.span) {
            const QString hour = OrvWallTimeText(mark.wall);
            const int width = metrics.horizontalAdvance(hour);
            if (x + width + 2 <= axis.left + axis.width)
                painter.drawText(QRect(x + 2, lineHeight, width + 2, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                 hour);
        }
    }
}

// Odd rows are shaded. Grid lines are drawn first so that bars cover them. Midnight lines use the
// darker Mid colour, and the pen returns to Midlight afterwards.
void COrvTimelineView::PaintRow(QPainter &painter, int row, int top, const OrvTimeAxis &axis) const
{
    const QPalette &pal = palette();
    const int width = viewport()->width();
    if (row % 2)
        painter.fillRect(0, top, width, m_rowHeight, pal.color(QPalette::AlternateBase));
    // Day and hour lines across the row.
    painter.setPen(pal.color(QPalette::Midlight));
    for (const OrvAxisMark &mark : OrvAxisMarks(axis, kMinMarkPixels)) {
        const int x = int(axis.XOf(mark.wall));
        if (mark.midnight) {
            painter.setPen(pal.color(QPalette::Mid));
            painter.drawLine(x, top, x, top + m_rowHeight - 1);
            painter.setPen(pal.color(QPalette::Midlight));
        } else {
            painter.drawLine(x, top, x, top + m_rowHeight - 1);
        }
    }
    painter.setPen(pal.color(QPalette::Text));
    const QFontMetrics metrics(font());
    painter.drawText(QRect(6, top, m_labelWidth - 12, m_rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_model->RowLabel(row), Qt::ElideMiddle, m_labelWidth - 12));

    const COrvTimelineModel::Bars &bars = m_model->RowBars(row);
    const int barTop = top + 3;
    const int barHeight = m_rowHeight - 6;
    for (const OrvWallPiece &piece : bars.pieces) {
        const OrvBarExtent extent = OrvExtentOf(axis, piece);
        // Skips pieces that lie wholly off the axis.
        if (extent.first > extent.last)
            continue;
        // A piece's interval index selects that interval's list of rules.
        const std::vector<int> &rules = bars.rules[size_t(piece.interval)];
        // Each stripe gets its share of the bar height, computed with integer division. With three
        // rules on a 16-pixel bar, the stripe edges fall at 0, 5, 10 and 16. Only the first four
        // rules get a stripe, and an interval with no rule is one stripe in rule 0's colour.
        const int stripes = std::clamp(int(rules.size()), 1, kMaxStripes);
        for (int s = 0; s < stripes; ++s) {
            const int y1 = barTop + barHeight * s / stripes;
            const int y2 = barTop + barHeight * (s + 1) / stripes;
            const int ruleId = rules.empty() ? 0 : rules[size_t(s)];
            painter.fillRect(QRect(extent.first, y1, extent.last - extent.first + 1, y2 - y1), RuleColour(ruleId, pal));
        }
        painter.setPen(pal.color(QPalette::Dark));
        // QPainter's outline covers one pixel more than the rectangle's width and height, so
        // subtracting one makes it match the filled pixels.
        painter.drawRect(QRect(extent.first, barTop, extent.last - extent.first, barHeight - 1));
    }
}

// A NowUtc of 0 counts as "no current time", and no line is drawn.
void COrvTimelineView::PaintNowLine(QPainter &painter, const OrvTimeAxis &axis, const OrvRowLayout &layout) const
{
    if (!m_model || m_model->NowUtc() == 0)
        return;
    QPen pen(QColor(220, 30, 30));
    pen.setWidth(2);
    painter.setPen(pen);
    const int right = axis.left + axis.width;
    // With one zone, or with no rows, a single line runs from the hour half of the header to the
    // bottom. With no rows there is no row zone to read, so the source's local zone is used.
    if (layout.rowCount == 0 || m_model->OneZone()) {
        const OrvDisplayZone &zone = layout.rowCount ? m_model->RowZone(0) : m_model->Source().localZone;
        const int x = int(axis.XOf(zone.WallMs(m_model->NowUtc())));
        if (x >= axis.left && x <= right)
            painter.drawLine(x, m_headerHeight / 2, x, viewport()->height());
        return;
    }
    // Rows of different zones: the line is where now lies on each row's clock.
    const int scroll = verticalScrollBar()->value();
    const auto [first, last] = layout.VisibleRows(scroll, viewport()->height());
    for (int row = first; row <= last; ++row) {
        const int x = int(axis.XOf(m_model->RowZone(row).WallMs(m_model->NowUtc())));
        // Clipping is off at this point, so each row's segment starts at the header's bottom edge
        // at the earliest.
        const int top = std::max(layout.RowTop(row, scroll), layout.header);
        if (x >= axis.left && x <= right)
            painter.drawLine(x, top, x, layout.RowTop(row, scroll) + m_rowHeight - 1);
    }
}
