/*
 * Turns amsim's arguments into server options and a list of per-page fault switches, and supplies
 * the --help text. Parsing walks the arguments once. Options that take a value go through a lookup
 * table; flags, --auth, --languages and the fault switches have explicit branches. The first bad
 * or unknown argument stops the parse with a message. A later occurrence of an option overwrites
 * an earlier one, except fault switches for the same page, which merge into one fault.
 */
#include "AmsCommandLine.h"

#include "AmsXml.h"
#include "wk_gui.h"
#include "wk_protocol.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <map>

namespace {

// Empty items are dropped, so "en-US,,fr-FR," gives two items; the loop runs while start <= size
// so that a trailing comma still gets one last, empty check before breaking.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        std::string item = text.substr(start, end - start);
        if (!item.empty())
            items.push_back(item);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return items;
}

// True only when ams_parse_int accepts the text and the number lies within min..max inclusive.
bool number(const std::string &text, long long min, long long max, long long *value)
{
    return ams_parse_int(text, value) && *value >= min && *value <= max;
}

} // namespace

std::string ams_usage()
{
    // The first piece is a std::string, so the + operators join the literals and the default port
    // into one text.
    return std::string(
               "Usage: amsim [OPTION]...\n"
               "The AMS stand-in: serves the console's requests from a SQLite database.\n"
               "\n"
               "  --port N              TCP port on 127.0.0.1 (default ") +
           std::to_string(WK_DEFAULT_PORT) +
           "; 0 picks a free port).\n"
           "                        The first line written is \"listening on 127.0.0.1:<port>\".\n"
           "  --db PATH             database file (default amsim.db; :memory: keeps nothing).\n"
           "                        A new database is created with demo data.\n"
           "  --user NAME           administrator account (default admin)\n"
           "  --password TEXT       its password (default admin123); either option also\n"
           "                        restores that account on an existing database\n"
           "  --no-suspension       server information without ALARM_SUSPENSION\n"
           "  --auth LIST           accepted schemes in order of preference, comma-separated\n"
           "                        (default UsernameTokenSHA1,UsernamePasswordSHA1,Basic;\n"
           "                        none: no authentication)\n"
           "  --token-window S      token schemes: a created time more than S seconds away\n"
           "                        from the server's clock is refused, and a nonce is\n"
           "                        accepted once inside that window (default 300)\n"
           "  --languages LIST      languages offered by /getAuthTypes.xml (default en-US,fr-FR)\n"
           "  --simulate S          every S seconds: a server becomes unreachable or reachable,\n"
           "                        a camera is renamed, or the AMS status is pushed\n"
           "  --large N             a new database gets N servers of 32 cameras, about 5 rules\n"
           "                        per server and matching schedules and lists\n"
           "  --keepalive MS        keep-alive interval on streams (default 10000)\n"
           "  --keepalive-empty     keep-alives as empty answers of type keep-alive\n"
           "  --session-expiry S    a session whose logon stream has ended expires after S\n"
           "                        seconds without activity (default 300)\n"
           "  --read-timeout MS     a request must arrive completely within MS, and a new\n"
           "                        connection must begin its first request within MS\n"
           "                        (default 10000)\n"
           "  --max-connections N   connections served at once (default 64); at the cap the\n"
           "                        connection idle longest makes room for a newcomer, and\n"
           "                        with none idle the newcomer is refused with 503\n"
           "  --verbose             log every request on standard error\n"
           "Fault switches (PAGE is a path such as /getServerList.xml, or * for every page):\n"
           "  --delay PAGE=MS           answer after MS milliseconds\n"
           "  --drop-after PAGE=N       write N bytes of the answer, then close the connection\n"
           "  --error PAGE=HTTP[:CODE]  answer with that HTTP status and commandStatus CODE\n"
           "                            (default 7) without handling the request\n"
           "  --malformed PAGE          answer with a body that is not well-formed XML\n"
           "  --oversize PAGE[=N]       answer with a body of N bytes (default 4194304, at most\n"
           "                            67108864)\n"
           "  --help                    this text\n"
           "  --version                 the version\n"
           "SIGTERM or SIGINT sends \"SHUTTING\" on every logon stream and exits.\n"
           "Bad arguments exit with status 2.\n";
}

