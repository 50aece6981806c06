// Pictures of the wizard's three pages on a rule of the demo data, written
// under the build folder for review.
#include "wizard_test_support.h"

TEST_F(WizardTest, ScreenshotsOfThePages)
{
    StartOnRulesTab();
    Select({"Suspension heures de bureau"});
    const QString dir = QStringLiteral(WK_WIZARD_SHOTS_DIR);
    driver.Expect(WithWizard([&](Wizard *w) {
        const char *names[] = {"time", "schedule", "cameras"};
        for (int page = 0; page < Wizard::PAGE_COUNT; ++page) {
            if (page > 0) {
                ClickTab(w, page);
                ASSERT_TRUE(QTest::qWaitFor([&] { return w->CurrentPage() == page; }, 5000));
            }
            DrainEvents();
            EXPECT_TRUE(w->grab().save(dir + "/tarnwick-wizard-" + names[page] + ".png"));
        }
        ClickLater(WizardButton(w, "cancelButton"));
    }));
    Run("editButton");
    ASSERT_TRUE(driver.AllHandled());
}
