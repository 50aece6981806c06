// One XML document of the protocol: a request being built or an answer being
// read. The object owns the libxml2 tree and its serialised text; replacing
// the document or destroying the object frees both. Failures are logged at
// ERROR and thrown as CWK_StatusMsg.
#pragma once

#include "CWK_StatusMsg.h"
#include "wk_xml.h"

class CWkXmlDoc {
public:
    CWkXmlDoc() = default;
    // As TextToXml.
    CWkXmlDoc(const char *text, int length);
    virtual ~CWkXmlDoc();
    CWkXmlDoc(const CWkXmlDoc &) = delete;
    CWkXmlDoc &operator=(const CWkXmlDoc &) = delete;

    // Starts a request document: root element rootName carrying "version"
    // (the protocol version) and then "xmlns" (the schema namespace).
    void NewDoc(const char *rootName);
    // Serialises the document (UTF-8, indented) into the kept text.
    void XmlToText();
    // The kept text, serialised on first request. Later changes to the tree
    // are not reflected: build the whole document before asking for it.
    const char *GetText();
    // Byte length of GetText()'s text.
    int GetTextLength();
    // Parses length bytes (no terminator needed) and finds the root element.
    void TextToXml(const char *text, int length);

    xmlDocPtr GetDoc() const { return m_doc; }
    xmlNodePtr GetRoot() const { return m_root; }

private:
    void FreeAll();

    xmlDocPtr m_doc = nullptr;
    xmlNodePtr m_root = nullptr;
    char *m_text = nullptr; // allocated by libxml2
    int m_textLength = 0;
};
