/*
 * Runs the modal editor of one holiday or exception list. It works on its own copy of the list:
 * dates are added from a calendar range or imported from a file, deleted, or exported. OK sends a
 * create request for a new list or clone, or a change request carrying the edited copy and the
 * copy taken at opening. The dates added during the session are tracked apart, so that OK
 * questions only the added ones that lie before today. Answers arrive through OnCompletion: a full
 * success stores the copy, and a partial refusal closes the dialog and reloads.
 */
#include "COrvHolidaysExceptionsEditDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvMessageDlgs.h"
#include "COrvRangeCalendar.h"
#include "CWK_StatusMsg.h"
#include "OrvExchange.h"
#include "OrvGuiText.h"
#include "COrvTextList.h"
#include "OrvListsCommon.h"
#include "OrvRuleSetKinds.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_mutex.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// Dates named one per line in message 809; the rest is "...".
constexpr int kPastDatesShown = 10;

std::unique_ptr<CAmsHolidayExceptionList> NewList(COrvTabHost &host, bool isHoliday)
{
    CAmsAlarmSuspensionRules &ruleSet = host.RuleSet();
    // The new list is made under the rule set's lock, since it is created from the rule set
    // itself.
    CWkMutexLock lock(ruleSet.GetLock());
    return CAmsHolidayExceptionList::NewList(ruleSet, "NEW", isHoliday);
}

// The two kinds at fixed positions: Exception (0), Holiday (1).
void FillKinds(QComboBox *combo)
{
    // Each item's data equals its index, so a currentData() of 1 is read as holiday in accept.
    combo->insertItem(0, OrvMessage(WK_MSG_EXCEPTION), 0);
    combo->insertItem(1, OrvMessage(WK_MSG_HOLIDAY), 1);
}

} // namespace

// Used by Add: a fresh list of the given kind, in add mode.
COrvHolidaysExceptionsEditDlg::COrvHolidaysExceptionsEditDlg(COrvTabHost &host, bool isHoliday, bool typeEditable,
                                                             QWidget *parent)
    : COrvHolidaysExceptionsEditDlg(host, NewList(host, isHoliday), MODE_ADD, typeEditable, parent)
{
}

// The delegated constructor takes the pointer by rvalue reference, so std::move here moves nothing
// and list can still be read to choose the mode. The move happens only in m_list's initializer.
COrvHolidaysExceptionsEditDlg::COrvHolidaysExceptionsEditDlg(COrvTabHost &host,
                                                             std::unique_ptr<CAmsHolidayExceptionList> list,
                                                             QWidget *parent)
    // A new list and a clone are added, their kind open; a plain copy of a
    // listed list is changed, its kind fixed.
    : COrvHolidaysExceptionsEditDlg(host, std::move(list), list && !list->IsClone() ? MODE_EDIT : MODE_ADD,
                                    !(list && !list->IsClone()), parent)
{
}

// A null list is replaced by a new holiday list, and the title gets the name "NEW".
COrvHolidaysExceptionsEditDlg::COrvHolidaysExceptionsEditDlg(COrvTabHost &host,
                                                             std::unique_ptr<CAmsHolidayExceptionList> &&list,
                                                             Mode mode, bool typeEditable, QWidget *parent)
    : COrvRuleSetEditDlg(host, mode, TextsOf<OrvDateListKind>(), list ? list->GetName() : std::string("NEW"), parent),
      m_typeEditable(typeEditable), m_list(list ? std::move(list) : NewList(host, true))
{
    // The change goes out as the differences from the list as it was
    // given; a copy, so that a reload meanwhile cannot take it away.
    if (m_mode == MODE_EDIT)
        m_previous = std::make_unique<CAmsHolidayExceptionList>(*m_list);
    // Build reads m_list, so it must run after m_list and m_previous are set.
    Build();
}

COrvHolidaysExceptionsEditDlg::~COrvHolidaysExceptionsEditDlg() = default;

