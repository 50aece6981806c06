// The quarter-hour schedule grid: layout and hit-testing, mouse gestures and
// the ranges they leave in a schedule, the menus, undo and redo, loading a
// schedule and storing it back.
#include "COrvScheduleGrid.h"
#include "gui_test_support.h"
#include "wk_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using Ranges = CWKSchedule::RangeSet;

inline void PrintTo(const CWKTimeOfDayRange &r, std::ostream *os) { *os << r.ToString(); }

namespace {

// A range from hh:mm to hh:mm of a day.
CWKTimeOfDayRange R(int day, int sh, int sm, int eh, int em) { return CWKTimeOfDayRange(day, sh, sm, eh, em); }

// Sets equal in every field (the set's own key ignores the end).
void ExpectRanges(const Ranges &actual, const std::vector<CWKTimeOfDayRange> &expected)
{
    EXPECT_EQ(std::vector<CWKTimeOfDayRange>(actual.begin(), actual.end()), expected);
}
void ExpectRangeSet(const Ranges &actual, const Ranges &expected)
{
    ExpectRanges(actual, std::vector<CWKTimeOfDayRange>(expected.begin(), expected.end()));
}

// ------------------------------------------------------------ layout

TEST(ScheduleGridGeometry, ColumnsAndRowsTileTheAreaWithTheRemainderOnTheFirst)
{
    struct Case {
        QRect client;
        int textHeight;
        int rows;
    } cases[] = {
        {QRect(0, 0, 700, 200), 16, 8}, // rows squeezed: spread the remainder
        {QRect(0, 0, 700, 900), 16, 8}, // tall: every row at the largest height
        {QRect(0, 0, 523, 60), 13, 1},  // one row, header width not a multiple of 24
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.client.height());
        RspCfgGeometry g = ComputeRspCfgGeometry(c.client, c.textHeight, 90, c.rows);
        EXPECT_EQ(g.headerHeight, int(2.8 * c.textHeight));
        ASSERT_EQ(g.columns.size(), 24u);
        ASSERT_EQ(g.RowCount(), c.rows);
        // Columns: contiguous, exactly the header's width, wider ones first.
        const int width = g.columnHeader.width();
        EXPECT_EQ(g.columns.front().left(), g.columnHeader.left());
        EXPECT_EQ(g.columns.back().right(), g.columnHeader.right());
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(g.columns[size_t(i)].width(), width / 24 + (i < width % 24 ? 1 : 0));
            if (i > 0) {
                EXPECT_EQ(g.columns[size_t(i)].left(), g.columns[size_t(i) - 1].right() + 1);
            }
        }
        // Rows: three pixels below the corner box, never above the largest height.
        EXPECT_EQ(g.rows.front().top(), g.corner.bottom() + 4);
        const int available = c.client.bottom() + 1 - g.rows.front().top();
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_LE(g.rows[size_t(i)].height(), g.maxRowHeight);
            if (available / c.rows <= g.maxRowHeight) {
                EXPECT_EQ(g.rows[size_t(i)].height(), available / c.rows + (i < available % c.rows ? 1 : 0));
            }
        }
        EXPECT_LE(g.cellArea.bottom(), c.client.bottom());
        // Slots of a cell split its width, the first ones wider.
        QRect cell = g.Cell(0, 5);
        int total = 0;
        for (int q = 0; q < 4; ++q) {
            QRect slot = g.Slot(0, 5, q);
            EXPECT_EQ(slot.left(), cell.left() + total);
            EXPECT_EQ(slot.width(), cell.width() / 4 + (q < cell.width() % 4 ? 1 : 0));
            total += slot.width();
        }
        EXPECT_EQ(total, cell.width());
    }
}

TEST(ScheduleGridGeometry, HitTestingFindsTheCellUnderEveryPixelAndNothingOutside)
{
    RspCfgGeometry g = ComputeRspCfgGeometry(QRect(0, 0, 700, 200), 16, 90, 8);
    int row = -1, column = -1;
    // The first and last pixel of each span belong to that span.
    for (int r : {0, 3, 7})
        for (int c : {0, 11, 23}) {
            for (QPoint p : {QPoint(g.columns[size_t(c)].left(), g.rows[size_t(r)].top()),
                             QPoint(g.columns[size_t(c)].right(), g.rows[size_t(r)].bottom())}) {
                ASSERT_TRUE(g.CellAt(p, &row, &column));
                EXPECT_EQ(row, r);
                EXPECT_EQ(column, c);
            }
        }
    for (QPoint outside : {g.cellArea.topLeft() - QPoint(1, 0), g.cellArea.topLeft() - QPoint(0, 1),
                           g.cellArea.bottomRight() + QPoint(1, 0), g.cellArea.bottomRight() + QPoint(0, 1),
                           g.corner.center(), g.columnHeader.center()})
        EXPECT_FALSE(g.CellAt(outside, &row, &column));

    // A band reaching past the cell area is clipped to it; one outside finds nothing.
    int r0, c0, r1, c1;
    ASSERT_TRUE(g.BlockCorners(QPoint(1000, 1000), g.Cell(2, 3).center(), &r0, &c0, &r1, &c1));
    EXPECT_EQ(std::vector<int>({r0, c0, r1, c1}), std::vector<int>({2, 3, 7, 23}));
    EXPECT_FALSE(g.BlockCorners(QPoint(0, 0), QPoint(20, 20), &r0, &c0, &r1, &c1));
    // The band holds both points whichever way it was dragged.
    EXPECT_EQ(RspCfgGeometry::Band(QPoint(50, 40), QPoint(10, 20)), QRect(QPoint(10, 20), QPoint(50, 40)));
}

TEST(ScheduleGridGeometry, SlotAtFindsTheQuarterUnderEveryPixelOfACell)
{
    RspCfgGeometry g = ComputeRspCfgGeometry(QRect(0, 0, 730, 200), 16, 90, 8);
    int row = -1, slot = -1;
    for (int r : {0, 7})
        for (int c : {0, 13, 23})
            for (int q = 0; q < 4; ++q) {
                const QRect s = g.Slot(r, c, q);
                for (QPoint p : {QPoint(s.left(), s.center().y()), QPoint(s.right(), s.center().y())}) {
                    ASSERT_TRUE(g.SlotAt(p, &row, &slot));
                    EXPECT_EQ(row, r);
                    EXPECT_EQ(slot, c * 4 + q) << r << " " << c << " " << q;
                }
            }
    // The grid line right of a cell still belongs to its last quarter.
    ASSERT_TRUE(g.SlotAt(QPoint(g.columns[5].right(), g.rows[2].center().y()), &row, &slot));
    EXPECT_EQ(slot, 5 * 4 + 3);
    EXPECT_FALSE(g.SlotAt(g.columnHeader.center(), &row, &slot));
}

