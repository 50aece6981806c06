/*
 * Turns HTTP requests into XML answers for the simulated AMS. handle finds the request's entry in
 * ROUTES, checks its method, who is calling and whether they may change the configuration, then
 * calls the page. Any AmsError or std::exception a page throws becomes a refusal document with a
 * matching HTTP status. The helpers in the anonymous namespace turn request XML into store objects
 * and throw AmsError(WK_BAD_PARAMETER) on any bad value. Pages read and change m_context.store,
 * touch m_context.sessions and publish to m_context.hub; the logon and status pages return
 * streaming answers, and the pages that list whole tables return answers written in two passes
 * through produce.
 */
#include "AmsPages.h"

#include "AmsCrypt.h"
#include "AmsDocuments.h"
#include "AmsText.h"
#include "wk_gui.h"
#include "wk_protocol.h"
#include "wk_status.h"

#include <algorithm>
#include <memory>
#include <strings.h>

namespace {

// Bytes of a refusal's detail that an answer quotes at most.
constexpr size_t MAX_DETAIL_BYTES = 400;

// wk_status_string_ext may give a null pointer, for example for a status it does not know; that
// becomes an empty text, so callers can always concatenate the result.
std::string statusText(int status, int language)
{
    const char *text = wk_status_string_ext(status, language, 1);
    return text ? text : "";
}

// The credential of a request element: decrypted, or status 1.
std::string decrypted(xmlNodePtr parent, const char *name)
{
    std::string encoded = ams_xml_required_text(parent, name);
    std::optional<std::string> plain = ams_decrypt_credential(encoded);
    // An element whose text does not decrypt is refused with WK_BAD_PARAMETER naming the element;
    // the case of a missing element is left to ams_xml_required_text.
    if (!plain)
        throw AmsError(WK_BAD_PARAMETER, std::string("<") + name + "> is not an encrypted credential");
    return *plain;
}

unsigned permissionList(xmlNodePtr user, const char *name)
{
    // The list element itself must be present even when it is empty, so a request without it is
    // refused rather than read as "no permissions".
    xmlNodePtr list = ams_xml_child(user, name);
    if (!list)
        throw AmsError(WK_BAD_PARAMETER, std::string("missing <") + name + "> in <user>");
    unsigned bits = 0;
    // Each known name sets bit i, where i is its index in AMS_PERMISSION_NAMES; for example names
    // at index 0 and 2 give 0b101 = 5. A name given twice sets the same bit twice, and an empty
    // list gives 0.
    for (xmlNodePtr node : ams_xml_children(list, "permission")) {
        std::string text = ams_xml_text(node);
        unsigned bit = 0;
        // The comparison is exact and case-sensitive, so a name that differs only in case is
        // refused as unknown.
        for (unsigned i = 0; i < 7; ++i)
            if (text == AMS_PERMISSION_NAMES[i])
                bit = 1u << i;
        if (!bit)
            throw AmsError(WK_BAD_PARAMETER, "unknown permission \"" + text + "\"");
        bits |= bit;
    }
    return bits;
}

AmsScheduleEntry timeRange(xmlNodePtr node, int day)
{
    AmsScheduleEntry entry;
    entry.day = day;
    std::string start = ams_xml_required_text(node, "startTime");
    std::string end = ams_xml_required_text(node, "endTime");
    // Both times must parse as HH:MM; if either fails, the error quotes both texts so the client
    // can see which range was refused.
    if (!ams_parse_hour_minute(start, &entry.startHour, &entry.startMinute) ||
        !ams_parse_hour_minute(end, &entry.endHour, &entry.endMinute))
        throw AmsError(WK_BAD_PARAMETER, "bad time of day \"" + start + "\" to \"" + end +
                                             "\" (HH:MM expected)");
    return entry;
}

int wordValue(const std::string &text, const char *element,
              std::initializer_list<std::pair<const char *, int>> words)
{
    // Exact, case-sensitive match; the first word in the list that matches decides the value.
    for (const auto &[word, value] : words)
        if (text == word)
            return value;
    // No word matched, so the element is named in the error together with the text that was sent.
    throw AmsError(WK_BAD_PARAMETER, "bad value \"" + text + "\" of <" + element + ">");
}

AmsRule parseRule(xmlNodePtr node)
{
    AmsRule rule;
    // The id is read for both create and change; the store decides what a create does with it, and
    // writeRule later replaces it with the stored id before comparing.
    rule.id = ams_xml_required_int(node, "id", INT32_MIN, INT32_MAX);
    rule.name = ams_xml_required_text(node, "name");
    rule.state = wordValue(ams_xml_required_text(node, "state"), "state",
                           {{"Enabled", AMS_RULE_ENABLED}, {"Disabled", AMS_RULE_DISABLED},
                            {"Expired", AMS_RULE_EXPIRED}});
    xmlNodePtr timeSpec = ams_xml_child(node, "timeSpec");
    if (!timeSpec)
        throw AmsError(WK_BAD_PARAMETER, "missing <timeSpec> in the rule");
    rule.type = wordValue(ams_xml_required_text(timeSpec, "type"), "type",
                          {{"Hours", AMS_RULE_HOURS}, {"TimeRange", AMS_RULE_TIME_RANGE},
                           {"Schedule", AMS_RULE_SCHEDULE}, {"Exception", AMS_RULE_EXCEPTION}});
    rule.tzSel = wordValue(ams_xml_required_text(timeSpec, "tzSel"), "tzSel",
                           {{"Camera", AMS_ZONE_CAMERA}, {"AMS", AMS_ZONE_AMS}, {"GMT", AMS_ZONE_GMT}});
    // wordValue can only give these four types, so the default branch handles exactly
    // AMS_RULE_EXCEPTION.
    switch (rule.type) {
    case AMS_RULE_HOURS:
        rule.hours = ams_xml_required_int(timeSpec, "hours", INT32_MIN, INT32_MAX);
        rule.startTime = ams_xml_required_text(timeSpec, "startTime");
        // For an Hours rule the end time is optional; when it is absent it is stored as an empty
        // string.
        rule.endTime = ams_xml_child_text(timeSpec, "endTime").value_or("");
        break;
    case AMS_RULE_TIME_RANGE:
        rule.startTime = ams_xml_required_text(timeSpec, "startTime");
        rule.endTime = ams_xml_required_text(timeSpec, "endTime");
        break;
    case AMS_RULE_SCHEDULE:
        rule.scheduleId = ams_xml_required_int(timeSpec, "scheduleId", INT32_MIN, INT32_MAX);
        // A schedule rule may leave out its date list; it is then 0.
        rule.dateListId = ams_xml_optional_int(timeSpec, "dateListId", 0, INT32_MIN, INT32_MAX);
        break;
    default:
        // Exception times carry no weekday, so timeRange gets day 0 for each of them.
        rule.dateListId = ams_xml_required_int(timeSpec, "dateListId", INT32_MIN, INT32_MAX);
        for (xmlNodePtr time : ams_xml_children(timeSpec, "exceptionTime"))
            rule.exceptionTimes.push_back(timeRange(time, 0));
        // Sorting by start key gives one fixed order, so two requests that list the same exception
        // times in a different order parse to equal rules, which matters where writeRule compares
        // a sent rule with the stored one.
        std::sort(rule.exceptionTimes.begin(), rule.exceptionTimes.end(),
                  [](const AmsScheduleEntry &a, const AmsScheduleEntry &b) {
                      return a.startKey() < b.startKey();
                  });
        break;
    }
    // Each camera is a (serverId, channelId) pair, and both ids are required.
    for (xmlNodePtr camera : ams_xml_children(node, "camera"))
        rule.cameras.emplace_back(ams_xml_required_int(camera, "serverId", INT32_MIN, INT32_MAX),
                                  ams_xml_required_int(camera, "channelId", INT32_MIN, INT32_MAX));
    // The pairs sort by server id first, then channel id, again so that the order of the request
    // does not affect how the rule compares.
    std::sort(rule.cameras.begin(), rule.cameras.end());
    return rule;
}

} // namespace

