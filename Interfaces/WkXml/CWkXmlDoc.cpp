/*
 * Holds one protocol document as a libxml2 tree plus a serialised copy of its text. NewDoc builds
 * a fresh request tree, TextToXml parses an answer, and GetText and GetTextLength serialise on
 * first use and keep returning that text afterwards. Every replacement of the document starts with
 * FreeAll, so the tree, its root pointer and the text are dropped together.
 */
#include "CWkXmlDoc.h"

#include "wk_log.h"
#include "wk_protocol.h"
#include "wk_status.h"

namespace {

// Logs at the caller's file and line before throwing, so the log shows where the failure arose
// rather than this helper.
[[noreturn]] void fail(const char *file, int line, int status, const char *message)
{
    wk_log_error_at(WK_LOG_ERROR, file, line, "%s", message);
    throw CWK_StatusMsg(status, message);
}

#define FAIL(status, message) fail(__FILE__, __LINE__, (status), (message))

} // namespace

CWkXmlDoc::CWkXmlDoc(const char *text, int length)
{
    TextToXml(text, length);
}

CWkXmlDoc::~CWkXmlDoc()
{
    FreeAll();
}

void CWkXmlDoc::FreeAll()
{
    if (m_text) {
        xmlFree(m_text);
        m_text = nullptr;
    }
    m_textLength = 0;
    if (m_doc) {
        xmlFreeDoc(m_doc);
        m_doc = nullptr;
    }
    // The root is a node inside the freed tree, so it is cleared along with it.
    m_root = nullptr;
}

void CWkXmlDoc::NewDoc(const char *rootName)
{
    wk_xml_init();
    // The earlier tree and text go first, so no text describing the old document survives a
    // failure below.
    FreeAll();
    m_doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    if (!m_doc)
        FAIL(WK_OUT_OF_MEMORY, "xmlNewDoc failed");
    xmlNodePtr root = nullptr;
    if (rootName && *rootName)
        root = xmlNewDocNode(m_doc, nullptr, reinterpret_cast<const xmlChar *>(rootName), nullptr);
    // A null or empty rootName also ends here, since no node is created for it.
    if (!root)
        FAIL(WK_SYSTEM, "Failed to create root xml node");
    xmlDocSetRootElement(m_doc, root);
    m_root = root;
    if (!xmlNewAttrChar(m_root, "version", WK_PROTOCOL_VERSION))
        FAIL(WK_SYSTEM, "Failed to set xml version attribute");
    if (!xmlNewAttrChar(m_root, "xmlns", WK_PROTOCOL_NAMESPACE))
        FAIL(WK_SYSTEM, "Failed to set xmlns attribute");
}

void CWkXmlDoc::XmlToText()
{
    if (!m_doc)
        FAIL(WK_BAD_PARAMETER, "CWkXmlDoc::XmlToText: m_doc is NULL");
    // The old text is dropped before serialising, so a failure leaves m_text null and the next
    // GetText tries again.
    if (m_text) {
        xmlFree(m_text);
        m_text = nullptr;
    }
    m_textLength = 0;
    m_text = wk_xml_doc_to_text(m_doc, &m_textLength);
    if (!m_text)
        FAIL(WK_BAD_PARAMETER, "CWkXmlDoc::XmlToText: docDumpChar failed");
}

const char *CWkXmlDoc::GetText()
{
    if (!m_text)
        XmlToText();
    return m_text;
}

int CWkXmlDoc::GetTextLength()
{
    // Called only for its side effect: m_textLength is set once the text has been serialised.
    GetText();
    return m_textLength;
}

void CWkXmlDoc::TextToXml(const char *text, int length)
{
    FreeAll();
    m_doc = wk_xml_parse_text(text, length, true, false);
    if (!m_doc)
        FAIL(WK_BAD_PARAMETER, "CWkXmlDoc::TextToXml parse failed");
    // The root is the first top-level node when it is an element; otherwise
    // an element of that node's name below it, which a comment, processing
    // instruction or document type declaration never has.
    xmlNodePtr first = m_doc->children;
    if (first && first->type == XML_ELEMENT_NODE)
        m_root = first;
    else if (first && first->name)
        m_root = wk_xml_find_node(first, reinterpret_cast<const char *>(first->name));
    // Freeing here keeps the object from holding a parsed tree that has no root.
    if (!m_root) {
        FreeAll();
        FAIL(WK_BAD_PARAMETER, "CWkXmlDoc::TextToXml Unable to get root node");
    }
}
