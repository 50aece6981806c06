/*
 * Runs the modal rule wizard, which creates a new alarm suspension rule or edits a copy of a
 * stored one across a time, a schedule and a cameras page. Pages are reached only through
 * LeavePage, which validates and saves the current page into the wizard's rule before showing the
 * next. OK validates and saves every page, issues the create or change request through the host
 * and keeps the dialog busy until OnCompletion passes the answer to the success or failure
 * handler. m_closing, set by CloseWithoutAsking, is checked after every modal step, because a
 * disconnect can end the dialog while a message box is open.
 */
#include "COrvAlarmSuspensionRulesWizardDlg.h"

#include "COrvMessageDlgs.h"
#include "COrvWizardCamerasPage.h"
#include "COrvWizardSchedulePage.h"
#include "COrvWizardTimePage.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

// ---- the page base ---------------------------------------------------------------------------------

COrvAlarmSuspensionRulesWizardPage::COrvAlarmSuspensionRulesWizardPage(COrvAlarmSuspensionRulesWizardDlg &wizard)
    : QWidget(nullptr), m_wizard(wizard)
{
}

// Every page saves into the same wizard-owned rule, so a page's SaveToRule never needs to know
// which mode the wizard is in.
bool COrvAlarmSuspensionRulesWizardPage::Save() { return SaveToRule(m_wizard.Rule()); }

void COrvAlarmSuspensionRulesWizardPage::CloseDialogs()
{
    // Only a box opened through ShowError or ShowWarning is recorded here, so only that one is
    // rejected.
    if (m_openBox)
        m_openBox->reject();
}

int COrvAlarmSuspensionRulesWizardPage::ShowError(int messageId) { return OrvShowError(this, messageId, &m_openBox); }

int COrvAlarmSuspensionRulesWizardPage::ShowError(const QString &text) { return OrvShowError(this, text, &m_openBox); }

int COrvAlarmSuspensionRulesWizardPage::ShowWarning(int messageId)
{
    return OrvShowWarning(this, messageId, &m_openBox);
}

void COrvAlarmSuspensionRulesWizardPage::MarkModified()
{
    // Pages set m_loading to false once their constructor has loaded the rule, so filling the
    // controls from the rule does not count as a user edit.
    if (!m_loading)
        m_wizard.SetModified();
}

// ---- the wizard ------------------------------------------------------------------------------------

