#include "COrvHolidaysExceptionsEditDlg.h"

#include "CAmsAlarmSuspensionRules.h"
#include "COrvMessageDlgs.h"
#include "COrvRangeCalendar.h"
#include "CWK_StatusMsg.h"
#include "OrvExchange.h"
#include "OrvGuiText.h"
#include "COrvTextList.h"
#include "OrvListsCommon.h"
#include "wk_log.h"
#include "wk_status.h"
#include "wk_mutex.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kNameLength = 32;
// Dates named one per line in message 809; the rest is "...".
constexpr int kPastDatesShown = 10;

std::unique_ptr<CAmsHolidayExceptionList> NewList(COrvTabHost &host, bool isHoliday)
{
    CAmsAlarmSuspensionRules &ruleSet = host.RuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    return CAmsHolidayExceptionList::NewList(ruleSet, "NEW", isHoliday);
}

// The two kinds at fixed positions: Exception (0), Holiday (1).
void FillKinds(QComboBox *combo)
{
    combo->insertItem(0, OrvMessage(WK_MSG_EXCEPTION), 0);
    combo->insertItem(1, OrvMessage(WK_MSG_HOLIDAY), 1);
}

} // namespace

COrvHolidaysExceptionsEditDlg::COrvHolidaysExceptionsEditDlg(COrvTabHost &host, bool isHoliday, bool typeEditable,
                                                             QWidget *parent)
    : QDialog(parent), m_host(host), m_mode(MODE_ADD), m_typeEditable(typeEditable), m_list(NewList(host, isHoliday))
{
    Build();
}

COrvHolidaysExceptionsEditDlg::COrvHolidaysExceptionsEditDlg(COrvTabHost &host,
                                                             std::unique_ptr<CAmsHolidayExceptionList> list,
                                                             QWidget *parent)
    : QDialog(parent), m_host(host)
{
    // A new list and a clone are added; a plain copy of a listed list is changed.
    m_mode = !list || list->IsClone() ? MODE_ADD : MODE_EDIT;
    if (!list)
        list = NewList(host, true);
    m_typeEditable = m_mode == MODE_ADD;
    // The change goes out as the differences from the list as it was
    // given; a copy, so that a reload meanwhile cannot take it away.
    if (m_mode == MODE_EDIT)
        m_previous = std::make_unique<CAmsHolidayExceptionList>(*list);
    m_list = std::move(list);
    Build();
}

COrvHolidaysExceptionsEditDlg::~COrvHolidaysExceptionsEditDlg() = default;

void COrvHolidaysExceptionsEditDlg::Build()
{
    setObjectName(QStringLiteral("COrvHolidaysExceptionsEditDlg"));
    setWindowTitle(OrvCaption(m_mode == MODE_ADD ? WK_MSG_ADD_LIST_CAPTION : WK_MSG_EDIT_LIST_CAPTION));
    m_openedName = Utf8ToCString(m_list->GetName());

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setMaxLength(kNameLength);
    if (m_mode == MODE_EDIT)
        m_name->setText(m_openedName);

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("typeCombo"));
    FillKinds(m_type);
    m_type->setCurrentIndex(m_list->IsHoliday() ? 1 : 0);
    m_type->setEnabled(m_typeEditable);

    m_dates = new COrvTextList(QAbstractItemView::ExtendedSelection, this);
    m_dates->setObjectName(QStringLiteral("dateList"));
    m_dates->setMinimumWidth(180);

    m_deleteDate = new QPushButton(QStringLiteral("Suppression date"), this);
    m_deleteDate->setObjectName(QStringLiteral("deleteDateButton"));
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

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Oui"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COrvHolidaysExceptionsEditDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COrvHolidaysExceptionsEditDlg::reject);

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addRow(QStringLiteral("Nom:"), m_name);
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
    layout->addWidget(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &COrvHolidaysExceptionsEditDlg::UpdateButtons);
    connect(m_dates, &COrvTextList::SelectionChanged, this, &COrvHolidaysExceptionsEditDlg::UpdateButtons);
    connect(m_addDate, &QPushButton::clicked, this, &COrvHolidaysExceptionsEditDlg::AddSelectedDays);
    connect(m_deleteDate, &QPushButton::clicked, this, &COrvHolidaysExceptionsEditDlg::DeleteSelectedDates);
    connect(m_importFile, &QPushButton::clicked, this, [this] {
        // The dates join the dialog's copy; nothing goes out before OK.
        if (OrvImportDateList(this, *m_list)) {
            m_modified = true;
            FillDates();
            UpdateButtons();
        }
    });
    connect(m_exportFile, &QPushButton::clicked, this, [this] { OrvExportDateList(this, *m_list); });
    connect(m_calendar, &COrvRangeCalendar::RangeChanged, this, &COrvHolidaysExceptionsEditDlg::ShowPeriod);

    FillDates();
    m_modified = false;
    ShowPeriod();
    UpdateButtons();
    m_name->setFocus();
}

