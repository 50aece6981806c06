// Layout and hit-testing of the quarter-hour grid, as pure functions of the
// client rectangle, the font's text height and the row count, so that they
// can be checked without painting.
#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

struct RspCfgGeometry {
    enum { COLUMNS = 24, SLOTS_PER_COLUMN = 4 };

    int headerHeight = 0;
    int maxRowHeight = 0;
    QRect corner;       // the "Day" / "Time" box
    QRect columnHeader; // the "AM" / "PM" half above the hour labels
    QRect cellArea;     // every cell, grid lines included
    // Each column and row span ends with the pixel of its grid line; the
    // next span starts right after it, so together they tile the cell area.
    std::vector<QRect> columns;
    std::vector<QRect> rows;

    int RowCount() const { return int(rows.size()); }

    // The cell drawn at (row, column): the column span widened over its grid
    // line, narrowed by an eighth of the row height at top and bottom.
    QRect Cell(int row, int column) const;
    // The four quarter-hour slots of a cell, left to right; the first
    // (width % 4) are one pixel wider.
    QRect Slot(int row, int column, int quarter) const;
    // Row and column whose spans hold the point, or false when it lies
    // outside the cell area.
    bool CellAt(QPoint point, int *row, int *column) const;
    // Row and slot (hour * 4 + quarter) under the point: the cell as
    // CellAt finds it, then the quarter whose share of the cell's width
    // holds the point's x. False outside the cell area.
    bool SlotAt(QPoint point, int *row, int *slot) const;
    // The rectangle a drag from one point to another covers, both points
    // included, whichever way the drag went (QRect::normalized() would move
    // the edges of a reversed rectangle one pixel inwards).
    static QRect Band(QPoint from, QPoint to);
    // The cells under the corners of the band from one point to another
    // (clipped to the cell area first). A corner that falls on no cell is
    // tried one pixel further inside, across and down, then diagonally.
    // False when either corner finds no cell.
    bool BlockCorners(QPoint from, QPoint to, int *firstRow, int *firstColumn, int *lastRow, int *lastColumn) const;
};

// Header height 2.8 h, largest row height 1.3 h (integer parts); the width
// of the header divided among 24 columns and the height below it among the
// rows, the first (remainder) of each one pixel larger. Rows never grow
// past the largest row height.
RspCfgGeometry ComputeRspCfgGeometry(const QRect &client, int textHeight, int rowLabelWidth, int rowCount);
