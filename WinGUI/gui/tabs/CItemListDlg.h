// The design shared by the tabs that list records kept by the AMS (Izo
// servers, acknowledgement states, users): the records, the list view that
// shows them, the refresh with its selection, and the temporary ids of
// records whose add is outstanding.
//
// Everything here lives on the GUI thread: the list answers reach the tab as
// posted completions, so the records need no lock.
//
// The tab class derives from its page widget and from CItemListDlg of its
// record type; it adds the columns, the buttons and the property dialog.
// Every record type begins with an int id.
#pragma once

#include "COrvItemListModel.h"
#include "COrvTabHost.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

template <class T> class CItemListDlg : public COrvItemListSource {
public:
    // maxItems: largest number of rows shown, -1 without limit; sorted:
    // sort the records before every display.
    CItemListDlg(COrvTabHost &host, int maxItems, bool sorted) : m_maxItems(maxItems), m_sorted(sorted), m_host(host)
    {
    }
    CItemListDlg(const CItemListDlg &) = delete;
    CItemListDlg &operator=(const CItemListDlg &) = delete;

    // Asks the tab's own window to refresh later.
    virtual void PostRefresh() = 0;
    // After a record was appended; gets the stored copy.
    virtual void OnItemAdded(T &item) = 0;
    virtual int GetItemId(const T &item) const { return item.id; }
    virtual bool IsItemVisible(const T &) const { return true; }
    // Enables and relabels the tab's controls.
    virtual void UpdateButtons() = 0;

    // Sorts (when the tab sorts) and shows the leading visible records. The
    // rows that were selected stay selected by their records, wherever the
    // sort moves them; a record that is no longer shown leaves the
    // selection. A select id other than 0 replaces the selection with the
    // row of that record (no row when none has it), scrolled into view.
    void Refresh(int selectId)
    {
        std::set<int> selected = m_selectedIds;
        int currentId = m_currentId;
        if (selectId != 0) {
            selected = {selectId};
            currentId = selectId;
        }
        // Only record types with an order can be sorted (states keep the AMS's order).
        if constexpr (requires(const T &a, const T &b) { a < b; }) {
            if (m_sorted)
                std::stable_sort(m_items.begin(), m_items.end());
        }
        int count = 0;
        while (count < int(m_items.size()) && IsItemVisible(m_items[size_t(count)]))
            ++count;
        m_visibleCount = count;
        m_model->SetRowCount(count);

        QItemSelection rows;
        QModelIndex current;
        for (int row = 0; row < count; ++row) {
            const int id = GetItemId(m_items[size_t(row)]);
            QModelIndex index = m_model->index(row, 0);
            if (selected.count(id))
                rows.select(index, index);
            if (id == currentId)
                current = index;
        }
        QItemSelectionModel *selection = m_listCtrl->selectionModel();
        m_restoringSelection = true;
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        m_restoringSelection = false;
        NoteSelection();
        if (selectId != 0 && current.isValid()) {
            m_listCtrl->scrollTo(current);
            m_listCtrl->setFocus();
        }
        UpdateButtons();
    }

    // The user changed the selection: it is kept as the ids of the selected
    // records, which the next refresh selects again wherever they are.
    void NoteSelection()
    {
        if (m_restoringSelection)
            return;
        std::vector<int> ids = SelectedIds();
        m_selectedIds = std::set<int>(ids.begin(), ids.end());
        const int row = m_listCtrl->selectionModel()->currentIndex().row();
        m_currentId = row >= 0 && row < m_visibleCount && row < int(m_items.size())
                          ? GetItemId(m_items[size_t(row)])
                          : 0;
    }

    // Appends a copy of the record.
    void AddItem(const T &item)
    {
        m_items.push_back(item);
        OnItemAdded(m_items.back());
    }

    void ClearItems()
    {
        m_items.clear();
        PostRefresh();
    }

    // Gives the record with the temporary id the AMS's id (a selection of it
    // stays). No refresh.
    bool ReplaceId(int oldId, int newId)
    {
        for (T &item : m_items) {
            if (item.id == oldId) {
                item.id = newId;
                if (m_selectedIds.erase(oldId))
                    m_selectedIds.insert(newId);
                if (m_currentId == oldId)
                    m_currentId = newId;
                return true;
            }
        }
        return false;
    }

    // -(1 + largest absolute id), -1 for an empty list.
    int NewTempId() const
    {
        int largest = 0;
        for (const T &item : m_items)
            largest = std::max(largest, std::abs(item.id));
        return ~largest;
    }

    // A record confirmed in the Add dialog: gives it a temporary id,
    // appends it and selects its row. Returns a copy of the stored record,
    // for the add request.
    T AppendNewItem(T item)
    {
        item.id = NewTempId();
        m_items.push_back(std::move(item));
        OnItemAdded(m_items.back());
        const int id = m_items.back().id;
        Refresh(id);
        return m_items[size_t(FindItem(id))];
    }

    // Index of the record with that id, -1 when none has it.
    int FindItem(int id) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (GetItemId(m_items[i]) == id)
                return int(i);
        return -1;
    }
    T *Item(int id)
    {
        const int index = FindItem(id);
        return index >= 0 ? &m_items[size_t(index)] : nullptr;
    }

    // The index of the only selected row, -1 for none or several.
    int GetSingleSelection() const
    {
        std::vector<int> rows = SelectedRows();
        return rows.size() == 1 ? rows.front() : -1;
    }

    // Rows of the selection in ascending order.
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex &index : m_listCtrl->selectionModel()->selectedRows())
            if (index.row() < m_visibleCount && index.row() < int(m_items.size()))
                rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Ids of the selected records, in row order.
    std::vector<int> SelectedIds() const
    {
        std::vector<int> ids;
        for (int row : SelectedRows())
            ids.push_back(GetItemId(m_items[size_t(row)]));
        return ids;
    }

    bool IsLoggedOn() const { return m_host.IsLoggedOn(); }

    // Below the limit of shown rows.
    bool CanAdd() const { return m_maxItems < 0 || m_visibleCount < m_maxItems; }

    QVariant CellData(int row, int column, int role) const override
    {
        if (row < 0 || row >= int(m_items.size()))
            return {};
        return ItemData(m_items[size_t(row)], column, role);
    }

    // Test and display access.
    int VisibleCount() const { return m_visibleCount; }
    QTableView *ListView() const { return m_listCtrl; }
    COrvItemListModel *Model() const { return m_model; }
    // A copy of the records in display order.
    std::vector<T> Items() const { return m_items; }

