/*
 * Implements the acknowledgement-state tab and the dialog that edits one state. The dialog copies
 * a CAlarmStateParams into a name edit and a check box, and reads them back. The tab lists the
 * states in one selection mode, with no row limit and no sort, so they keep the order in which
 * they were loaded. Add and edit open the dialog with ValidateState as its validator and hand it
 * to RunAdd or RunEdit. The enable button flips the selected record in the list and issues the
 * change, and completions either load the list or give a new record its AMS id.
 */
#include "CAlarmStatesDlg.h"

#include "OrvItemDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// ---- the property dialog -----------------------------------------------------------------------

CAlarmStatePropDlg::CAlarmStatePropDlg(QWidget *parent, Validator validate)
    : COrvPropertyDlg(parent, std::move(validate)), m_name(new QLineEdit(this)),
      m_enabled(new QCheckBox(QStringLiteral("Validation:"), this))
{
    setObjectName(QStringLiteral("alarmStatePropDlg"));
    setWindowTitle(QStringLiteral("Propriétés Etat d'acquitement des Alarmes"));
    m_name->setObjectName(QStringLiteral("nameEdit"));
    // Input is capped at 32 characters here, and ValidateState later trims the name and checks
    // that it is not empty and not already used.
    m_name->setMaxLength(32);
    m_name->setMinimumWidth(260);
    m_enabled->setObjectName(QStringLiteral("enabledCheck"));
    m_enabled->setLayoutDirection(Qt::RightToLeft); // text on the left of the box

    QFormLayout *form = OrvPropertyForm();
    form->addRow(QStringLiteral("Etat d'acquitement des Alarmes:"), m_name);
    // The row has no label because the check box shows its own text.
    form->addRow(m_enabled);

    OrvLayOutPropertyDialog(this, form);
}

void CAlarmStatePropDlg::ShowRecord(const CAlarmStateParams &state)
{
    m_name->setText(Utf8ToCString(state.name));
    m_enabled->setChecked(state.enabled);
}

bool CAlarmStatePropDlg::ReadRecord(CAlarmStateParams &state)
{
    state.name = CStringToUtf8(m_name->text());
    state.enabled = m_enabled->isChecked();
    // Never rejects the input: every check happens in the validator given to the base dialog.
    return true;
}

// ---- the tab -------------------------------------------------------------------------------------

