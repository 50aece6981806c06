#include "CAmsAlarmSuspensionRulesDlg.h"

#include "OrvDeleteReport.h"

#include "CAmsAlarmSuspensionRuleListCtrl.h"
#include "CAmsRuleScopeDlg.h"
#include "CAmsServerTree.h"
#include "COrvAlarmSuspensionRulesWizardDlg.h"
#include "COrvFilteredRuleWarning.h"
#include "COrvMessageDlgs.h"
#include "COrvRuleCheckPanel.h"
#include "COrvTimelineDlg.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "wk_log.h"
#include "wk_mutex.h"
#include "wk_name_fold.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// A copy of a rule with the given state that points at nothing the live
// set owns: its schedule and date list are stand-ins with the same ids and
// names, held by a set of its own. A request built from it stays right
// whatever a reload does to the live set meanwhile. The rule goes before
// the set that its references count in.
struct CDetachedRule {
    CAlarmSuspensionRules standIns;
    std::unique_ptr<CAmsAlarmSuspensionRule> rule;

    ~CDetachedRule() { rule.reset(); }
};

// Hold the set lock. Throws CWK_StatusMsg when the rule cannot take the
// state (enabling an incomplete rule): nothing has changed then.
std::unique_ptr<CDetachedRule> Detach(const CAlarmSuspensionRule &rule, int state)
{
    auto detached = std::make_unique<CDetachedRule>();
    if (const CWKSchedule *schedule = rule.GetSchedule())
        detached->standIns.AddSchedule(std::make_unique<CWKSchedule>(schedule->GetId(), schedule->GetName()),
                                       schedule->GetId());
    if (const CHolidayExceptionList *list = rule.GetDateList())
        detached->standIns.AddDateList(
            std::make_unique<CHolidayExceptionList>(list->GetId(), list->GetName(), list->IsHoliday()), list->GetId());
    OrvRuleValue value = OrvRuleValue::Of(rule);
    value.state = state;
    detached->rule = value.MakeRule(detached->standIns);
    return detached;
}

// A copy of a rule of the set as the console's rule.
std::unique_ptr<CAmsAlarmSuspensionRule> CopyOf(const CAlarmSuspensionRule &rule)
{
    if (const auto *ams = dynamic_cast<const CAmsAlarmSuspensionRule *>(&rule))
        return std::make_unique<CAmsAlarmSuspensionRule>(*ams);
    auto copy = std::make_unique<CAmsAlarmSuspensionRule>(rule.GetId(), rule.GetName());
    static_cast<CAlarmSuspensionRule &>(*copy) = rule;
    return copy;
}

// Gives the rule of the set the state through the set's own operations, so
// that it is in the index of the enabled rules exactly while enabled. Hold
// the set lock. Throws CWK_StatusMsg when the rule cannot be enabled; the
// set is then unchanged.
void SetStateInSet(CAmsAlarmSuspensionRules &rules, CAlarmSuspensionRule &rule, int state)
{
    if (state == WK_RULE_STATE_ENABLED) {
        std::unique_ptr<CAmsAlarmSuspensionRule> copy = CopyOf(rule);
        copy->SetRuleState(WK_RULE_STATE_ENABLED);
        const int id = rule.GetId();
        rules.DeleteRule(&rule);
        rules.AddRule(std::move(copy), id);
        return;
    }
    rules.DeactivateRule(&rule);
    rule.SetRuleState(state);
}

// The rule's end lies after the current time of its zone (timed rules only).
bool IsTimeRangeCurrent(const CAlarmSuspensionRule &rule, int zoneOffset, const CWkClock &clock)
{
    const int64_t zoneNow =
        static_cast<int64_t>(clock.NowUtc().ticks) - static_cast<int64_t>(zoneOffset) * 10000000LL;
    return static_cast<int64_t>(rule.GetTimeRange().GetEnd().ticks) > zoneNow;
}

} // namespace

