// The painted view of the suspension timeline: a column of row labels, a
// header with the days and hours, one band per row with a bar for every
// interval of suspension (one colour per rule; an interval that several
// rules suspend shows a stripe of each), and the "now" line. Rows are
// painted only when visible and their bars are worked out by the model on
// first sight, so thousands of rows scroll as fast as a few.
//
// Where things go is left to the pure functions of OrvTimelineGeometry.h;
// this class only measures the fonts, paints and answers the pointer.
#pragma once

#include "COrvTimelineModel.h"
#include "OrvTimelineGeometry.h"

#include <QAbstractScrollArea>
#include <QPointer>

class COrvTimelineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit COrvTimelineView(QWidget *parent = nullptr);

    void SetModel(COrvTimelineModel *model);
    COrvTimelineModel *Model() const { return m_model; }
    // The text painted when there is no row.
    void SetEmptyText(const QString &text);

    // The geometry of the current size and scroll, in viewport coordinates.
    OrvRowLayout Layout() const;
    OrvTimeAxis Axis() const;
    int LabelWidth() const { return m_labelWidth; }
    // The row under a viewport point, or -1.
    int RowAt(const QPoint &point) const;
    // The intervals of the row's bars under a viewport point.
    std::vector<int> IntervalsAt(const QPoint &point) const;
    // What the tooltip says at a viewport point (empty: none).
    QString ToolTipAt(const QPoint &point) const;
    // The viewport point of a row's wall time (mid-height of the row).
    QPoint PointOf(int row, int64_t wall) const;
    // Scrolls so that the row is visible.
    void ScrollToRow(int row);

    QSize sizeHint() const override;

signals:
    // A double click on a row.
    void rowActivated(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    void Measure();
    void UpdateScrollBar();
    void PaintHeader(QPainter &painter, const OrvTimeAxis &axis) const;
    void PaintRow(QPainter &painter, int row, int top, const OrvTimeAxis &axis) const;
    void PaintNowLine(QPainter &painter, const OrvTimeAxis &axis, const OrvRowLayout &layout) const;

    QPointer<COrvTimelineModel> m_model;
    QString m_emptyText;
    int m_labelWidth = 240;
    int m_rowHeight = 22;
    int m_headerHeight = 40;
};
