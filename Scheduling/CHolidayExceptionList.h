// A named list of dates with descriptions. A holiday list lets a schedule
// rule use the holiday day on its dates; an exception list makes an exception
// rule suspend alarms on its dates only.
#pragma once

#include "wk_date.h"

#include <libxml/tree.h>

#include <map>
#include <string>

class CHolidayExceptionList {
public:
    // Dates in date order with their descriptions.
    using DateMap = std::map<CWKDate, std::string>;

    // Throws CWK_StatusMsg (1) for an empty name or one longer than 128 bytes.
    CHolidayExceptionList(int id, const std::string &name, bool isHoliday);
    // Copies name, kind, dates and id; the copy is used by no rule.
    CHolidayExceptionList(const CHolidayExceptionList &other);
    // Replaces dates, name, kind and id; the use count stays.
    CHolidayExceptionList &operator=(const CHolidayExceptionList &other);
    virtual ~CHolidayExceptionList() = default;

    // Adds a date. A null or empty description becomes the date's wire text
    // ("2010-12-25"). 0, 1 (description over 128 bytes) or 34 (date already
    // listed; its description stays).
    int AddDate(const CWKDate &date, const char *description = nullptr);
    // 0, or 24 when the date is not listed.
    int DeleteDate(const CWKDate &date);
    // The date's description, or null when it is not listed.
    const std::string *FindDate(const CWKDate &date) const;
    // Whether the time's date is listed.
    bool IsDateInList(const wk_time &t) const { return FindDate(CWKDate(t)) != nullptr; }

    const DateMap &GetDates() const { return m_dates; }

    const std::string &GetName() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }
    bool IsHoliday() const { return m_isHoliday; }
    void SetIsHoliday(bool isHoliday) { m_isHoliday = isHoliday; }
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }

    // Number of rules that refer to the list; kept by the rules.
    int GetUseCount() const { return m_useCount; }
    void IncrementUseCount() { ++m_useCount; }
    void DecrementUseCount() { --m_useCount; }

    // Writes "id", "name", "isHoliday" and one "dateEntry" per date into a new
    // child called elementName, or straight into parent when elementName is
    // null. Returns the element written into. Throws CWK_StatusMsg (7).
    xmlNodePtr ToXml(xmlNodePtr parent, const char *elementName) const;
    // Called on the edited version with the version the AMS last confirmed:
    // writes "id", then what changed ("changeParams", "changeDate", "addDate",
    // "deleteDate") into parent. Throws CWK_StatusMsg (7).
    void ToChangeXml(xmlNodePtr parent, const CHolidayExceptionList &previous) const;

private:
    static void DateToXml(xmlNodePtr parent, const char *elementName, const CWKDate &date,
                          const std::string &description);

    std::string m_name;
    bool m_isHoliday = true;
    DateMap m_dates;
    int m_id = 0;
    int m_useCount = 0;
};
