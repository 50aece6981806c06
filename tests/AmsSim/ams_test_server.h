// A started in-process amsim for one test.
#pragma once

#include "AmsServer.h"

#include <gtest/gtest.h>

#include <memory>

inline std::unique_ptr<AmsServer> start_server(AmsServerOptions options = {})
{
    auto server = std::make_unique<AmsServer>(std::move(options));
    server->start();
    return server;
}
