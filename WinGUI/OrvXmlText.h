// Shared pieces of the administration request families: request bodies
// written as text, and the failure texts of the answer parsers.
//
// A text body is the XML declaration, the root element with the schema
// namespace and the version, then one element per line, every line ended
// by CR LF and nested four spaces per level:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <addUser xmlns="..." version="5.24">
//         <sessionID>...</sessionID>
//         <user>
//             <username>...</username>
//     ...
#pragma once

#include <string>

class COrvXmlTextBody {
public:
    explicit COrvXmlTextBody(const char *rootName);

    // <name>text</name> at a depth (1: a child of the root). Markup
    // characters are escaped; a text that XML cannot hold at all (control
    // characters, broken UTF-8) throws CWK_StatusMsg with status 1, so that
    // no malformed document is ever sent.
    COrvXmlTextBody &Element(int depth, const char *name, const std::string &text);
    COrvXmlTextBody &Element(int depth, const char *name, long long value);
    // An element whose text is already XML (an encrypted credential).
    COrvXmlTextBody &RawElement(int depth, const char *name, const std::string &xmlText);
    COrvXmlTextBody &Open(int depth, const char *name);
    COrvXmlTextBody &Close(int depth, const char *name);
    // The root's end tag; the body is complete.
    std::string Finish();

private:
    void Indent(int depth);
    std::string m_root;
    std::string m_text;
};

// The text escaped for element content (& < > and the quotes), or a
// CWK_StatusMsg (status 1) naming the element when XML cannot hold it.
std::string wk_orv_xml_escape(const std::string &text, const char *elementName);

// A credential encrypted for the wire (wk_xml_encrypt), in a buffer large
// enough for any text. Throws the given text with status 7 on failure.
std::string wk_orv_encrypt_credential(const std::string &plaintext, const char *failureText);

// Fills errorText with "Failed to parse <what> XML: <reason> <detail>" and
// logs it at ERROR with the caller's location. Returns 1.
int wk_orv_parse_failure(const char *file, int line, const char *what, const char *reason, const char *detail,
                         std::string *errorText);
#define WK_ORV_PARSE_FAILURE(what, reason, detail, errorText)                                                       \
    wk_orv_parse_failure(__FILE__, __LINE__, (what), (reason), (detail), (errorText))
