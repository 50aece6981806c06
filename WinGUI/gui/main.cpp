// Tarnwick: the administration console of the alarm management server.
#include "COrvMainApp.h"
#include "CConfigCommandLineInfo.h"
#include "CJournal.h"
#include "CJournalRecorder.h"
#include "COrvAmsClient.h"
#include "COrvMainDlg.h"
#include "OrvSignalWatcher.h"
#include "wk_log.h"
#include "wk_version.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Gives up a --quit-when-ready run that has not become ready by then.
constexpr int kReadyTimeoutMs = 60000;

// Printed by --help. It also describes options parsed elsewhere: the connection options by
// OrvLoadConnectionSettings and --max-answer-mb by OrvApplyAnswerLimit.
const char kUsage[] =
    "Usage: Tarnwick [OPTION]...\n"
    "The administration console of the alarm management server (AMS).\n"
    "\n"
    "  -server HOST        AMS host name or address (default 127.0.0.1)\n"
    "  -port N             AMS port (default 18084)\n"
    "  -user NAME          user name\n"
    "  -password TEXT      password; with -user as well the console logs on at\n"
    "                      start, otherwise it opens the logon dialog\n"
    "  --max-answer-mb N   refuse an answer of the AMS larger than N MB (1 to 2047,\n"
    "                      default 256)\n"
    "                      Each option may begin with '-' or '/', its name ignores\n"
    "                      case, and its value is the next argument.\n"
    "  --screenshot FILE   write a PNG of the main window once the session is ready;\n"
    "                      without -user and -password, of the logon dialog\n"
    "  --quit-when-ready   exit once the session is ready (status 0), or once the\n"
    "                      window is shown when the command line does not log on;\n"
    "                      status 1 when a message shows first or after 60 s;\n"
    "                      prints the time from start to ready on standard output\n"
    "  --log-dir DIR       write the log into DIR (created when missing)\n"
    "  --journal FILE      the journal of changes (default: journal.db beside the\n"
    "                      log, in the state folder or the folder of --log-dir)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Qt's own options (for example -platform offscreen) are accepted as well.\n"
    "The log is written to Tarnwick.log in the user's state folder,\n"
    "$XDG_STATE_HOME/Veltria/Tarnwick (by default ~/.local/state/Veltria/Tarnwick),\n"
    "unless --log-dir names another; it rotates into Tarnwick.1.log and so on.\n"
    "The remembered AMS hosts and user name are kept in Veltria/ORV.ini in the\n"
    "user's configuration folder. SIGTERM and SIGINT log off and close the console.\n";

struct Options {
    bool quitWhenReady = false;
    std::string screenshot;
    std::string logFolder;
    std::string journal; // empty: beside the log
    // Also ends with a null pointer, so its size minus one is the argc handed on.
    std::vector<char *> args; // argv without the options above
};

// false: exit now with *status.
bool ParseOwnOptions(int argc, char **argv, Options &options, int *status)
{
    // argv[0] stays first, as QApplication expects.
    options.args.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // --help and --version end parsing with status 0 wherever they appear; the options after
        // them are not checked.
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            fputs(kUsage, stdout);
            *status = 0;
            return false;
        }
        if (!strcmp(arg, "--version")) {
            printf("Tarnwick %s (build %s, revision %s)\n", WK_PROJECT_VERSION, WK_BUILD_TEXT, WK_GIT_REVISION);
            *status = 0;
            return false;
        }
        if (!strcmp(arg, "--quit-when-ready")) {
            options.quitWhenReady = true;
        } else if (!strcmp(arg, "--screenshot")) {
            // The value must exist and be non-empty. For example, a trailing "--log-dir" has i + 1
            // == argc and exits with status 2.
            if (i + 1 >= argc || !argv[i + 1][0]) {
                fputs("Tarnwick: --screenshot needs a file name\nTry 'Tarnwick --help'.\n", stderr);
                *status = 2;
                return false;
            }
            // The pre-increment consumes the value, so the loop resumes after it.
            options.screenshot = argv[++i];
        } else if (!strcmp(arg, "--log-dir")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                fputs("Tarnwick: --log-dir needs a folder\nTry 'Tarnwick --help'.\n", stderr);
                *status = 2;
                return false;
            }
            options.logFolder = argv[++i];
        } else if (!strcmp(arg, "--journal")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                fputs("Tarnwick: --journal needs a file name\nTry 'Tarnwick --help'.\n", stderr);
                *status = 2;
                return false;
            }
            options.journal = argv[++i];
        } else {
            // Everything else, including Qt's options and the connection options, passes through
            // in its original order.
            options.args.push_back(argv[i]);
        }
    }
    // The journal lives beside the log: --log-dir moves both.
    if (options.journal.empty())
        options.journal = options.logFolder.empty() ? CJournal::DefaultPath() : options.logFolder + "/journal.db";
    // QApplication and the later parsers expect argv to end with a null pointer.
    options.args.push_back(nullptr);
    return true;
}

