// amsim: the AMS stand-in as a program. It serves until SIGTERM or SIGINT,
// then sends "SHUTTING" on every logon stream and exits cleanly.
#include "AmsCommandLine.h"
#include "AmsServer.h"
#include "wk_version.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char **argv)
{
    AmsCommandLine commandLine;
    std::string error;
    if (!ams_parse_command_line(argc, argv, &commandLine, &error)) {
        fprintf(stderr, "amsim: %s\nTry 'amsim --help'.\n", error.c_str());
        return 2;
    }
    if (commandLine.help) {
        fputs(ams_usage().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        printf("amsim %s (revision %s)\n", WK_PROJECT_VERSION, WK_GIT_REVISION);
        return 0;
    }
    // The signals are taken by sigwait below; every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    AmsServer server(commandLine.options);
    for (const auto &[page, fault] : commandLine.faults)
        server.setFault(page, fault);
    try {
        server.start();
    } catch (const AmsError &failure) {
        fprintf(stderr, "amsim: %s\n", failure.what());
        return 1;
    }
    printf("listening on %s:%d\n", commandLine.options.address.c_str(), server.port());
    fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    fprintf(stderr, "amsim: signal %d, shutting down\n", received);
    server.sendShutting();
    server.waitForLogonStreamsClosed(5000);
    server.stop();
    return 0;
}
