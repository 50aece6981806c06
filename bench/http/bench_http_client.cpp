// bench_http_client N URL: N sequential GETs of URL through the HTTP client,
// each waiting for its answer. Prints the time per request; exit status 1 when
// any request failed.
//
// The process ends right after the last answer: the client's shut-down is
// not part of a request (teardown.sh times it on its own).
#include "wk_httpd_client.h"
#include "wk_status.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Shared by the report callback and main. main waits on changed until reports passes the index of
// the request just sent, and failures decides the exit status.
struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    int reports = 0;
    int failures = 0;
};

// Runs once for each answered request. It counts under the mutex and wakes main only after the
// lock is released. Any code other than WK_HTTPD_OK counts as a failure and is printed.
void on_report(void *user, const WkHttpdResponse *response)
{
    auto *waiter = static_cast<Waiter *>(user);
    {
        std::lock_guard<std::mutex> lock(waiter->mutex);
        ++waiter->reports;
        if (response->code != WK_HTTPD_OK) {
            ++waiter->failures;
            fprintf(stderr, "request failed: %d %s\n", response->code, response->englishMessage);
        }
    }
    waiter->changed.notify_all();
}

bool parse_url(const char *url, std::string *host, int *port, std::string *page)
{
    const char *prefix = "http://";
    if (strncmp(url, prefix, strlen(prefix)) != 0)
        return false;
    std::string rest = url + strlen(prefix);
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    *page = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = authority.rfind(':');
    *host = authority.substr(0, colon);
    *port = colon == std::string::npos ? 80 : atoi(authority.c_str() + colon + 1);
    return !host->empty() && *port > 0 && *port < 65536;
}

} // namespace

int main(int argc, char **argv)
{
    std::string host, page;
    int port = 0;
    // argv[2] is read only when argc is 3: otherwise count stays 0 and the test stops before
    // parse_url.
    int count = argc == 3 ? atoi(argv[1]) : 0;
    if (count < 1 || count > 100000 || !parse_url(argv[2], &host, &port, &page)) {
        fprintf(stderr, "usage: bench_http_client N http://HOST:PORT/PAGE   (1 <= N <= 100000)\n");
        return 2;
    }
    WkHttpdClient *client = nullptr;
    if (wk_httpd_client_new(&client, host.c_str(), port, "", "", 0) != WK_OK)
        return 1;
    Waiter waiter;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (wk_httpd_client_send_xml(client, page.c_str(), nullptr, 0, nullptr, nullptr, false, on_report, &waiter,
                                     nullptr, 5000, -1, 0, 0) != WK_OK)
            return 1;
        // The lock is taken after the send, so the report may already be counted; the predicate
        // reports > i still holds in that case.
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (!waiter.changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiter.reports > i; })) {
            fprintf(stderr, "request %d: no report within 30 s\n", i);
            // _Exit skips destructors, so the client is never freed.
            _Exit(1);
        }
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fprintf(stderr, "%d requests, %.3f ms per request\n", count, ms / count);
    // _Exit does not flush stdio streams, so the result line is flushed first.
    fflush(stderr);
    _Exit(waiter.failures ? 1 : 0);
}
