/*
 * Builds the wizard's first page: the rule's name, the Valid check, one radio button and zone
 * combo per time type, the Hours and TimeRange editors, and a preview of the next suspensions.
 * Load copies the wizard's rule into the widgets. WriteTo turns the widgets back into a rule;
 * SaveToRule uses it on the real rule and UpdatePreview on a copy. A click on a radio sets the
 * rule's time type at once, and Validate compares that type with m_shownType, recorded on show and
 * hide, to tell the wizard about the change. Validate checks the name, the time values and then
 * expiry, and stops at the first failure.
 */
#include "COrvWizardTimePage.h"

#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "OrvNextSuspensions.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

QLabel *Text(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so a name or text with markup characters is shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The editors show plain calendar values: UTC has no daylight-saving gap
// that could move an entered time.
QDateEdit *DatePicker(const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setTimeSpec(Qt::UTC);
    edit->setCalendarPopup(true);
    edit->setDateRange(QDate(1970, 1, 1), QDate(9999, 12, 31));
    // The date format follows the system locale's short format.
    edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    edit->setDate(QDate::currentDate());
    return edit;
}

QTimeEdit *TimePicker(const QString &name, QWidget *parent)
{
    auto *edit = new QTimeEdit(parent);
    edit->setObjectName(name);
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setTime(QTime::currentTime());
    return edit;
}

// The fields are passed as they stand; out-of-range values give an invalid QDate or QTime.
QDate DateOf(const wk_time &t) { return QDate(t.year, t.month, t.day); }
QTime TimeOfDayOf(const wk_time &t) { return QTime(t.hour, t.minute, t.second); }

// The pickers' date with the hour, minute and second of the time, millisecond 0.
wk_time TimeOf(const QDate &date, const QTime &time)
{
    wk_time t{};
    // A non-zero return means the values were refused. The cleared time is passed on, and the
    // rule's setter reports the error.
    if (wk_time_init_full(&t, date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0))
        wk_time_clear(&t); // invalid: the model refuses it with its own text
    return t;
}

} // namespace

// ---- the name's validator ------------------------------------------------------------------------

