/*
 * Shows an import plan as a two-level tree and runs the checked items on a worker thread.
 * COrvImportPlanModel groups the plan's items under part rows and keeps, per item, a checked flag
 * and an optional outcome; Freeze ends the checking. The dialog makes the plan from the bundle and
 * the source's site, starts one worker from the import button, and gets each item's outcome and
 * the final report as ImportEvents posted to itself. event() applies them on the GUI thread, and
 * Finished joins the worker, drops the sender and, when something may have reached the AMS,
 * reloads the tabs.
 */
#include "COrvImportPlanDlg.h"

#include "COrvMessageDlgs.h"
#include "COrvTabHost.h"
#include "ExPlan.h"
#include "ExText.h"
#include "OrvGuiText.h"
#include "OrvQueueSync.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What the import's worker hands to the dialog: one item's result, or the
// report at the end. Made before it is posted, so that the hand-off covers it.
class ImportEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        // The type is registered once, on first use, and every ImportEvent shares it; event() uses
        // it to pick these events out.
        static const int type = QEvent::registerEventType();
        return QEvent::Type(type);
    }
    // An item event leaves report empty and a report event leaves result empty; event() tests each
    // optional on its own.
    ImportEvent(size_t item, const ExItemResult &result) : QEvent(Kind()), item(item), result(result) {}
    explicit ImportEvent(ExReport report) : QEvent(Kind()), report(std::move(report)) {}

    size_t item = 0;
    std::optional<ExItemResult> result;
    std::optional<ExReport> report;
};

// Qt drops the events of a dialog that has gone.
void PostImportEvent(QObject *dialog, ImportEvent *event)
{
    // The release before the post pairs with the acquire in event(), so the event's contents and
    // the worker's earlier writes count as handed over.
    OrvQueueRelease();
    QCoreApplication::postEvent(dialog, event);
}

} // namespace

// ---- the model --------------------------------------------------------------------------------------

COrvImportPlanModel::COrvImportPlanModel(const ExPlan &plan, QObject *parent)
    : QAbstractItemModel(parent), m_plan(plan), m_chosen(plan.items.size()), m_results(plan.items.size())
{
    // A new part row starts whenever an item's part differs from the previous item's: parts A, A,
    // B, A give rows A (items 0, 1), B (2) and A (3).
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const ExPlanItem &item = plan.items[i];
        if (m_parts.empty() || m_parts.back() != item.part) {
            m_parts.push_back(item.part);
            m_items.emplace_back();
        }
        m_items.back().push_back(i);
        // Every item that applies starts checked; the others are never checkable.
        m_chosen[i] = item.Applies();
    }
}

QModelIndex COrvImportPlanModel::index(int row, int column, const QModelIndex &parent) const
{
    // Any negative row or column, or one beyond the three columns, gives an invalid index.
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return size_t(row) < m_parts.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Only column 0 of a part row has children; item rows have none.
    if (parent.internalId() != 0 || parent.column() != 0 || size_t(parent.row()) >= m_parts.size())
        return {};
    if (size_t(row) >= m_items[size_t(parent.row())].size())
        return {};
    // The internal id is the part row plus one, keeping 0 for parts: the second item under part
    // row 2 is (1, column, 3).
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex COrvImportPlanModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // An id of 3 gives part row 2, column 0.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int COrvImportPlanModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_parts.size());
    // Item rows and the other columns of a part row report no children.
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(m_items[size_t(parent.row())].size());
}

int COrvImportPlanModel::columnCount(const QModelIndex &) const { return ColumnCount; }

