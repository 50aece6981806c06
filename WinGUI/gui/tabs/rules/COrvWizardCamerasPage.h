// The rule wizard's last page: the server and camera tree in selection mode.
// The rule keeps its cameras on servers that cannot be reached now (until
// the user clears such a server) and on servers the AMS no longer lists.
#pragma once

#include "COrvAlarmSuspensionRulesWizardDlg.h"

class CAmsServerTree;

class COrvAlarmSuspensionRulesWizardPageCameras : public COrvAlarmSuspensionRulesWizardPage {
    Q_OBJECT
public:
    explicit COrvAlarmSuspensionRulesWizardPageCameras(COrvAlarmSuspensionRulesWizardDlg &wizard);

    bool SaveToRule(CAmsAlarmSuspensionRule &rule) override;
    bool Validate() override;
    bool HasPrevPage() const override { return true; }
    bool HasNextPage() const override { return false; }
    int GetPrevPageIndex() const override;
    int GetNextPageIndex() const override;
    void UpdateControls() override;
    void CloseDialogs() override;

    void CollectEditedCameras(WkCameraKeySet &keys) const;
    CAmsServerTree *Tree() const { return m_tree; }
    const WkCameraKeySet &MissingServerKeys() const { return m_missing; }

private:
    CAmsServerTree *m_tree;
    WkCameraKeySet m_missing;
};
