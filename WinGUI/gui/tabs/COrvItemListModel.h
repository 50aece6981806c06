// The model behind the list view of an item list tab. Like a list control
// in owner-data mode it holds no texts, only a row count: every cell is
// asked of the tab when the view draws it, so the tab's records stay the
// single copy.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// What the model asks of its tab.
class COrvItemListSource {
public:
    virtual ~COrvItemListSource() = default;
    // The cell's value for a role (display text, colour); an invalid
    // QVariant when the row is not a record.
    virtual QVariant CellData(int row, int column, int role) const = 0;
};

class COrvItemListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    COrvItemListModel(const COrvItemListSource &source, QStringList headers, QObject *parent = nullptr);

    // Sets the number of rows. Rows are added or removed at the end, so the
    // selection of the rows that remain is kept; every cell is then redrawn.
    void SetRowCount(int count);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const COrvItemListSource &m_source;
    QStringList m_headers;
    int m_rows = 0;
};
