/*
 * Builds the holiday and exception lists tab on the shared rule set tab page. The type filter's
 * choice decides which lists' names are filled, and the name shown feeds the read-only date list.
 * When the edit dialog stores a list, the filter first switches to that list's kind, so the list
 * can be selected and shown. Rule set data is read under the rule set's lock and copied into rows
 * before the lock ends.
 */
#include "COrvHolidaysExceptionsDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvTextList.h"
#include "OrvGuiText.h"
#include "OrvListsCommon.h"
#include "OrvRuleSetKinds.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


COrvHolidaysExceptionsDlg::COrvHolidaysExceptionsDlg(COrvTabHost &host, QWidget *parent)
    : COrvRuleSetTabDlg(host, ORV_TAB_HOLIDAYS, OrvDeleteKind::Of<OrvDateListKind>(), OrvDateListKind::kConfirmDelete,
                        parent),
      m_typeFilter(new QComboBox(this)), m_dates(new COrvTextList(QAbstractItemView::NoSelection, this))
{
    setObjectName(QStringLiteral("COrvHolidaysExceptionsDlg"));
    m_typeFilter->setObjectName(QStringLiteral("typeFilter"));
    m_dates->setObjectName(QStringLiteral("dateList"));
    m_dates->setFocusPolicy(Qt::NoFocus);

    // Exception at 0, Holiday at 1; holiday lists at start.
    m_typeFilter->insertItem(0, OrvMessage(WK_MSG_EXCEPTION), 0);
    m_typeFilter->insertItem(1, OrvMessage(WK_MSG_HOLIDAY), 1);
    // m_filter is set by hand because the combo's index signal is connected only at the end of the
    // constructor, so this change runs no RebuildNames.
    m_typeFilter->setCurrentIndex(1);
    m_filter = 1;

    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    filterRow->addWidget(new QLabel(QStringLiteral("Type:"), Content()));
    filterRow->addWidget(m_typeFilter, 1);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addLayout(filterRow);
    left->addSpacing(4);
    left->addWidget(new QLabel(QStringLiteral("Nom:"), Content()));
    left->addWidget(NameList(), 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(new QLabel(QStringLiteral("Dates:"), Content()));
    right->addWidget(m_dates, 1);

    auto *lists = new QHBoxLayout;
    lists->setSpacing(14);
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton *button : {AddButton(), CloneButton(), EditButton(), DeleteButton()}) {
        button->setMinimumWidth(110);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    auto *column = new QVBoxLayout(Content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(lists, 1);
    column->addLayout(buttons);

    // Only a change of choice refills without forcing. Because the kind then differs, RebuildNames
    // drops the selection.
    connect(m_typeFilter, &QComboBox::currentIndexChanged, this, [this] { RebuildNames(false); });
    LayOutPage();
}

COrvHolidaysExceptionsDlg::~COrvHolidaysExceptionsDlg() = default;

void COrvHolidaysExceptionsDlg::OnCompletion(OrvCompletion &completion)
{
    RouteCompletion<OrvDateListKind>(completion);
}

void COrvHolidaysExceptionsDlg::UpdateOwnControls(bool blocked)
{
    m_typeFilter->setEnabled(!blocked);
    m_dates->setEnabled(!blocked);
}

void COrvHolidaysExceptionsDlg::RebuildNames(bool force, bool keepSelection)
{
    const QVariant data = m_typeFilter->currentData();
    if (!data.isValid())
        return;
    // Unforced calls for the kind already shown return early. MatchFilterTypeToListType depends on
    // this: it blocks the signal and forces the rebuild itself.
    if (data.toInt() == m_filter && !force)
        return;
    // Another kind shows other lists: nothing of the old selection applies.
    keepSelection = keepSelection && data.toInt() == m_filter;
    // The filter is updated only after keepSelection was checked against the old value, which is
    // how a reload of the same kind is told from a switch of kind.
    m_filter = data.toInt();
    const bool holidays = m_filter == 1;
    FillNames(NamesOf<OrvDateListKind>([holidays](const CHolidayExceptionList &list) {
                  return list.IsHoliday() == holidays;
              }),
              keepSelection);
}

bool COrvHolidaysExceptionsDlg::ShowObject(int id)
{
    std::vector<OrvListRow> rows;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        const CHolidayExceptionList *list = ruleSet.GetDateList(id);
        if (!list)
            return false;
        for (const auto &[date, description] : list->GetDates())
            rows.push_back(OrvDateRow(date, description));
    }
    m_dates->SetRows(std::move(rows), false);
    return true;
}

void COrvHolidaysExceptionsDlg::ClearShown() { m_dates->Clear(); }

void COrvHolidaysExceptionsDlg::MatchFilterTypeToListType(bool isHoliday)
{
    const int kind = isHoliday ? 1 : 0;
    if (kind == m_filter)
        return;
    const int index = m_typeFilter->findData(kind);
    if (index < 0) {
        wk_log_message(WK_LOG_ERROR,
                       "COrvHolidaysExceptionsDlg::MatchFilterTypeToListType - filter type could not be matched");
        return;
    }
    {
        // Blocking the combo's signal keeps the index change from running RebuildNames(false), so
        // the names are filled once, by the forced call below.
        const QSignalBlocker blocker(m_typeFilter);
        m_typeFilter->setCurrentIndex(index);
    }
    RebuildNames(true);
}

std::unique_ptr<COrvRuleSetEditDlg> COrvHolidaysExceptionsDlg::MakeEditor(int id, bool clone)
{
    // Id 0 means a new list of the kind the filter shows, with its kind open to change. Any other
    // id edits a copy of the stored list or clone, and no editor is made when no copy could be
    // made.
    if (!id)
        return std::make_unique<COrvHolidaysExceptionsEditDlg>(m_host, m_filter == 1, true, this);
    std::unique_ptr<CAmsHolidayExceptionList> copy = OrvCopyOf<OrvDateListKind>(m_host, id, clone);
    if (!copy)
        return nullptr;
    return std::make_unique<COrvHolidaysExceptionsEditDlg>(m_host, std::move(copy), this);
}

void COrvHolidaysExceptionsDlg::Stored(COrvRuleSetEditDlg &dialog, int id)
{
    // Shown under the filter of its kind.
    const bool isHoliday = static_cast<COrvHolidaysExceptionsEditDlg &>(dialog).List().IsHoliday();
    // For example, a holiday list stored while exception lists are shown switches the filter to 1
    // first. Either branch rebuilds by force, so the stored name is listed before SelectAndShow
    // looks for it.
    if ((isHoliday ? 1 : 0) != m_filter)
        MatchFilterTypeToListType(isHoliday);
    else
        RebuildNames(true);
    SelectAndShow(id);
}