// The page table that handle looks through. Every entry names a path, the one HTTP method it
// accepts, two flags and the page method to call. Only getAuthTypes has both flags false, and the
// POST pages that change the store have the last flag set.
const AmsPages::Route AmsPages::ROUTES[] = {
    {"/getAuthTypes.xml", "GET", false, false, &AmsPages::authTypes},
    {"/orvLogon.xml", "GET", true, false, &AmsPages::logon},
    {"/getAMServerInfo.xml", "GET", true, false, &AmsPages::serverInfo},
    {"/streamResults.xml", "GET", true, false, &AmsPages::statusStream},
    {"/orvRenewLogon.xml", "POST", true, false, &AmsPages::renew},
    {"/orvLogoff.xml", "POST", true, false, &AmsPages::logoff},
    {"/getAMServerStatus.xml", "GET", true, false, &AmsPages::serverStatus},
    {"/getIzoServerCameraList.xml", "POST", true, false, &AmsPages::cameraList},
    {"/getHolidayLists.xml", "GET", true, false, &AmsPages::holidayLists},
    {"/getAlarmSuspensionSchedules.xml", "GET", true, false, &AmsPages::schedules},
    {"/getAlarmSuspensionRules.xml", "GET", true, false, &AmsPages::rules},
    {"/getServerList.xml", "GET", true, false, &AmsPages::serverList},
    {"/serverManager.xml", "POST", true, true, &AmsPages::serverManager},
    {"/userList.xml", "GET", true, false, &AmsPages::userList},
    {"/userManager.xml", "POST", true, true, &AmsPages::userManager},
    {"/getAlarmAckStates.xml", "GET", true, false, &AmsPages::ackStates},
    {"/ackStateManager.xml", "POST", true, true, &AmsPages::ackStateManager},
    {"/getDatabaseProperties.xml", "GET", true, false, &AmsPages::getDbProperties},
    {"/setDatabaseProperties.xml", "POST", true, true, &AmsPages::setDbProperties},
    {"/createHolidayList.xml", "POST", true, true, &AmsPages::createHolidayList},
    {"/changeHolidayList.xml", "POST", true, true, &AmsPages::changeHolidayList},
    {"/deleteHolidayList.xml", "POST", true, true, &AmsPages::deleteHolidayList},
    {"/createAlarmSuspensionSchedule.xml", "POST", true, true, &AmsPages::createSchedule},
    {"/changeAlarmSuspensionSchedule.xml", "POST", true, true, &AmsPages::changeSchedule},
    {"/deleteAlarmSuspensionSchedule.xml", "POST", true, true, &AmsPages::deleteSchedule},
    {"/createAlarmSuspensionRule.xml", "POST", true, true, &AmsPages::createRule},
    {"/changeAlarmSuspensionRule.xml", "POST", true, true, &AmsPages::changeRule},
    {"/deleteAlarmSuspensionRule.xml", "POST", true, true, &AmsPages::deleteRule},
};