// ------------------------------------------------------------ the control

class ScheduleGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        wk_gui_set_lang(WK_LANG_EN_US);
        grid = std::make_unique<COrvScheduleGrid>(COrvScheduleGrid::MODE_WEEK);
        Show(*grid);
    }

    static void Show(COrvScheduleGrid &g)
    {
        g.resize(760, 250);
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
        g.Enable(true);
    }

    QPoint At(int row, int hour) const { return grid->Geometry().Cell(row, hour).center(); }

    Ranges Stored() const
    {
        Ranges out;
        grid->StoreSchedule(out);
        return out;
    }

    // The next menu that opens picks the command (0: closed without a
    // choice); the state of its entries is kept in `enabled`.
    void Answer(int command)
    {
        menuOpened = false;
        grid->SetMenuHook([this, command](QMenu *menu) -> QAction * {
            menuOpened = true;
            ++menusOpened;
            openedMenu = menu->objectName();
            enabled.clear();
            QAction *chosen = nullptr;
            for (QAction *action : menu->findChildren<QAction *>()) {
                if (action->data().toInt() == 0)
                    continue; // separator, submenu
                enabled[action->data().toInt()] = action->isEnabled();
                if (command && action->data().toInt() == command)
                    chosen = action;
            }
            return chosen;
        });
    }
    void WaitForMenu() { ASSERT_TRUE(QTest::qWaitFor([this] { return menuOpened; }, 10000)); }

    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(grid.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(grid.get(), (from + to) / 2);
        QTest::mouseMove(grid.get(), to);
        QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, to);
    }
    void RightClick(int row, int hour, int command)
    {
        Answer(command);
        QTest::mousePress(grid.get(), Qt::RightButton, {}, At(row, hour));
        WaitForMenu();
    }

    std::unique_ptr<COrvScheduleGrid> grid;
    bool menuOpened = false;
    int menusOpened = 0;
    QString openedMenu;
    std::map<int, bool> enabled;
};

TEST_F(ScheduleGrid, DragGesturesLeaveTheseRangesInTheSchedule)
{
    using G = CRspCfgCtrl;
    const Ranges workHours{R(1, 8, 0, 17, 59)};
    struct Case {
        const char *name;
        Ranges before;
        int fromRow, fromHour, toRow, toHour;
        int command; // block menu answer, -1 when no menu may open
        std::vector<CWKTimeOfDayRange> after;
    } cases[] = {
        {"block over the working week", {}, 1, 8, 5, 17, G::ID_FILL_BLOCK,
         {R(1, 8, 0, 17, 59), R(2, 8, 0, 17, 59), R(3, 8, 0, 17, 59), R(4, 8, 0, 17, 59), R(5, 8, 0, 17, 59)}},
        {"dragged up and left", {}, 2, 20, 1, 18, G::ID_FILL_BLOCK, {R(1, 18, 0, 20, 59), R(2, 18, 0, 20, 59)}},
        {"whole day from midnight to midnight", {}, 0, 0, 0, 23, G::ID_FILL_BLOCK, {R(0, 0, 0, 23, 59)}},
        {"last hours of Saturday and the holiday row", {}, 6, 23, 7, 22, G::ID_FILL_BLOCK,
         {R(6, 22, 0, 23, 59), R(7, 22, 0, 23, 59)}},
        {"fill between two ranges merges them", {R(1, 6, 0, 9, 59), R(1, 12, 0, 13, 59)}, 1, 10, 1, 11,
         G::ID_FILL_BLOCK, {R(1, 6, 0, 13, 59)}},
        {"clear inside a range splits it", workHours, 1, 12, 1, 13, G::ID_CLEAR_BLOCK,
         {R(1, 8, 0, 11, 59), R(1, 14, 0, 17, 59)}},
        {"block menu closed without a choice", workHours, 0, 9, 2, 10, 0, {R(1, 8, 0, 17, 59)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid = std::make_unique<COrvScheduleGrid>(COrvScheduleGrid::MODE_WEEK);
        Show(*grid);
        ASSERT_EQ(grid->LoadSchedule(c.before), 0);
        QSignalSpy changed(grid.get(), &CRspCfgCtrl::CellsChanged);
        Answer(c.command);
        Drag(At(c.fromRow, c.fromHour), At(c.toRow, c.toHour));
        WaitForMenu();
        EXPECT_EQ(openedMenu, "blockMenu");
        ExpectRanges(Stored(), c.after);
        EXPECT_EQ(changed.count(), c.command ? 1 : 0);
    }
}

TEST_F(ScheduleGrid, ClickTogglesAWholeHourAndDragsThatEndInOneCellOrWhereTheyStartedDoNoBlock)
{
    grid->LoadSchedule({R(1, 10, 15, 10, 29)});
    Answer(0);
    // One quarter set: the click fills all four; a second click clears them.
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(1, 10));
    ExpectRanges(Stored(), {R(1, 10, 0, 10, 59)});
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(1, 10));
    ExpectRanges(Stored(), {});

    // Both corners in one cell: a click on it.
    const QRect cell = grid->Geometry().Cell(4, 23);
    Drag(cell.topLeft() + QPoint(1, 1), cell.bottomRight() - QPoint(1, 1));
    ExpectRanges(Stored(), {R(4, 23, 0, 23, 59)});

    // Moved away and back to the start point: nothing, not even a menu.
    QSignalSpy changed(grid.get(), &CRspCfgCtrl::CellsChanged);
    QTest::mousePress(grid.get(), Qt::LeftButton, {}, At(2, 3));
    QTest::mouseMove(grid.get(), At(5, 9));
    QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, At(2, 3));
    // A click outside the cells, in the header, changes nothing either.
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, grid->Geometry().columnHeader.center());
    DrainEvents();
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(changed.count(), 0);
    ExpectRanges(Stored(), {R(4, 23, 0, 23, 59)});
}

TEST_F(ScheduleGrid, DragReleasedPastTheCellsIsClippedToTheLastRowAndHour)
{
    grid->LoadSchedule({});
    Answer(CRspCfgCtrl::ID_FILL_BLOCK);
    Drag(At(6, 21), QPoint(grid->width() - 1, grid->height() - 1));
    WaitForMenu();
    ExpectRanges(Stored(), {R(6, 21, 0, 23, 59), R(7, 21, 0, 23, 59)});
}

