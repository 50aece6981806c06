// status: the server directory with reachability, camera counts and time
// zones. watch: logs on, follows the AMS's status stream and prints one line
// (or one JSON object) per change until SIGINT or SIGTERM, then logs off.
#include "AmsRuleSetReaders.h"
#include "CAmsRequest.h"
#include "CCliAms.h"
#include "COrvAmsClient.h"
#include "CWK_StatusMsg.h"
#include "CWkXmlDoc.h"
#include "CliCommands.h"
#include "CliRuleSet.h"
#include "CliSchedule.h"
#include "wk_httpd_client.h"
#include "wk_log.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A zone with no name, no abbreviation and a zero bias becomes JSON null, so the status table
// shows an empty cell for it instead of a name with offset 0.
CliJson ZoneJson(const wk_time_zone &zone)
{
    if (!zone.name[0] && !zone.abbreviation[0] && zone.bias == 0)
        return nullptr;
    return {
        {"name", zone.name}, {"abbreviation", zone.abbreviation}, {"gmtOffset", zone.bias}, {"inDst", zone.inDST == 1}};
}

// Turns a ZoneJson object into "name (abbreviation)", or just the name when the abbreviation is
// empty; a null zone gives an empty string.
std::string ZoneText(const CliJson &zone)
{
    if (zone.is_null())
        return {};
    std::string text = zone["name"].get<std::string>();
    if (!zone["abbreviation"].get<std::string>().empty())
        text += " (" + zone["abbreviation"].get<std::string>() + ")";
    return text;
}

// The timeZone field is null both when the rule set holds no zone for this server and when
// ZoneJson finds the zone empty. The derived timeZoneText is only used for table and CSV output.
CliJson ServerJson(const CAmsAlarmSuspensionRuleServer &server, const CAmsAlarmSuspensionRules &set)
{
    std::optional<wk_time_zone> zone = set.GetServerTimeZone(server.GetServerId());
    CliJson json = {{"id", server.GetServerId()},
                    {"name", server.GetName()},
                    {"reachable", !server.IsConnectFailed()},
                    {"cameraCount", server.GetCameras().size()},
                    {"timeZone", zone ? ZoneJson(*zone) : CliJson()}};
    // Derived from the JSON already built, so the text and the object cannot disagree.
    json["timeZoneText"] = ZoneText(json["timeZone"]);
    return json;
}

