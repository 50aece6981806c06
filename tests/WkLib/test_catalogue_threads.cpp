// The first lookups of a language, made by several threads at once, build its
// table once: every thread gets the same entries.
#include "wk_gui.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// The latch lets all eight threads go together only after each has arrived, so the first lookups
// of both languages really overlap instead of running one after another.
TEST(CatalogueThreads, ConcurrentFirstLookupsBuildOneTable)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const WkGuiHashData *> french(kThreads), english(kThreads);
    std::vector<std::string> built(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own slot i of the shared vectors, so they need no lock, and
        // the joins below make those writes visible to the checks.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            french[i] = wk_get_gui_hash_data(WK_LANG_FR_FR, "IZOGU0080");
            english[i] = wk_get_gui_hash_data(WK_LANG_EN_US, "IZOGU0080");
            char out[256];
            // built[i] stays empty when the build returns non-zero, so a failing thread shows up
            // as a mismatch against built[0] or against the expected text.
            if (wk_build_string(out, sizeof out, 1, WK_LANG_FR_FR, "IZOGU02ff", WK_ARG_STRING, "displayName", "x",
                                WK_ARG_END) == 0)
                built[i] = out;
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_NE(french[i], nullptr);
        // Pointers are compared, not text, so equal results mean that one table was built and
        // shared by all threads.
        EXPECT_EQ(french[i], french[0]) << "thread " << i << " saw another French table";
        EXPECT_EQ(english[i], english[0]) << "thread " << i << " saw another English table";
        EXPECT_EQ(built[i], built[0]);
    }
    EXPECT_STREQ(french[0]->utf8, "Non connecté");
    EXPECT_EQ(built[0], "Le nom d'affichage de serveur IZO x est déjà utilisé.\n"
                        "Le nom d'affichage du serveur doit être unique");
}

} // namespace
