// main() of the GUI tests: a QApplication on the offscreen platform (unless
// the caller chose another), a UTF-8 locale and no SIGPIPE.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <clocale>
#include <csignal>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    // After QApplication, which sets the locale from the environment.
    setlocale(LC_ALL, "C.UTF-8");
    // Each test process writes its console log into a folder of its own, so
    // that tests run side by side never share (or rotate) one log file.
    QTemporaryDir logDir;
    if (qEnvironmentVariableIsEmpty("WK_BASE_LOGFILE_NAME") && logDir.isValid())
        qputenv("WK_BASE_LOGFILE_NAME", (logDir.path() + "/Tarnwick").toLocal8Bit());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
