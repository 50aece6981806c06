/*
 * Shows the alarm suspension rules as a sortable five-column table: a model over a vector of
 * CAmsRuleRow, a delegate that paints cell text, and a QTableView that wires them together. Rows
 * come in through SetRows and are ordered by Order, which uses name ranks from RankNames.
 * Description, state and scope texts are read from the rule set under its lock only when a cell is
 * first shown, then cached until ForgetTexts or Refresh. Sorting and refills keep the selection
 * and current row by rule id through RowOfId, whose lookup array is rebuilt after each reorder.
 * The delegate keeps elided QStaticText per rule id and column.
 */
#include "CAmsAlarmSuspensionRuleListCtrl.h"

#include "OrvGuiText.h"
#include "wk_mutex.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <numeric>

namespace {

// Widths of the five columns, in pixels; the time specifier takes what the
// others leave, and shows in full as its tooltip.
constexpr int kColumnWidths[CAmsAlarmSuspensionRuleListModel::kColumnCount] = {200, 380, 110, 150, 90};

// Names sort in the user's language; without one (the C locale), in the
// console's own language, French.
QLocale CollationLocale()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::French, QLocale::France);
    return locale;
}

} // namespace

// ---- the model -------------------------------------------------------------------------------------

CAmsAlarmSuspensionRuleListModel::CAmsAlarmSuspensionRuleListModel(CAmsAlarmSuspensionRules &rules, QObject *parent)
    : QAbstractTableModel(parent), m_rules(rules), m_collator(CollationLocale())
{
    // Case-insensitive keys make "alarm" and "Alarm" compare equal; RankNames then orders such
    // ties by plain comparison and id.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// The rows are sorted inside the reset, so views never see them unsorted; Order also empties the
// id lookup.
void CAmsAlarmSuspensionRuleListModel::SetRows(std::vector<CAmsRuleRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    Order();
    endResetModel();
}

// Order does not run here, so the id lookup is emptied directly; the name ranks and description
// cache are kept.
void CAmsAlarmSuspensionRuleListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfId.clear();
    endResetModel();
}

// Only the description column is signalled, so views ask again and Description reads each text
// afresh from the rule set.
void CAmsAlarmSuspensionRuleListModel::ForgetTexts()
{
    m_descriptions.clear();
    if (!m_rows.empty())
        emit dataChanged(index(0, kDescription), index(int(m_rows.size()) - 1, kDescription), {Qt::DisplayRole});
}

// A state or scope of 0 means not yet read, so StateOf and ScopeOf fetch it again at the next
// data() call.
void CAmsAlarmSuspensionRuleListModel::Refresh()
{
    m_descriptions.clear();
    for (CAmsRuleRow &row : m_rows) {
        row.state = 0;
        row.scope = 0;
    }
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, kColumnCount - 1));
}