COrvAlarmSuspensionRulesWizardDlg::COrvAlarmSuspensionRulesWizardDlg(COrvTabHost &host, int ruleId, QWidget *parent)
    : QDialog(parent), m_host(host), m_mode(ruleId == 0 ? MODE_ADD : MODE_CHANGE)
{
    // A ruleId of 0 picks add mode in the initialiser list above; any other id is looked up in the
    // live set.
    setObjectName(QStringLiteral("COrvAlarmSuspensionRulesWizardDlg"));
    setWindowTitle(OrvCaption(m_mode == MODE_ADD ? WK_MSG_ADD_RULE : WK_MSG_EDIT_RULE));

    CAmsAlarmSuspensionRules &live = RuleSet();
    try {
        CWkMutexLock lock(live.GetLock());
        if (m_mode == MODE_ADD) {
            // A placeholder name: the model takes no empty name, and the
            // page shows a new rule's name empty.
            m_rule = live.NewRule("NEW");
            m_rule->SetNewRule(true);
        } else if (const CAlarmSuspensionRule *stored = live.GetRule(ruleId)) {
            // The schedule and date list copies are made before MakeRule, so MakeRule can find
            // them by id in m_standIns rather than in the live set.
            const OrvRuleValue value = OrvRuleValue::Of(*stored);
            if (value.scheduleId)
                StandInSchedule(value.scheduleId);
            if (value.dateListId)
                StandInList(value.dateListId);
            CWkMutexLock own(m_standIns.GetLock());
            m_rule = value.MakeRule(m_standIns);
            // An AMS rule's state depends on the live set's zone offset for it; any other rule
            // reports its state directly.
            if (const auto *ams = dynamic_cast<const CAmsAlarmSuspensionRule *>(stored))
                m_openedState = ams->GetRuleState(live.RuleZoneOffset(*stored));
            else
                m_openedState = stored->GetState();
        } else {
            wk_log_message(WK_LOG_WARNING, "COrvAlarmSuspensionRulesWizardDlg: rule %d is no longer in the rule set",
                           ruleId);
        }
    } catch (const CWK_StatusMsg &e) {
        // Clearing the rule makes IsUsable false, and the early return below then skips building
        // the pages, so every later check of m_rule also guards against m_pages holding nulls.
        m_rule.reset();
        wk_log_message(WK_LOG_ERROR, "COrvAlarmSuspensionRulesWizardDlg: rule %d cannot be edited: %s", ruleId,
                       e.GetMessage().c_str());
    }
    if (!m_rule)
        return;

    // Clicks and keys on the tab bar are eaten by eventFilter, so the tab bar never changes its
    // current tab by itself.
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("wizardTabs"));
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    // Every change of page goes through LeavePage, which may refuse it.
    m_tabBar->installEventFilter(this);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("wizardPages"));
    m_stack->setFrameShape(QFrame::StyledPanel);

    m_previous = new QPushButton(QStringLiteral("< Précédent"), this);
    m_previous->setObjectName(QStringLiteral("previousButton"));
    m_next = new QPushButton(QStringLiteral("Suivant >"), this);
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_ok = new QPushButton(QStringLiteral("Oui"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton *button : {m_previous, m_next, m_ok, m_cancel}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(96);
    }
    // m_ok stays the dialog's default button, so Enter runs accept.
    m_ok->setDefault(true);
    connect(m_previous, &QPushButton::clicked, this, &COrvAlarmSuspensionRulesWizardDlg::OnPrevious);
    connect(m_next, &QPushButton::clicked, this, &COrvAlarmSuspensionRulesWizardDlg::OnNext);
    connect(m_ok, &QPushButton::clicked, this, &COrvAlarmSuspensionRulesWizardDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &COrvAlarmSuspensionRulesWizardDlg::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addSpacing(12);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    layout->addSpacing(10);
    layout->addLayout(buttons);

    // The pages in their order; each loads the rule as it is built.
    m_pages[PAGE_TIME] = new COrvAlarmSuspensionRulesWizardPageTimeSpecifier(*this);
    m_pages[PAGE_SCHEDULE] = new COrvAlarmSuspensionRulesWizardPageSchedule(*this);
    m_pages[PAGE_CAMERAS] = new COrvAlarmSuspensionRulesWizardPageCameras(*this);
    // tabTexts follows the PAGE_ enum order, so tab i and stack page i always refer to the same
    // page.
    const int tabTexts[PAGE_COUNT] = {WK_MSG_TIME_SPECIFIER, WK_MSG_SCHEDULE, WK_MSG_CAMERAS};
    for (int i = 0; i < PAGE_COUNT; ++i) {
        m_tabBar->addTab(OrvMessage(tabTexts[i]));
        m_stack->addWidget(m_pages[i]);
    }
    // Refreshing before ShowPage hides any button the first page does not offer.
    RefreshNavigation();
    ShowPage(PAGE_TIME);
    // Works only because the pages were just built; in the early-return case the constructor never
    // gets here.
    TimePage()->NameEdit()->setFocus();
}

COrvAlarmSuspensionRulesWizardDlg::~COrvAlarmSuspensionRulesWizardDlg()
{
    // Undoes any wait cursor still set, such as when the dialog is destroyed while a request is
    // pending.
    RestoreCursor();
    // The pages go before the rule they refer to.
    if (m_rule)
        for (COrvAlarmSuspensionRulesWizardPage *page : m_pages)
            delete page;
}

COrvAlarmSuspensionRulesWizardPageTimeSpecifier *COrvAlarmSuspensionRulesWizardDlg::TimePage() const
{
    // static_cast matches the page types created in the constructor for each index.
    return static_cast<COrvAlarmSuspensionRulesWizardPageTimeSpecifier *>(m_pages[PAGE_TIME]);
}

COrvAlarmSuspensionRulesWizardPageSchedule *COrvAlarmSuspensionRulesWizardDlg::SchedulePage() const
{
    return static_cast<COrvAlarmSuspensionRulesWizardPageSchedule *>(m_pages[PAGE_SCHEDULE]);
}

COrvAlarmSuspensionRulesWizardPageCameras *COrvAlarmSuspensionRulesWizardDlg::CamerasPage() const
{
    return static_cast<COrvAlarmSuspensionRulesWizardPageCameras *>(m_pages[PAGE_CAMERAS]);
}

// ---- stand-ins -------------------------------------------------------------------------------------

CWKSchedule *COrvAlarmSuspensionRulesWizardDlg::StandInSchedule(int id)
{
    CAmsAlarmSuspensionRules &live = RuleSet();
    // The live set is locked before the wizard's set, the same order the constructor uses.
    CWkMutexLock lock(live.GetLock());
    CWkMutexLock own(m_standIns.GetLock());
    const CWKSchedule *listed = live.GetSchedule(id);
    // Null when the live set no longer has that id, even if a copy was made earlier.
    if (!listed)
        return nullptr;
    // The request names the schedule by id only: a copy made once will do.
    if (CWKSchedule *standIn = m_standIns.GetSchedule(id))
        return standIn;
    // The copy is filed under the requested id, so a second call with the same id returns this
    // object.
    return m_standIns.AddSchedule(std::make_unique<CWKSchedule>(*listed), id);
}

CHolidayExceptionList *COrvAlarmSuspensionRulesWizardDlg::StandInList(int id)
{
    CAmsAlarmSuspensionRules &live = RuleSet();
    CWkMutexLock lock(live.GetLock());
    CWkMutexLock own(m_standIns.GetLock());
    const CHolidayExceptionList *listed = live.GetDateList(id);
    if (!listed)
        return nullptr;
    if (CHolidayExceptionList *standIn = m_standIns.GetDateList(id))
        return standIn;
    // The new list is built from the listed one's id, name and holiday flag and filed under the
    // requested id.
    return m_standIns.AddDateList(
        std::make_unique<CHolidayExceptionList>(listed->GetId(), listed->GetName(), listed->IsHoliday()), id);
}

// ---- pages and navigation --------------------------------------------------------------------------

void COrvAlarmSuspensionRulesWizardDlg::RefreshNavigation()
{
    // Also returns while the current page has not been built yet.
    if (!m_rule || !m_pages[m_current])
        return;
    COrvAlarmSuspensionRulesWizardPage *page = m_pages[m_current];
    m_previous->setVisible(page->HasPrevPage());
    m_next->setVisible(page->HasNextPage());
    for (QPushButton *button : {m_previous, m_next, m_ok})
        button->setEnabled(!m_busy);
    // Cancel stays: the user may stop waiting for the answer.
    m_cancel->setEnabled(true);
}

// Indexes outside 0 to PAGE_COUNT-1 are ignored.
void COrvAlarmSuspensionRulesWizardDlg::ShowPage(int index)
{
    if (index < 0 || index >= PAGE_COUNT)
        return;
    const int old = m_current;
    // On the constructor's first ShowPage(PAGE_TIME) both old and index are 0, so no PageHidden is
    // sent for a page that was never shown.
    if (m_stack->currentIndex() == old && old != index)
        m_pages[old]->PageHidden();
    m_current = index;
    m_stack->setCurrentIndex(index);
    m_tabBar->setCurrentIndex(index);
    m_pages[index]->PageShown();
    RefreshNavigation();
}

void COrvAlarmSuspensionRulesWizardDlg::LeavePage(int target)
{
    // Ignored while a request is pending and when the target is already shown.
    if (m_busy || target == m_current || target < 0 || target >= PAGE_COUNT)
        return;
    COrvAlarmSuspensionRulesWizardPage *page = m_pages[m_current];
    // m_closing is checked again because Validate or Save may have shown a modal box during which
    // CloseWithoutAsking ran.
    if (!page->Validate() || m_closing)
        return;
    if (!page->Save() || m_closing)
        return;
    ShowPage(target);
}

void COrvAlarmSuspensionRulesWizardDlg::OnPrevious()
{
    // The page decides its neighbours; the cameras page, for example, goes back to the time or
    // schedule page depending on the rule's time type.
    if (m_pages[m_current]->HasPrevPage())
        LeavePage(m_pages[m_current]->GetPrevPageIndex());
}

void COrvAlarmSuspensionRulesWizardDlg::OnNext()
{
    if (m_pages[m_current]->HasNextPage())
        LeavePage(m_pages[m_current]->GetNextPageIndex());
}

bool COrvAlarmSuspensionRulesWizardDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // A press outside any tab gives -1 and is dropped.
                const int tab = m_tabBar->tabAt(mouse->position().toPoint());
                // After the press has been handled: a page may open a dialog.
                if (tab >= 0)
                    QMetaObject::invokeMethod(this, [this, tab] { LeavePage(tab); }, Qt::QueuedConnection);
            }
            // The press is always consumed, so QTabBar never switches the tab itself; ShowPage
            // updates it once LeavePage allows the change.
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // Also eaten, so keyboard and wheel cannot change the tab bar's current tab behind
            // LeavePage.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void COrvAlarmSuspensionRulesWizardDlg::TimeTypeChanged()
{
    // Null while the time page is still being constructed, as it is built before the schedule
    // page.
    if (m_pages[PAGE_SCHEDULE])
        SchedulePage()->TimeTypeChanged();
}

