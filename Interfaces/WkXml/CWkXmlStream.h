// Reads an XML answer while its bytes arrive (libxml2's xmlTextReader) and
// hands over its records one at a time, each expanded into a small tree of
// its own that is freed once it has been read. Neither the whole text nor a
// whole tree of the answer is ever held, so an answer that grows with the
// site costs the memory of its records, not of its XML.
//
// The records are found as the readers of CWkXmlDoc trees find them: the
// first element of a name in document order (the root included), then its
// following siblings of that name. Names are compared without regard to case.
//
// Failures throw CWK_StatusMsg with the texts of CWkXmlDoc: text that is not
// well-formed gives status 1 "CWkXmlDoc::TextToXml parse failed" (the
// parser's message and column are logged), a document whose first node is
// not an element (a comment, a processing instruction, a document type)
// status 1 "CWkXmlDoc::TextToXml Unable to get root node". An answer with
// more elements than the given maximum fails too, so that a server cannot
// make the records kept grow without end.
#pragma once

#include "CWK_StatusMsg.h"

#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <functional>
#include <string>

class CWkXmlStream {
public:
    // Up to size bytes into buffer: the count, 0 at the end of the text, -1
    // when the bytes cannot be had (the connection failed).
    using Source = std::function<int(char *buffer, int size)>;

    CWkXmlStream(Source source, long maxElements);
    ~CWkXmlStream();
    CWkXmlStream(const CWkXmlStream &) = delete;
    CWkXmlStream &operator=(const CWkXmlStream &) = delete;

    // Calls body for each record of that name (see above), in document
    // order. A record is valid only during its call. May be called again for
    // records of another name further on.
    void ForEach(const char *name, const std::function<void(xmlNodePtr)> &body);
    // Reads the rest of the document, so that a fault after the last record
    // fails as it would in a whole document.
    void Finish();

    // The source failed: the text was cut short, not malformed.
    bool SourceFailed() const { return m_sourceFailed; }
    long ElementCount() const { return m_elements; }

private:
    static int ReadCallback(void *context, char *buffer, int size);
    static void ErrorCallback(void *context, xmlErrorPtr error);

    // The next node: true, false at the end of the document; throws on a fault.
    bool Read();
    // The node after the current one and its subtree.
    bool Next();
    bool Step(int result);
    void CountElement();
    void CountSubtree(xmlNodePtr node);
    [[noreturn]] void Fail();
    bool AtElementNamed(const char *name) const;

    Source m_source;
    long m_maxElements;
    xmlTextReaderPtr m_reader = nullptr;
    bool m_started = false;
    bool m_ended = false;
    bool m_sourceFailed = false;
    long m_elements = 0;
    std::string m_error;
    int m_errorColumn = 0;
};
