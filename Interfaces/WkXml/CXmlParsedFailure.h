// The per-item failure report some AMS answers carry: optional "message",
// "messageAlt" and "failed" elements below the item.
#pragma once

#include "CWK_StatusMsg.h"
#include "wk_xml.h"

#include <string>

class CXmlParsedFailure {
public:
    // Reads the report below item. A "failed" element whose text is neither
    // true nor false throws CWK_StatusMsg (status of the reader, message
    // "CXmlParsedFailure"); errorText receives the reader's explanation.
    CXmlParsedFailure(xmlNodePtr item, wk_string *errorText);

    // Appends catalogue message 918 ("Failure <action> <section> <desc>: ")
    // in the display language, then messageAlt, to output. A null
    // description reads as " ". Throws CWK_StatusMsg if formatting fails.
    void AppendFailureText(int actionId, int sectionNameId, const char *sectionDesc,
                           std::string &output) const;

    std::string message;
    std::string messageAlt;
    bool failedPresent = false;
    bool failed = false;
};