int COrvHolidaysExceptionsEditDlg::ShowMessage(QDialog &dialog) { return OrvRunMessage(dialog, &m_messageDlg); }

void COrvHolidaysExceptionsEditDlg::FillDates()
{
    std::vector<OrvListRow> rows;
    for (const auto &[date, description] : m_list->GetDates())
        rows.push_back({OrvShortDate(date), OrvQDateOf(date), Utf8ToCString(description)});
    m_dates->SetRows(std::move(rows), false);
}

void COrvHolidaysExceptionsEditDlg::UpdateButtons()
{
    const QString name = m_name->text().trimmed();
    // A rename counts against the name the dialog opened with (see the
    // schedules dialog): a failed send has already set the new name.
    const bool changed = m_modified || name.compare(m_openedName, Qt::CaseInsensitive) != 0;
    m_ok->setEnabled(!name.isEmpty() && m_dates->Count() > 0 && changed);
    m_deleteDate->setEnabled(!m_dates->SelectedRows().empty());
    m_exportFile->setEnabled(m_dates->Count() > 0);
}

void COrvHolidaysExceptionsEditDlg::ShowPeriod()
{
    const QDate first = m_calendar->FirstSelected();
    const QDate last = m_calendar->LastSelected();
    const std::string firstText = CStringToUtf8(OrvShortDate(OrvDateOf(first)));
    if (first == last) {
        m_period->setText(OrvMessage(WK_MSG_CALENDAR_ONE_DAY, {wk_arg_string("date", firstText.c_str())}));
        return;
    }
    const std::string lastText = CStringToUtf8(OrvShortDate(OrvDateOf(last)));
    m_period->setText(OrvMessage(WK_MSG_CALENDAR_PERIOD,
                                 {wk_arg_string("first", firstText.c_str()), wk_arg_string("last", lastText.c_str()),
                                  wk_arg_int("count", m_calendar->SelectedCount())}));
}

void COrvHolidaysExceptionsEditDlg::SetWaiting(bool waiting)
{
    m_waiting = waiting;
    setEnabled(!waiting);
}

// ---- dates ---------------------------------------------------------------------------------------

void COrvHolidaysExceptionsEditDlg::AddSelectedDays()
{
    if (m_waiting || m_closing)
        return;
    std::vector<CWKDate> days;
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
        m_added.push_back(date);
        m_list->AddDate(date, nullptr);
    }
    FillDates();
    m_modified = true;
    UpdateButtons();
}

void COrvHolidaysExceptionsEditDlg::DeleteSelectedDates()
{
    if (m_waiting || m_closing)
        return;
    std::vector<CWKDate> selected;
    for (const QVariant &value : m_dates->SelectedValues())
        selected.push_back(OrvDateOf(value.toDate()));
    if (selected.empty())
        return;
    if (selected.size() >= 2) {
        CDlgConfirmation confirm(this, WK_MSG_CONFIRM_DELETE_DATES);
        if (ShowMessage(confirm) != ORV_IDYES || m_closing)
            return;
    }
    for (const CWKDate &date : selected) {
        m_list->DeleteDate(date);
        auto added = std::find(m_added.begin(), m_added.end(), date);
        if (added != m_added.end())
            m_added.erase(added);
    }
    FillDates();
    m_modified = true;
    UpdateButtons();
}

