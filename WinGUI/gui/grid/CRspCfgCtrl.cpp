/*
 * Implements an editable grid of rows by COLUMNS columns, each column split into SLOTS_PER_COLUMN
 * slots. m_content holds one byte per slot, and only bit 0 counts as set. Every edit goes through
 * ApplySlots or CopyRow: they write m_content, push a whole-grid snapshot through Record, repaint
 * and emit CellsChanged. Undo and redo move m_position through those snapshots. The mouse, the
 * keyboard cursor with its Shift-selected block, and the two context menus all reach those edits
 * through DoCommand, ChangeAtCursor or ClickCell. Each menu opens on a queued call and hands the
 * chosen action's data to DoCommand. m_geometry is recomputed on resize and font change, and both
 * hit-testing and painting read it.
 */
#include "CRspCfgCtrl.h"

#include "OrvGuiText.h"
#include "wk_log.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <qdrawutil.h>

#include <algorithm>

namespace {

// Set slots of an enabled grid.
const QColor kSetColour(0, 0, 128);

} // namespace

// The row count is at least 1, and the content starts all clear. paintEvent fills the whole
// rectangle first, which is what WA_OpaquePaintEvent relies on.
CRspCfgCtrl::CRspCfgCtrl(int rowCount, QWidget *parent)
    : QWidget(parent), m_rowCount(std::max(rowCount, 1)), m_content(size_t(m_rowCount * SLOTS_PER_ROW), 0)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    BuildMenus();
    UpdateGeometry();
}

CRspCfgCtrl::~CRspCfgCtrl() = default;

void CRspCfgCtrl::Enable(bool enabled)
{
    // Ending the drag first means a later button release cannot open a block menu or toggle a cell
    // on a disabled grid.
    if (!enabled)
        EndDrag();
    setEnabled(enabled);
    update();
}

// Content of the wrong size is logged and rejected without touching the grid.
bool CRspCfgCtrl::SetCells(const std::vector<uint8_t> &content, int keyA, int keyB)
{
    if (content.size() != m_content.size()) {
        wk_log_message(WK_LOG_ERROR, "CRspCfgCtrl::SetCells content of %zu bytes, %zu expected", content.size(),
                       m_content.size());
        return false;
    }
    // Keeps only bit 0 of each byte: 0x03 becomes 1 and 0x02 becomes 0.
    std::transform(content.begin(), content.end(), m_content.begin(), [](uint8_t b) { return uint8_t(b & 1); });
    // History restarts only when the key pair differs from the last one. Setting new cells under
    // the same keys keeps the undo entries.
    if (keyA != m_loadKeyA || keyB != m_loadKeyB) {
        m_loadKeyA = keyA;
        m_loadKeyB = keyB;
        StartHistory();
    }
    update();
    return true;
}

bool CRspCfgCtrl::LoadCells(const std::vector<uint8_t> &content)
{
    // Passing the current keys keeps SetCells from restarting the history, so the history restarts
    // exactly once, below. A stale keyboard block is dropped as well.
    if (!SetCells(content, m_loadKeyA, m_loadKeyB))
        return false;
    // Another content: nothing of the history before it may come back.
    StartHistory();
    m_keyBlock = false;
    return true;
}

void CRspCfgCtrl::StartHistory()
{
    m_history.clear();
    // The first entry is a whole-grid snapshot with no caption at position 0, so undoing can never
    // go below the loaded content.
    m_history.push_back({m_content, QString(), 0, 0, m_rowCount - 1, COLUMNS - 1});
    m_position = 0;
}

void CRspCfgCtrl::ClearCells()
{
    // Records no history and emits no CellsChanged.
    std::fill(m_content.begin(), m_content.end(), uint8_t(0));
    update();
}

bool CRspCfgCtrl::AnySet() const
{
    return std::any_of(m_content.begin(), m_content.end(), [](uint8_t b) { return b != 0; });
}

// Returns a copy; changing it does not change the grid.
std::vector<uint8_t> CRspCfgCtrl::GetCells() const { return m_content; }

bool CRspCfgCtrl::IsSlotSet(int row, int slot) const
{
    // Out-of-range coordinates read as clear instead of indexing m_content.
    if (row < 0 || row >= m_rowCount || slot < 0 || slot >= SLOTS_PER_ROW)
        return false;
    return At(row, slot) & 1;
}

void CRspCfgCtrl::SetHeaderTexts(const QString &day, const QString &time, const QString &am, const QString &pm)
{
    m_dayText = day;
    m_timeText = time;
    m_amText = am;
    m_pmText = pm;
}

