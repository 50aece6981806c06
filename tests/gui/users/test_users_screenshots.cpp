// Pictures of the users and system tabs and their dialogs, for review: the
// PNGs are written to the test's working folder.
#include "users_test_support.h"

#include <QTabWidget>

TEST_F(UsersConsoleTest, UsersAndSystemScreenshots)
{
    StartLoggedOn();
    auto *users = dynamic_cast<COrvUsersDlg *>(Window()->Tab(ORV_TAB_USERS));
    ASSERT_NE(users, nullptr);
    // Waits up to 5 s for all four users to load, so the picture shows the full list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return users->VisibleCount() == 4; }, 5000));
    Window()->TabControl()->setCurrentWidget(users);
    users->ListView()->setCurrentIndex(users->ListView()->model()->index(2, 0));
    DrainEvents();
    EXPECT_TRUE(Window()->grab().save("tarnwick-users.png"));

    bool saved = false;
    // The dialog is modal. The handler, queued before OnEdit opens it, fills the dialog, grabs it
    // and rejects it, so nothing is sent.
    driver.Expect([&](QWidget *w) {
        FillUserDialog(w, {.search = true});
        saved = w->grab().save("tarnwick-users-dialog.png");
        qobject_cast<QDialog *>(w)->reject();
    });
    users->OnEdit();
    EXPECT_TRUE(saved);

    auto *system = dynamic_cast<COrvSystemDlg *>(Window()->Tab(ORV_TAB_SYSTEM));
    ASSERT_NE(system, nullptr);
    Window()->TabControl()->setCurrentWidget(system);
    DrainEvents();
    EXPECT_TRUE(Window()->grab().save("tarnwick-system.png"));

    // Reset so that the next check reflects only the system dialog's picture.
    saved = false;
    driver.Expect([&](QWidget *w) {
        saved = w->grab().save("tarnwick-system-dialog.png");
        qobject_cast<QDialog *>(w)->reject();
    });
    system->OnDatabaseProperties();
    EXPECT_TRUE(saved);
}
