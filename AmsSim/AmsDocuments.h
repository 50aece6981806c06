// The documents amsim sends, built from the plain records. Element names
// and nesting are those the console's parsers read.
#pragma once

#include "AmsData.h"
#include "AmsXml.h"

#include <string>

// <commandStatus><code/><message/>[<messageAlt/>]</commandStatus>; the shape
// of every refusal and of the plain successful answer (code 0, "Ok").
std::string ams_doc_command_status(int code, const std::string &message,
                                   const std::string &messageAlt = "");

// Writes the time zone as <timeZone><name/><gmtOffset/><inDST>yes|no</inDST>.
void ams_doc_time_zone(AmsXmlWriter &doc, xmlNodePtr parent, const AmsTimeZone &zone);
// Writes one <izoSeverCameras> element (the spelling of the wire): serverId,
// serverName, connectFailed and, for a reachable server, its izoCamera list.
void ams_doc_server_cameras(AmsXmlWriter &doc, xmlNodePtr parent, const AmsIzoServer &server);
// Writes the children of a rule (id, name, state, timeSpec, camera*) into parent.
void ams_doc_rule(AmsXmlWriter &doc, xmlNodePtr parent, const AmsRule &rule);

// Status stream payloads.
std::string ams_doc_izo_server_status(const AmsIzoServer &server);
std::string ams_doc_ams_status(const AmsTimeZone &zone);
std::string ams_doc_camera_list_change(const AmsIzoServer &server);

// The words of the rule enumerations on the wire.
const char *ams_rule_state_word(int state);
const char *ams_rule_type_word(int type);
const char *ams_rule_zone_word(int zone);