void CRspCfgCtrl::SetRowLabelWidth(int width)
{
    m_rowLabelWidth = width;
    // Recomputes the grid's own geometry, then tells the layout that the size hint has changed.
    UpdateGeometry();
    updateGeometry();
}

// ---------------------------------------------------------------- commands

bool CRspCfgCtrl::AnyInBlock(int r0, int c0, int r1, int c1, bool set) const
{
    // Turns columns into whole slot ranges: with four slots per column, columns 2 to 3 become
    // slots 8 to 15.
    return AnyInSlots(r0, c0 * SLOTS_PER_COLUMN, r1, (c1 + 1) * SLOTS_PER_COLUMN - 1, set);
}

// Does not clamp its range, so rows and slots must lie inside the grid.
bool CRspCfgCtrl::AnyInSlots(int r0, int s0, int r1, int s1, bool set) const
{
    for (int row = r0; row <= r1; ++row)
        for (int slot = s0; slot <= s1; ++slot)
            if (bool(At(row, slot) & 1) == set)
                return true;
    return false;
}

void CRspCfgCtrl::ApplyBlock(int r0, int c0, int r1, int c1, bool set, int captionId)
{
    ApplySlots(r0, c0 * SLOTS_PER_COLUMN, r1, (c1 + 1) * SLOTS_PER_COLUMN - 1, set, captionId);
}

// Callers first check that something would change; this function always records an entry and emits
// CellsChanged.
void CRspCfgCtrl::ApplySlots(int r0, int s0, int r1, int s1, bool set, int captionId)
{
    for (int row = r0; row <= r1; ++row)
        std::fill_n(m_content.begin() + row * SLOTS_PER_ROW + s0, s1 - s0 + 1, uint8_t(set ? 1 : 0));
    // The recorded area is rounded out to columns: slots 5 to 9 with four per column are recorded
    // as columns 1 to 2.
    Record(captionId, r0, s0 / SLOTS_PER_COLUMN, r1, s1 / SLOTS_PER_COLUMN);
    update();
    emit CellsChanged();
}

void CRspCfgCtrl::Record(int captionId, int r0, int c0, int r1, int c1)
{
    // Drops every redo entry beyond the current position before appending. At position 2 of five
    // entries, three are kept and the new one becomes position 3.
    m_history.resize(size_t(m_position + 1));
    m_history.push_back({m_content, OrvMessage(captionId), r0, c0, r1, c1});
    m_position = int(m_history.size()) - 1;
}

void CRspCfgCtrl::MoveInHistory(int position)
{
    m_position = position;
    // Only m_content changes; the history and its entries stay, so redo can come back.
    m_content = m_history[size_t(position)].content;
    update();
    emit CellsChanged();
}

void CRspCfgCtrl::DoCommand(int command)
{
    const int lastRow = m_rowCount - 1;
    const int lastColumn = COLUMNS - 1;
    // The row and column come from the last OpenCellMenu. The block commands use the slots stored
    // by OpenBlockMenu.
    const int row = m_currentRow;
    const int column = m_currentColumn;
    struct Target {
        int r0, c0, r1, c1;
    };
    auto apply = [&](Target t, bool set, int captionId) {
        // A command runs only when some cell would change, so no history entry is recorded for a
        // no-op.
        if (AnyInBlock(t.r0, t.c0, t.r1, t.c1, !set))
            ApplyBlock(t.r0, t.c0, t.r1, t.c1, set, captionId);
    };
    auto applyBlock = [&](bool set, int captionId) {
        if (AnyInSlots(m_blockFirstRow, m_blockFirstSlot, m_blockLastRow, m_blockLastSlot, !set))
            ApplySlots(m_blockFirstRow, m_blockFirstSlot, m_blockLastRow, m_blockLastSlot, set, captionId);
    };
    const Target all{0, 0, lastRow, lastColumn};
    const Target rowCells{row, 0, row, lastColumn};
    const Target columnCells{0, column, lastRow, column};

    switch (command) {
    case ID_UNDO:
        if (CanUndo())
            MoveInHistory(m_position - 1);
        break;
    case ID_REDO:
        if (CanRedo())
            MoveInHistory(m_position + 1);
        break;
    case ID_UNDO_ALL:
        if (CanUndo())
            MoveInHistory(0);
        break;
    case ID_REDO_ALL:
        if (CanRedo())
            MoveInHistory(int(m_history.size()) - 1);
        break;
    case ID_FILL_ALL: apply(all, true, WK_MSG_FILL_ALL); break;
    case ID_FILL_ROW: apply(rowCells, true, WK_MSG_FILL_ROW); break;
    case ID_FILL_COLUMN: apply(columnCells, true, WK_MSG_FILL_COLUMN); break;
    case ID_CLEAR_ALL: apply(all, false, WK_MSG_CLEAR_ALL); break;
    case ID_CLEAR_ROW: apply(rowCells, false, WK_MSG_CLEAR_ROW); break;
    case ID_CLEAR_COLUMN: apply(columnCells, false, WK_MSG_CLEAR_COLUMN); break;
    case ID_FILL_BLOCK: applyBlock(true, WK_MSG_FILL_BLOCK); break;
    case ID_CLEAR_BLOCK: applyBlock(false, WK_MSG_CLEAR_BLOCK); break;
    default: {
        // Any other id is a copy command, and an id that maps to no row leaves the grid as it is.
        const std::vector<int> targets = CopyTargets(command);
        if (!targets.empty())
            CopyRow(row, targets);
        break;
    }
    }
}

