// Connection settings of the console and the remembered AMS hosts.
//
// The remembered hosts and the last user name are kept in a key/value store
// under the subkey "ORV": values "RemoteHost0" to "RemoteHost4" (index 0 the
// newest) and "RemoteUsername". The store is an interface so that the Qt
// console backs it with QSettings and tests with a map.
#pragma once

#include "wk_protocol.h"

#include <array>
#include <string>

// The AMS connection of the next or current session.
struct OrvConnectionSettings {
    std::string host = "127.0.0.1";
    int defaultPort = WK_DEFAULT_PORT; // used when the host text names no port
    int port = WK_DEFAULT_PORT;
    std::string userName;
    std::string password; // held in memory only

    // The console logs on at once, without the logon dialog, when both the
    // user name and the password are known.
    bool ConnectsAtStart() const { return !host.empty() && !userName.empty() && !password.empty(); }
};

// A store of text values grouped under subkeys. Both operations report
// success; a failed read leaves value unspecified.
class IOrvSettingsStore {
public:
    virtual ~IOrvSettingsStore() = default;
    virtual bool ReadString(const std::string &subkey, const std::string &name,
                            std::string &value) = 0;
    virtual bool WriteString(const std::string &subkey, const std::string &name,
                             const std::string &value) = 0;
};

enum { ORV_REMEMBERED_HOST_COUNT = 5 };
using OrvHostList = std::array<std::string, ORV_REMEMBERED_HOST_COUNT>;

// Moves host to the front of the list: an entry equal to it ignoring case
// (searched up to the first empty entry) is taken out, otherwise the oldest
// entry is dropped. An empty host changes nothing and gives false.
bool OrvMoveHostToFront(OrvHostList &hosts, const std::string &host);

class OrvSettings {
public:
    static constexpr const char *kSubkey = "ORV";
    static constexpr const char *kUserNameValue = "RemoteUsername";
    // Values are read into a buffer of this many bytes: a longer value does
    // not read.
    static constexpr size_t kValueBufferSize = 300;

    explicit OrvSettings(IOrvSettingsStore &store) : m_store(store) {}

    // Reads "RemoteHost0".. in order; the first value that does not read
    // empties it and every later entry.
    void ReadRememberedHosts(OrvHostList &hosts);
    // Replaces userName when "RemoteUsername" reads; keeps it otherwise.
    void ReadUserName(std::string &userName);
    // After a logon: moves host to the front and writes the list up to its
    // first empty entry or first failed write. Values beyond are left as
    // they are.
    void RememberHost(OrvHostList &hosts, const std::string &host);
    void WriteRememberedHosts(const OrvHostList &hosts);
    // Takes the host (equal ignoring case) out of the list and writes the
    // whole list, emptying the values after its last entry. False when the
    // host was not listed.
    bool ForgetHost(OrvHostList &hosts, const std::string &host);
    // False when the write failed (not reported to the user).
    bool WriteUserName(const std::string &userName);

    static std::string HostValueName(int index);

private:
    bool Read(const std::string &name, std::string &value);

    IOrvSettingsStore &m_store;
};
