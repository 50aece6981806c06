/*
 * Drives a libxml2 text reader over bytes pulled from the caller's source. Read and Next pass each
 * reader result through Step, which throws on a parse fault, a failed source, a missing root or
 * too many elements, and marks the stream ended so that later calls return false at once. ForEach
 * walks forward to the first element of a name and hands over it and its same-named siblings,
 * leaving the reader where the list ended for the next call. Finish drains the rest so that faults
 * after the last record still throw.
 */
#include "CWkXmlStream.h"

#include "wk_log.h"
#include "wk_status.h"
#include "wk_xml.h"

#include <strings.h>

#include <cstring>

namespace {

[[noreturn]] void fail_at(const char *file, int line, int status, const char *message)
{
    wk_log_error_at(WK_LOG_ERROR, file, line, "%s", message);
    throw CWK_StatusMsg(status, message);
}

#define FAIL(status, message) fail_at(__FILE__, __LINE__, (status), (message))

const char kParseFailed[] = "CWkXmlDoc::TextToXml parse failed";
const char kNoRoot[] = "CWkXmlDoc::TextToXml Unable to get root node";

} // namespace

CWkXmlStream::CWkXmlStream(Source source, long maxElements) : m_source(std::move(source)), m_maxElements(maxElements)
{
    wk_xml_init();
    // No network and no entity substitution, as for whole documents; a
    // document type, where any entity would be declared, is refused before
    // any content is read (see Read).
    m_reader = xmlReaderForIO(ReadCallback, nullptr, this, nullptr, nullptr, XML_PARSE_NONET);
    if (!m_reader)
        FAIL(WK_OUT_OF_MEMORY, "CWkXmlStream: xmlReaderForIO failed");
    xmlTextReaderSetStructuredErrorHandler(m_reader, ErrorCallback, this);
}

CWkXmlStream::~CWkXmlStream()
{
    if (m_reader)
        xmlFreeTextReader(m_reader);
}

int CWkXmlStream::ReadCallback(void *context, char *buffer, int size)
{
    auto *self = static_cast<CWkXmlStream *>(context);
    // After one failure the reader keeps getting -1, so parsing cannot resume on a source that
    // would later return more bytes.
    if (self->m_sourceFailed)
        return -1;
    int count = self->m_source(buffer, size);
    if (count < 0)
        self->m_sourceFailed = true;
    return count;
}

void CWkXmlStream::ErrorCallback(void *context, xmlErrorPtr error)
{
    auto *self = static_cast<CWkXmlStream *>(context);
    // Only the first error or fatal error is kept; warnings and later errors are ignored.
    if (!self->m_error.empty() || !error || error->level < XML_ERR_ERROR)
        return;
    self->m_error = error->message ? error->message : "??";
    while (!self->m_error.empty() && self->m_error.back() == '\n')
        self->m_error.pop_back();
    self->m_errorColumn = error->int2;
}

void CWkXmlStream::Fail()
{
    // Marked ended before throwing, so a caller that catches and calls again gets false instead of
    // another reader step.
    m_ended = true;
    // A cut-short source also makes the parser report an error, but that message would wrongly
    // call the text malformed.
    if (m_sourceFailed)
        throw CWK_StatusMsg(WK_SYSTEM, "CWkXmlStream: the answer was cut short");
    wk_log_message(WK_LOG_ERROR, "XML parser error: %s", m_error.empty() ? "??" : m_error.c_str());
    if (m_errorColumn > 0)
        wk_log_message(WK_LOG_INFO, "    Error occurred at column %d", m_errorColumn);
    FAIL(WK_BAD_PARAMETER, kParseFailed);
}

void CWkXmlStream::CountElement()
{
    // With a maximum of 3, the fourth element raises the count to 4 and fails; the count covers
    // elements met by Read and those inside expanded records.
    if (++m_elements > m_maxElements) {
        m_ended = true;
        std::string text = "The answer holds more than " + std::to_string(m_maxElements) + " elements";
        FAIL(WK_BAD_PARAMETER, text.c_str());
    }
}

void CWkXmlStream::CountSubtree(xmlNodePtr node)
{
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) {
            CountElement();
            CountSubtree(child);
        }
}

bool CWkXmlStream::Step(int result)
{
    // The reader can return 0 after reporting an error, so an error at the very end of the text
    // still fails.
    if (result < 0 || (result == 0 && !m_error.empty()))
        Fail();
    if (result == 0) {
        m_ended = true;
        if (!m_started)
            Fail(); // no element at all: not a document
        return false;
    }
    const int type = xmlTextReaderNodeType(m_reader);
    if (!m_started) {
        m_started = true;
        if (type != XML_READER_TYPE_ELEMENT) {
            m_ended = true;
            FAIL(WK_BAD_PARAMETER, kNoRoot);
        }
    }
    if (type == XML_READER_TYPE_ELEMENT)
        CountElement();
    return true;
}

bool CWkXmlStream::Read()
{
    return !m_ended && Step(xmlTextReaderRead(m_reader));
}

bool CWkXmlStream::Next()
{
    return !m_ended && Step(xmlTextReaderNext(m_reader));
}

bool CWkXmlStream::AtElementNamed(const char *name) const
{
    if (xmlTextReaderNodeType(m_reader) != XML_READER_TYPE_ELEMENT)
        return false;
    const xmlChar *local = xmlTextReaderConstLocalName(m_reader);
    return local && strcasecmp(reinterpret_cast<const char *>(local), name) == 0;
}

void CWkXmlStream::ForEach(const char *name, const std::function<void(xmlNodePtr)> &body)
{
    // The reader may stand on a node that the previous call did not use.
    bool have = m_started && !m_ended && xmlTextReaderNodeType(m_reader) != XML_READER_TYPE_NONE;
    if (!have)
        have = Read();
    while (have && !AtElementNamed(name))
        have = Read();
    if (!have)
        return;
    const int depth = xmlTextReaderDepth(m_reader);
    for (;;) {
        // The expanded tree belongs to the reader and goes when it moves on, which is why a record
        // is valid only during body.
        xmlNodePtr node = xmlTextReaderExpand(m_reader);
        if (!node)
            Fail();
        // Next skips the expanded subtree, so its elements are counted here or they would escape
        // the limit.
        CountSubtree(node);
        body(node);
        // The following siblings; the parent's end closes the list.
        for (have = Next(); have; have = Next()) {
            const int at = xmlTextReaderDepth(m_reader);
            // A shallower depth means the parent's end was reached; the reader stays on that node
            // for a later ForEach.
            if (at < depth)
                return;
            if (at == depth && AtElementNamed(name))
                break;
        }
        if (!have)
            return;
    }
}

void CWkXmlStream::Finish()
{
    while (Read()) {
    }
}
