/*
 * Turns an answer body into text fit for the log. The body is parsed as XML, and the content of
 * every element or attribute whose name wk_xml_is_secret_name accepts is replaced by "***". The
 * document is then written back as UTF-8. A body that does not parse is shown only by its length.
 */
#include "wk_http_log_mask.h"

#include "wk_xml.h"

#include <libxml/tree.h>
#include <strings.h>

#include <cstring>

namespace {

constexpr const char *kMask = "***";

const char *name_of(const xmlChar *name)
{
    return name ? reinterpret_cast<const char *>(name) : "";
}

// Replaces the contents of every secret element and attribute below (and
// beside) node. A secret element loses all its children, nested ones too.
void mask_siblings(xmlNodePtr node)
{
    // Walks node and every following sibling, and descends only into elements that are not secret.
    // Attributes are masked on every element, secret or not.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
            if (wk_http_is_secret_name(name_of(attr->name)))
                xmlNodeSetContent(reinterpret_cast<xmlNodePtr>(attr), reinterpret_cast<const xmlChar *>(kMask));
        if (wk_http_is_secret_name(name_of(node->name)))
            xmlNodeSetContent(node, reinterpret_cast<const xmlChar *>(kMask));
        else
            mask_siblings(node->children);
    }
}

std::string length_only(int length)
{
    return "(" + std::to_string(length) + " bytes, not XML: not shown)";
}

} // namespace

bool wk_http_is_secret_name(const char *name) { return wk_xml_is_secret_name(name); }

std::string wk_http_loggable_body(const char *body, int length)
{
    // A null or empty body gives an empty string, not the length notice.
    if (!body || length <= 0)
        return {};
    WkXmlDocPtr doc(wk_xml_parse_text(body, length, false, false));
    if (!doc)
        return length_only(length);
    mask_siblings(doc->children);
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &text, &size, "UTF-8");
    // A failed dump leaves text null and falls back to the length-only notice.
    if (!text)
        return length_only(length);
    std::string masked(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    return masked;
}
