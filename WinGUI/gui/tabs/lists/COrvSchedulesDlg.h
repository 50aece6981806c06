// The schedules tab, while its view is being built: the summary page of the tab.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvGuiText.h"

class COrvSchedulesDlg : public COrvSummaryPage {
public:
    explicit COrvSchedulesDlg(COrvTabHost &, QWidget *parent = nullptr)
        : COrvSummaryPage(ORV_TAB_SCHEDULES, OrvMessage(WK_MSG_SCHEDULES), parent)
    {
    }
};
