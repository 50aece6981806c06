/*
 * Builds answer documents in one of two ways: as a libxml2 tree that text serialises at once, or
 * as text emitted piece by piece through a callback. It also reads request documents, with helpers
 * that fetch child elements and check their values. Every text written into an answer goes through
 * ams_xml_safe_text first. A libxml2 allocation failure becomes AmsError WK_OUT_OF_MEMORY. A read
 * failure becomes WK_BAD_PARAMETER naming the element, except a version mismatch, which becomes
 * WK_CLIENT_TOO_OLD.
 */
#include "AmsXml.h"

#include "AmsError.h"
#include "wk_protocol.h"
#include "wk_status.h"

#include <libxml/parser.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <strings.h>

namespace {

// Casts a C string to libxml2's unsigned character type without copying it.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

[[noreturn]] void outOfMemory() { throw AmsError(WK_OUT_OF_MEMORY, "libxml2 allocation failed"); }

std::string nodeName(xmlNodePtr node)
{
    // Returns "" for a null node or a node without a name, so that error messages can always be
    // built.
    return node && node->name ? reinterpret_cast<const char *>(node->name) : "";
}

} // namespace

AmsXmlWriter::AmsXmlWriter(const char *rootName)
{
    m_doc.reset(xmlNewDoc(X("1.0")));
    if (!m_doc)
        outOfMemory();
    m_root = xmlNewDocNode(m_doc.get(), nullptr, X(rootName), nullptr);
    if (!m_root)
        outOfMemory();
    xmlDocSetRootElement(m_doc.get(), m_root);
    // A null prefix makes this the default namespace, so the root is written with a plain xmlns
    // attribute.
    xmlNsPtr ns = xmlNewNs(m_root, X(WK_PROTOCOL_NAMESPACE), nullptr);
    if (!ns)
        outOfMemory();
    xmlSetNs(m_root, ns);
    if (!xmlNewProp(m_root, X("version"), X(WK_PROTOCOL_VERSION)))
        outOfMemory();
}

xmlNodePtr AmsXmlWriter::add(xmlNodePtr parent, const char *name)
{
    // The child takes its parent's namespace, so every element added below the root is in the
    // protocol namespace.
    xmlNodePtr node = xmlNewChild(parent, parent->ns, X(name), nullptr);
    if (!node)
        outOfMemory();
    return node;
}

namespace {

// Length of the well-formed UTF-8 sequence of an XML character at text[i],
// or 0.
size_t xmlCharLength(std::string_view text, size_t i)
{
    const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    // In ASCII, only tab, LF, CR and bytes from 0x20 up are XML characters; every other control
    // byte gives 0.
    if (lead < 0x80)
        return lead >= 0x20 || lead == 0x09 || lead == 0x0A || lead == 0x0D ? 1 : 0;
    // Leads 0x80 to 0xC1 are continuation bytes or start overlong two-byte forms, so they get
    // length 0; leads above 0xF4 are rejected just below.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size())
        return 0;
    // 0x7F >> length keeps the lead's payload bits. For example, "é" is C3 A9: the length is 2,
    // the mask 0x1F gives 0x03, and the loop then gives (0x03 << 6) | 0x29 = 0xE9.
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Indexed by length, this catches overlong forms. For example, E0 80 80 decodes to 0, which is
    // below 0x800, so it is rejected.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
        return 0; // overlong, out of range, a surrogate, or not an XML character
    return length;
}

} // namespace

std::string ams_xml_safe_text(std::string_view text)
{
    std::string result;
    // Each bad byte is replaced by its own U+FFFD, and the scan resumes at the next byte. For
    // example, "a\x01b" becomes "a", U+FFFD, "b".
    size_t copied = 0; // text[0, copied) is in result, or nothing needed replacing yet
    for (size_t i = 0; i < text.size();) {
        size_t length = xmlCharLength(text, i);
        if (length > 0) {
            i += length;
            continue;
        }
        // Appends the valid run before the bad byte in one piece.
        result.append(text.substr(copied, i - copied));
        result += "\xEF\xBF\xBD";
        copied = ++i;
    }
    // When nothing was replaced, the result was never built, so the input is returned as a copy.
    if (copied == 0)
        return std::string(text);
    result.append(text.substr(copied));
    return result;
}

