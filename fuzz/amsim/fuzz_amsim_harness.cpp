/*
 * Runs the amsim pages in memory for fuzzers and aborts, with a report, on any answer that breaks
 * the protocol's rules. fuzz_amsim_init silences logging and initialises libxml2. The constructor
 * seeds a demo image store once and makes an empty working store. reset copies the image into the
 * working store, rebuilds sessions, hub, auth and pages, and opens an admin session, so it must
 * run before handle. handle sends one request through the pages, turns streamed or produced output
 * into a body, and checks it.
 */
#include "fuzz_amsim_harness.h"

#include "wk_log.h"
#include "wk_protocol.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

namespace {

int discard(void *, const wk_time *, const char *) { return 0; }

// A fixed clock, so that no input depends on the time it runs at.
int64_t fixedNow() { return 1767225600000; } // 2026-01-01T00:00:00Z

// Prints the broken rule, the request line, the status and at most 2000 body characters, then
// aborts so the fuzzer keeps the input.
[[noreturn]] void violation(const char *what, const AmsHttpRequest &request, const AmsHttpResponse &response)
{
    fprintf(stderr, "amsim answer violates the protocol: %s\n%s %s -> %d\n%s\n", what, request.method.c_str(),
            request.target.c_str(), response.status, response.body.substr(0, 2000).c_str());
    abort();
}

bool knownStatus(int status)
{
    for (int known : {200, 400, 401, 403, 404, 405, 408, 409, 413, 431, 503})
        if (status == known)
            return true;
    return false;
}

} // namespace

void fuzz_amsim_init()
{
    static WkLogHook quiet{nullptr, discard, nullptr, nullptr, nullptr, nullptr};
    wk_log_set_hook(&quiet);
    xmlInitParser();
}

FuzzAmsim::FuzzAmsim(bool authenticated)
{
    m_options.clockMs = fixedNow;
    if (!authenticated)
        m_options.authTypes.clear();
    // Seeded once per fuzzer: reset restores from this image, so each input starts from the same
    // data without seeding again.
    m_image = std::make_unique<AmsStore>(":memory:");
    m_image->seedDemo(m_options.adminUser, m_options.adminPassword, fixedNow());
    m_store = std::make_unique<AmsStore>(":memory:");
}

void FuzzAmsim::reset()
{
    // The pages are built from the objects replaced below, so they are dropped first.
    m_pages.reset();
    m_store->restoreFrom(*m_image);
    m_sessions = std::make_unique<AmsSessions>(m_options.sessionExpiryMs);
    m_hub = std::make_unique<AmsStreamHub>();
    m_auth = std::make_unique<AmsAuth>(m_options.authTypes, m_options.tokenWindowSeconds);
    m_pages = std::make_unique<AmsPages>(
        AmsPageContext{*m_store, *m_sessions, *m_hub, *m_auth, m_options, m_options.clockMs});
    std::optional<AmsUser> admin = m_store->findUser(m_options.adminUser);
    // With no admin user found, the session is opened for id 0.
    m_sessionId = m_sessions->create(admin ? admin->id : 0, fixedNow());
}

std::string FuzzAmsim::withSession(const std::string &body) const
{
    static const std::string mark = "@SESSION@";
    std::string result = body;
    // The search resumes after the inserted id, so a mark is never searched for inside an id just
    // inserted. For example, "a@SESSION@b" with id "xyz" becomes "axyzb".
    for (size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + m_sessionId.size()))
        result.replace(at, mark.size(), m_sessionId);
    return result;
}

void FuzzAmsim::handle(const AmsHttpRequest &request)
{
    AmsHttpResponse response = m_pages->handle(request, nullptr);
    if (response.stream) {
        // A logon or status stream: its first message is the answer.
        response.stream->close();
        std::vector<AmsStreamMessage> messages = response.stream->take();
        if (response.onStreamEnd)
            response.onStreamEnd();
        if (messages.empty())
            violation("a stream without its first message", request, response);
        response.body = messages.front().body;
    }
    if (response.produce) {
        // An answer written as it is produced: its text, checked like any other.
        response.produce([&response](std::string_view part) { response.body.append(part); });
    }
    if (response.status != 200 && response.body.size() > 8192)
        violation("a refusal that quotes too much of the request", request, response);
    if (!knownStatus(response.status))
        violation("unexpected HTTP status (an exception the page did not expect?)", request, response);
    if (response.contentType.empty())
        violation("no content type", request, response);
    // NONET keeps libxml2 from fetching anything over the network. NOERROR and NOWARNING keep its
    // messages off the output.
    xmlDocPtr doc = xmlReadMemory(response.body.data(), static_cast<int>(response.body.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        violation("the answer is not well-formed XML", request, response);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    bool inNamespace = root && root->ns && root->ns->href &&
                       strcmp(reinterpret_cast<const char *>(root->ns->href), WK_PROTOCOL_NAMESPACE) == 0;
    bool refusalShape = true;
    // A refusal must have a commandStatus root with a code child whose text is not "0". If there
    // are several code children, the last one decides. A code of "0" makes the refusal a
    // violation.
    if (response.status != 200) {
        refusalShape = false;
        if (root && strcmp(reinterpret_cast<const char *>(root->name), "commandStatus") == 0)
            for (xmlNodePtr child = root->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE &&
                    strcmp(reinterpret_cast<const char *>(child->name), "code") == 0) {
                    xmlChar *code = xmlNodeGetContent(child);
                    refusalShape = code && strcmp(reinterpret_cast<const char *>(code), "0") != 0;
                    xmlFree(code);
                }
    }
    // Both checks were computed before this line, because root points into the freed document.
    xmlFreeDoc(doc);
    if (!inNamespace)
        violation("the answer's root is not in the protocol's namespace", request, response);
    if (!refusalShape)
        violation("a refusal without a non-zero code", request, response);
}
