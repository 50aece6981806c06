/*
 * Exercises the date list that schedule and exception rules refer to. The tests cover adding and
 * deleting dated entries with descriptions, lookup by date and by time, the name length limits,
 * XML output of the whole list and of its differences from another list, and copying and cloning.
 * Each test builds its own lists, so no state crosses tests. Log text is read through a
 * WkLogCapture that is alive around the calls whose messages are checked.
 */
#include "CAmsHolidayExceptionList.h"
#include "sched_test_util.h"
#include "wk_log_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(DateList, AddDateDescriptions)
{
    CHolidayExceptionList list(1, "Fêtes", true);
    EXPECT_EQ(list.AddDate({2010, 12, 25}), 0);
    EXPECT_EQ(list.AddDate({2010, 1, 1}, ""), 0);
    EXPECT_EQ(list.AddDate({2010, 7, 14}, std::string(128, 'd').c_str()), 0);
    {
        WkLogCapture log;
        EXPECT_EQ(list.AddDate({2010, 8, 15}, std::string(129, 'd').c_str()), 1);
        EXPECT_TRUE(log.contains("CHolidayExceptionList::AddDate invalid description length"));
        EXPECT_EQ(list.AddDate({2010, 12, 25}, "Noël"), 34);
        EXPECT_TRUE(log.contains("CHolidayExceptionList::AddDate date already in list"));
    }
    ASSERT_NE(list.FindDate({2010, 12, 25}), nullptr);
    EXPECT_EQ(*list.FindDate({2010, 12, 25}), "2010-12-25");
    EXPECT_EQ(*list.FindDate({2010, 1, 1}), "2010-01-01");
    EXPECT_EQ(list.FindDate({2010, 8, 15}), nullptr);
    // Three dates remain: 12-25, 01-01 and 07-14. The refused 08-15 and the duplicate add nothing.
    EXPECT_EQ(list.GetDates().size(), 3u);

    // Membership covers the whole calendar day: 23:59:59 on the 25th is inside and midnight of the
    // 26th is outside.
    EXPECT_TRUE(list.IsDateInList(MakeTime(2010, 12, 25, 23, 59, 59)));
    EXPECT_FALSE(list.IsDateInList(MakeTime(2010, 12, 26, 0, 0, 0)));

    WkLogCapture log;
    // Deleting a date that is not present returns status 24 and logs, rather than throwing.
    EXPECT_EQ(list.DeleteDate({2010, 8, 15}), 24);
    EXPECT_TRUE(log.contains("CHolidayExceptionList::DeleteDate date not in list"));
    EXPECT_EQ(list.DeleteDate({2010, 12, 25}), 0);
    EXPECT_FALSE(list.IsDateInList(MakeTime(2010, 12, 25, 12, 0, 0)));
}

TEST(DateList, NameLength)
{
    EXPECT_NO_THROW(CHolidayExceptionList(1, std::string(128, 'n'), false));
    std::string text;
    // ThrownStatus returns the status of the thrown message and fills the text. A 129-character
    // name and an empty name are both refused in the constructor.
    EXPECT_EQ(ThrownStatus([] { CHolidayExceptionList(1, std::string(129, 'n'), false); }, &text), 1);
    EXPECT_EQ(text, "CHolidayExceptionList::CHolidayExceptionList invalid list name length");
    EXPECT_EQ(ThrownStatus([] { CHolidayExceptionList(1, "", false); }), 1);
}

TEST(DateList, ToXmlWritesDefaultDescription)
{
    CHolidayExceptionList list(7, "Holidays", true);
    ASSERT_EQ(list.AddDate({2010, 12, 25}), 0);
    ASSERT_EQ(list.AddDate({2010, 1, 1}, "New year"), 0);
    XmlParent xml;
    list.ToXml(xml.root, "holidayList");
    // Entries come out in date order, so 01-01 precedes 12-25 though added later, and an entry
    // with no description writes its date text as the description.
    EXPECT_EQ(XmlShape(xml.root), "req{holidayList{id=7;name=Holidays;isHoliday=true;"
                                  "dateEntry{date=2010-01-01;description=New year};"
                                  "dateEntry{date=2010-12-25;description=2010-12-25}}}");
    XmlParent bare;
    // With a null node name the fields go straight into the parent. An empty list writes no
    // dateEntry.
    CHolidayExceptionList(8, "Empty", false).ToXml(bare.root, nullptr);
    EXPECT_EQ(XmlShape(bare.root), "req{id=8;name=Empty;isHoliday=false}");
}

