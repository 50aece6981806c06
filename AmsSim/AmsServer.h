// amsim in process: the AMS stand-in that integration tests of the console
// start on 127.0.0.1 and talk to over HTTP.
//
//     AmsServerOptions options;            // ":memory:", demo data, admin/admin123
//     AmsServer server(options);
//     server.start();                      // throws AmsError when it cannot listen
//     connect the console to 127.0.0.1:server.port() ...
//     server.waitForRequests("/getServerList.xml", 1, 5000);
//     EXPECT_EQ(server.servers().size(), ...);
//     server.stop();                       // also done by the destructor
//
// Besides serving every page of the protocol, it offers what a test needs:
// the log of requests as the server saw them (with waits on it), triggers
// that push status-stream payloads, the "SHUTTING" notice, fault switches
// per page, and read access to the current data as plain records.
#pragma once

#include "AmsData.h"
#include "AmsError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AmsServerOptions {
    std::string address = "127.0.0.1";
    int port = 0;                    // 0 picks a free port
    std::string dbPath = ":memory:"; // a file keeps the data across restarts
    std::string adminUser = "admin";
    std::string adminPassword = "admin123";
    // Also on an existing database: make sure the administrator account exists
    // with these credentials (the command line sets it when --user or
    // --password is given).
    bool ensureAdmin = false;
    // Accepted authorization schemes in order of preference; an empty list
    // turns authentication off (requests act as the administrator).
    std::vector<std::string> authTypes = {"UsernameTokenSHA1", "UsernamePasswordSHA1", "Basic"};
    std::vector<std::string> languages = {"en-US", "fr-FR"};
    bool suspension = true;          // "ALARM_SUSPENSION" in the server information
    int keepAliveMs = 10000;         // keep-alive interval on quiet streams
    bool keepAliveEmptyBody = false; // keep-alives as empty "keep-alive" answers
    int sessionExpiryMs = 300000;    // a session without logon stream expires after this
    int tokenWindowSeconds = 300;    // freshness window of the token schemes
    int readTimeoutMs = 10000;       // a request must arrive completely (a first one begin) within this
    int maxConnections = 64;
    bool seedDemo = true;  // demo data in a new database
    int largeServers = 0;  // > 0: load data of that many servers instead of the demo
    int simulateSeconds = 0; // > 0: status flips and camera list changes at that interval
    bool logRequests = false; // an INFO log line per request
    // The wall clock (UTC milliseconds since 1970); tests may replace it.
    std::function<int64_t()> clockMs;
};

// A fault switch for one page (its path, "/getServerList.xml") or for every
// page ("*"). A page's own switch wins over "*".
struct AmsFault {
    int delayMs = 0;              // wait before answering (the request is handled)
    long long dropAfterBytes = -1; // write only this many bytes of the answer, then close
    int httpStatus = 0;           // answer with this status and a commandStatus of wkStatus,
    int wkStatus = 7;             //   without handling the request
    bool malformedBody = false;   // a 200 answer whose body is not well-formed XML
    long long oversizeBytes = 0;  // a 200 answer with a body of this many bytes
    int times = -1;               // number of requests it applies to; -1 every one
};

struct AmsLoggedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;
    std::string body;
    std::string user;    // the authenticated user, "" when none
    int httpStatus = 0;  // of the answer
    int64_t timeMs = 0;  // UTC milliseconds since 1970
};

class AmsServer {
public:
    explicit AmsServer(AmsServerOptions options = {});
    ~AmsServer();
    AmsServer(const AmsServer &) = delete;
    AmsServer &operator=(const AmsServer &) = delete;

    // Opens the store (creating and seeding it when new) and starts
    // listening. Throws AmsError. The data accessors below need a started
    // (or stopped) server; before start() they throw AmsError.
    void start();
    int port() const;
    // Ends every stream and connection and joins every thread.
    void stop();

    // ---- the request log ----------------------------------------------------
    std::vector<AmsLoggedRequest> requests() const;
    void clearRequests();
    // Waits until at least count requests (of that path; "" for any) were
    // logged. False on time-out.
    bool waitForRequests(const std::string &path, size_t count, int timeoutMs) const;

    // Waits until at most that many client connections are open.
    bool waitForOpenConnections(int atMost, int timeoutMs) const;
    // Waits until at least that many connections wait for a request.
    bool waitForIdleConnections(int atLeast, int timeoutMs) const;

    // ---- streams --------------------------------------------------------------
    int openLogonStreams() const;
    int openStatusStreams() const;
    bool waitForStatusStreams(int count, int timeoutMs) const;
    bool waitForLogonStreams(int count, int timeoutMs) const;
    // Waits until no logon stream is open any more (after sendShutting()).
    bool waitForLogonStreamsClosed(int timeoutMs) const;
    std::vector<std::string> sessionIds() const;
    // Marks the server reachable or not and pushes izoServerStatus and
    // IzoCameraListChange.
    void setServerReachable(int serverId, bool reachable);
    // Changes a server's time zone (nothing: unknown) and pushes izoServerStatus.
    void setServerTimeZone(int serverId, const std::optional<AmsTimeZone> &zone);
    // Replaces a server's cameras and pushes IzoCameraListChange.
    void setServerCameras(int serverId, const std::vector<AmsCamera> &cameras);
    // Changes the AMS's time zone and pushes AMServerStatus.
    void setAmsTimeZone(const AmsTimeZone &zone);
    // Pushes the current state without changing it.
    void pushServerStatus(int serverId);
    void pushAmsStatus();
    void pushCameraListChange(int serverId);
    // Pushes any document on the status streams of that kind (2 izoServerStatus,
    // 4 AMServerStatus, 8 IzoCameraListChange; 14 all), e.g. a malformed one.
    void pushRaw(unsigned kind, const std::string &body);
    // The "SHUTTING" notice on every logon stream, which then closes.
    void sendShutting();

    // ---- faults -----------------------------------------------------------
    void setFault(const std::string &path, const AmsFault &fault);
    void clearFaults();

    // ---- the current data -----------------------------------------------------
    std::vector<AmsIzoServer> servers() const;
    std::vector<AmsUser> users() const;
    std::vector<AmsAckState> ackStates() const;
    AmsDbProperties dbProperties() const;
    AmsTimeZone amsTimeZone() const;
    std::vector<AmsDateList> dateLists() const;
    std::vector<AmsSchedule> schedules() const;
    std::vector<AmsRule> rules() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
