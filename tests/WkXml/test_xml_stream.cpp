// The streaming reader of answers: which elements are records, pieces of
// any size, and the three ways an answer fails (malformed, cut short,
// endless).
#include "CWkXmlStream.h"
#include "wk_log_capture.h"
#include "wk_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

CWkXmlStream::Source pieces_of(const std::string &text, size_t piece)
{
    return [&text, piece, at = size_t(0)](char *buffer, int size) mutable {
        size_t n = std::min({piece, static_cast<size_t>(size), text.size() - at});
        text.copy(buffer, n, at);
        at += n;
        return static_cast<int>(n);
    };
}

// The ids of the records named name, then the stream read to its end.
std::vector<std::string> ids(CWkXmlStream &stream, const char *name)
{
    std::vector<std::string> found;
    stream.ForEach(name, [&](xmlNodePtr node) {
        const char *id = wk_xml_get_node_content(node, "id", false, nullptr);
        found.push_back(id ? id : "?");
    });
    return found;
}

// The message of the CWK_StatusMsg that f throws, "" when none.
template <class F> std::string failure(F &&f)
{
    try {
        f();
    } catch (const CWK_StatusMsg &e) {
        return e.GetMessage();
    }
    return "";
}

} // namespace

// The first element of the name in document order, then its following
// siblings of that name: an element of the name deeper inside a record, or
// under another parent, is not a record of the list.
TEST(XmlStream, RecordsAreTheFirstMatchAndItsSiblings)
{
    const std::string text = "<?xml version=\"1.0\"?>\n<answer><head><x/></head><list>"
                             "<Item><id>1</id><item><id>inner</id></item></Item>\n<!-- c --><other><item/></other>"
                             "<item><id>2</id></item></list><item><id>outside</id></item><tail><t><id>9</id></t></tail>"
                             "</answer>";
    for (size_t piece : {size_t(1), size_t(5), size_t(4096)}) {
        SCOPED_TRACE(piece);
        CWkXmlStream stream(pieces_of(text, piece), 1000);
        EXPECT_EQ(ids(stream, "item"), (std::vector<std::string>{"1", "2"}));
        // A later list is found further on.
        EXPECT_EQ(ids(stream, "t"), (std::vector<std::string>{"9"}));
        stream.Finish();
        // The elements read; those of a sibling skipped whole (other) are
        // not counted, as nothing of them is kept.
        EXPECT_EQ(stream.ElementCount(), 16);
    }
    // The root itself may be the record.
    const std::string single = "<item><id>r</id></item>";
    CWkXmlStream stream(pieces_of(single, 3), 10);
    EXPECT_EQ(ids(stream, "ITEM"), (std::vector<std::string>{"r"}));
    // No record at all reads the whole answer.
    CWkXmlStream none(pieces_of(single, 3), 10);
    EXPECT_TRUE(ids(none, "missing").empty());
    none.Finish();
}

TEST(XmlStream, FailuresKeepTheTextsOfWholeDocuments)
{
    WkLogCapture log;
    const std::string parseFailed = "CWkXmlDoc::TextToXml parse failed";
    const std::string noRoot = "CWkXmlDoc::TextToXml Unable to get root node";
    struct Case {
        const char *label;
        std::string text;
        std::string error;
    } cases[] = {
        {"not xml", "hello", parseFailed},
        {"empty", "", parseFailed},
        {"mismatched tags", "<a><item><id>1</id></item><item></a>", parseFailed},
        {"truncated", "<a><item><id>1</id></item><item><id>2", parseFailed},
        {"trailing garbage", "<a/><b/>", parseFailed},
        {"comment first", "<!-- c --><a/>", noRoot},
        {"processing instruction first", "<?pi x?><a/>", noRoot},
        {"document type first", "<!DOCTYPE a><a/>", noRoot},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CWkXmlStream stream(pieces_of(c.text, 2), 1000);
        EXPECT_EQ(failure([&] {
                      ids(stream, "item");
                      stream.Finish();
                  }),
                  c.error);
        EXPECT_FALSE(stream.SourceFailed());
    }
    EXPECT_TRUE(log.contains("XML parser error: "));

    // A source that fails is told apart from a malformed text.
    const std::string text = "<a><item><id>1</id></item><item><id>2</id></item></a>";
    size_t given = 0;
    CWkXmlStream cut(
        [&](char *buffer, int size) {
            if (given >= 30)
                return -1;
            size_t n = std::min<size_t>(static_cast<size_t>(size), 30 - given);
            text.copy(buffer, n, given);
            given += n;
            return static_cast<int>(n);
        },
        1000);
    EXPECT_NE(failure([&] { ids(cut, "item"); }), "");
    EXPECT_TRUE(cut.SourceFailed());
}

// A server that sends elements without end is stopped by the element count
// (the byte limit of the HTTP client applies before this reader).
TEST(XmlStream, EndlessAnswerStopsAtTheElementLimit)
{
    WkLogCapture log;
    long produced = 0;
    const std::string open = "<a>";
    CWkXmlStream stream(
        [&, at = size_t(0)](char *buffer, int size) mutable {
            int n = 0;
            for (; at < open.size() && n < size; ++n)
                buffer[n] = open[at++];
            for (; n + 4 <= size; n += 4, ++produced)
                memcpy(buffer + n, "<b/>", 4);
            return n;
        },
        5000);
    int records = 0;
    EXPECT_EQ(failure([&] { stream.ForEach("b", [&](xmlNodePtr) { ++records; }); }),
              "The answer holds more than 5000 elements");
    EXPECT_LE(records, 5000);
    EXPECT_LT(produced, 100000); // read no further than the parser needed
}
