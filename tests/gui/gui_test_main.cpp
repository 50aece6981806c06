// main() of the GUI tests: a QApplication on the offscreen platform (unless
// the caller chose another), a UTF-8 locale and no SIGPIPE.
#include <gtest/gtest.h>

#include <QApplication>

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
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
