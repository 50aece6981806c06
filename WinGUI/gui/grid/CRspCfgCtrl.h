// A grid of rows against 24 hour columns of four quarter-hour slots each,
// edited with the mouse: a click fills or clears one hour, a dragged block
// and the right-click menu fill or clear blocks, rows, columns or the whole
// grid, a row can be copied onto other rows, and every change can be undone
// and redone. The content is one byte per slot, row-major; bit 0 means the
// quarter hour is set.
//
// The keyboard does the same: the arrow keys move a cursor over the quarter
// hours (Ctrl+Left/Right by whole hours, Home/End to the ends of the row),
// Shift with any of them selects a block of quarter hours from where the
// cursor was, Space sets or clears the block (or the quarter under the
// cursor), Insert fills it and Delete clears it, the menu key or Shift+F10
// opens the block menu on a selected block and the cell menu otherwise,
// Escape drops the selection, and Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) undo
// and redo. A block is drawn while it is selected and while its menu is
// open.
#pragma once

#include "RspCfgGeometry.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;

class CRspCfgCtrl : public QWidget {
    Q_OBJECT
public:
    enum { COLUMNS = RspCfgGeometry::COLUMNS, SLOTS_PER_COLUMN = RspCfgGeometry::SLOTS_PER_COLUMN,
           SLOTS_PER_ROW = COLUMNS * SLOTS_PER_COLUMN };

    // Menu command ids.
    enum Command {
        ID_UNDO = 32771,
        ID_REDO = 32772,
        ID_UNDO_ALL = 32773,
        ID_REDO_ALL = 32774,
        ID_FILL_ROW = 32775,
        ID_FILL_COLUMN = 32776,
        ID_FILL_ALL = 32777,
        ID_CLEAR_ROW = 32778,
        ID_CLEAR_COLUMN = 32779,
        ID_CLEAR_ALL = 32780,
        ID_FILL_BLOCK = 32781,
        ID_CLEAR_BLOCK = 32782,
        // Copies of the current row: onto a group of rows (the first group's
        // command, then the next ones), or onto one row (the first row's
        // command plus the row index).
        ID_COPY_ROW_GROUP = 32790,
        ID_COPY_ROW_TO = 32800
    };

    // A group of rows that the current row can be copied onto at once.
    struct RowGroup {
        int textId; // the menu entry's catalogue text
        std::vector<int> rows;
    };

    // One state of the history: the whole content after a change, the
    // change's caption (empty for a load) and the corners of the cells it
    // touched.
    struct _UndoBufferNode {
        std::vector<uint8_t> content;
        QString caption;
        int firstRow = 0;
        int firstColumn = 0;
        int lastRow = 0;
        int lastColumn = 0;
    };

    // Chooses an entry of an opened menu in place of the user (tests);
    // returns the action picked, or null to close the menu without a choice.
    using MenuHook = std::function<QAction *(QMenu *menu)>;

    CRspCfgCtrl(int rowCount, QWidget *parent = nullptr);
    ~CRspCfgCtrl() override;

    int RowCount() const { return m_rowCount; }
    const QStringList &RowLabels() const { return m_rowLabels; }

    // Input on or off; set slots are drawn in the highlight colour when on
    // and grey when off.
    void Enable(bool enabled);

    // Replaces the content (RowCount() * 96 bytes; each byte reduced to bit
    // 0). A key other than the one of the last call restarts the history with
    // this content as its first entry. Returns false, after logging why and
    // without touching anything, when the content has the wrong size.
    bool SetCells(const std::vector<uint8_t> &content, int keyA, int keyB);
    // Replaces the content as new content: the history starts again with
    // it, whatever the key of the last SetCells. False as SetCells.
    bool LoadCells(const std::vector<uint8_t> &content);
    // Clears every slot; the history stays.
    void ClearCells();
    bool AnySet() const;
    std::vector<uint8_t> GetCells() const;
    bool IsSlotSet(int row, int slot) const;

    // Runs a menu command on the current cell or the last dragged block.
    // Commands that are not possible in the present state do nothing.
    void DoCommand(int command);
    // Copies the slots of the source row onto every target row (the source
    // itself and rows out of range are skipped) as one step of the history.
    // False, with nothing recorded, when no target row changes.
    bool CopyRow(int source, const std::vector<int> &targets);

    // The keyboard cursor: a row and a slot (hour * 4 + quarter).
    int CursorRow() const { return m_cursorRow; }
    int CursorSlot() const { return m_cursorSlot; }
    void SetCursor(int row, int slot);
    // The block selected with Shift and the arrow keys, in rows and slots
    // (both corners included); false when none.
    bool KeyboardBlock(int *firstRow, int *firstSlot, int *lastRow, int *lastSlot) const;
    // The block whose menu is open (a drag's or the keyboard's), in rows
    // and slots; false when no block menu is open.
    bool MenuBlock(int *firstRow, int *firstSlot, int *lastRow, int *lastSlot) const;
    bool CanUndo() const { return m_position > 0; }
    bool CanRedo() const { return m_position >= 0 && m_position < int(m_history.size()) - 1; }
    const std::vector<_UndoBufferNode> &History() const { return m_history; }
    int HistoryPosition() const { return m_position; }