void COrvHolidaysExceptionsEditDlg::Build()
{
    setObjectName(QStringLiteral("COrvHolidaysExceptionsEditDlg"));

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("typeCombo"));
    FillKinds(m_type);
    m_type->setCurrentIndex(m_list->IsHoliday() ? 1 : 0);
    // In edit mode the kind stays fixed: the combo shows it but is disabled.
    m_type->setEnabled(m_typeEditable);

    m_dates = new COrvTextList(QAbstractItemView::ExtendedSelection, this);
    m_dates->setObjectName(QStringLiteral("dateList"));
    m_dates->setMinimumWidth(180);

    m_deleteDate = new QPushButton(QStringLiteral("Suppression date"), this);
    m_deleteDate->setObjectName(QStringLiteral("deleteDateButton"));
    // With auto-default off, Enter in the dialog reaches OK rather than a date button that has
    // focus.
    m_deleteDate->setAutoDefault(false);

    // Dates from an iCalendar or CSV file, and the list out to one.
    m_importFile = new QPushButton(OrvMessage(WK_MSG_LIST_IMPORT_FILE), this);
    m_importFile->setObjectName(QStringLiteral("importFileButton"));
    m_importFile->setAutoDefault(false);
    m_exportFile = new QPushButton(OrvMessage(WK_MSG_LIST_EXPORT_FILE), this);
    m_exportFile->setObjectName(QStringLiteral("exportFileButton"));
    m_exportFile->setAutoDefault(false);

    m_calendar = new COrvRangeCalendar(this);
    m_calendar->setMinimumDate(QDate(1991, 1, 1)); // the dates the lists hold
    m_calendar->SetMaxSelCount(kMaxSelectedDays);
    m_calendar->setToolTip(OrvMessage(WK_MSG_CALENDAR_RANGE_HINT, {wk_arg_int("max", kMaxSelectedDays)}));

    m_period = new QLabel(this);
    m_period->setObjectName(QStringLiteral("periodText"));
    m_period->setAlignment(Qt::AlignCenter);
    m_period->setWordWrap(true);
    // Two lines at most: the label never widens the calendar's column.
    m_period->setMinimumHeight(2 * m_period->fontMetrics().lineSpacing());
    m_period->setMaximumWidth(m_calendar->sizeHint().width());

    m_addDate = new QPushButton(QStringLiteral("Ajouter la date sélectionnée"), this);
    m_addDate->setObjectName(QStringLiteral("addDateButton"));
    m_addDate->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addRow(QStringLiteral("Nom:"), NameEdit());
    form->addRow(QString(), NameNotice());
    form->addRow(QStringLiteral("Type:"), m_type);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addLayout(form);
    left->addSpacing(4);
    left->addWidget(new QLabel(QStringLiteral("Date:"), this));
    left->addWidget(m_dates, 1);
    auto *dateButtons = new QHBoxLayout;
    dateButtons->addWidget(m_deleteDate);
    dateButtons->addStretch(1);
    dateButtons->addWidget(m_importFile);
    dateButtons->addWidget(m_exportFile);
    left->addLayout(dateButtons);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(m_calendar);
    right->addWidget(m_period);
    right->addWidget(m_addDate, 0, Qt::AlignHCenter);
    right->addStretch(1);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addLayout(left, 1);
    columns->addLayout(right, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(12);
    layout->addLayout(columns, 1);
    layout->addWidget(Buttons());

    connect(NameEdit(), &QLineEdit::textChanged, this, &COrvHolidaysExceptionsEditDlg::UpdateButtons);
    connect(m_dates, &COrvTextList::SelectionChanged, this, &COrvHolidaysExceptionsEditDlg::UpdateButtons);
    connect(m_addDate, &QPushButton::clicked, this, &COrvHolidaysExceptionsEditDlg::AddSelectedDays);
    connect(m_deleteDate, &QPushButton::clicked, this, &COrvHolidaysExceptionsEditDlg::DeleteSelectedDates);
    connect(m_importFile, &QPushButton::clicked, this, &COrvHolidaysExceptionsEditDlg::ImportDates);
    connect(m_exportFile, &QPushButton::clicked, this, [this] { OrvExportDateList(this, *m_list); });
    connect(m_calendar, &COrvRangeCalendar::RangeChanged, this, &COrvHolidaysExceptionsEditDlg::ShowPeriod);

    FillDates();
    // Filling the dates is not an edit. m_modified is cleared after it, so OK stays off until
    // something changes.
    m_modified = false;
    ShowPeriod();
    UpdateButtons();
    NameEdit()->setFocus();
}

void COrvHolidaysExceptionsEditDlg::FillDates()
{
    std::vector<OrvListRow> rows;
    rows.reserve(m_list->GetDates().size());
    for (const auto &[date, description] : m_list->GetDates())
        rows.push_back(OrvDateRow(date, description));
    m_dates->SetRows(std::move(rows), false);
}

// OK needs a name, at least one date, and either a date edit or a rename. For example, opening a
// stored list and changing nothing leaves OK disabled.
void COrvHolidaysExceptionsEditDlg::UpdateButtons()
{
    // A rename counts against the name the dialog opened with (see the
    // schedules dialog): a failed send has already set the new name.
    OkButton()->setEnabled(!NameEmpty() && m_dates->Count() > 0 && (m_modified || NameChanged()));
    m_deleteDate->setEnabled(!m_dates->SelectedRows().empty());
    m_exportFile->setEnabled(m_dates->Count() > 0);
}

