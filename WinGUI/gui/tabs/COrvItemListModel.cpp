/*
 * Serves a table that holds only a row count and the header texts. Each cell's value is asked of
 * the source's CellData when the view draws it. Text alignment is the one role the model answers
 * itself, as left and vertically centred, for both cells and headers.
 */
#include "COrvItemListModel.h"

COrvItemListModel::COrvItemListModel(const COrvItemListSource &source, QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_source(source), m_headers(std::move(headers))
{
}

void COrvItemListModel::SetRowCount(int count)
{
    // A negative count is taken as zero. Growing inserts rows from m_rows to count-1 at the end,
    // and shrinking removes rows from count to m_rows-1; e.g. going from 5 to 3 removes rows 3 and
    // 4.
    count = std::max(count, 0);
    if (count > m_rows) {
        beginInsertRows({}, m_rows, count - 1);
        m_rows = count;
        endInsertRows();
    } else if (count < m_rows) {
        beginRemoveRows({}, count, m_rows - 1);
        m_rows = count;
        endRemoveRows();
    }
    // The rows that remain may now show other records, so every cell is reported changed. With no
    // rows or no headers there is no valid range, and nothing is reported.
    if (m_rows > 0 && !m_headers.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_headers.size()) - 1));
}

int COrvItemListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int COrvItemListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant COrvItemListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return m_source.CellData(index.row(), index.column(), role);
}

QVariant COrvItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size()) {
        if (role == Qt::DisplayRole)
            return m_headers[section];
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}