TEST_F(ScheduleGrid, LosingFocusOrEscapeEndsADragWithoutAChange)
{
    grid->LoadSchedule({});
    QSignalSpy changed(grid.get(), &CRspCfgCtrl::CellsChanged);
    Answer(CRspCfgCtrl::ID_FILL_BLOCK);
    for (int way = 0; way < 2; ++way) {
        QTest::mousePress(grid.get(), Qt::LeftButton, {}, At(1, 1));
        QTest::mouseMove(grid.get(), At(3, 5));
        if (way == 0) {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(grid.get(), &out);
        } else {
            QTest::keyClick(grid.get(), Qt::Key_Escape);
        }
        QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, At(3, 5));
    }
    DrainEvents();
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ScheduleGrid, BlockMenuOffersOnlyWhatTheBlockCanTake)
{
    grid->LoadSchedule({R(1, 8, 0, 17, 59)});
    struct Case {
        int fromRow, fromHour, toRow, toHour;
        bool fill, clear;
    } cases[] = {
        {1, 8, 1, 17, false, true}, // all set
        {2, 8, 3, 17, true, false}, // all clear
        {1, 17, 2, 18, true, true}, // mixed
    };
    for (const Case &c : cases) {
        Answer(0);
        Drag(At(c.fromRow, c.fromHour), At(c.toRow, c.toHour));
        WaitForMenu();
        EXPECT_EQ(enabled[CRspCfgCtrl::ID_FILL_BLOCK], c.fill) << c.fromRow << " " << c.fromHour;
        EXPECT_EQ(enabled[CRspCfgCtrl::ID_CLEAR_BLOCK], c.clear) << c.fromRow << " " << c.fromHour;
    }
}

TEST_F(ScheduleGrid, CellMenuFillsAndClearsRowsColumnsAndTheWholeGrid)
{
    using G = CRspCfgCtrl;
    grid->LoadSchedule({});
    QSignalSpy active(grid.get(), &CRspCfgCtrl::MenuActive);

    // Empty grid: nothing to clear or undo. A second right click before
    // the menu opened neither opens another nor moves the current cell.
    Answer(G::ID_FILL_ROW);
    QTest::mousePress(grid.get(), Qt::RightButton, {}, At(2, 5));
    QTest::mousePress(grid.get(), Qt::RightButton, {}, At(6, 9));
    WaitForMenu();
    DrainEvents();
    EXPECT_EQ(menusOpened, 1);
    EXPECT_EQ(openedMenu, "cellMenu");
    // Nothing to copy yet: every row is empty (the copies have a test of their own).
    std::map<int, bool> editing;
    for (const auto &[command, on] : enabled) {
        if (command < G::ID_COPY_ROW_GROUP)
            editing[command] = on;
        else
            EXPECT_FALSE(on) << command;
    }
    EXPECT_EQ(editing, (std::map<int, bool>{{G::ID_UNDO, false}, {G::ID_REDO, false}, {G::ID_UNDO_ALL, false},
                                            {G::ID_REDO_ALL, false}, {G::ID_FILL_ALL, true}, {G::ID_FILL_ROW, true},
                                            {G::ID_FILL_COLUMN, true}, {G::ID_CLEAR_ALL, false},
                                            {G::ID_CLEAR_ROW, false}, {G::ID_CLEAR_COLUMN, false}}));
    ExpectRanges(Stored(), {R(2, 0, 0, 23, 59)});
    ASSERT_EQ(active.count(), 2);
    EXPECT_EQ(active[0][0].toBool(), true);
    EXPECT_EQ(active[1][0].toBool(), false);

    // The full row can only be cleared; the column through it still filled.
    RightClick(2, 5, G::ID_FILL_COLUMN);
    EXPECT_FALSE(enabled[G::ID_FILL_ROW]);
    EXPECT_TRUE(enabled[G::ID_CLEAR_ROW]);
    EXPECT_TRUE(enabled[G::ID_UNDO]);
    Ranges expected{R(2, 0, 0, 23, 59)};
    for (int day : {0, 1, 3, 4, 5, 6, 7})
        expected.insert(R(day, 5, 0, 5, 59));
    ExpectRanges(Stored(), std::vector<CWKTimeOfDayRange>(expected.begin(), expected.end()));

    RightClick(7, 5, G::ID_CLEAR_COLUMN);
    ExpectRanges(Stored(), {R(2, 0, 0, 4, 59), R(2, 6, 0, 23, 59)});
    RightClick(0, 0, G::ID_CLEAR_ROW); // nothing set in the row: not offered, nothing happens
    EXPECT_FALSE(enabled[G::ID_CLEAR_ROW]);
    ExpectRanges(Stored(), {R(2, 0, 0, 4, 59), R(2, 6, 0, 23, 59)});

    RightClick(0, 0, G::ID_FILL_ALL);
    Ranges full;
    grid->StoreSchedule(full);
    ASSERT_EQ(full.size(), 8u);
    for (const CWKTimeOfDayRange &r : full)
        EXPECT_EQ(r.RangeText(), "00:00 to 23:59");
    RightClick(0, 0, G::ID_CLEAR_ALL);
    EXPECT_FALSE(grid->AnySet());
    // The menu key opens the same menu on the current cell.
    Answer(G::ID_UNDO);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(grid.get(), &key);
    WaitForMenu();
    EXPECT_TRUE(enabled[G::ID_FILL_ROW]);
    EXPECT_EQ(Stored().size(), 8u);

    std::vector<QString> captions;
    for (const auto &node : grid->History())
        captions.push_back(node.caption);
    EXPECT_EQ(captions, (std::vector<QString>{"", "Fill Row", "Fill Column", "Clear Column", "Fill All", "Clear All"}));
}

TEST_F(ScheduleGrid, UndoAndRedoWalkTheHistoryAndANewChangeDropsWhatWasUndone)
{
    using G = CRspCfgCtrl;
    const Ranges loaded{R(3, 9, 0, 9, 59)};
    grid->LoadSchedule(loaded);
    EXPECT_FALSE(grid->CanUndo());
    EXPECT_FALSE(grid->CanRedo());

    QSignalSpy changed(grid.get(), &CRspCfgCtrl::CellsChanged);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(3, 10));
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(3, 9));
    ExpectRanges(Stored(), {R(3, 10, 0, 10, 59)});

    RightClick(0, 0, G::ID_UNDO);
    ExpectRanges(Stored(), {R(3, 9, 0, 10, 59)});
    QTest::keyClick(grid.get(), Qt::Key_Z, Qt::ControlModifier); // keyboard undo
    ExpectRangeSet(Stored(), loaded);
    EXPECT_FALSE(grid->CanUndo());
    RightClick(0, 0, G::ID_REDO_ALL);
    EXPECT_FALSE(enabled[G::ID_UNDO]);
    EXPECT_TRUE(enabled[G::ID_REDO_ALL]);
    ExpectRanges(Stored(), {R(3, 10, 0, 10, 59)});
    RightClick(0, 0, G::ID_UNDO_ALL);
    ExpectRangeSet(Stored(), loaded);
    RightClick(0, 0, G::ID_REDO);
    ExpectRanges(Stored(), {R(3, 9, 0, 10, 59)});
    EXPECT_EQ(changed.count(), 2 + 5);

    // A new change after the undo: the undone click is gone for good.
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(0, 0));
    EXPECT_FALSE(grid->CanRedo());
    EXPECT_EQ(grid->History().size(), 3u);
    RightClick(0, 0, G::ID_REDO);
    EXPECT_FALSE(enabled[G::ID_REDO]);
    ExpectRanges(Stored(), {R(0, 0, 0, 0, 59), R(3, 9, 0, 10, 59)});

    // A new load starts a new history: nothing of the earlier schedule
    // comes back by Undo. Another key given to SetCells restarts it too.
    grid->LoadSchedule({R(5, 1, 0, 1, 59)});
    EXPECT_FALSE(grid->CanUndo());
    EXPECT_FALSE(grid->CanRedo());
    EXPECT_EQ(grid->History().size(), 1u);
    QTest::keyClick(grid.get(), Qt::Key_Z, Qt::ControlModifier);
    RightClick(0, 0, 0);
    EXPECT_FALSE(enabled[G::ID_UNDO_ALL]);
    ExpectRanges(Stored(), {R(5, 1, 0, 1, 59)});
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(5, 3));
    grid->SetCells(grid->GetCells(), 4, 2);
    EXPECT_FALSE(grid->CanUndo());
    EXPECT_EQ(grid->History().size(), 1u);
}

