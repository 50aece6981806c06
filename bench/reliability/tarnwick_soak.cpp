// The console soak: Tarnwick, offscreen and logged on to a child `amsim
// --simulate 1`, runs for a given time with short inactivity limits, so that
// the inactivity prompt comes again and again and is answered with a renew.
// Every sampling period it reads its own resident memory, open descriptors
// and threads from /proc; at the end it prints the samples and the slope of
// each after the settling time (least squares, per minute), and checks that
// its server and camera directory equals what a fresh session reads from
// amsim at that moment.
//
//   tarnwick_soak --amsim PATH [--seconds 600] [--sample 10] [--settle 60]
//                 [--inactivity 20] [--prompt 15] [--csv FILE]
//                 [--max-rss-kib 256] [--max-fds 0.5] [--max-threads 0.5]
//
// The --max-* limits are per minute; the exit status is 1 when a slope is
// above its limit, no renew happened, the session ended, a dialog other than
// the inactivity prompt came up, or the directories differ; 2 for bad
// arguments or when amsim or the logon fails.
#include "CAmsAlarmSuspensionRules.h"
#include "campaign_support.h"
#include "COrvAmsClient.h"
#include "COrvMainApp.h"
#include "COrvMainDlg.h"
#include "COrvRecordingRelay.h"
#include "wk_gui.h"
#include "wk_mutex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string amsim;
    int seconds = 600;
    int sampleSeconds = 10;
    int settleSeconds = 60;
    int inactivitySeconds = 20;
    int promptSeconds = 15;
    std::string csv;
    double maxRssKiB = 256;  // per minute
    double maxFds = 0.5;     // per minute
    double maxThreads = 0.5; // per minute
};

struct Sample {
    double seconds = 0;
    long rssKiB = 0;
    long fds = 0;
    long threads = 0;
};

void Usage()
{
    fputs("Usage: tarnwick_soak --amsim PATH [--seconds 600] [--sample 10] [--settle 60]\n"
          "                     [--inactivity 20] [--prompt 15] [--csv FILE]\n"
          "                     [--max-rss-kib 256] [--max-fds 0.5] [--max-threads 0.5]\n",
          stderr);
}

bool ParseNumber(const char *text, double min, double max, double *out)
{
    char *end = nullptr;
    errno = 0;
    const double value = strtod(text, &end);
    if (errno || end == text || *end || value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool ParseOptions(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        double n = 0;
        auto whole = [&](int min, int max, int *out) {
            if (!ParseNumber(value, min, max, &n) || n != double(int(n)))
                return false;
            *out = int(n);
            return true;
        };
        bool ok = true;
        if (name == "--amsim")
            o->amsim = value;
        else if (name == "--seconds")
            ok = whole(10, 86400, &o->seconds);
        else if (name == "--sample")
            ok = whole(1, 3600, &o->sampleSeconds);
        else if (name == "--settle")
            ok = whole(0, 86400, &o->settleSeconds);
        else if (name == "--inactivity")
            ok = whole(2, 3600, &o->inactivitySeconds);
        else if (name == "--prompt")
            ok = whole(2, 3600, &o->promptSeconds);
        else if (name == "--csv")
            o->csv = value;
        else if (name == "--max-rss-kib")
            ok = ParseNumber(value, 0, 1e9, &o->maxRssKiB);
        else if (name == "--max-fds")
            ok = ParseNumber(value, 0, 1e9, &o->maxFds);
        else if (name == "--max-threads")
            ok = ParseNumber(value, 0, 1e9, &o->maxThreads);
        else
            ok = false;
        if (!ok)
            return false;
    }
    return !o->amsim.empty() && o->settleSeconds < o->seconds;
}

// One field of /proc/self/status ("VmRSS:", "Threads:"), -1 when missing.
long StatusField(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0)
            return strtol(line.c_str() + length, nullptr, 10);
    return -1;
}

long OpenDescriptors()
{
    return long(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                    .size());
}

