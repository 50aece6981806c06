/*
 * Reads an item's failure report into plain strings and a flag, and formats it with the display
 * language's catalogue text.
 */
#include "CXmlParsedFailure.h"

#include "wk_gui.h"
#include "wk_log.h"
#include "wk_status.h"

namespace {

std::string text_of(xmlNodePtr item, const char *name)
{
    const char *text = wk_xml_node_text(wk_xml_find_node(item, name));
    // A missing element, or one without text, gives an empty string.
    return text ? text : "";
}

} // namespace

CXmlParsedFailure::CXmlParsedFailure(xmlNodePtr item, wk_string *errorText)
    : message(text_of(item, "message")), messageAlt(text_of(item, "messageAlt"))
{
    int value = 0;
    int st = wk_xml_get_node_bool(item, "failed", &value, errorText);
    if (st == WK_OK) {
        failedPresent = true;
        failed = value != 0;
    } else if (st != WK_NOT_FOUND) {
        WK_LOG_ERROR_AT("CXmlParsedFailure");
        throw CWK_StatusMsg(st, "CXmlParsedFailure");
    }
}

void CXmlParsedFailure::AppendFailureText(int actionId, int sectionNameId, const char *sectionDesc,
                                          std::string &output) const
{
    const WkGuiArg args[] = {
        wk_arg_string("action", wk_get_gui_string(actionId, 1)),
        wk_arg_string("sectionName", wk_get_gui_string(sectionNameId, 1)),
        wk_arg_string("sectionDesc", sectionDesc ? sectionDesc : " "),
    };
    char line[1024];
    line[0] = '\0';
    const char *code = wk_get_gui_global_code(WK_MSG_FAILURE_TEXT);
    // A missing catalogue code fails as a bad parameter; the text is formatted into the fixed
    // 1024-byte buffer.
    int st = code ? wk_build_string_with_args(line, sizeof line, 1, wk_gui_get_lang(), code, args,
                                              static_cast<int>(std::size(args)))
                  : WK_BAD_PARAMETER;
    if (st) {
        WK_TRACE();
        throw CWK_StatusMsg(st);
    }
    // Output is touched only after formatting succeeded, so a throw leaves it unchanged.
    output += line;
    output += messageAlt;
}
