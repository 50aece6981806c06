// The rule wizard's controls by what they are, and the clicks a user makes
// on them: for the wizard's own tests and for the tests that go through it.
#pragma once

#include "CAmsServerTree.h"
#include "COrvAlarmSuspensionRulesWizardDlg.h"
#include "COrvWizardCamerasPage.h"
#include "COrvWizardTimePage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimeEdit>

using Wizard = COrvAlarmSuspensionRulesWizardDlg;

inline QPushButton *WizardButton(Wizard *wizard, const char *name)
{
    return wizard->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Shows a page through its tab, as a click on the tab does.
inline void ClickTab(Wizard *wizard, int page)
{
    QTabBar *tabs = wizard->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
}

inline QDateEdit *DateEdit(Wizard *wizard, const char *name)
{
    return wizard->findChild<QDateEdit *>(QString::fromLatin1(name));
}
inline QTimeEdit *TimeEdit(Wizard *wizard, const char *name)
{
    return wizard->findChild<QTimeEdit *>(QString::fromLatin1(name));
}
inline QCheckBox *ValidCheck(Wizard *wizard) { return wizard->findChild<QCheckBox *>(QStringLiteral("validCheck")); }

// Sets a picker pair to a date and time.
inline void SetMoment(Wizard *wizard, const char *date, const char *time, const QDateTime &when)
{
    DateEdit(wizard, date)->setDate(when.date());
    TimeEdit(wizard, time)->setTime(when.time());
}

// Checks a camera on the cameras page, as a click on its check image does.
inline void CheckCamera(Wizard *wizard, int serverId, int channelId)
{
    CAmsServerTree *tree = wizard->CamerasPage()->Tree();
    const QModelIndex camera = tree->Model()->CameraIndex(serverId, channelId);
    ASSERT_TRUE(camera.isValid()) << serverId << "/" << channelId;
    tree->ClickCheckImage(camera);
}

inline int ComboIndexOf(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    EXPECT_GE(index, 0) << text.toStdString();
    return index;
}