std::vector<int> CRspCfgCtrl::CopyTargets(int command) const
{
    // Ids from ID_COPY_ROW_GROUP up to ID_COPY_ROW_TO pick a row group, and ids from
    // ID_COPY_ROW_TO on pick a single row. For example, ID_COPY_ROW_TO + 3 gives {3}; anything
    // else gives an empty list.
    const int group = command - ID_COPY_ROW_GROUP;
    if (group >= 0 && group < int(m_rowGroups.size()) && command < ID_COPY_ROW_TO)
        return m_rowGroups[size_t(group)].rows;
    const int row = command - ID_COPY_ROW_TO;
    if (row >= 0 && row < m_rowCount)
        return {row};
    return {};
}

bool CRspCfgCtrl::RowsDiffer(int a, int b) const
{
    for (int slot = 0; slot < SLOTS_PER_ROW; ++slot)
        if ((At(a, slot) & 1) != (At(b, slot) & 1))
            return true;
    return false;
}

bool CRspCfgCtrl::CopyRow(int source, const std::vector<int> &targets)
{
    if (source < 0 || source >= m_rowCount)
        return false;
    int first = source;
    int last = source;
    bool changed = false;
    for (int target : targets) {
        // Skips invalid targets, the source itself, and rows that already match, so only real
        // changes are recorded.
        if (target < 0 || target >= m_rowCount || target == source || !RowsDiffer(source, target))
            continue;
        std::copy_n(m_content.begin() + source * SLOTS_PER_ROW, SLOTS_PER_ROW,
                    m_content.begin() + target * SLOTS_PER_ROW);
        // The recorded area spans the source and every changed target: copying row 1 onto rows 6
        // and 0 records rows 0 to 6.
        first = std::min(first, target);
        last = std::max(last, target);
        changed = true;
    }
    if (!changed)
        return false;
    // One entry for the whole copy: a single undo takes every row back.
    Record(WK_MSG_GRID_COPY_ROW, first, 0, last, COLUMNS - 1);
    update();
    emit CellsChanged();
    return true;
}

// ---------------------------------------------------------------- menus

QAction *CRspCfgCtrl::AddCommand(QMenu *menu, int textId, int command)
{
    QAction *action = menu->addAction(OrvMessage(textId));
    // The command id rides in the action's data, where Action and OpenMenu read it back.
    action->setData(command);
    return action;
}

void CRspCfgCtrl::BuildMenus()
{
    m_cellMenu = new QMenu(this);
    m_cellMenu->setObjectName("cellMenu");
    AddCommand(m_cellMenu, WK_MSG_UNDO, ID_UNDO);
    AddCommand(m_cellMenu, WK_MSG_REDO, ID_REDO);
    AddCommand(m_cellMenu, WK_MSG_UNDO_ALL, ID_UNDO_ALL);
    AddCommand(m_cellMenu, WK_MSG_REDO_ALL, ID_REDO_ALL);
    m_cellMenu->addSeparator();
    QMenu *fill = m_cellMenu->addMenu(OrvMessage(WK_MSG_FILL));
    AddCommand(fill, WK_MSG_FILL_ALL, ID_FILL_ALL);
    AddCommand(fill, WK_MSG_FILL_ROW, ID_FILL_ROW);
    AddCommand(fill, WK_MSG_FILL_COLUMN, ID_FILL_COLUMN);
    QMenu *clear = m_cellMenu->addMenu(OrvMessage(WK_MSG_CLEAR));
    AddCommand(clear, WK_MSG_CLEAR_ALL, ID_CLEAR_ALL);
    AddCommand(clear, WK_MSG_CLEAR_ROW, ID_CLEAR_ROW);
    AddCommand(clear, WK_MSG_CLEAR_COLUMN, ID_CLEAR_COLUMN);
    m_copyMenu = m_cellMenu->addMenu(OrvMessage(WK_MSG_GRID_COPY_ROW_TO));
    m_copyMenu->setObjectName("copyRowMenu");
    // The copy submenu stays hidden until BuildCopyMenu shows it for a grid of more than one row.
    m_copyMenu->menuAction()->setVisible(false);

    m_blockMenu = new QMenu(this);
    m_blockMenu->setObjectName("blockMenu");
    AddCommand(m_blockMenu, WK_MSG_FILL_BLOCK, ID_FILL_BLOCK);
    AddCommand(m_blockMenu, WK_MSG_CLEAR_BLOCK, ID_CLEAR_BLOCK);
}