QVariant COrvImportPlanModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0) {
        // A part row shows text only in its first column, the part's text followed by its item
        // count, for example "(4)".
        if (role == Qt::DisplayRole && index.column() == ColumnItem) {
            const size_t part = size_t(index.row());
            return QStringLiteral("%1 (%2)")
                .arg(OrvMessage(ExPartMessage(m_parts[part])))
                .arg(m_items[part].size());
        }
        return {};
    }
    // The view row maps back to the item's index in the plan, which also indexes m_chosen and
    // m_results.
    const size_t i = m_items[index.internalId() - 1][size_t(index.row())];
    const ExPlanItem &item = m_plan.items[i];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case ColumnItem: return Utf8ToCString(item.name);
        case ColumnAction: return OrvMessage(ExActionMessage(item.action));
        default: {
            // Once an outcome is set it decides the details text, as the cases below show.
            if (const std::optional<ExItemResult> &result = m_results[i]) {
                switch (result->result) {
                case ExResult::Applied:
                    // An applied item with no outcome text keeps its own detail text.
                    return Utf8ToCString(result->text.empty() ? item.DetailText() : result->text);
                case ExResult::Refused:
                    return OrvMessage(WK_MSG_EX_RESULT_REFUSED, {wk_arg_string("reason", result->text.c_str())});
                case ExResult::NotSent: return OrvMessage(WK_MSG_EX_RESULT_NOT_SENT);
                case ExResult::Unknown:
                    return OrvMessage(WK_MSG_EX_RESULT_UNKNOWN, {wk_arg_string("reason", result->text.c_str())});
                case ExResult::LeftOut:
                    // A left-out item shows the notice only if it applies; otherwise it, like
                    // Unchanged, falls through to the item's details.
                    if (item.Applies())
                        return OrvMessage(WK_MSG_EX_RESULT_LEFT_OUT) +
                               (result->text.empty() ? QString() : QStringLiteral(": ") + Utf8ToCString(result->text));
                    break;
                case ExResult::Unchanged: break;
                }
            }
            return Utf8ToCString(item.DetailText());
        }
        }
        return {};
    case Qt::CheckStateRole:
        // Only the item column of an item that applies has a check state, so the view draws no box
        // anywhere else.
        if (index.column() == ColumnItem && item.Applies())
            return m_chosen[i] ? Qt::Checked : Qt::Unchecked;
        return {};
    default: return {};
    }
}

bool COrvImportPlanModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // flags() decides: part rows, other columns, items that do not apply and a frozen model all
    // refuse the change.
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const size_t i = m_items[index.internalId() - 1][size_t(index.row())];
    // Any value but Checked, partial included, unchecks.
    m_chosen[i] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags COrvImportPlanModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // After Freeze no item is checkable, so setData refuses every change.
    if (index.internalId() != 0 && index.column() == ColumnItem && !m_frozen &&
        m_plan.items[m_items[index.internalId() - 1][size_t(index.row())]].Applies())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant COrvImportPlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The ids follow the order of the Column enum.
    const int ids[] = {WK_MSG_EX_COLUMN_ITEM, WK_MSG_EX_COLUMN_ACTION, WK_MSG_EX_COLUMN_DETAILS};
    return section >= 0 && section < ColumnCount ? OrvMessage(ids[section]) : QVariant();
}

size_t COrvImportPlanModel::ChosenCount() const
{
    size_t n = 0;
    // Only items that are both checked and apply count.
    for (size_t i = 0; i < m_chosen.size(); ++i)
        n += m_chosen[i] && m_plan.items[i].Applies();
    return n;
}

void COrvImportPlanModel::Freeze()
{
    m_frozen = true;
    // A change is signalled over each part's item column so that views read the flags again and
    // drop the check boxes' interaction; the empty test keeps the range end from being -1.
    for (size_t part = 0; part < m_parts.size(); ++part)
        if (!m_items[part].empty())
            emit dataChanged(index(0, ColumnItem, index(int(part), 0)),
                             index(int(m_items[part].size()) - 1, ColumnItem, index(int(part), 0)));
}

QModelIndex COrvImportPlanModel::IndexOf(size_t item, int column) const
{
    // A linear search over every row; an item not in the tree gives an invalid index.
    for (size_t part = 0; part < m_parts.size(); ++part)
        for (size_t row = 0; row < m_items[part].size(); ++row)
            if (m_items[part][row] == item)
                return index(int(row), column, index(int(part), 0));
    return {};
}

