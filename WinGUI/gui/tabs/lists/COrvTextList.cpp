/*
 * Provides a flat list model of rows that each hold a text, a value and an optional tooltip, a
 * read-only list view over it, and a names list of (id, name) pairs. SetRows replaces every row
 * through a model reset and restores the selection and the current row by value. m_filling keeps
 * SelectionChanged from being emitted during the refill. COrvNamesList sorts the names with a
 * case-insensitive numeric collation, breaks ties by id, and reads the ids back from the row
 * values.
 */
#include "COrvTextList.h"

#include <QCollator>
#include <QItemSelectionModel>

#include <algorithm>

// ---- COrvListModel -----------------------------------------------------------------------------

void COrvListModel::SetRows(std::vector<OrvListRow> rows)
{
    // A full reset, so attached views drop every old index and selection before the new rows
    // appear.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Flat list: a valid parent has no children.
int COrvListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant COrvListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and indexes with a parent, so the row lookup below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OrvListRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.text;
    // An empty tooltip returns a null variant, so the view shows no tooltip.
    case Qt::ToolTipRole: return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
    case Qt::UserRole: return row.value;
    default: return {};
    }
}

// ---- COrvTextList ------------------------------------------------------------------------------

COrvTextList::COrvTextList(QAbstractItemView::SelectionMode mode, QWidget *parent)
    : QListView(parent), m_model(new COrvListModel(this))
{
    setModel(m_model);
    setSelectionMode(mode);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Connected after setModel, because setModel replaces the view's selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_filling)
            emit SelectionChanged();
    });
}

// Linear scan; returns the first row holding the value, or -1 when none does.
int COrvTextList::RowOf(const QVariant &value) const
{
    const std::vector<OrvListRow> &rows = m_model->Rows();
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row].value == value)
            return int(row);
    return -1;
}

void COrvTextList::SetRows(std::vector<OrvListRow> rows, bool keepSelection)
{
    // Read before the model reset, which drops the selection and the current index.
    const std::vector<QVariant> selected = keepSelection ? SelectedValues() : std::vector<QVariant>();
    const QVariant current = keepSelection && currentIndex().isValid() ? ValueAt(currentIndex().row()) : QVariant();
    m_filling = true;
    m_model->SetRows(std::move(rows));
    QItemSelection selection;
    for (const QVariant &value : selected) {
        const int row = RowOf(value);
        if (row >= 0)
            selection.select(m_model->index(row), m_model->index(row));
    }
    // Values that are no longer present are dropped: with ids 4 and 9 selected and 9 gone, only 4
    // stays selected; an empty selection simply clears.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int currentRow = current.isValid() ? RowOf(current) : -1;
    if (currentRow >= 0)
        selectionModel()->setCurrentIndex(m_model->index(currentRow), QItemSelectionModel::NoUpdate);
    m_filling = false;
}

std::vector<int> COrvTextList::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // The selection model gives no row order, so rows are sorted to make the values follow the
    // list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<QVariant> COrvTextList::SelectedValues() const
{
    std::vector<QVariant> values;
    for (int row : SelectedRows())
        values.push_back(ValueAt(row));
    return values;
}

void COrvTextList::SetSelected(int row, bool selected)
{
    // An out-of-range row is ignored.
    if (row < 0 || row >= Count())
        return;
    selectionModel()->select(m_model->index(row),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void COrvTextList::SelectOnly(int row)
{
    // An out-of-range row, such as -1, clears the selection instead.
    if (row < 0 || row >= Count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    // Clears the other rows, selects this one, makes it current and scrolls it into view.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

// ---- COrvNamesList -----------------------------------------------------------------------------

COrvNamesList::COrvNamesList(QWidget *parent) : COrvTextList(QAbstractItemView::ExtendedSelection, parent) {}

void COrvNamesList::Fill(std::vector<std::pair<int, QString>> items, bool keepSelection)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Case is ignored and digit runs compare as numbers, so "plan 2" comes before "Plan 10"; equal
    // names fall back to the smaller id first.
    std::stable_sort(items.begin(), items.end(), [&](const auto &a, const auto &b) {
        const int order = collator.compare(a.second, b.second);
        return order != 0 ? order < 0 : a.first < b.first;
    });
    std::vector<OrvListRow> rows;
    rows.reserve(items.size());
    for (auto &[id, name] : items)
        rows.push_back({std::move(name), id, QString()});
    SetRows(std::move(rows), keepSelection);
}

std::vector<int> COrvNamesList::SelectedIds() const
{
    std::vector<int> ids;
    for (const QVariant &value : SelectedValues())
        ids.push_back(value.toInt());
    return ids;
}

std::vector<int> COrvNamesList::Ids() const
{
    std::vector<int> ids;
    // In list order, which is the sorted order from Fill.
    for (const OrvListRow &row : Model()->Rows())
        ids.push_back(row.value.toInt());
    return ids;
}
