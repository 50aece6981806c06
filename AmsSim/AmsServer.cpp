/*
 * Runs the AMS test server in process: Impl owns the options, store, sessions, stream hub,
 * authentication, pages and HTTP server, and start() builds them in that order before listening.
 * Each request passes through Impl::handle, which applies any fault switch for its path, otherwise
 * lets the pages answer, then logs the request and wakes anyone waiting on the log. A housekeeping
 * thread wakes about once a second to drop expired sessions and, when asked, to run simulation
 * steps. stop() ends that thread, the streams and the HTTP server but keeps the store, so the data
 * accessors still work afterwards. The accessors throw through checkedStore() until start() has
 * created the store.
 */
#include "AmsServer.h"

#include "AmsAuth.h"
#include "AmsDocuments.h"
#include "AmsHttpServer.h"
#include "AmsPages.h"
#include "AmsSessions.h"
#include "AmsStore.h"
#include "AmsStreamHub.h"
#include "wk_log.h"
#include "wk_status.h"

#include <libxml/parser.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

namespace {

// The default clock, used when the options bring none.
int64_t systemMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The closing tag does not match the open <notClosed>, so any XML parser rejects this body.
std::string malformedBody()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<malformed><notClosed></malformed>\n";
}

// Returns exactly bytes characters. Head and tail take 63, so 100 bytes gives head, 37 spaces and
// tail, while 40 bytes gives 40 spaces with no markup.
std::string oversizedBody(long long bytes)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oversized>";
    const std::string tail = "</oversized>\n";
    auto size = static_cast<size_t>(bytes);
    if (size < head.size() + tail.size())
        return std::string(size, ' ');
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

} // namespace

struct AmsServer::Impl {
    // sessions and auth read this->options, not the moved-from parameter; this only works because
    // options is declared before them.
    explicit Impl(AmsServerOptions options)
        : options(std::move(options)),
          sessions(this->options.sessionExpiryMs),
          auth(this->options.authTypes, this->options.tokenWindowSeconds)
    {
        if (!this->options.clockMs)
            this->options.clockMs = systemMs;
    }

    AmsHttpResponse handle(const AmsHttpRequest &request);
    std::optional<AmsFault> takeFault(const std::string &path);
    void housekeeping();
    // The store exists from the first start() on and is never released by stop(), so this throws
    // only before the first start.
    AmsStore &checkedStore() const
    {
        if (!store)
            throw AmsError(WK_FUNCTION_UNAVAILABLE, "the server has not been started");
        return *store;
    }
    void simulateStep(unsigned step);

    AmsServerOptions options;
    std::unique_ptr<AmsStore> store;
    AmsSessions sessions;
    AmsStreamHub hub;
    AmsAuth auth;
    std::unique_ptr<AmsPages> pages;
    std::unique_ptr<AmsHttpServer> http;

    // Keyed by page path or "*", and guarded by faultMutex because HTTP threads and the test
    // thread both reach it.
    std::mutex faultMutex;
    std::map<std::string, AmsFault> faults;

    // Mutable so the const wait and copy methods can lock it.
    mutable std::mutex logMutex;
    mutable std::condition_variable logChanged;
    std::vector<AmsLoggedRequest> log;

    std::mutex stopMutex;
    std::condition_variable stopCv;
    // Read and written only under stopMutex; stop() sets it and the housekeeper polls it.
    bool stopping = false;
    std::thread housekeeper;
};

// The page's own switch is looked up before "*". A times of -1 or 0 is never counted down, so the
// switch stays. A positive count drops by one per request: with times 2, the second call still
// returns the fault but erases it. The copy is taken before the decrement.
std::optional<AmsFault> AmsServer::Impl::takeFault(const std::string &path)
{
    std::lock_guard lock(faultMutex);
    auto it = faults.find(path);
    if (it == faults.end())
        it = faults.find("*");
    if (it == faults.end())
        return std::nullopt;
    AmsFault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        faults.erase(it);
    return fault;
}

