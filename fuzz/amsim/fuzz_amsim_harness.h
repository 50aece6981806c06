// A complete amsim page layer in memory for the fuzzers: a store seeded with
// the demo data (restored from one image before every input, so that no
// input depends on the ones before), sessions with one open session, the
// stream hub, the authentication and the page handlers, exactly as the
// server wires them. No socket, no thread.
#pragma once

#include "AmsAuth.h"
#include "AmsHttpParser.h"
#include "AmsPages.h"
#include "AmsServer.h"
#include "AmsSessions.h"
#include "AmsStore.h"
#include "AmsStreamHub.h"

#include <memory>
#include <string>

class FuzzAmsim {
public:
    // authenticated: every scheme is accepted (the demo admin is admin /
    // admin123); otherwise requests act as the administrator.
    explicit FuzzAmsim(bool authenticated);

    // A fresh copy of the seeded store and fresh sessions, streams and
    // authentication; then one session is opened (sessionId()).
    void reset();
    const std::string &sessionId() const { return m_sessionId; }

    // Answers the request as the server does and checks the answer: a known
    // status, Content-Type, a well-formed body in the protocol's namespace,
    // and a refusal that carries a non-zero code. A 500 answer means an
    // exception the pages did not expect. Traps on any violation. Streams
    // are closed and ended at once.
    void handle(const AmsHttpRequest &request);

    // The body with every "@SESSION@" replaced by the open session's id, so
    // that inputs can reach past the session check.
    std::string withSession(const std::string &body) const;

private:
    AmsServerOptions m_options;
    std::unique_ptr<AmsStore> m_image; // seeded once
    std::unique_ptr<AmsStore> m_store;
    std::unique_ptr<AmsSessions> m_sessions;
    std::unique_ptr<AmsStreamHub> m_hub;
    std::unique_ptr<AmsAuth> m_auth;
    std::unique_ptr<AmsPages> m_pages;
    std::string m_sessionId;
};

// Makes the log silent and libxml2 quiet; call once.
void fuzz_amsim_init();
