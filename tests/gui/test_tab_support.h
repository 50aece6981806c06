// Support of the item list tab tests: the texts of a list column and the
// selection of rows, as a user would see and make them.
#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTableView>

#include <initializer_list>

inline QStringList ColumnTexts(const QTableView *view, int column)
{
    QAbstractItemModel *model = view->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->data(model->index(row, column)).toString();
    return texts;
}

// Selects exactly these rows.
inline void SelectRows(QTableView *view, std::initializer_list<int> rows)
{
    view->selectionModel()->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
