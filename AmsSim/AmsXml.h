// Building answer documents and reading request documents with libxml2.
//
// Every answer is UTF-8 with the XML declaration and a root element carrying
// the protocol's namespace and version. Requests are read strictly: element
// names must match exactly (clients write the exact spelling), the root must
// carry the namespace and the version, and a value that cannot be read is an
// AmsError with status 1 naming the element.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every text written into an answer goes through this: the text as valid
// UTF-8 of characters that XML 1.0 allows, anything else (a broken byte
// sequence, a control character) replaced by U+FFFD, so that an answer that
// quotes a client's bytes is still a well-formed document.
std::string ams_xml_safe_text(std::string_view text);
// At most maxBytes of the text, cut before a character and marked with "...",
// for answers that quote what a client sent.
std::string ams_clip_text(std::string_view text, size_t maxBytes);

class AmsXmlWriter {
public:
    using Node = xmlNodePtr;
    explicit AmsXmlWriter(const char *rootName);
    AmsXmlWriter(const AmsXmlWriter &) = delete;
    AmsXmlWriter &operator=(const AmsXmlWriter &) = delete;

    xmlNodePtr root() const { return m_root; }
    xmlNodePtr add(xmlNodePtr parent, const char *name);
    xmlNodePtr add(xmlNodePtr parent, const char *name, std::string_view text);
    xmlNodePtr add(xmlNodePtr parent, const char *name, const char *text)
    {
        return add(parent, name, std::string_view(text));
    }
    xmlNodePtr add(xmlNodePtr parent, const char *name, const std::string &text)
    {
        return add(parent, name, std::string_view(text));
    }
    xmlNodePtr addInt(xmlNodePtr parent, const char *name, long long value);
    xmlNodePtr addBool(xmlNodePtr parent, const char *name, bool value); // "true"/"false"
    xmlNodePtr addYesNo(xmlNodePtr parent, const char *name, bool value); // "yes"/"no"

    // The serialised document, indented, with the declaration.
    std::string text() const;

private:
    struct DocFree {
        void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
    };
    std::unique_ptr<xmlDoc, DocFree> m_doc;
    xmlNodePtr m_root = nullptr;
};

// Writes an answer document as text while it is produced, for answers that
// grow with the site: nothing of it is kept but the names of the elements
// still open. The same calls as AmsXmlWriter, made in document order (a
// child is added to the element last opened or to one of its ancestors),
// give the same document in the same layout (declaration, root with the
// namespace and version, two spaces of indentation per level).
class AmsXmlTextWriter {
public:
    using Node = int; // the element's depth, the root's 0
    using Emit = std::function<void(std::string_view)>;

    AmsXmlTextWriter(const char *rootName, Emit emit);
    AmsXmlTextWriter(const AmsXmlTextWriter &) = delete;
    AmsXmlTextWriter &operator=(const AmsXmlTextWriter &) = delete;

    Node root() const { return 0; }
    Node add(Node parent, const char *name);
    Node add(Node parent, const char *name, std::string_view text);
    Node add(Node parent, const char *name, const char *text) { return add(parent, name, std::string_view(text)); }
    Node add(Node parent, const char *name, const std::string &text)
    {
        return add(parent, name, std::string_view(text));
    }
    Node addInt(Node parent, const char *name, long long value);
    Node addBool(Node parent, const char *name, bool value);
    Node addYesNo(Node parent, const char *name, bool value);
    // Closes every open element; the document is then complete.
    void finish();

private:
    void closeTo(Node parent);
    void indent(size_t depth);

    struct Open {
        std::string name;
        bool startOpen; // "<name" written, neither ">" nor "/>" yet
    };
    Emit m_emit;
    std::vector<Open> m_open;
    std::string m_scratch;
};

// A parsed request body.
class AmsXmlRequest {
public:
    // Parses the body and checks the root's name, namespace and version.
    // Malformed text, another root or another namespace: status 1; another
    // version: status 42.
    AmsXmlRequest(std::string_view body, const char *expectedRoot)
        : AmsXmlRequest(body, {expectedRoot})
    {
    }
    // The root may be any of the names (one page serves several requests).
    AmsXmlRequest(std::string_view body, std::initializer_list<const char *> roots);
    AmsXmlRequest(const AmsXmlRequest &) = delete;
    AmsXmlRequest &operator=(const AmsXmlRequest &) = delete;

    xmlNodePtr root() const { return m_root; }
    std::string rootName() const;

private:
    struct DocFree {
        void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
    };
    std::unique_ptr<xmlDoc, DocFree> m_doc;
    xmlNodePtr m_root = nullptr;
};

// First direct child element with exactly that name, or null.
xmlNodePtr ams_xml_child(xmlNodePtr parent, const char *name);
// Every direct child element with that name, in document order.
std::vector<xmlNodePtr> ams_xml_children(xmlNodePtr parent, const char *name);
// Text content of an element ("" when empty).
std::string ams_xml_text(xmlNodePtr element);
// Text of the named child, or nothing when the child is missing.
std::optional<std::string> ams_xml_child_text(xmlNodePtr parent, const char *name);
// Text of the named child; missing: AmsError 1 "missing <name> in <parent>".
std::string ams_xml_required_text(xmlNodePtr parent, const char *name);
// A decimal integer (optional sign, digits only) in [min, max]; otherwise status 1.
int ams_xml_required_int(xmlNodePtr parent, const char *name, long long min, long long max);
// Optional integer: missing or empty gives fallback.
int ams_xml_optional_int(xmlNodePtr parent, const char *name, int fallback, long long min,
                         long long max);
bool ams_xml_required_bool(xmlNodePtr parent, const char *name);  // "true"/"false", any case
bool ams_xml_required_yesno(xmlNodePtr parent, const char *name); // "yes"/"no", any case

// Strict decimal parse of a whole text; false when it is not one.
bool ams_parse_int(std::string_view text, long long *value);
