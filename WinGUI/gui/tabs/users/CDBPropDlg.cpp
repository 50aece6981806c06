/*
 * Builds the database properties dialog and checks it on OK. The two number fields are only read
 * when accept runs, while the hour list writes each pick straight into m_properties, so the hour
 * is the one value that changes before OK. accept first compares every field with m_initial and
 * closes without checks when all match. Otherwise it checks days, the free-space floor, the
 * free-space range and the hour in that order, stops at the first refusal, and only then stores
 * the two numbers.
 */
#include "CDBPropDlg.h"

#include "COrvRangeSpinBox.h"
#include "OrvItemDialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kHoursPerDay = 24;

} // namespace

CDBPropDlg::CDBPropDlg(const COrvDatabaseProperties &properties, int smallestFreeSpaceMB, QWidget *parent)
    : QDialog(parent),
      m_freeSpace(new COrvRangeSpinBox(kMinFreeSpaceMB, kMaxFreeSpaceMB, kFreeSpaceStepMin, kFreeSpaceStepMax, this)),
      m_keepDays(new COrvRangeSpinBox(kMinKeepDays, kMaxKeepDays, kKeepDaysStepMin, kKeepDaysStepMax, this)),
      m_hourCombo(new QComboBox(this)), m_initial(properties), m_properties(properties),
      m_smallestFreeSpaceMB(smallestFreeSpaceMB)
{
    setObjectName(QStringLiteral("dbPropDlg"));
    setWindowTitle(QStringLiteral("Propriétés Base de Donées"));
    m_freeSpace->setObjectName(QStringLiteral("freeSpaceEdit"));
    m_keepDays->setObjectName(QStringLiteral("keepDaysEdit"));
    m_hourCombo->setObjectName(QStringLiteral("hourCombo"));
    for (COrvRangeSpinBox *field : {m_freeSpace, m_keepDays}) {
        field->setAlignment(Qt::AlignRight);
        field->setMinimumWidth(120);
    }
    // SetShownValue widens the widget's range before setting the value, so a value the AMS holds
    // outside that range appears unchanged rather than clamped.
    m_freeSpace->SetShownValue(properties.freeSpaceMB);
    m_keepDays->SetShownValue(properties.keepDays);
    for (int hour = 0; hour < kHoursPerDay; ++hour)
        m_hourCombo->addItem(HourText(hour));
    m_hourCombo->setMaxVisibleItems(kHoursPerDay);
    // An hour the list does not have selects no entry, and stays unless
    // the user picks one.
    m_hourCombo->setCurrentIndex(
        properties.maintenanceHour >= 0 && properties.maintenanceHour < kHoursPerDay ? properties.maintenanceHour : -1);
    // Index -1 means no entry is selected; the guard keeps the hour that was given rather than
    // storing -1.
    connect(m_hourCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_properties.maintenanceHour = index;
    });

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    auto addRow = [&](int row, const QString &label, QWidget *field, const QString &unit) {
        auto *text = new QLabel(label, this);
        text->setBuddy(field);
        grid->addWidget(text, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(unit, this), row, 2);
    };
    addRow(0, QStringLiteral("Espace Min disque libre:"), m_freeSpace, QStringLiteral("MB"));
    addRow(1, QStringLiteral("Conservation des données:"), m_keepDays, QStringLiteral("Jours"));
    addRow(2, QStringLiteral("Heure Maintenance Base de Donnée:"), m_hourCombo, QStringLiteral("(Heure serveur)"));
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(16);
    layout->addLayout(grid);
    layout->addWidget(OrvOkCancelButtons(this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CDBPropDlg::HourText(int hour)
{
    // Hour 0 gives "12 a.m.", 12 gives "12 p.m." and 13 gives "1 p.m.".
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1 %2").arg(shown).arg(hour < 12 ? QStringLiteral("a.m.") : QStringLiteral("p.m."));
}

bool CDBPropDlg::Refuse(QWidget *field, const QString &why)
{
    OrvMessageBox(this, why, QMessageBox::Warning);
    field->setFocus();
    // Only a number field gets its text selected, so the next keystroke replaces the refused
    // number; the hour list just takes the focus.
    if (auto *number = qobject_cast<COrvRangeSpinBox *>(field))
        number->selectAll();
    return false;
}

bool CDBPropDlg::ReadField(COrvRangeSpinBox *field, int *value)
{
    *value = field->ReadValue();
    if (field->IsAccepted(*value))
        return true;
    // The value is stored even when it is refused; callers return on false and do not use it.
    return Refuse(field, OrvMessage(WK_MSG_ENTER_INTEGER_RANGE, {wk_arg_int("min", field->AcceptedMin()),
                                                                 wk_arg_int("max", field->AcceptedMax())}));
}

void CDBPropDlg::accept()
{
    const int hour = m_properties.maintenanceHour;
    // ReadValue also commits text still being typed, so an edit not yet confirmed counts as a
    // change. The hour is taken from m_properties, where the list has already put the user's pick.
    if (m_keepDays->ReadValue() == m_initial.keepDays && m_freeSpace->ReadValue() == m_initial.freeSpaceMB &&
        hour == m_initial.maintenanceHour) {
        QDialog::accept(); // nothing changed: nothing is sent
        return;
    }
    // Every value goes out with the change, so every one is checked, also
    // those the user left as the AMS sent them.
    int keepDays = 0;
    if (!ReadField(m_keepDays, &keepDays))
        return;
    const int freeSpace = m_freeSpace->ReadValue();
    // The floor is checked before the accepted range. With a floor of 500, typing 200 sets the
    // field to 500 and shows the floor message, while typing 200000 passes this test and is then
    // refused by ReadField.
    if (freeSpace < m_smallestFreeSpaceMB) {
        m_freeSpace->SetShownValue(m_smallestFreeSpaceMB);
        Refuse(m_freeSpace, OrvMessage(WK_MSG_MIN_FREE_DISK_SPACE, {wk_arg_int("size", m_smallestFreeSpaceMB)}));
        return;
    }
    int checkedFreeSpace = 0;
    if (!ReadField(m_freeSpace, &checkedFreeSpace))
        return;
    if (hour < 0 || hour >= kHoursPerDay) {
        Refuse(m_hourCombo, OrvMessage(WK_MSG_DB_HOUR_REQUIRED));
        return;
    }
    // Reached only after every check has passed, so a refused OK never stores a number in
    // m_properties.
    m_properties.keepDays = keepDays;
    m_properties.freeSpaceMB = checkedFreeSpace;
    QDialog::accept();
}