void COrvHolidaysExceptionsEditDlg::ShowPeriod()
{
    const QDate first = m_calendar->FirstSelected();
    const QDate last = m_calendar->LastSelected();
    const std::string firstText = CStringToUtf8(OrvShortDate(OrvDateOf(first)));
    // A single selected day shows one date; a range shows the first date, the last date and the
    // count of days.
    if (first == last) {
        m_period->setText(OrvMessage(WK_MSG_CALENDAR_ONE_DAY, {wk_arg_string("date", firstText.c_str())}));
        return;
    }
    const std::string lastText = CStringToUtf8(OrvShortDate(OrvDateOf(last)));
    m_period->setText(OrvMessage(WK_MSG_CALENDAR_PERIOD,
                                 {wk_arg_string("first", firstText.c_str()), wk_arg_string("last", lastText.c_str()),
                                  wk_arg_int("count", m_calendar->SelectedCount())}));
}

// ---- dates ---------------------------------------------------------------------------------------

void COrvHolidaysExceptionsEditDlg::AddSelectedDays()
{
    // Like every date command, this is ignored while a request awaits its answer or while the
    // dialog is closing.
    if (IsWaiting() || IsClosing())
        return;
    std::vector<CWKDate> days;
    // Every day of the range is checked before any is added. One day already listed stops with a
    // warning and adds none; e.g. a range from the 1st to the 5th with the 3rd listed adds
    // nothing.
    for (QDate day = m_calendar->FirstSelected(); day <= m_calendar->LastSelected(); day = day.addDays(1)) {
        const CWKDate date = OrvDateOf(day);
        if (m_list->FindDate(date)) {
            const std::string shown = CStringToUtf8(OrvShortDate(date));
            CDlgWarningOrError error(
                this,
                Utf8ToCString(wk_gui_format(WK_MSG_DATE_ALREADY_IN_LIST, {wk_arg_string("date", shown.c_str())}, 1, -1,
                                            kOrvDateMessageBytes)),
                true);
            ShowMessage(error);
            return;
        }
        days.push_back(date);
    }
    for (const CWKDate &date : days) {
        // Each added day is remembered in m_added, which ConfirmPastDates reads at OK.
        m_added.push_back(date);
        m_list->AddDate(date, nullptr);
    }
    FillDates();
    m_modified = true;
    UpdateButtons();
}

void COrvHolidaysExceptionsEditDlg::ImportDates()
{
    if (IsWaiting() || IsClosing())
        return;
    // The dates join the dialog's copy; nothing goes out before OK. Those
    // the list did not hold count as added here, as if picked one by one.
    const std::map<CWKDate, std::string> before = m_list->GetDates();
    if (!OrvImportDateList(this, *m_list))
        return;
    for (const auto &[date, description] : m_list->GetDates())
        if (!before.count(date))
            m_added.push_back(date);
    m_modified = true;
    FillDates();
    UpdateButtons();
}

void COrvHolidaysExceptionsEditDlg::DeleteSelectedDates()
{
    if (IsWaiting() || IsClosing())
        return;
    std::vector<CWKDate> selected;
    // The rows' values are date keys, which are turned back into dates here.
    for (const QVariant &value : m_dates->SelectedValues())
        selected.push_back(OrvDateOfKey(value.toLongLong()));
    if (selected.empty())
        return;
    // One date is deleted without asking. Two or more need a Yes, and a dialog closed while the
    // question was open deletes nothing.
    if (selected.size() >= 2) {
        CDlgConfirmation confirm(this, WK_MSG_CONFIRM_DELETE_DATES);
        if (ShowMessage(confirm) != ORV_IDYES || IsClosing())
            return;
    }
    for (const CWKDate &date : selected) {
        m_list->DeleteDate(date);
        // A deleted date that was added during this session leaves m_added too, so OK will not ask
        // about it.
        auto added = std::find(m_added.begin(), m_added.end(), date);
        if (added != m_added.end())
            m_added.erase(added);
    }
    FillDates();
    m_modified = true;
    UpdateButtons();
}

// ---- OK and the answers ----------------------------------------------------------------------------

