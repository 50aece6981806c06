// What a tab page may ask of the application: send a request, show a status
// text, and know whether a session is there and whether the console is busy.
// The application implements it; tab tests use a fake host.
#pragma once

#include "OrvOperations.h"

#include <QString>

#include <string>

class CAmsAlarmSuspensionRules;

class COrvTabHost {
public:
    virtual ~COrvTabHost() = default;

    // Sends a request (GUI thread): its progress text, the busy state and the
    // activity touch follow its table entry. False when nothing was sent: no
    // session, or the request could not be built (the reason has been shown
    // and the busy state is back to what it was).
    virtual bool Issue(const OrvRequest &request) = 0;
    // Status pane 0, now.
    virtual void ShowStatus(const QString &text) = 0;
    // A session is logged on.
    virtual bool IsLoggedOn() const = 0;
    // A request that sets the console busy is outstanding, or none is logged on.
    virtual bool IsBusy() const = 0;
    // A session is being opened or its lists reloaded: the lists are on their way.
    virtual bool IsLoading() const { return false; }
    // Reads every list and the rule set again, so that every tab shows what
    // the AMS holds (after changes sent by another way, such as an import).
    virtual void ReloadAll() {}
    // The user stopped waiting for the answer to the create or change just
    // sent from that tab (its dialog's Cancel): whenever that answer or its
    // failure comes, it is not shown; the rule set is read again instead,
    // since the AMS may or may not have made the change.
    virtual void AbandonWrite(OrvTabKind /*tab*/) {}

    // The rule set the rule views show (read it under its lock).
    virtual CAmsAlarmSuspensionRules &RuleSet() = 0;
    // The logged-on AMS serves alarm suspension.
    virtual bool IsSuspensionSupported() const = 0;
    // The user name the session is logged on with (UTF-8), empty without one.
    virtual std::string LoggedOnUserName() const = 0;
};
