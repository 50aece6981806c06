#include "COrvHolidaysExceptionsDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "CAmsHolidayExceptionList.h"
#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvMessageDlgs.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "COrvTextList.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

// The objects a delete run of this tab removes.
struct OrvDateListDeletes {
    using Object = CHolidayExceptionList;
    static constexpr const char *kWhat = "List";
    static constexpr int kFailedMessage = WK_MSG_LIST_DELETE_FAILED;
    static constexpr int kStillUsedMessage = WK_MSG_LIST_DELETED_BUT_USED;
    static CHolidayExceptionList *Find(CAmsAlarmSuspensionRules &ruleSet, int id) { return ruleSet.GetDateList(id); }
    static void Drop(CAmsAlarmSuspensionRules &ruleSet, CHolidayExceptionList *object) { ruleSet.DeleteDateList(object); }
    static OrvRequest Request(const CHolidayExceptionList &object) { return Orv::DeleteHolidayList{object}; }
};

COrvHolidaysExceptionsDlg::COrvHolidaysExceptionsDlg(COrvTabHost &host, QWidget *parent)
    : COrvTabPage(ORV_TAB_HOLIDAYS, parent), m_host(host), m_typeFilter(new QComboBox(this)),
      m_names(new COrvNamesList(this)), m_dates(new COrvTextList(QAbstractItemView::NoSelection, this)),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_cloneButton(new QPushButton(QStringLiteral("Clone"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Suppression"), this)), m_content(new QWidget(this)),
      m_notSupported(new QLabel(this)),
      m_deletes(host, this, [this](QDialog &dialog) { return ShowMessage(dialog); },
                [this] {
                    RebuildNames(true);
                    UpdateControls();
                })
{
    setObjectName(QStringLiteral("COrvHolidaysExceptionsDlg"));
    m_typeFilter->setObjectName(QStringLiteral("typeFilter"));
    m_names->setObjectName(QStringLiteral("nameList"));
    m_dates->setObjectName(QStringLiteral("dateList"));
    m_dates->setFocusPolicy(Qt::NoFocus);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_cloneButton->setObjectName(QStringLiteral("cloneButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_notSupported->setObjectName(QStringLiteral("notSupportedText"));
    m_notSupported->setAlignment(Qt::AlignCenter);
    m_notSupported->setWordWrap(true);
    m_notSupported->setText(OrvMessage(WK_MSG_SUSPENSION_NOT_SUPPORTED));
    m_notSupported->hide();

    // Exception at 0, Holiday at 1; holiday lists at start.
    m_typeFilter->insertItem(0, OrvMessage(WK_MSG_EXCEPTION), 0);
    m_typeFilter->insertItem(1, OrvMessage(WK_MSG_HOLIDAY), 1);
    m_typeFilter->setCurrentIndex(1);
    m_filter = 1;

    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    filterRow->addWidget(new QLabel(QStringLiteral("Type:"), m_content));
    filterRow->addWidget(m_typeFilter, 1);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addLayout(filterRow);
    left->addSpacing(4);
    left->addWidget(new QLabel(QStringLiteral("Nom:"), m_content));
    left->addWidget(m_names, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(new QLabel(QStringLiteral("Dates:"), m_content));
    right->addWidget(m_dates, 1);

    auto *lists = new QHBoxLayout;
    lists->setSpacing(14);
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton *button : {m_addButton, m_cloneButton, m_editButton, m_deleteButton}) {
        button->setMinimumWidth(110);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(lists, 1);
    column->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_notSupported, 1);

    connect(m_typeFilter, &QComboBox::currentIndexChanged, this, [this] { RebuildNames(false); });
    connect(m_addButton, &QPushButton::clicked, this, &COrvHolidaysExceptionsDlg::OnAdd);
    connect(m_cloneButton, &QPushButton::clicked, this, &COrvHolidaysExceptionsDlg::OnClone);
    connect(m_editButton, &QPushButton::clicked, this, &COrvHolidaysExceptionsDlg::OnEdit);
    connect(m_deleteButton, &QPushButton::clicked, this, &COrvHolidaysExceptionsDlg::OnDelete);
    connect(m_names, &COrvTextList::SelectionChanged, this, [this] { ShowSelection(false); });
    connect(m_names, &QAbstractItemView::doubleClicked, this, &COrvHolidaysExceptionsDlg::OnEdit);
    m_names->installEventFilter(this);
    SetMainControl(m_names);
    UpdateControls();
}

COrvHolidaysExceptionsDlg::~COrvHolidaysExceptionsDlg() = default;

int COrvHolidaysExceptionsDlg::ShowMessage(QDialog &dialog) { return OrvRunMessage(dialog, &m_messageDlg); }

// ---- state ---------------------------------------------------------------------------------------

void COrvHolidaysExceptionsDlg::SetBusy(bool busy)
{
    COrvTabPage::SetBusy(busy);
    setEnabled(true);
    UpdateControls();
}

void COrvHolidaysExceptionsDlg::UpdateControls()
{
    const bool blocked = IsInputBlocked();
    const size_t selected = m_names->SelectedIds().size();
    m_typeFilter->setEnabled(!blocked);
    m_names->setEnabled(!blocked);
    m_dates->setEnabled(!blocked);
    m_addButton->setEnabled(!blocked);
    m_cloneButton->setEnabled(!blocked && selected == 1);
    m_editButton->setEnabled(!blocked && selected == 1);
    m_deleteButton->setEnabled(!blocked && selected >= 1);
    const bool shown = IsBusy() || m_host.IsSuspensionSupported();
    m_content->setVisible(shown);
    m_notSupported->setVisible(!shown);
}

void COrvHolidaysExceptionsDlg::ClearList()
{
    m_deletes.Drop();
    m_names->Clear();
    m_dates->Clear();
    m_shownId = 0;
    UpdateControls();
}

void COrvHolidaysExceptionsDlg::CloseEditDialogs()
{
    if (m_messageDlg)
        m_messageDlg->reject();
    if (m_editDlg)
        m_editDlg->CloseWithoutAsking();
}

void COrvHolidaysExceptionsDlg::RebuildNames(bool force, bool keepSelection)
{
    const QVariant data = m_typeFilter->currentData();
    if (!data.isValid())
        return;
    if (data.toInt() == m_filter && !force)
        return;
    // Another kind shows other lists: nothing of the old selection applies.
    keepSelection = keepSelection && data.toInt() == m_filter;
    m_filter = data.toInt();
    std::vector<std::pair<int, QString>> items;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        std::map<int, CHolidayExceptionList *> lists;
        ruleSet.CollectDateLists(lists);
        for (const auto &[id, list] : lists)
            if (list->IsHoliday() == (m_filter == 1))
                items.emplace_back(id, Utf8ToCString(list->GetName()));
    }
    m_names->Fill(std::move(items), keepSelection);
    m_shownId = 0;
    ShowSelection(true);
}

void COrvHolidaysExceptionsDlg::ShowSelection(bool force)
{
    UpdateControls();
    const std::vector<int> ids = m_names->SelectedIds();
    if (ids.size() != 1) {
        m_dates->Clear();
        m_shownId = 0;
        return;
    }
    if (ids.front() == m_shownId && !force)
        return;
    std::vector<OrvListRow> rows;
    m_shownId = 0;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        if (const CHolidayExceptionList *list = ruleSet.GetDateList(ids.front())) {
            m_shownId = ids.front();
            for (const auto &[date, description] : list->GetDates())
                rows.push_back({OrvShortDate(date), OrvQDateOf(date), Utf8ToCString(description)});
        }
    }
    m_dates->SetRows(std::move(rows), false);
    UpdateControls();
}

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
        const QSignalBlocker blocker(m_typeFilter);
        m_typeFilter->setCurrentIndex(index);
    }
    RebuildNames(true);
}

void COrvHolidaysExceptionsDlg::SelectAndShow(int id)
{
    {
        const QSignalBlocker blocker(m_names);
        m_names->SelectId(id);
    }
    ShowSelection(true);
    m_names->setFocus();
}

void COrvHolidaysExceptionsDlg::OnCompletion(OrvCompletion &completion)
{
    if (m_editDlg && m_editDlg->OnCompletion(completion))
        return;
    std::visit(OrvOn([this](Orv::OnRulesReloaded &) { RebuildNames(true, true); },
                     [this](Orv::OnHolidayListDeleted &) { m_deletes.Answered(); },
                     [this](Orv::OnHolidayListFailed &failure) {
                         if (failure.isDelete)
                             m_deletes.Failed(failure.text);
                         else
                             wk_log_message(WK_LOG_WARNING, "List request failed with no dialog open: %s",
                                            failure.text.c_str());
                     }),
               completion);
}

bool COrvHolidaysExceptionsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_names || event->type() != QEvent::KeyPress || IsInputBlocked())
        return COrvTabPage::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Insert: OnAdd(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEdit(); return true;
    case Qt::Key_Delete: OnDelete(); return true;
    default: return COrvTabPage::eventFilter(watched, event);
    }
}

