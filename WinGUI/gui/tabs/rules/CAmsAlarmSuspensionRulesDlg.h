// The alarm suspension rules tab, while its view is being built: the summary page of the tab.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvGuiText.h"

class CAmsAlarmSuspensionRulesDlg : public COrvSummaryPage {
public:
    explicit CAmsAlarmSuspensionRulesDlg(COrvTabHost &, QWidget *parent = nullptr)
        : COrvSummaryPage(ORV_TAB_RULES, OrvMessage(WK_MSG_ALARM_SUSPENSION_RULES), parent)
    {
    }
};