TEST_F(ScheduleGrid, ScheduleLoadedAndStoredBackIsUnchangedAndAddsWithoutOverlap)
{
    const std::vector<CWKTimeOfDayRange> realistic{
        R(0, 0, 0, 0, 14),  R(0, 22, 0, 23, 59), R(1, 0, 0, 6, 59),   R(1, 10, 0, 10, 14), R(1, 18, 30, 23, 59),
        R(2, 0, 0, 23, 59), R(3, 0, 0, 23, 59),  R(5, 12, 15, 13, 44), R(6, 23, 45, 23, 59), R(7, 0, 0, 23, 59)};
    ASSERT_EQ(grid->LoadSchedule(Ranges(realistic.begin(), realistic.end())), 0);
    EXPECT_TRUE(grid->IsSlotSet(1, 40));
    EXPECT_FALSE(grid->IsSlotSet(1, 41));
    EXPECT_TRUE(grid->IsSlotSet(6, 95));
    EXPECT_FALSE(grid->IsSlotSet(6, 94));
    Ranges stored = Stored();
    ExpectRanges(stored, realistic);

    // The edit dialog adds what the grid stored through the validating add.
    CWKSchedule schedule(1, "Nights");
    for (const CWKTimeOfDayRange &r : stored)
        EXPECT_EQ(schedule.AddTimeRange(r), 0) << r.ToString();

    // Minutes inside a quarter show as the whole quarter, but a row left as
    // it was loaded gives its own ranges back; once the user changes the
    // row, its runs widen to whole quarters and ranges in one quarter or
    // next to each other become one.
    const Ranges offEdges{R(4, 8, 5, 8, 20), R(4, 8, 25, 8, 50), R(4, 9, 0, 9, 59), R(4, 10, 0, 10, 0),
                          R(5, 19, 0, 21, 0)};
    grid->LoadSchedule(offEdges);
    ExpectRangeSet(Stored(), offEdges);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(4, 12));
    ExpectRanges(Stored(), {R(4, 8, 0, 10, 14), R(4, 12, 0, 12, 59), R(5, 19, 0, 21, 0)});
    // Undone, the row is as loaded again and gives its ranges back.
    QTest::keyClick(grid.get(), Qt::Key_Z, Qt::ControlModifier);
    ExpectRangeSet(Stored(), offEdges);
}

TEST_F(ScheduleGrid, RowsLeftAsLoadedKeepTheirMinutesInBothModes)
{
    struct Case {
        const char *name;
        COrvScheduleGrid::Mode mode;
        Ranges loaded;
        int touchedRow; // a click on its 03:00, -1 for none
        std::vector<CWKTimeOfDayRange> stored;
    } cases[] = {
        {"week, untouched", COrvScheduleGrid::MODE_WEEK,
         {R(1, 8, 0, 18, 0), R(2, 19, 0, 21, 0), R(3, 18, 1, 23, 59), R(4, 8, 0, 8, 0), R(4, 8, 1, 8, 10),
          R(7, 6, 0, 10, 0)},
         -1,
         {R(1, 8, 0, 18, 0), R(2, 19, 0, 21, 0), R(3, 18, 1, 23, 59), R(4, 8, 0, 8, 0), R(4, 8, 1, 8, 10),
          R(7, 6, 0, 10, 0)}},
        {"week, Monday changed", COrvScheduleGrid::MODE_WEEK,
         {R(1, 8, 0, 18, 0), R(4, 8, 0, 8, 0), R(4, 8, 1, 8, 10), R(7, 6, 0, 10, 0)},
         1,
         {R(1, 3, 0, 3, 59), R(1, 8, 0, 18, 14), R(4, 8, 0, 8, 0), R(4, 8, 1, 8, 10), R(7, 6, 0, 10, 0)}},
        {"exception, untouched", COrvScheduleGrid::MODE_EXCEPTION, {R(0, 8, 3, 8, 7), R(0, 22, 30, 23, 59)}, -1,
         {R(0, 8, 3, 8, 7), R(0, 22, 30, 23, 59)}},
        {"exception, changed", COrvScheduleGrid::MODE_EXCEPTION, {R(0, 8, 3, 8, 7)}, 0,
         {R(0, 3, 0, 3, 59), R(0, 8, 0, 8, 14)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid = std::make_unique<COrvScheduleGrid>(c.mode);
        Show(*grid);
        ASSERT_EQ(grid->LoadSchedule(c.loaded), 0);
        if (c.touchedRow >= 0)
            QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(c.touchedRow, 3));
        ExpectRanges(Stored(), c.stored);
    }
}

TEST_F(ScheduleGrid, ADragSelectsTheSameBlockInAllFourDirectionsAndShowsItWhileItsMenuIsOpen)
{
    using G = CRspCfgCtrl;
    // Rows 2 to 4, hours 5 to 7, dragged in each direction from the pixel
    // of the first cell nearest the last one to the pixel of the last cell
    // nearest the first one: the edge pixels of both cells' spans.
    const RspCfgGeometry &g = grid->Geometry();
    auto edge = [&](int row, int column, int towardRow, int towardColumn) {
        const QRect &c = g.columns[size_t(column)];
        const QRect &r = g.rows[size_t(row)];
        return QPoint(column < towardColumn ? c.right() : c.left(), row < towardRow ? r.bottom() : r.top());
    };
    const struct {
        const char *name;
        int fromRow, fromColumn, toRow, toColumn;
    } directions[] = {
        {"down and right", 2, 5, 4, 7},
        {"up and left", 4, 7, 2, 5},
        {"down and left", 2, 7, 4, 5},
        {"up and right", 4, 5, 2, 7},
    };
    struct Gesture {
        const char *name;
        QPoint from, to;
    };
    std::vector<Gesture> drags;
    for (const auto &d : directions)
        drags.push_back({d.name, edge(d.fromRow, d.fromColumn, d.toRow, d.toColumn),
                         edge(d.toRow, d.toColumn, d.fromRow, d.fromColumn)});
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.name);
        grid->LoadSchedule({});
        std::vector<int> shown;
        bool drawnAfter = true;
        Answer(G::ID_FILL_BLOCK);
        grid->SetMenuHook([&](QMenu *menu) -> QAction * {
            menuOpened = true;
            int r0 = -1, s0 = -1, r1 = -1, s1 = -1;
            if (grid->MenuBlock(&r0, &s0, &r1, &s1))
                shown = {r0, s0, r1, s1};
            for (QAction *action : menu->actions())
                if (action->data().toInt() == G::ID_FILL_BLOCK)
                    return action;
            return nullptr;
        });
        Drag(drag.from, drag.to);
        WaitForMenu();
        int r0, s0, r1, s1;
        drawnAfter = grid->MenuBlock(&r0, &s0, &r1, &s1);
        EXPECT_EQ(shown, std::vector<int>({2, 5 * 4, 4, 7 * 4 + 3}));
        EXPECT_FALSE(drawnAfter);
        ExpectRanges(Stored(), {R(2, 5, 0, 7, 59), R(3, 5, 0, 7, 59), R(4, 5, 0, 7, 59)});
    }
}