AmsHttpResponse AmsServer::Impl::handle(const AmsHttpRequest &request)
{
    // An httpStatus switch wins over a malformed body, which wins over an oversized one; in those
    // three cases the pages never see the request, so user stays empty.
    std::optional<AmsFault> fault = takeFault(request.path);
    std::string user;
    AmsHttpResponse response;
    if (fault && fault->httpStatus != 0)
        response = pages->refusal(fault->httpStatus, fault->wkStatus, "fault injected for " + request.path,
                                  AmsPages::languageOf(request));
    else if (fault && fault->malformedBody)
        response.body = malformedBody();
    else if (fault && fault->oversizeBytes > 0)
        response.body = oversizedBody(fault->oversizeBytes);
    else
        response = pages->handle(request, &user);
    // Delay and truncation apply to every faulted answer, including one the pages produced
    // normally.
    if (fault) {
        response.delayMs = fault->delayMs;
        response.dropAfterBytes = fault->dropAfterBytes;
    }
    if (options.logRequests)
        wk_log_message(WK_LOG_INFO, "%s %s -> %d%s%s", request.method.c_str(), request.target.c_str(),
                       response.status, user.empty() ? "" : " as ", user.c_str());
    {
        // The entry is added after the answer is built, so a waiter that wakes can already see its
        // status.
        std::lock_guard lock(logMutex);
        log.push_back(AmsLoggedRequest{request.method, request.target, request.path, request.body, user,
                                       response.status, options.clockMs()});
    }
    logChanged.notify_all();
    return response;
}

// Each call copies the live servers and acts on one of them. step / 3 picks the server and step %
// 3 the action, so every server gets three steps in turn. With two servers, step 4 picks server 1
// and renames camera 4 % its camera count.
void AmsServer::Impl::simulateStep(unsigned step)
{
    std::vector<AmsIzoServer> active;
    for (AmsIzoServer &server : store->servers())
        if (!server.deleted())
            active.push_back(std::move(server));
    if (active.empty())
        return;
    AmsIzoServer &server = active[(step / 3) % active.size()];
    switch (step % 3) {
    case 0: // the server becomes unreachable, or reachable again
        // The value read here is the state before the toggle, so each visit flips reachability.
        store->setConnectFailed(server.id, !server.connectFailed);
        pages->publishServer(server.id, true, true);
        break;
    case 1: { // a camera is renamed
        if (server.cameras.empty() || server.connectFailed)
            break;
        AmsCamera &camera = server.cameras[step % server.cameras.size()];
        static const std::string moved = " (déplacée)";
        size_t mark = camera.name.find(moved);
        // The suffix is added when absent; when present, it and anything after it are removed, so
        // a renamed camera returns to its name on the next visit.
        camera.name = mark == std::string::npos ? camera.name + moved : camera.name.substr(0, mark);
        store->setCameras(server.id, server.cameras);
        pages->publishServer(server.id, false, true);
        break;
    }
    default:
        hub.publish(AmsStream::AMS_STATUS, ams_doc_ams_status(store->amsTimeZone()));
        break;
    }
}

// The lock is held only around the wait, so stop() can set stopping while a step runs. The next
// step comes one interval after the previous one was due, not after it ran.
void AmsServer::Impl::housekeeping()
{
    unsigned step = 0;
    auto nextSimulation = std::chrono::steady_clock::now() + std::chrono::seconds(options.simulateSeconds);
    std::unique_lock lock(stopMutex);
    while (!stopping) {
        stopCv.wait_for(lock, std::chrono::seconds(1));
        if (stopping)
            break;
        lock.unlock();
        sessions.ids(options.clockMs()); // drops expired sessions
        if (options.simulateSeconds > 0 && std::chrono::steady_clock::now() >= nextSimulation) {
            try {
                simulateStep(step++);
            } catch (const AmsError &) {
                // A store failure skips this step; the next one tries again.
            }
            nextSimulation += std::chrono::seconds(options.simulateSeconds);
        }
        lock.lock();
    }
}