bool SaveGrab(QWidget *widget, const std::string &file)
{
    // The path goes from the local 8-bit encoding to a QString. A failed save is reported on
    // standard error and gives false.
    if (widget->grab().save(QString::fromLocal8Bit(file.c_str()), "PNG"))
        return true;
    fprintf(stderr, "Tarnwick: cannot write the screenshot %s\n", file.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    // Started before parsing, so the reported time covers the whole start-up.
    sinceStart.start();
    Options options;
    int status = 0;
    if (!ParseOwnOptions(argc, argv, options, &status))
        return status;
    // QApplication takes argc by reference and removes the options it recognises. The parsers
    // below therefore see qtArgc and args without Qt's options.
    int qtArgc = static_cast<int>(options.args.size()) - 1;
    // A peer that closes its socket must not end the process.
    signal(SIGPIPE, SIG_IGN);
    QApplication application(qtArgc, options.args.data());
    // Names the installed desktop entry, so that the desktop shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.veltria.tarnwick"));

    COrvMainApp mainApp;
    mainApp.SetLogFolder(options.logFolder);
    // After the application object, which sets the console's language.
    std::string limitError;
    // A bad answer limit exits with status 2, like the other option errors.
    if (!OrvApplyAnswerLimit(qtArgc, options.args.data(), &limitError)) {
        fprintf(stderr, "Tarnwick: %s\nTry 'Tarnwick --help'.\n", limitError.c_str());
        return 2;
    }
    OrvSignalWatcher watcher([&](int signalNumber) {
        wk_log_message(WK_LOG_INFO, "Signal %d: closing the console", signalNumber);
        // As the window's close: log off first, then leave every event loop
        // (a modal dialog's too).
        if (COrvMainDlg *dialog = mainApp.GetMainDlg())
            dialog->close();
        // Leaves the main event loop with status 0 after the window's own close.
        QApplication::exit(0);
    });

    // Whether the command line alone logs on at start; the usage text ties this to -user together
    // with -password.
    const bool logsOn = [&] {
        OrvConnectionSettings settings = OrvLoadConnectionSettings(qtArgc, options.args.data());
        return settings.ConnectsAtStart();
    }();
    if (options.quitWhenReady) {
        // With no logon and no screenshot, no logon dialog is shown, so the window showing counts
        // as ready.
        if (!logsOn && options.screenshot.empty())
            mainApp.SetNoLogonDialog(true);
        // The 60 s limit described in the usage text: status 1 when the run is not ready by then.
        QTimer::singleShot(kReadyTimeoutMs, &mainApp, [] {
            fputs("Tarnwick: not ready in time\n", stderr);
            QApplication::exit(1);
        });
        // Any message shown before the session is ready fails the run. Messages after it are
        // ignored.
        QObject::connect(&mainApp, &COrvMainApp::messageShown, &mainApp, [&](const QString &text) {
            if (!mainApp.IsSessionReady()) {
                fprintf(stderr, "Tarnwick: %s\n", text.toLocal8Bit().constData());
                QApplication::exit(1);
            }
        });
    }
    // The timing line appears only in --quit-when-ready runs.
    auto reportReady = [&](const char *what) {
        if (options.quitWhenReady)
            printf("%s ready after %lld ms\n", what, static_cast<long long>(sinceStart.elapsed()));
    };
    QObject::connect(&mainApp, &COrvMainApp::windowShown, &mainApp, [&] {
        if (options.quitWhenReady && !logsOn && options.screenshot.empty())
            QTimer::singleShot(0, &mainApp, [&] {
                reportReady("window");
                QApplication::exit(0);
            });
    });
    QObject::connect(&mainApp, &COrvMainApp::logonDialogShown, &mainApp, [&](QWidget *dialog) {
        // The logon dialog is captured only when the command line does not log on and a screenshot
        // was asked for.
        if (logsOn || options.screenshot.empty())
            return;
        bool saved = SaveGrab(dialog, options.screenshot);
        if (options.quitWhenReady)
            QApplication::exit(saved ? 0 : 1);
    });
    QObject::connect(&mainApp, &COrvMainApp::sessionReady, &mainApp, [&] {
        // Deferred so the other sessionReady handlers run first. The screenshot is skipped while
        // there is no main window.
        QTimer::singleShot(0, &mainApp, [&] {
            reportReady("session");
            bool saved = true;
            if (!options.screenshot.empty() && mainApp.GetMainDlg())
                saved = SaveGrab(mainApp.GetMainDlg(), options.screenshot);
            if (options.quitWhenReady)
                QApplication::exit(saved ? 0 : 1);
        });
    });

    // Every change the console sends is journaled; a journal that cannot be
    // used is said once (when the window shows, for one that cannot be opened).
    std::string journalProblem;
    std::atomic<bool> windowUp{false};
    // The callback can run while the recorder is being constructed. Until the window shows, it
    // only stores the text, which the check below relies on.
    CJournalRecorder journal(options.journal, [&](const std::string &text) {
        if (windowUp)
            mainApp.Complete(Orv::ShowMessage{text});
        else
            journalProblem = text;
    });
    // A journal that could not be opened beside a log folder that could not be
    // made is said on standard error, as the folder was: no second message.
    if (!journalProblem.empty() && !options.logFolder.empty() && access(options.logFolder.c_str(), W_OK) != 0) {
        fprintf(stderr, "Tarnwick: %s\n", journalProblem.c_str());
        journalProblem.clear();
    }
    // The stored problem is shown once the window is up; later problems go straight to a message.
    QObject::connect(&mainApp, &COrvMainApp::windowShown, &mainApp, [&] {
        windowUp = true;
        if (!journalProblem.empty())
            mainApp.Complete(Orv::ShowMessage{journalProblem});
    });
    // Installed before InitInstance so that every write is journaled. It is removed on each return
    // path below, before the recorder goes out of scope.
    COrvAmsClient::SetWriteObserver(&journal);

    if (!mainApp.InitInstance(qtArgc, options.args.data())) {
        COrvAmsClient::SetWriteObserver(nullptr);
        return 1;
    }
    status = QApplication::exec();
    // ExitInstance runs before the observer is removed, so writes made while shutting down are
    // still journaled.
    mainApp.ExitInstance();
    COrvAmsClient::SetWriteObserver(nullptr);
    return status;
}
