/*
 * Implements the number field. The spin box's own range stays wide so typed numbers are not
 * clamped, while stepBy and stepEnabled keep the arrows inside the step range.
 */
#include "COrvRangeSpinBox.h"

#include <algorithm>

COrvRangeSpinBox::COrvRangeSpinBox(int acceptedMin, int acceptedMax, int stepMin, int stepMax, QWidget *parent)
    : QSpinBox(parent), m_acceptedMin(acceptedMin), m_acceptedMax(acceptedMax), m_stepMin(stepMin), m_stepMax(stepMax)
{
    setRange(0, kLargestTyped);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAccelerated(true);
}

void COrvRangeSpinBox::SetShownValue(int value)
{
    if (value < minimum())
        setMinimum(value);
    if (value > maximum())
        setMaximum(value);
    setValue(value);
}

int COrvRangeSpinBox::ReadValue()
{
    interpretText();
    return value();
}

void COrvRangeSpinBox::stepBy(int steps)
{
    const long long current = value();
    if (steps == 0 || (steps > 0 && current >= m_stepMax) || (steps < 0 && current <= m_stepMin))
        return;
    // Computed in long long so that a large step count cannot overflow, then clamped. With a step
    // range starting at 1000, 50 stepping up jumps to 1000; with a step maximum of 100000, 150000
    // stepping down drops to 100000.
    const long long target = current + static_cast<long long>(steps) * singleStep();
    setValue(int(std::clamp<long long>(target, m_stepMin, m_stepMax)));
    selectAll();
}

QAbstractSpinBox::StepEnabled COrvRangeSpinBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (isReadOnly())
        return enabled;
    if (value() < m_stepMax)
        enabled |= StepUpEnabled;
    if (value() > m_stepMin)
        enabled |= StepDownEnabled;
    return enabled;
}