AmsServer::AmsServer(AmsServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

AmsServer::~AmsServer() { stop(); }

// A second start while listening does nothing. Each scheme is checked before the store is opened,
// so a bad name fails without touching the database. Seeding happens only for an empty store: load
// data first, then the demo data, else just the administrator.
void AmsServer::start()
{
    Impl &impl = *m_impl;
    if (impl.http)
        return;
    xmlInitParser();
    const AmsServerOptions &options = impl.options;
    for (const std::string &scheme : options.authTypes) {
        bool known = false;
        for (const char *name : AmsAuth::SCHEME_NAMES)
            known = known || scheme == name;
        if (!known)
            throw AmsError(WK_BAD_PARAMETER, "unknown authorization scheme \"" + scheme + "\"");
    }
    impl.store = std::make_unique<AmsStore>(options.dbPath);
    if (impl.store->isEmpty()) {
        if (options.largeServers > 0)
            impl.store->seedLarge(options.largeServers, options.adminUser, options.adminPassword,
                                  options.clockMs());
        else if (options.seedDemo)
            impl.store->seedDemo(options.adminUser, options.adminPassword, options.clockMs());
        else
            impl.store->ensureAdmin(options.adminUser, options.adminPassword);
    } else {
        if (options.largeServers > 0)
            wk_log_message(WK_LOG_WARNING,
                           "%s already holds data: the load data of %d servers is not generated",
                           options.dbPath.c_str(), options.largeServers);
        if (options.ensureAdmin)
            impl.store->ensureAdmin(options.adminUser, options.adminPassword);
    }
    // The pages keep references to the store, sessions, hub and auth inside Impl, so Impl must
    // outlive them.
    impl.pages = std::make_unique<AmsPages>(AmsPageContext{*impl.store, impl.sessions, impl.hub, impl.auth,
                                                           impl.options, impl.options.clockMs});
    AmsHttpLimits limits;
    limits.readTimeoutMs = options.readTimeoutMs;
    limits.maxConnections = options.maxConnections;
    limits.keepAliveMs = options.keepAliveMs;
    limits.keepAliveEmptyBody = options.keepAliveEmptyBody;
    AmsPages *pages = impl.pages.get();
    impl.http = std::make_unique<AmsHttpServer>(
        limits, [&impl](const AmsHttpRequest &request) { return impl.handle(request); },
        [pages](int httpStatus, int wkStatus, const std::string &detail) {
            return pages->refusal(httpStatus, wkStatus, detail, 0);
        });
    // Resetting http on failure leaves the server looking unstarted, so start() can be called
    // again; the store and pages built above remain.
    try {
        impl.http->start(options.address, options.port);
    } catch (...) {
        impl.http.reset();
        throw;
    }
    // Cleared so that a start after stop() runs the housekeeping loop again.
    impl.stopping = false;
    impl.housekeeper = std::thread([&impl] { impl.housekeeping(); });
}

int AmsServer::port() const { return m_impl->http ? m_impl->http->port() : 0; }

// The housekeeper is joined first, so no simulation step can publish on the hub after closeAll().
void AmsServer::stop()
{
    Impl &impl = *m_impl;
    if (!impl.http)
        return;
    {
        std::lock_guard lock(impl.stopMutex);
        impl.stopping = true;
    }
    impl.stopCv.notify_all();
    if (impl.housekeeper.joinable())
        impl.housekeeper.join();
    impl.hub.closeAll();
    impl.http->stop();
    impl.http.reset();
}

std::vector<AmsLoggedRequest> AmsServer::requests() const
{
    std::lock_guard lock(m_impl->logMutex);
    return m_impl->log;
}

void AmsServer::clearRequests()
{
    std::lock_guard lock(m_impl->logMutex);
    m_impl->log.clear();
}

// The whole log counts, including requests made before the call, until clearRequests(). The
// predicate is checked before any waiting, so a count that is already reached returns true at
// once.
bool AmsServer::waitForRequests(const std::string &path, size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_impl->logMutex);
    return m_impl->logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const AmsLoggedRequest &request : m_impl->log)
            seen += path.empty() || request.path == path ? 1 : 0;
        return seen >= count;
    });
}

// False before start and after stop, when there is no HTTP server.
bool AmsServer::waitForOpenConnections(int atMost, int timeoutMs) const
{
    return m_impl->http && m_impl->http->waitForOpenConnections(atMost, timeoutMs);
}

bool AmsServer::waitForIdleConnections(int atLeast, int timeoutMs) const
{
    return m_impl->http && m_impl->http->waitForIdleConnections(atLeast, timeoutMs);
}