// Reads only the directory and the zones, then prints one row per server of the server map. With
// JSON output it prints one object that holds the AMS zone and the servers.
int Status(CliContext &context, const CliArgs &)
{
    CCliAms ams(context, false);
    CliRuleSetParts parts;
    parts.directory = parts.zones = true;
    CliReadRuleSetParts(ams, parts);
    CAmsAlarmSuspensionRules &set = ams.RuleSet();
    // Held until the function returns, so the server map is not changed while it is iterated and
    // printed.
    CWkMutexLock lock(set.GetLock());
    CliJson servers = CliJson::array();
    CAmsAlarmSuspensionRuleServerMapIterator it(set.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
        servers.push_back(ServerJson(*s, set));
    CliJson ams_zone = ZoneJson(set.GetAmsTimeZone());
    const std::vector<CliColumn> columns = {{"Id", "id"},
                                            {CliWord(WK_MSG_ANALYTICS_SERVER), "name"},
                                            {"Reachable", "reachable"},
                                            {CliWord(WK_MSG_CAMERAS), "cameraCount"},
                                            {CliWord(WK_MSG_TIME_ZONE), "timeZoneText"}};
    if (context.format == CliFormat::Json) {
        // JSON output already carries the structured timeZone, so the text form is dropped.
        for (CliJson &s : servers)
            s.erase("timeZoneText");
        CliPrintObject(context, {{"amsTimeZone", ams_zone}, {"servers", servers}}, {});
        return CLI_EXIT_OK;
    }
    // Only the table format gets the AMS zone line; CSV and other row formats stay pure rows.
    if (context.format == CliFormat::Table)
        fprintf(context.out, "%s: %s\n", CliWord(WK_MSG_AMS_SERVER).c_str(), ZoneText(ams_zone).c_str());
    CliPrintRows(context, servers, columns);
    return CLI_EXIT_OK;
}

// ---- watch ------------------------------------------------------------------------------------

// What reaches the main thread of watch: stream messages, the end of the
// stream or of the session, and the interrupting signal.
struct WatchQueue {
    // Guards every field below. It is taken by the stream callbacks, the signal thread, the relay
    // hook and the main loop of Watch, and each writer notifies changed after its write.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<std::string, std::string>> messages; // root name, body
    bool streamEnded = false;
    bool sessionLost = false;
    // Nonzero once sigwait has returned a signal; the main loop checks it before any queued
    // message.
    int signalNumber = 0;
};

// The status stream, as the console opens it after logon.
class CCliStatusStream : public CAmsRequest {
public:
    // Only queues what arrives; parsing and printing happen on the main thread in HandleMessage.
    CCliStatusStream(CAmsClientBase *client, std::shared_ptr<WatchQueue> queue)
        : CAmsRequest(client, "/streamResults.xml?izostatus&AmsStatus&IzoCameras", true, true, nullptr, 0),
          m_queue(std::move(queue))
    {
    }

protected:
    void OnResponse(const char *data, int length, const char *) override
    {
        std::lock_guard<std::mutex> guard(m_queue->lock);
        // Copies the body, because data is only lent for the duration of the callback.
        m_queue->messages.emplace_back(GetRootName(), std::string(data, static_cast<size_t>(length)));
        m_queue->changed.notify_all();
    }
    // Disconnect, error and normal end are not told apart: each one ends the stream, which Watch
    // reports as CLI_EXIT_CONNECT.
    void OnDisconnected() override { End(); }
    void OnError(const WkHttpdResponse *) override { End(); }
    void OnEnd() override { End(); }

private:
    void End()
    {
        std::lock_guard<std::mutex> guard(m_queue->lock);
        m_queue->streamEnded = true;
        m_queue->changed.notify_all();
    }
    std::shared_ptr<WatchQueue> m_queue;
};

class CWatchPrinter {
public:
    explicit CWatchPrinter(const CliContext &context) : m_context(context) {}

    // JSON lines carry a UTC time with "Z", with the event's fields merged after it. Table and CSV
    // lines use local time and print the text message.
    void Event(CliJson event, const std::string &text)
    {
        wk_time now{};
        if (m_context.format == CliFormat::Json) {
            wk_time_now_utc(&now);
            CliJson line = {{"time", CliTimeText(now) + "Z"}};
            line.update(event);
            fprintf(m_context.out, "%s\n", CliJsonText(line, -1).c_str());
        } else {
            wk_time_now_local(&now);
            std::string stamp = CliTimeText(now);
            // The local stamp has a space at index 10, where CliTimeText's own separator stands.
            stamp[10] = ' ';
            if (m_context.format == CliFormat::Csv) {
                // The header is written once, before the first CSV row. Lines end with CRLF.
                if (!m_csvHeader) {
                    fprintf(m_context.out, "Time,Event,Message\r\n");
                    m_csvHeader = true;
                }
                fprintf(m_context.out, "%s,%s,%s\r\n", stamp.c_str(), CliCellText(event["event"]).c_str(),
                        CliCsvField(CliSafeText(text, true)).c_str());
            } else {
                fprintf(m_context.out, "%s  %s\n", stamp.c_str(), CliSafeText(text, true).c_str());
            }
        }
        // Each change is flushed at once, so a reader on a pipe sees it without waiting for a
        // buffer to fill.
        fflush(m_context.out);
    }

    // A time zone is news only when it differs from the one last printed
    // for the same key (the AMS, or a server's id): every status push
    // repeats it.
    bool ZoneChanged(const std::string &key, const CliJson &zone)
    {
        // The first call for a key inserts and reports a change, so each zone is printed once at
        // the first push. For example, "ams" with zone Z gives true, then Z again gives false,
        // then Z' gives true and stores Z'.
        auto [it, added] = m_zones.emplace(key, zone);
        if (added)
            return true;
        if (it->second == zone)
            return false;
        it->second = zone;
        return true;
    }

private:
    const CliContext &m_context;
    bool m_csvHeader = false;
    std::map<std::string, CliJson> m_zones;
};

// A copy of one server's name, reachability and cameras by channel. It keeps the state from before
// an update that changes the directory in place.
struct ServerSnapshot {
    std::string name;
    bool connectFailed = false;
    std::map<int, std::string> cameras;
};

// nullopt when the directory does not list the server; ReportCameraChange treats that as a server
// that is new.
std::optional<ServerSnapshot> Snapshot(const CAmsAlarmSuspensionRuleServerMap &directory, int serverId)
{
    const CAmsAlarmSuspensionRuleServer *server = directory.FindServer(serverId);
    if (!server)
        return std::nullopt;
    ServerSnapshot snapshot{server->GetName(), server->IsConnectFailed(), {}};
    for (const auto &[channel, camera] : server->GetCameras())
        snapshot.cameras[channel] = camera->GetName();
    return snapshot;
}

// One camera list change: what differs between the server as it was and as it is.
void ReportCameraChange(CWatchPrinter &printer, int serverId, const std::optional<ServerSnapshot> &before,
                        const ServerSnapshot &after)
{
    const char *server = after.name.c_str();
    CliJson base = {{"serverId", serverId}, {"server", after.name}};
    // Builds each event from kind, then the server fields, then the extra fields. It appends the
    // server name to the message arguments, so callers pass only the kind-specific ones.
    auto event = [&](const char *kind, CliJson extra, int message, std::vector<WkGuiArg> args) {
        CliJson e = {{"event", kind}};
        e.update(base);
        e.update(extra);
        args.push_back(wk_arg_string("server", server));
        printer.Event(e, CliMsg(message, args));
    };
    // A new server gets a single serverAdded event with its camera count; its cameras are not
    // listed one by one.
    if (!before) {
        event("serverAdded", {{"cameraCount", after.cameras.size()}}, WK_MSG_CLI_EVENT_SERVER_ADDED,
              {wk_arg_int("cameras", static_cast<int>(after.cameras.size()))});
        return;
    }
    if (before->connectFailed != after.connectFailed)
        event(after.connectFailed ? "serverUnreachable" : "serverReachable", CliJson::object(),
              after.connectFailed ? WK_MSG_CLI_EVENT_UNREACHABLE : WK_MSG_CLI_EVENT_REACHABLE, {});
    // An unreachable server lists no cameras: they are not reported as removed.
    if (after.connectFailed || before->connectFailed)
        return;
    // Diffs by channel. For example, before {1:"Gate",2:"Yard"} and after {1:"Gate A",3:"Dock"}
    // give cameraRenamed 1, cameraAdded 3 and cameraRemoved 2.
    for (const auto &[channel, name] : after.cameras) {
        auto old = before->cameras.find(channel);
        if (old == before->cameras.end())
            event("cameraAdded", {{"channelId", channel}, {"name", name}}, WK_MSG_CLI_EVENT_CAMERA_ADDED,
                  {wk_arg_int("channel", channel), wk_arg_string("name", name.c_str())});
        else if (old->second != name)
            event("cameraRenamed", {{"channelId", channel}, {"from", old->second}, {"to", name}},
                  WK_MSG_CLI_EVENT_CAMERA_RENAMED,
                  {wk_arg_int("channel", channel), wk_arg_string("from", old->second.c_str()),
                   wk_arg_string("to", name.c_str())});
    }
    for (const auto &[channel, name] : before->cameras)
        if (!after.cameras.count(channel))
            event("cameraRemoved", {{"channelId", channel}, {"name", name}}, WK_MSG_CLI_EVENT_CAMERA_REMOVED,
                  {wk_arg_int("channel", channel), wk_arg_string("name", name.c_str())});
}

// The id of the izoServer of a status message, or nullopt.
std::optional<int> StatusServerId(xmlNodePtr root)
{
    xmlNodePtr server = wk_xml_find_node(root, "izoServer");
    CWKString error;
    int id = 0;
    // A missing izoServer node and an id that cannot be read both give nullopt; the caller then
    // prints no zone event.
    if (!server || wk_xml_get_node_int(server, "id", &id, true, error) != 0)
        return std::nullopt;
    return id;
}

// Applies one stream message to the rule set, as the console does, and prints what it changed.
void HandleMessage(CAmsAlarmSuspensionRules &set, CWatchPrinter &printer, const std::string &root,
                   const std::string &body)
{
    // Held across snapshot, update and snapshot, so the before/after diff covers only this
    // message's change.
    CWkMutexLock lock(set.GetLock());
    CWKString error;
    try {
        CWkXmlDoc document(body.data(), static_cast<int>(body.size()));
        if (strcasecmp(root.c_str(), "IzoCameraListChange") == 0) {
            xmlNodePtr serverNode = wk_xml_find_node(document.GetRoot(), "izoSeverCameras");
            int serverId = 0;
            if (!serverNode || wk_xml_get_node_int(serverNode, "serverId", &serverId, true, error) != 0)
                throw CWK_StatusMsg(1, "IzoCameraListChange without a server");
            // Taken before the update, because the update rewrites the server map in place.
            std::optional<ServerSnapshot> before = Snapshot(set.GetServerMap(), serverId);
            wk_ams_read_camera_list_update(set.GetServerMap(), document.GetRoot(), error);
            // A server that the update removed from the directory produces no event.
            if (std::optional<ServerSnapshot> after = Snapshot(set.GetServerMap(), serverId))
                ReportCameraChange(printer, serverId, before, *after);
        } else if (strcasecmp(root.c_str(), "izoServerStatus") == 0) {
            // The update is applied first, so the zone read back below is the one this message
            // carried.
            wk_ams_read_izo_status_update(set, document.GetRoot(), error);
            std::optional<int> id = StatusServerId(document.GetRoot());
            std::optional<wk_time_zone> zone = id ? set.GetServerTimeZone(*id) : std::nullopt;
            // A message with no readable server id or no known zone for it prints nothing;
            // otherwise only a zone that differs from the last one printed for this id is
            // reported.
            if (id && zone && printer.ZoneChanged(std::to_string(*id), ZoneJson(*zone))) {
                const CAmsAlarmSuspensionRuleServer *server = set.GetServerMap().FindServer(*id);
                // Falls back to the numeric id when the directory does not name the server.
                std::string name = server ? server->GetName() : std::to_string(*id);
                CliJson zoneJson = ZoneJson(*zone);
                printer.Event(
                    {{"event", "serverTimeZone"}, {"serverId", *id}, {"server", name}, {"timeZone", zoneJson}},
                    CliMsg(WK_MSG_CLI_EVENT_SERVER_ZONE,
                           {wk_arg_string("server", name.c_str()), wk_arg_string("zone", ZoneText(zoneJson).c_str())}));
            }
        } else if (strcasecmp(root.c_str(), "AMServerStatus") == 0) {
            wk_ams_read_ams_status_update(set, document.GetRoot(), error);
            // The AMS zone is compared under the fixed key "ams", apart from the servers' numeric
            // keys.
            CliJson zoneJson = ZoneJson(set.GetAmsTimeZone());
            if (printer.ZoneChanged("ams", zoneJson))
                printer.Event({{"event", "amsTimeZone"}, {"timeZone", zoneJson}},
                          CliMsg(WK_MSG_CLI_EVENT_AMS_ZONE, {wk_arg_string("zone", ZoneText(zoneJson).c_str())}));
        }
    } catch (const CWK_StatusMsg &e) {
        // A message that cannot be read is skipped; the stream goes on.
        wk_log_message(WK_LOG_ERROR, "Status stream message not understood: %s",
                       wk_ams_answer_error_text(e, error).c_str());
    }
}

int Watch(CliContext &context, const CliArgs &)
{
    auto queue = std::make_shared<WatchQueue>();
    // SIGINT and SIGTERM are blocked in every thread (CliMain does it before
    // any thread starts); this one takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // sigwait returns for whichever of SIGINT and SIGTERM arrives first and records its number;
    // the lambda holds its own reference to the queue.
    std::thread signalThread([queue, signals] {
        int number = 0;
        sigwait(&signals, &number);
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->signalNumber = number;
        queue->changed.notify_all();
    });
    struct SignalThreadStop {
        std::thread &thread;
        std::shared_ptr<WatchQueue> queue;
        // Runs on every exit from Watch, including a throw. If no signal has arrived, it sends
        // SIGTERM to the signal thread so that sigwait returns and join does not wait forever. The
        // destructor runs before signalThread's own, so the thread is already joined when it is
        // destroyed.
        ~SignalThreadStop()
        {
            bool signalled;
            {
                std::lock_guard<std::mutex> guard(queue->lock);
                signalled = queue->signalNumber != 0;
            }
            if (!signalled)
                pthread_kill(thread.native_handle(), SIGTERM);
            thread.join();
        }
    } stopSignalThread{signalThread, queue};

    CCliAms ams(context, true);
    // A failed request on the session ends the loop like the end of the stream does.
    ams.Relay().SetHook([queue](const COrvRecordingRelay::Record &record) {
        if (record.name == "OnRequestFailed") {
            std::lock_guard<std::mutex> guard(queue->lock);
            queue->sessionLost = true;
            queue->changed.notify_all();
        }
    });
    CliRuleSetParts parts;
    parts.directory = parts.zones = true;
    // The directory and zones are read before the stream is armed, so the first camera list change
    // has a server state to compare with.
    CliReadRuleSetParts(ams, parts);
    COrvAmsClient &client = ams.Client();
    CAsyncXmlRequestPtr<CCliStatusStream> stream(new CCliStatusStream(&client, queue));
    stream->Arm();

    CWatchPrinter printer(context);
    int status = CLI_EXIT_OK;
    for (;;) {
        // Wakes for a message, the end of the stream, a lost session or a signal. A signal wins
        // over queued messages, so SIGINT stops at once even with a backlog.
        std::unique_lock<std::mutex> lock(queue->lock);
        queue->changed.wait(lock, [&] {
            return !queue->messages.empty() || queue->streamEnded || queue->sessionLost || queue->signalNumber;
        });
        if (queue->signalNumber)
            break;
        // Woken with nothing queued means the stream ended or the session was lost; that is an
        // error exit.
        if (queue->messages.empty()) {
            status = CLI_EXIT_CONNECT;
            break;
        }
        auto [root, body] = std::move(queue->messages.front());
        queue->messages.pop_front();
        // Unlocked before handling, so the stream and hook callbacks can keep queuing while a
        // message is printed.
        lock.unlock();
        HandleMessage(ams.RuleSet(), printer, root, body);
    }
    // The stream is released and the hook removed before any error is thrown, so no callback
    // touches the queue afterwards.
    stream.reset();
    ams.Relay().SetHook(nullptr);
    if (status != CLI_EXIT_OK)
        throw CCliError(status, CliMsg(WK_MSG_CLI_STREAM_ENDED));
    return status;
}

} // namespace

std::vector<CliCommand> CliStatusCommands()
{
    return {
        {"status",
         "",
         "",
         "Shows the Izo servers as the AMS sees them: reachability, cameras and time zones.",
         {},
         0,
         0,
         false,
         Status},
        {"watch",
         "",
         "",
         "Logs on and prints one line (with --output json one JSON object) per change of the status stream: servers "
         "becoming unreachable or reachable, cameras renamed, added or removed, time zones. Runs until SIGINT or "
         "SIGTERM, then logs off.",
         {},
         0,
         0,
         false,
         Watch},
    };
}
