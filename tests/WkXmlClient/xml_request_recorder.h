// A request of the framework that records the virtual operations it sees,
// each with the thread it ran on, and a client that records the errors
// routed to it.
#pragma once

#include "CAmsClientBase.h"
#include "CAmsRequest.h"
#include "CAsyncXmlRequest.h"
#include "CXmlClient.h"
#include "wk_httpd_client.h"
#include "wk_sys.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Events of one or more requests, in order, with their threads.
class EventLog {
public:
    void add(const std::string &event)
    {
        // Notified under the lock: a test may destroy the log as soon as its
        // wait is over.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        // The thread ID is recorded next to the event so expect_worker_threads can tell which
        // thread made each report.
        m_threads.push_back(wk_current_thread_id());
        m_changed.notify_all();
    }
    // Returns a copy, so callers can go through it without holding the lock while reports keep
    // arriving.
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<uint32_t> threads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    int count(const std::string &event) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        // Only exact matches count; prefixes such as the tag alone do not.
        for (const auto &e : m_events)
            n += e == event;
        return n;
    }
    bool wait(const std::string &event, int times = 1,
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before the first wait and after each notification, so events
        // already logged satisfy it at once; a timeout of 0 ms makes it a single check, and it
        // returns false if the count is still short when time runs out.
        return m_changed.wait_for(lock, timeout, [&] {
            int n = 0;
            for (const auto &e : m_events)
                n += e == event;
            return n >= times;
        });
    }

private:
    // Mutable so the const readers can lock and wait.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::vector<uint32_t> m_threads;
};

struct RequestOptions {
    std::string page = "/x.xml";
    bool streaming = false;
    // Five seconds unless a test needs the request to outlive a held connection, when it raises
    // this to 60000.
    int timeoutMs = 5000;
    int reconnect = -1;
    // Passed to the base as the request body; null by default.
    const char *body = nullptr;
    // These two are returned by OnConnectFailed and OnHttpError; true marks the failure as handled
    // and keeps OnError from being reported.
    bool handleConnectFailed = false;
    bool handleHttpError = false;
};

class RecordingRequest : public CAsyncXmlRequest {
public:
    // Does not arm the request: the worker makes no report until Arm is called, which
    // start_request does right away.
    RecordingRequest(CXmlClient *client, EventLog &log, const RequestOptions &o = {}, const std::string &tag = "")
        : CAsyncXmlRequest(client, o.page, o.streaming, o.timeoutMs, o.reconnect, 0, o.body, 0, nullptr, nullptr, 0),
          m_log(log), m_tag(tag), m_options(o)
    {
    }

    // Runs inside OnResponse, on the worker.
    std::function<void(RecordingRequest *)> onResponse;

protected:
    // Protected, so the request goes through CAsyncXmlRequest::Delete or Release; the "deleted"
    // entry lets tests see that the destructor ran after the last report.
    ~RecordingRequest() override { m_log.add(m_tag + "deleted"); }

    void OnResponse(const char *data, int length, const char *) override
    {
        // The tag prefix keeps events of several requests apart in a shared log; the body is
        // copied by length because it need not be zero-terminated.
        m_log.add(m_tag + "OnResponse " + GetRootName() + " " + std::string(data, static_cast<size_t>(length)));
        // The hook runs after the event is logged, so anything it causes, such as deleting this
        // request, shows up later in the log.
        if (onResponse)
            onResponse(this);
    }
    void OnBegin() override { m_log.add(m_tag + "OnBegin"); }
    void OnEnd() override { m_log.add(m_tag + "OnEnd"); }
    void OnConnected() override { m_log.add(m_tag + "OnConnected"); }
    void OnDisconnected() override { m_log.add(m_tag + "OnDisconnected"); }
    bool OnConnectFailed() override
    {
        m_log.add(m_tag + "OnConnectFailed");
        return m_options.handleConnectFailed;
    }
    bool OnHttpError(int status) override
    {
        m_log.add(m_tag + "OnHttpError " + std::to_string(status));
        return m_options.handleHttpError;
    }
    void OnError(const WkHttpdResponse *report) override
    {
        // Records the report's code and the request's user message, so tests check both in one
        // string.
        m_log.add(m_tag + "OnError " + std::to_string(report->code) + " " + GetUserMessage());
    }

private:
    EventLog &m_log;
    std::string m_tag;
    RequestOptions m_options;
};

// Creates and arms a recording request.
inline RecordingRequest *start_request(CXmlClient *client, EventLog &log, const RequestOptions &o = {},
                                       const std::string &tag = "")
{
    auto *request = new RecordingRequest(client, log, o, tag);
    // Arm releases the worker to begin reporting.
    request->Arm();
    return request;
}

// A client whose error slot records what reaches it.
class RecordingAmsClient : public CAmsClientBase {
public:
    RecordingAmsClient(int port, EventLog &log)
        : CAmsClientBase("test", 1, "127.0.0.1", port, "", "", 0), m_log(log)
    {
    }
    void OnRequestError(const std::string &text, bool fatal) override
    {
        m_log.add("OnRequestError " + std::string(fatal ? "fatal " : "") + text);
    }
    void BeginDestroying()
    {
        // SetDestroying is called with the client's mutex held, taken through GetMutex().
        CWkMutexLock lock(GetMutex());
        SetDestroying();
    }

private:
    EventLog &m_log;
};