bool ams_parse_command_line(int argc, const char *const *argv, AmsCommandLine *result,
                            std::string *error)
{
    // Only dbPath and port get defaults here; every other default comes from AmsServerOptions
    // itself.
    AmsServerOptions &options = result->options;
    options.dbPath = "amsim.db";
    options.port = WK_DEFAULT_PORT;
    // Every refusal returns through fail, so error is set whenever false is returned.
    auto fail = [error](const std::string &text) {
        *error = text;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Consumes the next argument by advancing i, so the outer loop skips it; false when the
        // option is the last argument.
        auto value = [&](std::string *out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string text;
        long long n = 0;
        // Options with a value: the parser of each returns false for a bad value.
        static const std::map<std::string, std::function<bool(AmsCommandLine &, const std::string &)>>
            withValue = {
                {"--port", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 0, 65535, &x) && ((c.options.port = static_cast<int>(x)), true);
                 }},
                {"--db", [](AmsCommandLine &c, const std::string &v) {
                     return !v.empty() && ((c.options.dbPath = v), true);
                 }},
                {"--user", [](AmsCommandLine &c, const std::string &v) {
                     // ensureAdmin is set before the value is checked; an empty value or one over
                     // 120 characters still fails the whole parse.
                     c.options.ensureAdmin = true;
                     return !v.empty() && v.size() <= 120 && ((c.options.adminUser = v), true);
                 }},
                {"--password", [](AmsCommandLine &c, const std::string &v) {
                     c.options.ensureAdmin = true;
                     return !v.empty() && v.size() <= 120 && ((c.options.adminPassword = v), true);
                 }},
                {"--token-window", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 1, 86400, &x) &&
                            ((c.options.tokenWindowSeconds = static_cast<int>(x)), true);
                 }},
                {"--simulate", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 1, 86400, &x) &&
                            ((c.options.simulateSeconds = static_cast<int>(x)), true);
                 }},
                {"--large", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 1, 100000, &x) && ((c.options.largeServers = static_cast<int>(x)), true);
                 }},
                {"--keepalive", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 10, 3600000, &x) && ((c.options.keepAliveMs = static_cast<int>(x)), true);
                 }},
                {"--session-expiry", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 1, 86400 * 30, &x) &&
                            ((c.options.sessionExpiryMs = static_cast<int>(x) * 1000), true);
                 }},
                {"--read-timeout", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 10, 3600000, &x) &&
                            ((c.options.readTimeoutMs = static_cast<int>(x)), true);
                 }},
                {"--max-connections", [](AmsCommandLine &c, const std::string &v) {
                     long long x;
                     return number(v, 1, 10000, &x) &&
                            ((c.options.maxConnections = static_cast<int>(x)), true);
                 }},
            };
        // The table is tried first, so its options never reach the branches below.
        if (auto it = withValue.find(option); it != withValue.end()) {
            if (!value(&text))
                return fail(option + " needs a value");
            if (!it->second(*result, text))
                return fail("bad value \"" + text + "\" for " + option);
        } else if (option == "--help" || option == "-h") {
            result->help = true;
        } else if (option == "--version") {
            result->version = true;
        } else if (option == "--no-suspension") {
            options.suspension = false;
        } else if (option == "--keepalive-empty") {
            options.keepAliveEmptyBody = true;
        } else if (option == "--verbose") {
            options.logRequests = true;
        } else if (option == "--auth") {
            if (!value(&text))
                return fail("--auth needs a value");
            // A later --auth replaces an earlier list; "none" leaves it empty, which turns
            // authentication off.
            options.authTypes.clear();
            if (text != "none") {
                for (const std::string &scheme : splitList(text)) {
                    // Unlike the case-blind matching in AmsAuth, names here must be spelled
                    // exactly.
                    if (scheme != "Basic" && scheme != "UsernameTokenSHA1" &&
                        scheme != "UsernamePasswordSHA1")
                        return fail("unknown authorization scheme \"" + scheme + "\"");
                    options.authTypes.push_back(scheme);
                }
                if (options.authTypes.empty())
                    return fail("--auth needs at least one scheme (or none)");
            }
        } else if (option == "--languages") {
            if (!value(&text))
                return fail("--languages needs a value");
            // A later --languages replaces the list, and each name must give a non-negative id
            // from wk_langname2id.
            options.languages = splitList(text);
            for (const std::string &language : options.languages)
                if (wk_langname2id(language.c_str()) < 0)
                    return fail("unknown language \"" + language + "\"");
        } else if (option == "--delay" || option == "--drop-after" || option == "--error" ||
                   option == "--malformed" || option == "--oversize") {
            if (!value(&text))
                return fail(option + " needs a page");
            // Example: "/getServerList.xml=250" gives the page "/getServerList.xml" and the
            // argument "250"; without '=' the argument is empty.
            size_t equals = text.find('=');
            std::string page = text.substr(0, equals);
            std::string argument = equals == std::string::npos ? "" : text.substr(equals + 1);
            if (page.empty() || (page != "*" && page[0] != '/'))
                return fail("bad page \"" + page + "\" for " + option + " (a path or *)");
            // The query is cut only after the page is checked, so "/a?x" and "/a" name the same
            // fault.
            page = page.substr(0, page.find('?'));
            // Several switches for one page add up to one fault of that page.
            auto same = std::find_if(result->faults.begin(), result->faults.end(),
                                     [&page](const auto &entry) { return entry.first == page; });
            // Example: "--delay /a=100 --malformed /a" yields one entry for /a with delayMs 100
            // and malformedBody both set.
            AmsFault fault = same == result->faults.end() ? AmsFault{} : same->second;
            bool good = true;
            if (option == "--delay") {
                good = number(argument, 1, 3600000, &n);
                fault.delayMs = static_cast<int>(n);
            } else if (option == "--drop-after") {
                good = number(argument, 0, LLONG_MAX, &n);
                fault.dropAfterBytes = n;
            } else if (option == "--error") {
                // Example: "500:12" sets HTTP 500 and commandStatus 12, while "503" keeps the
                // default code 7.
                size_t colon = argument.find(':');
                long long code = 7;
                good = number(argument.substr(0, colon), 300, 599, &n) &&
                       (colon == std::string::npos || number(argument.substr(colon + 1), 1, 43, &code));
                fault.httpStatus = static_cast<int>(n);
                fault.wkStatus = static_cast<int>(code);
            } else if (option == "--malformed") {
                // --malformed takes no argument, so "/a=x" is refused.
                good = argument.empty();
                fault.malformedBody = true;
            } else {
                // 64LL << 20 is 67108864; an empty argument selects 4194304.
                good = argument.empty() || number(argument, 1, 64LL << 20, &n);
                fault.oversizeBytes = argument.empty() ? 4194304 : n;
            }
            if (!good)
                return fail("bad value \"" + text + "\" for " + option);
            // New pages are appended in command-line order, and an existing page is updated in
            // place.
            if (same == result->faults.end())
                result->faults.emplace_back(page, fault);
            else
                same->second = fault;
        } else {
            return fail("unknown option \"" + option + "\"");
        }
    }
    return true;
}