// Maps a wk status to the HTTP status of a refusal. For example, WK_TOO_MANY_ENTRIES becomes 503,
// and any status not listed here, WK_SYSTEM included, becomes 500.
int AmsPages::httpStatusOf(int wkStatus)
{
    switch (wkStatus) {
    case WK_BAD_PARAMETER:
    case WK_BAD_PASSWORD:
    case WK_CLIENT_TOO_OLD:
        return 400;
    case WK_NOT_AUTHORIZED_TO_CHANGE:
    case WK_USER_NOT_AUTHORIZED:
        return 403;
    case WK_NOT_FOUND:
        return 404;
    case WK_USERNAME_IN_USE:
    case WK_DUPLICATE_ENTRY:
    case WK_ITEM_IN_USE:
    case WK_OVERLAPS:
        return 409;
    case WK_TIMEOUT:
        return 408;
    case WK_TOO_MANY_ENTRIES:
        return 503;
    default:
        return 500;
    }
}

// Only the first language of Accept-Language is used, with its weight dropped and spaces trimmed:
// "de-DE;q=0.9, en" gives "de-DE". A missing, blank or unknown name falls back to US English.
int AmsPages::languageOf(const AmsHttpRequest &request)
{
    std::string header = request.header("accept-language");
    std::string first = header.substr(0, header.find_first_of(",;"));
    first.erase(0, first.find_first_not_of(" \t"));
    first.erase(first.find_last_not_of(" \t") + 1);
    // wk_langname2id gives a negative value for a name it does not know, and that negative value
    // picks US English below.
    int language = first.empty() ? -1 : wk_langname2id(first.c_str());
    return language < 0 ? WK_LANG_EN_US : language;
}

// The refusal always carries English text, made of the status text and then the clipped detail.
// The alternative text is the same message for an English client, otherwise only the status text
// in the client's language, without the detail. contentType keeps its default of text/xml.
AmsHttpResponse AmsPages::refusal(int httpStatus, int wkStatus, const std::string &detail,
                                  int language) const
{
    std::string english = statusText(wkStatus, WK_LANG_EN_US);
    // A detail may quote the request; a short quote is enough to find the fault.
    std::string message = detail.empty() ? english : english + ": " + ams_clip_text(detail, MAX_DETAIL_BYTES);
    std::string alternative = language == WK_LANG_EN_US ? message : statusText(wkStatus, language);
    AmsHttpResponse response;
    response.status = httpStatus;
    response.body = ams_doc_command_status(wkStatus, message, alternative);
    return response;
}

// A plain success: the status stays 200 and the type stays text/xml, both from AmsHttpResponse's
// defaults.
AmsHttpResponse AmsPages::ok(const std::string &body) const
{
    AmsHttpResponse response;
    response.body = body;
    return response;
}

// A success status carrying the id the server gave a new object.
static AmsHttpResponse withId(const std::string &okText, int id, const char *idName = "id")
{
    AmsXmlWriter doc("commandStatus");
    doc.addInt(doc.root(), "code", 0);
    doc.add(doc.root(), "message", okText);
    // idName is the element the new id goes in; it is "id" by default, and userManager uses
    // "userID".
    doc.addInt(doc.root(), idName, id);
    AmsHttpResponse response;
    response.body = doc.text();
    return response;
}

// An answer that grows with the site, written as it is produced: the root
// element, then each record as write puts it. The records are read from the
// store once and shared by the two passes of the writing.
template <class Records, class Write>
static AmsHttpResponse streamed(const char *rootName, Records records, Write write)
{
    // The records are moved into a shared, const holder, so the produce lambda and every copy of
    // it go over the same data in both passes. That way the counting pass and the writing pass see
    // the same records and give the same byte count.
    AmsHttpResponse response;
    auto shared = std::make_shared<const Records>(std::move(records));
    // rootName is captured as a raw pointer and used only when produce runs later, so it must
    // outlive the answer; every caller here passes a string literal.
    response.produce = [rootName, shared, write](const AmsXmlTextWriter::Emit &emit) {
        AmsXmlTextWriter doc(rootName, emit);
        for (const auto &record : *shared)
            write(doc, record);
        doc.finish();
    };
    return response;
}

AmsHttpResponse AmsPages::okStatus() const
{
    return ok(ams_doc_command_status(0, statusText(0, WK_LANG_EN_US)));
}

AmsHttpResponse AmsPages::handle(const AmsHttpRequest &request, std::string *userOut)
{
    int language = languageOf(request);
    const Route *route = nullptr;
    // The loop does not stop at the first match, so the last entry with an equal path wins; the
    // paths in ROUTES are all different, so that case never arises.
    for (const Route &candidate : ROUTES)
        if (request.path == candidate.path)
            route = &candidate;
    if (!route)
        return refusal(404, WK_NOT_FOUND, "no page " + request.path, language);
    // A known path with the wrong method gets 405, with WK_BAD_PARAMETER as the wk status inside
    // the document.
    if (request.method != route->method)
        return refusal(405, WK_BAD_PARAMETER,
                       request.path + " takes " + route->method + ", not " + request.method, language);
    // The Call starts with an empty user; routes that need no authentication keep that user, and
    // so does userOut.
    Call call{request, {}, language};
    const int64_t now = m_context.nowMs();
    // The lookup lambda lets auth.verify check the credentials against the store's users at the
    // time now. A failure is answered with 401 and a Basic challenge, so the client can try again
    // with credentials.
    if (route->authenticated && m_context.auth.required()) {
        AmsAuthResult result = m_context.auth.verify(
            request.header("authorization"),
            [this](const std::string &name) { return m_context.store.findUser(name); }, now);
        if (result.status != 0) {
            AmsHttpResponse response = refusal(401, result.status, result.detail, language);
            response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"AMS\"");
            return response;
        }
        call.user = result.user;
    } else if (route->authenticated) {
        // Without authentication every request acts as the administrator.
        call.user = m_context.store.findUser(m_context.options.adminUser)
                        .value_or(AmsUser{0, m_context.options.adminUser, "", true, AMS_PERM_ALL});
    }
    if (userOut)
        *userOut = call.user.username;
    // Write routes need the admin or write-config bit. The check runs before the page does, so a
    // caller without either bit never reaches the store.
    if (route->writes && !(call.user.permissions & (AMS_PERM_ADMIN | AMS_PERM_WRITE_CONFIG)))
        return refusal(403, WK_NOT_AUTHORIZED_TO_CHANGE,
                       "\"" + call.user.username + "\" may not change the configuration", language);
    // Exceptions from the page become refusals. An AmsError keeps its own wk status and gets the
    // HTTP status from httpStatusOf; any other std::exception becomes 500 / WK_SYSTEM, with what()
    // as the detail.
    try {
        return (this->*route->handler)(call);
    } catch (const AmsError &error) {
        return refusal(httpStatusOf(error.status()), error.status(), error.detail(), language);
    } catch (const std::exception &error) {
        return refusal(500, WK_SYSTEM, error.what(), language);
    }
}