int CAmsAlarmSuspensionRuleListModel::RowOfId(int id) const
{
    // Made when first asked after a change (a refill that keeps no
    // selection never needs it), as one sorted array: a node per row would
    // be thousands of small allocations freed again at each refill.
    if (m_rowOfId.empty() && !m_rows.empty()) {
        m_rowOfId.reserve(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rowOfId.emplace_back(m_rows[i].id, int(i));
        std::sort(m_rowOfId.begin(), m_rowOfId.end());
    }
    // The pair (id, INT_MIN) sorts before every (id, row), so lower_bound finds the first entry
    // for id. Example: ids 7, 9, 3 in rows 0, 1, 2 give (3,2) (7,0) (9,1); asking for 7 returns
    // row 0, while asking for 5 lands on (7,0) and returns -1.
    auto it = std::lower_bound(m_rowOfId.begin(), m_rowOfId.end(), std::pair<int, int>(id, INT_MIN));
    return it == m_rowOfId.end() || it->first != id ? -1 : it->second;
}

QString CAmsAlarmSuspensionRuleListModel::ZoneText(int zoneSelection)
{
    switch (zoneSelection) {
    case WK_RULE_TZ_CAMERA: return OrvMessage(WkRuleMsg::IzoServer);
    case WK_RULE_TZ_AMS: return OrvMessage(WkRuleMsg::AmsServer);
    case WK_RULE_TZ_GMT: return OrvMessage(WkRuleMsg::Gmt);
    default: return QStringLiteral("UNKNOWN TIME ZONE");
    }
}

QString CAmsAlarmSuspensionRuleListModel::StateText(int state)
{
    switch (state) {
    case WK_RULE_STATE_ENABLED: return OrvMessage(WkRuleMsg::Enabled);
    case WK_RULE_STATE_DISABLED: return OrvMessage(WkRuleMsg::Disabled);
    case WK_RULE_STATE_EXPIRED: return OrvMessage(WkRuleMsg::Expired);
    default: return {};
    }
}

// Returns a reference into m_descriptions; rehashing keeps it valid, but the next ForgetTexts or
// Refresh clears it. An id with no CAmsAlarmSuspensionRule caches an empty text, so it is not
// looked up again.
const QString &CAmsAlarmSuspensionRuleListModel::Description(int id) const
{
    auto it = m_descriptions.find(id);
    if (it != m_descriptions.end())
        return it->second;
    QString text;
    {
        CWkMutexLock lock(m_rules.GetLock());
        if (const auto *rule = dynamic_cast<const CAmsAlarmSuspensionRule *>(m_rules.GetRule(id)))
            text = Utf8ToCString(rule->DescriptionText());
    }
    return m_descriptions.emplace(id, std::move(text)).first->second;
}

// For a CAmsAlarmSuspensionRule the state is worked out from the rule's zone offset and m_clock;
// otherwise the rule gives it. A row whose rule is gone stays 0 and is looked up again at each
// call.
int CAmsAlarmSuspensionRuleListModel::StateOf(const CAmsRuleRow &row) const
{
    if (row.state == 0) {
        CWkMutexLock lock(m_rules.GetLock());
        if (const CAlarmSuspensionRule *rule = m_rules.GetRule(row.id)) {
            const auto *ams = dynamic_cast<const CAmsAlarmSuspensionRule *>(rule);
            row.state = ams ? ams->GetRuleState(m_rules.RuleZoneOffset(*rule), *m_clock) : rule->GetState();
        }
    }
    return row.state;
}

// The scope is a catalogue message id that CellText turns into text; 0 shows an empty cell.
int CAmsAlarmSuspensionRuleListModel::ScopeOf(const CAmsRuleRow &row) const
{
    if (row.scope == 0) {
        CWkMutexLock lock(m_rules.GetLock());
        if (const CAlarmSuspensionRule *rule = m_rules.GetRule(row.id))
            row.scope = m_rules.ScopeText(*rule);
    }
    return row.scope;
}

QString CAmsAlarmSuspensionRuleListModel::CellText(const CAmsRuleRow &row, int column) const
{
    switch (column) {
    case kName: return row.name;
    case kDescription: return Description(row.id);
    case kZone: return ZoneText(row.zoneSelection);
    case kScope: {
        const int scope = ScopeOf(row);
        return scope ? OrvMessage(scope) : QString();
    }
    case kState: return StateText(StateOf(row));
    default: return {};
    }
}

// m_names keeps, for each id, a name and its rank among all known names. If every row's id is
// known with the same text, the stored ranks are returned without collating anything. A new id or
// changed text ranks every known name again.
std::vector<int> CAmsAlarmSuspensionRuleListModel::RankNames()
{
    std::vector<int> ranks(m_rows.size());
    bool changed = false;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CAmsRuleRow &row = m_rows[i];
        auto it = m_names.find(row.id);
        if (it == m_names.end()) {
            m_names.emplace(row.id, NameRank{row.name, 0});
            changed = true;
        } else if (it->second.name.constData() == row.name.constData()) {
            ranks[i] = it->second.rank;
        } else {
            // Equal texts share one copy from now on, so that the next
            // pass compares pointers only.
            changed = changed || it->second.name != row.name;
            it->second.name = row.name;
            ranks[i] = it->second.rank;
        }
    }
    if (!changed)
        return ranks;
    // The ranks are made again: names of rules no longer listed go, when
    // they are many (a rule hidden by the filter keeps its rank otherwise).
    if (m_names.size() > 2 * m_rows.size() + 1024) {
        std::unordered_map<int, NameRank> listed;
        for (const CAmsRuleRow &row : m_rows)
            listed.emplace(row.id, NameRank{row.name, 0});
        m_names.swap(listed);
    }
    // Collation keys once per name, then one sort; the ranks make every
    // later sort of the same names a sort of integers.
    struct Entry {
        QCollatorSortKey key;
        const QString *name;
        int id;
    };
    std::vector<Entry> entries;
    entries.reserve(m_names.size());
    for (const auto &[id, entry] : m_names)
        entries.push_back(Entry{m_collator.sortKey(entry.name), &entry.name, id});
    // Ties in the case-insensitive key fall back to case-sensitive text and then to id, so no two
    // entries get the same rank.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (const int c = a.key.compare(b.key))
            return c < 0;
        if (const int c = a.name->compare(*b.name))
            return c < 0;
        return a.id < b.id;
    });
    // Every id already has an entry, so operator[] inserts nothing here, and the name pointers in
    // entries stay valid.
    for (size_t i = 0; i < entries.size(); ++i)
        m_names[entries[i].id].rank = int(i);
    for (size_t i = 0; i < m_rows.size(); ++i)
        ranks[i] = m_names[m_rows[i].id].rank;
    return ranks;
}

