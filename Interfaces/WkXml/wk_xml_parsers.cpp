/*
 * Reads two kinds of AMS answer into the console's structures. The database properties answer
 * writes each field present into the system configuration in a fixed order, stopping at the first
 * failure; the time zone element is filled into a local copy and stored only as a whole. Numbers
 * pass through to_int and names through copy_cut, so the server's text cannot cause an integer
 * overflow or a cut inside a character.
 */
#include "wk_xml_parsers.h"

#include "wk_log.h"
#include "wk_status.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// atoi without its undefined overflow: decimal, leading white space skipped,
// trailing characters ignored, no number 0, values clamped to 32 bits.
int to_int(const char *text)
{
    errno = 0;
    // With a 64-bit long, "99999999999" parses past INT_MAX and returns INT_MAX; text without
    // digits gives 0.
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Copies at most maxBytes bytes of a UTF-8 text, never ending inside a
// multi-byte character, and terminates.
void copy_cut(char *dest, const char *text, size_t maxBytes)
{
    // Reads at most maxBytes + 1 bytes, enough to tell whether the text is longer than the limit.
    size_t n = strnlen(text, maxBytes + 1);
    if (n > maxBytes) {
        n = maxBytes;
        // Steps back over continuation bytes (10xxxxxx) so the cut falls at a character's start:
        // with maxBytes 4 and "abcé" (a b c C3 A9), n goes from 4 to 3 and "abc" is copied. dest
        // must hold maxBytes + 1 bytes.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(dest, text, n);
    dest[n] = '\0';
}

// The steps of the database properties answer; the first failing one names
// the error message.
const char *read_database_properties(xmlNodePtr props, wk_sys_config *config, wk_string *errorText,
                                     int *changed, int *hostOrPortChanged)
{
    // The flags are set before the setter runs, so a field whose setting fails still counts as
    // changed; the first failure skips every later field.
    if (const char *text = wk_xml_get_node_content(props, "hostname", false, errorText)) {
        *changed = 1;
        *hostOrPortChanged = 1;
        if (wk_sys_config_set_host(config, text))
            return "Error setting new host name";
    }
    if (const char *text = wk_xml_get_node_content(props, "port", false, errorText)) {
        *changed = 1;
        *hostOrPortChanged = 1;
        int port = to_int(text);
        // Non-numeric text converts to 0 and is refused here, like a negative port.
        if (port < 1)
            return "Invalid port";
        if (wk_sys_config_set_port(config, port))
            return "Error setting new port number";
    }
    if (const char *text = wk_xml_get_node_content(props, "minFreeDiskSpace", false, errorText)) {
        *changed = 1;
        if (wk_sys_config_set_min_free_disk_space(config, to_int(text)))
            return "Error setting new minFreeDiskSpace";
    }
    if (const char *text = wk_xml_get_node_content(props, "keepRecordsDays", false, errorText)) {
        *changed = 1;
        if (wk_sys_config_set_keep_records_days(config, to_int(text)))
            return "Error setting new keepRecordsDays";
    }
    if (const char *text = wk_xml_get_node_content(props, "dbMaintenanceTime", false, errorText)) {
        *changed = 1;
        if (wk_sys_config_set_maintenance_time(config, to_int(text)))
            return "Error setting new dbMaintenanceTime";
    }
    return nullptr;
}

} // namespace

int wk_xml_parse_database_properties(const char *text, int length, wk_sys_config *config,
                                     const char **errorMessage, int *changed,
                                     int *hostOrPortChanged)
{
    if (!text || !config) {
        WK_LOG_ERROR_AT("wk_xml_parse_database_properties: NULL parameter");
        return WK_BAD_PARAMETER;
    }
    int changedLocal = 0;
    int hostOrPortLocal = 0;
    CWKString readerError;
    const char *fault = nullptr;
    WkXmlDocPtr doc(wk_xml_parse_text(text, length, true, false));
    if (!doc) {
        fault = "Bad XML Post Data";
    } else {
        xmlNodePtr props = wk_xml_find_node(xmlDocGetRootElement(doc.get()), "databaseProperties");
        if (!props)
            fault = " Missing databaseProperties tag";
        else
            fault = read_database_properties(props, config, readerError, &changedLocal,
                                             &hostOrPortLocal);
    }
    // The outputs are written on failure too, reporting what was changed before the failing step.
    if (changed)
        *changed = changedLocal;
    if (hostOrPortChanged)
        *hostOrPortChanged = hostOrPortLocal;
    if (errorMessage)
        *errorMessage = fault;
    if (fault) {
        // The reader's explanation is only logged; callers receive the fixed text alone.
        wk_log_message(WK_LOG_ERROR, "Failed to parse databaseProperties: %s %s", fault,
                       readerError.c_str());
        return WK_BAD_PARAMETER;
    }
    return WK_OK;
}

int wk_xml_parse_time_zone(xmlNodePtr element, wk_string *errorText, wk_time_zone *timeZone)
{
    if (!timeZone) {
        WK_LOG_ERROR_AT("wk_xml_parse_time_zone: bad parameter");
        return WK_BAD_PARAMETER;
    }
    // A null element is reported the same way as a missing timeZone.
    xmlNodePtr zone = element ? wk_xml_find_child(element, "timeZone") : nullptr;
    if (!zone) {
        if (errorText)
            wk_string_copy_text(errorText, "Unable to find timeZone");
        return WK_BAD_PARAMETER;
    }
    // Filled aside and stored only when every field has been read.
    wk_time_zone parsed{};
    const char *name = wk_xml_get_node_content(zone, "name", true, errorText);
    // The reader has already put its explanation into errorText.
    if (!name)
        return WK_BAD_PARAMETER;
    copy_cut(parsed.name, name, sizeof parsed.name - 1);
    // The abbreviation gets the same bytes as the name, terminator included.
    memcpy(parsed.abbreviation, parsed.name, sizeof parsed.name);
    int st = wk_xml_get_node_int(zone, "gmtOffset", &parsed.bias, true, errorText);
    if (st) {
        WK_TRACE();
        return st;
    }
    const char *dst = wk_xml_get_node_content(zone, "inDST", true, errorText);
    if (!dst)
        return WK_BAD_PARAMETER;
    // Compared without regard to case, so "YES" and "No" are accepted.
    if (xmlStrcasecmp(reinterpret_cast<const xmlChar *>(dst), reinterpret_cast<const xmlChar *>("yes")) == 0)
        parsed.inDST = 1;
    else if (xmlStrcasecmp(reinterpret_cast<const xmlChar *>(dst), reinterpret_cast<const xmlChar *>("no")) == 0)
        parsed.inDST = 0;
    else
        parsed.inDST = -1;
    *timeZone = parsed;
    // *timeZone is written only on this path, so every failure above leaves the caller's value
    // untouched.
    return WK_OK;
}
