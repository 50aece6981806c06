/*
 * Keeps one named date list, either a holiday list or an exception list, as a map from date to
 * description. The map stays in date order and holds each date once. AddDate, DeleteDate and
 * FindDate edit and query that map and report problems through status codes; only the constructor
 * and the XML writers throw. ToXml writes the whole list, and ToChangeXml compares the list with
 * an earlier copy of itself and writes only the differences; both use DateToXml for single date
 * entries. The use count is not part of the state that copies carry.
 */
#include "CHolidayExceptionList.h"

#include "wk_log.h"
#include "wk_rule_types.h"
#include "wk_scheduling_util.h"
#include "wk_status.h"
#include "wk_xml.h"

CHolidayExceptionList::CHolidayExceptionList(int id, const std::string &name, bool isHoliday)
    : m_name(name), m_isHoliday(isHoliday), m_id(id)
{
    // A name that fails the length check leaves no object behind, because the constructor throws.
    if (!wk_sched_name_length_ok(name))
        WK_SCHED_THROW(WK_BAD_PARAMETER, "CHolidayExceptionList::CHolidayExceptionList invalid list name length");
}

// m_useCount is not copied, so the new object starts from its default of zero.
CHolidayExceptionList::CHolidayExceptionList(const CHolidayExceptionList &other)
    : m_name(other.m_name), m_isHoliday(other.m_isHoliday), m_dates(other.m_dates), m_id(other.m_id)
{
}

CHolidayExceptionList &CHolidayExceptionList::operator=(const CHolidayExceptionList &other)
{
    // m_useCount is left untouched, so rules already counting this object keep their count after
    // its contents are replaced.
    if (this != &other) {
        m_dates = other.m_dates;
        m_name = other.m_name;
        m_isHoliday = other.m_isHoliday;
        m_id = other.m_id;
    }
    return *this;
}

int CHolidayExceptionList::AddDate(const CWKDate &date, const char *description)
{
    // A null description is treated as empty. The length limit is checked before empty text is
    // replaced, so the date's own text is never measured against it.
    std::string text = description ? description : "";
    if (text.size() > WK_RULE_MAX_NAME_BYTES) {
        WK_LOG_ERROR_AT("CHolidayExceptionList::AddDate invalid description length");
        return WK_BAD_PARAMETER;
    }
    if (text.empty())
        text = date.ToString();
    // emplace never overwrites. For a date already present, .second is false and the stored
    // description is kept.
    if (!m_dates.emplace(date, std::move(text)).second) {
        WK_LOG_ERROR_AT("CHolidayExceptionList::AddDate date already in list");
        return WK_DUPLICATE_ENTRY;
    }
    return WK_OK;
}

int CHolidayExceptionList::DeleteDate(const CWKDate &date)
{
    // erase returns the number of entries removed, which for a map is 0 or 1.
    if (m_dates.erase(date) == 0) {
        WK_LOG_ERROR_AT("CHolidayExceptionList::DeleteDate date not in list");
        return WK_NOT_FOUND;
    }
    return WK_OK;
}

const std::string *CHolidayExceptionList::FindDate(const CWKDate &date) const
{
    auto it = m_dates.find(date);
    // The pointer points into the map and stays usable only while that date remains listed.
    return it == m_dates.end() ? nullptr : &it->second;
}

xmlNodePtr CHolidayExceptionList::ToXml(xmlNodePtr parent, const char *elementName) const
{
    // With a null elementName, the fields go directly into parent and parent itself is returned.
    xmlNodePtr node = parent;
    if (elementName) {
        node = wk_sched_new_element(parent, elementName);
        if (!node)
            WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToXml Failed to create node.");
    }
    if (!xmlNewChildInt(node, nullptr, "id", m_id))
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToXml Failed to add id node.");
    if (!xmlNewChildChar(node, nullptr, "name", m_name.c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToXml Failed to add name node.");
    if (!xmlNewChildBool(node, nullptr, "isHoliday", m_isHoliday))
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToXml Failed to add isHoliday node.");
    // Entries come out in the map's key order, one element per date.
    for (const auto &[date, description] : m_dates)
        DateToXml(node, "dateEntry", date, description);
    return node;
}

void CHolidayExceptionList::DateToXml(xmlNodePtr parent, const char *elementName, const CWKDate &date,
                                      const std::string &description)
{
    // Each entry is an element holding a date child, with the date's ToString text, and a
    // description child.
    xmlNodePtr entry = wk_sched_new_element(parent, elementName);
    if (!entry)
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::DateToXml Failed to create node.");
    if (!xmlNewChildChar(entry, nullptr, "date", date.ToString().c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::DateToXml Failed to add date node.");
    if (!xmlNewChildChar(entry, nullptr, "description", description.c_str()))
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::DateToXml Failed to add description node.");
}

void CHolidayExceptionList::ToChangeXml(xmlNodePtr parent, const CHolidayExceptionList &previous) const
{
    // The id is written first, even when nothing else changed, so an unchanged list yields just
    // this child.
    if (!xmlNewChildInt(parent, nullptr, "id", m_id))
        WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to add id node.");

    const bool nameChanged = m_name != previous.m_name;
    const bool kindChanged = m_isHoliday != previous.m_isHoliday;
    // changeParams appears only when the name or the kind differs, and it holds only the field or
    // fields that changed.
    if (nameChanged || kindChanged) {
        xmlNodePtr params = wk_sched_new_element(parent, "changeParams");
        if (!params)
            WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to create changeParams node.");
        if (nameChanged && !xmlNewChildChar(params, nullptr, "name", m_name.c_str()))
            WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to add name node.");
        if (kindChanged && !xmlNewChildBool(params, nullptr, "isHoliday", m_isHoliday))
            WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to add isHoliday node.");
    }

    // Walks the current dates. A date absent from previous becomes addDate. A date in both whose
    // description differs becomes changeDate, whose oldDate is the same date because only the text
    // changed. An identical entry writes nothing.
    for (const auto &[date, description] : m_dates) {
        const std::string *old = previous.FindDate(date);
        if (!old) {
            DateToXml(parent, "addDate", date, description);
        } else if (*old != description) {
            xmlNodePtr change = wk_sched_new_element(parent, "changeDate");
            if (!change)
                WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to create changeDate node.");
            if (!xmlNewChildChar(change, nullptr, "oldDate", date.ToString().c_str()))
                WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to add oldDate node.");
            if (!xmlNewChildChar(change, nullptr, "description", description.c_str()))
                WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to add description node.");
        }
    }

    // Dates found only in previous become deleteDate, after all adds and changes. Example:
    // previous {A:"x", B:"y"} and current {B:"z", C:"w"} give changeDate for B, then addDate for
    // C, then deleteDate for A.
    for (const auto &entry : previous.m_dates) {
        if (FindDate(entry.first))
            continue;
        xmlNodePtr del = wk_sched_new_element(parent, "deleteDate");
        if (!del)
            WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to create deleteDate node.");
        if (!xmlNewChildChar(del, nullptr, "date", entry.first.ToString().c_str()))
            WK_SCHED_THROW(WK_SYSTEM, "CHolidayExceptionList::ToChangeXml Failed to add date node.");
    }
}
