// Small tools for the scheduling tests: times, an XML parent to write into,
// and a compact text of what was written.
#pragma once

#include "CWK_StatusMsg.h"
#include "wk_time.h"
#include "wk_xml.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

inline wk_time MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    wk_time t{};
    EXPECT_EQ(wk_time_init_full(&t, year, month, day, hour, minute, second, 0), 0);
    return t;
}

inline wk_time AddMinutes(const wk_time &t, int64_t minutes)
{
    wk_time out{};
    EXPECT_EQ(wk_time_add_ms(&out, &t, minutes * 60000), 0);
    return out;
}

// A document with a root element "req" to write into.
struct XmlParent {
    WkXmlDocPtr doc{xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"))};
    xmlNodePtr root = nullptr;
    XmlParent()
    {
        root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>("req"));
        xmlDocSetRootElement(doc.get(), root);
    }
};

// "name=text" for a text element, "name{child;child}" for one with element
// children, children in document order.
inline std::string XmlShape(xmlNodePtr node)
{
    std::string out = reinterpret_cast<const char *>(node->name);
    std::string children;
    bool hasElements = false;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (hasElements)
            children += ";";
        children += XmlShape(child);
        hasElements = true;
    }
    if (hasElements)
        return out + "{" + children + "}";
    const char *text = wk_xml_node_text(node);
    return text ? out + "=" + text : out;
}

// The children of a node, as XmlShape but without the node's own name.
inline std::string XmlChildren(xmlNodePtr node)
{
    std::string shape = XmlShape(node);
    std::string name = reinterpret_cast<const char *>(node->name);
    if (shape.size() > name.size() + 1 && shape[name.size()] == '{')
        return shape.substr(name.size() + 1, shape.size() - name.size() - 2);
    return "";
}

// Runs the call and returns the status of the CWK_StatusMsg it throws (-1 when
// it throws nothing), with its text in message.
inline int ThrownStatus(const std::function<void()> &call, std::string *message = nullptr)
{
    try {
        call();
    } catch (const CWK_StatusMsg &e) {
        if (message)
            *message = e.GetMessage();
        return e.GetStatus();
    }
    return -1;
}
