/*
 * Computes the pixel layout of the grid from the client rectangle, the text height and the
 * row-label width, and maps points back to cells and quarter-hour slots. ComputeRspCfgGeometry
 * divides the header's width among the columns and the height below the header among the rows,
 * then gives each column span the cell area's height and each row span its width. Cell, Slot,
 * CellAt, SlotAt and BlockCorners all read these spans, so they need a geometry that
 * ComputeRspCfgGeometry has filled.
 */
#include "RspCfgGeometry.h"

#include <algorithm>

namespace {

// Spans of the given sizes laid one after the other from start.
std::vector<int> SpanSizes(int total, int count, int largest)
{
    std::vector<int> sizes(size_t(count), 0);
    if (count <= 0 || total <= 0)
        return sizes;
    // The remainder goes one pixel at a time to the first spans: total 10 over 4 gives 3, 3, 2, 2.
    // When the share exceeds a positive cap, every span gets the cap and the leftover space stays
    // unused.
    int each = total / count;
    int extra = total % count;
    if (largest > 0 && each > largest) {
        each = largest;
        extra = 0;
    }
    for (int i = 0; i < count; ++i)
        sizes[size_t(i)] = each + (i < extra ? 1 : 0);
    return sizes;
}

} // namespace

RspCfgGeometry ComputeRspCfgGeometry(const QRect &client, int textHeight, int rowLabelWidth, int rowCount)
{
    RspCfgGeometry g;
    // At least one row, so rows.front() and rows.back() exist when the cell area is built.
    rowCount = std::max(rowCount, 1);
    g.headerHeight = int(2.8 * textHeight);
    g.maxRowHeight = int(1.3 * textHeight);

    const int left = client.left();
    const int top = client.top();
    g.corner = QRect(QPoint(left + 1, top + 1), QPoint(left + rowLabelWidth - 1, top + g.headerHeight - 2));
    g.columnHeader = QRect(QPoint(g.corner.right() + 3, g.corner.top()), QPoint(client.right() - 2, g.corner.bottom()));

    int x = g.columnHeader.left();
    // No cap, so the columns always fill the header width; their heights are set after the rows
    // are known.
    for (int width : SpanSizes(g.columnHeader.width(), RspCfgGeometry::COLUMNS, 0)) {
        g.columns.emplace_back(x, 0, width, 0);
        x += width;
    }

    // Below the header: the rows start three pixels under the corner box.
    const int rowsTop = g.corner.bottom() + 4;
    int y = rowsTop;
    // The rows fill the space down to the client's bottom edge, but none is taller than
    // maxRowHeight.
    for (int height : SpanSizes(client.bottom() + 1 - rowsTop, rowCount, g.maxRowHeight)) {
        g.rows.emplace_back(0, y, 0, height);
        y += height;
    }

    g.cellArea = QRect(QPoint(g.columns.front().left(), g.rows.front().top()),
                       QPoint(g.columns.back().right(), g.rows.back().bottom()));
    // Column spans take the height of the cell area, row spans its width.
    for (QRect &column : g.columns)
        column = QRect(column.left(), g.cellArea.top(), column.width(), g.cellArea.height());
    for (QRect &row : g.rows)
        row = QRect(g.cellArea.left(), row.top(), g.cellArea.width(), row.height());
    return g;
}

QRect RspCfgGeometry::Cell(int row, int column) const
{
    const QRect &c = columns[size_t(column)];
    const QRect &r = rows[size_t(row)];
    // An eighth of the row height is left above and below, plus one pixel: a row 16 high gives an
    // inset of 2 and a cell 11 high.
    const int inset = r.height() / 8;
    return QRect(c.left(), r.top() + inset, c.width(), std::max(r.height() - 2 * inset - 1, 0));
}

QRect RspCfgGeometry::Slot(int row, int column, int quarter) const
{
    const QRect cell = Cell(row, column);
    // Split like SpanSizes: a cell 22 wide gives quarters 6, 6, 5, 5, and quarter 2 starts 12
    // pixels in.
    const int each = cell.width() / SLOTS_PER_COLUMN;
    const int extra = cell.width() % SLOTS_PER_COLUMN;
    const int left = cell.left() + quarter * each + std::min(quarter, extra);
    return QRect(left, cell.top(), each + (quarter < extra ? 1 : 0), cell.height());
}

bool RspCfgGeometry::CellAt(QPoint point, int *row, int *column) const
{
    if (!cellArea.contains(point))
        return false;
    auto isIn = [](int v, int first, int last) { return v >= first && v <= last; };
    auto c = std::find_if(columns.begin(), columns.end(),
                          [&](const QRect &span) { return isIn(point.x(), span.left(), span.right()); });
    auto r = std::find_if(rows.begin(), rows.end(),
                          [&](const QRect &span) { return isIn(point.y(), span.top(), span.bottom()); });
    if (c == columns.end() || r == rows.end())
        return false;
    *column = int(c - columns.begin());
    *row = int(r - rows.begin());
    return true;
}

bool RspCfgGeometry::SlotAt(QPoint point, int *row, int *slot) const
{
    int r = 0;
    int column = 0;
    if (!CellAt(point, &r, &column))
        return false;
    int quarter = 0;
    // A point right of quarter 2's right edge ends in quarter 3, so the last quarter takes the
    // rest of the cell.
    while (quarter < SLOTS_PER_COLUMN - 1 && point.x() > Slot(r, column, quarter).right())
        ++quarter;
    *row = r;
    *slot = column * SLOTS_PER_COLUMN + quarter;
    return true;
}

// Accepts the two corners in either order; both points lie inside the result.
QRect RspCfgGeometry::Band(QPoint from, QPoint to)
{
    return QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                 QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
}

bool RspCfgGeometry::BlockCorners(QPoint from, QPoint to, int *firstRow, int *firstColumn, int *lastRow,
                                  int *lastColumn) const
{
    // Only the part of the dragged band inside the cell area counts; no overlap means no block.
    const QRect band = Band(from, to).intersected(cellArea);
    if (band.isEmpty())
        return false;
    // If a corner hits no cell, the points one pixel inward horizontally, vertically and
    // diagonally are tried in turn; both corners must resolve for a block.
    auto find = [this](QPoint p, int dx, int *r, int *c) {
        const QPoint tries[] = {p, p + QPoint(dx, 0), p + QPoint(0, dx), p + QPoint(dx, dx)};
        return std::any_of(std::begin(tries), std::end(tries), [&](QPoint t) { return CellAt(t, r, c); });
    };
    return find(band.topLeft(), 1, firstRow, firstColumn) && find(band.bottomRight(), -1, lastRow, lastColumn);
}