QString COrvWizardNameValidator::Truncated(const QString &text, int maxBytes)
{
    // Counts UTF-8 bytes per code point and stops before the first code point that would exceed
    // maxBytes. For "aé€" with maxBytes 4: a adds 1, é adds 2 (3 in all), € would need 3 more (6 >
    // 4), so "aé" is kept.
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A valid surrogate pair is read as one 4-byte code point, advancing 2 UTF-16 units, so a
        // pair is never split. A lone surrogate counts as 3 bytes.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : text.at(i).unicode();
        const int units = code > 0xFFFF ? 2 : 1;
        const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

QValidator::State COrvWizardNameValidator::validate(QString &input, int &pos) const
{
    // The input is never rejected: an over-long typed or pasted name is cut to the longest prefix
    // that fits, and the cursor is clamped to the new length.
    if (input.toUtf8().size() > m_maxBytes) {
        input = Truncated(input, m_maxBytes);
        pos = std::min(pos, int(input.size()));
    }
    return Acceptable;
}

// ---- the page ----------------------------------------------------------------------------------------

COrvAlarmSuspensionRulesWizardPageTimeSpecifier::COrvAlarmSuspensionRulesWizardPageTimeSpecifier(
    COrvAlarmSuspensionRulesWizardDlg &wizard)
    : COrvAlarmSuspensionRulesWizardPage(wizard)
{
    setObjectName(QStringLiteral("timeSpecifierPage"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("ruleName"));
    // The validator is parented to the line edit, which owns it.
    m_name->setValidator(new COrvWizardNameValidator(WK_RULE_MAX_NAME_BYTES, m_name));
    m_name->setMinimumWidth(280);
    m_valid = new QCheckBox(QStringLiteral("Valid"), this);
    m_valid->setObjectName(QStringLiteral("validCheck"));

    const char *radioTexts[4] = {"Pour la suivante", "De", "Planification personnalisée, en utilisant le",
                                 "Exception personnalisée, en utilisant le"};
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_radios[i] = new QRadioButton(QString::fromUtf8(radioTexts[i]), this);
        m_radios[i]->setObjectName(QStringLiteral("timeType%1").arg(i + 1));
        // Button ids 1 to 4 are used as time type values: OnRadio stores the id as the type, and
        // Radio, ZoneCombo and Load index with type - 1.
        group->addButton(m_radios[i], i + 1);
        m_zones[i] = new QComboBox(this);
        m_zones[i]->setObjectName(QStringLiteral("zone%1").arg(i + 1));
        // The row order AMS server, IZO server, GMT gives the indices 0, 1 and 2 that ZoneIndexOf
        // and ZoneSelectionOf map.
        for (int id : {WK_MSG_AMS_SERVER, WK_MSG_IZO_SERVER, WK_MSG_GMT})
            m_zones[i]->addItem(OrvMessage(id));
        m_zones[i]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // A type that the rule does not use starts with "AMS Server" for Hours
    // and TimeRange, "IZO Server" for Schedule and Exception.
    m_zones[0]->setCurrentIndex(0);
    m_zones[1]->setCurrentIndex(0);
    m_zones[2]->setCurrentIndex(1);
    m_zones[3]->setCurrentIndex(1);

    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("days"));
    // At most 30 days and 24 hours, so 744 hours in all; Validate then requires between 1 and
    // WK_RULE_MAX_HOURS.
    m_days->setRange(0, 30);
    m_hours = new QSpinBox(this);
    m_hours->setObjectName(QStringLiteral("hours"));
    m_hours->setRange(0, 24);
    m_start = new QComboBox(this);
    m_start->setObjectName(QStringLiteral("startChoice"));
    m_start->addItem(OrvMessage(WK_MSG_NOW));
    m_start->addItem(OrvMessage(WK_MSG_AT));
    m_start->setCurrentIndex(0);
    m_hoursDate = DatePicker(QStringLiteral("hoursStartDate"), this);
    m_hoursTime = TimePicker(QStringLiteral("hoursStartTime"), this);
    m_hoursUsing = Text(QStringLiteral("en utilisant le"), this);
    m_hoursZoneLabel = Text(QStringLiteral("fuseau horaire"), this);
    m_rangeStartDate = DatePicker(QStringLiteral("rangeStartDate"), this);
    m_rangeStartTime = TimePicker(QStringLiteral("rangeStartTime"), this);
    m_rangeEndDate = DatePicker(QStringLiteral("rangeEndDate"), this);
    m_rangeEndTime = TimePicker(QStringLiteral("rangeEndTime"), this);
    m_preview = Text(QString(), this);
    m_preview->setObjectName(QStringLiteral("nextSuspensions"));
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for four text lines, so the page does not jump when the preview fills.
    m_preview->setMinimumHeight(m_preview->fontMetrics().lineSpacing() * 4);

    // One sentence per time type.
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(Text(QStringLiteral("Nom de la règle"), this));
    nameRow->addWidget(m_name);
    nameRow->addSpacing(16);
    nameRow->addWidget(m_valid);
    nameRow->addStretch(1);

    auto *hoursRow = new QHBoxLayout;
    hoursRow->addWidget(m_radios[0]);
    hoursRow->addWidget(m_days);
    hoursRow->addWidget(Text(QStringLiteral("jours et"), this));
    hoursRow->addWidget(m_hours);
    hoursRow->addWidget(Text(QStringLiteral("heures, début à"), this));
    hoursRow->addWidget(m_start);
    hoursRow->addWidget(m_hoursDate);
    hoursRow->addWidget(m_hoursTime);
    hoursRow->addWidget(m_hoursUsing);
    hoursRow->addWidget(m_zones[0]);
    hoursRow->addWidget(m_hoursZoneLabel);
    hoursRow->addStretch(1);

    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_radios[1]);
    rangeRow->addWidget(m_rangeStartDate);
    rangeRow->addWidget(m_rangeStartTime);
    rangeRow->addWidget(Text(QStringLiteral("à"), this));
    rangeRow->addWidget(m_rangeEndDate);
    rangeRow->addWidget(m_rangeEndTime);
    rangeRow->addWidget(Text(QStringLiteral("en utilisant le"), this));
    rangeRow->addWidget(m_zones[1]);
    rangeRow->addWidget(Text(QStringLiteral("fuseau horaire"), this));
    rangeRow->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(nameRow);
    layout->addSpacing(10);
    layout->addWidget(Text(QStringLiteral("Sélectionner une plage horaire ou une planification pour cette règle"), this));
    auto *types = new QVBoxLayout;
    types->setContentsMargins(16, 0, 0, 0);
    types->addLayout(hoursRow);
    types->addLayout(rangeRow);
    for (int i = 2; i < 4; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(m_radios[i]);
        row->addWidget(m_zones[i]);
        row->addWidget(Text(QStringLiteral("fuseau horaire"), this));
        row->addStretch(1);
        types->addLayout(row);
    }
    layout->addLayout(types);
    layout->addSpacing(10);
    layout->addWidget(m_preview);
    layout->addStretch(1);

    Load();
    // UpdateControls leaves out the preview while m_loading is set, so the preview is built once
    // after loading ends.
    UpdateControls();
    m_name->setFocus();
    m_loading = false;
    UpdatePreview();

    // The slots are connected only after Load, so Load's setters neither mark the page modified
    // nor write into the rule.
    connect(group, &QButtonGroup::idClicked, this, &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnRadio);
    connect(m_valid, &QCheckBox::clicked, this, &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged);
    connect(m_name, &QLineEdit::textChanged, this, &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged);
    for (QSpinBox *spin : {m_days, m_hours})
        connect(spin, &QSpinBox::valueChanged, this, &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged);
    for (QDateEdit *date : {m_hoursDate, m_rangeStartDate, m_rangeEndDate})
        connect(date, &QDateEdit::dateChanged, this, &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged);
    for (QTimeEdit *time : {m_hoursTime, m_rangeStartTime, m_rangeEndTime})
        connect(time, &QTimeEdit::timeChanged, this, &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged);
    for (QComboBox *combo : {m_start, m_zones[0], m_zones[1], m_zones[2], m_zones[3]})
        connect(combo, &QComboBox::currentIndexChanged, this,
                &COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged);
}