void COrvImportPlanModel::SetResult(size_t item, const ExItemResult &result)
{
    // An item number beyond the plan is ignored.
    if (item >= m_results.size())
        return;
    m_results[item] = result;
    const QModelIndex at = IndexOf(item, ColumnDetails);
    emit dataChanged(at, at);
}

// ---- the dialog -------------------------------------------------------------------------------------

COrvImportPlanDlg::COrvImportPlanDlg(QWidget *parent, const OrvExchangeSource &source, ExBundle bundle,
                                     OrvSenderFactory makeSender)
    : QDialog(parent), m_host(source.host), m_bundle(std::move(bundle)), m_makeSender(std::move(makeSender))
{
    // The site is filled from the source before the plan is made from the bundle and the site. The
    // model keeps a reference to m_plan, so m_plan must stay in place for the dialog's life.
    OrvFillSite(source, m_site);
    m_plan = ExMakePlan(m_bundle, m_site);
    setObjectName(QStringLiteral("importPlanDialog"));
    setWindowTitle(OrvCaption(WK_MSG_EX_IMPORT_CAPTION));

    m_model = new COrvImportPlanModel(m_plan, this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("planView"));
    m_view->setModel(m_model);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every part starts expanded, so every item is in view.
    m_view->expandAll();
    m_view->header()->setStretchLastSection(true);
    m_view->header()->setSectionResizeMode(COrvImportPlanModel::ColumnItem, QHeaderView::ResizeToContents);
    m_view->header()->setSectionResizeMode(COrvImportPlanModel::ColumnAction, QHeaderView::ResizeToContents);

    auto *missingHeading = new QLabel(OrvMessage(WK_MSG_EX_MISSING_HEADING), this);
    missingHeading->setObjectName(QStringLiteral("missingHeading"));
    m_missing = new QPlainTextEdit(this);
    m_missing->setObjectName(QStringLiteral("missingList"));
    m_missing->setReadOnly(true);
    // The missing list is held to about five lines of text.
    m_missing->setMaximumHeight(fontMetrics().lineSpacing() * 5 + 12);
    QStringList missing;
    for (const ExMissing &m : m_plan.missing) {
        QString rules;
        for (const std::string &r : m.rules)
            rules += (rules.isEmpty() ? QString() : QStringLiteral(", ")) + Utf8ToCString(r);
        // Each missing entry is its text followed by its rule names in parentheses, for example
        // "cam (r1, r2)".
        missing << Utf8ToCString(m.Text()) + QStringLiteral(" (") + rules + QStringLiteral(")");
    }
    m_missing->setPlainText(missing.join(QLatin1Char('\n')));
    // Heading and list are hidden when nothing is missing.
    missingHeading->setVisible(!missing.isEmpty());
    m_missing->setVisible(!missing.isEmpty());

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    // Otherwise the summary stays empty until an import ends.
    if (m_plan.NothingToDo())
        m_summary->setText(OrvMessage(WK_MSG_EX_NOTHING_TO_IMPORT));

    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(OrvMessage(WK_MSG_EX_IMPORT_BUTTON), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setDefault(true);
    m_close = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("cancelButton"));
    connect(m_import, &QPushButton::clicked, this, &COrvImportPlanDlg::StartImport);
    connect(m_close, &QPushButton::clicked, this, &COrvImportPlanDlg::reject);
    // Each check change re-evaluates whether the import button may be used.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &COrvImportPlanDlg::UpdateButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addWidget(m_view, 1);
    layout->addWidget(missingHeading);
    layout->addWidget(m_missing);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    resize(760, 460);
    // The button starts disabled when no item is checked.
    UpdateButtons();
}

