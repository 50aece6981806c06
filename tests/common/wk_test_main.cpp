// main() of every test executable.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

int main(int argc, char **argv)
{
    // Texts are UTF-8 everywhere; tests must not depend on the caller's locale.
    setlocale(LC_ALL, "C.UTF-8");
    // A peer that closes a socket must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