int COrvAlarmSuspensionRulesWizardPageTimeSpecifier::ZoneIndexOf(int selection)
{
    switch (selection) {
    case WK_RULE_TZ_AMS:
        return 0;
    case WK_RULE_TZ_CAMERA:
        return 1;
    case WK_RULE_TZ_GMT:
        return 2;
    default:
        // An unknown selection shows the IZO server row.
        return 1;
    }
}

int COrvAlarmSuspensionRulesWizardPageTimeSpecifier::ZoneSelectionOf(int index)
{
    switch (index) {
    case 0:
        return WK_RULE_TZ_AMS;
    case 2:
        return WK_RULE_TZ_GMT;
    default:
        return WK_RULE_TZ_CAMERA; // also a combo without a selection
    }
}

QComboBox *COrvAlarmSuspensionRulesWizardPageTimeSpecifier::ZoneCombo(int timeType) const
{
    // Any type outside 1 to 4 gives nullptr.
    return timeType >= 1 && timeType <= 4 ? m_zones[timeType - 1] : nullptr;
}

QRadioButton *COrvAlarmSuspensionRulesWizardPageTimeSpecifier::Radio(int timeType) const
{
    return timeType >= 1 && timeType <= 4 ? m_radios[timeType - 1] : nullptr;
}

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::Load()
{
    const CAmsAlarmSuspensionRule &rule = m_wizard.Rule();
    const bool isNew = rule.IsNewRule();
    m_name->setText(isNew ? QString() : Utf8ToCString(rule.GetName()));
    // A new rule starts checked; an existing one is checked only if it was enabled when the wizard
    // opened.
    m_valid->setChecked(isNew || m_wizard.OpenedState() == WK_RULE_STATE_ENABLED);
    const int type = rule.GetTimeType();
    const int zone = ZoneIndexOf(rule.GetTimeZoneSelection());
    const CWKTimeRange &range = rule.GetTimeRange();
    switch (type) {
    case WK_RULE_TIME_TYPE_HOURS:
        if (isNew) {
            m_days->setValue(0);
            m_hours->setValue(0);
            m_start->setCurrentIndex(0);
        } else {
            // The stored hours are split into days and hours: 50 gives 2 days and 2 hours. An
            // existing rule shows its stored start under "At".
            m_days->setValue(rule.GetHours() / 24);
            m_hours->setValue(rule.GetHours() % 24);
            m_start->setCurrentIndex(1);
            m_hoursDate->setDate(DateOf(range.GetStart()));
            m_hoursTime->setTime(TimeOfDayOf(range.GetStart()));
        }
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        m_rangeStartDate->setDate(DateOf(range.GetStart()));
        m_rangeStartTime->setTime(TimeOfDayOf(range.GetStart()));
        m_rangeEndDate->setDate(DateOf(range.GetEnd()));
        m_rangeEndTime->setTime(TimeOfDayOf(range.GetEnd()));
        break;
    case WK_RULE_TIME_TYPE_SCHEDULE:
    case WK_RULE_TIME_TYPE_EXCEPTION:
        break;
    default:
        // An unknown type is shown as Hours; the zone combos keep their defaults and m_shownType
        // is Hours.
        WK_LOG_G_ERROR_AT("COrvAlarmSuspensionRulesWizardPageTimeSpecifier: rule time type %d, Hours used", type);
        m_radios[0]->setChecked(true);
        m_shownType = WK_RULE_TIME_TYPE_HOURS;
        return;
    }
    m_radios[type - 1]->setChecked(true);
    // Only the rule's own type takes the stored zone; the other combos keep the defaults set in
    // the constructor.
    m_zones[type - 1]->setCurrentIndex(zone);
    m_shownType = type;
}

