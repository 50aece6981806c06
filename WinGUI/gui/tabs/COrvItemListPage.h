// The page of an item list tab: the tab page of the main window joined
// with CItemListDlg of the tab's record type. It answers the main window's
// hand-over operations that all such tabs share (busy state, clearing,
// add answers, closing an open property dialog) and lays out the list.
#pragma once

#include "CItemListDlg.h"
#include "COrvTabPage.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

template <class T> class COrvItemListPage : public COrvTabPage, public CItemListDlg<T> {
public:
    COrvItemListPage(OrvTabKind kind, COrvMainApp &app, int maxItems, bool sorted, QWidget *parent)
        : COrvTabPage(kind, parent), CItemListDlg<T>(&app, maxItems, sorted)
    {
    }

    void SetBusy(bool busy) override
    {
        COrvTabPage::SetBusy(busy);
        // The page stays enabled; the list and the commands follow the busy state.
        setEnabled(true);
        CWkMutexLock hold(&this->m_lock);
        m_busy = busy;
        this->UpdateButtons();
    }
    using CItemListDlg<T>::Refresh;
    void Refresh() override { CItemListDlg<T>::Refresh(0, true); }
    void ClearList() override { this->ClearItems(); }
    void CloseEditDialogs() override
    {
        if (m_openDialog)
            m_openDialog->reject();
    }
    void ItemAdded(int tempId, int newId) override { this->ReplaceId(tempId, newId); }

    // A copy of the records in display order.
    std::vector<T> Items() const
    {
        CWkMutexLock hold(&this->m_lock);
        return this->m_items;
    }

protected:
    using CItemListDlg<T>::m_busy;

    // The tab's commands that keys of the list start.
    virtual void AddCommand() = 0;
    virtual void EditCommand() = 0;
    virtual void DeleteKey() {}

    // Insert adds, Enter edits, Delete goes to the tab; nothing while busy.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != this->m_listCtrl || event->type() != QEvent::KeyPress || m_busy)
            return COrvTabPage::eventFilter(watched, event);
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Insert:
            AddCommand();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EditCommand();
            return true;
        case Qt::Key_Delete:
            DeleteKey();
            return true;
        default:
            return COrvTabPage::eventFilter(watched, event);
        }
    }

    void PostRefresh() override
    {
        QMetaObject::invokeMethod(this, [this] { CItemListDlg<T>::Refresh(0, true); }, Qt::QueuedConnection);
    }

    // Stores the records of a list answer, then refreshes once.
    void LoadItems(const std::vector<T> &items)
    {
        for (const T &item : items)
            this->AddItem(item, true, false);
        PostRefresh();
    }

    // Runs a property dialog modally; a disconnect can close it meanwhile.
    int RunDialog(QDialog &dialog)
    {
        m_openDialog = &dialog;
        int result = dialog.exec();
        m_openDialog = nullptr;
        return result;
    }

    // The list view above the row of controls; the page watches the list's
    // keys and keeps the buttons current with its selection.
    QTableView *CreatePage(const std::vector<std::pair<QString, int>> &columns, QAbstractItemView::SelectionMode mode,
                           QBoxLayout *controls)
    {
        QTableView *list = this->CreateListView(this, columns, mode);
        list->installEventFilter(this);
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            CWkMutexLock hold(&this->m_lock);
            this->UpdateButtons();
        });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        layout->addWidget(list, 1);
        layout->addLayout(controls);
        return list;
    }

private:
    QPointer<QDialog> m_openDialog;
};
