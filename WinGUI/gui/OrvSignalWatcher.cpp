/*
 * Turns SIGTERM and SIGINT into a call on the GUI thread through a pipe. The handler writes the
 * signal number as one byte to the pipe's write end, a QSocketNotifier on the read end calls
 * Drain, and Drain reads every pending byte and passes the last one to the callback. The pipe is
 * held at file scope, so only one watcher at a time installs the handlers.
 */
#include "OrvSignalWatcher.h"

#include "wk_log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// -1 in the read end marks that no watcher is installed; both ends go back to -1 after a failed
// setup and in the destructor.
int g_pipe[2] = {-1, -1};

// Async-signal-safe: one write of the signal number, errno kept.
void OnSignal(int signalNumber)
{
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t written = write(g_pipe[1], &byte, 1);
    (void)written; // a full pipe already holds a pending request
    errno = saved;
}

} // namespace

OrvSignalWatcher::OrvSignalWatcher(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    if (g_pipe[0] >= 0) {
        wk_log_message(WK_LOG_WARNING, "Signal watcher already installed");
        return;
    }
    // O_NONBLOCK on both ends makes the handler's write fail at once on a full pipe instead of
    // blocking inside the signal, and ends Drain's read loop once the pipe is empty.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wk_log_message(WK_LOG_WARNING, "Signal pipe not created (errno %d): signals keep their default effect", errno);
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut off by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &OrvSignalWatcher::Drain);
}

OrvSignalWatcher::~OrvSignalWatcher()
{
    // A watcher that did not install (a second one, or a failed pipe) has no notifier and so
    // leaves the installed pipe and handlers alone.
    if (!m_notifier)
        return;
    // The handlers go back to default before the pipe is closed, so a late signal does not write
    // to a closed descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void OrvSignalWatcher::Drain()
{
    unsigned char byte = 0;
    int last = 0;
    // Several pending signals lead to a single call carrying the last number.
    while (read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last && m_onSignal)
        m_onSignal(last);
}