void CRspCfgCtrl::SetRowGroups(const std::vector<RowGroup> &groups)
{
    m_rowGroups = groups;
    BuildCopyMenu();
}

void CRspCfgCtrl::BuildCopyMenu()
{
    m_copyMenu->clear();
    // Groups beyond the number of ids between ID_COPY_ROW_GROUP and ID_COPY_ROW_TO get no action,
    // so a group id never collides with a row id.
    for (size_t i = 0; i < m_rowGroups.size() && int(i) < ID_COPY_ROW_TO - ID_COPY_ROW_GROUP; ++i)
        AddCommand(m_copyMenu, m_rowGroups[i].textId, ID_COPY_ROW_GROUP + int(i));
    if (!m_rowGroups.empty())
        m_copyMenu->addSeparator();
    for (int row = 0; row < m_rowCount; ++row) {
        // Row labels are read when the menu is built; a row without a label is named by its
        // number.
        QAction *action = m_copyMenu->addAction(row < m_rowLabels.size() ? m_rowLabels[row] : QString::number(row));
        action->setData(ID_COPY_ROW_TO + row);
    }
    // A one-row grid has nowhere to copy to, so the submenu stays hidden.
    m_copyMenu->menuAction()->setVisible(m_rowCount > 1);
}

QAction *CRspCfgCtrl::Action(int command) const
{
    // findChildren searches recursively, so actions in the Fill, Clear and copy submenus are found
    // too. The result is used without a null check, so every id looked up here must have been
    // added by BuildMenus.
    for (QMenu *menu : {m_cellMenu, m_blockMenu})
        for (QAction *action : menu->findChildren<QAction *>())
            if (action->data().toInt() == command)
                return action;
    return nullptr;
}

void CRspCfgCtrl::OpenMenu(QMenu *menu, QPoint globalPoint)
{
    // Opened after the mouse handler has returned, so that the menu's own
    // event loop does not run inside it.
    m_menuPending = true;
    // m_menuPending stays true until the menu closes, which makes OpenCellMenu and OpenBlockMenu
    // refuse a second menu meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, menu, globalPoint] {
            // The QPointer tells whether the grid was destroyed while the menu ran; if it was, no
            // member is touched.
            QPointer<CRspCfgCtrl> self(this);
            emit MenuActive(true);
            // When m_menuHook is set, it chooses the action and the menu is not shown.
            QAction *chosen = m_menuHook ? m_menuHook(menu) : menu->exec(globalPoint);
            if (!self)
                return;
            m_menuPending = false;
            if (m_blockMenuOpen) {
                m_blockMenuOpen = false;
                update();
            }
            emit MenuActive(false);
            // The action runs only if it is still enabled and the grid has not been disabled while
            // the menu was open.
            if (chosen && chosen->isEnabled() && isEnabled())
                DoCommand(chosen->data().toInt());
        },
        Qt::QueuedConnection);
}

bool CRspCfgCtrl::OpenBlockMenu(int r0, int s0, int r1, int s1, QPoint globalPoint)
{
    if (m_menuPending)
        return false;
    // The block is kept in slots because DoCommand, MenuBlock and paintEvent all read it later.
    m_blockFirstRow = r0;
    m_blockFirstSlot = s0;
    m_blockLastRow = r1;
    m_blockLastSlot = s1;
    // The user sees which cells the menu's commands would change.
    m_blockMenuOpen = true;
    update();
    // Fill is offered when any slot in the block is clear, and Clear when any slot is set.
    Action(ID_FILL_BLOCK)->setEnabled(AnyInSlots(r0, s0, r1, s1, false));
    Action(ID_CLEAR_BLOCK)->setEnabled(AnyInSlots(r0, s0, r1, s1, true));
    OpenMenu(m_blockMenu, globalPoint);
    return true;
}

bool CRspCfgCtrl::MenuBlock(int *firstRow, int *firstSlot, int *lastRow, int *lastSlot) const
{
    if (!m_blockMenuOpen)
        return false;
    *firstRow = m_blockFirstRow;
    *firstSlot = m_blockFirstSlot;
    *lastRow = m_blockLastRow;
    *lastSlot = m_blockLastSlot;
    return true;
}