// Reorders m_rows by the sort column and direction. The name column uses the ranks directly; any
// other column collates its cell text and uses the name rank to break ties.
void CAmsAlarmSuspensionRuleListModel::Order()
{
    const std::vector<int> rank = RankNames();
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (m_sortColumn == kName) {
        // The ranks are distinct and below the number of names known: each
        // row has a slot of its own, and the slots in order are the rows in order.
        std::vector<int> slot(m_names.size(), -1);
        for (size_t i = 0; i < m_rows.size(); ++i)
            slot[size_t(rank[i])] = int(i);
        order.clear();
        for (int i : slot)
            if (i >= 0)
                order.push_back(size_t(i));
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_rows.size());
        for (const CAmsRuleRow &row : m_rows)
            keys.push_back(m_collator.sortKey(CellText(row, m_sortColumn)));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (const int c = keys[a].compare(keys[b]))
                return c < 0;
            return rank[a] < rank[b];
        });
    }
    // Reversing the finished order also reverses ties, so names within equal cells run from Z to A
    // as well.
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(order.begin(), order.end());
    std::vector<CAmsRuleRow> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i : order)
        sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
    // Row positions changed, so the next RowOfId builds the lookup again.
    m_rowOfId.clear();
}

int CAmsAlarmSuspensionRuleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CAmsAlarmSuspensionRuleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CAmsAlarmSuspensionRuleListModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range indexes get an empty QVariant and never touch m_rows.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= kColumnCount)
        return {};
    const CAmsRuleRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, index.column());
    case Qt::ToolTipRole:
        // The time specifier is often wider than its column.
        return index.column() == kDescription ? QVariant(Description(row.id)) : QVariant();
    // QStyledItemDelegate::initStyleOption puts this brush into the option's Text palette, which
    // is how CAmsRuleListDelegate picks up the grey.
    case Qt::ForegroundRole:
        // Rules that do not act now are grey; a selected row keeps the highlight colours.
        if (StateOf(row) != WK_RULE_STATE_ENABLED)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QVariant CAmsAlarmSuspensionRuleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers, other roles and out-of-range sections are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const int kHeaders[kColumnCount] = {WK_MSG_RULE, WK_MSG_TIME_SPECIFIER, WK_MSG_TIME_ZONE, WK_MSG_SCOPE,
                                               WK_MSG_STATE};
    return OrvMessage(kHeaders[section]);
}

// Persistent indexes, such as the selection and current index, are remembered as rule ids before
// the reorder and mapped back to their new rows afterwards. An index past the end is recorded as
// id 0, and any id no longer found becomes an invalid index.
void CAmsAlarmSuspensionRuleListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> ids;
    ids.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        ids.push_back(index.row() < int(m_rows.size()) ? m_rows[size_t(index.row())].id : 0);
    m_sortColumn = column;
    m_sortOrder = order;
    Order();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = RowOfId(ids[size_t(i)]);
        after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- the delegate ----------------------------------------------------------------------------------

void CAmsRuleListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // The style paints the background, selection and focus, and the text is drawn separately from
    // a cached QStaticText that is laid out only when the text or the column width changes.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The style draws the cell without its text: background, selection, focus.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty())
        return;

    // The text where and how the style puts it: inside the focus margin,
    // centred vertically, cut with an ellipsis, in the colour of the state.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    if (area.width() <= 0)
        return;
    // The cache key puts the rule id above eight bits for the column. Example: id 5 in column 2
    // gives 5 << 8 | 2 = 1282.
    const quint64 key = (quint64(quint32(index.data(CAmsAlarmSuspensionRuleListModel::IdRole).toInt())) << 8) |
                        quint64(index.column() & 0xff);
    // Far more texts than a list shows at once: start again.
    if (m_texts.size() > 8192)
        m_texts.clear();
    Laid &laid = m_texts[key];
    if (laid.width != area.width() || laid.source != text) {
        laid.source = text;
        laid.width = area.width();
        laid.text.setTextFormat(Qt::PlainText);
        laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.text.setText(QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, area.width()));
        laid.text.prepare(QTransform(), opt.font);
    }
    // The colour group follows the widget state: disabled, active window, or inactive. Selected
    // cells use HighlightedText.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
    // Example: an area 24 pixels high with text 16 pixels high puts the text 4 pixels below the
    // top of the area.
    const int top = area.top() + (area.height() - int(laid.text.size().height())) / 2;
    painter->drawStaticText(area.left(), top, laid.text);
    painter->restore();
}