// ---- OK and the answers ----------------------------------------------------------------------------

void COrvHolidaysExceptionsEditDlg::accept()
{
    if (m_waiting || m_closing || !m_ok->isEnabled())
        return;
    const std::string name = CStringToUtf8(m_name->text().trimmed());
    m_list->SetName(name);
    m_list->SetIsHoliday(m_type->currentData().toInt() == 1);

    int taken = -1;
    {
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        taken = ruleSet.GetDateListIdByName(name);
    }
    if (taken != -1 && (taken != m_list->GetId() || m_list->IsClone())) {
        CDlgWarningOrError error(this, WK_MSG_LIST_NAME_EXISTS, true);
        ShowMessage(error);
        if (!m_closing)
            m_name->setFocus();
        return;
    }

    // Dates added here that lie before today, in the order added; the dates
    // the list had when the dialog opened are never questioned.
    const CWKDate today = OrvDateOf(QDate::currentDate());
    std::vector<CWKDate> past;
    for (const CWKDate &date : m_added)
        if (date < today)
            past.push_back(date);
    if (!past.empty()) {
        m_dates->clearSelection();
        std::string lines;
        for (size_t i = 0; i < past.size(); ++i) {
            m_dates->SetSelected(m_dates->RowOf(OrvQDateOf(past[i])), true);
            if (int(i) < kPastDatesShown)
                lines += "\t" + CStringToUtf8(OrvShortDate(past[i])) + "\r\n";
        }
        if (int(past.size()) > kPastDatesShown)
            lines += "\t...";
        // The label grows with its lines by itself.
        CDlgConfirmation confirm(
            this, Utf8ToCString(wk_gui_format(WK_MSG_CONFIRM_PAST_DATES, {wk_arg_string("dates", lines.c_str())}, 1, -1,
                                              kOrvDateMessageBytes)));
        if (ShowMessage(confirm) != ORV_IDYES) {
            if (!m_closing) {
                m_dates->setFocus();
                UpdateButtons();
            }
            return;
        }
        if (m_closing)
            return;
    }

    SetWaiting(true);
    const bool sent = m_mode == MODE_EDIT ? m_host.Issue(Orv::ChangeHolidayList{*m_list, *m_previous})
                                          : m_host.Issue(Orv::CreateHolidayList{*m_list});
    if (!sent && !m_closing)
        SetWaiting(false);
}

bool COrvHolidaysExceptionsEditDlg::OnCompletion(OrvCompletion &completion)
{
    return std::visit(OrvOverloaded{
                          [this](Orv::OnHolidayListCreated &created) {
                              if (!m_waiting || m_mode != MODE_ADD)
                                  return false;
                              Created(created.newId);
                              return true;
                          },
                          [this](Orv::OnHolidayListChanged &changed) {
                              if (!m_waiting || m_mode != MODE_EDIT)
                                  return false;
                              Changed(changed.failureText);
                              return true;
                          },
                          [this](Orv::OnHolidayListFailed &failure) {
                              if (!m_waiting || failure.isDelete)
                                  return false;
                              Failed(failure.text);
                              return true;
                          },
                          [](auto &) { return false; },
                      },
                      completion);
}

