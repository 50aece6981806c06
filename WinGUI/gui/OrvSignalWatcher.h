// SIGTERM and SIGINT as a request to close the console. The signal handler
// only writes one byte to a pipe; a QSocketNotifier on the pipe's read end
// calls the handler given here on the GUI thread.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class OrvSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit OrvSignalWatcher(std::function<void(int)> onSignal, QObject *parent = nullptr);
    ~OrvSignalWatcher() override;

    // False when the pipe or the handlers could not be set up (then the
    // signals keep their default effect).
    bool IsActive() const { return m_notifier != nullptr; }

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
};