// ---- the view --------------------------------------------------------------------------------------

CAmsAlarmSuspensionRuleListCtrl::CAmsAlarmSuspensionRuleListCtrl(CAmsAlarmSuspensionRules &rules, QWidget *parent)
    : QTableView(parent), m_model(new CAmsAlarmSuspensionRuleListModel(rules, this)),
      m_delegate(new CAmsRuleListDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one line of the font plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    QHeaderView *header = horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 3px 4px; }"));
    for (int column = 0; column < CAmsAlarmSuspensionRuleListModel::kColumnCount; ++column)
        setColumnWidth(column, kColumnWidths[column]);
    // The description column takes the width left over; the others start at kColumnWidths.
    header->setSectionResizeMode(CAmsAlarmSuspensionRuleListModel::kDescription, QHeaderView::Stretch);
    // A click on a header sorts by that column; by name to begin with.
    header->setSortIndicator(CAmsAlarmSuspensionRuleListModel::kName, Qt::AscendingOrder);
    // Turning sorting on makes QTableView sort right away by the indicator column, so the model
    // starts sorted by name, ascending.
    setSortingEnabled(true);
}

// A model reset drops the selection, so the selection and the current row are saved as ids first
// and restored on the new rows.
void CAmsAlarmSuspensionRuleListCtrl::SetRows(std::vector<CAmsRuleRow> rows)
{
    const std::vector<int> selected = SelectedIds();
    const QModelIndex current = currentIndex();
    const int currentId = current.isValid() ? current.data(CAmsAlarmSuspensionRuleListModel::IdRole).toInt() : 0;
    m_model->SetRows(std::move(rows));
    Select(selected, currentId);
}

void CAmsAlarmSuspensionRuleListCtrl::Clear() { m_model->Clear(); }

// Ranges can overlap, so rows are sorted and duplicates removed; the ids come out in display
// order, top first. Rows past the model's end are skipped.
std::vector<int> CAmsAlarmSuspensionRuleListCtrl::SelectedIds() const
{
    // From the selection's ranges: whole rows are selected, and asking the
    // selection row by row would cost a lookup per row and column.
    std::vector<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<int> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        if (row < int(m_model->Rows().size()))
            ids.push_back(m_model->Rows()[size_t(row)].id);
    return ids;
}

// Ids that are not listed are skipped. Example: rows 2, 3, 4 and 7 become the ranges 2–4 and 7–7,
// and ClearAndSelect replaces the old selection with them.
void CAmsAlarmSuspensionRuleListCtrl::Select(const std::vector<int> &ids, int currentId)
{
    std::vector<int> rows;
    rows.reserve(ids.size());
    for (int id : ids)
        if (const int row = m_model->RowOfId(id); row >= 0)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    // One range per run of adjacent rows.
    QItemSelection selection;
    const int lastColumn = CAmsAlarmSuspensionRuleListModel::kColumnCount - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(m_model->index(rows[i], 0), m_model->index(rows[j], lastColumn));
        i = j + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // A currentId of 0 means no current row. NoUpdate moves the current index without changing the
    // selection just set.
    const int currentRow = currentId != 0 ? m_model->RowOfId(currentId) : -1;
    selectionModel()->setCurrentIndex(currentRow >= 0 ? m_model->index(currentRow, 0) : QModelIndex(),
                                      QItemSelectionModel::NoUpdate);
}

// Returns false and leaves the selection alone when the id is not listed.
bool CAmsAlarmSuspensionRuleListCtrl::SelectOnly(int id)
{
    const int row = m_model->RowOfId(id);
    if (row < 0)
        return false;
    Select({id}, id);
    scrollTo(m_model->index(row, 0));
    return true;
}

void CAmsAlarmSuspensionRuleListCtrl::changeEvent(QEvent *event)
{
    // The cached static texts were laid out with the old font, so the delegate is asked to Forget
    // them.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_delegate->Forget();
    QTableView::changeEvent(event);
}

// Insert, Delete and Return or Enter become signals and are accepted, so QTableView never handles
// them; any other key goes to the base class.
void CAmsAlarmSuspensionRuleListCtrl::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
        emit insertKeyPressed();
        event->accept();
        return;
    case Qt::Key_Delete:
        emit deleteKeyPressed();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit enterKeyPressed();
        event->accept();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}