void COrvHolidaysExceptionsEditDlg::Created(int newId)
{
    SetWaiting(false);
    try {
        if (newId <= 0) {
            const char *text = "COrvHolidaysExceptionsEditDlg::HolidayListAddChangeSuccess: bad ID";
            WK_LOG_ERROR_AT("%s", text);
            throw CWK_StatusMsg(WK_BAD_PARAMETER, text);
        }
        m_list->SetAssignedId(newId);
        auto stored = std::make_unique<CAmsHolidayExceptionList>(static_cast<const CHolidayExceptionList &>(*m_list));
        stored->SetAssignedId(newId);
        CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
        CWkMutexLock lock(ruleSet.GetLock());
        // A reload while the answer was on its way may have brought the new
        // list already; another list under that id is a fault.
        const CHolidayExceptionList *present = ruleSet.GetDateList(newId);
        if (!present)
            ruleSet.AddDateList(std::move(stored), newId);
        else if (present->GetName() != m_list->GetName())
            throw CWK_StatusMsg(WK_DUPLICATE_ENTRY, "AddDateList:: List ID already in rule set");
    } catch (const CWK_StatusMsg &e) {
        Unusable(newId, e.GetMessage());
        return;
    }
    m_storedId = newId;
    done(QDialog::Accepted);
}

void COrvHolidaysExceptionsEditDlg::Changed(const std::string &failureText)
{
    SetWaiting(false);
    if (!failureText.empty()) {
        // Some parts were refused: the listed list stays as it was until
        // the reload brings the AMS's version.
        CDlgWarningOrError error(this, Utf8ToCString(failureText), true);
        ShowMessage(error);
        if (m_closing)
            return;
        done(QDialog::Rejected);
        m_host.Issue(Orv::ReloadRules{});
        return;
    }
    StoreBack();
    m_storedId = m_list->GetId();
    done(QDialog::Accepted);
}

void COrvHolidaysExceptionsEditDlg::StoreBack()
{
    CAmsAlarmSuspensionRules &ruleSet = m_host.RuleSet();
    CWkMutexLock lock(ruleSet.GetLock());
    // By id: a reload may have replaced the object the copy was made from.
    CHolidayExceptionList *listed = ruleSet.GetDateList(m_list->GetId());
    if (!listed) {
        wk_log_message(WK_LOG_WARNING, "COrvHolidaysExceptionsEditDlg: changed list %d is no longer in the rule set",
                       m_list->GetId());
        return;
    }
    if (auto *console = dynamic_cast<CAmsHolidayExceptionList *>(listed))
        *console = *m_list;
    else
        *listed = *m_list;
}

void COrvHolidaysExceptionsEditDlg::Failed(const std::string &text)
{
    SetWaiting(false);
    CDlgWarningOrError error(
        this, OrvReasonMessage(m_mode == MODE_ADD ? WK_MSG_LIST_CREATE_FAILED : WK_MSG_LIST_MODIFY_FAILED, text), true);
    ShowMessage(error);
}

void COrvHolidaysExceptionsEditDlg::Unusable(int id, const std::string &why)
{
    wk_log_message(WK_LOG_ERROR, "List \"%s\" accepted by the AMS with id %d not stored: %s", m_list->GetName().c_str(),
                   id, why.c_str());
    CDlgWarningOrError error(this,
                             OrvMessage(WK_MSG_LIST_ANSWER_UNUSABLE,
                                        {wk_arg_string("name", m_list->GetName().c_str()), wk_arg_int("id", id)}),
                             true);
    ShowMessage(error);
    if (m_closing)
        return;
    done(QDialog::Rejected);
    m_host.Issue(Orv::ReloadRules{});
}

void COrvHolidaysExceptionsEditDlg::reject()
{
    if (m_waiting || m_closing)
        return;
    if (m_ok->isEnabled()) {
        CDlgConfirmation confirm(this, WK_MSG_CONFIRM_DISCARD_LIST);
        if (ShowMessage(confirm) != ORV_IDYES || m_closing)
            return;
    } else if (m_messageDlg) {
        m_messageDlg->reject();
    }
    done(QDialog::Rejected);
}

void COrvHolidaysExceptionsEditDlg::CloseWithoutAsking()
{
    m_closing = true;
    if (m_messageDlg)
        m_messageDlg->reject();
    m_waiting = false;
    done(QDialog::Rejected);
}