void COrvAlarmSuspensionRulesWizardDlg::CollectEditedCameras(WkCameraKeySet &keys) const
{
    if (m_pages[PAGE_CAMERAS]) {
        // The cameras page merges its selection with cameras from servers the AMS no longer lists.
        CamerasPage()->CollectEditedCameras(keys);
        return;
    }
    // While the wizard is being built: the rule's own cameras.
    keys = m_rule->GetCameras();
}

// ---- busy ------------------------------------------------------------------------------------------

void COrvAlarmSuspensionRulesWizardDlg::SetBusy(bool busy)
{
    // Set before UpdateControls, since the pages read IsBusy to disable their controls.
    m_busy = busy;
    for (COrvAlarmSuspensionRulesWizardPage *page : m_pages) {
        page->UpdateControls();
        page->setEnabled(!busy);
    }
    RefreshNavigation();
    m_tabBar->setEnabled(!busy);
    // QApplication stacks override cursors; m_cursorSet keeps this dialog to one push, so a single
    // RestoreCursor undoes it.
    if (busy && !m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    } else if (!busy) {
        RestoreCursor();
    }
}

void COrvAlarmSuspensionRulesWizardDlg::RestoreCursor()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

// ---- OK and Cancel ---------------------------------------------------------------------------------

void COrvAlarmSuspensionRulesWizardDlg::accept()
{
    // Ignored while waiting for an answer, so a second OK cannot send a second request.
    if (m_busy || m_closing || !m_rule)
        return;
    // All pages are validated before any is saved; a page that fails switches to itself and shows
    // the reason.
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (!m_pages[i]->Validate() || m_closing)
            return;
    // A page whose save the model refused has shown why: nothing is sent.
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (!m_pages[i]->Save() || m_closing)
            return;
    try {
        // The time page's checkbox decides the state; a model refusal sends the user back to that
        // page with the message.
        m_rule->SetRuleState(TimePage()->IsValidChecked() ? WK_RULE_STATE_ENABLED : WK_RULE_STATE_DISABLED);
    } catch (const CWK_StatusMsg &e) {
        ShowPage(PAGE_TIME);
        CDlgWarningOrError error(this, Utf8ToCString(e.GetMessage()), true);
        ShowMessage(error);
        return;
    }
    // Busy before the request, so an answer that arrives during Issue finds the wizard waiting.
    SetBusy(true);
    bool sent = false;
    {
        // The request is built during the call, from the rule and its stand-ins.
        CWkMutexLock own(m_standIns.GetLock());
        // The wizard's set lock is held while the request is built, because the rule refers to the
        // schedule and list copies kept there.
        sent = m_mode == MODE_ADD ? m_host.Issue(Orv::CreateRule{*m_rule}) : m_host.Issue(Orv::ChangeRule{*m_rule});
    }
    // A request that was not issued returns the wizard to idle; the dialog stays open.
    if (!sent && !m_closing)
        SetBusy(false);
}

