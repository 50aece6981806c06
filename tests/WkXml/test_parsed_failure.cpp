// The per-item failure report of list answers.
#include "CXmlParsedFailure.h"
#include "CWkXmlDoc.h"
#include "wk_gui.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Item {
    // Parses the text into a document owned by the item, so each case gets a fresh tree whose root
    // is the item element. A text the parser refuses makes the constructor throw a CWK_StatusMsg.
    explicit Item(const std::string &xml) { doc.TextToXml(xml.data(), static_cast<int>(xml.size())); }
    CWkXmlDoc doc;
};

} // namespace

TEST(ParsedFailure, ReadsTheReport)
{
    // present is the expected failedPresent and failed the expected value of failed. The cases
    // show the text TRUE read as true regardless of letter case, false read as false, and an empty
    // failed element treated as absent.
    struct Case {
        const char *xml;
        bool present;
        bool failed;
    } cases[] = {
        {"<addDate><message>m</message><messageAlt>alt</messageAlt></addDate>", false, false},
        {"<addDate><failed>TRUE</failed><message>m</message><messageAlt>alt</messageAlt></addDate>",
         true, true},
        {"<addDate><failed>false</failed><message>m</message><messageAlt>alt</messageAlt></addDate>",
         true, false},
        // Without content the element counts as absent.
        {"<addDate><failed/><info><message>m</message><messageAlt>alt</messageAlt></info></addDate>",
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        Item item(c.xml);
        CWKString error;
        // The report is built straight from the item element, and error receives any text the
        // constructor writes when it cannot read the item.
        CXmlParsedFailure failure(item.doc.GetRoot(), error);
        EXPECT_EQ(failure.failedPresent, c.present);
        EXPECT_EQ(failure.failed, c.failed);
        // message and messageAlt are found anywhere below the item.
        EXPECT_EQ(failure.message, "m");
        EXPECT_EQ(failure.messageAlt, "alt");
    }
    // An item with no failed, message or messageAlt child gives empty texts and failedPresent
    // false. The null error sink shows that the sink is optional.
    Item bare("<changeParams/>");
    CXmlParsedFailure none(bare.doc.GetRoot(), nullptr);
    EXPECT_EQ(none.message, "");
    EXPECT_EQ(none.messageAlt, "");
    EXPECT_FALSE(none.failedPresent);
}

TEST(ParsedFailure, UnreadableFailedElementThrows)
{
    // The text 1 is not accepted as a bool, so reading the failed element is an error rather than
    // a false value.
    Item item("<deleteDate><failed>1</failed></deleteDate>");
    // The capture is set up before the constructor runs so that the ERROR line written while it
    // throws is recorded.
    WkLogCapture log;
    CWKString error;
    try {
        CXmlParsedFailure failure(item.doc.GetRoot(), error);
        ADD_FAILURE() << "nothing thrown";
    } catch (const CWK_StatusMsg &e) {
        EXPECT_EQ(e.GetStatus(), 1);
        EXPECT_EQ(e.GetMessage(), "CXmlParsedFailure");
    }
    EXPECT_TRUE(log.contains("ERROR   at CXmlParsedFailure.cpp:")) << log.dump();
    // The error text names both the element that could not be read and the name of the item that
    // holds it.
    EXPECT_STREQ(error.c_str(), "Failed parsing bool from failed node in deleteDate");
}

namespace {

// Shows the catalogue in one language for the life of the object.
class DisplayLanguage {
public:
    // Saves the current language before switching, so the destructor can restore it and later
    // tests see the language they started with, even when a test returns early.
    explicit DisplayLanguage(int lang) : m_previous(wk_gui_get_lang()) { wk_gui_set_lang(lang); }
    ~DisplayLanguage() { wk_gui_set_lang(m_previous); }

private:
    int m_previous;
};

} // namespace

TEST(ParsedFailure, FailureTextIsAppendedInTheDisplayLanguage)
{
    // English is selected so the catalogue texts match the literal expectations below.
    DisplayLanguage english(WK_LANG_EN_US);
    Item item("<addDate><failed>true</failed><messageAlt>Date already in list</messageAlt></addDate>");
    CXmlParsedFailure failure(item.doc.GetRoot(), nullptr);
    std::string text = "Some parts";
    // Two newlines separate the appended part from the existing text. The part reads Failure, then
    // the action, the section and the description, then a colon and the messageAlt text.
    failure.AppendFailureText(WK_MSG_ACTION_ADDING, WK_MSG_SECTION_DATE, "2010-12-25", text);
    EXPECT_EQ(text, "Some parts\n\nFailure adding date 2010-12-25: Date already in list");
    text.clear();
    // Even with empty text the two newlines are added, and a null description leaves two spaces
    // before the colon.
    failure.AppendFailureText(WK_MSG_ACTION_CHANGING, WK_MSG_SECTION_LIST_PARAMETERS, nullptr, text);
    EXPECT_EQ(text, "\n\nFailure changing list parameters  : Date already in list");
}

TEST(ParsedFailure, FormattingFailureThrowsAndAppendsNothing)
{
    DisplayLanguage english(WK_LANG_EN_US);
    Item item("<addDate><failed>true</failed><messageAlt>alt</messageAlt></addDate>");
    CXmlParsedFailure failure(item.doc.GetRoot(), nullptr);
    WkLogCapture log;
    std::string text = "kept";
    // A 2000-character description is long enough to make formatting the failure text fail.
    const std::string longDescription(2000, 'd');
    try {
        failure.AppendFailureText(WK_MSG_ACTION_ADDING, WK_MSG_SECTION_DATE, longDescription.c_str(),
                                  text);
        ADD_FAILURE() << "nothing thrown";
    } catch (const CWK_StatusMsg &e) {
        EXPECT_NE(e.GetStatus(), 0);
        EXPECT_EQ(e.GetMessage(), "");
    }
    // The existing text is untouched, so nothing is appended when formatting fails.
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(log.contains("STACK_TRACE at CXmlParsedFailure.cpp:")) << log.dump();
}
