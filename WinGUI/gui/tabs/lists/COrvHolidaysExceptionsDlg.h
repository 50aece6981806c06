// The holiday and exception lists tab, while its view is being built: the summary page of the tab.
#pragma once

#include "COrvTabHost.h"
#include "COrvTabPage.h"
#include "OrvGuiText.h"

class COrvHolidaysExceptionsDlg : public COrvSummaryPage {
public:
    explicit COrvHolidaysExceptionsDlg(COrvTabHost &, QWidget *parent = nullptr)
        : COrvSummaryPage(ORV_TAB_HOLIDAYS, OrvMessage(WK_MSG_HOLIDAYS_EXCEPTIONS), parent)
    {
    }
};
