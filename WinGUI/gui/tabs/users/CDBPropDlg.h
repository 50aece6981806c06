// The database properties dialog: the minimum free disk space, the days
// the AMS keeps its records and the hour of its daily maintenance.
//
// The fields show the values the AMS holds as they are. OK with nothing
// changed closes and nothing is sent. OK with any change checks every
// value, since all three are sent: days from 1 to 3650, then free space
// of at least the smallest accepted (below it the field is set to that
// smallest value) and at most 100000 MB, then an hour chosen from the
// list. A value out of range, even one the AMS sent, is named and gets the
// focus, and the dialog stays open.
#pragma once

#include "OrvRecords.h"

#include <QDialog>

class COrvRangeSpinBox;
class QComboBox;

class CDBPropDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinFreeSpaceMB = 1, kMaxFreeSpaceMB = 100000;
    static constexpr int kFreeSpaceStepMin = 1000, kFreeSpaceStepMax = 100000;
    static constexpr int kMinKeepDays = 1, kMaxKeepDays = 3650;
    static constexpr int kKeepDaysStepMin = 1, kKeepDaysStepMax = 1000;

    CDBPropDlg(const COrvDatabaseProperties &properties, int smallestFreeSpaceMB, QWidget *parent = nullptr);

    // The values after OK (the given ones for those not changed).
    const COrvDatabaseProperties &Properties() const { return m_properties; }

    // The text of an hour entry: "12 a.m.", "1 a.m.", ... "11 p.m.".
    static QString HourText(int hour);

    void accept() override;

private:
    // The field's number, checked against its accepted range; false after
    // saying why.
    bool ReadField(COrvRangeSpinBox *field, int *value);
    // False, after saying why, with the focus on the field.
    bool Refuse(QWidget *field, const QString &why);

    COrvRangeSpinBox *m_freeSpace;
    COrvRangeSpinBox *m_keepDays;
    QComboBox *m_hourCombo;
    COrvDatabaseProperties m_initial;
    COrvDatabaseProperties m_properties;
    int m_smallestFreeSpaceMB;
};