    QMenu *CellMenu() const { return m_cellMenu; }
    QMenu *BlockMenu() const { return m_blockMenu; }
    void SetMenuHook(MenuHook hook) { m_menuHook = std::move(hook); }

    const RspCfgGeometry &Geometry() const { return m_geometry; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user, an undo or a redo changed the content.
    void CellsChanged();
    // True just before a context menu opens, false after it closed.
    void MenuActive(bool open);

protected:
    // Set up by the derived class: one label per row, the corner and column
    // header texts and the width of the row-label column.
    void SetRowLabels(const QStringList &labels) { m_rowLabels = labels; }
    void SetHeaderTexts(const QString &day, const QString &time, const QString &am, const QString &pm);
    void SetRowLabelWidth(int width);
    // The groups offered in the cell menu's "copy row" submenu, before one
    // entry per row. Without groups and with one row the submenu is hidden.
    void SetRowGroups(const std::vector<RowGroup> &groups);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    uint8_t &At(int row, int slot) { return m_content[size_t(row * SLOTS_PER_ROW + slot)]; }
    uint8_t At(int row, int slot) const { return m_content[size_t(row * SLOTS_PER_ROW + slot)]; }
    void UpdateGeometry();
    void BuildMenus();
    QAction *AddCommand(QMenu *menu, int textId, int command);
    QAction *Action(int command) const;

    // Whether any slot of the cells from (r0, c0) to (r1, c1) is clear, or set.
    bool AnyInBlock(int r0, int c0, int r1, int c1, bool set) const;
    // The same over the slots s0 to s1 of the rows r0 to r1.
    bool AnyInSlots(int r0, int s0, int r1, int s1, bool set) const;
    // Sets or clears every slot of the cells, records the change and tells the owner.
    void ApplyBlock(int r0, int c0, int r1, int c1, bool set, int captionId);
    void ApplySlots(int r0, int s0, int r1, int s1, bool set, int captionId);
    void StartHistory();
    void Record(int captionId, int r0, int c0, int r1, int c1);
    void MoveInHistory(int position);
    void ClickCell(QPoint point);
    void EndDrag();
    // Makes (row, column) the current cell and opens the cell menu with the
    // entries that apply to it.
    void OpenCellMenu(int row, int column, QPoint globalPoint);
    // Opens the block menu on the slots s0 to s1 of the rows r0 to r1;
    // false when a menu is already pending.
    bool OpenBlockMenu(int r0, int s0, int r1, int s1, QPoint globalPoint);
    void OpenMenu(QMenu *menu, QPoint globalPoint);
    // The menu key and Shift+F10: the block menu on the keyboard block, or
    // the cell menu on the cursor's cell.
    void OpenKeyboardMenu();
    // Arrow keys, Home and End; extend: Shift held. True when the key moves.
    bool MoveCursor(QKeyEvent *event);
    // Space, Insert and Delete: on the keyboard block, or on the quarter
    // under the cursor. fill: true sets, false clears, none toggles.
    void ChangeAtCursor(std::optional<bool> fill);
    // The rows a copy command writes to (empty for other commands).
    std::vector<int> CopyTargets(int command) const;
    bool RowsDiffer(int a, int b) const;
    void BuildCopyMenu();

    int m_rowCount;
    std::vector<uint8_t> m_content;
    QStringList m_rowLabels;
    QString m_dayText, m_timeText, m_amText, m_pmText;
    int m_rowLabelWidth = 0;
    RspCfgGeometry m_geometry;

    int m_currentRow = 0;
    int m_currentColumn = 0;
    bool m_dragging = false;
    bool m_moved = false;
    QPoint m_start;
    QPoint m_current;
    // The block of the block menu, in rows and slots.
    int m_blockFirstRow = 0, m_blockFirstSlot = 0, m_blockLastRow = 0, m_blockLastSlot = 0;
    bool m_blockMenuOpen = false; // the block above is drawn

    std::vector<_UndoBufferNode> m_history;
    int m_position = -1;
    int m_loadKeyA = -1;
    int m_loadKeyB = -1;

    int m_cursorRow = 0;
    int m_cursorSlot = 0;
    bool m_keyBlock = false; // a block is selected from the keyboard
    int m_anchorRow = 0;
    int m_anchorSlot = 0;

    bool m_menuPending = false; // a menu is queued to open or open
    QMenu *m_cellMenu = nullptr;
    QMenu *m_copyMenu = nullptr;
    QMenu *m_blockMenu = nullptr;
    std::vector<RowGroup> m_rowGroups;
    MenuHook m_menuHook;
};