TEST_F(ScheduleGrid, TheDocumentedKeysActOnTheBlockByQuarterHours)
{
    // From the cursor at Monday 08:00, the keys typed, then the ranges.
    struct Key {
        Qt::Key key;
        int times;
        Qt::KeyboardModifiers modifiers;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        const char *name;
        Ranges loaded;
        std::vector<Key> keys;
        std::vector<CWKTimeOfDayRange> stored;
    } cases[] = {
        {"Shift+Right by quarters, Space fills the block", {}, {{Qt::Key_Right, 5, shift}, {Qt::Key_Space, 1, {}}},
         {R(1, 8, 0, 9, 29)}},
        {"Space on a full block clears it", {R(1, 8, 0, 9, 29)}, {{Qt::Key_Right, 5, shift}, {Qt::Key_Space, 1, {}}},
         {}},
        {"Shift+End reaches 23:59, Insert fills", {}, {{Qt::Key_End, 1, shift}, {Qt::Key_Insert, 1, {}}},
         {R(1, 8, 0, 23, 59)}},
        {"Shift+Down and Shift+Home, Delete clears", {R(1, 0, 0, 23, 59), R(2, 0, 0, 23, 59)},
         {{Qt::Key_Down, 1, shift}, {Qt::Key_Home, 1, shift}, {Qt::Key_Delete, 1, {}}},
         {R(1, 8, 15, 23, 59), R(2, 8, 15, 23, 59)}},
        {"Ctrl+Shift+Right by hours", {}, {{Qt::Key_Right, 2, shift | Qt::ControlModifier}, {Qt::Key_Insert, 1, {}}},
         {R(1, 8, 0, 10, 14)}},
        {"Insert and Delete without a block: the quarter", {R(1, 9, 0, 9, 59)},
         {{Qt::Key_Insert, 1, {}}, {Qt::Key_Right, 4, {}}, {Qt::Key_Delete, 1, {}}},
         {R(1, 8, 0, 8, 14), R(1, 9, 15, 9, 59)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid->LoadSchedule(c.loaded);
        grid->SetCursor(1, 8 * 4);
        QTest::keyClick(grid.get(), Qt::Key_Escape); // no block from the case before
        for (const Key &k : c.keys)
            for (int i = 0; i < k.times; ++i)
                QTest::keyClick(grid.get(), k.key, k.modifiers);
        ExpectRanges(Stored(), c.stored);
    }
}

TEST_F(ScheduleGrid, BadRangesAndContentAreRefusedAndTheRestIsKept)
{
    // Day 8 has no row, 24:00 is no time, start after end is no range.
    EXPECT_EQ(grid->LoadSchedule({R(1, 8, 0, 8, 59), R(8, 1, 0, 1, 59), R(2, 24, 0, 24, 0), R(3, 9, 0, 8, 0)}), 1);
    ExpectRanges(Stored(), {R(1, 8, 0, 8, 59)});

    const std::vector<uint8_t> before = grid->GetCells();
    EXPECT_FALSE(grid->SetCells(std::vector<uint8_t>(96, 1), 0, 0));
    EXPECT_FALSE(grid->SetCells({}, 1, 1));
    EXPECT_EQ(grid->GetCells(), before);
    EXPECT_TRUE(grid->CanUndo() || grid->History().size() == 1u);

    // Bytes other than 0 and 1 count by their bit 0 alone.
    std::vector<uint8_t> content(8 * 96, 0);
    content[10] = 0xFE;
    content[11] = 0x03;
    ASSERT_TRUE(grid->SetCells(content, 0, 0));
    ExpectRanges(Stored(), {R(0, 2, 45, 2, 59)});
    content[11] = 0;
    grid->SetCells(content, 0, 0);
    EXPECT_FALSE(grid->AnySet());
}

TEST_F(ScheduleGrid, ExceptionModeHasOneRowWhoseRangesCarryDayZero)
{
    COrvScheduleGrid exception(COrvScheduleGrid::MODE_EXCEPTION);
    Show(exception);
    ASSERT_EQ(exception.RowCount(), 1);
    EXPECT_EQ(exception.LoadSchedule({R(0, 1, 0, 1, 59), R(1, 5, 0, 5, 59)}), 1);
    QTest::mouseClick(&exception, Qt::LeftButton, {}, exception.Geometry().Cell(0, 23).center());
    Ranges out;
    exception.StoreSchedule(out);
    ExpectRanges(out, {R(0, 1, 0, 1, 59), R(0, 23, 0, 23, 59)});
}

TEST_F(ScheduleGrid, DisabledGridIgnoresTheMouseAndDrawsSetSlotsGrey)
{
    grid->LoadSchedule({R(1, 10, 0, 10, 59)});
    const QPoint set = At(1, 10);
    EXPECT_EQ(grid->grab().toImage().pixel(set), qRgb(0, 0, 128));

    grid->Enable(false);
    Answer(CRspCfgCtrl::ID_FILL_ALL);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(2, 2));
    QTest::mousePress(grid.get(), Qt::RightButton, {}, At(2, 2));
    DrainEvents();
    EXPECT_FALSE(menuOpened);
    ExpectRanges(Stored(), {R(1, 10, 0, 10, 59)});
    QImage disabled = grid->grab().toImage();
    EXPECT_EQ(disabled.pixel(set), grid->palette().color(QPalette::Active, QPalette::Dark).rgb());
    EXPECT_EQ(disabled.pixel(At(2, 2)), grid->palette().color(QPalette::Active, QPalette::Base).rgb());
}

TEST_F(ScheduleGrid, TooSmallToHoldTheCellsItDrawsAndIgnoresClicks)
{
    grid->LoadSchedule({R(1, 10, 0, 10, 59)});
    Answer(CRspCfgCtrl::ID_FILL_ALL);
    for (QSize size : {QSize(0, 0), QSize(3, 3), QSize(60, 30)}) {
        grid->resize(size);
        EXPECT_FALSE(grid->grab().isNull() && !size.isEmpty());
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(size.width() / 2, size.height() - 1));
        QTest::mousePress(grid.get(), Qt::RightButton, {}, QPoint(size.width() - 1, size.height() - 1));
    }
    DrainEvents();
    EXPECT_FALSE(menuOpened);
    ExpectRanges(Stored(), {R(1, 10, 0, 10, 59)});
}

