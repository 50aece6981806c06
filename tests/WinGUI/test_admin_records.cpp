// The records of the administration tabs: the natural order of Izo servers
// and the permission vocabulary of users.
#include "OrvRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Calls BuildSortKey after setting the name, so the sortKey the tests check matches that name.
CIzoServerParams server(const std::string &name, bool deleted = false)
{
    CIzoServerParams s;
    s.name = name;
    s.deleted = deleted;
    s.BuildSortKey();
    return s;
}

} // namespace

// The cases show how keys are built: leading zeros are dropped ("Cam02" gives "2"), an all-zero
// number becomes an empty piece ("x000y"), a name that starts with a digit gets an empty text
// piece first, and an empty name gives an empty key.
TEST(AdminRecords, SortKeyAlternatesTextAndNumberPieces)
{
    struct {
        const char *name;
        std::vector<std::string> key;
    } cases[] = {
        {"Cam2", {"Cam", "2"}},
        {"cam10b", {"cam", "10", "b"}},
        {"Cam02", {"Cam", "2"}},
        {"007", {"", "7"}},
        {"x000y", {"x", "", "y"}},
        {"plain", {"plain"}},
        {"", {}},
        {"1a2", {"", "1", "a", "2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(server(c.name).sortKey, c.key);
    }
}

// The expected order compares text pieces without regard to case ("cam1b" comes before "Cam2"),
// number pieces by value (9 before 10), and puts the deleted "Alpha" last even though it sorts
// first by name.
TEST(AdminRecords, ServersSortNaturallyWithDeletedLast)
{
    std::vector<CIzoServerParams> servers = {server("cam10"), server("Alpha", true), server("Cam2"),
                                             server("cam1b"), server("Cam9"), server("beta")};
    std::sort(servers.begin(), servers.end());
    std::vector<std::string> names;
    for (const auto &s : servers)
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"beta", "cam1b", "Cam2", "Cam9", "cam10", "Alpha"}));

    // Equal keys: neither is smaller; a shorter key is smaller.
    EXPECT_FALSE(server("Cam02") < server("cam2"));
    EXPECT_FALSE(server("cam2") < server("Cam02"));
    EXPECT_TRUE(server("Cam") < server("Cam1"));
    // Number pieces of equal length compare as texts.
    EXPECT_TRUE(server("a19") < server("a21"));
}

// Lookup is exact: a lowercase name, trailing space or null pointer gives -1.
TEST(AdminRecords, PermissionNamesMatchExactly)
{
    EXPECT_EQ(wk_orv_permission_index("ADMIN"), ORV_PERM_ADMIN);
    EXPECT_EQ(wk_orv_permission_index("MODIFY_ALARM_DATA"), ORV_PERM_MODIFY_ALARM_DATA);
    EXPECT_EQ(wk_orv_permission_index("READ_CONFIG"), ORV_PERM_READ_CONFIG);
    EXPECT_EQ(wk_orv_permission_index("admin"), -1);
    EXPECT_EQ(wk_orv_permission_index("ADMIN "), -1);
    EXPECT_EQ(wk_orv_permission_index(nullptr), -1);

    COrvUserParams user;
    user.SetPermission(ORV_PERM_SEARCH, true);
    user.SetPermission(ORV_PERM_WRITE_CONFIG, true); // not held by this console
    EXPECT_TRUE(user.search);
    EXPECT_FALSE(user.HasPermission(ORV_PERM_WRITE_CONFIG));
    // Only the search flag is set; every other flag stays false.
    EXPECT_FALSE(user.admin || user.liveView || user.modifyAlarmData);

    COrvUserParams a, b;
    a.username = "bob";
    b.username = "Alice";
    EXPECT_TRUE(b < a);
}
