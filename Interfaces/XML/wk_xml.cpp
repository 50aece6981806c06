/*
 * Wraps libxml2 for a protocol's messages. Case-insensitive searches for elements and attributes
 * feed typed readers that turn first-child text into ints, flags, times and dates, and they
 * explain failures in an optional wk_string. Creators add text children and attributes to a tree,
 * which wk_xml_doc_to_text then serialises. Parsing installs SAX hooks that refuse entity
 * declarations and external DTDs, and they record the first refusal in thread-local state that
 * wk_xml_report_parse_error reads after a failed parse, along with libxml2's last-error record.
 * Most public functions call wk_xml_init first, so libxml2 is initialised once per process before
 * any use.
 */
#include "wk_xml.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "wk_log.h"
#include "wk_status.h"

#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Error texts are formatted in a buffer of this size, then copied.
constexpr int kMessageSize = 1024;

// Casts between libxml2's unsigned xmlChar strings and plain char strings; the bytes are the same
// and only the pointer type changes.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// Used only inside error and log texts, so a null or unnamed node prints as an empty name instead
// of passing null to a %s format.
const char *node_name(xmlNodePtr node)
{
    return (node && node->name) ? C(node->name) : "";
}

bool name_matches(const xmlChar *nodeName, const char *name)
{
    // xmlStrcasecmp folds ASCII case, so "SessionID" matches "sessionid"; a node without a name
    // never matches.
    return nodeName && xmlStrcasecmp(nodeName, X(name)) == 0;
}

bool is_element_named(xmlNodePtr node, const char *name)
{
    return node && node->type == XML_ELEMENT_NODE && name_matches(node->name, name);
}

// The search walks elements only: entity references share their children with
// the entity declaration, and declarations never hold elements.
bool can_descend(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE ||
           node->type == XML_DOCUMENT_FRAG_NODE;
}

// Empties the caller's text at the start of a lookup, so a message left by an earlier call is not
// read as this call's reason.
void clear_error(wk_string *errorText)
{
    if (errorText)
        wk_string_copy_text(errorText, "");
}

void set_error(wk_string *errorText, const char *format, ...) __attribute__((format(printf, 2, 3)));
void set_error(wk_string *errorText, const char *format, ...)
{
    if (!errorText)
        return;
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    // A message longer than kMessageSize - 1 bytes is cut short by vsnprintf, which still
    // terminates the buffer.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    wk_string_copy_text(errorText, message);
}

// The text of the first child when it is a text node.
const char *first_text(xmlNodePtr first)
{
    // Only the first child counts: in <a><!--c-->x</a> the first child is a comment, so the result
    // is null, and in <a>x<b/>y</a> only "x" is returned.
    if (!first || first->type != XML_TEXT_NODE || !first->content)
        return nullptr;
    return C(first->content);
}

// Reads a required child's text for the typed readers: null when the child
// or its text is missing (the error text then says which), also for "".
const char *required_text(xmlNodePtr parent, const char *name, wk_string *errorText)
{
    const char *text = wk_xml_get_node_content(parent, name, true, errorText);
    // Because missing and empty both become null here, callers cannot tell them apart, and each
    // caller picks one status for both.
    return (text && *text) ? text : nullptr;
}

// Installed as the structured error handler so libxml2 prints nothing itself; its error is still
// stored for xmlGetLastError.
void ignore_structured_error(void *, xmlErrorPtr) {}

// Why the last parse on this thread was refused by the guards below, with the
// column; empty when libxml2's own last-error record tells the reason.
thread_local std::string t_refusal;
// Both values are per thread, so a parse on one thread cannot overwrite the reason another thread
// is about to report; wk_xml_parse_text clears them before each parse.
thread_local int t_refusalColumn = 0;

// Stops the parse and marks the document as not well-formed, so that the
// parser returns nothing and the failure is reported like any other.
void refuse(void *ctx, const char *format, const xmlChar *what)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // Only the first refusal is kept: if a later callback refuses again, the message and column
    // still describe the earliest cause.
    if (t_refusal.empty()) {
        char message[kMessageSize];
        // The format carries exactly one %s for a name or identifier taken from the document; a
        // null value prints as "?".
        snprintf(message, sizeof message, format, what ? C(what) : "?");
        t_refusal = message;
        t_refusalColumn = xmlSAX2GetColumnNumber(ctxt);
    }
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
}

