// bench_http_teardown URL: the life of one short-lived HTTP client, as the
// console has it at logoff: create the client, send one GET of URL, wait for
// its answer, free the client. Exit status 0 when the answer came, 1 otherwise.
//
// Timed as a whole process (teardown.sh runs it with hyperfine next to a
// single curl request), so that what freeing the client waits for shows.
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

struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool reported = false;
    int code = -1;
};

void on_report(void *user, const WkHttpdResponse *response)
{
    auto *waiter = static_cast<Waiter *>(user);
    std::lock_guard<std::mutex> lock(waiter->mutex);
    waiter->reported = true;
    waiter->code = response->code;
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
    if (argc != 2 || !parse_url(argv[1], &host, &port, &page)) {
        fprintf(stderr, "usage: bench_http_teardown http://HOST:PORT/PAGE\n");
        return 2;
    }
    WkHttpdClient *client = nullptr;
    if (wk_httpd_client_new(&client, host.c_str(), port, "", "", 0) != WK_OK)
        return 1;
    Waiter waiter;
    if (wk_httpd_client_send_xml(client, page.c_str(), nullptr, 0, nullptr, nullptr, false, on_report, &waiter,
                                 nullptr, 5000, -1, 0, 0) != WK_OK)
        return 1;
    {
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (!waiter.changed.wait_for(lock, std::chrono::seconds(30), [&] { return waiter.reported; })) {
            fprintf(stderr, "no report within 30 s\n");
            _Exit(1);
        }
    }
    wk_httpd_client_free(&client);
    return waiter.code == WK_HTTPD_OK ? 0 : 1;
}