void CRspCfgCtrl::OpenKeyboardMenu()
{
    if (!isEnabled() || m_dragging)
        return;
    const int column = m_cursorSlot / SLOTS_PER_COLUMN;
    // The menu opens at the centre of the cell holding the cursor.
    const QPoint at = mapToGlobal(m_geometry.Cell(m_cursorRow, column).center());
    int r0 = 0, s0 = 0, r1 = 0, s1 = 0;
    // A block of one quarter is the cursor's cell, as with a drag that ends
    // where it began.
    if (KeyboardBlock(&r0, &s0, &r1, &s1) && (r0 != r1 || s0 != s1)) {
        OpenBlockMenu(r0, s0, r1, s1, at);
        return;
    }
    OpenCellMenu(m_cursorRow, column, at);
}

// ---------------------------------------------------------------- mouse and keys

void CRspCfgCtrl::SetCursor(int row, int slot)
{
    // Clamps to the grid: a row of -1 becomes 0.
    m_cursorRow = std::clamp(row, 0, m_rowCount - 1);
    m_cursorSlot = std::clamp(slot, 0, int(SLOTS_PER_ROW) - 1);
    update();
}

bool CRspCfgCtrl::KeyboardBlock(int *firstRow, int *firstSlot, int *lastRow, int *lastSlot) const
{
    // Returns the corners ordered whichever way the cursor moved. With the anchor at row 3, slot
    // 10 and the cursor at row 1, slot 4, it gives rows 1 to 3 and slots 4 to 10.
    if (!m_keyBlock)
        return false;
    *firstRow = std::min(m_anchorRow, m_cursorRow);
    *lastRow = std::max(m_anchorRow, m_cursorRow);
    *firstSlot = std::min(m_anchorSlot, m_cursorSlot);
    *lastSlot = std::max(m_anchorSlot, m_cursorSlot);
    return true;
}

bool CRspCfgCtrl::MoveCursor(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Shift selects as the cursor moves; it moves the same way with or
    // without Shift, by quarter hours unless Ctrl is held.
    const bool extend = modifiers & Qt::ShiftModifier;
    const bool byHour = modifiers & Qt::ControlModifier;
    const int lastRow = m_rowCount - 1;
    const int lastSlot = SLOTS_PER_ROW - 1;
    int row = m_cursorRow;
    int slot = m_cursorSlot;
    switch (event->key()) {
    case Qt::Key_Left:
        // Ctrl moves a whole column only if one fits; otherwise the cursor stays. With four slots
        // per column, slot 2 stays at 2 and slot 6 goes to 2.
        slot = byHour ? (slot >= SLOTS_PER_COLUMN ? slot - SLOTS_PER_COLUMN : slot) : std::max(slot - 1, 0);
        break;
    case Qt::Key_Right:
        slot = byHour ? (slot + SLOTS_PER_COLUMN <= lastSlot ? slot + SLOTS_PER_COLUMN : slot)
                      : std::min(slot + 1, lastSlot);
        break;
    case Qt::Key_Up: row = std::max(row - 1, 0); break;
    case Qt::Key_Down: row = std::min(row + 1, lastRow); break;
    case Qt::Key_Home:
        slot = 0;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case Qt::Key_End:
        slot = lastSlot;
        if (modifiers & Qt::ControlModifier)
            row = lastRow;
        break;
    default: return false;
    }
    // The anchor is the cursor's place before the first Shift move. Later Shift moves keep that
    // anchor, and any move without Shift drops the block.
    if (extend && !m_keyBlock) {
        m_keyBlock = true;
        m_anchorRow = m_cursorRow;
        m_anchorSlot = m_cursorSlot;
    } else if (!extend) {
        m_keyBlock = false;
    }
    m_cursorRow = row;
    m_cursorSlot = slot;
    update();
    return true;
}

void CRspCfgCtrl::ChangeAtCursor(std::optional<bool> fill)
{
    // Without a keyboard block the range is the single slot under the cursor.
    int r0 = m_cursorRow, s0 = m_cursorSlot, r1 = m_cursorRow, s1 = m_cursorSlot;
    const bool block = KeyboardBlock(&r0, &s0, &r1, &s1);
    // Toggling fills a block with any clear quarter, and clears a full one.
    const bool set = fill.value_or(AnyInSlots(r0, s0, r1, s1, false));
    if (!AnyInSlots(r0, s0, r1, s1, !set))
        return; // nothing would change
    // The caption says block or quarter, so the undo entry names what changed.
    const int caption = block ? (set ? WK_MSG_FILL_BLOCK : WK_MSG_CLEAR_BLOCK)
                              : (set ? WK_MSG_GRID_FILL_QUARTER : WK_MSG_GRID_CLEAR_QUARTER);
    ApplySlots(r0, s0, r1, s1, set, caption);
}