// The result can be up to maxBytes plus 3 bytes long, because of the "..." marker.
std::string ams_clip_text(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    size_t end = maxBytes;
    // text[end] is in range because the size exceeds maxBytes. The loop backs up past continuation
    // bytes so the cut falls at a character start. For example, with maxBytes 5 and "é" at bytes 4
    // and 5, the result is "abcd...".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    return std::string(text.substr(0, end)) + "...";
}

xmlNodePtr AmsXmlWriter::add(xmlNodePtr parent, const char *name, std::string_view raw)
{
    xmlNodePtr node = add(parent, name);
    // Empty text adds no text node, only the element.
    if (!raw.empty()) {
        const std::string text = ams_xml_safe_text(raw);
        xmlNodePtr content =
            xmlNewTextLen(reinterpret_cast<const xmlChar *>(text.data()), static_cast<int>(text.size()));
        if (!content)
            outOfMemory();
        xmlAddChild(node, content);
    }
    return node;
}

xmlNodePtr AmsXmlWriter::addInt(xmlNodePtr parent, const char *name, long long value)
{
    return add(parent, name, std::to_string(value));
}

xmlNodePtr AmsXmlWriter::addBool(xmlNodePtr parent, const char *name, bool value)
{
    return add(parent, name, value ? "true" : "false");
}

xmlNodePtr AmsXmlWriter::addYesNo(xmlNodePtr parent, const char *name, bool value)
{
    return add(parent, name, value ? "yes" : "no");
}

AmsXmlTextWriter::AmsXmlTextWriter(const char *rootName, Emit emit) : m_emit(std::move(emit))
{
    // The root's start tag is written without ">", so that an empty document can close it with
    // "/>". The root becomes entry 0 of m_open, still in the start state.
    m_scratch = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + rootName + " xmlns=\"" +
                WK_PROTOCOL_NAMESPACE + "\" version=\"" + WK_PROTOCOL_VERSION + "\"";
    m_emit(m_scratch);
    m_open.push_back({rootName, true});
}

void AmsXmlTextWriter::indent(size_t depth)
{
    // Overwrites m_scratch with a newline followed by two spaces per level.
    m_scratch.assign("\n");
    m_scratch.append(2 * depth, ' ');
}

// Pops every open element deeper than parent. An element still in its start state closes as "/>";
// any other element gets an end tag on its own line at its depth. For example, with root, a and b
// open, closeTo(0) closes b and then a, leaving only the root.
void AmsXmlTextWriter::closeTo(Node parent)
{
    while (static_cast<Node>(m_open.size()) > parent + 1) {
        const Open &open = m_open.back();
        if (open.startOpen) {
            m_emit("/>");
        } else {
            indent(m_open.size() - 1);
            m_scratch += "</" + open.name + ">";
            m_emit(m_scratch);
        }
        m_open.pop_back();
    }
}

AmsXmlTextWriter::Node AmsXmlTextWriter::add(Node parent, const char *name)
{
    // A Node is a depth, so the parent must still be on the open stack. This rejects children
    // added to closed elements.
    if (parent < 0 || parent >= static_cast<Node>(m_open.size()))
        throw std::logic_error("AmsXmlTextWriter: element added out of document order");
    closeTo(parent);
    // The parent's start tag gets its ">" only when its first child arrives.
    if (m_open.back().startOpen) {
        m_emit(">");
        m_open.back().startOpen = false;
    }
    indent(m_open.size());
    m_scratch += "<";
    m_scratch += name;
    m_emit(m_scratch);
    m_open.push_back({name, true});
    return static_cast<Node>(m_open.size()) - 1;
}

