// The pages of the AMS: routing by path and method, authentication, session
// and permission checks, reading each request body, the store call and the
// answer document. A refusal is a non-200 answer whose body is a
// commandStatus: the status code, "message" in English (the status text and
// what exactly was wrong) and "messageAlt" in the request's Accept-Language
// when that is a catalogue language.
#pragma once

#include "AmsAuth.h"
#include "AmsHttpServer.h"
#include "AmsServer.h"
#include "AmsSessions.h"
#include "AmsStore.h"
#include "AmsStreamHub.h"
#include "AmsXml.h"

#include <functional>
#include <string>

struct AmsPageContext {
    AmsStore &store;
    AmsSessions &sessions;
    AmsStreamHub &hub;
    AmsAuth &auth;
    const AmsServerOptions &options;
    std::function<int64_t()> nowMs;
};

class AmsPages {
public:
    explicit AmsPages(AmsPageContext context) : m_context(std::move(context)) {}

    // Answers one request; userOut receives the authenticated user name.
    AmsHttpResponse handle(const AmsHttpRequest &request, std::string *userOut);
    // A refusal answer (also for requests refused before routing).
    AmsHttpResponse refusal(int httpStatus, int wkStatus, const std::string &detail, int language) const;
    // The HTTP status that goes with a refusal status code.
    static int httpStatusOf(int wkStatus);
    // Catalogue language of the request's Accept-Language; English when none.
    static int languageOf(const AmsHttpRequest &request);

    // Pushes izoServerStatus and IzoCameraListChange of a server.
    void publishServer(int serverId, bool status, bool cameras);

private:
    struct Call {
        const AmsHttpRequest &request;
        AmsUser user;
        int language;
    };
    using Handler = AmsHttpResponse (AmsPages::*)(Call &);
    struct Route {
        const char *path;
        const char *method;
        bool authenticated;
        bool writes;
        Handler handler;
    };
    static const Route ROUTES[];

    AmsHttpResponse ok(const std::string &body) const;
    AmsHttpResponse okStatus() const;
    void requireSession(xmlNodePtr root, const Call &call);
    void checkVersionQuery(const AmsHttpRequest &request);

    AmsHttpResponse authTypes(Call &call);
    AmsHttpResponse logon(Call &call);
    AmsHttpResponse serverInfo(Call &call);
    AmsHttpResponse statusStream(Call &call);
    AmsHttpResponse renew(Call &call);
    AmsHttpResponse logoff(Call &call);
    AmsHttpResponse serverStatus(Call &call);
    AmsHttpResponse cameraList(Call &call);
    AmsHttpResponse holidayLists(Call &call);
    AmsHttpResponse schedules(Call &call);
    AmsHttpResponse rules(Call &call);
    AmsHttpResponse serverList(Call &call);
    AmsHttpResponse serverManager(Call &call);
    AmsHttpResponse userList(Call &call);
    AmsHttpResponse userManager(Call &call);
    AmsHttpResponse ackStates(Call &call);
    AmsHttpResponse ackStateManager(Call &call);
    AmsHttpResponse getDbProperties(Call &call);
    AmsHttpResponse setDbProperties(Call &call);
    AmsHttpResponse createHolidayList(Call &call);
    AmsHttpResponse changeHolidayList(Call &call);
    AmsHttpResponse deleteHolidayList(Call &call);
    AmsHttpResponse createSchedule(Call &call);
    AmsHttpResponse changeSchedule(Call &call);
    AmsHttpResponse deleteSchedule(Call &call);
    AmsHttpResponse createRule(Call &call);
    AmsHttpResponse changeRule(Call &call);
    AmsHttpResponse deleteRule(Call &call);
    AmsHttpResponse writeSchedule(Call &call, bool create);
    AmsHttpResponse writeRule(Call &call, bool create);
    AmsHttpResponse deleteById(Call &call, const char *root, void (AmsStore::*remove)(int));

    AmsPageContext m_context;
};
