// The design shared by the tabs that list records kept by the AMS (Izo
// servers, acknowledgement states, users): the records, the list view that
// shows them, the recursive lock that guards them, the refresh, the
// selection and the temporary ids of records whose add is outstanding.
//
// The tab class derives from its page widget and from CItemListDlg of its
// record type; it adds the columns, the buttons and the property dialog.
// Every record type begins with an int id.
#pragma once

#include "COrvItemListModel.h"
#include "COrvMainApp.h"
#include "wk_mutex.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cstdlib>
#include <vector>

template <class T> class CItemListDlg : public COrvItemListSource {
public:
    // maxItems: largest number of rows shown, -1 without limit; sorted:
    // sort the records before every display.
    CItemListDlg(COrvMainApp *app, int maxItems, bool sorted) : m_maxItems(maxItems), m_sorted(sorted), m_pMainApp(app)
    {
        wk_mutex_create(&m_lock);
    }
    ~CItemListDlg() override { wk_mutex_finish(&m_lock); }
    CItemListDlg(const CItemListDlg &) = delete;
    CItemListDlg &operator=(const CItemListDlg &) = delete;

    // Asks the tab's own window to refresh later, on the GUI thread.
    virtual void PostRefresh() = 0;
    // After a record was appended; gets the stored copy.
    virtual void OnItemAdded(T &item) = 0;
    virtual int GetItemId(const T &item) const = 0;
    virtual bool IsItemVisible(const T &item) const = 0;
    // Enables and relabels the tab's controls; called with the lock held.
    virtual void UpdateButtons() = 0;

    // Sorts (when the tab sorts), shows the leading visible records and, for
    // a select id other than 0, selects the row of that record (no row when
    // none has it).
    void Refresh(int selectId, bool lock)
    {
        if (lock)
            wk_mutex_lock(&m_lock);
        // Only record types with an order can be sorted (states keep the AMS's order).
        if constexpr (requires(const T &a, const T &b) { a < b; }) {
            if (m_sorted)
                std::sort(m_items.begin(), m_items.end());
        }
        int count = 0;
        while (count < int(m_items.size()) && IsItemVisible(m_items[size_t(count)]))
            ++count;
        m_visibleCount = count;
        m_model->SetRowCount(count);
        if (selectId != 0) {
            QItemSelectionModel *selection = m_listCtrl->selectionModel();
            selection->clearSelection();
            for (int row = 0; row < count; ++row) {
                if (GetItemId(m_items[size_t(row)]) != selectId)
                    continue;
                QModelIndex index = m_model->index(row, 0);
                selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                m_listCtrl->scrollTo(index);
                m_listCtrl->setFocus();
                break;
            }
        }
        UpdateButtons();
        if (lock)
            wk_mutex_release(&m_lock);
    }

    // Appends a copy of the record. Returns 0.
    int AddItem(const T &item, bool lock, bool postRefresh)
    {
        {
            if (lock)
                wk_mutex_lock(&m_lock);
            m_items.push_back(item);
            OnItemAdded(m_items.back());
            if (lock)
                wk_mutex_release(&m_lock);
        }
        if (postRefresh)
            PostRefresh();
        return 0;
    }

    void ClearItems()
    {
        {
            CWkMutexLock hold(&m_lock);
            m_items.clear();
        }
        PostRefresh();
    }

    // Gives the record with the temporary id the AMS's id. No refresh.
    bool ReplaceId(int oldId, int newId)
    {
        CWkMutexLock hold(&m_lock);
        for (T &item : m_items) {
            if (item.id == oldId) {
                item.id = newId;
                return true;
            }
        }
        return false;
    }

    // -(1 + largest absolute id), -1 for an empty list. Lock held.
    int NewTempId() const
    {
        int largest = 0;
        for (const T &item : m_items)
            largest = std::max(largest, std::abs(item.id));
        return ~largest;
    }

    // A record confirmed in the Add dialog: gives it a temporary id,
    // appends it and selects its row. Lock held. Returns a copy of the
    // stored record, for the add request.
    T AppendNewItem(T item)
    {
        item.id = NewTempId();
        m_items.push_back(std::move(item));
        OnItemAdded(m_items.back());
        const int id = m_items.back().id;
        Refresh(id, false);
        return m_items[size_t(FindItem(id))];
    }

    // Index of the record with that id, -1 when none has it. Lock held.
    int FindItem(int id) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (GetItemId(m_items[i]) == id)
                return int(i);
        return -1;
    }

    // The index of the only selected row, -1 for none or several.
    int GetSingleSelection() const
    {
        QModelIndexList rows = m_listCtrl->selectionModel()->selectedRows();
        if (rows.size() != 1)
            return -1;
        int row = rows.front().row();
        return row >= 0 && row < int(m_items.size()) ? row : -1;
    }

    // Rows of the selection in ascending order.
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex &index : m_listCtrl->selectionModel()->selectedRows())
            if (index.row() < int(m_items.size()))
                rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    bool IsLoggedOn() const
    {
        COrvAmsClient *client = m_pMainApp ? m_pMainApp->GetClient() : nullptr;
        return client && client->IsLoggedOn();
    }

    // Below the limit of shown rows.
    bool CanAdd() const { return m_maxItems < 0 || m_visibleCount < m_maxItems; }

    QVariant CellData(int row, int column, int role) const override
    {
        CWkMutexLock hold(&m_lock);
        if (row < 0 || row >= int(m_items.size()))
            return {};
        return ItemData(m_items[size_t(row)], column, role);
    }

    // Test and display access.
    int VisibleCount() const { return m_visibleCount; }
    QTableView *ListView() const { return m_listCtrl; }

protected:
    // A cell of a record: the display text of the column, or another role.
    virtual QVariant ItemData(const T &item, int column, int role) const = 0;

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
    mutable wk_mutex m_lock;
    QTableView *m_listCtrl = nullptr;
    COrvItemListModel *m_model = nullptr;
    int m_maxItems;
    bool m_sorted;
    int m_visibleCount = 0;
    COrvMainApp *m_pMainApp;
    bool m_busy = false;
};
