// Collects the reports of HTTP requests for the client tests.
#pragma once

#include "wk_httpd_client.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct WkRecordedReport {
    int code;
    std::string message;
    std::string english;
    int httpStatus;
    std::string contentType;
    std::string body;
};

class WkClientRecorder {
public:
    static void callback(void *self, const WkHttpdResponse *response)
    {
        auto *recorder = static_cast<WkClientRecorder *>(self);
        // Notified under the lock: a waiter that sees the report may destroy
        // the recorder at once.
        std::lock_guard<std::mutex> lock(recorder->m_mutex);
        // Null strings from the response become empty strings. The body uses `length` only when
        // `data` is non-null, so a null `data` always gives an empty body whatever the length
        // says.
        recorder->m_reports.push_back({response->code, response->message ? response->message : "",
                                       response->englishMessage ? response->englishMessage : "",
                                       response->httpStatus, response->contentType ? response->contentType : "",
                                       std::string(response->data ? response->data : "",
                                                   response->data ? response->length : 0)});
        recorder->m_changed.notify_all();
    }

    // Returns a copy taken under the lock, so callers can read it without holding the mutex while
    // the callback keeps appending.
    std::vector<WkRecordedReport> reports() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    std::vector<int> codes() const
    {
        std::vector<int> codes;
        for (const auto &r : reports())
            codes.push_back(r.code);
        return codes;
    }
    // Counts all reports so far, not just new ones. Returns false if the timeout passes before
    // `count` is reached.
    bool wait_count(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_reports.size() >= count; });
    }
    // Waits for a report with this code after the first `from` reports.
    bool wait_code(int code, size_t from = 0, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            // Starting at `from` lets a caller pass a size taken earlier from reports() and ignore
            // older reports. If `from` is past the end, the loop does not run and the wait goes
            // on.
            for (size_t i = from; i < m_reports.size(); ++i)
                if (m_reports[i].code == code)
                    return true;
            return false;
        });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<WkRecordedReport> m_reports;
};

struct WkClientDeleter {
    // The free function takes the pointer's address; the address of this parameter copy is passed,
    // which the unique_ptr never reads again.
    void operator()(WkHttpdClient *client) const { wk_httpd_client_free(&client); }
};
using WkClientPtr = std::unique_ptr<WkHttpdClient, WkClientDeleter>;

inline WkClientPtr wk_test_client(int port, const char *user = "", const char *password = "", int language = 0)
{
    WkHttpdClient *client = nullptr;
    // A nonzero result from wk_httpd_client_new yields an empty pointer, so callers must check
    // before use.
    if (wk_httpd_client_new(&client, "127.0.0.1", port, user, password, language) != 0)
        return nullptr;
    return WkClientPtr(client);
}
