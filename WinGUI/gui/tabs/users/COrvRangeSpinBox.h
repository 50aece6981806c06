// A number field with arrows whose two ranges differ: the arrows step only
// inside the step range, while the field takes any number typed (and shows
// any value it is given, such as one the AMS holds outside both ranges).
// The accepted range is checked when the dialog reads the field.
#pragma once

#include <QSpinBox>

class COrvRangeSpinBox : public QSpinBox {
    Q_OBJECT
public:
    // Typed numbers are non-negative, of at most nine digits.
    static constexpr int kLargestTyped = 999999999;

    COrvRangeSpinBox(int acceptedMin, int acceptedMax, int stepMin, int stepMax, QWidget *parent = nullptr);

    // Shows the value as it is, even outside the accepted range.
    void SetShownValue(int value);
    // The number in the field (an empty or unfinished field keeps the last number).
    int ReadValue();

    bool IsAccepted(int value) const { return value >= m_acceptedMin && value <= m_acceptedMax; }
    int AcceptedMin() const { return m_acceptedMin; }
    int AcceptedMax() const { return m_acceptedMax; }

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_acceptedMin;
    int m_acceptedMax;
    int m_stepMin;
    int m_stepMax;
};
