// The users tab, while its view is being built: the summary page of the tab.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvGuiText.h"

class COrvUsersDlg : public COrvSummaryPage {
public:
    explicit COrvUsersDlg(COrvTabHost &, QWidget *parent = nullptr)
        : COrvSummaryPage(ORV_TAB_USERS, OrvMessage(WK_MSG_USERS), parent)
    {
    }
};
