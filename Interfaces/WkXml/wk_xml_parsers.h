// Parsers of the two AMS answers shared by the console's requests: the
// database properties document and the time zone element.
#pragma once

#include "wk_sys_config.h"
#include "wk_time.h"
#include "wk_xml.h"

// Parses a database properties document and sets the fields present in
// config. 0 on success with changed = 1 when any field was present and
// hostOrPortChanged = 1 when "hostname" or "port" was. 1 on failure with
// errorMessage set to a fixed English text (fields set before the failure
// keep their new values). The out pointers other than config may be null.
int wk_xml_parse_database_properties(const char *text, int length, wk_sys_config *config,
                                     const char **errorMessage, int *changed,
                                     int *hostOrPortChanged);

// Reads a "timeZone" element (element itself or a direct child of it):
// "name" (at most 49 characters kept, also as the abbreviation), "gmtOffset"
// and "inDST" (yes 1, no 0, anything else -1). 0, 1, or the integer reader's
// status; errorText explains a failure.
int wk_xml_parse_time_zone(xmlNodePtr element, wk_string *errorText, wk_time_zone *timeZone);
