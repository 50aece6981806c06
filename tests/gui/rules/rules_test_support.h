// Support of the rules tab tests: answering the console's own dialogs,
// small directories and rules built in code, and the rules tab of a console
// logged on to amsim with its demo data.
#pragma once

#include "gui_test_support.h"

#include "CAmsAlarmSuspensionRuleListCtrl.h"
#include "CAmsAlarmSuspensionRulesDlg.h"
#include "CAmsServerTree.h"
#include "COrvMessageDlgs.h"
#include "OrvGuiText.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

// The console's language, for tests that run without the application object.
inline void UseFrench() { wk_gui_set_lang(WK_LANG_FR_FR); }

// The text a console dialog shows (its message), or a message box's text.
inline QString DialogText(QWidget *widget)
{
    if (auto *message = widget->findChild<QLabel *>(QStringLiteral("message")))
        return message->text();
    return ModalDriver::TextOf(widget);
}

// Keeps the dialog's text in *text (when given) and presses the button of
// that object name once the driver's action has returned.
inline ModalDriver::Action Answer(QString *text, const char *button)
{
    return [text, button](QWidget *widget) {
        if (text)
            *text = DialogText(widget);
        auto *pressed = widget->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(pressed, nullptr) << button << " in " << DialogText(widget).toStdString();
        QMetaObject::invokeMethod(pressed, &QPushButton::click, Qt::QueuedConnection);
    };
}

// A server of a directory built in code: (channel, name) cameras.
inline CAmsAlarmSuspensionRuleServer *AddServer(CAmsAlarmSuspensionRuleServerMap &directory, int id,
                                                const std::string &name, bool unreachable,
                                                const std::vector<std::pair<int, std::string>> &cameras = {})
{
    auto server = std::make_unique<CAmsAlarmSuspensionRuleServer>(id, name, unreachable);
    for (const auto &[channel, cameraName] : cameras)
        server->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, cameraName));
    return directory.SetServer(std::move(server));
}

// A disabled rule on these cameras.
inline std::unique_ptr<CAmsAlarmSuspensionRule> RuleOn(int id, const std::string &name,
                                                       const std::vector<WkCameraKey> &cameras)
{
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(id, name);
    for (const WkCameraKey &key : cameras)
        rule->AddCamera(key.serverId, key.channelId);
    return rule;
}

// The demo rules, in the list's order (by name, as French sorts).
inline const QStringList &DemoRuleNames()
{
    static const QStringList names = {"Audit annuel terminé",      "Caméras archive",   "Exceptions de maintenance",
                                      "Gel inventaire",            "Maintenance accueil Paris", "Panne Sydney",
                                      "Rénovation entrepôt",       "Suspension heures de bureau", "Week-end calme"};
    return names;
}

class RulesTabTest : public ConsoleTest {
protected:
    CAmsAlarmSuspensionRulesDlg *Tab() const
    {
        return dynamic_cast<CAmsAlarmSuspensionRulesDlg *>(Window()->Tab(ORV_TAB_RULES));
    }
    CAmsServerTree *Tree() const { return Tab()->Tree(); }
    CAmsServerTreeModel *TreeModel() const { return Tab()->Tree()->Model(); }
    CAmsAlarmSuspensionRuleListCtrl *List() const { return Tab()->List(); }
    QPushButton *Button(const char *name) const { return Tab()->findChild<QPushButton *>(name); }
    QString CountText() const { return Tab()->findChild<QLabel *>("filterCount")->text(); }

    // Logged on, the rules tab shown and filled with the demo rules.
    void StartOnRulesTab()
    {
        StartLoggedOn();
        ASSERT_NE(Tab(), nullptr);
        Window()->TabControl()->setCurrentWidget(Tab());
        ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() == DemoRuleNames().size(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsTabBusy(); }, 10000));
    }

    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            texts << List()->model()->index(row, column).data().toString();
        return texts;
    }
    int RowOf(const QString &name) const { return int(Column(0).indexOf(name)); }
    int IdOf(const QString &name) const
    {
        return List()->model()->index(RowOf(name), 0).data(CAmsAlarmSuspensionRuleListModel::IdRole).toInt();
    }
    // Selects exactly the rows of these rules.
    void Select(const QStringList &names)
    {
        QItemSelectionModel *selection = List()->selectionModel();
        selection->clearSelection();
        for (const QString &name : names) {
            const int row = RowOf(name);
            ASSERT_GE(row, 0) << name.toStdString();
            selection->select(List()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // A real click on the item's check image.
    void ClickCheck(const QModelIndex &index)
    {
        Tree()->scrollTo(index);
        const QRect rect = Tree()->CheckImageRect(index);
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Ids of the rules deleted (or changed) on the AMS, in the order sent.
    std::vector<int> SentIds(const std::string &page) const
    {
        std::vector<int> ids;
        static const std::regex id("<id>([0-9]+)</id>");
        for (const AmsLoggedRequest &r : server->requests()) {
            std::smatch match;
            if (r.path == page && std::regex_search(r.body, match, id))
                ids.push_back(std::stoi(match[1]));
        }
        return ids;
    }
    bool AmsHasRule(const std::string &name) const
    {
        for (const AmsRule &rule : server->rules())
            if (rule.name == name)
                return true;
        return false;
    }
};
