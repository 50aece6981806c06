// The filtered-rule warning: a rule just added or changed would be hidden
// by the filter tree of the rules tab. "Show All Rules" (the default button)
// asks the tab to check the whole tree; "Keep Hidden", Escape and the close
// box keep the filter.
#pragma once

#include <QDialog>

class COrvFilteredRuleWarning : public QDialog {
    Q_OBJECT
public:
    // The results of exec(); closing the dialog otherwise gives ORV_IDCANCEL.
    enum Result : int { kShowAllRules = 1129, kKeepHidden = 1130 };
    // mode 0: a new rule (message 925); 1: an edited rule (message 926).
    COrvFilteredRuleWarning(int mode, QWidget *parent = nullptr);

    int Mode() const { return m_mode; }

    void reject() override;

private:
    int m_mode;
};
