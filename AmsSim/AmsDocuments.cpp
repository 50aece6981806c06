/*
 * Builds the XML answer texts for command status, Izo server status, AMS status and camera list
 * changes, and maps rule numbers to their words on the wire. Each builder starts a fresh
 * AmsXmlWriter document, adds its elements under the root, and returns the text. Time zone and
 * camera elements come from shared helpers.
 */
#include "AmsDocuments.h"

#include "AmsText.h"

std::string ams_doc_command_status(int code, const std::string &message,
                                   const std::string &messageAlt)
{
    AmsXmlWriter doc("commandStatus");
    doc.addInt(doc.root(), "code", code);
    doc.add(doc.root(), "message", message);
    // The messageAlt element is left out when its text is empty.
    if (!messageAlt.empty())
        doc.add(doc.root(), "messageAlt", messageAlt);
    return doc.text();
}


// Any value outside the known ones falls back to the default word, as do AMS_RULE_DISABLED here,
// AMS_RULE_HOURS for types and AMS_ZONE_AMS for zones.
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

std::string ams_doc_izo_server_status(const AmsIzoServer &server)
{
    AmsXmlWriter doc("izoServerStatus");
    xmlNodePtr node = doc.add(doc.root(), "izoServer");
    doc.addInt(node, "id", server.id);
    doc.add(node, "name", server.name);
    doc.addBool(node, "connectFailed", server.connectFailed);
    // A server whose time zone is unknown gets no time zone element.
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
