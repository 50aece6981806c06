// Support of the rule wizard tests: the wizard handed over by the modal
// driver (its controls are in wizard_controls.h), the console's message
// dialogs answered, and the rules tab of a console logged on to amsim.
#pragma once

#include "rules/rules_test_support.h"
#include "wizard/wizard_controls.h"

#include "COrvScheduleGrid.h"
#include "COrvSchedulesDlg.h"
#include "COrvWizardSchedulePage.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "wk_mutex.h"

#include <functional>
#include <optional>

// The wizard handed over by the driver, to a step of a test. Its camera
// tree is checked against the model rules while it lives.
inline ModalDriver::Action WithWizard(std::function<void(Wizard *)> step)
{
    return [step](QWidget *widget) {
        auto *wizard = qobject_cast<Wizard *>(widget);
        ASSERT_NE(wizard, nullptr) << DialogText(widget).toStdString();
        QAbstractItemModel *tree = wizard->CamerasPage()->Tree()->model();
        if (!tree->property("orvTested").toBool()) {
            tree->setProperty("orvTested", true);
            new QAbstractItemModelTester(tree, QAbstractItemModelTester::FailureReportingMode::Fatal, tree);
        }
        step(wizard);
    };
}

// Answers the console's error or warning dialog; keeps its text.
inline ModalDriver::Action Acknowledge(QString *shown = nullptr) { return Answer(shown, "okButton"); }

class WizardTest : public RulesTabTest {
protected:
    // A wizard run from the tab's Add (or Edit, of the selected rule): the
    // steps answer the wizard and the dialogs it shows, in order.
    void Run(const char *button) { Button(button)->click(); }

    const AmsRule *RuleNamed(const std::string &name)
    {
        m_rules = server->rules();
        for (const AmsRule &rule : m_rules)
            if (rule.name == name)
                return &rule;
        return nullptr;
    }
    COrvSchedulesDlg *Schedules() const { return dynamic_cast<COrvSchedulesDlg *>(Window()->Tab(ORV_TAB_SCHEDULES)); }
    int ListId(const std::string &name) const { return IdNamed(server->dateLists(), name, "list"); }
    int ScheduleId(const std::string &name) const { return IdNamed(server->schedules(), name, "schedule"); }
    // The body of the last request to that page.
    std::string LastBody(const std::string &path) const
    {
        std::string body;
        for (const AmsLoggedRequest &r : server->requests())
            if (r.path == path)
                body = r.body;
        return body;
    }
    // The console's rule of that name, as plain values.
    std::optional<OrvRuleValue> ConsoleRule(const std::string &name)
    {
        CAmsAlarmSuspensionRules &rules = app->GetRuleSet();
        CWkMutexLock lock(rules.GetLock());
        const int id = rules.GetRuleIdByName(name);
        if (id < 0)
            return std::nullopt;
        return OrvRuleValue::Of(*rules.GetRule(id));
    }

private:
    std::vector<AmsRule> m_rules;
};