// ToChangeXml writes only what differs from the base. The id is always written, so an unchanged
// copy yields just "id=3".
TEST(DateList, ToChangeXml)
{
    CHolidayExceptionList base(3, "Base", true);
    ASSERT_EQ(base.AddDate({2010, 1, 1}, "New year"), 0);
    ASSERT_EQ(base.AddDate({2010, 5, 1}, "Labour day"), 0);

    struct Case {
        const char *what;
        std::function<void(CHolidayExceptionList &)> edit;
        const char *expected;
    } cases[] = {
        {"identical", [](CHolidayExceptionList &) {}, "id=3"},
        {"rename", [](CHolidayExceptionList &l) { l.SetName("Renamed"); }, "id=3;changeParams{name=Renamed}"},
        {"kind switch", [](CHolidayExceptionList &l) { l.SetIsHoliday(false); },
         "id=3;changeParams{isHoliday=false}"},
        {"rename and switch",
         [](CHolidayExceptionList &l) {
             l.SetName("Both");
             l.SetIsHoliday(false);
         },
         "id=3;changeParams{name=Both;isHoliday=false}"},
        {"name differs in case only", [](CHolidayExceptionList &l) { l.SetName("BASE"); },
         "id=3;changeParams{name=BASE}"},
        {"description",
         [](CHolidayExceptionList &l) {
             // Deleting and re-adding a date with a new text is reported as one changeDate keyed
             // by the old date, not as a delete plus an add.
             ASSERT_EQ(l.DeleteDate({2010, 5, 1}), 0);
             ASSERT_EQ(l.AddDate({2010, 5, 1}, "Fête du travail"), 0);
         },
         "id=3;changeDate{oldDate=2010-05-01;description=Fête du travail}"},
        {"add and delete",
         [](CHolidayExceptionList &l) {
             ASSERT_EQ(l.DeleteDate({2010, 1, 1}), 0);
             ASSERT_EQ(l.AddDate({2010, 7, 14}), 0);
         },
         "id=3;addDate{date=2010-07-14;description=2010-07-14};deleteDate{date=2010-01-01}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh copy of base, so edits never accumulate from one case to the
        // next.
        CHolidayExceptionList edited(base);
        c.edit(edited);
        XmlParent xml;
        edited.ToChangeXml(xml.root, base);
        EXPECT_EQ(XmlChildren(xml.root), c.expected);
    }
}

TEST(DateList, CopyAssignAndClone)
{
    CAmsHolidayExceptionList list(2, "Ex", false);
    ASSERT_EQ(list.AddDate({2011, 2, 3}, "x"), 0);
    list.IncrementUseCount();
    // The copy is made through the base class. The use count is not carried over and starts at 0.
    CHolidayExceptionList copy(list);
    EXPECT_EQ(copy.GetUseCount(), 0);
    EXPECT_FALSE(copy.IsHoliday());

    CHolidayExceptionList other(9, "Other", true);
    other.IncrementUseCount();
    // Assignment takes the id and the dates from the source.
    other = list;
    EXPECT_EQ(other.GetUseCount(), 1);
    EXPECT_EQ(other.GetId(), 2);
    EXPECT_EQ(other.GetDates().size(), 1u);

    // A clone is marked as such and has an empty name, but it keeps the dates.
    auto clone = CAmsHolidayExceptionList::Clone(list);
    EXPECT_TRUE(clone->IsClone());
    EXPECT_EQ(clone->GetName(), "");
    EXPECT_EQ(clone->GetDates().size(), 1u);

    std::map<CWKDate, CAmsHolidayExceptionList::DisplayDate> shown;
    // GetDatesWithDisplayText fills a map keyed by date with the stored description and a
    // formatted display text.
    list.GetDatesWithDisplayText(shown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.begin()->second.description, "x");
    EXPECT_FALSE(shown.begin()->second.displayText.empty());
}

} // namespace
