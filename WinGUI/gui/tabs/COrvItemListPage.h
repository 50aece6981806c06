// The page of an item list tab: the tab page of the main window joined
// with CItemListDlg of the tab's record type. It lays out the list, answers
// the main window's hand-over operations that all such tabs share (busy
// state, clearing, closing an open property dialog) and runs the Add and Edit commands once for every tab:
//
//   RunAdd   the property dialog for a new record; on OK, while logged on,
//            the record gets a temporary id, is listed and selected, and its
//            add request goes out.
//   RunEdit  the property dialog with a copy of the selected record; on OK,
//            while logged on and while the record is still listed (the list
//            may have been reloaded while the dialog was open), the copy
//            replaces it and its change request goes out.
//
// COrvPropertyDlg is the skeleton of the property dialogs: fields shown
// from a record, read back into a copy, checked by the tab, and kept only
// when every check passed.
#pragma once

#include "CItemListDlg.h"
#include "COrvTabPage.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>

#include "OrvGuiText.h"
#include <QPointer>

#include <functional>

template <class T> class COrvPropertyDlg : public QDialog {
public:
    // Checks a record read from the fields (trimming its texts in place);
    // shows the first fault and returns false.
    using Validator = std::function<bool(T &record, QWidget *dialog)>;

    COrvPropertyDlg(QWidget *parent, Validator validate) : QDialog(parent), m_validate(std::move(validate)) {}

    void SetRecord(const T &record)
    {
        m_record = record;
        ShowRecord(record);
    }
    const T &Record() const { return m_record; }

    void accept() override
    {
        T record = m_record;
        if (!ReadRecord(record))
            return;
        if (m_validate && !m_validate(record, this))
            return;
        m_record = std::move(record);
        QDialog::accept();
    }

protected:
    // Fills the fields from the record.
    virtual void ShowRecord(const T &record) = 0;
    // Reads the fields into the record; false (after showing why) when a
    // field cannot be read.
    virtual bool ReadRecord(T &record) = 0;

private:
    Validator m_validate;
    T m_record{};
};

template <class T> class COrvItemListPage : public COrvTabPage, public CItemListDlg<T> {
public:
    COrvItemListPage(OrvTabKind kind, COrvTabHost &host, int maxItems, bool sorted, QWidget *parent)
        : COrvTabPage(kind, parent), CItemListDlg<T>(host, maxItems, sorted)
    {
    }

    void SetBusy(bool busy) override
    {
        COrvTabPage::SetBusy(busy);
        // The page stays enabled; the list and the commands follow the busy state.
        setEnabled(true);
        this->UpdateButtons();
        ShowLoading();
    }
    using CItemListDlg<T>::Refresh;
    void Refresh() override
    {
        CItemListDlg<T>::Refresh(0);
        ShowLoading();
    }
    void ClearList() override { this->ClearItems(); }
    void CloseEditDialogs() override
    {
        if (m_openDialog)
            m_openDialog->reject();
    }
    // The list takes the keyboard; without a current row the first one
    // becomes current and selected, so that Enter, Insert and Delete work at once.
    void FocusList() override
    {
        QTableView *list = this->m_listCtrl;
        // The list answer's refresh may still be on its way.
        CItemListDlg<T>::Refresh(0);
        list->setFocus();
        QItemSelectionModel *selection = list->selectionModel();
        if (!selection->hasSelection() && this->VisibleCount() > 0) {
            QModelIndex current = selection->currentIndex();
            if (!current.isValid())
                current = list->model()->index(0, 0);
            selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }


protected:
    // The tab's commands that keys of the list start.
    virtual void AddCommand() = 0;
    virtual void EditCommand() = 0;
    virtual void DeleteKey() {}

    // Insert adds, Enter edits, Delete goes to the tab; nothing while busy.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != this->m_listCtrl || event->type() != QEvent::KeyPress || IsBusy())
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
        QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
    }

    // While the session's lists are on their way, the empty list says so.
    void ShowLoading()
    {
        if (m_loading)
            m_loading->setVisible(IsBusy() && this->VisibleCount() == 0 && this->m_host.IsLoading());
    }

    // Stores the records of a list answer, then refreshes once.
    void LoadItems(const std::vector<T> &items)
    {
        for (const T &item : items)
            this->AddItem(item);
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

    // The Add command. makeRequest: the add request of the stored record.
    // True when the request went out.
    template <class MakeRequest> bool RunAdd(COrvPropertyDlg<T> &dialog, MakeRequest &&makeRequest)
    {
        if (IsBusy() || !this->CanAdd())
            return false;
        dialog.SetRecord(T{});
        if (RunDialog(dialog) != QDialog::Accepted || !this->IsLoggedOn() || !this->CanAdd())
            return false;
        return this->m_host.Issue(makeRequest(this->AppendNewItem(dialog.Record())));
    }

    // The Edit command on the selected record. makeRequest: the change
    // request of the stored record. True when the request went out.
    template <class MakeRequest> bool RunEdit(COrvPropertyDlg<T> &dialog, MakeRequest &&makeRequest)
    {
        if (IsBusy())
            return false;
        const int row = this->GetSingleSelection();
        if (row < 0)
            return false;
        const int id = this->GetItemId(this->m_items[size_t(row)]);
        dialog.SetRecord(this->m_items[size_t(row)]);
        if (RunDialog(dialog) != QDialog::Accepted || !this->IsLoggedOn())
            return false;
        T *stored = this->Item(id);
        if (!stored)
            return false;
        *stored = dialog.Record();
        const T sent = *stored;
        CItemListDlg<T>::Refresh(id);
        return this->m_host.Issue(makeRequest(sent));
    }

    // The list view above the row of controls; the page watches the list's
    // keys and keeps the buttons current with its selection.
    QTableView *CreatePage(const std::vector<std::pair<QString, int>> &columns, QAbstractItemView::SelectionMode mode,
                           QBoxLayout *controls)
    {
        QTableView *list = this->CreateListView(this, columns, mode);
        list->installEventFilter(this);
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            this->NoteSelection();
            this->UpdateButtons();
        });
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                         [this] { this->NoteSelection(); });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        layout->addWidget(list, 1);
        layout->addLayout(controls);
        this->SetMainControl(list);
        // The text shown over the empty list while the lists load.
        m_loading = new QLabel(OrvMessage(WK_MSG_LOADING), list->viewport());
        m_loading->setObjectName(QStringLiteral("loadingLabel"));
        m_loading->setAlignment(Qt::AlignCenter);
        QPalette muted = m_loading->palette();
        muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
        m_loading->setPalette(muted);
        auto *overlay = new QVBoxLayout(list->viewport());
        overlay->addWidget(m_loading, 0, Qt::AlignCenter);
        m_loading->hide();
        return list;
    }

private:
    QPointer<QDialog> m_openDialog;
    QLabel *m_loading = nullptr;
};