COrvImportPlanDlg::~COrvImportPlanDlg()
{
    // Cancel comes before the join so the worker stops sending, and the join ends before the
    // bundle, plan, site and sender it uses are destroyed.
    if (m_sender)
        m_sender->Cancel();
    if (m_worker.joinable())
        m_worker.join();
}

void COrvImportPlanDlg::UpdateButtons()
{
    // The button works only before an import has started and only with at least one checked item,
    // so a dialog runs at most one import.
    m_import->setEnabled(!m_sender && !m_report && m_model->ChosenCount() > 0);
}

void COrvImportPlanDlg::reject()
{
    // A running import finishes the item it has sent; the rest is not sent.
    if (m_sender && !m_report) {
        m_sender->Cancel();
        return;
    }
    QDialog::reject();
}

void COrvImportPlanDlg::StartImport()
{
    // A second click, or a click with nothing checked, does nothing.
    if (m_sender || m_report || m_model->ChosenCount() == 0)
        return;
    try {
        m_sender = m_makeSender();
    } catch (const CExchangeRefusal &e) {
        OrvShowError(this, Utf8ToCString(e.what()));
        return;
    }
    if (!m_sender)
        return;
    // Checking ends before the worker starts; the worker then reads its own copy of the chosen
    // flags, never the model's vector.
    m_model->Freeze();
    UpdateButtons();
    m_summary->setText(QString());
    const std::vector<bool> chosen = m_model->Chosen();
    // The worker alone uses the bundle, the site, the plan and the sender
    // until it posts its end; its reports reach this dialog as queued calls,
    // which Qt drops if the dialog has gone.
    m_worker = std::thread([this, chosen] {
        // ExApplyPlan runs on the worker and calls the callback once per item result, each result
        // posted as its own event.
        ExReport report = ExApplyPlan(m_plan, m_bundle, m_site, *m_sender, chosen,
                                      [this](size_t item, const ExItemResult &result) {
                                          PostImportEvent(this, new ImportEvent(item, result));
                                      });
        PostImportEvent(this, new ImportEvent(std::move(report)));
    });
}

bool COrvImportPlanDlg::event(QEvent *e)
{
    // The acquire comes before the type test, so it covers any event posted to the dialog.
    OrvQueueAcquire();
    if (e->type() != ImportEvent::Kind())
        return QDialog::event(e);
    // The registered type identifies an ImportEvent, which makes the cast valid.
    auto &posted = static_cast<ImportEvent &>(*e);
    if (posted.result)
        m_model->SetResult(posted.item, *posted.result);
    if (posted.report)
        Finished(*posted.report);
    return true;
}

void COrvImportPlanDlg::Finished(const ExReport &report)
{
    // The report is the worker's last post, so the join returns promptly.
    if (m_worker.joinable())
        m_worker.join();
    m_sender.reset(); // the import's session logs off
    // With the sender gone and the report set, reject closes the dialog and the import button
    // stays disabled.
    m_report = report;
    QString text = Utf8ToCString(report.Summary());
    for (const ExItemResult &item : report.items)
        if (item.result == ExResult::Refused)
            text += QLatin1Char('\n') + OrvMessage(WK_MSG_EX_RESULT_REFUSED, {wk_arg_string("reason", item.text.c_str())});
    m_summary->setText(text);
    // The cancel button is relabelled to a close text.
    m_close->setText(QStringLiteral("Fermer"));
    UpdateButtons();
    // Every tab shows what the AMS now holds (the servers and states too:
    // a second plan compares with them). A refused item may have been a
    // lost answer, and an item whose outcome is unknown may be on the AMS.
    const bool sent = report.applied > 0 || std::any_of(report.items.begin(), report.items.end(), [](const ExItemResult &item) {
                          return item.result == ExResult::Refused || item.result == ExResult::Unknown;
                      });
    // The tabs are reloaded only when there is a host and it is logged on.
    if (sent && m_host && m_host->IsLoggedOn())
        m_host->ReloadAll();
    // The signal is sent whether or not anything was sent to the AMS.
    emit importFinished();
}