// The protocol never declares entities or refers to an outside document type
// definition. Refusing them outright keeps every expansion bomb and every
// external entity out, whatever the parser would make of them.
void refuse_entity_declaration(void *ctx, const xmlChar *name, int, const xmlChar *,
                               const xmlChar *, xmlChar *)
{
    refuse(ctx, "Entity declarations are not accepted (entity %s)", name);
}

void refuse_external_subset(void *ctx, const xmlChar *name, const xmlChar *externalId,
                            const xmlChar *systemId)
{
    // Installed as the internalSubset hook, which sees the DOCTYPE: one naming a system or public
    // id is refused, while a bare <!DOCTYPE m [...]> is passed to libxml2's default handler, so
    // the tree still gets its DTD node.
    if (externalId || systemId)
        refuse(ctx, "External document type definitions are not accepted (%s)",
               systemId ? systemId : externalId);
    else
        xmlSAX2InternalSubset(ctx, name, externalId, systemId);
}

} // namespace

void wk_xml_init(void)
{
    static std::once_flag once;
    // call_once makes concurrent first callers wait until xmlInitParser has finished, and it
    // registers xmlCleanupParser only once, so the cleanup runs a single time at exit.
    std::call_once(once, [] {
        xmlInitParser();
        atexit(xmlCleanupParser);
    });
}

// ---- Finding ------------------------------------------------------------------

xmlNodePtr wk_xml_find_node(xmlNodePtr node, const char *name)
{
    wk_xml_init();
    if (!node || !name)
        return nullptr;
    if (is_element_named(node, name))
        return node;
    // Iterative depth-first walk without recursion: step down to the first child, else to the next
    // sibling, else climb parents until one has a next sibling.
    xmlNodePtr cur = can_descend(node) ? node->children : nullptr;
    while (cur) {
        if (is_element_named(cur, name))
            return cur;
        if (can_descend(cur) && cur->children) {
            cur = cur->children;
            continue;
        }
        // The climb stops at node itself, so the walk never leaves the subtree; reaching node
        // means every descendant has been visited.
        while (cur && cur != node && !cur->next)
            cur = cur->parent;
        if (!cur || cur == node)
            break;
        cur = cur->next;
    }
    return nullptr;
}

xmlNodePtr wk_xml_find_child(xmlNodePtr node, const char *name)
{
    wk_xml_init();
    if (!node || !name)
        return nullptr;
    // A match on node itself wins before the children are looked at, so a call on an element named
    // "a" returns that element even when it has a child named "a".
    if (is_element_named(node, name))
        return node;
    if (!can_descend(node))
        return nullptr;
    for (xmlNodePtr cur = node->children; cur; cur = cur->next)
        if (is_element_named(cur, name))
            return cur;
    return nullptr;
}

xmlNodePtr wk_xml_next_sibling(xmlNodePtr node, const char *name)
{
    wk_xml_init();
    if (!node || !name)
        return nullptr;
    // The search starts after node, so node itself is never returned; text and other non-element
    // siblings are skipped.
    for (xmlNodePtr cur = node->next; cur; cur = cur->next)
        if (is_element_named(cur, name))
            return cur;
    return nullptr;
}