int COrvAlarmSuspensionRulesWizardPageTimeSpecifier::GetSelectedTimeSpecifier() const
{
    for (int i = 0; i < 4; ++i)
        if (m_radios[i]->isChecked())
            return i + 1;
    wk_log_message(WK_LOG_G_ERROR,
                   "The selected time specifier from "
                   "COrvAlarmSuspensionRulesWizardPageTimeSpecifier::GetSelectedTimeSpecifier() is set to "
                   "WK_RULE_TIME_TYPE_HOURS because none of the radio buttons was selected.  Something is wrong with "
                   "the GUI, one of the radio buttons must be selected by default.");
    // Falls back to Hours when no radio is checked.
    return WK_RULE_TIME_TYPE_HOURS;
}

bool COrvAlarmSuspensionRulesWizardPageTimeSpecifier::IsValidChecked() const { return m_valid->isChecked(); }

int COrvAlarmSuspensionRulesWizardPageTimeSpecifier::GetPrevPageIndex() const
{
    wk_log_message(WK_LOG_G_ERROR, "COrvAlarmSuspensionRulesWizardPageTimeSpecifier::GetPrevPageIndex(), Previous page "
                                   "clicked from Time Specifier page - should not be legal");
    return COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME;
}

int COrvAlarmSuspensionRulesWizardPageTimeSpecifier::GetNextPageIndex() const
{
    // Hours and TimeRange rules skip the schedule page and go straight to the cameras.
    switch (GetSelectedTimeSpecifier()) {
    case WK_RULE_TIME_TYPE_HOURS:
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        return COrvAlarmSuspensionRulesWizardDlg::PAGE_CAMERAS;
    case WK_RULE_TIME_TYPE_SCHEDULE:
    case WK_RULE_TIME_TYPE_EXCEPTION:
        return COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE;
    default:
        wk_log_message(WK_LOG_G_ERROR, "COrvAlarmSuspensionRulesWizardPageTimeSpecifier::GetNextPageIndex(), Invalid "
                                       "time specifier in switch statement - default used.");
        return COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME;
    }
}

// Recorded on showing and hiding, so Validate can tell whether the radio changed since.
void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::PageShown() { m_shownType = GetSelectedTimeSpecifier(); }

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::PageHidden() { m_shownType = GetSelectedTimeSpecifier(); }

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnRadio(int timeType)
{
    // The type is written to the rule even during loading, so the schedule page and the preview
    // read the clicked type.
    m_wizard.Rule().SetTimeType(timeType);
    if (m_loading)
        return;
    MarkModified();
    UpdateControls();
}

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::OnChanged()
{
    if (m_loading)
        return;
    MarkModified();
    UpdateControls();
}

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::UpdateControls()
{
    const bool busy = m_wizard.IsBusy();
    const int type = GetSelectedTimeSpecifier();
    m_name->setEnabled(!busy);
    m_valid->setEnabled(!busy);
    for (int i = 0; i < 4; ++i) {
        m_radios[i]->setEnabled(!busy);
        // Only the checked type's zone combo can be edited.
        m_zones[i]->setEnabled(!busy && m_radios[i]->isChecked());
    }
    const bool hours = type == WK_RULE_TIME_TYPE_HOURS;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_days, m_hours, m_start, m_hoursDate, m_hoursTime})
        widget->setEnabled(!busy && hours);
    // The layout follows the start choice whether busy or not: a busy
    // layout must not touch the zone the user chose.
    const bool at = m_start->currentIndex() == 1;
    // Index 1 is "At"; only then are the start date and time shown.
    m_hoursDate->setVisible(at);
    m_hoursTime->setVisible(at);
    if (!at) {
        // A rule that starts now is always given in the AMS's zone.
        const bool loading = m_loading;
        m_loading = true;
        // Forced under m_loading so the change does not run OnChanged and mark the page modified.
        // The combo is disabled after the loop above has enabled it.
        m_zones[0]->setCurrentIndex(0);
        m_loading = loading;
        m_zones[0]->setEnabled(false);
    }
    const bool range = type == WK_RULE_TIME_TYPE_TIME_RANGE;
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_rangeStartDate, m_rangeStartTime, m_rangeEndDate, m_rangeEndTime})
        widget->setEnabled(!busy && range);
    // The wizard's navigation is refreshed because the next page depends on the selected type.
    m_wizard.RefreshNavigation();
    if (!m_loading)
        UpdatePreview();
}