protected:
    // A cell of a record: the display text of the column, or another role.
    virtual QVariant ItemData(const T &item, int column, int role) const = 0;

    // Some other record than the one of exceptId has a field equal, as
    // displayed and without regard to case, to text.
    template <class Field> bool IsTaken(const std::string &text, int exceptId, Field &&field) const
    {
        const QString wanted = QString::fromUtf8(text.c_str());
        for (const T &item : m_items)
            if (GetItemId(item) != exceptId &&
                QString::fromUtf8(field(item).c_str()).compare(wanted, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // Creates the list view with its columns (header text, width).
    QTableView *CreateListView(QWidget *parent, const std::vector<std::pair<QString, int>> &columns,
                               QAbstractItemView::SelectionMode mode)
    {
        QStringList headers;
        for (const auto &column : columns)
            headers << column.first;
        m_listCtrl = new QTableView(parent);
        m_model = new COrvItemListModel(*this, headers, m_listCtrl);
        m_listCtrl->setModel(m_model);
        m_listCtrl->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_listCtrl->setSelectionMode(mode);
        m_listCtrl->setSortingEnabled(false);
        m_listCtrl->setShowGrid(false);
        m_listCtrl->setAlternatingRowColors(true);
        m_listCtrl->setWordWrap(false);
        m_listCtrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tab leaves the list instead of walking its cells.
        m_listCtrl->setTabKeyNavigation(false);
        m_listCtrl->verticalHeader()->hide();
        m_listCtrl->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_listCtrl->verticalHeader()->setDefaultSectionSize(m_listCtrl->fontMetrics().height() + 8);
        m_listCtrl->horizontalHeader()->setSectionsClickable(false);
        m_listCtrl->horizontalHeader()->setHighlightSections(false);
        m_listCtrl->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_listCtrl->horizontalHeader()->setStretchLastSection(true);
        // Header texts lined up with the cell texts below them.
        m_listCtrl->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 3px 4px; }"));
        for (int i = 0; i < int(columns.size()); ++i)
            m_listCtrl->setColumnWidth(i, columns[size_t(i)].second);
        return m_listCtrl;
    }

    std::vector<T> m_items;
    QTableView *m_listCtrl = nullptr;
    COrvItemListModel *m_model = nullptr;
    int m_maxItems;
    bool m_sorted;
    int m_visibleCount = 0;
    COrvTabHost &m_host;

private:
    std::set<int> m_selectedIds; // the selection, by record
    int m_currentId = 0;         // the record of the current row
    bool m_restoringSelection = false;
};
