#include "COrvWizardCamerasPage.h"

#include "CAmsServerTree.h"
#include "CWK_StatusMsg.h"
#include "OrvGuiText.h"
#include "wk_log.h"
#include "wk_mutex.h"

#include <QLabel>
#include <QVBoxLayout>

COrvAlarmSuspensionRulesWizardPageCameras::COrvAlarmSuspensionRulesWizardPageCameras(
    COrvAlarmSuspensionRulesWizardDlg &wizard)
    : COrvAlarmSuspensionRulesWizardPage(wizard)
{
    setObjectName(QStringLiteral("camerasPage"));
    auto *label = new QLabel(QStringLiteral("Sélectionner le(s) caméra(s) pour lesquelles les règles s'appliquent:"),
                             this);
    m_tree = new CAmsServerTree(CAmsServerTreeMode::Selection, this);
    m_tree->setObjectName(QStringLiteral("cameraTree"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);
    layout->addWidget(label);
    layout->addWidget(m_tree, 1);

    // The live directory is read under the set lock; the tree's copy then needs none.
    WkCameraKeySet cameras;
    {
        CWkMutexLock own(m_wizard.StandInLock());
        cameras = m_wizard.Rule().GetCameras();
    }
    {
        CAmsAlarmSuspensionRules &live = m_wizard.RuleSet();
        CWkMutexLock lock(live.GetLock());
        m_tree->Rebuild(live.GetServerMap());
    }
    m_missing = m_tree->Model()->MissingServerKeys(cameras);
    m_tree->LoadSelection(cameras);
    connect(m_tree, &CAmsServerTree::checksChanged, this, [this] { MarkModified(); });
    m_loading = false;
    UpdateControls();
}

int COrvAlarmSuspensionRulesWizardPageCameras::GetPrevPageIndex() const
{
    switch (m_wizard.Rule().GetTimeType()) {
    case WK_RULE_TIME_TYPE_HOURS:
    case WK_RULE_TIME_TYPE_TIME_RANGE:
        return COrvAlarmSuspensionRulesWizardDlg::PAGE_TIME;
    case WK_RULE_TIME_TYPE_SCHEDULE:
    case WK_RULE_TIME_TYPE_EXCEPTION:
        return COrvAlarmSuspensionRulesWizardDlg::PAGE_SCHEDULE;
    default:
        wk_log_message(WK_LOG_G_ERROR, "COrvAlarmSuspensionRulesWizardPageCameras::GetPrevPageIndex(), Invalid time "
                                       "type in switch statement - default used.");
        return COrvAlarmSuspensionRulesWizardDlg::PAGE_CAMERAS;
    }
}

int COrvAlarmSuspensionRulesWizardPageCameras::GetNextPageIndex() const
{
    wk_log_message(WK_LOG_G_ERROR, "COrvAlarmSuspensionRulesWizardPageCameras::GetNextPageIndex(), Next page clicked "
                                   "from Camera page - should not be legal");
    return COrvAlarmSuspensionRulesWizardDlg::PAGE_CAMERAS;
}

void COrvAlarmSuspensionRulesWizardPageCameras::UpdateControls() { m_tree->setEnabled(!m_wizard.IsBusy()); }

bool COrvAlarmSuspensionRulesWizardPageCameras::Validate()
{
    // Kept cameras and those of servers the AMS no longer lists do not count.
    if (m_tree->Model()->HasCheckedCamera())
        return true;
    m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_CAMERAS);
    ShowError(WK_MSG_NO_CAMERA_CHECKED);
    m_tree->setFocus();
    return false;
}

bool COrvAlarmSuspensionRulesWizardPageCameras::SaveToRule(CAmsAlarmSuspensionRule &rule)
{
    try {
        CWkMutexLock own(m_wizard.StandInLock());
        rule.ClearCameras();
        // The checked cameras, then those kept on unreachable servers that
        // the user did not clear, then those on servers the AMS no longer
        // lists (the AMS corrects such rules itself).
        for (const WkCameraKey &key : m_tree->Model()->Selection())
            rule.AddCamera(key.serverId, key.channelId);
        for (const WkCameraKey &key : m_missing)
            rule.AddCamera(key.serverId, key.channelId);
        // The cameras of a server the user cleared are gone from the rule,
        // so they are no longer the wizard's either (its expiry test and
        // preview read them).
        m_tree->Model()->ForgetClearedKeptCameras();
        return true;
    } catch (const CWK_StatusMsg &e) {
        m_wizard.ShowPage(COrvAlarmSuspensionRulesWizardDlg::PAGE_CAMERAS);
        ShowError(Utf8ToCString(e.GetMessage()));
        m_tree->setFocus();
        return false;
    }
}

void COrvAlarmSuspensionRulesWizardPageCameras::CollectEditedCameras(WkCameraKeySet &keys) const
{
    // What a save would give the rule: a cleared server's kept cameras are not in it.
    keys = m_tree->Model()->Selection();
    keys.insert(m_missing.begin(), m_missing.end());
}

void COrvAlarmSuspensionRulesWizardPageCameras::CloseDialogs()
{
    COrvAlarmSuspensionRulesWizardPage::CloseDialogs();
    m_tree->CloseDialogs();
}