AmsXmlTextWriter::Node AmsXmlTextWriter::add(Node parent, const char *name, std::string_view raw)
{
    // An element with text is finished on the same line and popped at once. Its returned depth
    // then equals m_open.size(), so using it as a parent throws.
    Node node = add(parent, name);
    if (raw.empty())
        return node;
    // Escaped as libxml2 writes text content.
    const std::string text = ams_xml_safe_text(raw);
    m_scratch.assign(">");
    for (char c : text) {
        switch (c) {
        case '&': m_scratch += "&amp;"; break;
        case '<': m_scratch += "&lt;"; break;
        case '>': m_scratch += "&gt;"; break;
        case '\r': m_scratch += "&#13;"; break;
        default: m_scratch += c;
        }
    }
    m_scratch += "</";
    m_scratch += name;
    m_scratch += ">";
    m_emit(m_scratch);
    m_open.pop_back();
    return node;
}

AmsXmlTextWriter::Node AmsXmlTextWriter::addInt(Node parent, const char *name, long long value)
{
    return add(parent, name, std::to_string(value));
}

AmsXmlTextWriter::Node AmsXmlTextWriter::addBool(Node parent, const char *name, bool value)
{
    return add(parent, name, value ? "true" : "false");
}

AmsXmlTextWriter::Node AmsXmlTextWriter::addYesNo(Node parent, const char *name, bool value)
{
    return add(parent, name, value ? "yes" : "no");
}

void AmsXmlTextWriter::finish()
{
    // -1 makes closeTo pop every element, the root included.
    closeTo(-1);
    m_emit("\n");
}

std::string AmsXmlWriter::text() const
{
    xmlChar *buffer = nullptr;
    int length = 0;
    // The last argument 1 asks libxml2 for indented output. The buffer is copied and then freed
    // with xmlFree.
    xmlDocDumpFormatMemoryEnc(m_doc.get(), &buffer, &length, "UTF-8", 1);
    if (!buffer)
        outOfMemory();
    std::string result(reinterpret_cast<const char *>(buffer), static_cast<size_t>(length));
    xmlFree(buffer);
    return result;
}

AmsXmlRequest::AmsXmlRequest(std::string_view body, std::initializer_list<const char *> roots)
{
    // Builds the list of accepted roots for messages. For example, roots {"a", "b"} give "<a> or
    // <b>".
    std::string expected;
    for (const char *name : roots)
        expected += std::string(expected.empty() ? "<" : " or <") + name + ">";
    if (body.empty())
        throw AmsError(WK_BAD_PARAMETER, "empty request body where " + expected + " was expected");
    // No network, no DTD loading, no entity substitution; libxml2 refuses
    // entity expansions that grow out of proportion by itself.
    m_doc.reset(xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!m_doc) {
        const xmlError *error = xmlGetLastError();
        std::string reason = error && error->message ? error->message : "not well-formed";
        // Trims the trailing newline and spaces from the libxml2 message so it fits inside the
        // sentence.
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        throw AmsError(WK_BAD_PARAMETER, "malformed XML: " + reason);
    }
    m_root = xmlDocGetRootElement(m_doc.get());
    bool known = false;
    for (const char *name : roots)
        known = known || (m_root && nodeName(m_root) == name);
    if (!known)
        throw AmsError(WK_BAD_PARAMETER,
                       "root element <" + nodeName(m_root) + "> where " + expected + " was expected");
    // m_root is non-null here, because known could only become true with a root.
    if (!m_root->ns || !m_root->ns->href ||
        std::string_view(reinterpret_cast<const char *>(m_root->ns->href)) != WK_PROTOCOL_NAMESPACE)
        throw AmsError(WK_BAD_PARAMETER, "<" + nodeName(m_root) + "> is not in the namespace " +
                                             WK_PROTOCOL_NAMESPACE);
    xmlChar *version = xmlGetProp(m_root, X("version"));
    std::string versionText = version ? reinterpret_cast<const char *>(version) : "";
    xmlFree(version);
    // A missing version attribute gives "" and so also counts as another version.
    if (versionText != WK_PROTOCOL_VERSION)
        throw AmsError(WK_CLIENT_TOO_OLD, "format version \"" + versionText + "\" where \"" +
                                              WK_PROTOCOL_VERSION + "\" is served");
}

