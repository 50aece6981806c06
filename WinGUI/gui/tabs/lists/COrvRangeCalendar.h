// A month calendar that selects a period of consecutive days: a click (or
// the arrow keys) selects one day, Shift+click (or Shift and the arrow
// keys) stretches the selection from the day chosen first to the day
// clicked, at most a given number of days (beyond it the period stops at
// that many days). Every day of the period is highlighted.
#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QList>

class COrvRangeCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit COrvRangeCalendar(QWidget *parent = nullptr);

    // Longest period, in days (at least 1).
    void SetMaxSelCount(int days);
    int MaxSelCount() const { return m_maxDays; }

    // The period, first day first.
    QDate FirstSelected() const { return std::min(m_anchor, m_end); }
    QDate LastSelected() const { return std::max(m_anchor, m_end); }
    int SelectedCount() const { return int(FirstSelected().daysTo(LastSelected())) + 1; }

    // Selects from anchor to end (shortened to the longest period, counted
    // from the anchor); the calendar's own selected date becomes the end.
    void SelectRange(QDate anchor, QDate end);

signals:
    void RangeChanged(QDate first, QDate last);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DateChosen(QDate date);
    void Highlight();

    QDate m_anchor;
    QDate m_end;
    int m_maxDays = 60;
    bool m_extend = false;    // Shift was held on the last click or key
    bool m_selecting = false; // the selection is being set from here
    QList<QDate> m_highlighted;
};
