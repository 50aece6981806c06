// The time zone element, read from every element of an arbitrary document.
#include "fuzz_quiet_log.h"
#include "wk_xml_parsers.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(xmlNodePtr element)
{
    wk_time_zone zone;
    memset(&zone, 0x5a, sizeof zone);
    CWKString error;
    if (wk_xml_parse_time_zone(element, error, &zone) == 0) {
        // Both texts terminated inside their arrays, equal, DST one of three.
        if (!memchr(zone.name, 0, sizeof zone.name) || strcmp(zone.name, zone.abbreviation) != 0)
            abort();
        if (zone.inDST < -1 || zone.inDST > 1)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wk_fuzz_quiet_log();
    if (size > INT_MAX)
        return 0;
    WkXmlDocPtr doc(
        wk_xml_parse_text(reinterpret_cast<const char *>(data), static_cast<int>(size), true, false));
    if (!doc)
        return 0;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    check(root);
    int visited = 0;
    for (xmlNodePtr n = wk_xml_find_node(root, "timeZone"); n && visited < 64; ++visited) {
        check(n);
        check(n->parent);
        n = wk_xml_next_sibling(n, "timeZone");
    }
    return 0;
}