// ---- add, clone, edit ------------------------------------------------------------------------------

void COrvHolidaysExceptionsDlg::RunEditDialog(COrvHolidaysExceptionsEditDlg &dialog)
{
    m_editDlg = &dialog;
    const int result = dialog.exec();
    m_editDlg = nullptr;
    if (result != QDialog::Accepted || dialog.StoredId() <= 0)
        return;
    // The dialog has stored the list; show it, under the filter of its kind.
    const int id = dialog.StoredId();
    const bool isHoliday = dialog.List().IsHoliday();
    if ((isHoliday ? 1 : 0) != m_filter)
        MatchFilterTypeToListType(isHoliday);
    else
        RebuildNames(true);
    SelectAndShow(id);
}

void COrvHolidaysExceptionsDlg::OnAdd()
{
    if (IsInputBlocked() || m_editDlg)
        return;
    COrvHolidaysExceptionsEditDlg dialog(m_host, m_filter == 1, true, this);
    RunEditDialog(dialog);
}

void COrvHolidaysExceptionsDlg::OnClone() { EditCopy(true); }

void COrvHolidaysExceptionsDlg::OnEdit() { EditCopy(false); }

void COrvHolidaysExceptionsDlg::EditCopy(bool clone)
{
    const std::vector<int> ids = m_names->SelectedIds();
    if (IsInputBlocked() || m_editDlg || ids.size() != 1)
        return;
    std::unique_ptr<CAmsHolidayExceptionList> copy;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        if (const auto *list = ruleSet.GetDateList(ids.front()))
            copy = clone ? CAmsHolidayExceptionList::Clone(*list) : std::make_unique<CAmsHolidayExceptionList>(*list);
    }
    if (!copy)
        return;
    COrvHolidaysExceptionsEditDlg dialog(m_host, std::move(copy), this);
    RunEditDialog(dialog);
}

// ---- delete ------------------------------------------------------------------------------------------

void COrvHolidaysExceptionsDlg::OnDelete()
{
    if (IsInputBlocked() || m_names->SelectedIds().empty())
        return;
    CDlgConfirmation confirm(this, WK_MSG_CONFIRM_DELETE_LISTS);
    if (ShowMessage(confirm) != ORV_IDYES)
        return;
    std::vector<int> ids = m_names->SelectedIds();
    if (ids.empty() || IsInputBlocked() || !m_host.IsLoggedOn())
        return;
    m_deletes.Start(std::move(ids));
    UpdateControls();
}
