// The rule checker panel: one line per finding of the rule checker, with its
// severity and its text in the display language, and a summary above. A
// double click on a finding about a rule asks for that rule to be selected
// (ruleActivated); the rules tab connects it. The panel reads the host's
// rule set when asked (Refresh), and again when the rules have been
// reloaded (OnCompletion with Orv::OnRulesReloaded).
#pragma once

#include "CRuleChecker.h"
#include "OrvOperations.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

class COrvTabHost;
class CWkClock;
class QLabel;
class QModelIndex;
class QTreeView;

// The catalogue text of a finding in the display language: the message of
// its kind with the finding's values in (UTF-8).
std::string OrvFindingText(const WkRuleFinding &finding);
// The catalogue message of a finding kind.
int OrvFindingMessage(WkFindingKind kind);

class COrvRuleCheckModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { SeverityColumn, FindingColumn, ColumnCount };
    // The rule a finding is about (0 when it is about a schedule or a list).
    static constexpr int RuleIdRole = Qt::UserRole + 1;

    explicit COrvRuleCheckModel(QObject *parent = nullptr);

    void SetFindings(std::vector<WkRuleFinding> findings);
    const std::vector<WkRuleFinding> &Findings() const { return m_findings; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<WkRuleFinding> m_findings;
    std::vector<QString> m_texts; // formatted once, in the display language
};

class COrvRuleCheckPanel : public QWidget {
    Q_OBJECT
public:
    explicit COrvRuleCheckPanel(COrvTabHost &host, QWidget *parent = nullptr);
    // With the clock the checker reads "now" from (tests).
    COrvRuleCheckPanel(COrvTabHost &host, const CWkClock &clock, QWidget *parent = nullptr);

    COrvRuleCheckModel &Model() { return *m_model; }
    QTreeView &View() { return *m_view; }
    // Refreshes after a reload of the rules; ignores every other completion.
    void OnCompletion(const OrvCompletion &completion);

public slots:
    // Checks the rule set again.
    void Refresh();

signals:
    // A finding about this rule was double-clicked.
    void ruleActivated(int ruleId);

private:
    void Activated(const QModelIndex &index);

    COrvTabHost &m_host;
    const CWkClock &m_clock;
    COrvRuleCheckModel *m_model = nullptr;
    QTreeView *m_view = nullptr;
    QLabel *m_summary = nullptr;
};