void CRspCfgCtrl::ClickCell(QPoint point)
{
    int row = 0;
    int column = 0;
    if (!m_geometry.CellAt(point, &row, &column))
        return;
    // Toggles the whole cell: a fully set cell is cleared, and a cell with any clear slot is
    // filled. A point outside the cells does nothing.
    const bool allSet = !AnyInBlock(row, column, row, column, false);
    ApplyBlock(row, column, row, column, !allSet, allSet ? WK_MSG_CLEAR_CELL : WK_MSG_FILL_CELL);
}

void CRspCfgCtrl::EndDrag()
{
    // Repaints only when a drag was running, to remove its band.
    if (m_dragging)
        update();
    m_dragging = false;
    m_moved = false;
}

void CRspCfgCtrl::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    const QPoint point = event->position().toPoint();
    int cursorRow = 0;
    int cursorSlot = 0;
    // A left or right press on a slot moves the keyboard cursor there and drops any keyboard
    // block.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) &&
        m_geometry.SlotAt(point, &cursorRow, &cursorSlot)) {
        // The keyboard carries on from where the mouse was.
        m_keyBlock = false;
        m_cursorRow = cursorRow;
        m_cursorSlot = cursorSlot;
        update();
    }
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // A drag can start only inside the cell area; a press elsewhere just takes focus.
        if (m_geometry.cellArea.contains(point)) {
            m_dragging = true;
            m_moved = false;
            m_start = m_current = point;
        }
        return;
    }
    if (event->button() != Qt::RightButton)
        return;
    // A right press cancels any drag before opening the cell menu for the cell under the point.
    EndDrag();
    int row = 0;
    int column = 0;
    if (m_geometry.CellAt(point, &row, &column))
        OpenCellMenu(row, column, mapToGlobal(point));
}

void CRspCfgCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key opens the menu at the cursor; a right click has already
    // opened it on its button press.
    if (event->reason() != QContextMenuEvent::Keyboard)
        return;
    OpenKeyboardMenu();
}

void CRspCfgCtrl::OpenCellMenu(int row, int column, QPoint globalPoint)
{
    // A second right click before the first menu opened changes nothing.
    if (m_menuPending)
        return;
    // Stored for DoCommand, which runs once the queued menu returns.
    m_currentRow = row;
    m_currentColumn = column;
    const int lastRow = m_rowCount - 1;
    const int lastColumn = COLUMNS - 1;
    Action(ID_UNDO)->setEnabled(CanUndo());
    Action(ID_UNDO_ALL)->setEnabled(CanUndo());
    Action(ID_REDO)->setEnabled(CanRedo());
    Action(ID_REDO_ALL)->setEnabled(CanRedo());
    // Each fill or clear action is enabled only when it would change at least one slot.
    Action(ID_FILL_ALL)->setEnabled(AnyInBlock(0, 0, lastRow, lastColumn, false));
    Action(ID_FILL_ROW)->setEnabled(AnyInBlock(row, 0, row, lastColumn, false));
    Action(ID_FILL_COLUMN)->setEnabled(AnyInBlock(0, column, lastRow, column, false));
    Action(ID_CLEAR_ALL)->setEnabled(AnyInBlock(0, 0, lastRow, lastColumn, true));
    Action(ID_CLEAR_ROW)->setEnabled(AnyInBlock(row, 0, row, lastColumn, true));
    Action(ID_CLEAR_COLUMN)->setEnabled(AnyInBlock(0, column, lastRow, column, true));
    // A copy is offered where it changes a row.
    for (QAction *action : m_copyMenu->actions()) {
        const std::vector<int> targets = CopyTargets(action->data().toInt());
        // A copy action is enabled when at least one of its target rows differs from this row.
        action->setEnabled(std::any_of(targets.begin(), targets.end(),
                                       [&](int target) { return target != row && RowsDiffer(row, target); }));
    }
    OpenMenu(m_cellMenu, globalPoint);
}

void CRspCfgCtrl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Any move counts, even one that comes back to the start; the release handles that case.
    m_moved = true;
    m_current = event->position().toPoint();
    update();
}

void CRspCfgCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    const QPoint point = event->position().toPoint();
    // EndDrag resets m_moved, so its value is kept first.
    const bool moved = m_moved;
    m_current = point;
    EndDrag();
    if (!moved) {
        ClickCell(point);
        return;
    }
    // A drag that ends back at its starting point does nothing, neither toggle nor menu.
    if (point == m_start)
        return;
    int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    if (!m_geometry.BlockCorners(m_start, point, &r0, &c0, &r1, &c1))
        return;
    // A drag that stays inside one cell acts as a click on it.
    if (r0 == r1 && c0 == c1) {
        ClickCell(point);
        return;
    }
    // The block always covers whole columns: columns 2 to 4 with four slots per column become
    // slots 8 to 19.
    OpenBlockMenu(r0, c0 * SLOTS_PER_COLUMN, r1, (c1 + 1) * SLOTS_PER_COLUMN - 1, mapToGlobal(point));
}

void CRspCfgCtrl::focusInEvent(QFocusEvent *event)
{
    update(); // the cursor shows
    QWidget::focusInEvent(event);
}

void CRspCfgCtrl::focusOutEvent(QFocusEvent *event)
{
    // Losing focus, for example to a menu or another window, cancels a drag so no band is left
    // behind.
    EndDrag();
    update();
    QWidget::focusOutEvent(event);
}

void CRspCfgCtrl::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape) {
        // Escape cancels a drag first, then a keyboard block, and only then goes to the parent.
        if (m_dragging) {
            EndDrag();
            return;
        }
        if (m_keyBlock) {
            m_keyBlock = false;
            update();
            return;
        }
        // Otherwise Escape is the dialog's.
        QWidget::keyPressEvent(event);
        return;
    }
    // While disabled or dragging, every other key goes to the parent.
    if (!isEnabled() || m_dragging) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        DoCommand(ID_UNDO);
        return;
    }
    // Ctrl+Y also redoes, whatever the platform's Redo sequence is.
    if (event->matches(QKeySequence::Redo) || (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
        DoCommand(ID_REDO);
        return;
    }
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        OpenKeyboardMenu();
        return;
    }
    // Space toggles, Insert fills and Delete clears, and only without modifiers; with modifiers
    // these keys fall through to cursor moves or the parent.
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space: ChangeAtCursor(std::nullopt); return;
        case Qt::Key_Insert: ChangeAtCursor(true); return;
        case Qt::Key_Delete: ChangeAtCursor(false); return;
        default: break;
        }
    }
    if (MoveCursor(event))
        return;
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- geometry and drawing

void CRspCfgCtrl::UpdateGeometry()
{
    // Depends on the font height, the row label width and the row count, which is why resize, font
    // change and SetRowLabelWidth all call it.
    m_geometry = ComputeRspCfgGeometry(rect(), fontMetrics().height(), m_rowLabelWidth, m_rowCount);
}

void CRspCfgCtrl::resizeEvent(QResizeEvent *event)
{
    UpdateGeometry();
    QWidget::resizeEvent(event);
}

void CRspCfgCtrl::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        UpdateGeometry();
    QWidget::changeEvent(event);
}

QSize CRspCfgCtrl::sizeHint() const
{
    const int h = fontMetrics().height();
    const int columnWidth = fontMetrics().horizontalAdvance(QStringLiteral("00")) + 8;
    // Wide enough for two digits plus 8 pixels per column. The height is 2.8 font heights plus 2
    // for the header, then 1.3 font heights per row. With a 16-pixel font and 8 rows: 44 + 2 + 8 ×
    // 20 = 206.
    return QSize(m_rowLabelWidth + 5 + COLUMNS * columnWidth, int(2.8 * h) + 2 + m_rowCount * int(1.3 * h));
}

QSize CRspCfgCtrl::minimumSizeHint() const
{
    const int h = fontMetrics().height();
    // The minimum keeps 8 pixels per column and half a font height per row, but never less than 4
    // pixels: 8 pixels per row for a 16-pixel font.
    return QSize(m_rowLabelWidth + 5 + COLUMNS * 8, int(2.8 * h) + 2 + m_rowCount * std::max(h / 2, 4));
}