std::string AmsXmlRequest::rootName() const { return nodeName(m_root); }

xmlNodePtr ams_xml_child(xmlNodePtr parent, const char *name)
{
    if (!parent)
        return nullptr;
    // Only direct children that are elements are considered; text and comment nodes are skipped.
    for (xmlNodePtr child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && nodeName(child) == name)
            return child;
    return nullptr;
}

std::vector<xmlNodePtr> ams_xml_children(xmlNodePtr parent, const char *name)
{
    std::vector<xmlNodePtr> result;
    if (!parent)
        return result;
    for (xmlNodePtr child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && nodeName(child) == name)
            result.push_back(child);
    return result;
}

std::string ams_xml_text(xmlNodePtr element)
{
    // xmlNodeGetContent joins the text of all descendants, not only direct text children.
    xmlChar *content = xmlNodeGetContent(element);
    std::string result = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return result;
}

std::optional<std::string> ams_xml_child_text(xmlNodePtr parent, const char *name)
{
    xmlNodePtr child = ams_xml_child(parent, name);
    if (!child)
        return std::nullopt;
    return ams_xml_text(child);
}

std::string ams_xml_required_text(xmlNodePtr parent, const char *name)
{
    auto text = ams_xml_child_text(parent, name);
    if (!text)
        throw AmsError(WK_BAD_PARAMETER,
                       std::string("missing <") + name + "> in <" + nodeName(parent) + ">");
    return *text;
}

bool ams_parse_int(std::string_view text, long long *value)
{
    if (text.empty())
        return false;
    const char *first = text.data();
    const char *last = first + text.size();
    // std::from_chars does not accept a leading '+', so it is skipped here. first != last then
    // rejects a lone "+", and end == last rejects trailing characters. An overflow gives
    // result_out_of_range and so false.
    if (*first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, last, *value);
    return ec == std::errc() && end == last && first != last;
}

static int checkedInt(xmlNodePtr parent, const char *name, const std::string &text, long long min,
                      long long max)
{
    long long value = 0;
    if (!ams_parse_int(text, &value) || value < min || value > max)
        throw AmsError(WK_BAD_PARAMETER, std::string("bad value \"") + text + "\" of <" + name +
                                             "> in <" + nodeName(parent) + "> (" +
                                             std::to_string(min) + " to " + std::to_string(max) +
                                             " expected)");
    return static_cast<int>(value);
}

int ams_xml_required_int(xmlNodePtr parent, const char *name, long long min, long long max)
{
    return checkedInt(parent, name, ams_xml_required_text(parent, name), min, max);
}

int ams_xml_optional_int(xmlNodePtr parent, const char *name, int fallback, long long min,
                         long long max)
{
    auto text = ams_xml_child_text(parent, name);
    // An empty element counts as missing. The fallback is returned without a range check.
    if (!text || text->empty())
        return fallback;
    return checkedInt(parent, name, *text, min, max);
}

static bool twoWords(xmlNodePtr parent, const char *name, const char *yes, const char *no)
{
    std::string text = ams_xml_required_text(parent, name);
    // The comparison ignores case but does not trim, so " true" is rejected.
    if (strcasecmp(text.c_str(), yes) == 0)
        return true;
    if (strcasecmp(text.c_str(), no) == 0)
        return false;
    throw AmsError(WK_BAD_PARAMETER, std::string("bad value \"") + text + "\" of <" + name +
                                         "> in <" + nodeName(parent) + "> (\"" + yes + "\" or \"" +
                                         no + "\" expected)");
}

bool ams_xml_required_bool(xmlNodePtr parent, const char *name)
{
    return twoWords(parent, name, "true", "false");
}

bool ams_xml_required_yesno(xmlNodePtr parent, const char *name)
{
    return twoWords(parent, name, "yes", "no");
}
