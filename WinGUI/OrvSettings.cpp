/*
 * Keeps the remembered hosts and the user name in an IOrvSettingsStore. Hosts sit in index order
 * with the newest first, and the first empty entry ends the list. OrvMoveHostToFront and
 * ForgetHost change the list in memory. RememberHost, WriteRememberedHosts and ForgetHost write it
 * back value by value.
 */
#include "OrvSettings.h"

#include <cctype>
#include <cstdio>

namespace {

bool equals_ignoring_case(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

bool OrvMoveHostToFront(OrvHostList &hosts, const std::string &host)
{
    // An empty entry marks the end of the list; an empty host would end it
    // at the front and hide every remembered host.
    if (host.empty())
        return false;
    // For example, with A, B, C, "" and "" and the new host D, found stays 4, the shift gives A,
    // B, C at 1 to 3, and the list becomes D, A, B, C, "". If the host is B instead, found is 1
    // and the list becomes B, A, C.
    int found = ORV_REMEMBERED_HOST_COUNT - 1; // not found: the oldest is dropped
    for (int i = 0; i < ORV_REMEMBERED_HOST_COUNT && !hosts[i].empty(); ++i) {
        if (equals_ignoring_case(hosts[i], host)) {
            found = i;
            break;
        }
    }
    for (int i = found; i > 0; --i)
        hosts[i] = std::move(hosts[i - 1]);
    // The stored spelling is the caller's, even when an entry matched with different case.
    hosts[0] = host;
    return true;
}

std::string OrvSettings::HostValueName(int index)
{
    char name[32];
    // For example, index 2 gives "RemoteHost2".
    snprintf(name, sizeof name, "RemoteHost%d", index);
    return name;
}

bool OrvSettings::Read(const std::string &name, std::string &value)
{
    std::string text;
    // A value of 300 or more bytes counts as not read, so at most 299 characters are accepted.
    if (!m_store.ReadString(kSubkey, name, text) || text.size() >= kValueBufferSize)
        return false;
    value = std::move(text);
    return true;
}

void OrvSettings::ReadRememberedHosts(OrvHostList &hosts)
{
    int i = 0;
    for (; i < ORV_REMEMBERED_HOST_COUNT; ++i)
        if (!Read(HostValueName(i), hosts[i]))
            break;
    // Entries from the first failed read onward are cleared, so stale hosts do not survive.
    for (; i < ORV_REMEMBERED_HOST_COUNT; ++i)
        hosts[i].clear();
}

void OrvSettings::ReadUserName(std::string &userName)
{
    // The result is ignored: a failed read keeps the name the caller passed.
    Read(kUserNameValue, userName);
}

void OrvSettings::RememberHost(OrvHostList &hosts, const std::string &host)
{
    if (OrvMoveHostToFront(hosts, host))
        WriteRememberedHosts(hosts);
}

void OrvSettings::WriteRememberedHosts(const OrvHostList &hosts)
{
    // Stops at the first empty entry or the first failed write.
    for (int i = 0; i < ORV_REMEMBERED_HOST_COUNT && !hosts[i].empty(); ++i)
        if (!m_store.WriteString(kSubkey, HostValueName(i), hosts[i]))
            break;
}

bool OrvSettings::ForgetHost(OrvHostList &hosts, const std::string &host)
{
    int found = -1;
    // The search stops at the first match, and only up to the first empty entry.
    for (int i = 0; i < ORV_REMEMBERED_HOST_COUNT && !hosts[i].empty() && found < 0; ++i)
        if (equals_ignoring_case(hosts[i], host))
            found = i;
    if (found < 0)
        return false;
    // For example, forgetting B from A, B, C, "", "" gives A, C, "", "", "", with the last entry
    // cleared.
    for (int i = found; i + 1 < ORV_REMEMBERED_HOST_COUNT; ++i)
        hosts[i] = std::move(hosts[i + 1]);
    hosts[ORV_REMEMBERED_HOST_COUNT - 1].clear();
    // Every value is written, the empty ones too, so that no entry that was
    // moved up is still read at its old place.
    for (int i = 0; i < ORV_REMEMBERED_HOST_COUNT; ++i)
        if (!m_store.WriteString(kSubkey, HostValueName(i), hosts[i]))
            break;
    return true;
}

bool OrvSettings::WriteUserName(const std::string &userName)
{
    return m_store.WriteString(kSubkey, kUserNameValue, userName);
}
