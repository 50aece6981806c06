// The system tab, while its view is being built: the summary page of the tab.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvGuiText.h"

class COrvSystemDlg : public COrvSummaryPage {
public:
    explicit COrvSystemDlg(COrvTabHost &, QWidget *parent = nullptr)
        : COrvSummaryPage(ORV_TAB_SYSTEM, OrvMessage(WK_MSG_SYSTEM_SETUP), parent)
    {
    }
};