wk_time COrvAlarmSuspensionRulesWizardPageTimeSpecifier::HoursStart() const
{
    if (m_start->currentIndex() == 1)
        return TimeOf(m_hoursDate->date(), m_hoursTime->time());
    // Now: the AMS's current local time, milliseconds included.
    wk_time now{};
    wk_time_now_utc(&now);
    // The UTC time minus the AMS zone's offset in seconds gives the AMS's local time.
    wk_time_sub_seconds(&now, m_wizard.RuleSet().ZoneOffset(WK_RULE_TZ_AMS, {}));
    return now;
}

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::WriteTo(CAmsAlarmSuspensionRule &rule) const
{
    rule.SetName(CStringToUtf8(m_name->text()));
    const int type = GetSelectedTimeSpecifier();
    rule.SetTimeType(type);
    // The zone comes from the combo on the selected type's row.
    rule.SetTimeZoneSelection(ZoneSelectionOf(m_zones[type - 1]->currentIndex()));
    switch (type) {
    case WK_RULE_TIME_TYPE_HOURS:
        // The duration is stored in hours: 2 days and 5 hours give 53.
        rule.SetTimeNextXhours(HoursStart(), m_days->value() * 24 + m_hours->value());
        break;
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        rule.SetTimeRange(TimeOf(m_rangeStartDate->date(), m_rangeStartTime->time()),
                          TimeOf(m_rangeEndDate->date(), m_rangeEndTime->time()));
        break;
    default:
        break; // the schedule, list and periods come from the schedule page
    }
}

bool COrvAlarmSuspensionRulesWizardPageTimeSpecifier::SaveToRule(CAmsAlarmSuspensionRule &rule)
{
    try {
        WriteTo(rule);
        return true;
    } catch (const CWK_StatusMsg &e) {
        // Errors from the rule's setters are shown, and the wizard switches to this page.
        ShowError(Utf8ToCString(e.GetMessage()));
        m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME);
        return false;
    }
}

bool COrvAlarmSuspensionRulesWizardPageTimeSpecifier::Save()
{
    if (!COrvAlarmSuspensionRulesWizardPage::Save())
        return false;
    // The rule is marked not new only after the base class's Save has succeeded.
    m_wizard.Rule().SetNewRule(false);
    return true;
}

bool COrvAlarmSuspensionRulesWizardPageTimeSpecifier::Validate()
{
    // The spin boxes keep days and hours within their ranges.
    const int type = GetSelectedTimeSpecifier();
    // OnRadio has already set the rule's type; if it differs from the type shown last time, the
    // wizard is told so that choices made for the old type are dropped.
    if (m_wizard.Rule().GetTimeType() != m_shownType)
        m_wizard.TimeTypeChanged();

    const QString name = m_name->text();
    if (name.isEmpty()) {
        m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME);
        ShowError(WK_MSG_RULE_NAME_BLANK);
        m_name->setFocus();
        return false;
    }
    const int other = m_wizard.RuleSet().GetRuleIdByName(CStringToUtf8(name));
    // A new rule's provisional id may be the id the AMS gave another rule
    // meanwhile (one whose creation went unanswered): only a changed rule is itself.
    const bool itself = m_wizard.GetMode() != COrvAlarmSuspensionRulesWizardDlg::MODE_ADD && other == m_wizard.Rule().GetId();
    // A negative id means no rule has that name.
    if (other >= 0 && !itself) {
        m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME);
        ShowError(WK_MSG_RULE_NAME_EXISTS);
        m_name->setFocus();
        return false;
    }
    if (type == WK_RULE_TIME_TYPE_TIME_RANGE) {
        const wk_time start = TimeOf(m_rangeStartDate->date(), m_rangeStartTime->time());
        const wk_time end = TimeOf(m_rangeEndDate->date(), m_rangeEndTime->time());
        // Start and end must differ and start must come first; equal times are refused.
        if (!wk_time_earlier(&start, &end)) {
            m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME);
            ShowError(WK_MSG_RULE_TIME_RANGE_INVALID);
            (m_rangeStartDate->isEnabled() ? m_rangeStartDate : m_rangeEndDate)->setFocus();
            return false;
        }
    }
    if (type == WK_RULE_TIME_TYPE_HOURS) {
        const int total = m_days->value() * 24 + m_hours->value();
        // Zero days and zero hours give 0 and are refused.
        if (total < 1 || total > WK_RULE_MAX_HOURS) {
            m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME);
            ShowError(WK_MSG_RULE_DURATION_INVALID);
            m_days->setFocus();
            return false;
        }
    }
    return ExpiryTestPasses();
}