int AmsServer::openLogonStreams() const { return m_impl->hub.count(AmsStream::LOGON); }

// Counts streams carrying any of the three status kinds together.
int AmsServer::openStatusStreams() const
{
    return m_impl->hub.count(AmsStream::IZO_STATUS | AmsStream::AMS_STATUS | AmsStream::CAMERAS);
}

bool AmsServer::waitForStatusStreams(int count, int timeoutMs) const
{
    return m_impl->hub.waitForCount(AmsStream::IZO_STATUS | AmsStream::AMS_STATUS | AmsStream::CAMERAS,
                                    count, timeoutMs);
}

bool AmsServer::waitForLogonStreams(int count, int timeoutMs) const
{
    return m_impl->hub.waitForCount(AmsStream::LOGON, count, timeoutMs);
}

bool AmsServer::waitForLogonStreamsClosed(int timeoutMs) const
{
    return m_impl->hub.waitForAtMost(AmsStream::LOGON, 0, timeoutMs);
}

// Listing the sessions also drops the expired ones.
std::vector<std::string> AmsServer::sessionIds() const { return m_impl->sessions.ids(m_impl->options.clockMs()); }

void AmsServer::setServerReachable(int serverId, bool reachable)
{
    // checkedStore() runs before pages is used, so before start this throws AmsError instead of
    // dereferencing a null pages.
    m_impl->checkedStore().setConnectFailed(serverId, !reachable);
    m_impl->pages->publishServer(serverId, true, true);
}

void AmsServer::setServerTimeZone(int serverId, const std::optional<AmsTimeZone> &zone)
{
    m_impl->checkedStore().setServerTimeZone(serverId, zone);
    m_impl->pages->publishServer(serverId, true, false);
}

void AmsServer::setServerCameras(int serverId, const std::vector<AmsCamera> &cameras)
{
    m_impl->checkedStore().setCameras(serverId, cameras);
    m_impl->pages->publishServer(serverId, false, true);
}

void AmsServer::setAmsTimeZone(const AmsTimeZone &zone)
{
    m_impl->checkedStore().setAmsTimeZone(zone);
    pushAmsStatus();
}

void AmsServer::pushServerStatus(int serverId)
{
    // Called only so that it throws before start, when pages does not exist yet.
    m_impl->checkedStore();
    m_impl->pages->publishServer(serverId, true, false);
}

void AmsServer::pushAmsStatus()
{
    m_impl->hub.publish(AmsStream::AMS_STATUS, ams_doc_ams_status(m_impl->checkedStore().amsTimeZone()));
}

void AmsServer::pushCameraListChange(int serverId)
{
    m_impl->checkedStore();
    m_impl->pages->publishServer(serverId, false, true);
}

void AmsServer::pushRaw(unsigned kind, const std::string &body) { m_impl->hub.publish(kind, body); }

void AmsServer::sendShutting() { m_impl->hub.sendShutting(); }

void AmsServer::setFault(const std::string &path, const AmsFault &fault)
{
    std::lock_guard lock(m_impl->faultMutex);
    // Replaces any switch already set for the path, including its remaining count.
    m_impl->faults[path] = fault;
}

void AmsServer::clearFaults()
{
    std::lock_guard lock(m_impl->faultMutex);
    m_impl->faults.clear();
}

// These copy the current records; they work after stop() because the store is kept.
std::vector<AmsIzoServer> AmsServer::servers() const { return m_impl->checkedStore().servers(); }
std::vector<AmsUser> AmsServer::users() const { return m_impl->checkedStore().users(); }
std::vector<AmsAckState> AmsServer::ackStates() const { return m_impl->checkedStore().ackStates(); }
AmsDbProperties AmsServer::dbProperties() const { return m_impl->checkedStore().dbProperties(); }
AmsTimeZone AmsServer::amsTimeZone() const { return m_impl->checkedStore().amsTimeZone(); }
std::vector<AmsDateList> AmsServer::dateLists() const { return m_impl->checkedStore().dateLists(); }
std::vector<AmsSchedule> AmsServer::schedules() const { return m_impl->checkedStore().schedules(); }
std::vector<AmsRule> AmsServer::rules() const { return m_impl->checkedStore().rules(); }
