#include "AmsDocuments.h"

#include "AmsText.h"

std::string ams_doc_command_status(int code, const std::string &message,
                                   const std::string &messageAlt)
{
    AmsXmlWriter doc("commandStatus");
    doc.addInt(doc.root(), "code", code);
    doc.add(doc.root(), "message", message);
    if (!messageAlt.empty())
        doc.add(doc.root(), "messageAlt", messageAlt);
    return doc.text();
}

void ams_doc_time_zone(AmsXmlWriter &doc, xmlNodePtr parent, const AmsTimeZone &zone)
{
    xmlNodePtr node = doc.add(parent, "timeZone");
    doc.add(node, "name", zone.name);
    doc.addInt(node, "gmtOffset", zone.gmtOffset);
    doc.addYesNo(node, "inDST", zone.inDst);
}

void ams_doc_server_cameras(AmsXmlWriter &doc, xmlNodePtr parent, const AmsIzoServer &server)
{
    xmlNodePtr node = doc.add(parent, "izoSeverCameras");
    doc.addInt(node, "serverId", server.id);
    doc.add(node, "serverName", server.name);
    doc.addBool(node, "connectFailed", server.connectFailed);
    if (server.connectFailed)
        return;
    for (const AmsCamera &camera : server.cameras) {
        xmlNodePtr cameraNode = doc.add(node, "izoCamera");
        doc.addInt(cameraNode, "channelId", camera.channelId);
        doc.add(cameraNode, "name", camera.name);
    }
}

const char *ams_rule_state_word(int state)
{
    switch (state) {
    case AMS_RULE_ENABLED: return "Enabled";
    case AMS_RULE_EXPIRED: return "Expired";
    default: return "Disabled";
    }
}

const char *ams_rule_type_word(int type)
{
    switch (type) {
    case AMS_RULE_TIME_RANGE: return "TimeRange";
    case AMS_RULE_SCHEDULE: return "Schedule";
    case AMS_RULE_EXCEPTION: return "Exception";
    default: return "Hours";
    }
}

const char *ams_rule_zone_word(int zone)
{
    switch (zone) {
    case AMS_ZONE_CAMERA: return "Camera";
    case AMS_ZONE_GMT: return "GMT";
    default: return "AMS";
    }
}

void ams_doc_rule(AmsXmlWriter &doc, xmlNodePtr parent, const AmsRule &rule)
{
    doc.addInt(parent, "id", rule.id);
    doc.add(parent, "name", rule.name);
    doc.add(parent, "state", ams_rule_state_word(rule.state));
    xmlNodePtr timeSpec = doc.add(parent, "timeSpec");
    doc.add(timeSpec, "type", ams_rule_type_word(rule.type));
    doc.add(timeSpec, "tzSel", ams_rule_zone_word(rule.tzSel));
    switch (rule.type) {
    case AMS_RULE_HOURS:
        doc.addInt(timeSpec, "hours", rule.hours);
        [[fallthrough]];
    case AMS_RULE_TIME_RANGE:
        doc.add(timeSpec, "startTime", rule.startTime);
        doc.add(timeSpec, "endTime", rule.endTime);
        break;
    case AMS_RULE_SCHEDULE:
        doc.addInt(timeSpec, "scheduleId", rule.scheduleId);
        if (rule.dateListId > 0)
            doc.addInt(timeSpec, "dateListId", rule.dateListId);
        break;
    case AMS_RULE_EXCEPTION:
        doc.addInt(timeSpec, "dateListId", rule.dateListId);
        for (const AmsScheduleEntry &range : rule.exceptionTimes) {
            xmlNodePtr time = doc.add(timeSpec, "exceptionTime");
            doc.add(time, "startTime", ams_format_hour_minute(range.startHour, range.startMinute));
            doc.add(time, "endTime", ams_format_hour_minute(range.endHour, range.endMinute));
        }
        break;
    default:
        break;
    }
    for (const auto &[serverId, channelId] : rule.cameras) {
        xmlNodePtr camera = doc.add(parent, "camera");
        doc.addInt(camera, "serverId", serverId);
        doc.addInt(camera, "channelId", channelId);
    }
}

std::string ams_doc_izo_server_status(const AmsIzoServer &server)
{
    AmsXmlWriter doc("izoServerStatus");
    xmlNodePtr node = doc.add(doc.root(), "izoServer");
    doc.addInt(node, "id", server.id);
    doc.add(node, "name", server.name);
    doc.addBool(node, "connectFailed", server.connectFailed);
    if (server.timeZone)
        ams_doc_time_zone(doc, node, *server.timeZone);
    return doc.text();
}

std::string ams_doc_ams_status(const AmsTimeZone &zone)
{
    AmsXmlWriter doc("AMServerStatus");
    ams_doc_time_zone(doc, doc.root(), zone);
    return doc.text();
}

std::string ams_doc_camera_list_change(const AmsIzoServer &server)
{
    AmsXmlWriter doc("IzoCameraListChange");
    ams_doc_server_cameras(doc, doc.root(), server);
    return doc.text();
}
