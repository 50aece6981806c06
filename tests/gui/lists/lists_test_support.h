// Support of the schedules and lists tab tests: the two tabs of a console
// logged on to amsim, their names as shown, selection by name, the edit
// dialogs as the driver hands them over, and a few waits.
#pragma once

#include "gui_test_support.h"

#include "COrvHolidaysExceptionsDlg.h"
#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvRangeCalendar.h"
#include "COrvScheduleGrid.h"
#include "COrvSchedulesDlg.h"
#include "COrvSchedulesEditDlg.h"
#include "COrvTextList.h"
#include "OrvListsCommon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

inline QStringList Texts(const COrvTextList *list)
{
    QStringList texts;
    for (int row = 0; row < list->Count(); ++row)
        texts << list->TextAt(row);
    return texts;
}

inline QStringList SelectedTexts(const COrvTextList *list)
{
    QStringList texts;
    for (int row : list->SelectedRows())
        texts << list->TextAt(row);
    return texts;
}

// Selects exactly the rows with these texts, as Ctrl+clicks would.
inline void SelectNames(COrvTextList *list, const QStringList &names)
{
    list->clearSelection();
    for (const QString &name : names) {
        const QStringList texts = Texts(list);
        ASSERT_EQ(texts.count(name), 1) << name.toStdString();
        list->SetSelected(int(texts.indexOf(name)), true);
    }
}

// The text of a message dialog of the console (confirmation, warning, error).
inline QString MessageOf(QWidget *dialog)
{
    QLabel *message = dialog->findChild<QLabel *>(QStringLiteral("message"));
    return message ? message->text() : ModalDriver::TextOf(dialog);
}

// Answers the console's confirmation dialog; keeps its text.
inline ModalDriver::Action Confirm(bool yes, QString *shown = nullptr)
{
    return [yes, shown](QWidget *widget) {
        ASSERT_EQ(widget->objectName(), "CDlgConfirmation") << ModalDriver::TextOf(widget).toStdString();
        if (shown)
            *shown = MessageOf(widget);
        widget->findChild<QPushButton *>(yes ? "yesButton" : "noButton")->click();
    };
}

// Closes the console's warning or error dialog; keeps its text.
inline ModalDriver::Action Acknowledge(QString *shown = nullptr)
{
    return [shown](QWidget *widget) {
        ASSERT_EQ(widget->objectName(), "CDlgWarningOrError") << ModalDriver::TextOf(widget).toStdString();
        if (shown)
            *shown = MessageOf(widget);
        widget->findChild<QPushButton *>("okButton")->click();
    };
}

// Checks the list models of a dialog against the model rules for as long
// as they live (each gets a tester of its own once).
inline void CheckModels(QWidget *dialog)
{
    for (COrvListModel *model : dialog->findChildren<COrvListModel *>()) {
        if (model->property("orvTested").toBool())
            continue;
        model->setProperty("orvTested", true);
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
    }
}

// An edit dialog handed over by the driver, to a test of it.
template <class Dialog> ModalDriver::Action With(std::function<void(Dialog *)> test)
{
    return [test](QWidget *widget) {
        auto *dialog = qobject_cast<Dialog *>(widget);
        ASSERT_NE(dialog, nullptr) << ModalDriver::TextOf(widget).toStdString();
        CheckModels(dialog);
        test(dialog);
    };
}

class ListsTabTest : public ConsoleTest {
protected:
    COrvSchedulesDlg *Schedules() const { return dynamic_cast<COrvSchedulesDlg *>(Window()->Tab(ORV_TAB_SCHEDULES)); }
    COrvHolidaysExceptionsDlg *Lists() const
    {
        return dynamic_cast<COrvHolidaysExceptionsDlg *>(Window()->Tab(ORV_TAB_HOLIDAYS));
    }

    // Logged on and loaded: the demo's four schedules and two holiday lists listed.
    void StartLoaded()
    {
        StartLoggedOn();
        ASSERT_NE(Schedules(), nullptr);
        ASSERT_NE(Lists(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Schedules()->NameList()->Count() == 4; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Lists()->NameList()->Count() == 2; }, 10000));
    }

    std::optional<AmsSchedule> AmsScheduleNamed(const std::string &name) const
    {
        for (const AmsSchedule &s : server->schedules())
            if (s.name == name)
                return s;
        return std::nullopt;
    }
    std::optional<AmsDateList> AmsListNamed(const std::string &name) const
    {
        for (const AmsDateList &l : server->dateLists())
            if (l.name == name)
                return l;
        return std::nullopt;
    }
    // Bodies of the requests amsim received on that page.
    std::vector<std::string> Bodies(const std::string &path) const
    {
        std::vector<std::string> bodies;
        for (const AmsLoggedRequest &r : server->requests())
            if (r.path == path)
                bodies.push_back(r.body);
        return bodies;
    }
    // Waits until the console is loaded again after a rule set reload.
    void WaitReloaded(size_t rulesReadsBefore)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return RequestCount("/getAlarmSuspensionRules.xml") > rulesReadsBefore && !app->IsBusy(); }, 15000));
        DrainEvents();
    }
};
