/*
 * Shows the AMS's database properties on the system tab and lets the user change them through
 * CDBPropDlg. The three labels read from m_properties, which is filled from a load or set
 * completion, or from a change just issued. Until the first completion m_read is false and each
 * label shows the not-read message. The dialog runs modally from the button, and m_openDialog
 * points at it only while it runs, so that CloseEditDialogs can reject it.
 */
#include "COrvSystemDlg.h"

#include "CDBPropDlg.h"
#include "OrvGuiText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

COrvSystemDlg::COrvSystemDlg(COrvTabHost &host, QWidget *parent)
    : COrvTabPage(ORV_TAB_SYSTEM, parent), m_host(host),
      m_button(new QPushButton(QStringLiteral("Propriétés Base de Donées"), this)), m_freeSpace(new QLabel(this)),
      m_keepDays(new QLabel(this)), m_maintenance(new QLabel(this))
{
    setObjectName(QStringLiteral("systemDlg"));
    m_button->setObjectName(QStringLiteral("dbPropButton"));
    m_button->setMinimumWidth(220);
    m_freeSpace->setObjectName(QStringLiteral("freeSpaceValue"));
    m_keepDays->setObjectName(QStringLiteral("keepDaysValue"));
    m_maintenance->setObjectName(QStringLiteral("maintenanceValue"));

    auto *group = new QGroupBox(OrvMessage(WK_MSG_DB_HEADING), this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(8);
    form->addRow(OrvMessage(WK_MSG_DB_FREE_SPACE_LABEL), m_freeSpace);
    form->addRow(OrvMessage(WK_MSG_DB_KEEP_DAYS_LABEL), m_keepDays);
    form->addRow(OrvMessage(WK_MSG_DB_MAINTENANCE_LABEL), m_maintenance);
    auto *inside = new QVBoxLayout(group);
    inside->setContentsMargins(16, 12, 16, 14);
    inside->setSpacing(14);
    inside->addLayout(form);
    inside->addWidget(m_button, 0, Qt::AlignLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(group, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);

    connect(m_button, &QPushButton::clicked, this, &COrvSystemDlg::OnDatabaseProperties);
    ShowValues();
}

void COrvSystemDlg::SetBusy(bool busy)
{
    COrvTabPage::SetBusy(busy);
    // The page stays readable; only the button follows the busy state.
    setEnabled(true);
    m_button->setEnabled(!busy);
}

void COrvSystemDlg::CloseEditDialogs()
{
    // Rejecting ends the dialog's exec with a result other than Accepted, so OnDatabaseProperties
    // returns without issuing anything.
    if (m_openDialog)
        m_openDialog->reject();
}

void COrvSystemDlg::OnCompletion(OrvCompletion &completion)
{
    std::visit(OrvOn(
                   [this](Orv::OnDatabasePropertiesLoaded &loaded) {
                       m_properties = loaded.properties;
                       m_read = true;
                       ShowValues();
                   },
                   [this](Orv::OnDatabasePropertiesSet &set) {
                       m_properties = set.properties;
                       m_read = true;
                       ShowValues();
                   }),
               completion);
}

void COrvSystemDlg::OnDatabaseProperties()
{
    // A click while the tab is busy opens no dialog.
    if (IsBusy())
        return;
    // The dialog lives on the stack only for the length of exec, which is why the pointer is
    // cleared as soon as exec returns.
    CDBPropDlg dialog(m_properties, kSmallestFreeSpaceMB, this);
    m_openDialog = &dialog;
    const int result = dialog.exec();
    m_openDialog = nullptr;
    if (result != QDialog::Accepted)
        return;
    const COrvDatabaseProperties chosen = dialog.Properties();
    // Compared with the tab's own values, so accepting with no change issues nothing.
    if (chosen.freeSpaceMB == m_properties.freeSpaceMB && chosen.keepDays == m_properties.keepDays &&
        chosen.maintenanceHour == m_properties.maintenanceHour)
        return;
    // The tab takes the values once they are on their way; a change that
    // could not be sent leaves it with what the AMS has.
    if (!m_host.Issue(Orv::SetDatabaseProperties{chosen}))
        return;
    // Taken only after Issue succeeds; a later set completion replaces them with the values the
    // AMS reports.
    m_properties = chosen;
    ShowValues();
}

void COrvSystemDlg::ShowValues()
{
    if (!m_read) {
        const QString unknown = OrvMessage(WK_MSG_DB_NOT_READ);
        for (QLabel *value : {m_freeSpace, m_keepDays, m_maintenance})
            value->setText(unknown);
        return;
    }
    m_freeSpace->setText(OrvMessage(WK_MSG_DB_FREE_SPACE_VALUE, {wk_arg_int("size", m_properties.freeSpaceMB)}));
    m_keepDays->setText(OrvMessage(WK_MSG_DB_KEEP_DAYS_VALUE, {wk_arg_int("days", m_properties.keepDays)}));
    const int hour = m_properties.maintenanceHour;
    // HourText assumes 0 to 23: for 25 it would read "1 p.m.", so any other hour is shown as its
    // bare number.
    const QString hourText = hour >= 0 && hour < 24 ? CDBPropDlg::HourText(hour) : QString::number(hour);
    m_maintenance->setText(
        OrvMessage(WK_MSG_DB_MAINTENANCE_VALUE, {wk_arg_string("hour", CStringToUtf8(hourText).c_str())}));
}
