// The list boxes of the schedules and lists views: a list view over a plain
// vector of rows (text, tooltip, and a value the row carries: an id, a
// date), with the selection read and set by row or by value.
//
// COrvNamesList adds what the names lists need: rows sorted as the user's
// language sorts them (letter case aside), each carrying the id of its
// schedule or list, and a refill that keeps the selection of the ids still
// listed.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

struct OrvListRow {
    QString text;
    QVariant value; // Qt::UserRole
    QString toolTip;
};

class COrvListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every row (a model reset).
    void SetRows(std::vector<OrvListRow> rows);
    const std::vector<OrvListRow> &Rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<OrvListRow> m_rows;
};

class COrvTextList : public QListView {
    Q_OBJECT
public:
    explicit COrvTextList(QAbstractItemView::SelectionMode mode, QWidget *parent = nullptr);

    COrvListModel *Model() const { return m_model; }
    int Count() const { return int(m_model->Rows().size()); }
    QString TextAt(int row) const { return m_model->Rows()[size_t(row)].text; }
    QVariant ValueAt(int row) const { return m_model->Rows()[size_t(row)].value; }
    // The first row carrying this value; -1 for none.
    int RowOf(const QVariant &value) const;

    // Replaces the rows. keepSelection: rows carrying a value that was
    // selected are selected again. Emits no SelectionChanged.
    void SetRows(std::vector<OrvListRow> rows, bool keepSelection);
    void Clear() { SetRows({}, false); }

    // Selected rows, top first, and the values they carry.
    std::vector<int> SelectedRows() const;
    std::vector<QVariant> SelectedValues() const;
    void SetSelected(int row, bool selected);
    // Only this row selected (none for -1), made current and scrolled to.
    void SelectOnly(int row);

signals:
    // The user or the code changed the selection.
    void SelectionChanged();

private:
    COrvListModel *m_model;
    bool m_filling = false;
};

class COrvNamesList : public COrvTextList {
    Q_OBJECT
public:
    explicit COrvNamesList(QWidget *parent = nullptr);

    // Replaces the rows with these (id, name) pairs, in sorted order.
    void Fill(std::vector<std::pair<int, QString>> items, bool keepSelection);
    // Ids of the selected rows, top to bottom, and of every row.
    std::vector<int> SelectedIds() const;
    std::vector<int> Ids() const;
    // Only the row of that id selected (none when it is not listed).
    void SelectId(int id) { SelectOnly(RowOf(id)); }
};