xmlAttrPtr wk_xml_find_attr(xmlNodePtr element, const char *name)
{
    wk_xml_init();
    // Only element nodes carry attributes, so any other node type gives null.
    if (!element || !name || element->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (name_matches(attr->name, name))
            return attr;
    return nullptr;
}

const char *wk_xml_node_text(xmlNodePtr element)
{
    wk_xml_init();
    if (!element || element->type != XML_ELEMENT_NODE)
        return nullptr;
    return first_text(element->children);
}

const char *wk_xml_attr_text(xmlAttrPtr attribute)
{
    wk_xml_init();
    if (!attribute)
        return nullptr;
    return first_text(attribute->children);
}

// ---- Reading child elements -----------------------------------------------------

const char *wk_xml_get_node_content(xmlNodePtr parent, const char *name, bool required,
                                    wk_string *errorText)
{
    wk_xml_init();
    clear_error(errorText);
    // An empty name is refused along with nulls; such a call is logged, and errorText stays empty.
    if (!parent || !name || !*name) {
        WK_LOG_ERROR_AT("wk_xml_get_node_content: bad parameter");
        return nullptr;
    }
    xmlNodePtr child = wk_xml_find_child(parent, name);
    if (!child) {
        if (required)
            set_error(errorText, "Failed finding %s node in %s", name, node_name(parent));
        return nullptr;
    }
    const char *text = wk_xml_node_text(child);
    // An element found without a text child reads as "" when optional, so <a/> is empty; a missing
    // optional child instead gives null with no error text, which callers must handle apart from
    // "".
    if (text)
        return text;
    if (!required)
        return "";
    set_error(errorText, "Failed finding content of %s node in %s", name, node_name(parent));
    return nullptr;
}

int wk_xml_get_node_int(xmlNodePtr parent, const char *name, int *result, bool required,
                        wk_string *errorText)
{
    wk_xml_init();
    if (!parent || !name || !*name || !result) {
        WK_LOG_ERROR_AT("wk_xml_get_node_int: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = wk_xml_get_node_content(parent, name, required, errorText);
    // An optional child that is missing or empty gives 0 with WK_OK; when the child is required,
    // the failure status is returned without a further message here.
    if (!text || !*text) {
        if (required)
            return WK_BAD_PARAMETER;
        *result = 0;
        return WK_OK;
    }
    // errno is reset because strtol sets it only on a range error, so a value left from earlier
    // would otherwise look like one.
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 0);
    // The value is a 32-bit integer, read as strtol reads it where long has
    // 32 bits: a number beyond that range is an overflow, and the two limits
    // play the part of LONG_MIN and LONG_MAX (accepted only when nothing
    // follows them).
    bool overflow = value > INT_MAX || value < INT_MIN;
    bool boundary = value == 0 || value == INT_MIN || value == INT_MAX || overflow;
    // Traced: "12abc" gives 12, which is no boundary and is accepted; "abc" gives 0 with end ==
    // text and is refused; "0" gives 0 with *end == '\0' and is accepted; "5000000000" overflows
    // int when long is 64-bit, and it gets LONG_MAX with errno ERANGE when long is 32-bit, so it
    // is refused either way.
    if (boundary && (overflow || errno != 0 || end == text || *end != '\0')) {
        set_error(errorText, "Failed parsing int (%s) from %s node in %s", text, name,
                  node_name(parent));
        return WK_BAD_PARAMETER;
    }
    *result = static_cast<int>(value);
    return WK_OK;
}

int wk_xml_get_node_bool(xmlNodePtr parent, const char *name, int *result, wk_string *errorText)
{
    wk_xml_init();
    if (!parent || !name || !*name || !result) {
        WK_LOG_ERROR_AT("wk_xml_get_node_bool: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = required_text(parent, name, errorText);
    // A missing, textless or empty child gives WK_NOT_FOUND here, unlike yesno, timestamp and
    // hour_minute, which give WK_BAD_PARAMETER.
    if (!text)
        return WK_NOT_FOUND;
    // The whole text must match: "TRUE" and "False" are accepted, but "1", "0" or " true" with a
    // leading space are refused.
    if (xmlStrcasecmp(X(text), X("true")) == 0) {
        *result = 1;
    } else if (xmlStrcasecmp(X(text), X("false")) == 0) {
        *result = 0;
    } else {
        set_error(errorText, "Failed parsing bool from %s node in %s", name, node_name(parent));
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

int wk_xml_get_node_yesno(xmlNodePtr parent, const char *name, int *result, wk_string *errorText)
{
    wk_xml_init();
    if (!parent || !name || !*name || !result) {
        WK_LOG_ERROR_AT("wk_xml_get_node_yesno: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = required_text(parent, name, errorText);
    if (!text)
        return WK_BAD_PARAMETER;
    if (xmlStrcasecmp(X(text), X("yes")) == 0) {
        *result = 1;
    } else if (xmlStrcasecmp(X(text), X("no")) == 0) {
        *result = 0;
    } else {
        set_error(errorText, "Failed parsing yes/no from %s node in %s", name, node_name(parent));
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

int wk_xml_get_node_timestamp(xmlNodePtr parent, const char *name, wk_time *result,
                              wk_string *errorText)
{
    wk_xml_init();
    if (!parent || !name || !*name || !result) {
        WK_LOG_ERROR_AT("wk_xml_get_timestamp: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = required_text(parent, name, errorText);
    if (!text)
        return WK_BAD_PARAMETER;
    int year, month, day, hour, minute, second, millisecond;
    // In scanf, %02d is a maximum width, not a fixed one, so single-digit fields also match; text
    // after the milliseconds is ignored, and range checks are left to wk_time_init_full.
    if (sscanf(text, "%d-%02d-%02dT%02d:%02d:%02d.%03d", &year, &month, &day, &hour, &minute,
               &second, &millisecond) != 7) {
        set_error(errorText, "Failed parsing timecode: %s<%s>=%s", node_name(parent), name, text);
        return WK_BAD_PARAMETER;
    }
    // A year of zero is refused even though it scans; unlike the other failures it is also logged
    // at ERROR.
    if (year == 0) {
        WK_LOG_ERROR_AT("wk_xml_get_node_timestamp: invalid time string (years = 0)");
        set_error(errorText, "Failed parsing timecode: %s<%s>=%s", node_name(parent), name, text);
        return WK_BAD_PARAMETER;
    }
    wk_time parsed;
    // The time is built in a local and copied to *result only after success, so a failed call
    // leaves the caller's value untouched.
    wk_time_clear(&parsed);
    int st = wk_time_init_full(&parsed, year, month, day, hour, minute, second, millisecond);
    if (st) {
        WK_TRACE();
        set_error(errorText, "Failed parsing timecode: %s<%s>=%s", node_name(parent), name, text);
        return st;
    }
    *result = parsed;
    return WK_OK;
}

int wk_xml_get_node_hour_minute(xmlNodePtr parent, const char *name, int *hour, int *minute,
                                wk_string *errorText)
{
    wk_xml_init();
    if (!parent || !name || !*name || !hour || !minute) {
        WK_LOG_ERROR_AT("wk_xml_get_timestamp: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = required_text(parent, name, errorText);
    if (!text)
        return WK_BAD_PARAMETER;
    int h, m;
    // Traced: "7:5" gives 7 and 5, and "25:99" is accepted as it stands, since no range is
    // checked.
    if (sscanf(text, "%02d:%02d", &h, &m) != 2) {
        set_error(errorText, "Failed parsing hour:minute : %s<%s>=%s", node_name(parent), name,
                  text);
        return WK_BAD_PARAMETER;
    }
    *hour = h;
    *minute = m;
    return WK_OK;
}

int wk_xml_get_node_date(xmlNodePtr parent, const char *name, int *year, int *month, int *day,
                         wk_string *errorText)
{
    wk_xml_init();
    if (!parent || !name || !*name || !year || !month || !day) {
        WK_LOG_ERROR_AT("wk_xml_get_node_date: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = required_text(parent, name, errorText);
    if (!text)
        return WK_NOT_FOUND;
    int y, m, d;
    // %04d reads at most four year digits; the outputs are written only after all three fields
    // have matched.
    if (sscanf(text, "%04d-%02d-%02d", &y, &m, &d) != 3) {
        set_error(errorText, "Failed parsing YYYY-MM-DD : %s<%s>=%s", node_name(parent), name,
                  text);
        return WK_BAD_PARAMETER;
    }
    *year = y;
    *month = m;
    *day = d;
    return WK_OK;
}

// ---- Reading attributes ---------------------------------------------------------

const char *wk_xml_find_attr_content(wk_string *errorText, xmlNodePtr element, const char *name)
{
    wk_xml_init();
    clear_error(errorText);
    if (!element || !name || !*name) {
        WK_LOG_ERROR_AT("wk_xml_find_attr_content: bad parameter");
        return nullptr;
    }
    xmlAttrPtr attr = wk_xml_find_attr(element, name);
    // A missing attribute and an attribute without text get different messages; in the second case
    // the null text is returned as it is.
    if (!attr) {
        set_error(errorText, "Failed finding attribute: %s<%s>", node_name(element), name);
        return nullptr;
    }
    const char *text = wk_xml_attr_text(attr);
    if (!text)
        set_error(errorText, "Failed getting content: %s<%s>", node_name(element), name);
    return text;
}

int wk_xml_find_attr_int(xmlNodePtr element, const char *name, int *result, wk_string *errorText)
{
    wk_xml_init();
    if (!element || !name || !*name || !result) {
        WK_LOG_ERROR_AT("wk_xml_find_attr_int: bad parameter");
        return WK_BAD_PARAMETER;
    }
    const char *text = wk_xml_find_attr_content(errorText, element, name);
    if (!text)
        return WK_BAD_PARAMETER;
    // Decimal, leading white space skipped, trailing characters ignored (as
    // sscanf "%d"), but a number beyond 32 bits is refused rather than wrapped.
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    // Traced: "42px" gives 42 (end stops at 'p'), " -7" gives -7, and "x" leaves end == text and
    // is refused.
    if (end == text || errno != 0 || value > INT_MAX || value < INT_MIN) {
        set_error(errorText, "Failed parsing int: %s<%s>='%s'", node_name(element), name, text);
        return WK_BAD_PARAMETER;
    }
    *result = static_cast<int>(value);
    return WK_OK;
}

// ---- Creating ---------------------------------------------------------------------

xmlNodePtr xmlNewChildChar(xmlNodePtr parent, xmlNsPtr ns, const char *name, const char *text)
{
    wk_xml_init();
    if (!parent || !name || !text) {
        WK_LOG_ERROR_AT("Bad parameter to xmlNewChildChar");
        return nullptr;
    }
    // A text child: the content is escaped when the document is written.
    xmlNodePtr node = xmlNewTextChild(parent, ns, X(name), X(text));
    if (!node)
        WK_LOG_ERROR_AT("Failed creating char xml child node '%s', parent='%s'", name,
                        node_name(parent));
    return node;
}

xmlNodePtr xmlNewChildInt(xmlNodePtr parent, xmlNsPtr ns, const char *name, int value)
{
    wk_xml_init();
    if (!parent || !name) {
        WK_LOG_ERROR_AT("Bad parameter to xmlNewChildInt");
        return nullptr;
    }
    // 32 bytes hold any int, since the widest, INT_MIN, is 11 characters plus the terminator; the
    // size test guards only against a failing snprintf.
    char text[32];
    int n = snprintf(text, sizeof text, "%d", value);
    if (n < 0 || n >= static_cast<int>(sizeof text)) {
        WK_LOG_ERROR_AT("Failed formating int xml child node '%s', parent='%s'", name,
                        node_name(parent));
        return nullptr;
    }
    xmlNodePtr node = xmlNewTextChild(parent, ns, X(name), X(text));
    if (!node)
        WK_LOG_ERROR_AT("Failed creating int xml child node '%s', parent='%s'", name,
                        node_name(parent));
    return node;
}

xmlNodePtr xmlNewChildBool(xmlNodePtr parent, xmlNsPtr ns, const char *name, bool value)
{
    wk_xml_init();
    if (!parent || !name) {
        WK_LOG_ERROR_AT("Bad parameter to xmlNewChildBool");
        return nullptr;
    }
    xmlNodePtr node = xmlNewTextChild(parent, ns, X(name), X(value ? "true" : "false"));
    if (!node)
        WK_LOG_ERROR_AT("Failed creating boolean xml child node '%s', parent='%s'", name,
                        node_name(parent));
    return node;
}

xmlNodePtr xmlNewChildTime(xmlNodePtr parent, const wk_time *time, const char *name)
{
    wk_xml_init();
    if (!parent || !time || !name) {
        WK_LOG_ERROR_AT("Bad parameter to xmlNewChildTime");
        return nullptr;
    }
    if (!wk_time_is_valid(time)) {
        WK_LOG_ERROR_AT("Invalid time");
        WK_TRACE();
        return nullptr;
    }
    char text[128];
    if (wk_time_to_iso(time, text, sizeof text, nullptr)) {
        WK_TRACE();
        return nullptr;
    }
    // Going through xmlNewChildChar gives the time text the same logging and escaping, and a null
    // ns creates the element without a namespace.
    return xmlNewChildChar(parent, nullptr, name, text);
}

xmlAttrPtr xmlNewAttrChar(xmlNodePtr element, const char *name, const char *value)
{
    wk_xml_init();
    // Attributes belong only to elements, so any other node type counts as a bad parameter.
    if (!element || element->type != XML_ELEMENT_NODE || !name || !value) {
        WK_LOG_ERROR_AT("Bad parameter to xmlNewAttrChar");
        return nullptr;
    }
    xmlAttrPtr attr = xmlNewProp(element, X(name), X(value));
    if (!attr)
        WK_LOG_ERROR_AT("Failed to adding attribute='%s', value='%s', node='%s'", name, value,
                        node_name(element));
    return attr;
}

// ---- Documents --------------------------------------------------------------------

char *wk_xml_doc_to_text(xmlDocPtr doc, int *lengthOut)
{
    wk_xml_init();
    if (lengthOut)
        *lengthOut = 0;
    if (!doc)
        return nullptr;
    xmlChar *mem = nullptr;
    int size = 0;
    // The final 1 asks libxml2 to indent the output; the buffer it allocates passes to the caller,
    // who frees it with xmlFree (WkXmlTextPtr does this).
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "UTF-8", 1);
    // On failure lengthOut keeps the 0 written above.
    if (!mem)
        return nullptr;
    if (lengthOut)
        *lengthOut = size;
    return reinterpret_cast<char *>(mem);
}

xmlDocPtr wk_xml_parse_text(const char *text, int length, bool report, bool dump)
{
    wk_xml_init();
    if (!text || length < 0) {
        WK_LOG_ERROR_AT("wk_xml_parse_text: bad parameter");
        return nullptr;
    }
    // A failure is reported from this parse's own record, never an older one.
    xmlResetLastError();
    // The refusal state belongs to this parse only; a reason left over from an earlier parse on
    // this thread would otherwise be reported again.
    t_refusal.clear();
    t_refusalColumn = 0;
    xmlDocPtr doc = nullptr;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt) {
        // The parser's own messages go nowhere: a failure is reported below
        // from the thread's last-error record, which the parser still fills.
        ctxt->sax->serror = ignore_structured_error;
        // Both hooks run while the document is read, so a refused document stops as soon as the
        // declaration or DOCTYPE is seen.
        ctxt->sax->entityDecl = refuse_entity_declaration;
        ctxt->sax->internalSubset = refuse_external_subset;
        // No network, no DTD loading, no entity substitution, no lifting of
        // the parser's size limits: received text never makes the parser
        // fetch or expand anything.
        doc = xmlCtxtReadMemory(ctxt, text, length, nullptr, nullptr, XML_PARSE_NONET);
        xmlFreeParserCtxt(ctxt);
    }
    // If a document still comes back after a refusal, it is freed, so the caller sees null
    // whenever anything was refused.
    if (doc && !t_refusal.empty()) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    // The report reads the thread-local refusal or libxml2's last error, and both still describe
    // this parse.
    if (!doc && report)
        wk_xml_report_parse_error(text, length, dump);
    return doc;
}

bool wk_xml_is_secret_name(const char *name)
{
    if (!name)
        return false;
    // Exact names first, ignoring case; then a substring test on a lowercased copy, so
    // "oldPassword" and "PASSWD2" also count as secret.
    for (const char *secret : {"sessionID", "username", "newUsername"})
        if (strcasecmp(name, secret) == 0)
            return true;
    std::string lower(name);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

std::string wk_xml_mask_secrets_text(const char *text, int length)
{
    std::string out;
    if (!text || length <= 0)
        return out;
    out.reserve(static_cast<size_t>(length));
    const char *end = text + length;
    const char *p = text;
    while (p < end) {
        const char *open = static_cast<const char *>(memchr(p, '<', static_cast<size_t>(end - p)));
        if (!open) {
            out.append(p, end);
            break;
        }
        // The tag ends at the next '>'; a '<' before it starts another tag.
        const char *close = open + 1;
        // A stray '<' inside a tag, as in "a<b<c>", makes the first one plain text: everything up
        // to the second '<' is copied, and scanning restarts there.
        while (close < end && *close != '>' && *close != '<')
            ++close;
        // A tag left open at the end of the text is copied as it is.
        if (close == end) {
            out.append(p, end);
            break;
        }
        if (*close == '<') {
            out.append(p, close);
            p = close;
            continue;
        }
        out.append(p, close + 1);
        // A start tag (not an end tag, declaration or empty element) whose
        // name is secret: its text up to the next tag is not shown.
        const char *name = open + 1;
        const char *nameEnd = name;
        while (nameEnd < close && !std::isspace(static_cast<unsigned char>(*nameEnd)) && *nameEnd != '/' &&
               *nameEnd != '>')
            ++nameEnd;
        p = close + 1;
        // Names starting with '/', '?' or '!' and tags ending in "/>" are skipped, since none of
        // them opens contents to mask.
        if (name < nameEnd && *name != '/' && *name != '?' && *name != '!' && close[-1] != '/') {
            std::string tag(name, nameEnd);
            // Any namespace prefix is dropped before the test, so "ns:password" counts as
            // "password".
            const size_t colon = tag.find(':');
            if (wk_xml_is_secret_name(colon == std::string::npos ? tag.c_str() : tag.c_str() + colon + 1)) {
                // Traced: "<password>abc</password>" copies "<password>", finds the '<' of the end
                // tag, adds "***" and resumes there, giving "<password>***</password>";
                // "<password></password>" has next == p, so nothing is added; with no later '<'
                // the rest of the text is dropped.
                const char *next = static_cast<const char *>(memchr(p, '<', static_cast<size_t>(end - p)));
                if (next != p)
                    out += "***";
                p = next ? next : end;
            }
        }
    }
    return out;
}

void wk_xml_report_parse_error(const char *text, int length, bool dump)
{
    wk_xml_init();
    xmlErrorPtr error = xmlGetLastError();
    // A refusal recorded by the SAX hooks is reported in place of libxml2's own record.
    if (!t_refusal.empty()) {
        wk_log_message(WK_LOG_ERROR, "XML parser error: %s", t_refusal.c_str());
        if (t_refusalColumn > 0)
            wk_log_message(WK_LOG_INFO, "    Error occurred at column %d", t_refusalColumn);
    } else {
        // libxml2 ends its messages with a line break; the log adds its own.
        std::string message = (error && error->message) ? error->message : "??";
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        wk_log_message(WK_LOG_ERROR, "XML parser error: %s", message.c_str());
        // libxml2 keeps the column in int2; zero means it is unknown and nothing is logged.
        if (error && error->int2 > 0)
            wk_log_message(WK_LOG_INFO, "    Error occurred at column %d", error->int2);
    }
    if (text && length > 0) {
        // The message may carry a session id or credentials: their contents
        // are masked, and the hex dump, which cannot be masked, is left out
        // when anything was.
        const std::string shown = wk_xml_mask_secrets_text(text, length);
        wk_log_message(WK_LOG_INFO, "XML message:\n%s", shown.c_str());
        // The masked copy equals the raw bytes only when no mask changed anything, and that is the
        // only case in which the hex dump runs.
        if (dump && shown.size() == static_cast<size_t>(length) && shown.compare(0, shown.size(), text, length) == 0)
            wk_log_dump(text, length);
    }
}
