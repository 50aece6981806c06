// XML node helpers over the libxml2 tree: finding elements and attributes by
// name, reading their text as typed values, adding typed children and
// attributes, serialising a document and parsing received text.
//
// Two rules hold throughout:
//  - element and attribute names are compared without regard to case;
//  - the text of an element or attribute is the content of its first child,
//    and only when that child is a text node.
//
// Readers never log a missing or malformed value: they return a status
// (0 success, 1 failure, 24 not found where noted) and put an English
// explanation into the caller's error text (optional, may be null). Bad
// parameters are programming errors and are logged at ERROR. Creators log
// their failures at ERROR and return null.
//
// Received text is parsed without network access, without loading any DTD
// and without substituting entities. A document that declares an entity or
// refers to an outside document type definition is refused like one that is
// not well-formed: the protocol uses neither, and refusing them keeps every
// expansion bomb and external entity out.
#pragma once

#include "wk_string.h"
#include "wk_time.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

// ---- Finding ---------------------------------------------------------------

// node itself when it is an element of that name, else the first such element
// in a depth-first, document-order search of its descendants; null if none.
xmlNodePtr wk_xml_find_node(xmlNodePtr node, const char *name);
// node itself when it is an element of that name, else its first direct child
// element of that name; null if none.
xmlNodePtr wk_xml_find_child(xmlNodePtr node, const char *name);
// The next following sibling element of that name; null if none.
xmlNodePtr wk_xml_next_sibling(xmlNodePtr node, const char *name);
// The element's attribute of that name; null if none or not an element.
xmlAttrPtr wk_xml_find_attr(xmlNodePtr element, const char *name);
// The text of an element or attribute, or null (pointers into the tree, valid
// while the document lives).
const char *wk_xml_node_text(xmlNodePtr element);
const char *wk_xml_attr_text(xmlAttrPtr attribute);

// ---- Reading child elements (looked up with wk_xml_find_child) ---------------

// The child's text, "" for an optional child without text, or null (the error
// text says why when required).
const char *wk_xml_get_node_content(xmlNodePtr parent, const char *name, bool required,
                                    wk_string *errorText);
// strtol base 0 ("0x1F" hexadecimal, "017" octal). Values outside the 32-bit
// range are refused; 0 and the two 32-bit limits only when nothing follows
// them, any other value even with characters after it ("12abc" is 12).
// Optional and missing or empty: result 0, status 0.
int wk_xml_get_node_int(xmlNodePtr parent, const char *name, int *result, bool required,
                        wk_string *errorText);
// "true"/"false", any case: 1/0. Missing or empty: 24.
int wk_xml_get_node_bool(xmlNodePtr parent, const char *name, int *result, wk_string *errorText);
// "yes"/"no", any case: 1/0. Missing or empty: 1.
int wk_xml_get_node_yesno(xmlNodePtr parent, const char *name, int *result, wk_string *errorText);
// "%d-%02d-%02dT%02d:%02d:%02d.%03d", validated as a time value. Missing: 1.
int wk_xml_get_node_timestamp(xmlNodePtr parent, const char *name, wk_time *result,
                              wk_string *errorText);
// "%02d:%02d", no range test. Missing: 1.
int wk_xml_get_node_hour_minute(xmlNodePtr parent, const char *name, int *hour, int *minute,
                                wk_string *errorText);
// "%04d-%02d-%02d", no range test. Missing: 24.
int wk_xml_get_node_date(xmlNodePtr parent, const char *name, int *year, int *month, int *day,
                         wk_string *errorText);

// ---- Reading attributes ------------------------------------------------------

// The attribute's text, or null with the error text filled in.
const char *wk_xml_find_attr_content(wk_string *errorText, xmlNodePtr element, const char *name);
// sscanf "%d" of the attribute's text. 0 or 1.
int wk_xml_find_attr_int(xmlNodePtr element, const char *name, int *result, wk_string *errorText);

// ---- Creating (the new node, or null after an ERROR line) --------------------

// A child element with a text child (escaped on output). ns is always null here.
xmlNodePtr xmlNewChildChar(xmlNodePtr parent, xmlNsPtr ns, const char *name, const char *text);
xmlNodePtr xmlNewChildInt(xmlNodePtr parent, xmlNsPtr ns, const char *name, int value);
// "true" or "false".
xmlNodePtr xmlNewChildBool(xmlNodePtr parent, xmlNsPtr ns, const char *name, bool value);
// The time as "%d-%02d-%02dT%02d:%02d:%02d.%03d"; an invalid time adds nothing.
xmlNodePtr xmlNewChildTime(xmlNodePtr parent, const wk_time *time, const char *name);
xmlAttrPtr xmlNewAttrChar(xmlNodePtr element, const char *name, const char *value);

// ---- Documents ---------------------------------------------------------------

// The whole document as UTF-8 with the XML declaration, indented two spaces
// per level. Free with xmlFree. lengthOut (optional) receives the byte count.
// Null on failure.
char *wk_xml_doc_to_text(xmlDocPtr doc, int *lengthOut = nullptr);
// Parses length bytes (no terminator needed). On failure, when report is set,
// logs the parser's message and the text (and a hex dump when dump is set)
// and returns null. Free the result with xmlFreeDoc (or hold it in WkXmlDocPtr).
xmlDocPtr wk_xml_parse_text(const char *text, int length, bool report, bool dump);
// Logs the last parse failure of this thread: ERROR "XML parser error: %s",
// INFO with the column, INFO "XML message:" with the text, optional hex dump.
// True for the name of an element or attribute whose contents never go into
// the log: "sessionID", "username", "newUsername", and every name that holds
// "password" or "passwd"; letter case ignored.
bool wk_xml_is_secret_name(const char *name);
// The text with the contents of every secret element replaced by "***",
// found by a plain scan of the tags, so that a document that does not parse
// can still be logged.
std::string wk_xml_mask_secrets_text(const char *text, int length);

void wk_xml_report_parse_error(const char *text, int length, bool dump);

// Registers libxml2's global clean-up to run at process exit, once. Every
// function above calls it; callers that use libxml2 directly first may too.
void wk_xml_init(void);

// Owning holders for libxml2 objects.
struct WkXmlDocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using WkXmlDocPtr = std::unique_ptr<xmlDoc, WkXmlDocFree>;

struct WkXmlCharFree {
    void operator()(char *text) const { xmlFree(text); }
};
using WkXmlTextPtr = std::unique_ptr<char, WkXmlCharFree>;
