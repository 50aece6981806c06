// A host for a tab page tested alone: it records the requests the page
// issues (by name) and answers the page's questions as the test sets them.
#pragma once

#include "CAmsAlarmSuspensionRules.h"
#include "COrvTabHost.h"

#include <string>
#include <vector>

class FakeTabHost : public COrvTabHost {
public:
    bool Issue(const OrvRequest &request) override
    {
        issued.push_back(OrvName(request));
        return loggedOn;
    }
    void ReloadAll() override { issued.push_back("ReloadAll"); }
    void ShowStatus(const QString &text) override { status = text; }
    bool IsLoggedOn() const override { return loggedOn; }
    bool IsBusy() const override { return busy; }
    CAmsAlarmSuspensionRules &RuleSet() override { return ruleSet; }
    bool IsSuspensionSupported() const override { return suspension; }
    std::string LoggedOnUserName() const override { return userName; }

    std::vector<std::string> issued;
    QString status;
    bool loggedOn = true;
    bool busy = false;
    bool suspension = true;
    std::string userName = "admin";
    CAmsAlarmSuspensionRules ruleSet;
};
