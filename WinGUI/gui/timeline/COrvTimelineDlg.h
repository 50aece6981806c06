// The suspension timeline dialog: opened for a scope (chosen cameras, an
// Izo server or the whole system) of the host's rule set, it takes a
// snapshot and shows when the alarms of the scope are suspended, one row per
// camera or per rule, over 1 to 30 days, on the camera's, the AMS's or the
// computer's clock. "Actualiser" takes a new snapshot (after a reload of the
// rules, for instance); nothing else reads the rule set again.
#pragma once

#include "COrvTimelineModel.h"

#include <QDialog>

class COrvTabHost;
class COrvTimelineView;
class CWkClock;
class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTimer;

class COrvTimelineDlg : public QDialog {
    Q_OBJECT
public:
    using Scope = OrvTimelineScope;

    static constexpr int kMinDays = 1;
    static constexpr int kMaxDays = 30;

    COrvTimelineDlg(COrvTabHost &host, Scope scope, QWidget *parent = nullptr);
    // With the clock that says when "now" is (tests).
    COrvTimelineDlg(COrvTabHost &host, Scope scope, const CWkClock &clock, QWidget *parent = nullptr);
    ~COrvTimelineDlg() override;

    COrvTimelineModel &Model() { return *m_model; }
    COrvTimelineView &View() { return *m_view; }

    void SetRows(COrvTimelineModel::Rows rows);
    void SetZone(COrvTimelineModel::Zone zone);
    // The days shown, from the first date's midnight (days kept within 1 to 30).
    void SetWindow(const QDate &first, int days);

public slots:
    // Takes a new snapshot of the rule set.
    void Refresh();

private:
    void Build();
    void WindowEdited();
    void Shift(int days);
    void ShowToday();
    void UpdateTexts();
    QDate Today() const;

    COrvTabHost &m_host;
    Scope m_scope;
    const CWkClock &m_clock;
    COrvTimelineModel *m_model = nullptr;
    COrvTimelineView *m_view = nullptr;
    QComboBox *m_rowsChoice = nullptr;
    QComboBox *m_zoneChoice = nullptr;
    QSpinBox *m_days = nullptr;
    QDateEdit *m_from = nullptr;
    QLabel *m_scopeText = nullptr;
    QLabel *m_rowCount = nullptr;
    QLabel *m_zoneNote = nullptr;
    QTimer *m_nowTimer = nullptr;
    bool m_updating = false;
};
