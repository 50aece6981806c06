// The rule list of the rules tab: name, time specifier, time zone, scope and
// state of each rule the filter lets through, sorted by name (or by the
// column whose header was clicked), rules that are not enabled in grey.
//
// The rows hold what the list shows of a rule by value, with the rule's id:
// nothing points into the rule set, which a reload can replace at any time.
// What needs the rule itself (the time specifier, the state as shown, the
// scope) is judged when a cell asks for it, under the rule set lock; the
// time specifier is kept until the rules change. GUI thread only.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "CWkClock.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>

#include <string>
#include <unordered_map>
#include <vector>

// One row: the rule's id and what the list shows of it. The state and the
// scope are judged when a cell first needs them (0 until then): a refill
// costs only what the filter and the name order need.
struct CAmsRuleRow {
    int id = 0;
    QString name;
    int zoneSelection = WK_RULE_TZ_AMS;
    mutable int state = 0; // the state as shown (an ended timed rule is expired)
    mutable int scope = 0; // message of the "Scope" column
};

class CAmsAlarmSuspensionRuleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int { kName = 0, kDescription, kZone, kScope, kState, kColumnCount };
    // The rule id of a row.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit CAmsAlarmSuspensionRuleListModel(CAmsAlarmSuspensionRules &rules, QObject *parent = nullptr);

    // Shows these rows in the current sort order.
    void SetRows(std::vector<CAmsRuleRow> rows);
    void Clear();
    // The rules' texts may have changed (a reload, a changed rule).
    void ForgetTexts();
    // The rules' texts and states may have changed (a schedule renamed, a
    // rule that ended): every row is judged again as it is next shown.
    void Refresh();
    const std::vector<CAmsRuleRow> &Rows() const { return m_rows; }
    // Row of the rule, -1 when it is not listed.
    int RowOfId(int id) const;

    // The clock that judges expiry (it must outlive the model).
    void SetClock(const CWkClock &clock) { m_clock = &clock; }
    // The state the row's rule shows now, and its "Scope" message.
    int StateOf(const CAmsRuleRow &row) const;
    int ScopeOf(const CAmsRuleRow &row) const;

    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // The texts of the columns, as shown.
    static QString ZoneText(int zoneSelection);
    static QString StateText(int state);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    // The time specifier of a rule (made under the set lock, then kept).
    const QString &Description(int id) const;
    QString CellText(const CAmsRuleRow &row, int column) const;
    // Sorts m_rows by the sort column; the name breaks ties.
    void Order();
    // The collation rank of each row's name (all ranks are recomputed when
    // a name is new or changed).
    std::vector<int> RankNames();

    CAmsAlarmSuspensionRules &m_rules;
    const CWkClock *m_clock = &CWkClock::System();
    std::vector<CAmsRuleRow> m_rows;
    mutable std::vector<std::pair<int, int>> m_rowOfId; // (id, row) by id, made on demand
    struct NameRank {
        QString name;
        int rank = 0;
    };
    std::unordered_map<int, NameRank> m_names;
    mutable std::unordered_map<int, QString> m_descriptions;
    QCollator m_collator;
    int m_sortColumn = kName;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// Draws the cells of the rule list as the style does, with each cell's
// text laid out once for its width and kept: a refill after a click on the
// filter repaints the whole list, mostly with the rules it showed before.
class CAmsRuleListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The texts kept are dropped (a change of font).
    void Forget() { m_texts.clear(); }

private:
    struct Laid {
        QString source;
        int width = 0;
        QStaticText text;
    };
    mutable std::unordered_map<quint64, Laid> m_texts; // by rule id and column
};

class CAmsAlarmSuspensionRuleListCtrl : public QTableView {
    Q_OBJECT
public:
    CAmsAlarmSuspensionRuleListCtrl(CAmsAlarmSuspensionRules &rules, QWidget *parent = nullptr);

    CAmsAlarmSuspensionRuleListModel *Model() const { return m_model; }

    // Replaces the rows; the rules that were selected stay selected wherever
    // they now are (a rule no longer listed leaves the selection).
    void SetRows(std::vector<CAmsRuleRow> rows);
    void Clear();
    // Ids of the selected rules, in list order.
    std::vector<int> SelectedIds() const;
    // Selects only the rule's row and shows it; false when it is not listed.
    bool SelectOnly(int id);

signals:
    void insertKeyPressed();
    void deleteKeyPressed();
    void enterKeyPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Select(const std::vector<int> &ids, int currentId);

    CAmsAlarmSuspensionRuleListModel *m_model;
    CAmsRuleListDelegate *m_delegate;
};
