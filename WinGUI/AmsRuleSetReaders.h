// Readers of the AMS answers that fill the rule set and the server and camera
// directory: holiday and exception lists, schedules, rules, the server
// status with its time zones, camera lists, the status stream messages that
// change them, and the answers of the write requests.
//
// Every reader throws CWK_StatusMsg on the first missing or malformed item;
// the node readers put their explanation into errorText. The caller holds
// the client lock and the set lock (the streaming readers below take them
// per record). What a reader had completed before the
// failure stays in the set; the list, schedule or rule it was building is
// removed or destroyed.
#pragma once

#include "CAmsAlarmSuspensionRule.h"
#include "CAmsAlarmSuspensionRules.h"
#include "CWK_StatusMsg.h"
#include "CWkXmlStream.h"
#include "wk_string.h"
#include "wk_xml.h"

#include <functional>
#include <memory>
#include <string>

// Each "holidayList" below root, added to the set under its own id.
void wk_ams_read_holiday_lists(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText);
// Each "schedule" below root, added to the set under its own id.
void wk_ams_read_schedules(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText);
// Each "rule" below root, parsed and added to the set under its own id.
void wk_ams_read_rules(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText);
// One rule element; schedules and lists it names must be in the set. The
// rule is not added to the set.
std::unique_ptr<CAmsAlarmSuspensionRule> wk_ams_parse_rule(xmlNodePtr rule, CAlarmSuspensionRules &set,
                                                           CWKString &errorText);

// The same readers for answers read as they arrive: the same records, the
// same failures and texts. locked runs the reading of each record, and its
// change of the set or the directory, under the caller's locks, which are
// thus not held while bytes are awaited. A record that fails is not kept;
// the records before it stay.
using WkAmsLocked = std::function<void(const std::function<void()> &)>;
void wk_ams_stream_holiday_lists(CAmsAlarmSuspensionRules &set, CWkXmlStream &stream, CWKString &errorText,
                                 const WkAmsLocked &locked);
void wk_ams_stream_schedules(CAmsAlarmSuspensionRules &set, CWkXmlStream &stream, CWKString &errorText,
                             const WkAmsLocked &locked);
void wk_ams_stream_rules(CAmsAlarmSuspensionRules &set, CWkXmlStream &stream, CWKString &errorText,
                         const WkAmsLocked &locked);
void wk_ams_stream_camera_lists(CAmsAlarmSuspensionRuleServerMap &directory, CWkXmlStream &stream,
                                CWKString &errorText, const WkAmsLocked &locked);

// The server status answer: forgets every time zone, then reads the AMS's
// zone (only when suspension is supported) and the zone of each Izo server
// that reports one.
void wk_ams_read_server_status(CAmsAlarmSuspensionRules &set, xmlNodePtr root, bool suspension,
                               CWKString &errorText);
// Each "izoSeverCameras" below root into the directory.
void wk_ams_read_camera_lists(CAmsAlarmSuspensionRuleServerMap &directory, xmlNodePtr root, CWKString &errorText);
// One server with its cameras, replacing the directory's server of that id.
void wk_ams_parse_server_cameras(CAmsAlarmSuspensionRuleServerMap &directory, xmlNodePtr server,
                                 CWKString &errorText);
// Status stream messages.
void wk_ams_read_izo_status_update(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText);
void wk_ams_read_ams_status_update(CAmsAlarmSuspensionRules &set, xmlNodePtr root, CWKString &errorText);
void wk_ams_read_camera_list_update(CAmsAlarmSuspensionRuleServerMap &directory, xmlNodePtr root,
                                    CWKString &errorText);

// The "id" child of a create answer's root.
int wk_ams_read_new_id(xmlNodePtr root, CWKString &errorText);
// The answer of a list change: empty when "haveFailures" is false, otherwise
// message 917 followed by a line per failed item. previousName and
// previousIsHoliday describe the list as it was before the change (for the
// log lines).
std::string wk_ams_read_list_change(xmlNodePtr root, const std::string &previousName, bool previousIsHoliday,
                                    CWKString &errorText);

// The text reported for a failed answer: "Error parsing XML response: "
// and the readers' explanation when there is one, else the exception's
// text, else the catalogue text of its status in the display language.
std::string wk_ams_answer_error_text(const CWK_StatusMsg &error, const CWKString &errorText);
