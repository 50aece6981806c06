// Pictures of the schedules tab, the lists tab and their edit dialogs on
// the demo data, written into the test's folder for review.
#include "lists_test_support.h"

#include <QTabWidget>

namespace {

// Fixture that shows one tab of the main window at a fixed 1060 by 560 size, so every picture of a
// tab is grabbed at the same dimensions.
class ListsScreenshot : public ListsTabTest {
protected:
    void ShowTab(OrvTabKind kind)
    {
        Window()->resize(1060, 560);
        Window()->TabControl()->setCurrentWidget(Window()->Tab(kind));
        // Lets the resize and the tab switch be processed before anything is grabbed.
        DrainEvents();
    }
};

TEST_F(ListsScreenshot, Screenshot)
{
    StartLoaded();

    ShowTab(ORV_TAB_SCHEDULES);
    SelectNames(Schedules()->NameList(), {"Nuits et week-ends"});
    // The file name is relative, so the picture is written to the test's working directory.
    EXPECT_TRUE(Window()->grab().save("tarnwick-schedules.png"));

    QString saved;
    // Expectations are queued before the click, because the click opens the dialog modally and
    // does not return until it closes; each handler runs as its window appears.
    driver.Expect(With<COrvSchedulesEditDlg>([&](COrvSchedulesEditDlg *dialog) {
        dialog->NameEdit()->setText(QStringLiteral("Nuits, week-ends et jours fériés"));
        COrvScheduleGrid *grid = dialog->Grid();
        // A keyboard block over Monday to Friday, 06:00 to 07:00.
        grid->setFocus();
        // Four Shift+Down presses from row 1 stretch the block to row 5, and one Shift+Right
        // widens it by one column.
        grid->SetCursor(1, 6 * 4);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_TRUE(dialog->grab().save("tarnwick-schedules-edit.png"));
        // Deferred so the grab finishes and this handler returns before the dialog closes.
        ClickLater(dialog->findChild<QPushButton *>("cancelButton"));
    }));
    // Cancelling a dialog whose name was changed asks first; yes closes it.
    driver.Expect(Confirm(true));
    Schedules()->findChild<QPushButton *>("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());

    ShowTab(ORV_TAB_HOLIDAYS);
    SelectNames(Lists()->NameList(), {"Jours fériés"});
    EXPECT_TRUE(Window()->grab().save("tarnwick-lists.png"));

    const int year = QDate::currentDate().year();
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([&](COrvHolidaysExceptionsEditDlg *dialog) {
        dialog->Calendar()->setCurrentPage(year, 8);
        dialog->Calendar()->SelectRange(QDate(year, 8, 17), QDate(year, 8, 21));
        // Selects the third date so the picture shows a selected row.
        dialog->DateList()->SetSelected(2, true);
        EXPECT_TRUE(dialog->grab().save("tarnwick-lists-edit.png"));
        ClickLater(dialog->findChild<QPushButton *>("cancelButton"));
    }));
    SelectNames(Lists()->NameList(), {"Fermetures annuelles"});
    Lists()->findChild<QPushButton *>("editButton")->click();
    ASSERT_TRUE(driver.AllHandled());

    // The question about dates in the past.
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>([](COrvHolidaysExceptionsEditDlg *dialog) {
        // Dates of 2021 are in the past, so OK raises the question that the next handler grabs.
        dialog->NameEdit()->setText(QStringLiteral("Rattrapage"));
        dialog->Calendar()->SelectRange(QDate(2021, 3, 1), QDate(2021, 3, 12));
        dialog->AddDateButton()->click();
        ClickLater(dialog->OkButton());
    }));
    driver.Expect([](QWidget *widget) {
        EXPECT_TRUE(widget->grab().save("tarnwick-lists-past-dates.png"));
        // No returns to the dialog. It is then cancelled, and the question about giving up its
        // entries is answered yes.
        widget->findChild<QPushButton *>("noButton")->click();
    });
    driver.Expect(With<COrvHolidaysExceptionsEditDlg>(
        [](COrvHolidaysExceptionsEditDlg *dialog) { ClickLater(dialog->findChild<QPushButton *>("cancelButton")); }));
    driver.Expect(Confirm(true));
    Lists()->findChild<QPushButton *>("addButton")->click();
    ASSERT_TRUE(driver.AllHandled());
}

} // namespace
