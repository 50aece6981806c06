#include "CAlarmStatesDlg.h"

#include "OrvItemDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// ---- the property dialog -----------------------------------------------------------------------

CAlarmStatePropDlg::CAlarmStatePropDlg(CAlarmStatesDlg &owner, QWidget *parent)
    : QDialog(parent), m_owner(owner), m_name(new QLineEdit(this)),
      m_enabled(new QCheckBox(QStringLiteral("Validation:"), this))
{
    setObjectName(QStringLiteral("alarmStatePropDlg"));
    setWindowTitle(QStringLiteral("Propriétés Etat d'acquitement des Alarmes"));
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setMaxLength(32);
    m_name->setMinimumWidth(260);
    m_enabled->setObjectName(QStringLiteral("enabledCheck"));
    m_enabled->setLayoutDirection(Qt::RightToLeft); // text on the left of the box

    QFormLayout *form = OrvPropertyForm();
    form->addRow(QStringLiteral("Etat d'acquitement des Alarmes:"), m_name);
    form->addRow(m_enabled);

    OrvLayOutPropertyDialog(this, form);
}

void CAlarmStatePropDlg::SetState(const CAlarmStateParams &state, int editedIndex)
{
    m_state = state;
    m_editedIndex = editedIndex;
    m_name->setText(Utf8ToCString(state.name));
    m_enabled->setChecked(state.enabled);
}

void CAlarmStatePropDlg::accept()
{
    CAlarmStateParams state = m_state;
    state.name = CStringToUtf8(m_name->text());
    state.enabled = m_enabled->isChecked();
    if (!m_owner.ValidateState(state, m_editedIndex, this))
        return;
    m_state = std::move(state);
    QDialog::accept();
}

// ---- the tab -------------------------------------------------------------------------------------

CAlarmStatesDlg::CAlarmStatesDlg(COrvMainApp &app, QWidget *parent)
    : COrvItemListPage(ORV_TAB_ACK_STATES, app, -1, false, parent),
      m_addButton(new QPushButton(QStringLiteral("Ajout"), this)),
      m_editButton(new QPushButton(QStringLiteral("Edition"), this)),
      m_enableButton(new QPushButton(QStringLiteral("Dévalidation"), this))
{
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
    QTableView *list = CreatePage({{OrvMessage(WK_MSG_ACK_STATE), 300}, {OrvMessage(WK_MSG_ENABLED), 90}},
                                  QAbstractItemView::SingleSelection, controls);
    list->setObjectName(QStringLiteral("stateList"));

    connect(m_addButton, &QPushButton::clicked, this, &CAlarmStatesDlg::OnAdd);
    connect(m_editButton, &QPushButton::clicked, this, &CAlarmStatesDlg::OnEdit);
    connect(m_enableButton, &QPushButton::clicked, this, &CAlarmStatesDlg::OnEnableOrDisable);
    connect(list, &QAbstractItemView::doubleClicked, this, &CAlarmStatesDlg::OnEdit);
    CItemListDlg::Refresh(0, true);
}

QVariant CAlarmStatesDlg::ItemData(const CAlarmStateParams &state, int column, int role) const
{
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
    m_listCtrl->setEnabled(!m_busy);
    m_addButton->setEnabled(!m_busy && CanAdd());
    m_editButton->setEnabled(!m_busy && index >= 0);
    m_enableButton->setEnabled(!m_busy && index >= 0);
    const bool disabled = index >= 0 && !m_items[size_t(index)].enabled;
    m_enableButton->setText(OrvMessage(disabled ? WK_MSG_ENABLE : WK_MSG_DISABLE));
}

void CAlarmStatesDlg::OnAdd()
{
    if (m_busy || !CanAdd())
        return;
    CAlarmStatePropDlg dialog(*this, this);
    dialog.SetState(CAlarmStateParams{}, -1);
    CWkMutexLock hold(&m_lock);
    if (RunDialog(dialog) != QDialog::Accepted || !IsLoggedOn())
        return;
    m_pMainApp->AddAlarmState(AppendNewItem(dialog.State()));
}

void CAlarmStatesDlg::OnEdit()
{
    if (m_busy)
        return;
    CAlarmStatePropDlg dialog(*this, this);
    CWkMutexLock hold(&m_lock);
    const int index = GetSingleSelection();
    if (index < 0)
        return;
    dialog.SetState(m_items[size_t(index)], index);
    if (RunDialog(dialog) != QDialog::Accepted || !IsLoggedOn())
        return;
    // The list may have been reloaded while the dialog was open.
    if (index >= int(m_items.size()) || m_items[size_t(index)].id != dialog.State().id)
        return;
    m_items[size_t(index)] = dialog.State();
    m_pMainApp->ChangeAlarmState(m_items[size_t(index)]);
    CItemListDlg::Refresh(dialog.State().id, false);
}

void CAlarmStatesDlg::OnEnableOrDisable()
{
    if (m_busy)
        return;
    CWkMutexLock hold(&m_lock);
    const int index = GetSingleSelection();
    if (index < 0 || !IsLoggedOn())
        return;
    CAlarmStateParams &state = m_items[size_t(index)];
    state.enabled = !state.enabled;
    const CAlarmStateParams changed = state;
    CItemListDlg::Refresh(changed.id, false);
    m_pMainApp->ChangeAlarmState(changed);
}

bool CAlarmStatesDlg::ValidateState(CAlarmStateParams &state, int editedIndex, QWidget *dialog)
{
    state.name = OrvTrimmed(state.name);
    if (state.name.empty()) {
        OrvWarn(dialog, WK_MSG_ACK_STATE_EMPTY);
        return false;
    }
    if (!IsXmlSafeField(Utf8ToCString(state.name), WK_MSG_ACK_STATE, dialog))
        return false;
    CWkMutexLock hold(&m_lock);
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (i != editedIndex && OrvSameText(m_items[size_t(i)].name, state.name)) {
            OrvWarn(dialog, WK_MSG_ACK_STATE_NOT_UNIQUE);
            return false;
        }
    }
    return true;
}