TEST_F(ScheduleGrid, LabelsComeFromTheCatalogueInTheDisplayLanguage)
{
    wk_gui_set_lang(WK_LANG_FR_FR);
    COrvScheduleGrid french(COrvScheduleGrid::MODE_WEEK);
    COrvScheduleGrid exception(COrvScheduleGrid::MODE_EXCEPTION);
    wk_gui_set_lang(WK_LANG_EN_US);
    Show(french);
    QStringList days;
    for (int id : {WK_MSG_SUNDAY, WK_MSG_MONDAY, WK_MSG_TUESDAY, WK_MSG_WEDNESDAY, WK_MSG_THURSDAY, WK_MSG_FRIDAY,
                   WK_MSG_SATURDAY, WK_MSG_HOLIDAY})
        days << QString::fromUtf8(wk_gui_format(id, {}, 1, WK_LANG_FR_FR).c_str());
    EXPECT_EQ(days.front(), "Dimanche");
    EXPECT_EQ(french.RowLabels(), days);
    EXPECT_EQ(exception.RowLabels(), QStringList(QString::fromUtf8(wk_gui_format(WK_MSG_EXCEPTION, {}, 1, WK_LANG_FR_FR).c_str())));

    // The label column holds the longest day name of the language, also
    // after the font grew.
    for (int pointSize : {0, 20}) {
        if (pointSize) {
            QFont larger = french.font();
            larger.setPointSize(pointSize);
            french.setFont(larger);
        }
        const QFontMetrics metrics(french.font());
        for (int id = WK_MSG_SUNDAY; id <= WK_MSG_SATURDAY; ++id) {
            QString day = QString::fromUtf8(wk_gui_format(id, {}, 1, WK_LANG_FR_FR).c_str());
            EXPECT_LE(metrics.horizontalAdvance(day) + metrics.horizontalAdvance('a'), french.Geometry().corner.right())
                << day.toStdString() << " at " << pointSize;
        }
    }
    EXPECT_EQ(french.Geometry().headerHeight, int(2.8 * QFontMetrics(french.font()).height()));
}

// ------------------------------------------------------------ the keyboard

// Keys sent to the grid, as a user would type them.
void Keys(QWidget *grid, Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = {})
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(grid, key, modifiers);
}

TEST_F(ScheduleGrid, AWeekFilledFromTheKeyboardEqualsTheSameWeekDrawnWithTheMouse)
{
    using G = CRspCfgCtrl;
    // With the mouse: the working hours as a block, lunch on Wednesday
    // cleared by a click, Sunday filled by the row menu, 09:00 on holidays.
    grid->LoadSchedule({});
    Answer(G::ID_FILL_BLOCK);
    Drag(At(1, 8), At(5, 17));
    WaitForMenu();
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(3, 12));
    RightClick(0, 5, G::ID_FILL_ROW);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, At(7, 9));
    const Ranges drawn = Stored();

    COrvScheduleGrid keyboard(COrvScheduleGrid::MODE_WEEK);
    Show(keyboard);
    keyboard.LoadSchedule({});
    QSignalSpy changed(&keyboard, &CRspCfgCtrl::CellsChanged);
    bool opened = false;
    QString openedName;
    auto answer = [&](int command) {
        opened = false;
        keyboard.SetMenuHook([&, command](QMenu *menu) -> QAction * {
            opened = true;
            openedName = menu->objectName();
            for (QAction *action : menu->findChildren<QAction *>())
                if (action->data().toInt() == command && action->isEnabled())
                    return action;
            return nullptr;
        });
    };
    // Monday 08:00, then a block to Friday 17:00 and its menu (Shift+F10).
    Keys(&keyboard, Qt::Key_Down);
    Keys(&keyboard, Qt::Key_Right, 8, Qt::ControlModifier);
    EXPECT_EQ(keyboard.CursorRow(), 1);
    EXPECT_EQ(keyboard.CursorSlot(), 32);
    Keys(&keyboard, Qt::Key_Down, 4, Qt::ShiftModifier);
    Keys(&keyboard, Qt::Key_Right, 9, Qt::ShiftModifier | Qt::ControlModifier);
    Keys(&keyboard, Qt::Key_Right, 3, Qt::ShiftModifier);
    int r0, c0, r1, c1;
    ASSERT_TRUE(keyboard.KeyboardBlock(&r0, &c0, &r1, &c1));
    EXPECT_EQ(std::vector<int>({r0, c0, r1, c1}), std::vector<int>({1, 8 * 4, 5, 17 * 4 + 3}));
    answer(G::ID_FILL_BLOCK);
    Keys(&keyboard, Qt::Key_F10, 1, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
    EXPECT_EQ(openedName, "blockMenu");
    // Wednesday 12:00: four quarters cleared one by one with Space.
    Keys(&keyboard, Qt::Key_Up, 2);
    EXPECT_FALSE(keyboard.KeyboardBlock(&r0, &c0, &r1, &c1)); // moving without Shift drops the block
    Keys(&keyboard, Qt::Key_Left, 3); // back to the hour's first quarter
    Keys(&keyboard, Qt::Key_Left, 5, Qt::ControlModifier);
    EXPECT_EQ(keyboard.CursorSlot(), 48);
    for (int quarter = 0; quarter < 4; ++quarter) {
        Keys(&keyboard, Qt::Key_Space);
        Keys(&keyboard, Qt::Key_Right);
    }
    // Sunday by the row menu (the menu key), holidays 09:00 with Space.
    Keys(&keyboard, Qt::Key_Home, 1, Qt::ControlModifier);
    answer(G::ID_FILL_ROW);
    Keys(&keyboard, Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 10000));
    EXPECT_EQ(openedName, "cellMenu");
    Keys(&keyboard, Qt::Key_End, 1, Qt::ControlModifier);
    Keys(&keyboard, Qt::Key_Home);
    Keys(&keyboard, Qt::Key_Right, 9, Qt::ControlModifier);
    for (int quarter = 0; quarter < 4; ++quarter) {
        Keys(&keyboard, Qt::Key_Space);
        Keys(&keyboard, Qt::Key_Right);
    }
    Ranges typed;
    keyboard.StoreSchedule(typed);
    ExpectRangeSet(typed, drawn);
    ExpectRanges(typed, {R(0, 0, 0, 23, 59), R(1, 8, 0, 17, 59), R(2, 8, 0, 17, 59), R(3, 8, 0, 11, 59),
                         R(3, 13, 0, 17, 59), R(4, 8, 0, 17, 59), R(5, 8, 0, 17, 59), R(7, 9, 0, 9, 59)});
    EXPECT_EQ(changed.count(), 1 + 4 + 1 + 4);
    EXPECT_EQ(keyboard.History().back().caption, "Fill Quarter Hour");
    EXPECT_EQ(keyboard.History()[2].caption, "Clear Quarter Hour");

    // Undo everything and redo it again, on both.
    while (keyboard.CanUndo())
        Keys(&keyboard, Qt::Key_Z, 1, Qt::ControlModifier);
    RightClick(0, 0, G::ID_UNDO_ALL);
    ExpectRanges(Stored(), {});
    keyboard.StoreSchedule(typed);
    ExpectRanges(typed, {});
    while (keyboard.CanRedo())
        Keys(&keyboard, Qt::Key_Y, 1, Qt::ControlModifier);
    RightClick(0, 0, G::ID_REDO_ALL);
    keyboard.StoreSchedule(typed);
    ExpectRangeSet(typed, drawn);
    ExpectRangeSet(Stored(), drawn);
    // Ctrl+Shift+Z redoes as well.
    Keys(&keyboard, Qt::Key_Z, 1, Qt::ControlModifier);
    EXPECT_TRUE(keyboard.CanRedo());
    Keys(&keyboard, Qt::Key_Z, 1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(keyboard.CanRedo());
}

