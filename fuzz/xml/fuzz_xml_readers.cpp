// Every typed reader and the failure report on every element of an arbitrary
// document, the document wrapper's parse, and the document written back out.
#include "CWkXmlDoc.h"
#include "CXmlParsedFailure.h"
#include "fuzz_quiet_log.h"
#include "wk_xml.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void read_child(xmlNodePtr parent, const char *name)
{
    CWKString error;
    const char *text = wk_xml_get_node_content(parent, name, true, error);
    if (text)
        (void)strlen(text);
    int i = 0, h = 0, m = 0, y = 0, mo = 0, d = 0;
    wk_xml_get_node_int(parent, name, &i, true, error);
    wk_xml_get_node_int(parent, name, &i, false, error);
    wk_xml_get_node_bool(parent, name, &i, error);
    wk_xml_get_node_yesno(parent, name, &i, error);
    // A timestamp read is a set time whose fields build it again. (Years
    // before 1991 are read as written: the validity test's year floor is for
    // the callers that need it.)
    wk_time t{};
    if (wk_xml_get_node_timestamp(parent, name, &t, error) == 0) {
        wk_time again{};
        if (t.ticks == 0 ||
            wk_time_init_full(&again, t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond) != 0 ||
            again.ticks != t.ticks)
            abort();
    }
    wk_xml_get_node_hour_minute(parent, name, &h, &m, error);
    wk_xml_get_node_date(parent, name, &y, &mo, &d, error);
    (void)strlen(error.c_str());
}

// The failure report of an answer item: read, or refused with its exception.
void read_failure(xmlNodePtr item)
{
    CWKString error;
    try {
        CXmlParsedFailure failure(item, error);
        if (failure.failed && !failure.failedPresent)
            abort();
    } catch (const CWK_StatusMsg &e) {
        if (e.GetStatus() == 0)
            abort();
    }
}

// The wrapper either finds a root element or throws status 1.
void parse_with_wrapper(const char *text, int length)
{
    try {
        CWkXmlDoc doc(text, length);
        if (!doc.GetRoot() || doc.GetRoot()->type != XML_ELEMENT_NODE)
            abort();
    } catch (const CWK_StatusMsg &e) {
        if (e.GetStatus() != 1)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wk_fuzz_quiet_log();
    if (size > INT_MAX)
        return 0;
    parse_with_wrapper(reinterpret_cast<const char *>(data), static_cast<int>(size));
    WkXmlDocPtr doc(
        wk_xml_parse_text(reinterpret_cast<const char *>(data), static_cast<int>(size), true, false));
    if (!doc)
        return 0;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    // Walk the elements in document order (bounded) and read each child by
    // its own name and by a few fixed ones.
    int budget = 256;
    for (xmlNodePtr n = root; n && budget > 0; --budget) {
        if (n->type == XML_ELEMENT_NODE) {
            for (xmlNodePtr c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && c->name)
                    read_child(n, reinterpret_cast<const char *>(c->name));
            read_child(n, "value");
            read_failure(n);
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                CWKString error;
                int v = 0;
                wk_xml_find_attr_int(n, reinterpret_cast<const char *>(a->name), &v, error);
            }
        }
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        while (n && n != root && !n->next)
            n = n->parent;
        if (!n || n == root)
            break;
        n = n->next;
    }
    int length = 0;
    WkXmlTextPtr text(wk_xml_doc_to_text(doc.get(), &length));
    if (text && static_cast<size_t>(length) != strlen(text.get()))
        abort();
    return 0;
}
