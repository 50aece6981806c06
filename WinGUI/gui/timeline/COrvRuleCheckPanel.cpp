/*
 * The rule check panel runs the rule checker and shows its findings as a two-column table with a
 * summary line. Refresh checks the host's rule set against the panel's clock, counts the findings
 * per severity and hands them to the model. SetFindings formats every finding's text once, from
 * the catalogue message of its kind; message ids follow the order of WkFindingKind, so a kind maps
 * to a message by addition. A double click reads RuleIdRole and emits ruleActivated only for
 * findings about a rule. The constructor does not check, so the panel stays empty until Refresh
 * runs or the rules are reloaded.
 */
#include "COrvRuleCheckPanel.h"

#include "COrvTabHost.h"
#include "CWK_StatusMsg.h"
#include "CWkClock.h"
#include "OrvGuiText.h"
#include "wk_log.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The finding texts follow the order of the kinds: kind k is this plus k.
constexpr int kFindingMessageBase = WK_MSG_FINDING_RULE_EXPIRED - static_cast<int>(WkFindingKind::RuleExpired);

// Info, and any value the switch does not name, gets the note word.
int SeverityWord(WkFindingSeverity severity)
{
    switch (severity) {
    case WkFindingSeverity::Error: return WK_MSG_ERROR;
    case WkFindingSeverity::Warning: return WK_MSG_WARNING;
    case WkFindingSeverity::Info: break;
    }
    return WK_MSG_CHK_NOTE;
}

// Falls back to the information icon in the same cases as SeverityWord.
QStyle::StandardPixmap SeverityIcon(WkFindingSeverity severity)
{
    switch (severity) {
    case WkFindingSeverity::Error: return QStyle::SP_MessageBoxCritical;
    case WkFindingSeverity::Warning: return QStyle::SP_MessageBoxWarning;
    case WkFindingSeverity::Info: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

// RuleExpired gives WK_MSG_FINDING_RULE_EXPIRED, and each later kind the next id, so the catalogue
// ids must stay consecutive and in the same order.
int OrvFindingMessage(WkFindingKind kind) { return kFindingMessageBase + static_cast<int>(kind); }

std::string OrvFindingText(const WkRuleFinding &finding)
{
    const int kind = static_cast<int>(finding.kind);
    // RuleExpired and SimilarDateListNames bound the kinds the catalogue covers; anything outside
    // them has no message id to add up to.
    if (kind < static_cast<int>(WkFindingKind::RuleExpired) ||
        kind > static_cast<int>(WkFindingKind::SimilarDateListNames))
        return finding.message; // a kind newer than the catalogue: the checker's own text
    std::vector<WkGuiArg> args;
    args.reserve(finding.args.size());
    // Each named value of the finding becomes a string argument of the same name for the message.
    for (const auto &[name, value] : finding.args)
        args.push_back(wk_arg_string(name.c_str(), value.c_str()));
    return wk_gui_format(OrvFindingMessage(finding.kind), args);
}

// ---- the model ---------------------------------------------------------------------------------

COrvRuleCheckModel::COrvRuleCheckModel(QObject *parent) : QAbstractTableModel(parent) {}

// The reset makes attached views drop all rows. m_texts is built in step with m_findings, so both
// use the same row index, and data() never formats text while painting.
void COrvRuleCheckModel::SetFindings(std::vector<WkRuleFinding> findings)
{
    beginResetModel();
    m_findings = std::move(findings);
    m_texts.clear();
    m_texts.reserve(m_findings.size());
    for (const WkRuleFinding &finding : m_findings)
        m_texts.push_back(Utf8ToCString(OrvFindingText(finding)));
    endResetModel();
}

int COrvRuleCheckModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_findings.size());
}

int COrvRuleCheckModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant COrvRuleCheckModel::data(const QModelIndex &index, int role) const
{
    // Guards rows and columns, since the model's data is read directly with indexes that may be
    // out of range, as in Activated.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const WkRuleFinding &finding = m_findings[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // The severity column shows its word and the finding column the text; the tooltip is the
        // finding text in both columns.
        return index.column() == SeverityColumn ? OrvMessage(SeverityWord(finding.severity))
                                                : m_texts[size_t(index.row())];
    case Qt::ToolTipRole: return m_texts[size_t(index.row())];
    case Qt::DecorationRole:
        if (index.column() == SeverityColumn)
            return QApplication::style()->standardIcon(SeverityIcon(finding.severity));
        return {};
    case RuleIdRole: return finding.object == WkFindingObject::Rule ? finding.id : 0;
    default: return {};
    }
}

QVariant COrvRuleCheckModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return OrvMessage(section == SeverityColumn ? WK_MSG_CHK_SEVERITY : WK_MSG_CHK_FINDING);
}

// ---- the panel ---------------------------------------------------------------------------------

COrvRuleCheckPanel::COrvRuleCheckPanel(COrvTabHost &host, QWidget *parent)
    : COrvRuleCheckPanel(host, CWkClock::System(), parent)
{
}

// The clock is held by reference, so it must outlive the panel.
COrvRuleCheckPanel::COrvRuleCheckPanel(COrvTabHost &host, const CWkClock &clock, QWidget *parent)
    : QWidget(parent), m_host(host), m_clock(clock)
{
    setObjectName(QStringLiteral("COrvRuleCheckPanel"));
    m_model = new COrvRuleCheckModel(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("checkSummary"));
    m_summary->setWordWrap(true);
    auto *again = new QPushButton(OrvMessage(WK_MSG_CHK_AGAIN), this);
    again->setObjectName(QStringLiteral("checkAgainButton"));
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("checkFindings"));
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setModel(m_model);
    m_view->header()->setStretchLastSection(true);
    // The severity column is sized to its words, and the finding column takes the rest of the
    // width.
    m_view->header()->setSectionResizeMode(COrvRuleCheckModel::SeverityColumn, QHeaderView::ResizeToContents);

    auto *head = new QHBoxLayout;
    head->addWidget(m_summary, 1);
    head->addWidget(again);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(head);
    layout->addWidget(m_view, 1);

    connect(again, &QPushButton::clicked, this, &COrvRuleCheckPanel::Refresh);
    connect(m_view, &QTreeView::doubleClicked, this, &COrvRuleCheckPanel::Activated);
}

void COrvRuleCheckPanel::OnCompletion(const OrvCompletion &completion)
{
    std::visit(OrvOn([this](const Orv::OnRulesReloaded &) { Refresh(); }), completion);
}

void COrvRuleCheckPanel::Refresh()
{
    std::vector<WkRuleFinding> findings;
    // Only CWK_StatusMsg is caught; it empties the list and shows the failure. Any other exception
    // leaves the panel as it was.
    try {
        findings = CRuleChecker(m_host.RuleSet(), m_clock).Check();
    } catch (const CWK_StatusMsg &e) {
        wk_log_message(WK_LOG_ERROR, "Rule check failed: %s", e.GetMessage().c_str());
        m_model->SetFindings({});
        m_summary->setText(OrvMessage(WK_MSG_CHK_FAILED));
        return;
    }
    // The summary reads index 0 as errors, 1 as warnings and 2 as notes; a severity outside 0..2
    // is counted at the nearer end.
    int counts[3] = {0, 0, 0};
    for (const WkRuleFinding &finding : findings)
        ++counts[std::clamp(static_cast<int>(finding.severity), 0, 2)];
    // The findings are moved into the model, so the counting has to come first.
    m_model->SetFindings(std::move(findings));
    m_summary->setText(m_model->rowCount() == 0 ? OrvMessage(WK_MSG_CHK_NONE)
                                                : OrvMessage(WK_MSG_CHK_SUMMARY, {wk_arg_int("errors", counts[0]),
                                                                                  wk_arg_int("warnings", counts[1]),
                                                                                  wk_arg_int("notes", counts[2])}));
}

void COrvRuleCheckPanel::Activated(const QModelIndex &index)
{
    // An invalid index or a finding not about a rule gives 0, and nothing is emitted.
    const int ruleId = m_model->data(index, COrvRuleCheckModel::RuleIdRole).toInt();
    if (ruleId != 0)
        emit ruleActivated(ruleId);
}