CAlarmStatesDlg::CAlarmStatesDlg(COrvTabHost &host, QWidget *parent)
    : COrvItemListPage(ORV_TAB_ACK_STATES, host, -1, false, parent),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_enableButton(new QPushButton(QStringLiteral("Dévalidation"), this))
{
    // The base was given -1 as the row limit, so CanAdd is always true, and false for sorting, so
    // Refresh keeps the loaded order.
    setObjectName(QStringLiteral("alarmStatesDlg"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_enableButton->setObjectName(QStringLiteral("enableButton"));
    for (QPushButton *button : {m_addButton, m_editButton, m_enableButton})
        button->setMinimumWidth(110);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addStretch(1);
    controls->addWidget(m_addButton);
    controls->addWidget(m_editButton);
    controls->addWidget(m_enableButton);
    // Two columns, the name and a yes or no text. Single selection makes GetSingleSelection either
    // the selected row or -1.
    QTableView *list = CreatePage({{OrvMessage(WK_MSG_ACK_STATE), 300}, {OrvMessage(WK_MSG_ENABLED), 90}},
                                  QAbstractItemView::SingleSelection, controls);
    list->setObjectName(QStringLiteral("stateList"));

    connect(m_addButton, &QPushButton::clicked, this, &CAlarmStatesDlg::OnAdd);
    connect(m_editButton, &QPushButton::clicked, this, &CAlarmStatesDlg::OnEdit);
    connect(m_enableButton, &QPushButton::clicked, this, &CAlarmStatesDlg::OnEnableOrDisable);
    connect(list, &QAbstractItemView::doubleClicked, this, &CAlarmStatesDlg::OnEdit);
    // Refreshing with 0 keeps the (still empty) selection, and UpdateButtons sets the starting
    // state of every button.
    CItemListDlg::Refresh(0);
}

void CAlarmStatesDlg::OnCompletion(OrvCompletion &completion)
{
    // A completion of any other kind is ignored. An added state only swaps its temporary id for
    // the AMS id, without a refresh, and a selection of it follows the id.
    std::visit(OrvOn([this](Orv::OnAlarmStatesLoaded &loaded) { LoadItems(loaded.states); },
                     [this](Orv::OnAlarmStateAdded &added) { ReplaceId(added.tempId, added.newId); }),
               completion);
}

QVariant CAlarmStatesDlg::ItemData(const CAlarmStateParams &state, int column, int role) const
{
    // Only display text is given, so there is no colour, font or tooltip.
    if (role != Qt::DisplayRole)
        return {};
    if (column == 0)
        return Utf8ToCString(state.name);
    if (column == 1)
        return OrvMessage(state.enabled ? WK_MSG_YES : WK_MSG_NO);
    return {};
}

void CAlarmStatesDlg::UpdateButtons()
{
    const int index = GetSingleSelection();
    const bool busy = IsBusy();
    // While busy, the list and all three buttons are disabled.
    m_listCtrl->setEnabled(!busy);
    m_addButton->setEnabled(!busy && CanAdd());
    m_editButton->setEnabled(!busy && index >= 0);
    m_enableButton->setEnabled(!busy && index >= 0);
    const bool disabled = index >= 0 && !m_items[size_t(index)].enabled;
    // The label offers Enable for a disabled state and Disable otherwise, including when no row is
    // selected.
    m_enableButton->setText(OrvMessage(disabled ? WK_MSG_ENABLE : WK_MSG_DISABLE));
}

void CAlarmStatesDlg::OnAdd()
{
    CAlarmStatePropDlg dialog(this, [this](CAlarmStateParams &state, QWidget *d) { return ValidateState(state, d); });
    RunAdd(dialog, [](const CAlarmStateParams &state) { return Orv::AddAlarmState{state}; });
}

void CAlarmStatesDlg::OnEdit()
{
    CAlarmStatePropDlg dialog(this, [this](CAlarmStateParams &state, QWidget *d) { return ValidateState(state, d); });
    RunEdit(dialog, [](const CAlarmStateParams &state) { return Orv::ChangeAlarmState{state}; });
}

void CAlarmStatesDlg::OnEnableOrDisable()
{
    if (IsBusy())
        return;
    const int index = GetSingleSelection();
    // Only one selected row can be toggled, and only while logged on.
    if (index < 0 || !IsLoggedOn())
        return;
    CAlarmStateParams &state = m_items[size_t(index)];
    state.enabled = !state.enabled;
    // The issued record is a copy taken after the flip. The flip is made before any answer comes,
    // and nothing here reverts it.
    const CAlarmStateParams changed = state;
    // Reselects the row by id and, through UpdateButtons, relabels the button for the new state.
    CItemListDlg::Refresh(changed.id);
    m_host.Issue(Orv::ChangeAlarmState{changed});
}

bool CAlarmStatesDlg::ValidateState(CAlarmStateParams &state, QWidget *dialog)
{
    // Trimming happens in place, so the trimmed name is the one that gets stored.
    state.name = OrvTrimmed(state.name);
    if (state.name.empty()) {
        OrvWarn(dialog, WK_MSG_ACK_STATE_EMPTY);
        return false;
    }
    // The checks run in order: empty, XML-safe, then unique. The first one that fails shows its
    // warning and returns false.
    if (!IsXmlSafeField(Utf8ToCString(state.name), WK_MSG_ACK_STATE, dialog))
        return false;
    // The record's own id is excluded, so keeping its current name passes. A name already used by
    // another state fails whether that state is enabled or not.
    if (IsTaken(state.name, state.id, [](const CAlarmStateParams &other) { return other.name; })) {
        OrvWarn(dialog, WK_MSG_ACK_STATE_NOT_UNIQUE);
        return false;
    }
    return true;
}
