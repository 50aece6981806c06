// The root-name rule by which answers are dispatched.
#include "CAsyncXmlRequest.h"

#include <gtest/gtest.h>

#include <string>

TEST(AsyncXmlRequest, RootNameRule)
{
    struct {
        std::string body;
        const char *contentType;
        const char *expected;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<orvLogon xmlns=\"x\">", "text/xml", "orvLogon"},
        {"<?xml version=\"1.0\"?><a/>", "text/xml", "a"},
        {"<?xml version=\"1.0\"?>\n<izoServerStatus>", "", "izoServerStatus"},
        {"<?xml?><b\tx='1'>", "text/xml", "b"},
        {"<?xml?><c\r\n>", "text/xml", "c"},
        {"<?xml version=\"1.0\"?>", "text/xml", ""}, // no element after the declaration
        {"junk <?xml?><d>", "text/xml", "d"},
        {"SHUTTING", "text", "SHUTTING"},
        {"SHUTTING down now", "text", "SHUTTING"},
        {"SHUTTING\r\n", "text", "SHUTTING"},
        {"SHUTTING", "text/plain", ""}, // only the content type "text" counts
        {"<orvLogon/>", "text/xml", ""},  // no declaration: no name
        {"", "text", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(CAsyncXmlRequest::RootName(c.body.data(), static_cast<int>(c.body.size()), c.contentType),
                  c.expected);
    }
}

TEST(AsyncXmlRequest, RootNameStaysInsideTheGivenLength)
{
    // The bytes after the length are not part of the answer.
    const std::string body = "<?xml?><abc>";
    EXPECT_EQ(CAsyncXmlRequest::RootName(body.data(), 10, "text/xml"), "ab");
    EXPECT_EQ(CAsyncXmlRequest::RootName(body.data(), 4, "text/xml"), "");
    const std::string withZero("<?xml?>\0<e>", 11);
    EXPECT_EQ(CAsyncXmlRequest::RootName(withZero.data(), 11, "text/xml"), "e");
    EXPECT_EQ(CAsyncXmlRequest::RootName(nullptr, 5, "text"), "");
}