CAmsAlarmSuspensionRulesDlg::CAmsAlarmSuspensionRulesDlg(COrvTabHost &host, QWidget *parent)
    : COrvTabPage(ORV_TAB_RULES, parent), m_host(host), m_rules(host.RuleSet()),
      m_filterLabel(new QLabel(QStringLiteral("Règle filtrée par:"), this)),
      m_tree(new CAmsServerTree(CAmsServerTreeMode::Filter, this)),
      m_filterCount(new QLabel(QStringLiteral("X règles sont filtrées par serveur/caméra"), this)),
      m_search(new QLineEdit(this)), m_list(new CAmsAlarmSuspensionRuleListCtrl(host.RuleSet(), this)),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("Suppression"), this)),
      m_enableButton(new QPushButton(QStringLiteral("Dévalidation"), this)),
      m_scopeButton(new QPushButton(QStringLiteral("Affichage possibilités"), this)),
      m_refreshButton(new QPushButton(QStringLiteral("Rafraichir"), this)),
      m_timelineButton(new QPushButton(OrvMessage(WK_MSG_RULES_TIMELINE_BUTTON), this)),
      m_checkButton(new QPushButton(OrvMessage(WK_MSG_RULES_CHECK_BUTTON), this)),
      m_notSupported(new QLabel(QStringLiteral("Static"), this)), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_listSplitter(new QSplitter(Qt::Vertical)), m_checker(new COrvRuleCheckPanel(host))
{
    setObjectName(QStringLiteral("alarmSuspensionRulesDlg"));
    m_filterLabel->setObjectName(QStringLiteral("filterLabel"));
    m_tree->setObjectName(QStringLiteral("serverTree"));
    m_filterCount->setObjectName(QStringLiteral("filterCount"));
    m_search->setObjectName(QStringLiteral("searchEdit"));
    m_list->setObjectName(QStringLiteral("ruleList"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_enableButton->setObjectName(QStringLiteral("enableButton"));
    m_scopeButton->setObjectName(QStringLiteral("scopeButton"));
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_timelineButton->setObjectName(QStringLiteral("timelineButton"));
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_checker->setObjectName(QStringLiteral("ruleChecker"));
    m_timelineButton->setToolTip(OrvMessage(WK_MSG_RULES_TIMELINE_TOOLTIP));
    m_checkButton->setToolTip(OrvMessage(WK_MSG_RULES_CHECK_TOOLTIP));
    m_checkButton->setCheckable(true);
    m_notSupported->setObjectName(QStringLiteral("notSupportedLabel"));

    m_search->setPlaceholderText(OrvMessage(WK_MSG_RULE_SEARCH_HINT));
    m_search->setToolTip(OrvMessage(WK_MSG_RULE_SEARCH_TOOLTIP));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(240);
    m_search->setMaximumWidth(320);
    m_filterCount->setMinimumWidth(1); // a long count is cut, never widens the tab
    m_notSupported->setAlignment(Qt::AlignCenter);
    m_notSupported->setWordWrap(true);
    m_notSupported->hide();
    for (QPushButton *button : {m_addButton, m_editButton, m_deleteButton, m_enableButton})
        button->setMinimumWidth(110);
    for (QPushButton *button : {m_scopeButton, m_refreshButton})
        button->setMinimumWidth(150);

    // Left: the filter tree under its label; right: the count and the
    // search field above the list; the two share the width as the user drags.
    auto *left = new QWidget(m_splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(6);
    leftLayout->addWidget(m_filterLabel);
    leftLayout->addWidget(m_tree, 1);
    auto *right = new QWidget(m_splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(m_filterCount, 1);
    top->addWidget(m_search);
    rightLayout->addLayout(top);
    // The checker shares the list's height, below it, while it is shown.
    m_listSplitter->setParent(right);
    m_listSplitter->addWidget(m_list);
    m_listSplitter->addWidget(m_checker);
    m_listSplitter->setStretchFactor(0, 3);
    m_listSplitter->setStretchFactor(1, 1);
    m_listSplitter->setChildrenCollapsible(false);
    m_checker->hide();
    rightLayout->addWidget(m_listSplitter, 1);
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setSizes({230, 790});
    m_tree->setMinimumWidth(180);
    // The label's height lines the tree up with the list below the search field.
    m_filterLabel->setMinimumHeight(m_search->sizeHint().height());

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    for (QPushButton *button : {m_addButton, m_editButton, m_deleteButton, m_enableButton})
        controls->addWidget(button);
    controls->addStretch(1);
    controls->addWidget(m_timelineButton);
    controls->addWidget(m_checkButton);
    controls->addWidget(m_scopeButton);
    controls->addWidget(m_refreshButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(controls);
    layout->addWidget(m_notSupported, 1);
    SetMainControl(m_list);

    connect(m_tree, &CAmsServerTree::checksChanged, this, &CAmsAlarmSuspensionRulesDlg::RefilterAfterClick);
    // The search narrows what the last refill read; the rule set is read
    // again only when that may be out of date.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        if (m_entriesValid)
            ShowEntries();
        else
            RefillList();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CAmsAlarmSuspensionRulesDlg::UpdateControls);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CAmsAlarmSuspensionRulesDlg::OnEdit);
    connect(m_list, &CAmsAlarmSuspensionRuleListCtrl::insertKeyPressed, this, &CAmsAlarmSuspensionRulesDlg::OnAdd);
    connect(m_list, &CAmsAlarmSuspensionRuleListCtrl::deleteKeyPressed, this, &CAmsAlarmSuspensionRulesDlg::OnDelete);
    connect(m_list, &CAmsAlarmSuspensionRuleListCtrl::enterKeyPressed, this, &CAmsAlarmSuspensionRulesDlg::OnEdit);
    connect(m_addButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnAdd);
    connect(m_editButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnEdit);
    connect(m_deleteButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnDelete);
    connect(m_enableButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnEnableOrDisable);
    connect(m_scopeButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnViewScope);
    connect(m_refreshButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnRefresh);
    connect(m_timelineButton, &QPushButton::clicked, this, &CAmsAlarmSuspensionRulesDlg::OnTimeline);
    connect(m_checkButton, &QPushButton::toggled, this, &CAmsAlarmSuspensionRulesDlg::ShowChecker);
    connect(m_checker, &COrvRuleCheckPanel::ruleActivated, this, &CAmsAlarmSuspensionRulesDlg::RevealRule);
    ApplyBusy();
}

CAmsAlarmSuspensionRulesDlg::~CAmsAlarmSuspensionRulesDlg() = default;

// ---- busy state ------------------------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::SetBusy(bool busy)
{
    m_mainBusy = busy;
    ApplyBusy();
}

void CAmsAlarmSuspensionRulesDlg::ApplyBusy()
{
    COrvTabPage::SetBusy(IsTabBusy());
    // The page stays enabled (the unsupported-server text must show); the
    // controls follow the busy state.
    setEnabled(true);
    UpdateControls();
}

void CAmsAlarmSuspensionRulesDlg::UpdateControls()
{
    const bool busy = IsTabBusy();
    const bool unsupported = !busy && m_host.IsLoggedOn() && !m_host.IsSuspensionSupported();
    m_splitter->setVisible(!unsupported);
    for (QPushButton *button : {m_addButton, m_editButton, m_deleteButton, m_enableButton, m_scopeButton,
                                m_refreshButton, m_timelineButton, m_checkButton})
        button->setVisible(!unsupported);
    m_notSupported->setVisible(unsupported);
    if (unsupported)
        m_notSupported->setText(OrvMessage(WK_MSG_SUSPENSION_NOT_SUPPORTED));

    const std::vector<int> selected = m_list->SelectedIds();
    const bool wizard = IsWizardAvailable();
    m_tree->setEnabled(!busy);
    m_list->setEnabled(!busy);
    m_search->setEnabled(!busy);
    m_addButton->setEnabled(!busy && wizard);
    m_editButton->setEnabled(!busy && wizard && selected.size() == 1);
    m_deleteButton->setEnabled(!busy && !selected.empty());
    m_scopeButton->setEnabled(!busy && selected.size() == 1);
    m_refreshButton->setEnabled(!busy);
    m_timelineButton->setEnabled(!busy && m_tree->Model()->HasRoot());
    m_checkButton->setEnabled(!busy || m_checkButton->isChecked());
    const std::optional<int> common = busy ? std::nullopt : CommonState(selected);
    m_enableButton->setEnabled(common.has_value());
    if (common)
        m_enableButton->setText(OrvMessage(*common == WK_RULE_STATE_ENABLED ? WK_MSG_DISABLE : WK_MSG_ENABLE));
}

void CAmsAlarmSuspensionRulesDlg::SetClock(const CWkClock &clock)
{
    m_clock = &clock;
    m_list->Model()->SetClock(clock);
}

std::optional<int> CAmsAlarmSuspensionRulesDlg::CommonState(const std::vector<int> &ruleIds) const
{
    // The states the rows show, as the user reads them next to the
    // button's caption: a state judged afresh could differ from the row's
    // (a rule that ended since) and make the caption contradict the list.
    // The rows judge each state once, when first shown or asked.
    const CAmsAlarmSuspensionRuleListModel &model = *m_list->Model();
    std::optional<int> common;
    CWkMutexLock lock(m_rules.GetLock());
    for (int id : ruleIds) {
        const int row = model.RowOfId(id);
        if (row < 0)
            return std::nullopt;
        const int state = model.StateOf(model.Rows()[size_t(row)]);
        if (state == 0 || (common && *common != state))
            return std::nullopt;
        common = state;
    }
    return common;
}

// ---- the views -------------------------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::RebuildTreeAndList()
{
    m_stale = false;
    {
        CWkMutexLock lock(m_rules.GetLock());
        m_tree->Rebuild(m_rules.GetServerMap());
    }
    m_list->Model()->ForgetTexts();
    RefillList();
}

void CAmsAlarmSuspensionRulesDlg::RefillList()
{
    m_entries.clear();
    m_entriesOfServer.clear();
    {
        CWkMutexLock lock(m_rules.GetLock());
        std::vector<CAlarmSuspensionRule *> rules;
        m_rules.CollectRules(rules);
        const CAmsServerTreeModel &tree = *m_tree->Model();
        m_entriesEverything = tree.IsFullyChecked();
        m_entries.reserve(rules.size());
        for (const CAlarmSuspensionRule *rule : rules) {
            // The name as shown is kept while the rule keeps its name.
            RuleName &name = m_ruleNames[rule->GetId()];
            if (name.shown.isNull() || name.utf8 != rule->GetName()) {
                name.utf8 = rule->GetName();
                name.shown = Utf8ToCString(name.utf8);
                name.searchKey = wk_name_search_key(name.utf8);
            }
            FilterEntry entry;
            entry.id = rule->GetId();
            entry.name = name.shown;
            entry.searchKey = &name.searchKey;
            entry.zoneSelection = rule->GetTimeZoneSelection();
            entry.cameras.assign(rule->GetCameras().begin(), rule->GetCameras().end());
            entry.passes = m_entriesEverything || tree.RulePasses(*rule);
            for (const WkCameraKey &key : entry.cameras) {
                std::vector<size_t> &ofServer = m_entriesOfServer[key.serverId];
                if (ofServer.empty() || ofServer.back() != m_entries.size())
                    ofServer.push_back(m_entries.size());
            }
            m_entries.push_back(std::move(entry));
        }
    }
    m_entriesValid = true;
    ShowEntries();
}

void CAmsAlarmSuspensionRulesDlg::RefilterAfterClick()
{
    const int serverId = m_tree->LastChangedServer();
    if (!m_entriesValid || serverId == CAmsServerTree::kEveryServer) {
        RefillList();
        return;
    }
    const CAmsServerTreeModel &tree = *m_tree->Model();
    const bool everything = tree.IsFullyChecked();
    auto filter = [&](FilterEntry &entry) {
        entry.passes = everything;
        for (size_t i = 0; i < entry.cameras.size() && !entry.passes; ++i)
            entry.passes = tree.CameraPasses(entry.cameras[i]);
    };
    if (everything != m_entriesEverything) {
        // Every rule passes now, or none passes just for that any more.
        for (FilterEntry &entry : m_entries)
            filter(entry);
    } else if (!everything) {
        if (auto it = m_entriesOfServer.find(serverId); it != m_entriesOfServer.end())
            for (size_t index : it->second)
                filter(m_entries[index]);
    }
    m_entriesEverything = everything;
    ShowEntries();
}

void CAmsAlarmSuspensionRulesDlg::ShowEntries()
{
    std::vector<CAmsRuleRow> rows;
    rows.reserve(m_entries.size());
    int filtered = 0;
    // Letter case and accents do not count: "entrepot" finds "Entrepôt".
    const std::string search = wk_name_search_key(CStringToUtf8(m_search->text().trimmed()));
    for (const FilterEntry &entry : m_entries) {
        if (!entry.passes) {
            ++filtered;
            continue;
        }
        if (!search.empty() && entry.searchKey->find(search) == std::string::npos)
            continue;
        CAmsRuleRow row;
        row.id = entry.id;
        row.name = entry.name;
        row.zoneSelection = entry.zoneSelection;
        rows.push_back(std::move(row));
    }
    m_filteredCount = filtered;
    m_filterCount->setText(OrvMessage(WK_MSG_RULES_FILTERED, {wk_arg_int("rules", filtered)}));
    m_list->SetRows(std::move(rows));
    UpdateControls();
}

void CAmsAlarmSuspensionRulesDlg::ClearViews(bool alsoTree)
{
    m_entries.clear();
    m_entriesOfServer.clear();
    m_entriesValid = false;
    m_ruleNames.clear();
    m_list->Clear();
    if (alsoTree)
        m_tree->Clear();
    UpdateControls();
}

void CAmsAlarmSuspensionRulesDlg::ClearList()
{
    EndRun();
    ClearViews(true);
}

void CAmsAlarmSuspensionRulesDlg::RuleReloadStarting(bool) { ClearViews(false); }

void CAmsAlarmSuspensionRulesDlg::showEvent(QShowEvent *event)
{
    COrvTabPage::showEvent(event);
    if (m_stale) {
        RebuildTreeAndList();
        return;
    }
    // What changed while another tab was shown (a schedule renamed there,
    // a rule that ended) shows now: the rows stay, their texts and states
    // are judged again as they are painted.
    m_list->Model()->Refresh();
    UpdateControls();
}

void CAmsAlarmSuspensionRulesDlg::CloseDialogs()
{
    m_tree->CloseDialogs();
    if (m_openDialog)
        m_openDialog->reject();
    CloseWizard();
    if (m_timeline)
        m_timeline->close();
}

void CAmsAlarmSuspensionRulesDlg::CloseEditDialogs()
{
    // A run waits for answers of a session that is ending.
    EndRun();
    CloseDialogs();
}

void CAmsAlarmSuspensionRulesDlg::FocusList()
{
    m_list->setFocus();
    if (!m_list->currentIndex().isValid() && m_list->model()->rowCount() > 0)
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

int CAmsAlarmSuspensionRulesDlg::ShowError(const QString &text) { return OrvShowError(this, text, &m_openDialog); }

// ---- completions -----------------------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::OnCompletion(OrvCompletion &completion)
{
    // Whatever changed the rules is checked again once its answer is in.
    const bool rulesChanged = std::holds_alternative<Orv::OnRulesReloaded>(completion) ||
                              std::holds_alternative<Orv::OnRuleDeleted>(completion) ||
                              std::holds_alternative<Orv::OnRuleChanged>(completion) ||
                              std::holds_alternative<Orv::OnRuleCreated>(completion);
    if (rulesChanged)
        m_entriesValid = false; // the next click reads the rules again
    std::visit(OrvOn(
                   [this](Orv::OnRulesReloaded &) {
                       // The visible tab shows the new data at once; a hidden
                       // one when it is shown.
                       if (isVisible())
                           RebuildTreeAndList();
                       else
                           m_stale = true;
                   },
                   [this](Orv::OnRuleDeleted &) {
                       if (m_run == RunKind::Delete)
                           DeleteAnswered();
                   },
                   [this, &completion](Orv::OnRuleChanged &changed) {
                       if (m_run == RunKind::Toggle)
                           ToggleAnswered(changed.correctedRule);
                       else
                           RuleAnswerOutsideRun(completion);
                   },
                   [this, &completion](Orv::OnRuleCreated &) { RuleAnswerOutsideRun(completion); },
                   [this, &completion](Orv::OnRuleFailed &failed) {
                       if (failed.isDelete && m_run == RunKind::Delete)
                           DeleteFailed(failed.text);
                       else if (!failed.isDelete && m_run == RunKind::Toggle)
                           ToggleFailed(failed.text);
                       else
                           RuleAnswerOutsideRun(completion);
                   }),
               completion);
    if (rulesChanged)
        CheckerRulesChanged();
}

void CAmsAlarmSuspensionRulesDlg::RuleAnswerOutsideRun(OrvCompletion &completion)
{
    if (IsWizardOpen()) {
        WizardCompletion(completion);
        m_list->setFocus();
        return;
    }
    wk_log_message(WK_LOG_WARNING, "CAmsAlarmSuspensionRulesDlg: %s without a rule wizard or a run, dropped",
                   OrvName(completion));
}

// ---- runs ----------------------------------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::StartRun(RunKind kind, std::vector<int> ruleIds)
{
    m_run = kind;
    m_pending = std::move(ruleIds);
    m_sentId = 0;
    ApplyBusy();
}

void CAmsAlarmSuspensionRulesDlg::EndRun()
{
    const bool wasRunning = m_run != RunKind::None;
    m_run = RunKind::None;
    m_pending.clear();
    m_sentId = 0;
    if (wasRunning)
        ApplyBusy();
}

// ---- delete ----------------------------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::OnDelete()
{
    if (IsTabBusy())
        return;
    std::vector<int> ids = m_list->SelectedIds();
    if (ids.empty()) {
        wk_log_message(WK_LOG_G_ERROR,
                       "CAmsAlarmSuspensionRulesDlg::OnBnClickedBtnDelete(), Delete button clicked with no rules "
                       "selected - GUI should disallow this");
        return;
    }
    if (OrvConfirm(this, WK_MSG_CONFIRM_DELETE_RULES, &m_openDialog) != ORV_IDYES)
        return;
    // The question was modal: the session or the console's state may have changed.
    if (IsTabBusy() || !m_host.IsLoggedOn())
        return;
    StartRun(RunKind::Delete, std::move(ids));
    NextDelete();
}

void CAmsAlarmSuspensionRulesDlg::NextDelete()
{
    while (m_run == RunKind::Delete) {
        if (m_pending.empty()) {
            EndRun();
            RefillList();
            return;
        }
        const int id = m_pending.back();
        std::string name;
        {
            CWkMutexLock lock(m_rules.GetLock());
            if (const CAlarmSuspensionRule *rule = m_rules.GetRule(id))
                name = rule->GetName();
        }
        if (name.empty()) {
            // Gone meanwhile (a reload): nothing to delete.
            m_pending.pop_back();
            continue;
        }
        // The delete sends only the id: a stand-in with the rule's id is all
        // the request reads.
        std::unique_ptr<CAlarmSuspensionRule> standIn;
        try {
            standIn = std::make_unique<CAlarmSuspensionRule>(id, name);
        } catch (const CWK_StatusMsg &) {
            standIn = std::make_unique<CAlarmSuspensionRule>(id, "rule");
        }
        m_sentId = id;
        emit runRequestIssuing(id);
        if (!m_host.Issue(Orv::DeleteRule{*standIn})) {
            EndRun();
            if (m_host.IsLoggedOn())
                RebuildTreeAndList();
        }
        return;
    }
}

void CAmsAlarmSuspensionRulesDlg::DeleteAnswered()
{
    {
        CWkMutexLock lock(m_rules.GetLock());
        if (CAlarmSuspensionRule *rule = m_rules.GetRule(m_sentId)) {
            try {
                m_rules.DeleteRule(rule);
            } catch (const CWK_StatusMsg &e) {
                wk_log_message(WK_LOG_ERROR, "CAmsAlarmSuspensionRulesDlg: deleted rule %d not removed: %s",
                               m_sentId, e.what());
            }
        }
    }
    if (!m_pending.empty())
        m_pending.pop_back();
    RefillList();
    NextDelete();
}

void CAmsAlarmSuspensionRulesDlg::DeleteFailed(const std::string &reason)
{
    // The remaining rules stay, named with the refused one; the tab is busy
    // until the error is read.
    std::vector<std::string> names;
    {
        CWkMutexLock lock(m_rules.GetLock());
        for (auto id = m_pending.rbegin(); id != m_pending.rend(); ++id)
            if (const CAlarmSuspensionRule *rule = m_rules.GetRule(*id))
                names.push_back(rule->GetName());
    }
    const std::string refused = names.empty() ? std::string() : names.front();
    ShowError(OrvDeleteStopReport(OrvMessage(WK_MSG_RULE_DELETE_FAILED, {wk_arg_string("reason", reason.c_str())}),
                                  refused, {names.begin() + (names.empty() ? 0 : 1), names.end()}));
    EndRun();
    if (m_host.IsLoggedOn())
        RebuildTreeAndList();
}

// ---- enable and disable ---------------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::OnEnableOrDisable()
{
    if (IsTabBusy())
        return;
    std::vector<int> ids = m_list->SelectedIds();
    const std::optional<int> common = CommonState(ids);
    if (!common) {
        wk_log_message(WK_LOG_G_ERROR, "CAmsAlarmSuspensionRulesDlg::OnBnClickedBtnEnable(), Enable button clicked "
                                       "when GUI should have it disabled");
        return;
    }
    StartRun(RunKind::Toggle, std::move(ids));
    // Every rule of the run gets the state the caption offered, whatever
    // becomes of it before its turn (a rule may end meanwhile).
    m_toggleTarget = *common == WK_RULE_STATE_ENABLED ? WK_RULE_STATE_DISABLED : WK_RULE_STATE_ENABLED;
    if (m_toggleTarget == WK_RULE_STATE_ENABLED) {
        // Enabling: a timed rule whose end has passed in its zone must be changed first.
        bool ended = false;
        {
            CWkMutexLock lock(m_rules.GetLock());
            for (int id : m_pending) {
                const CAlarmSuspensionRule *rule = m_rules.GetRule(id);
                if (!rule)
                    continue;
                const int type = rule->GetTimeType();
                if ((type == WK_RULE_TIME_TYPE_HOURS || type == WK_RULE_TIME_TYPE_TIME_RANGE) &&
                    !IsTimeRangeCurrent(*rule, m_rules.RuleZoneOffset(*rule), *m_clock))
                    ended = true;
            }
        }
        if (ended) {
            OrvShowError(this, WK_MSG_RULES_EXPIRED_CANNOT_ENABLE, &m_openDialog);
            EndRun();
            return;
        }
    }
    NextToggle();
}

void CAmsAlarmSuspensionRulesDlg::NextToggle()
{
    while (m_run == RunKind::Toggle) {
        if (m_pending.empty()) {
            EndRun();
            RebuildTreeAndList();
            return;
        }
        const int id = m_pending.back();
        std::unique_ptr<CDetachedRule> request;
        std::string failure;
        bool gone = false;
        {
            CWkMutexLock lock(m_rules.GetLock());
            CAlarmSuspensionRule *rule = m_rules.GetRule(id);
            if (!rule) {
                gone = true;
            } else {
                const int target = m_toggleTarget;
                m_savedState = rule->GetState();
                try {
                    // The request's copy first: a rule that cannot take the
                    // state (enabling one without cameras) is refused here,
                    // before the set changes.
                    request = Detach(*rule, target);
                    SetStateInSet(m_rules, *rule, target);
                } catch (const CWK_StatusMsg &e) {
                    failure = e.GetMessage();
                    request.reset();
                }
            }
        }
        if (gone) {
            m_pending.pop_back();
            continue;
        }
        if (!request) {
            ShowError(OrvMessage(WK_MSG_RULE_MODIFY_FAILED, {wk_arg_string("reason", failure.c_str())}));
            EndRun();
            if (m_host.IsLoggedOn())
                RebuildTreeAndList();
            return;
        }
        m_sentId = id;
        emit runRequestIssuing(id);
        if (!m_host.Issue(Orv::ChangeRule{*request->rule})) {
            RestoreToggledRule();
            EndRun();
            if (m_host.IsLoggedOn())
                RebuildTreeAndList();
        }
        return;
    }
}

void CAmsAlarmSuspensionRulesDlg::ToggleAnswered(const std::optional<OrvRuleValue> &corrected)
{
    if (corrected) {
        // The AMS changed the rule as it stored it: the list shows what the
        // AMS holds, not what was sent.
        try {
            CWkMutexLock lock(m_rules.GetLock());
            StoreRule(m_rules, corrected->MakeRule(m_rules), m_sentId);
        } catch (const CWK_StatusMsg &e) {
            wk_log_message(WK_LOG_WARNING, "CAmsAlarmSuspensionRulesDlg: corrected rule %d not applied: %s", m_sentId,
                           e.what());
        }
    }
    if (!m_pending.empty())
        m_pending.pop_back();
    NextToggle();
}

void CAmsAlarmSuspensionRulesDlg::RestoreToggledRule()
{
    try {
        CWkMutexLock lock(m_rules.GetLock());
        if (CAlarmSuspensionRule *rule = m_rules.GetRule(m_sentId))
            SetStateInSet(m_rules, *rule, m_savedState);
    } catch (const CWK_StatusMsg &e) {
        wk_log_message(WK_LOG_ERROR, "CAmsAlarmSuspensionRulesDlg: rule %d not restored: %s", m_sentId, e.what());
    }
}

void CAmsAlarmSuspensionRulesDlg::ToggleFailed(const std::string &reason)
{
    // The AMS kept the rule as it was: so does the list.
    RestoreToggledRule();
    ShowError(OrvMessage(WK_MSG_RULE_MODIFY_FAILED, {wk_arg_string("reason", reason.c_str())}));
    EndRun();
    if (m_host.IsLoggedOn())
        RebuildTreeAndList();
}

// ---- add, edit, scope, refresh ---------------------------------------------------------------------

void CAmsAlarmSuspensionRulesDlg::OpenWizard(int ruleId)
{
    COrvAlarmSuspensionRulesWizardDlg wizard(m_host, ruleId, this);
    if (!wizard.IsUsable()) {
        // The rule went away with a reload meanwhile: show what there is.
        RebuildTreeAndList();
        return;
    }
    m_wizard = &wizard;
    const int result = wizard.exec();
    m_wizard = nullptr;
    if (!m_host.IsLoggedOn())
        return;
    if (result != QDialog::Accepted) {
        if (wizard.NeedsReload())
            m_host.Issue(Orv::ReloadRules{});
        return;
    }
    // The rule as the AMS stored it, entered under the id the AMS gave it.
    const int id = wizard.StoredId();
    try {
        CWkMutexLock lock(m_rules.GetLock());
        StoreRule(m_rules, wizard.StoredRule().MakeRule(m_rules), id);
    } catch (const CWK_StatusMsg &e) {
        ShowError(OrvMessage(WK_MSG_RULE_STORE_FAILED, {wk_arg_string("name", wizard.StoredRule().name.c_str()),
                                                        wk_arg_string("reason", e.GetMessage().c_str())}));
        if (m_host.IsLoggedOn())
            m_host.Issue(Orv::ReloadRules{});
        return;
    }
    ShowStoredRule(id, ruleId == 0);
}

void CAmsAlarmSuspensionRulesDlg::WizardCompletion(OrvCompletion &completion)
{
    if (!m_wizard || !m_wizard->OnCompletion(completion))
        wk_log_message(WK_LOG_WARNING, "CAmsAlarmSuspensionRulesDlg: %s not taken by the rule wizard, dropped",
                       OrvName(completion));
}

void CAmsAlarmSuspensionRulesDlg::CloseWizard()
{
    if (m_wizard)
        m_wizard->CloseWithoutAsking();
}

void CAmsAlarmSuspensionRulesDlg::OnAdd()
{
    if (IsTabBusy() || !IsWizardAvailable())
        return;
    OpenWizard(0);
}

void CAmsAlarmSuspensionRulesDlg::OnEdit()
{
    if (IsTabBusy() || !IsWizardAvailable())
        return;
    const std::vector<int> ids = m_list->SelectedIds();
    if (ids.size() != 1)
        return;
    OpenWizard(ids.front());
}

// ---- the timeline and the checker ----------------------------------------------------------------------

OrvTimelineScope CAmsAlarmSuspensionRulesDlg::TimelineScope() const
{
    const CAmsServerTreeModel &tree = *m_tree->Model();
    const QModelIndex current = m_tree->currentIndex();
    if (tree.KindOf(current) == CAmsServerTreeModel::Kind::Camera)
        return OrvTimelineScope::OfCameras({WkCameraKey{current.data(CAmsServerTreeModel::ServerIdRole).toInt(),
                                                        current.data(CAmsServerTreeModel::ChannelIdRole).toInt()}});
    if (tree.IsFullyChecked())
        return OrvTimelineScope::OfSystem();
    const WkCameraKeySet checked = tree.CheckedCameras();
    std::vector<WkCameraKey> cameras(checked.begin(), checked.end());
    // One server with every camera checked is that server's scope (its
    // cameras' rows then carry the server's name once, in the title).
    if (!cameras.empty()) {
        const int serverId = cameras.front().serverId;
        const bool oneServer = std::all_of(cameras.begin(), cameras.end(),
                                           [serverId](const WkCameraKey &key) { return key.serverId == serverId; });
        if (oneServer && tree.ImageOf(tree.ServerIndex(serverId)) == CAmsServerTreeModel::kChecked)
            return OrvTimelineScope::OfServer(serverId);
    }
    return OrvTimelineScope::OfCameras(std::move(cameras));
}

COrvTimelineDlg *CAmsAlarmSuspensionRulesDlg::Timeline() const { return m_timeline.data(); }

void CAmsAlarmSuspensionRulesDlg::OnTimeline()
{
    if (IsTabBusy())
        return;
    if (m_timeline)
        m_timeline->close();
    // A window of its own, beside the tab: it reads a snapshot of the rules
    // and asks nothing of the AMS, so it may stay open while the tab works.
    m_timeline = new COrvTimelineDlg(m_host, TimelineScope(), window());
    m_timeline->setAttribute(Qt::WA_DeleteOnClose);
    m_timeline->show();
    m_timeline->raise();
    m_timeline->activateWindow();
}

void CAmsAlarmSuspensionRulesDlg::ShowChecker(bool shown)
{
    if (m_checkButton->isChecked() != shown)
        m_checkButton->setChecked(shown);
    m_checker->setVisible(shown);
    if (shown && m_checkerStale) {
        m_checkerStale = false;
        m_checker->Refresh();
    }
}

void CAmsAlarmSuspensionRulesDlg::CheckerRulesChanged()
{
    m_checkerStale = true;
    if (m_checker->isVisible())
        ShowChecker(true);
}

bool CAmsAlarmSuspensionRulesDlg::RevealRule(int ruleId)
{
    if (m_list->SelectOnly(ruleId))
        return true;
    if (!m_search->text().isEmpty()) {
        m_search->clear(); // refills the list
        if (m_list->SelectOnly(ruleId))
            return true;
    }
    {
        CWkMutexLock lock(m_rules.GetLock());
        if (!m_rules.GetRule(ruleId))
            return false;
    }
    m_tree->CheckAll();
    RefillList();
    return m_list->SelectOnly(ruleId);
}

void CAmsAlarmSuspensionRulesDlg::StoreRule(CAmsAlarmSuspensionRules &rules,
                                            std::unique_ptr<CAmsAlarmSuspensionRule> rule, int id)
{
    CWkMutexLock lock(rules.GetLock());
    if (CAlarmSuspensionRule *old = rules.GetRule(id))
        rules.DeleteRule(old);
    rules.AddRule(std::move(rule), id);
}

void CAmsAlarmSuspensionRulesDlg::ShowStoredRule(int ruleId, bool isNewRule)
{
    bool shown = false;
    {
        CWkMutexLock lock(m_rules.GetLock());
        const CAlarmSuspensionRule *rule = m_rules.GetRule(ruleId);
        shown = rule && (m_tree->Model()->IsFullyChecked() || m_tree->Model()->RulePasses(*rule));
    }
    if (shown) {
        // The search field must not hide it either.
        m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(false);
        RebuildTreeAndList();
        m_list->SelectOnly(ruleId);
        return;
    }
    COrvFilteredRuleWarning warning(isNewRule ? 0 : 1, this);
    m_openDialog = &warning;
    const int result = warning.exec();
    m_openDialog = nullptr;
    if (!m_host.IsLoggedOn())
        return;
    const bool showAll = result == COrvFilteredRuleWarning::kShowAllRules;
    if (showAll) {
        m_tree->CheckAll();
        m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(false);
    }
    RebuildTreeAndList();
    if (showAll)
        m_list->SelectOnly(ruleId);
}

void CAmsAlarmSuspensionRulesDlg::OnViewScope()
{
    if (IsTabBusy())
        return;
    const std::vector<int> ids = m_list->SelectedIds();
    if (ids.empty())
        return;
    if (ids.size() > 1)
        wk_log_message(WK_LOG_G_ERROR,
                       "CAmsAlarmSuspensionRulesDlg::OnBnClickedBtnViewScope() More than one rule is selected and the "
                       "user was allowed to view scope - the GUI is supposed to prevent this. ");
    std::string name;
    CAmsAlarmSuspensionRuleServerMap scope;
    int scopeText = WkRuleMsg::SelectedCameras;
    {
        CWkMutexLock lock(m_rules.GetLock());
        const CAlarmSuspensionRule *rule = m_rules.GetRule(ids.front());
        if (!rule)
            return;
        name = rule->GetName();
        scope.RestrictToRules(m_rules.GetServerMap(), {rule});
        scopeText = m_rules.ScopeText(*rule);
    }
    CAmsRuleScopeDlg dialog(name, scope, scopeText, this);
    m_openDialog = &dialog;
    dialog.exec();
    m_openDialog = nullptr;
}

void CAmsAlarmSuspensionRulesDlg::OnRefresh()
{
    if (IsTabBusy())
        return;
    // The application shows the progress text and has the list emptied first.
    m_host.Issue(Orv::ReloadRules{});
}