bool COrvAlarmSuspensionRulesWizardPageTimeSpecifier::ExpiryTestPasses()
{
    const int type = m_wizard.Rule().GetTimeType();
    // A rule that is not marked valid, and any Schedule or Exception rule, passes without a check.
    if (!m_valid->isChecked() || (type != WK_RULE_TIME_TYPE_HOURS && type != WK_RULE_TIME_TYPE_TIME_RANGE))
        return true;
    const int selection = ZoneSelectionOf(m_zones[type - 1]->currentIndex());
    WkCameraKeySet keys;
    // For the camera zone, the offset depends on the cameras chosen on the cameras page.
    if (selection == WK_RULE_TZ_CAMERA)
        m_wizard.CollectEditedCameras(keys);
    const int offset = m_wizard.RuleSet().ZoneOffset(selection, keys);
    wk_time now{};
    wk_time_now_utc(&now);
    // "now" is brought into the chosen zone the same way HoursStart does it for the AMS.
    wk_time_sub_seconds(&now, offset);
    wk_time end{};
    if (type == WK_RULE_TIME_TYPE_HOURS) {
        const wk_time start = HoursStart();
        // The duration is converted in 64 bits: 744 hours is 2,678,400,000 ms, more than a 32-bit
        // int holds.
        wk_time_add_ms(&end, &start, int64_t(m_days->value() * 24 + m_hours->value()) * 3600000);
    } else {
        end = TimeOf(m_rangeEndDate->date(), m_rangeEndTime->time());
    }
    // Only an end strictly before now is refused; an end equal to now passes.
    if (!wk_time_later(&now, &end))
        return true;
    m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME);
    ShowError(type == WK_RULE_TIME_TYPE_TIME_RANGE ? WK_MSG_RULE_TIME_RANGE_EXPIRED : WK_MSG_RULE_TIME_RANGE_PAST);
    (type == WK_RULE_TIME_TYPE_HOURS ? static_cast<QWidget *>(m_hoursDate) : m_rangeEndDate)->setFocus();
    return false;
}

void COrvAlarmSuspensionRulesWizardPageTimeSpecifier::UpdatePreview()
{
    // The rule as the page would save it, made again on the live set (whose
    // schedules and lists the preview reads), under its lock.
    QStringList lines;
    CAmsAlarmSuspensionRules &live = m_wizard.RuleSet();
    {
        CWkMutexLock lock(live.GetLock());
        // Declared outside the try, so the probe is destroyed at reset while the live lock is
        // still held, whether or not an exception was thrown.
        std::unique_ptr<CAmsAlarmSuspensionRule> probe;
        try {
            OrvRuleValue value;
            {
                CWkMutexLock own(m_wizard.StandInLock());
                CAmsAlarmSuspensionRule copy(m_wizard.Rule());
                WriteTo(copy);
                value = OrvRuleValue::Of(copy);
            }
            m_wizard.CollectEditedCameras(value.cameras);
            // A blank or over-long name is replaced, so the probe can still be built from an
            // unfinished name.
            if (value.name.empty() || value.name.size() > WK_RULE_MAX_NAME_BYTES)
                value.name = "NEW";
            probe = value.MakeRule(live);
            lines = OrvNextSuspensions(*probe, live, 3);
        } catch (const std::exception &) {
            lines.clear(); // the times are not complete yet
        }
        probe.reset();
    }
    m_preview->setText(lines.isEmpty() ? QString() : OrvNextSuspensionsText(lines));
}
