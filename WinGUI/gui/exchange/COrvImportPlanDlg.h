// The plan of an import: the bundle's items under their part, each with its
// action (create, change, unchanged, conflict) and details, the creates and
// changes checked; the Izo servers and cameras missing on this AMS below.
// "Importer" applies the checked items on a worker thread through the
// sender, and each item's row then shows its outcome.
#pragma once

#include "OrvExchange.h"

#include <QAbstractItemModel>
#include <QDialog>

#include <thread>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeView;

// Parts at the top, their items below; column 0 of an item that applies is checkable.
class COrvImportPlanModel : public QAbstractItemModel {
public:
    enum Column { ColumnItem, ColumnAction, ColumnDetails, ColumnCount };

    explicit COrvImportPlanModel(const ExPlan &plan, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<bool> &Chosen() const { return m_chosen; }
    size_t ChosenCount() const;
    // No more checking: the import runs or has run.
    void Freeze();
    // The outcome of a plan item replaces its details.
    void SetResult(size_t item, const ExItemResult &result);
    // The index of a plan item's column.
    QModelIndex IndexOf(size_t item, int column) const;

private:
    // internalId: 0 for a part, 1 + the part's row for an item.
    const ExPlan &m_plan;
    std::vector<ExPart> m_parts;
    std::vector<std::vector<size_t>> m_items; // plan items per part row
    std::vector<bool> m_chosen;               // per plan item
    std::vector<std::optional<ExItemResult>> m_results;
    bool m_frozen = false;
};

class COrvImportPlanDlg : public QDialog {
    Q_OBJECT
public:
    // The dialog keeps the bundle and a copy of the source's site; the plan is made here.
    COrvImportPlanDlg(QWidget *parent, const OrvExchangeSource &source, ExBundle bundle, OrvSenderFactory makeSender);
    // Stops a running import (its sender gives up) and waits for its worker.
    ~COrvImportPlanDlg() override;

    const ExPlan &Plan() const { return m_plan; }
    COrvImportPlanModel *Model() const { return m_model; }
    // The report of the import once it is over.
    const std::optional<ExReport> &Report() const { return m_report; }

    void reject() override;

signals:
    void importFinished();

protected:
    // The worker's results and its report arrive as posted events.
    bool event(QEvent *e) override;

private:
    void StartImport();
    void Finished(const ExReport &report);
    void UpdateButtons();

    COrvTabHost *m_host;
    ExBundle m_bundle;
    ExSite m_site;
    ExPlan m_plan;
    OrvSenderFactory m_makeSender;
    std::unique_ptr<IOrvImportSender> m_sender;
    std::thread m_worker;
    std::optional<ExReport> m_report;
    COrvImportPlanModel *m_model = nullptr;
    QTreeView *m_view = nullptr;
    QLabel *m_summary = nullptr;
    QPlainTextEdit *m_missing = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_close = nullptr;
};
