// Parses a literal document for a test and keeps it alive.
#pragma once

#include "wk_xml.h"

#include <gtest/gtest.h>

#include <string>

struct XmlFixtureDoc {
    explicit XmlFixtureDoc(const std::string &text)
        : doc(wk_xml_parse_text(text.data(), static_cast<int>(text.size()), true, false))
    {
        EXPECT_NE(doc, nullptr) << text;
    }
    xmlNodePtr root() const { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }
    xmlNodePtr find(const char *name) const { return wk_xml_find_node(root(), name); }

    WkXmlDocPtr doc;
};