TEST_F(ScheduleGrid, TheKeyboardCursorStaysInsideAndBlocksAreDroppedByEscapeOrAClick)
{
    grid->LoadSchedule({});
    // Clamped at every edge; Ctrl moves by hours, keeping the quarter.
    Keys(grid.get(), Qt::Key_Up);
    Keys(grid.get(), Qt::Key_Left);
    EXPECT_EQ(grid->CursorRow(), 0);
    EXPECT_EQ(grid->CursorSlot(), 0);
    Keys(grid.get(), Qt::Key_Right, 2);
    Keys(grid.get(), Qt::Key_Right, 30, Qt::ControlModifier);
    EXPECT_EQ(grid->CursorSlot(), 23 * 4 + 2);
    Keys(grid.get(), Qt::Key_Down, 12);
    EXPECT_EQ(grid->CursorRow(), 7);
    Keys(grid.get(), Qt::Key_End);
    EXPECT_EQ(grid->CursorSlot(), 95);

    // Space on one quarter gives a quarter-hour range.
    grid->SetCursor(2, 10 * 4 + 1);
    Keys(grid.get(), Qt::Key_Space);
    ExpectRanges(Stored(), {R(2, 10, 15, 10, 29)});

    // A block from the keyboard; Escape drops it and is not passed on.
    Keys(grid.get(), Qt::Key_Right, 2, Qt::ShiftModifier);
    int r0, c0, r1, c1;
    ASSERT_TRUE(grid->KeyboardBlock(&r0, &c0, &r1, &c1));
    EXPECT_EQ(std::vector<int>({r0, c0, r1, c1}), std::vector<int>({2, 41, 2, 43}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(grid.get(), &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(grid->KeyboardBlock(&r0, &c0, &r1, &c1));
    // Without a block Escape is left to the dialog.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(grid.get(), &again);
    EXPECT_FALSE(again.isAccepted());

    // A block of one cell opens the cell menu; a click drops the block and
    // moves the cursor to the quarter clicked.
    Keys(grid.get(), Qt::Key_Down, 1, Qt::ShiftModifier);
    Keys(grid.get(), Qt::Key_Up, 1, Qt::ShiftModifier);
    Answer(0);
    Keys(grid.get(), Qt::Key_F10, 1, Qt::ShiftModifier);
    WaitForMenu();
    EXPECT_EQ(openedMenu, "cellMenu");
    Keys(grid.get(), Qt::Key_Down, 1, Qt::ShiftModifier);
    const QRect quarter = grid->Geometry().Slot(6, 20, 3);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, quarter.center());
    EXPECT_FALSE(grid->KeyboardBlock(&r0, &c0, &r1, &c1));
    EXPECT_EQ(grid->CursorRow(), 6);
    EXPECT_EQ(grid->CursorSlot(), 20 * 4 + 3);

    // A disabled grid takes no keys.
    grid->Enable(false);
    Keys(grid.get(), Qt::Key_Space);
    Keys(grid.get(), Qt::Key_Left);
    EXPECT_EQ(grid->CursorSlot(), 20 * 4 + 3);
    ExpectRanges(Stored(), {R(2, 10, 15, 10, 29), R(6, 20, 0, 20, 59)});
}

TEST_F(ScheduleGrid, ARowCopiedOntoOtherDaysIsOneStepOfTheHistory)
{
    using G = CRspCfgCtrl;
    const Ranges before{R(1, 8, 0, 11, 59), R(1, 14, 0, 17, 29), R(0, 10, 0, 10, 59), R(2, 1, 0, 1, 59)};
    grid->LoadSchedule(before);
    QSignalSpy changed(grid.get(), &CRspCfgCtrl::CellsChanged);

    // Onto the working days: Tuesday to Friday become Monday; Sunday stays.
    RightClick(1, 3, G::ID_COPY_ROW_GROUP);
    EXPECT_TRUE(enabled[G::ID_COPY_ROW_GROUP]);     // working days
    EXPECT_TRUE(enabled[G::ID_COPY_ROW_GROUP + 1]); // weekend
    EXPECT_TRUE(enabled[G::ID_COPY_ROW_GROUP + 2]); // every day
    EXPECT_FALSE(enabled[G::ID_COPY_ROW_TO + 1]);   // Monday onto itself
    EXPECT_TRUE(enabled[G::ID_COPY_ROW_TO + 7]);
    Ranges expected{R(0, 10, 0, 10, 59)};
    for (int day = 1; day <= 5; ++day) {
        expected.insert(R(day, 8, 0, 11, 59));
        expected.insert(R(day, 14, 0, 17, 29));
    }
    ExpectRangeSet(Stored(), expected);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(grid->History().back().caption, "Copy Row");
    EXPECT_EQ(grid->History().back().firstRow, 1);
    EXPECT_EQ(grid->History().back().lastRow, 5);

    // Now the working days match Monday: that copy is no longer offered.
    RightClick(1, 3, G::ID_COPY_ROW_TO + 7); // onto the holiday row alone
    EXPECT_FALSE(enabled[G::ID_COPY_ROW_GROUP]);
    expected.insert(R(7, 8, 0, 11, 59));
    expected.insert(R(7, 14, 0, 17, 29));
    ExpectRangeSet(Stored(), expected);

    // One undo takes the whole copy back.
    QTest::keyClick(grid.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(grid.get(), Qt::Key_Z, Qt::ControlModifier);
    ExpectRangeSet(Stored(), before);
    EXPECT_FALSE(grid->CanUndo());

    // A copy that changes nothing records nothing.
    EXPECT_FALSE(grid->CopyRow(3, {4, 5, 3, 42, -1}));
    EXPECT_EQ(grid->History().size(), 3u);

    // One row: nothing to copy onto, no submenu.
    COrvScheduleGrid exception(COrvScheduleGrid::MODE_EXCEPTION);
    EXPECT_FALSE(exception.CellMenu()->findChild<QMenu *>("copyRowMenu")->menuAction()->isVisible());
    EXPECT_TRUE(grid->CellMenu()->findChild<QMenu *>("copyRowMenu")->menuAction()->isVisible());
}

// A week as an administrator would set it, for review of the drawing.
TEST_F(ScheduleGrid, Screenshot)
{
    Ranges week{R(0, 0, 0, 23, 59), R(6, 0, 0, 23, 59), R(7, 0, 0, 23, 59)};
    for (int day = 1; day <= 5; ++day) {
        week.insert(R(day, 0, 0, 6, 59));
        week.insert(R(day, 19, 0, 23, 59));
    }
    week.insert(R(3, 12, 0, 13, 59));
    week.insert(R(5, 17, 15, 18, 44));
    // In the console's own language.
    wk_gui_set_lang(WK_LANG_FR_FR);
    grid = std::make_unique<COrvScheduleGrid>(COrvScheduleGrid::MODE_WEEK);
    wk_gui_set_lang(WK_LANG_EN_US);
    grid->resize(grid->sizeHint());
    ASSERT_EQ(grid->LoadSchedule(week), 0);
    EXPECT_TRUE(grid->grab().save("schedule-grid.png"));
    // As the schedules tab shows it: display only.
    grid->Enable(false);
    EXPECT_TRUE(grid->grab().save("schedule-grid-disabled.png"));
}

// The keyboard cursor with a block selected from the keyboard, and the row
// menu with its copy entries drawn over the grid, for review.
TEST_F(ScheduleGrid, ScreenshotKeyboardAndRowCopy)
{
    wk_gui_set_lang(WK_LANG_FR_FR);
    grid = std::make_unique<COrvScheduleGrid>(COrvScheduleGrid::MODE_WEEK);
    grid->resize(grid->sizeHint());
    grid->show();
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    grid->setFocus();
    Ranges week;
    for (int day = 1; day <= 5; ++day)
        week.insert(R(day, 8, 0, 11, 59));
    week.insert(R(1, 14, 0, 17, 59));
    ASSERT_EQ(grid->LoadSchedule(week), 0);
    grid->SetCursor(2, 14 * 4 + 1);
    Keys(grid.get(), Qt::Key_Down, 3, Qt::ShiftModifier);
    Keys(grid.get(), Qt::Key_Right, 3, Qt::ShiftModifier);
    QImage keyboard = grid->grab().toImage();
    EXPECT_TRUE(keyboard.save("schedule-grid-keyboard.png"));

    // The row menu on Monday with its copy submenu open beside it.
    Keys(grid.get(), Qt::Key_Escape);
    QMenu *menu = grid->CellMenu();
    QMenu *copy = menu->findChild<QMenu *>("copyRowMenu");
    const QPoint at = grid->Geometry().Cell(1, 15).center();
    Answer(0);
    grid->SetMenuHook([&](QMenu *opened) -> QAction * {
        opened->popup(grid->mapToGlobal(at));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(opened));
        opened->setActiveAction(copy->menuAction());
        copy->popup(opened->mapToGlobal(opened->actionGeometry(copy->menuAction()).topRight()));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(copy));
        const QPoint copyAt = at + opened->actionGeometry(copy->menuAction()).topRight() + QPoint(2, -4);
        const QRect area =
            QRect(QPoint(0, 0), grid->size()).united(QRect(at, opened->size())).united(QRect(copyAt, copy->size()));
        QImage picture(area.size() + QSize(4, 4), QImage::Format_ARGB32);
        picture.fill(grid->palette().color(QPalette::Window));
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, grid->grab());
        painter.drawPixmap(at, opened->grab());
        painter.drawPixmap(copyAt, copy->grab());
        painter.end();
        EXPECT_TRUE(picture.save("schedule-grid-copy-row.png"));
        copy->hide();
        opened->hide();
        menuOpened = true;
        return nullptr;
    });
    QTest::mousePress(grid.get(), Qt::RightButton, {}, at);
    WaitForMenu();
    wk_gui_set_lang(WK_LANG_EN_US);
}

