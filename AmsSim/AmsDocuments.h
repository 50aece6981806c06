// The documents amsim sends, built from the plain records. Element names
// and nesting are those the console's parsers read.
#pragma once

#include "AmsData.h"
#include "AmsText.h"
#include "AmsXml.h"

#include <string>

// <commandStatus><code/><message/>[<messageAlt/>]</commandStatus>; the shape
// of every refusal and of the plain successful answer (code 0, "Ok").
std::string ams_doc_command_status(int code, const std::string &message,
                                   const std::string &messageAlt = "");


// Status stream payloads.
std::string ams_doc_izo_server_status(const AmsIzoServer &server);
std::string ams_doc_ams_status(const AmsTimeZone &zone);
std::string ams_doc_camera_list_change(const AmsIzoServer &server);

// The words of the rule enumerations on the wire.
const char *ams_rule_state_word(int state);
const char *ams_rule_type_word(int type);
const char *ams_rule_zone_word(int zone);

// The parts of documents, written by either writer: an AmsXmlWriter for a
// document kept whole, an AmsXmlTextWriter for an answer written as it is
// produced.

// Writes the time zone as <timeZone><name/><gmtOffset/><inDST>yes|no</inDST>.
template <class Writer> void ams_doc_time_zone(Writer &doc, typename Writer::Node parent, const AmsTimeZone &zone)
{
    auto node = doc.add(parent, "timeZone");
    doc.add(node, "name", zone.name);
    doc.addInt(node, "gmtOffset", zone.gmtOffset);
    doc.addYesNo(node, "inDST", zone.inDst);
}

// Writes one <izoSeverCameras> element (the spelling of the wire): serverId,
// serverName, connectFailed and, for a reachable server, its izoCamera list.
template <class Writer> void ams_doc_server_cameras(Writer &doc, typename Writer::Node parent, const AmsIzoServer &server)
{
    auto node = doc.add(parent, "izoSeverCameras");
    doc.addInt(node, "serverId", server.id);
    doc.add(node, "serverName", server.name);
    doc.addBool(node, "connectFailed", server.connectFailed);
    if (server.connectFailed)
        return;
    for (const AmsCamera &camera : server.cameras) {
        auto cameraNode = doc.add(node, "izoCamera");
        doc.addInt(cameraNode, "channelId", camera.channelId);
        doc.add(cameraNode, "name", camera.name);
    }
}

// Writes the children of a rule (id, name, state, timeSpec, camera*) into parent.
template <class Writer> void ams_doc_rule(Writer &doc, typename Writer::Node parent, const AmsRule &rule)
{
    doc.addInt(parent, "id", rule.id);
    doc.add(parent, "name", rule.name);
    doc.add(parent, "state", ams_rule_state_word(rule.state));
    auto timeSpec = doc.add(parent, "timeSpec");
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
            auto time = doc.add(timeSpec, "exceptionTime");
            doc.add(time, "startTime", ams_format_hour_minute(range.startHour, range.startMinute));
            doc.add(time, "endTime", ams_format_hour_minute(range.endHour, range.endMinute));
        }
        break;
    default:
        break;
    }
    for (const auto &[serverId, channelId] : rule.cameras) {
        auto camera = doc.add(parent, "camera");
        doc.addInt(camera, "serverId", serverId);
        doc.addInt(camera, "channelId", channelId);
    }
}

// Writes one <holidayList> element with its dateEntry list.
template <class Writer> void ams_doc_holiday_list(Writer &doc, typename Writer::Node parent, const AmsDateList &list)
{
    auto node = doc.add(parent, "holidayList");
    doc.addInt(node, "id", list.id);
    doc.add(node, "name", list.name);
    doc.addBool(node, "isHoliday", list.isHoliday);
    for (const AmsDateEntry &entry : list.dates) {
        auto date = doc.add(node, "dateEntry");
        doc.add(date, "date", entry.date);
        doc.add(date, "description", entry.description);
    }
}

// Writes one <schedule> element with its scheduleEntry list.
template <class Writer> void ams_doc_schedule(Writer &doc, typename Writer::Node parent, const AmsSchedule &schedule)
{
    auto node = doc.add(parent, "schedule");
    doc.addInt(node, "id", schedule.id);
    doc.add(node, "name", schedule.name);
    for (const AmsScheduleEntry &entry : schedule.entries) {
        auto range = doc.add(node, "scheduleEntry");
        doc.addInt(range, "dayOfWeek", entry.day);
        doc.add(range, "startTime", ams_format_hour_minute(entry.startHour, entry.startMinute));
        doc.add(range, "endTime", ams_format_hour_minute(entry.endHour, entry.endMinute));
    }
}