void COrvAlarmSuspensionRulesWizardDlg::reject()
{
    if (m_closing) {
        // Bypasses the confirmation and the busy handling, since CloseWithoutAsking is already
        // ending the dialog.
        QDialog::done(QDialog::Rejected);
        return;
    }
    // Waiting for the answer: the user stops waiting. The AMS may or may not
    // make the change; the application reads the rule set again once the
    // answer, or its failure, comes.
    if (m_busy) {
        // The host is told to stop waiting for the write on the rules tab before the dialog
        // closes.
        m_host.AbandonWrite(ORV_TAB_RULES);
        done(QDialog::Rejected);
        return;
    }
    if (m_modified) {
        CDlgConfirmation question(this, m_mode == MODE_ADD ? WK_MSG_CONFIRM_CANCEL_ADD_RULE
                                                           : WK_MSG_CONFIRM_CANCEL_EDIT_RULE);
        // The dialog stays open on any answer but yes, and also when a disconnect closed it during
        // the question.
        if (ShowMessage(question) != ORV_IDYES || m_closing)
            return;
    }
    done(QDialog::Rejected);
}

void COrvAlarmSuspensionRulesWizardDlg::done(int result)
{
    // Runs on every close path, so the wait cursor never outlives the dialog.
    RestoreCursor();
    QDialog::done(result);
}

int COrvAlarmSuspensionRulesWizardDlg::ShowMessage(QDialog &dialog)
{
    // Recorded so that CloseWithoutAsking can reject the box while exec is still running.
    m_openBox = &dialog;
    const int result = dialog.exec();
    m_openBox = nullptr;
    return result;
}