// Checks that the request's sessionID names a live session and touches it. The user id is checked
// against the session only while authentication is on; -1 is passed otherwise.
// WK_USER_NOT_AUTHORIZED means the session is unknown or expired, and any other non-zero status is
// read as a session of another user. Both keep the status that touch gave.
void AmsPages::requireSession(xmlNodePtr root, const Call &call)
{
    std::string id = ams_xml_required_text(root, "sessionID");
    int status = m_context.sessions.touch(id, m_context.auth.required() ? call.user.id : -1,
                                          m_context.nowMs());
    if (status == WK_USER_NOT_AUTHORIZED)
        throw AmsError(status, "unknown or expired session \"" + id + "\"");
    if (status != 0)
        throw AmsError(status, "the session belongs to another user");
}

void AmsPages::checkVersionQuery(const AmsHttpRequest &request)
{
    size_t start = 0;
    // Using <= lets an empty query or a trailing '&' produce one last empty item, which matches
    // nothing. Items are split on '&', and each item that starts with "version=" must match
    // WK_PROTOCOL_VERSION exactly; a query with no version item passes.
    while (start <= request.query.size()) {
        size_t end = request.query.find('&', start);
        std::string item = request.query.substr(start, end - start);
        // item.substr(8) is the text after "version=". For example, "lang=en&version=1" is refused
        // with WK_CLIENT_TOO_OLD unless "1" is the served version.
        if (item.rfind("version=", 0) == 0 && item.substr(8) != WK_PROTOCOL_VERSION)
            throw AmsError(WK_CLIENT_TOO_OLD, "format version \"" + item.substr(8) + "\" where \"" +
                                                  WK_PROTOCOL_VERSION + "\" is served");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void AmsPages::publishServer(int serverId, bool status, bool cameras)
{
    std::optional<AmsIzoServer> server = m_context.store.server(serverId);
    // Servers that are absent or deleted publish nothing, so the hub never announces a removed
    // server. The store is read again here, so what is published is what the store now holds.
    if (!server || server->deleted())
        return;
    if (status)
        m_context.hub.publish(AmsStream::IZO_STATUS, ams_doc_izo_server_status(*server));
    if (cameras)
        m_context.hub.publish(AmsStream::CAMERAS, ams_doc_camera_list_change(*server));
}

// ---- session pages ------------------------------------------------------------

AmsHttpResponse AmsPages::authTypes(Call &)
{
    // The schemes and the languages both go inside the same <authTypes> element, schemes first.
    AmsXmlWriter doc("getAuthTypes");
    xmlNodePtr types = doc.add(doc.root(), "authTypes");
    for (const std::string &scheme : m_context.auth.schemes())
        doc.add(types, "authType", scheme);
    for (const std::string &language : m_context.options.languages)
        doc.add(types, "language", language);
    return ok(doc.text());
}

AmsHttpResponse AmsPages::logon(Call &call)
{
    // The version check comes first, so a refused client gets no session and no stream.
    checkVersionQuery(call.request);
    AmsSessions &sessions = m_context.sessions;
    AmsStreamHub &hub = m_context.hub;
    // The session is created for the caller and a LOGON stream is opened under its id; the stream
    // is then attached to the session, so logoff can close it.
    std::string id = sessions.create(call.user.id, m_context.nowMs());
    std::shared_ptr<AmsStream> stream = hub.open(AmsStream::LOGON, id);
    sessions.attachStream(id, stream);
    AmsXmlWriter doc("orvLogon");
    doc.add(doc.root(), "sessionID", id);
    // The sessionID document is pushed before the answer is returned. The answer has no body, so
    // this is the first thing the client reads on the open connection.
    stream->push(AmsStreamMessage{"text/xml", doc.text(), false});
    AmsHttpResponse response;
    response.stream = stream;
    // The clock callable is copied, so onStreamEnd can read the time without capturing this. hub
    // and sessions are captured by reference, so m_context must outlive the stream's end.
    auto now = m_context.nowMs;
    response.onStreamEnd = [&hub, &sessions, stream, id, now] {
        // The session counts as abandoned before the stream is seen gone.
        sessions.streamEnded(id, now());
        hub.remove(stream);
    };
    return response;
}

AmsHttpResponse AmsPages::serverInfo(Call &call)
{
    checkVersionQuery(call.request);
    AmsXmlWriter doc("AMServerInfo");
    doc.add(doc.root(), "serverName", "amsim");
    doc.add(doc.root(), "version", WK_PROTOCOL_VERSION);
    xmlNodePtr options = doc.add(doc.root(), "serverOptions");
    if (m_context.options.suspension)
        doc.add(options, "serverOption", "ALARM_SUSPENSION");
    return ok(doc.text());
}

AmsHttpResponse AmsPages::statusStream(Call &call)
{
    unsigned kinds = 0;
    size_t start = 0;
    const std::string &query = call.request.query;
    // Flags are compared without regard to case, and unknown flags are ignored; for example,
    // "izostatus&foo" selects IZO_STATUS only. An empty query gives no items.
    while (start < query.size()) {
        size_t end = query.find('&', start);
        std::string flag = query.substr(start, end - start);
        if (strcasecmp(flag.c_str(), "izostatus") == 0)
            kinds |= AmsStream::IZO_STATUS;
        else if (strcasecmp(flag.c_str(), "AmsStatus") == 0)
            kinds |= AmsStream::AMS_STATUS;
        else if (strcasecmp(flag.c_str(), "IzoCameras") == 0)
            kinds |= AmsStream::CAMERAS;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A query that names no known kind subscribes to all three.
    if (kinds == 0)
        kinds = AmsStream::IZO_STATUS | AmsStream::AMS_STATUS | AmsStream::CAMERAS;
    AmsStreamHub &hub = m_context.hub;
    // This stream has an empty key, unlike a logon stream, which is keyed by its session id. Its
    // first message is a success status, so the client sees that the subscription was accepted.
    std::shared_ptr<AmsStream> stream = hub.open(kinds, "");
    stream->push(AmsStreamMessage{"text/xml", ams_doc_command_status(0, statusText(0, WK_LANG_EN_US)),
                                  false});
    AmsHttpResponse response;
    response.stream = stream;
    response.onStreamEnd = [&hub, stream] { hub.remove(stream); };
    return response;
}

// Renewing only checks and touches the session; the answer is a plain success.
AmsHttpResponse AmsPages::renew(Call &call)
{
    AmsXmlRequest request(call.request.body, "orvRenewLogon");
    requireSession(request.root(), call);
    return okStatus();
}

AmsHttpResponse AmsPages::logoff(Call &call)
{
    AmsXmlRequest request(call.request.body, "orvLogoff");
    requireSession(request.root(), call);
    // requireSession has already checked that the session belongs to the caller, so only the
    // caller's own session is removed. Closing the stream it returns ends the logon stream's
    // connection.
    std::shared_ptr<AmsStream> stream =
        m_context.sessions.remove(ams_xml_required_text(request.root(), "sessionID"));
    if (stream)
        stream->close();
    return okStatus();
}

// ---- servers and cameras ----------------------------------------------------------

AmsHttpResponse AmsPages::serverStatus(Call &)
{
    // Deleted servers are skipped. A time zone is written only for servers that have one, after
    // the AMS's own zone at the top of the document.
    AmsXmlWriter doc("AMServerStatus");
    ams_doc_time_zone(doc, doc.root(), m_context.store.amsTimeZone());
    xmlNodePtr list = doc.add(doc.root(), "izoServerList");
    for (const AmsIzoServer &server : m_context.store.servers(false)) {
        if (server.deleted())
            continue;
        xmlNodePtr node = doc.add(list, "izoServer");
        doc.addInt(node, "id", server.id);
        doc.add(node, "name", server.name);
        doc.addBool(node, "connectFailed", server.connectFailed);
        if (server.timeZone)
            ams_doc_time_zone(doc, node, *server.timeZone);
    }
    return ok(doc.text());
}

AmsHttpResponse AmsPages::cameraList(Call &call)
{
    AmsXmlRequest request(call.request.body, "getIzoServerCameraListReq");
    // serverId may be 0 or higher; 0 asks for every server, and negative values are refused by the
    // range.
    int serverId = ams_xml_required_int(request.root(), "serverId", 0, INT32_MAX);
    // A single server that is missing or deleted is refused with 404 through WK_NOT_FOUND.
    if (serverId != 0) {
        // One server: read only its cameras.
        AmsXmlWriter doc("izoServerCameraList");
        std::optional<AmsIzoServer> server = m_context.store.server(serverId);
        if (!server || server->deleted())
            throw AmsError(WK_NOT_FOUND, "no Izo server with id " + std::to_string(serverId));
        ams_doc_server_cameras(doc, doc.root(), *server);
        return ok(doc.text());
    }
    // All servers are read through store.servers(), with no argument, and written one by one;
    // deleted ones are dropped inside the write callback, in both passes.
    return streamed("izoServerCameraList", m_context.store.servers(),
                    [](AmsXmlTextWriter &doc, const AmsIzoServer &server) {
                        if (!server.deleted())
                            ams_doc_server_cameras(doc, doc.root(), server);
                    });
}

AmsHttpResponse AmsPages::serverList(Call &)
{
    AmsXmlWriter doc("izoServerList");
    // Unlike serverStatus, this list keeps deleted servers, each with its deletedTime. Credentials
    // are encrypted again before they leave, the same way requests send them.
    for (const AmsIzoServer &server : m_context.store.servers(false)) {
        xmlNodePtr node = doc.add(doc.root(), "izoServer");
        doc.addInt(node, "id", server.id);
        doc.add(node, "name", server.name);
        doc.add(node, "hostname", server.hostname);
        doc.addInt(node, "port", server.port);
        doc.add(node, "username", ams_encrypt_credential(server.username));
        doc.add(node, "password", ams_encrypt_credential(server.password));
        doc.add(node, "deletedTime", server.deletedTime);
    }
    return ok(doc.text());
}

AmsHttpResponse AmsPages::serverManager(Call &call)
{
    // The root element decides the action. Every kind needs an <izoServer> child, even delete and
    // undelete, which read only its id.
    AmsXmlRequest request(call.request.body,
                          {"addIzoServer", "changeIzoServer", "deleteIzoServer", "undeleteIzoServer"});
    requireSession(request.root(), call);
    xmlNodePtr node = ams_xml_child(request.root(), "izoServer");
    if (!node)
        throw AmsError(WK_BAD_PARAMETER, "missing <izoServer> in <" + request.rootName() + ">");
    std::string kind = request.rootName();
    // Deleting publishes nothing, while undeleting publishes the server's status and cameras
    // again, because it is visible once more.
    if (kind == "deleteIzoServer" || kind == "undeleteIzoServer") {
        int id = ams_xml_required_int(node, "id", INT32_MIN, INT32_MAX);
        if (kind == "deleteIzoServer") {
            m_context.store.deleteServer(id, m_context.nowMs());
        } else {
            m_context.store.restoreServer(id);
            publishServer(id, true, true);
        }
        return okStatus();
    }
    AmsIzoServer server;
    server.name = ams_xml_required_text(node, "name");
    server.hostname = ams_xml_required_text(node, "hostname");
    // The port is limited to 1..65535. The username is required and must decrypt.
    server.port = ams_xml_required_int(node, "port", 1, 65535);
    server.username = decrypted(node, "username");
    // The password stays empty (nullopt) when its element is absent, which keeps it distinct from
    // an empty password; add turns an absent password into an empty string, and change passes the
    // optional on to the store.
    std::optional<std::string> password;
    if (ams_xml_child(node, "password"))
        password = decrypted(node, "password");
    // Add answers with an <addIzoServer> document holding the new id, not with a commandStatus.
    if (kind == "addIzoServer") {
        server.password = password.value_or("");
        int id = m_context.store.addServer(server);
        publishServer(id, true, true);
        AmsXmlWriter doc("addIzoServer");
        doc.addInt(doc.root(), "id", id);
        return ok(doc.text());
    }
    // For change the id is read only after the other fields, so a request with a bad name or port
    // is refused before any id is checked.
    server.id = ams_xml_required_int(node, "id", INT32_MIN, INT32_MAX);
    m_context.store.changeServer(server, password);
    publishServer(server.id, true, true);
    return okStatus();
}

// ---- users, acknowledgement states, database properties --------------------------

AmsHttpResponse AmsPages::userList(Call &)
{
    // Permission bits are turned back into names with the same index mapping that permissionList
    // uses.
    AmsXmlWriter doc("userList");
    for (const AmsUser &user : m_context.store.users()) {
        xmlNodePtr node = doc.add(doc.root(), "user");
        doc.addInt(node, "userID", user.id);
        doc.add(node, "username", user.username);
        doc.addYesNo(node, "isEnabled", user.enabled);
        xmlNodePtr permissions = doc.add(node, "permissions");
        for (unsigned i = 0; i < 7; ++i)
            if (user.permissions & (1u << i))
                doc.add(permissions, "permission", AMS_PERMISSION_NAMES[i]);
    }
    return ok(doc.text());
}

AmsHttpResponse AmsPages::userManager(Call &call)
{
    // Both permission lists are required for add and change alike, and the list of removed
    // permissions is read for add too, although add uses only the granted bits.
    AmsXmlRequest request(call.request.body, {"addUser", "changeUser"});
    requireSession(request.root(), call);
    xmlNodePtr node = ams_xml_child(request.root(), "user");
    if (!node)
        throw AmsError(WK_BAD_PARAMETER, "missing <user> in <" + request.rootName() + ">");
    std::string username = ams_xml_required_text(node, "username");
    bool enabled = ams_xml_required_yesno(node, "isEnabled");
    std::optional<std::string> password;
    if (ams_xml_child(node, "password"))
        password = decrypted(node, "password");
    // The permission lists are parsed before the password check, so an add with a bad permission
    // name is refused with WK_BAD_PARAMETER even when the password is also missing.
    unsigned granted = permissionList(node, "permissions");
    unsigned removed = permissionList(node, "removePermissions");
    if (request.rootName() == "addUser") {
        if (!password)
            throw AmsError(WK_BAD_PASSWORD, "a new user needs a password");
        int id = m_context.store.addUser(AmsUser{0, username, *password, enabled, granted});
        return withId(statusText(0, WK_LANG_EN_US), id, "userID");
    }
    AmsStore::UserChange change;
    change.id = ams_xml_required_int(node, "userID", INT32_MIN, INT32_MAX);
    change.username = username;
    change.enabled = enabled;
    // An empty newUsername counts as no rename, the same as leaving the element out.
    std::optional<std::string> newName = ams_xml_child_text(node, "newUsername");
    if (newName && !newName->empty())
        change.newUsername = newName;
    change.password = password;
    change.addPermissions = granted;
    change.removePermissions = removed;
    m_context.store.changeUser(change);
    return okStatus();
}

AmsHttpResponse AmsPages::ackStates(Call &)
{
    AmsXmlWriter doc("ackStates");
    for (const AmsAckState &state : m_context.store.ackStates()) {
        xmlNodePtr node = doc.add(doc.root(), "ackState");
        doc.addInt(node, "id", state.id);
        doc.add(node, "name", state.name);
        doc.addYesNo(node, "isEnabled", state.enabled);
    }
    return ok(doc.text());
}

AmsHttpResponse AmsPages::ackStateManager(Call &call)
{
    // Add answers with <addState> holding the new id; change needs the id and answers with a plain
    // success.
    AmsXmlRequest request(call.request.body, {"addState", "changeState"});
    requireSession(request.root(), call);
    xmlNodePtr node = ams_xml_child(request.root(), "ackState");
    if (!node)
        throw AmsError(WK_BAD_PARAMETER, "missing <ackState> in <" + request.rootName() + ">");
    AmsAckState state;
    state.name = ams_xml_required_text(node, "name");
    state.enabled = ams_xml_required_yesno(node, "isEnabled");
    if (request.rootName() == "addState") {
        int id = m_context.store.addAckState(state);
        AmsXmlWriter doc("addState");
        doc.addInt(doc.root(), "id", id);
        return ok(doc.text());
    }
    state.id = ams_xml_required_int(node, "id", INT32_MIN, INT32_MAX);
    m_context.store.changeAckState(state);
    return okStatus();
}

AmsHttpResponse AmsPages::getDbProperties(Call &)
{
    AmsDbProperties properties = m_context.store.dbProperties();
    AmsXmlWriter doc("databaseProperties");
    doc.add(doc.root(), "hostname", properties.hostname);
    doc.addInt(doc.root(), "port", properties.port);
    doc.addInt(doc.root(), "minFreeDiskSpace", properties.minFreeDiskSpace);
    doc.addInt(doc.root(), "keepRecordsDays", properties.keepRecordsDays);
    doc.addInt(doc.root(), "dbMaintenanceTime", properties.dbMaintenanceTime);
    return ok(doc.text());
}

AmsHttpResponse AmsPages::setDbProperties(Call &call)
{
    // Only these three properties can be set here; each one is left as nullopt when its element is
    // absent, so only the elements that are sent are changed.
    AmsXmlRequest request(call.request.body, "databaseProperties");
    AmsStore::DbPropertiesChange change;
    auto optional = [&request](const char *name) -> std::optional<int> {
        if (!ams_xml_child(request.root(), name))
            return std::nullopt;
        return ams_xml_required_int(request.root(), name, INT32_MIN, INT32_MAX);
    };
    change.minFreeDiskSpace = optional("minFreeDiskSpace");
    change.keepRecordsDays = optional("keepRecordsDays");
    change.dbMaintenanceTime = optional("dbMaintenanceTime");
    m_context.store.setDbProperties(change);
    return okStatus();
}

// ---- holiday and exception lists ----------------------------------------------------

AmsHttpResponse AmsPages::holidayLists(Call &)
{
    // All date lists are written as the answer is produced, one holiday-list element per list.
    return streamed("holidayLists", m_context.store.dateLists(),
                    [](AmsXmlTextWriter &doc, const AmsDateList &list) { ams_doc_holiday_list(doc, doc.root(), list); });
}

AmsHttpResponse AmsPages::createHolidayList(Call &call)
{
    AmsXmlRequest request(call.request.body, "createHolidayListReq");
    requireSession(request.root(), call);
    xmlNodePtr root = request.root();
    AmsDateList list;
    // The id is required but discarded; the new list gets the id the store assigns, and withId
    // returns that id.
    ams_xml_required_int(root, "id", INT32_MIN, INT32_MAX); // the client's provisional id
    list.name = ams_xml_required_text(root, "name");
    list.isHoliday = ams_xml_required_bool(root, "isHoliday");
    for (xmlNodePtr entry : ams_xml_children(root, "dateEntry"))
        list.dates.push_back({ams_xml_required_text(entry, "date"),
                              ams_xml_child_text(entry, "description").value_or("")});
    return withId(statusText(0, WK_LANG_EN_US), m_context.store.createDateList(list));
}

AmsHttpResponse AmsPages::changeHolidayList(Call &call)
{
    AmsXmlRequest request(call.request.body, "changeHolidayListReq");
    requireSession(request.root(), call);
    xmlNodePtr root = request.root();
    AmsDateListChange change;
    change.id = ams_xml_required_int(root, "id", INT32_MIN, INT32_MAX);
    // changeParams is optional, and so are both of its fields; hasChangeParams records that the
    // element was present even when it is empty.
    if (xmlNodePtr params = ams_xml_child(root, "changeParams")) {
        change.hasChangeParams = true;
        change.newName = ams_xml_child_text(params, "name");
        if (ams_xml_child(params, "isHoliday"))
            change.newIsHoliday = ams_xml_required_bool(params, "isHoliday");
    }
    for (xmlNodePtr item : ams_xml_children(root, "changeDate"))
        change.changeDates.push_back({ams_xml_required_text(item, "oldDate"),
                                      ams_xml_required_text(item, "description")});
    for (xmlNodePtr item : ams_xml_children(root, "addDate"))
        change.addDates.push_back({ams_xml_required_text(item, "date"),
                                   ams_xml_child_text(item, "description").value_or("")});
    for (xmlNodePtr item : ams_xml_children(root, "deleteDate"))
        change.deleteDates.push_back(ams_xml_required_text(item, "date"));
    // The result vectors are read below at the same indexes as the request vectors, so the store
    // must return one item result per requested item, in the same order.
    AmsDateListChangeResult result = m_context.store.changeDateList(change);

    // One report per item of the request: failed true/false, with the texts
    // of a refusal.
    AmsXmlWriter doc("commandStatus");
    doc.addInt(doc.root(), "code", 0);
    doc.add(doc.root(), "message", statusText(0, WK_LANG_EN_US));
    doc.addBool(doc.root(), "haveFailures", result.haveFailures());
    // Each report names its item by its key and says whether it failed. A failed item also gets
    // English text with the clipped detail, and a localized alternative that is the same English
    // text for an English client, or the localized status text without the detail otherwise.
    auto report = [&](const char *element, const char *keyName, const std::string &key,
                      const AmsItemResult &item) {
        xmlNodePtr node = doc.add(doc.root(), element);
        if (keyName)
            doc.add(node, keyName, key);
        doc.addBool(node, "failed", item.status != 0);
        if (item.status != 0) {
            std::string english =
                statusText(item.status, WK_LANG_EN_US) + ": " + ams_clip_text(item.detail, MAX_DETAIL_BYTES);
            doc.add(node, "message", english);
            doc.add(node, "messageAlt", call.language == WK_LANG_EN_US
                                            ? english
                                            : statusText(item.status, call.language));
        }
    };
    // Reports come in a fixed order: changeParams, then deletions, additions and changes. This
    // order is not the order in which the request was parsed.
    if (result.changeParams)
        report("changeParams", nullptr, "", *result.changeParams);
    for (size_t i = 0; i < change.deleteDates.size(); ++i)
        report("deleteDate", "date", change.deleteDates[i], result.deleteDates[i]);
    for (size_t i = 0; i < change.addDates.size(); ++i)
        report("addDate", "date", change.addDates[i].date, result.addDates[i]);
    for (size_t i = 0; i < change.changeDates.size(); ++i)
        report("changeDate", "oldDate", change.changeDates[i].date, result.changeDates[i]);
    return ok(doc.text());
}

// One body serves every delete by id: remove is the store method to call, and the id comes from
// the root element after the session is checked.
AmsHttpResponse AmsPages::deleteById(Call &call, const char *root, void (AmsStore::*remove)(int))
{
    AmsXmlRequest request(call.request.body, root);
    requireSession(request.root(), call);
    (m_context.store.*remove)(ams_xml_required_int(request.root(), "id", INT32_MIN, INT32_MAX));
    return okStatus();
}

AmsHttpResponse AmsPages::deleteHolidayList(Call &call)
{
    return deleteById(call, "deleteHolidayListReq", &AmsStore::deleteDateList);
}

// ---- schedules and rules --------------------------------------------------------------

AmsHttpResponse AmsPages::schedules(Call &)
{
    return streamed("alarmSuspensionSchedules", m_context.store.schedules(),
                    [](AmsXmlTextWriter &doc, const AmsSchedule &schedule) { ams_doc_schedule(doc, doc.root(), schedule); });
}

AmsHttpResponse AmsPages::writeSchedule(Call &call, bool create)
{
    // The root name tells create from change. Both need the id, the name and the entries; a create
    // answers with the new id.
    AmsXmlRequest request(call.request.body, create ? "createAlarmSuspensionScheduleReq"
                                                    : "changeAlarmSuspensionScheduleReq");
    requireSession(request.root(), call);
    xmlNodePtr root = request.root();
    AmsSchedule schedule;
    schedule.id = ams_xml_required_int(root, "id", INT32_MIN, INT32_MAX);
    schedule.name = ams_xml_required_text(root, "name");
    // dayOfWeek must be in 0..7; each entry's times are checked as HH:MM by timeRange.
    for (xmlNodePtr entry : ams_xml_children(root, "scheduleEntry"))
        schedule.entries.push_back(timeRange(entry, ams_xml_required_int(entry, "dayOfWeek", 0, 7)));
    if (create)
        return withId(statusText(0, WK_LANG_EN_US), m_context.store.createSchedule(schedule));
    m_context.store.changeSchedule(schedule);
    return okStatus();
}

AmsHttpResponse AmsPages::createSchedule(Call &call) { return writeSchedule(call, true); }
AmsHttpResponse AmsPages::changeSchedule(Call &call) { return writeSchedule(call, false); }

AmsHttpResponse AmsPages::deleteSchedule(Call &call)
{
    return deleteById(call, "deleteAlarmSuspensionScheduleReq", &AmsStore::deleteSchedule);
}

AmsHttpResponse AmsPages::rules(Call &)
{
    // Each rule is wrapped in its own <rule> element, while a schedule is written straight under
    // the root.
    return streamed("alarmSuspensionRules", m_context.store.rules(), [](AmsXmlTextWriter &doc, const AmsRule &rule) {
        ams_doc_rule(doc, doc.add(doc.root(), "rule"), rule);
    });
}

AmsHttpResponse AmsPages::writeRule(Call &call, bool create)
{
    AmsXmlRequest request(call.request.body, create ? "createAlarmSuspensionRuleReq"
                                                    : "changeAlarmSuspensionRuleReq");
    requireSession(request.root(), call);
    // The rule is parsed in full before the store is called, so any bad field refuses the request
    // without changing anything.
    AmsRule sent = parseRule(request.root());
    const int64_t now = m_context.nowMs();
    AmsRule stored = create ? m_context.store.createRule(sent, now) : m_context.store.changeRule(sent, now);
    // The sent rule takes the stored id first, so the new id of a create does not count as a
    // difference in the comparison below.
    sent.id = stored.id;
    // When the store kept the rule as it was sent, the answer is a plain success, which carries
    // the id for a create.
    if (stored == sent)
        return create ? withId(statusText(0, WK_LANG_EN_US), stored.id) : okStatus();
    // The AMS changed what it stored (a computed end, an expired state):
    // the answer is the rule as stored.
    AmsXmlWriter doc("correctedRule");
    ams_doc_rule(doc, doc.root(), stored);
    return ok(doc.text());
}

AmsHttpResponse AmsPages::createRule(Call &call) { return writeRule(call, true); }
AmsHttpResponse AmsPages::changeRule(Call &call) { return writeRule(call, false); }

AmsHttpResponse AmsPages::deleteRule(Call &call)
{
    return deleteById(call, "deleteAlarmSuspensionRuleReq", &AmsStore::deleteRule);
}