void CRspCfgCtrl::paintEvent(QPaintEvent *)
{
    const RspCfgGeometry &g = m_geometry;
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QColor face = pal.color(QPalette::Active, QPalette::Button);
    const QColor window = pal.color(QPalette::Active, QPalette::Base);
    const QColor text = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // A disabled grid shows set slots in the palette's Dark colour and draws neither block nor
    // cursor.
    const QColor set = enabled ? kSetColour : pal.color(QPalette::Active, QPalette::Dark);

    QPainter p(this);
    p.fillRect(rect(), face);
    p.setPen(text);

    // Header boxes with a raised edge.
    qDrawShadePanel(&p, g.corner, pal, false, 1);
    qDrawShadePanel(&p, g.columnHeader, pal, false, 1);
    const QRect cornerInside = g.corner.adjusted(2, 1, -2, -1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(g.corner.topLeft() + QPoint(1, 1), g.corner.bottomRight() - QPoint(1, 1));
    p.setPen(text);
    p.drawText(cornerInside, Qt::AlignLeft | Qt::AlignBottom, m_dayText);
    p.drawText(cornerInside, Qt::AlignRight | Qt::AlignTop, m_timeText);

    // Upper half of the column header: AM over the first twelve hours, PM
    // over the rest; lower half: the hour of each column.
    const int half = g.columnHeader.height() / 2;
    const int upperTop = g.columnHeader.top();
    const int lowerTop = upperTop + half;
    auto span = [&](int first, int last, int top, int height) {
        return QRect(QPoint(g.columns[size_t(first)].left(), top), QPoint(g.columns[size_t(last)].right(), top + height - 1));
    };
    // span indexes g.columns up to 23, so the geometry must provide at least 24 columns.
    p.drawText(span(0, 11, upperTop, half), Qt::AlignCenter, m_amText);
    p.drawText(span(12, 23, upperTop, half), Qt::AlignCenter, m_pmText);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(g.columnHeader.left() + 2, lowerTop, g.columnHeader.right() - 2, lowerTop);
    p.drawLine(g.columns[11].right(), upperTop + 2, g.columns[11].right(), g.columnHeader.bottom() - 2);
    p.setPen(text);
    for (int c = 0; c < COLUMNS; ++c)
        p.drawText(span(c, c, lowerTop, g.columnHeader.bottom() - lowerTop + 1), Qt::AlignCenter, QString::number(c));

    // Row labels, one "a" from the left.
    const int labelLeft = fontMetrics().horizontalAdvance(QLatin1Char('a'));
    for (int r = 0; r < m_rowCount && r < m_rowLabels.size(); ++r) {
        const QRect &row = g.rows[size_t(r)];
        p.drawText(QRect(labelLeft, row.top(), std::max(g.corner.right() - labelLeft, 0), row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_rowLabels[r]);
    }

    // Cell area with its grid lines, then the slots.
    if (!g.cellArea.isValid())
        return;
    p.fillRect(g.cellArea, window);
    p.setPen(face);
    for (const QRect &row : g.rows)
        p.drawLine(g.cellArea.left(), row.bottom(), g.cellArea.right(), row.bottom());
    for (const QRect &column : g.columns)
        p.drawLine(column.right(), g.cellArea.top(), column.right(), g.cellArea.bottom());
    for (int r = 0; r < m_rowCount; ++r)
        for (int slot = 0; slot < SLOTS_PER_ROW; ++slot)
            if (At(r, slot) & 1)
                p.fillRect(g.Slot(r, slot / SLOTS_PER_COLUMN, slot % SLOTS_PER_COLUMN), set);

    // The block whose menu is open, or the one selected from the keyboard,
    // then the cursor on its quarter.
    int r0 = 0, s0 = 0, r1 = 0, s1 = 0;
    // The open menu's block takes precedence over a keyboard block because of the short-circuit.
    if (enabled && (MenuBlock(&r0, &s0, &r1, &s1) || KeyboardBlock(&r0, &s0, &r1, &s1))) {
        const QRect area = g.Slot(r0, s0 / SLOTS_PER_COLUMN, s0 % SLOTS_PER_COLUMN)
                               .united(g.Slot(r1, s1 / SLOTS_PER_COLUMN, s1 % SLOTS_PER_COLUMN));
        QColor shade = pal.color(QPalette::Active, QPalette::Highlight);
        shade.setAlpha(90);
        p.fillRect(area, shade);
        p.setPen(QPen(pal.color(QPalette::Active, QPalette::Highlight), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area.adjusted(0, 0, -1, -1));
    }
    if (enabled && hasFocus()) {
        const QRect cursor = g.Slot(m_cursorRow, m_cursorSlot / SLOTS_PER_COLUMN, m_cursorSlot % SLOTS_PER_COLUMN);
        // Dark outside, light inside: seen on set and on clear slots alike.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal.color(QPalette::Active, QPalette::WindowText), 1));
        p.drawRect(cursor.adjusted(-1, -1, 0, 0));
        p.setPen(QPen(window, 1));
        p.drawRect(cursor.adjusted(0, 0, -1, -1));
    }

    if (m_dragging && m_moved) {
        // The band is clipped to the cell area, so dragging past the edge does not paint over the
        // headers.
        p.setClipRect(g.cellArea);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(RspCfgGeometry::Band(m_start, m_current));
    }
}
