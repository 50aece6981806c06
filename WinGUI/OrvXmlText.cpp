/*
 * Writes request bodies as indented XML text and reports answer-parse failures. COrvXmlTextBody
 * adds the declaration and root start tag in its constructor, then one line per Element,
 * RawElement, Open or Close call, and the root end tag in Finish. Depths and names are not
 * checked, so callers pair Open and Close themselves. Element escapes through wk_orv_xml_escape,
 * which throws before anything XML cannot hold is added.
 */
#include "OrvXmlText.h"

#include "CWK_StatusMsg.h"
#include "wk_crypt.h"
#include "wk_log.h"
#include "wk_protocol.h"
#include "wk_status.h"

#include <libxml/xmlstring.h>

#include <vector>

namespace {

const char kLineEnd[] = "\r\n";

// Characters XML 1.0 cannot hold, even escaped: controls other than tab,
// LF and CR, the zero byte, and bytes that are not well-formed UTF-8.
bool holdable(const std::string &text)
{
    // The zero byte is caught here, because xmlCheckUTF8 stops at the first zero of c_str and
    // would not see what follows it.
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return false;
    }
    return xmlCheckUTF8(reinterpret_cast<const unsigned char *>(text.c_str())) != 0;
}

} // namespace

std::string wk_orv_xml_escape(const std::string &text, const char *elementName)
{
    if (!holdable(text)) {
        std::string message = std::string("The text of <") + (elementName ? elementName : "?") +
                              "> holds characters that cannot be sent to the AMS";
        wk_log_message(WK_LOG_ERROR, "%s", message.c_str());
        throw CWK_StatusMsg(WK_BAD_PARAMETER, message);
    }
    std::string out;
    out.reserve(text.size());
    // Example: Tom & "Jo" becomes Tom &amp; &quot;Jo&quot;.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string wk_orv_encrypt_credential(const std::string &plaintext, const char *failureText)
{
    // 16 characters per 8-byte block (the terminating zero included), each
    // escaped into at most 4 characters, and the terminator.
    size_t blocks = (plaintext.size() + 1 + 7) / 8;
    // Example: a 10-character password gives (10+1+7)/8 = 2 blocks and a buffer of 2*16*4+8 = 136
    // bytes.
    std::vector<char> buffer(blocks * 16 * 4 + 8);
    // An embedded zero is refused, because c_str would cut the credential off there.
    if (plaintext.find('\0') != std::string::npos ||
        wk_xml_encrypt(plaintext.c_str(), buffer.data(), static_cast<int>(buffer.size())) != WK_OK) {
        wk_log_message(WK_LOG_ERROR, "%s", failureText);
        throw CWK_StatusMsg(WK_SYSTEM, failureText);
    }
    // Read up to the first zero byte; the vector starts out zero-filled.
    return buffer.data();
}

COrvXmlTextBody::COrvXmlTextBody(const char *rootName) : m_root(rootName)
{
    m_text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kLineEnd + "<" + m_root + " xmlns=\"" +
             WK_PROTOCOL_NAMESPACE + "\" version=\"" + WK_PROTOCOL_VERSION + "\">" + kLineEnd;
}

void COrvXmlTextBody::Indent(int depth)
{
    // Four spaces per level; a negative depth indents nothing.
    m_text.append(static_cast<size_t>(depth > 0 ? depth : 0) * 4, ' ');
}

COrvXmlTextBody &COrvXmlTextBody::Element(int depth, const char *name, const std::string &text)
{
    return RawElement(depth, name, wk_orv_xml_escape(text, name));
}

COrvXmlTextBody &COrvXmlTextBody::Element(int depth, const char *name, long long value)
{
    return RawElement(depth, name, std::to_string(value));
}

COrvXmlTextBody &COrvXmlTextBody::RawElement(int depth, const char *name, const std::string &xmlText)
{
    Indent(depth);
    m_text += std::string("<") + name + ">" + xmlText + "</" + name + ">" + kLineEnd;
    return *this;
}

COrvXmlTextBody &COrvXmlTextBody::Open(int depth, const char *name)
{
    Indent(depth);
    m_text += std::string("<") + name + ">" + kLineEnd;
    return *this;
}

COrvXmlTextBody &COrvXmlTextBody::Close(int depth, const char *name)
{
    Indent(depth);
    m_text += std::string("</") + name + ">" + kLineEnd;
    return *this;
}

std::string COrvXmlTextBody::Finish()
{
    // m_text is left unchanged, so every call to Finish returns the same text.
    return m_text + "</" + m_root + ">" + kLineEnd;
}

int wk_orv_parse_failure(const char *file, int line, const char *what, const char *reason, const char *detail,
                         std::string *errorText)
{
    // A null reason or detail reads as empty, and the space between them is always written.
    std::string text = std::string("Failed to parse ") + what + " XML: " + (reason ? reason : "") + " " +
                       (detail ? detail : "");
    wk_log_error_at(WK_LOG_ERROR, file, line, "%s", text.c_str());
    if (errorText)
        *errorText = text;
    return 1;
}