// Least-squares slope of value over time, per minute, of the samples taken
// at or after `from` seconds.
double SlopePerMinute(const std::vector<Sample> &samples, double from, const std::function<double(const Sample &)> &value)
{
    double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
    for (const Sample &s : samples) {
        if (s.seconds < from)
            continue;
        const double t = s.seconds / 60.0;
        const double v = value(s);
        n += 1;
        st += t;
        sv += v;
        stt += t * t;
        stv += t * v;
    }
    const double denominator = n * stt - st * st;
    if (n < 2 || denominator == 0)
        return 0;
    return (n * stv - st * sv) / denominator;
}

// The directory as text: every server with its reachability and cameras.
std::string Directory(CAmsAlarmSuspensionRules &ruleSet)
{
    std::ostringstream out;
    CWkMutexLock setLock(ruleSet.GetLock());
    CAmsAlarmSuspensionRuleServerMapIterator it(ruleSet.GetServerMap());
    for (CAmsAlarmSuspensionRuleServer *server = it.First(); server; server = it.Next()) {
        out << server->GetServerId() << " " << server->GetName() << (server->IsConnectFailed() ? " (unreachable)" : "")
            << "\n";
        for (const auto &[channel, camera] : server->GetCameras())
            out << "  " << channel << " " << camera->GetName() << "\n";
    }
    return out.str();
}

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    signal(SIGPIPE, SIG_IGN);
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    QApplication application(argc, argv);
    setlocale(LC_ALL, "C.UTF-8");
    // Settings and the log go to a folder of the run's own.
    QTemporaryDir work;
    if (!work.isValid()) {
        fputs("tarnwick_soak: no temporary folder\n", stderr);
        return 2;
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work.path());

    // amsim as a child process on a port of its own choosing.
    // Its messages go to the soak's own standard error.
    AmsimChild amsim(options.amsim,
                     {"--port", "0", "--db", ":memory:", "--simulate", "1", "--user", "admin", "--password", "admin123"},
                     "/dev/stderr");
    const int port = amsim.waitForPort(20000);
    if (port <= 0) {
        fprintf(stderr, "tarnwick_soak: amsim did not start (%s)\n", options.amsim.c_str());
        return 2;
    }
    printf("amsim --simulate 1 on port %d; soak of %d s, sample every %d s, settle %d s, inactivity %d s\n", port,
           options.seconds, options.sampleSeconds, options.settleSeconds, options.inactivitySeconds);
    fflush(stdout);

    int status = 0;
    {
        COrvMainApp app;
        app.SetLogFolder(work.path().toStdString());
        COrvMainApp::Limits limits;
        limits.inactivityMs = options.inactivitySeconds * 1000;
        limits.promptMs = options.promptSeconds * 1000;
        limits.watchPeriodMs = 1000;
        app.SetLimits(limits);
        const std::string portText = std::to_string(port);
        const char *args[] = {"Tarnwick", "-server", "127.0.0.1", "-port", portText.c_str(), "-user", "admin",
                              "-password", "admin123"};
        if (!app.InitInstance(int(std::size(args)), args) ||
            !WaitFor([&] { return app.IsSessionReady(); }, 60000)) {
            fputs("tarnwick_soak: the console did not log on\n", stderr);
            return 2;
        }

        // The inactivity prompt is answered Yes (renew); anything else modal
        // is a failure of the run, closed so that the run goes on.
        int prompts = 0, renewsAnswered = 0;
        QStringList unexpected;
        QPointer<QWidget> lastUnexpected;
        const QString renewedText = QString::fromStdString(wk_gui_format(WK_MSG_SESSION_RENEWED, {}, 1, WK_LANG_FR_FR));
        QString lastStatus;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (box && box->objectName() == QStringLiteral("inactivityPrompt") && box->button(QMessageBox::Yes)) {
                    ++prompts;
                    box->button(QMessageBox::Yes)->click();
                } else if (modal != lastUnexpected) {
                    lastUnexpected = modal;
                    unexpected << (box ? box->text() : modal->windowTitle());
                    if (auto *dialog = qobject_cast<QDialog *>(modal))
                        dialog->reject();
                }
            }
            if (app.GetMainDlg()) {
                const QString now = app.GetMainDlg()->StatusText(0);
                if (now != lastStatus && now == renewedText)
                    ++renewsAnswered;
                lastStatus = now;
            }
        });
        watcher.start(200);

        std::vector<Sample> samples;
        QElapsedTimer clock;
        clock.start();
        auto sample = [&] {
            Sample s;
            s.seconds = double(clock.elapsed()) / 1000.0;
            s.rssKiB = StatusField("VmRSS:");
            s.threads = StatusField("Threads:");
            s.fds = OpenDescriptors();
            samples.push_back(s);
            printf("%7.1f s  rss %7ld KiB  fds %4ld  threads %3ld  prompts %d  renews %d\n", s.seconds, s.rssKiB,
                   s.fds, s.threads, prompts, renewsAnswered);
            fflush(stdout);
        };
        sample();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start(options.sampleSeconds * 1000);
        bool sessionLost = false;
        WaitFor(
            [&] {
                sessionLost = sessionLost || !app.GetClient();
                return sessionLost || clock.elapsed() >= qint64(options.seconds) * 1000;
            },
            options.seconds * 1000 + 60000);
        sampler.stop();
        if (!sessionLost)
            sample();

        // The directory against a fresh session's, read at the same moment:
        // equal when the console's stays the same across the fresh load and
        // matches it (amsim keeps changing, so a few tries are allowed).
        bool directoryEqual = false;
        std::string console, fresh;
        for (int attempt = 0; attempt < 10 && !directoryEqual && !sessionLost; ++attempt) {
            CAmsAlarmSuspensionRules freshSet;
            COrvRecordingRelay relay;
            console = Directory(app.GetRuleSet());
            {
                COrvAmsClient client("127.0.0.1", port, "admin", "admin123", &relay, freshSet);
                if (!relay.Wait("OnLoadComplete", 1, std::chrono::seconds(60)))
                    continue;
            }
            fresh = Directory(freshSet);
            directoryEqual = console == fresh && Directory(app.GetRuleSet()) == console;
        }
        watcher.stop();

        const double from = options.settleSeconds;
        const double rss = SlopePerMinute(samples, from, [](const Sample &s) { return double(s.rssKiB); });
        const double fds = SlopePerMinute(samples, from, [](const Sample &s) { return double(s.fds); });
        const double threads = SlopePerMinute(samples, from, [](const Sample &s) { return double(s.threads); });
        size_t counted = 0;
        for (const Sample &s : samples)
            counted += s.seconds >= from;
        printf("slopes after %d s (%zu samples): rss %+.1f KiB/min, fds %+.2f /min, threads %+.2f /min\n",
               options.settleSeconds, counted, rss, fds, threads);
        printf("inactivity prompts answered %d, renews answered %d, session %s, directory %s (%zu servers)\n",
               prompts, renewsAnswered, sessionLost ? "LOST" : "alive", directoryEqual ? "equal to amsim's" : "DIFFERENT",
               size_t(std::count(console.begin(), console.end(), '\n')));
        if (!options.csv.empty()) {
            std::ofstream csv(options.csv);
            csv << "seconds,rss_kib,fds,threads\n";
            for (const Sample &s : samples)
                csv << s.seconds << "," << s.rssKiB << "," << s.fds << "," << s.threads << "\n";
        }
        auto fail = [&](const std::string &why) {
            fprintf(stderr, "tarnwick_soak: FAIL: %s\n", why.c_str());
            status = 1;
        };
        if (sessionLost)
            fail("the session ended");
        if (renewsAnswered == 0)
            fail("no renew happened");
        if (!unexpected.isEmpty())
            fail("unexpected dialogs: " + unexpected.join(QStringLiteral(" | ")).toStdString());
        if (!directoryEqual && !sessionLost)
            fail("the directory differs from amsim's\n--- console\n" + console + "--- amsim\n" + fresh);
        if (counted < 2)
            fail("fewer than two samples after the settling time");
        if (rss > options.maxRssKiB)
            fail("resident memory grows");
        if (fds > options.maxFds)
            fail("descriptors grow");
        if (threads > options.maxThreads)
            fail("threads grow");
        // Logs off before amsim goes.
    }
    amsim.signal(SIGTERM);
    amsim.wait(15000); // killed on the way out when it takes longer
    return status;
}
