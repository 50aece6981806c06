/*
 * Implements the helpers behind the record types: case-insensitive name comparison, natural-order
 * sort keys for server names, permission lookup by wire name, and the orderings of servers and
 * users. The server ordering reads only sortKey, so BuildSortKey must run again after the name
 * changes.
 */
#include "OrvRecords.h"

#include "wk_text.h"

#include <cstring>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

// Letter case is ignored in every alphabet and whatever the process locale
// (names come from the AMS in UTF-8 and are typed in any language).
int wk_orv_compare_no_case(const std::string &a, const std::string &b)
{
    return sign(wk_utf8_compare_nocase(a, b));
}

// Example: "Srv007b" gives {"Srv", "7", "b"}, "12" gives {"", "12"} and an empty name gives an
// empty key.
void CIzoServerParams::BuildSortKey()
{
    sortKey.clear();
    size_t i = 0;
    const size_t n = name.size();
    while (i < n) {
        size_t start = i;
        while (i < n && !is_digit(name[i]))
            ++i;
        sortKey.push_back(name.substr(start, i - start));
        if (i >= n)
            break;
        start = i;
        while (i < n && is_digit(name[i]))
            ++i;
        size_t first = start;
        // Stripping leading zeros turns an all-zero run such as "000" into an empty piece, so "0"
        // and "00" compare equal.
        while (first < i && name[first] == '0')
            ++first;
        sortKey.push_back(name.substr(first, i - first));
    }
}

int wk_orv_compare_sort_keys(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        int c;
        // Even indexes are always text pieces and odd ones number pieces, because BuildSortKey
        // always starts with a text piece.
        if (i % 2 == 0) {
            c = wk_orv_compare_no_case(a[i], b[i]);
        } else if (a[i].size() != b[i].size()) {
            c = a[i].size() < b[i].size() ? -1 : 1;
        } else {
            c = sign(a[i].compare(b[i]));
        }
        if (c)
            return c;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool CIzoServerParams::operator<(const CIzoServerParams &other) const
{
    // When exactly one server is deleted, the active one sorts first.
    if (deleted != other.deleted)
        return !deleted;
    return wk_orv_compare_sort_keys(sortKey, other.sortKey) < 0;
}

int wk_orv_permission_index(const char *xmlName)
{
    if (!xmlName)
        return -1;
    for (int i = 0; i < ORV_PERM_COUNT; ++i)
        if (strcmp(kOrvPermissions[i].xmlName, xmlName) == 0)
            return i;
    return -1;
}

bool COrvUserParams::HasPermission(int index) const
{
    // Only the four shown permissions have fields here.
    switch (index) {
    case ORV_PERM_ADMIN:
        return admin;
    case ORV_PERM_LIVE_VIEW:
        return liveView;
    case ORV_PERM_SEARCH:
        return search;
    case ORV_PERM_MODIFY_ALARM_DATA:
        return modifyAlarmData;
    default:
        return false;
    }
}

void COrvUserParams::SetPermission(int index, bool held)
{
    switch (index) {
    case ORV_PERM_ADMIN:
        admin = held;
        break;
    case ORV_PERM_LIVE_VIEW:
        liveView = held;
        break;
    case ORV_PERM_SEARCH:
        search = held;
        break;
    case ORV_PERM_MODIFY_ALARM_DATA:
        modifyAlarmData = held;
        break;
    default:
        break;
    }
}

bool COrvUserParams::operator<(const COrvUserParams &other) const
{
    return wk_orv_compare_no_case(username, other.username) < 0;
}