void COrvAlarmSuspensionRulesWizardDlg::CloseWithoutAsking()
{
    if (m_closing)
        return;
    // Set first, so that code returning from an exec interrupted by this close sees it and stops.
    m_closing = true;
    if (m_openBox)
        m_openBox->reject();
    // Without a rule no pages were built.
    if (m_rule)
        for (COrvAlarmSuspensionRulesWizardPage *page : m_pages)
            page->CloseDialogs();
    done(QDialog::Rejected);
}

// ---- answers ---------------------------------------------------------------------------------------

bool COrvAlarmSuspensionRulesWizardDlg::OnCompletion(OrvCompletion &completion)
{
    if (!m_rule || m_closing)
        return false;
    // Answers to a schedule or list dialog opened from the schedule page go to that page first.
    if (SchedulePage()->NestedCompletion(completion))
        return true;
    return std::visit(OrvOverloaded{
                          [this](Orv::OnRuleCreated &created) {
                              // Only an add that is still waiting takes a creation answer;
                              // anything else is left for the rules tab.
                              if (!m_busy || m_mode != MODE_ADD)
                                  return false;
                              AlarmSuspensionRuleAddChangeSuccess(created.newId, created.correctedRule);
                              return true;
                          },
                          [this](Orv::OnRuleChanged &changed) {
                              if (!m_busy || m_mode != MODE_CHANGE)
                                  return false;
                              AlarmSuspensionRuleAddChangeSuccess(m_rule->GetId(), changed.correctedRule);
                              return true;
                          },
                          [this](Orv::OnRuleFailed &failed) {
                              // Answers to a delete are never the wizard's.
                              if (!m_busy || failed.isDelete)
                                  return false;
                              if (failed.mayHaveApplied) {
                                  // Not a failure: the text says it may have been made.
                                  SetBusy(false);
                                  CDlgWarningOrError uncertain(this, Utf8ToCString(failed.text), true);
                                  ShowMessage(uncertain);
                                  return true;
                              }
                              AlarmSuspensionRuleAddChangeFailure(failed.text);
                              return true;
                          },
                          [](auto &) { return false; },
                      },
                      completion);
}

void COrvAlarmSuspensionRulesWizardDlg::AlarmSuspensionRuleAddChangeSuccess(int id,
                                                                          const std::optional<OrvRuleValue> &corrected)
{
    SetBusy(false);
    // Only add mode checks the id: change mode passes the rule's own id, so a new rule answered
    // with 0 or a negative id ends here.
    if (m_mode == MODE_ADD && id <= 0) {
        // The AMS stored a rule the console cannot enter: say so, and read
        // the rules again so the list shows what the AMS has.
        WK_LOG_ERROR_AT("COrvAlarmSuspensionRulesWizardDlg::AlarmSuspensionRuleAddChangeSuccess: bad ID");
        CDlgWarningOrError error(this,
                                 OrvMessage(WK_MSG_RULE_ANSWER_UNUSABLE,
                                            {wk_arg_string("name", m_rule->GetName().c_str()), wk_arg_int("id", id)}),
                                 true);
        ShowMessage(error);
        // Read by the rules tab through NeedsReload after the dialog closes with Rejected.
        m_needsReload = true;
        if (!m_closing)
            done(QDialog::Rejected);
        return;
    }
    {
        CWkMutexLock own(m_standIns.GetLock());
        // The rule as sent, taken under the wizard's set lock because it refers to the copies held
        // there.
        m_stored = OrvRuleValue::Of(*m_rule);
    }
    if (corrected) {
        // The corrected rule comes with the id the AMS holds it under, which
        // may not be the one sent (a new rule): the answer's id wins.
        m_stored = *corrected;
        CDlgWarningOrError error(this, WK_MSG_RULE_CORRECTED_BY_SERVER, true);
        ShowMessage(error);
        // A disconnect during the message leaves the result unset; CloseWithoutAsking has already
        // closed the dialog with Cancel.
        if (m_closing)
            return;
    }
    // The answer's id wins in both cases: a new rule answered with id 42 gives StoredRule().id and
    // StoredId() both 42.
    m_stored.id = id;
    m_storedId = id;
    done(QDialog::Accepted);
}

void COrvAlarmSuspensionRulesWizardDlg::AlarmSuspensionRuleAddChangeFailure(const std::string &text)
{
    // The message is built first and shown only after SetBusy(false); the dialog stays open for
    // another try.
    CDlgWarningOrError error(this,
                             OrvMessage(m_mode == MODE_ADD ? WK_MSG_RULE_CREATE_FAILED : WK_MSG_RULE_MODIFY_FAILED,
                                        {wk_arg_string("reason", text.c_str())}),
                             true);
    // Idle first: the message box must not show the wait cursor.
    SetBusy(false);
    ShowMessage(error);
}