// A block dragged over the working week's mornings with its menu open: the
// block stays drawn while the menu is up, for review and for the README.
TEST_F(ScheduleGrid, ScreenshotBlockMenu)
{
    wk_gui_set_lang(WK_LANG_FR_FR);
    grid = std::make_unique<COrvScheduleGrid>(COrvScheduleGrid::MODE_WEEK);
    wk_gui_set_lang(WK_LANG_EN_US);
    grid->resize(grid->sizeHint());
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    Ranges week{R(0, 0, 0, 23, 59), R(6, 0, 0, 23, 59)};
    for (int day = 1; day <= 5; ++day)
        week.insert(R(day, 0, 0, 6, 59));
    week.insert(R(2, 8, 0, 9, 59));
    ASSERT_EQ(grid->LoadSchedule(week), 0);
    const QPoint from = At(1, 7), to = At(4, 11);
    Answer(0);
    grid->SetMenuHook([&](QMenu *menu) -> QAction * {
        menu->popup(grid->mapToGlobal(to));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect area = QRect(QPoint(0, 0), grid->size()).united(QRect(to, menu->size()));
        QImage picture(area.size() + QSize(4, 4), QImage::Format_ARGB32);
        picture.fill(grid->palette().color(QPalette::Window));
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, grid->grab());
        painter.drawPixmap(to, menu->grab());
        painter.end();
        EXPECT_TRUE(picture.save("schedule-grid-block-menu.png"));
        menu->hide();
        menuOpened = true;
        return nullptr;
    });
    Drag(from, to);
    WaitForMenu();
}

} // namespace