bool COrvHolidaysExceptionsEditDlg::ConfirmPastDates()
{
    // Dates added here that lie before today, in the order added; the dates
    // the list had when the dialog opened are never questioned.
    const CWKDate today = OrvDateOf(QDate::currentDate());
    std::vector<CWKDate> past;
    for (const CWKDate &date : m_added)
        if (date < today)
            past.push_back(date);
    if (past.empty())
        return true;
    // One selection of every row at once: the rows are in date order, so
    // each is found by a binary search, runs of rows become one range, and
    // the view hears of it once.
    const std::vector<OrvListRow> &rows = m_dates->Model()->Rows();
    std::vector<int> found;
    std::string lines;
    for (size_t i = 0; i < past.size(); ++i) {
        const qint64 key = OrvDateKey(past[i]);
        // The binary search relies on the rows being in ascending key order. A past date counts as
        // found only when a row's key equals it exactly.
        const auto row = std::lower_bound(rows.begin(), rows.end(), key,
                                          [](const OrvListRow &r, qint64 k) { return r.value.toLongLong() < k; });
        if (row != rows.end() && row->value.toLongLong() == key)
            found.push_back(int(row - rows.begin()));
        // Every past date is selected, but only the first kPastDatesShown are named. For example,
        // 12 past dates name 10 and end with a "..." line.
        if (int(i) < kPastDatesShown)
            lines += "\t" + CStringToUtf8(OrvShortDate(past[i])) + "\r\n";
    }
    if (int(past.size()) > kPastDatesShown)
        lines += "\t...";
    // Sorting lets neighbouring rows merge into ranges; e.g. rows 2, 3, 4 and 7 become the ranges
    // 2 to 4 and 7 to 7.
    std::sort(found.begin(), found.end());
    QItemSelection selection;
    for (size_t i = 0; i < found.size();) {
        size_t last = i;
        while (last + 1 < found.size() && found[last + 1] <= found[last] + 1)
            ++last;
        selection.select(m_dates->Model()->index(found[i]), m_dates->Model()->index(found[last]));
        i = last + 1;
    }
    m_dates->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The label grows with its lines by itself.
    CDlgConfirmation confirm(this, Utf8ToCString(wk_gui_format(WK_MSG_CONFIRM_PAST_DATES,
                                                               {wk_arg_string("dates", lines.c_str())}, 1, -1,
                                                               kOrvDateMessageBytes)));
    // Yes lets OK go on unless the dialog closed during the question. No leaves the past dates
    // selected and puts the focus on the date list for correction.
    if (ShowMessage(confirm) == ORV_IDYES)
        return !IsClosing();
    if (!IsClosing()) {
        m_dates->setFocus();
        UpdateButtons();
    }
    return false;
}

void COrvHolidaysExceptionsEditDlg::accept()
{
    // OK does nothing while an answer is awaited, while closing, or while UpdateButtons keeps it
    // disabled, so the Enter key cannot bypass those rules.
    if (IsWaiting() || IsClosing() || !OkButton()->isEnabled())
        return;
    const std::string name = EditedName();
    // The name and kind go into the copy before any check. The lookup of a list already holding
    // the name then runs under the rule set's lock.
    m_list->SetName(name);
    m_list->SetIsHoliday(m_type->currentData().toInt() == 1);
    int taken = -1;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        taken = OrvDateListKind::IdByName(ruleSet, name);
    }
    // NameFree decides from the id found for the name, the list's own id and whether it is a
    // clone. The past-date question comes only after the name passes.
    if (!NameFree(taken, m_list->GetId(), m_list->IsClone()) || !ConfirmPastDates())
        return;
    // A change carries both the edited copy and the copy made when the dialog opened, so that the
    // difference between them can be sent.
    if (m_mode == MODE_EDIT)
        Send(Orv::ChangeHolidayList{*m_list, *m_previous});
    else
        Send(Orv::CreateHolidayList{*m_list});
}

bool COrvHolidaysExceptionsEditDlg::OnCompletion(OrvCompletion &completion)
{
    // A list-changed answer goes on to Changed with its failure text; the result returned is
    // RouteAnswer's.
    return RouteAnswer<OrvDateListKind>(completion, *m_list, [this](Orv::OnHolidayListChanged &changed) {
        Changed(changed.failureText);
    });
}

void COrvHolidaysExceptionsEditDlg::Changed(const std::string &failureText)
{
    // An empty failure text means every part was accepted, and the copy is stored into the tab's
    // list.
    if (failureText.empty()) {
        StoreChanged<OrvDateListKind>(*m_list);
        return;
    }
    // Some parts were refused: the listed list stays as it was until the
    // reload brings the AMS's version.
    SetWaiting(false);
    // The AMS's failure text, held as UTF-8, is converted for display before the dialog closes and
    // the lists reload.
    CloseAndReload(Utf8ToCString(failureText));
}
