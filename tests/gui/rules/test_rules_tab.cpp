// The rules tab against amsim's demo data: the list and its filter tree,
// delete and enable/disable runs with their failures, directory changes
// from the status stream, the scope dialog, the filtered-rule warning, the
// refresh, and an AMS without alarm suspension.
#include "rules_test_support.h"

#include "CAmsRuleScopeDlg.h"
#include "COrvFilteredRuleWarning.h"
#include "COrvRuleCheckPanel.h"
#include "COrvTimelineDlg.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>

#include <functional>

// On start every camera is checked, so nothing is filtered and the list shows all the demo rules
// in DemoRuleNames order.
TEST_F(RulesTabTest, ListsEveryRuleByNameWithNothingFiltered)
{
    StartOnRulesTab();
    EXPECT_EQ(CountText(), French(WK_MSG_RULES_FILTERED, {wk_arg_int("rules", 0)}));
    EXPECT_EQ(Column(0), DemoRuleNames());

    const struct {
        const char *rule;
        int scope;
        int state;
        bool grey;
    } rows[] = {
        {"Audit annuel terminé", WK_MSG_SELECTED_CAMERAS, WK_MSG_EXPIRED, true},
        {"Caméras archive", WK_MSG_ALL_SERVERS_DELETED, WK_MSG_DISABLED, true},
        {"Maintenance accueil Paris", WK_MSG_SELECTED_CAMERAS, WK_MSG_ENABLED, false},
        {"Panne Sydney", WK_MSG_SELECTED_CAMERAS, WK_MSG_ENABLED, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.rule);
        const int row = RowOf(r.rule);
        EXPECT_EQ(Column(CAmsAlarmSuspensionRuleListModel::kScope)[row], French(r.scope));
        EXPECT_EQ(Column(CAmsAlarmSuspensionRuleListModel::kState)[row], French(r.state));
        // Only greyed rows carry a foreground role, so a valid role means grey. Expired and
        // disabled rules are grey; enabled ones are not.
        EXPECT_EQ(List()->model()->index(row, 0).data(Qt::ForegroundRole).isValid(), r.grey);
    }
    // The description column for this rule is built from its schedule name and holiday name.
    EXPECT_EQ(Column(CAmsAlarmSuspensionRuleListModel::kDescription)[RowOf("Panne Sydney")],
              French(WkRuleMsg::ScheduleText, {wk_arg_string("schedule", "Fermeture jours fériés"),
                           wk_arg_string("holiday", "Fermetures annuelles")}));
    // Add opens the rule wizard; Edit waits for one selected rule.
    EXPECT_TRUE(Button("addButton")->isEnabled());
    // Nothing is selected after start, so Edit stays disabled.
    EXPECT_FALSE(Button("editButton")->isEnabled());
}

TEST_F(RulesTabTest, TreeHidesTheRulesOfUncheckedCameras)
{
    StartOnRulesTab();
    const int montreal = ServerId("Montréal Entrepôt");
    // The camera row must be expanded so that ClickCheck can scroll to it and find a valid
    // check-image rectangle.
    Tree()->expand(TreeModel()->ServerIndex(montreal));
    // "Allée A" (channel 5) is the only camera of "Audit annuel terminé";
    // "Week-end calme" also names the other cameras of the server. Once
    // the tree filters, a rule whose servers are all gone ("Caméras
    // archive") has no camera that could pass either.
    ClickCheck(TreeModel()->CameraIndex(montreal, 5));
    // The list may be filtered again after the click returns, so the test waits for the count. Two
    // rules are hidden: the audit rule and the rule with no servers left.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->FilteredCount() == 2; }, 5000));
    QStringList expected = DemoRuleNames();
    expected.removeOne("Audit annuel terminé");
    expected.removeOne("Caméras archive");
    EXPECT_EQ(Column(0), expected);
    EXPECT_EQ(CountText(), French(WK_MSG_RULES_FILTERED, {wk_arg_int("rules", 2)}));

    // A partly checked root asks before it checks everything again.
    QString question;
    // After one camera is unchecked the root is partly checked. Clicking it asks first, and Yes
    // checks everything, which brings the count back to 0.
    driver.Expect(Answer(&question, "yesButton"));
    ClickCheck(TreeModel()->RootIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->FilteredCount() == 0; }, 5000));
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_SELECT_SYSTEM));

    // Unchecking the root hides every rule, those without known servers too.
    QString warning;
    // A second root click unchecks everything. An OK message warns that all rules are hidden, the
    // count becomes 9 (every demo rule) and the list is empty.
    driver.Expect(Answer(&warning, "okButton"));
    ClickCheck(TreeModel()->RootIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && Tab()->FilteredCount() == 9; }, 5000));
    EXPECT_EQ(warning, French(WK_MSG_ALL_RULES_HIDDEN));
    EXPECT_EQ(List()->model()->rowCount(), 0);
}

// A click filters again only the rules of the server clicked: after each
// click of a series, the list and the count equal a full refill's.
TEST_F(RulesTabTest, AClickShowsWhatAFullRefillShows)
{
    StartOnRulesTab();
    const int paris = ServerId("Paris Siège");
    const int montreal = ServerId("Montréal Entrepôt");
    const int tokyo = ServerId("Tokyo Dépôt");
    Tree()->expand(TreeModel()->ServerIndex(montreal));
    // Each of three targets is clicked twice, so the second half undoes the first and everything
    // ends checked again.
    const QModelIndex clicks[] = {TreeModel()->CameraIndex(montreal, 5), TreeModel()->ServerIndex(paris),
                                  TreeModel()->ServerIndex(tokyo), TreeModel()->CameraIndex(montreal, 5),
                                  TreeModel()->ServerIndex(paris), TreeModel()->ServerIndex(tokyo)};
    int step = 0;
    for (const QModelIndex &index : clicks) {
        SCOPED_TRACE(++step);
        const QStringList before = Column(0);
        ClickCheck(index);
        // Each click must change the list, so every target shown here hides or shows at least one
        // rule.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Column(0) != before; }, 5000)) << "the click changed nothing";
        const QStringList shown = Column(0);
        const int filtered = Tab()->FilteredCount();
        // RefillList rebuilds the list from scratch. Matching it shows that filtering only the
        // clicked server gives the same rows and count.
        Tab()->RefillList();
        EXPECT_EQ(Column(0), shown);
        EXPECT_EQ(Tab()->FilteredCount(), filtered);
    }
    EXPECT_EQ(Tab()->FilteredCount(), 0);
}

// The search field narrows the list by name, and a header click sorts by its
// column.
TEST_F(RulesTabTest, SearchFieldAndHeaderSort)
{
    StartOnRulesTab();
    // "MAINT" finds both names, one with "Maint" and one with "maint", so the search ignores case.
    // Hiding by search does not add to the filtered count.
    QTest::keyClicks(Tab()->findChild<QLineEdit *>("searchEdit"), "MAINT");
    EXPECT_EQ(Column(0), (QStringList{"Exceptions de maintenance", "Maintenance accueil Paris"}));
    EXPECT_EQ(Tab()->FilteredCount(), 0);
    Tab()->findChild<QLineEdit *>("searchEdit")->clear();

    // The states must end up in locale-aware order, the comparison the console's French text
    // needs.
    List()->horizontalHeader()->setSortIndicator(CAmsAlarmSuspensionRuleListModel::kState, Qt::AscendingOrder);
    const QStringList states = Column(CAmsAlarmSuspensionRuleListModel::kState);
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end(),
                               [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; }));
    // Sorting keeps every row once the search field is cleared.
    EXPECT_EQ(Column(0).size(), DemoRuleNames().size());
}

// Three rules deleted one after another from the last selected; a failure
// of the second shows 769 and leaves the third alone.
TEST_F(RulesTabTest, DeleteRunsFromTheLastSelectedAndStopsAtAFailure)
{
    StartOnRulesTab();
    const QStringList names = {"Audit annuel terminé", "Caméras archive", "Exceptions de maintenance"};
    // The passes use different rules, because the first pass deletes one of its three rules and
    // the second pass must start from rules that still exist.
    for (bool failSecond : {true, false}) {
        SCOPED_TRACE(failSecond ? "second fails" : "all deleted");
        std::vector<int> ids;
        QStringList selected;
        for (const QString &name : failSecond ? names : QStringList{"Gel inventaire", "Panne Sydney", "Week-end calme"}) {
            ids.push_back(IdOf(name));
            selected << name;
        }
        server->clearRequests();
        int issued = 0;
        // The signal fires before each request of the run. Setting a one-time fault when the
        // second fires makes only the second delete fail.
        auto connection = QObject::connect(Tab(), &CAmsAlarmSuspensionRulesDlg::runRequestIssuing, [&](int) {
            if (++issued == 2 && failSecond)
                server->setFault("/deleteAlarmSuspensionRule.xml", AmsFault{.httpStatus = 500, .wkStatus = 7, .times = 1});
        });
        Select(selected);
        QString question, error;
        // Expectations are answered in order: the confirmation first, then the error when one is
        // expected.
        driver.Expect(Answer(&question, "yesButton"));
        if (failSecond)
            driver.Expect(Answer(&error, "okButton"));
        Button("deleteButton")->click();
        // The run ends on its own schedule and the dialogs are queued, so both are waited for
        // together.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsRunning() && driver.AllHandled(); }, 15000));
        QObject::disconnect(connection);
        EXPECT_EQ(question, French(WK_MSG_CONFIRM_DELETE_RULES));

        const std::vector<int> sent = SentIds("/deleteAlarmSuspensionRule.xml");
        const QStringList listed = Column(0);
        if (failSecond) {
            // The run goes from the last selected rule back to the first and stops at the failure,
            // so ids[0] is never sent.
            EXPECT_EQ(sent, (std::vector<int>{ids[2], ids[1]}));
            // The reason is formatted empty and the last character is chopped, so the prefix
            // matches whatever reason the failure adds there.
            EXPECT_TRUE(error.startsWith(French(WK_MSG_RULE_DELETE_FAILED, {wk_arg_string("reason", "")}).chopped(1)))
                << error.toStdString();
            EXPECT_FALSE(listed.contains(selected[2]));
            EXPECT_TRUE(listed.contains(selected[1]));
            EXPECT_TRUE(listed.contains(selected[0]));
            // The rule that was never sent still exists on the AMS as well as in the list.
            EXPECT_TRUE(AmsHasRule(CStringToUtf8(selected[0])));
        } else {
            EXPECT_EQ(sent, (std::vector<int>{ids[2], ids[1], ids[0]}));
            for (const QString &name : selected) {
                EXPECT_FALSE(listed.contains(name));
                EXPECT_FALSE(AmsHasRule(CStringToUtf8(name)));
            }
        }
        // The one-time fault is used up in the first pass; clearing faults means the second pass
        // starts with none.
        server->clearFaults();
    }
}

// All enabled selected rules make the button read Disable; all disabled ones, or one expired rule,
// make it read Enable. A mixed selection or an empty one disables it. Scope needs exactly one
// rule, and Delete needs at least one.
TEST_F(RulesTabTest, EnableButtonFollowsTheCommonStateOfTheSelection)
{
    StartOnRulesTab();
    const struct {
        QStringList rules;
        bool enabled;
        int caption;
    } cases[] = {
        {{"Maintenance accueil Paris", "Panne Sydney"}, true, WK_MSG_DISABLE},
        {{"Week-end calme", "Gel inventaire"}, true, WK_MSG_ENABLE},
        {{"Audit annuel terminé"}, true, WK_MSG_ENABLE},
        {{"Maintenance accueil Paris", "Week-end calme"}, false, 0},
        {{}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rules.join(", ").toStdString());
        Select(c.rules);
        EXPECT_EQ(Button("enableButton")->isEnabled(), c.enabled);
        // The caption is checked only in the cases where the button is enabled; 0 means no check.
        if (c.caption) {
            EXPECT_EQ(Button("enableButton")->text(), French(c.caption));
        }
        EXPECT_EQ(Button("scopeButton")->isEnabled(), c.rules.size() == 1);
        EXPECT_EQ(Button("deleteButton")->isEnabled(), !c.rules.isEmpty());
    }
}

// Enabling and disabling reach the AMS and keep the rule set's index of
// enabled rules right; an ended time range is refused before anything is sent.
TEST_F(RulesTabTest, ToggleChangesTheRuleAndItsIndexEntry)
{
    StartOnRulesTab();
    CAmsAlarmSuspensionRules &rules = app->GetRuleSet();
    // The rule set's lock is held while the rule and its index are read. A rule is expected in the
    // index only while it is enabled.
    auto indexed = [&](const QString &name) {
        CWkMutexLock lock(rules.GetLock());
        const CAlarmSuspensionRule *rule = rules.GetRule(IdOf(name));
        return rule && rules.GetIndex().Contains(rule);
    };
    // One disabled rule is enabled and one enabled rule is disabled, so the index is checked for
    // both an addition and a removal.
    const struct {
        const char *rule;
        int shownAfter;
        bool indexedAfter;
    } cases[] = {
        {"Gel inventaire", WK_MSG_ENABLED, true},
        {"Maintenance accueil Paris", WK_MSG_DISABLED, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        Select({c.rule});
        Button("enableButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsRunning(); }, 10000));
        EXPECT_EQ(Column(CAmsAlarmSuspensionRuleListModel::kState)[RowOf(c.rule)], French(c.shownAfter));
        EXPECT_EQ(indexed(c.rule), c.indexedAfter);
        // The AMS's state for the rule must agree with the console.
        for (const AmsRule &r : server->rules()) {
            if (r.name == c.rule) {
                EXPECT_EQ(r.state, c.indexedAfter ? AMS_RULE_ENABLED : AMS_RULE_DISABLED);
            }
        }
    }

    // Requests are cleared so that the count below covers only the expired rule's attempt.
    server->clearRequests();
    QString error;
    driver.Expect(Answer(&error, "okButton"));
    Select({"Audit annuel terminé"});
    Button("enableButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsRunning(); }, 10000));
    EXPECT_EQ(error, French(WK_MSG_RULES_EXPIRED_CANNOT_ENABLE));
    // Queued events are handled before counting, so a late request could not hide from the zero.
    DrainEvents();
    EXPECT_EQ(RequestCount("/changeAlarmSuspensionRule.xml"), 0u);
}

// A refused change shows 780 and the rule keeps the state the AMS kept.
TEST_F(RulesTabTest, FailedToggleRestoresTheRule)
{
    StartOnRulesTab();
    // The fault fails only the first change request.
    server->setFault("/changeAlarmSuspensionRule.xml", AmsFault{.httpStatus = 500, .wkStatus = 7, .times = 1});
    QString error;
    driver.Expect(Answer(&error, "okButton"));
    Select({"Week-end calme"});
    Button("enableButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsRunning(); }, 10000));
    EXPECT_TRUE(error.startsWith(French(WK_MSG_RULE_MODIFY_FAILED, {wk_arg_string("reason", "")}).chopped(1)));
    // "Week-end calme" starts disabled, and it stays disabled in the list, in the rule set and
    // outside the index.
    EXPECT_EQ(Column(CAmsAlarmSuspensionRuleListModel::kState)[RowOf("Week-end calme")], French(WK_MSG_DISABLED));
    CAmsAlarmSuspensionRules &rules = app->GetRuleSet();
    // The lock is held until the end of the test while the rule is read.
    CWkMutexLock lock(rules.GetLock());
    const CAlarmSuspensionRule *rule = rules.GetRule(IdOf("Week-end calme"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetState(), WK_RULE_STATE_DISABLED);
    EXPECT_FALSE(rules.GetIndex().Contains(rule));
}

// The AMS corrects rules into states the console cannot enable (no cameras
// left): enabling one is an error, not the end of the console.
TEST_F(RulesTabTest, EnablingARuleWithoutCamerasIsRefused)
{
    StartOnRulesTab();
    CAmsAlarmSuspensionRules &rules = app->GetRuleSet();
    {
        CWkMutexLock lock(rules.GetLock());
        // A rule with no cameras is added straight to the rule set, under its lock. It starts in
        // 2030 and lasts 24 hours, so it has not expired and only the missing cameras can refuse
        // it.
        auto rule = std::make_unique<CAmsAlarmSuspensionRule>(900, "Sans caméra");
        wk_time start{};
        // wk_time_init_full returns 0 when it succeeds.
        ASSERT_EQ(wk_time_init_full(&start, 2030, 1, 1, 0, 0, 0, 0), 0);
        rule->SetTimeNextXhours(start, 24);
        rule->SetTimeZoneSelection(WK_RULE_TZ_GMT);
        rules.AddRule(std::move(rule), 900);
    }
    // The rule was added outside the tab, so the tree and list are rebuilt to show it.
    Tab()->RebuildTreeAndList();
    server->clearRequests();
    QString error;
    driver.Expect(Answer(&error, "okButton"));
    Select({"Sans caméra"});
    Button("enableButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && !Tab()->IsRunning(); }, 10000));
    // The refusal is raised in the console with the reason SetRuleState gives, and no change
    // request is sent.
    EXPECT_EQ(error, French(WK_MSG_RULE_MODIFY_FAILED,
                            {wk_arg_string("reason", "SetRuleState: Need at least 1 camera/server")}));
    DrainEvents();
    EXPECT_EQ(RequestCount("/changeAlarmSuspensionRule.xml"), 0u);
    EXPECT_EQ(Column(CAmsAlarmSuspensionRuleListModel::kState)[RowOf("Sans caméra")], French(WK_MSG_DISABLED));
}

// The busy state of the tab is its run or the console's: another tab's end
// of busy does not end a run, and a disconnect does.
TEST_F(RulesTabTest, RunOutlivesOtherBusyChangesButNotADisconnect)
{
    StartOnRulesTab();
    // This fault has no count, so every delete is delayed 2 s, which keeps the run going through
    // the checks below.
    server->setFault("/deleteAlarmSuspensionRule.xml", AmsFault{.delayMs = 2000});
    driver.Expect(Answer(nullptr, "yesButton"));
    Select({"Gel inventaire"});
    Button("deleteButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tab()->IsRunning(); }, 5000));
    // Ending the console's busy state does not end the tab's busy state while its own run goes on.
    app->SetBusy(false);
    EXPECT_TRUE(Tab()->IsTabBusy());
    EXPECT_FALSE(Button("refreshButton")->isEnabled());

    // A disconnect ends the run at once and empties the list.
    app->Disconnect();
    EXPECT_FALSE(Tab()->IsRunning());
    EXPECT_EQ(List()->model()->rowCount(), 0);
    DrainEvents();
}

// Cameras pushed on the status stream come in checked into a fully checked
// tree, unchecked into a partly checked one.
TEST_F(RulesTabTest, PushedCameraFollowsTheTreesFilter)
{
    StartOnRulesTab();
    // Cameras are pushed on the status stream, so the test waits until one is open.
    ASSERT_TRUE(server->waitForStatusStreams(1, 10000));
    const int tokyo = ServerId("Tokyo Dépôt");
    std::vector<AmsCamera> cameras;
    for (int channel = 1; channel <= 4; ++channel)
        cameras.push_back({channel, "Portail " + std::to_string(channel)});

    cameras.push_back({5, "Portail 5"});
    // The tree is still fully checked here, so camera 5 comes in checked.
    server->setServerCameras(tokyo, cameras);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TreeModel()->CameraIndex(tokyo, 5).isValid(); }, 10000));
    EXPECT_EQ(TreeModel()->ImageOf(TreeModel()->CameraIndex(tokyo, 5)), CAmsServerTreeModel::kChecked);

    Tree()->expand(TreeModel()->ServerIndex(tokyo));
    // Unchecking camera 1 leaves the tree only partly checked.
    ClickCheck(TreeModel()->CameraIndex(tokyo, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TreeModel()->IsFullyChecked(); }, 5000));
    cameras.push_back({6, "Portail 6"});
    server->setServerCameras(tokyo, cameras);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TreeModel()->CameraIndex(tokyo, 6).isValid(); }, 10000));
    // Camera 6 comes in unchecked. The existing checks are kept: camera 1 stays unchecked and
    // camera 2 stays checked, and the server stays expanded.
    EXPECT_EQ(TreeModel()->ImageOf(TreeModel()->CameraIndex(tokyo, 6)), CAmsServerTreeModel::kUnchecked);
    EXPECT_EQ(TreeModel()->ImageOf(TreeModel()->CameraIndex(tokyo, 1)), CAmsServerTreeModel::kUnchecked);
    EXPECT_EQ(TreeModel()->ImageOf(TreeModel()->CameraIndex(tokyo, 2)), CAmsServerTreeModel::kChecked);
    EXPECT_TRUE(Tree()->isExpanded(TreeModel()->ServerIndex(tokyo)));
}

TEST_F(RulesTabTest, ScopeDialogShowsDeletedAndUnreachableServers)
{
    StartOnRulesTab();
    const struct {
        const char *rule;
        QStringList items; // under "System"
        bool grey;         // the server item is grey
    } cases[] = {
        {"Caméras archive", {" " + French(WK_MSG_ALL_SERVERS_DELETED)}, false},
        {"Panne Sydney", {French(WK_MSG_SERVER_UNREACHABLE_NAME, {wk_arg_string("servername", "Sydney Port")})}, true},
        {"Suspension heures de bureau", {"Paris Siège", "Tokyo Dépôt"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        QStringList items;
        QString caption;
        bool grey = false;
        int cameras = 0;
        driver.Expect([&](QWidget *widget) {
            auto *tree = widget->findChild<QTreeWidget *>("scopeTree");
            ASSERT_NE(tree, nullptr);
            caption = widget->windowTitle();
            QTreeWidgetItem *root = tree->topLevelItem(0);
            for (int i = 0; i < root->childCount(); ++i) {
                items << root->child(i)->text(0);
                cameras += root->child(i)->childCount();
            }
            // Only the last server item's colour is checked.
            grey = root->childCount() > 0 && root->child(root->childCount() - 1)->foreground(0).color() == QColor(128, 128, 128);
            QMetaObject::invokeMethod(widget->findChild<QPushButton *>("okButton"), &QPushButton::click,
                                      Qt::QueuedConnection);
        });
        Select({c.rule});
        Button("scopeButton")->click();
        ASSERT_TRUE(driver.AllHandled());
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(grey, c.grey);
        // The caption must equal what CaptionFor makes from the rule name.
        EXPECT_EQ(caption, CAmsRuleScopeDlg::CaptionFor(c.rule));
        if (QString(c.rule) == "Suspension heures de bureau") {
            // The two servers of this rule list ten cameras between them.
            EXPECT_EQ(cameras, 10);
        }
    }
}

// A stored rule the filter hides: Show All Rules (the default) checks the
// whole tree and selects it; Keep Hidden, Escape and the close box keep the filter.
TEST_F(RulesTabTest, FilteredRuleWarningKeepsOrDropsTheFilter)
{
    StartOnRulesTab();
    const int montreal = ServerId("Montréal Entrepôt");
    const int auditId = IdOf("Audit annuel terminé");
    const struct {
        const char *how;
        std::function<void(QWidget *)> answer;
        bool showsAll;
    } cases[] = {
        {"Escape", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }, false},
        {"close box", [](QWidget *w) { w->close(); }, false},
        {"Keep Hidden", [](QWidget *w) { w->findChild<QPushButton *>("keepHiddenButton")->click(); }, false},
        {"Enter", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // Each case starts from Montréal fully checked and then camera 5 unchecked, so the audit
        // rule is hidden again whatever the previous case left.
        TreeModel()->SetServerCameras(montreal, true);
        TreeModel()->ToggleCamera(montreal, 5);
        Tab()->RefillList();
        ASSERT_EQ(RowOf("Audit annuel terminé"), -1);
        QString text;
        driver.Expect([&](QWidget *widget) {
            text = widget->findChild<QPlainTextEdit *>("warningText")->toPlainText();
            QMetaObject::invokeMethod(widget, [widget, answer = c.answer] { answer(widget); }, Qt::QueuedConnection);
        });
        // With false the warning shows the edited-rule text, as checked below.
        Tab()->ShowStoredRule(auditId, false);
        EXPECT_TRUE(driver.AllHandled());
        EXPECT_EQ(text, French(WK_MSG_EDITED_RULE_HIDDEN));
        // Only Enter, the Show All Rules default, checks the whole tree, shows the rule and
        // selects it.
        EXPECT_EQ(TreeModel()->IsFullyChecked(), c.showsAll);
        EXPECT_EQ(RowOf("Audit annuel terminé") >= 0, c.showsAll);
        if (c.showsAll) {
            EXPECT_EQ(List()->SelectedIds(), std::vector<int>{auditId});
        }
    }
}

TEST_F(RulesTabTest, RefreshShowsItsProgressAndReloads)
{
    StartOnRulesTab();
    // Delaying the camera list once keeps the refresh busy long enough to see its status text and
    // the emptied list.
    server->setFault("/getIzoServerCameraList.xml", AmsFault{.delayMs = 1500, .times = 1});
    const size_t before = RequestCount("/getAlarmSuspensionRules.xml");
    Button("refreshButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_GETTING_RULE_SET); }, 5000));
    EXPECT_EQ(List()->model()->rowCount(), 0);
    // The refresh is done once the rules have been read again, the tab is idle and every demo row
    // is back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return RequestCount("/getAlarmSuspensionRules.xml") > before && !Tab()->IsTabBusy() &&
                     List()->model()->rowCount() == DemoRuleNames().size(); },
        15000));
}

TEST_F(RulesTabTest, ServerWithoutSuspensionShowsOnlyItsMessage)
{
    // The AMS is replaced by one without alarm suspension before the console logs on.
    server->stop();
    AmsServerOptions options;
    options.suspension = false;
    server = std::make_unique<AmsServer>(options);
    server->start();
    StartLoggedOn();
    Window()->TabControl()->setCurrentWidget(Tab());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Tab()->IsTabBusy(); }, 10000));
    auto *message = Tab()->findChild<QLabel *>("notSupportedLabel");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), French(WK_MSG_SUSPENSION_NOT_SUPPORTED));
    // Only the message is visible; the tree, list, buttons and count label are all hidden.
    for (QWidget *other : std::initializer_list<QWidget *>{Tree(), List(), Button("addButton"), Button("refreshButton"),
                                                           Tab()->findChild<QLabel *>("filterCount")})
        EXPECT_FALSE(other->isVisible()) << other->objectName().toStdString();
}

// The timeline opens on what the tree shows: the whole system, one checked
// server, or the camera current in the tree; the checker's findings select
// their rule even when the search or the tree hides it; a disconnect closes
// the timeline.
TEST_F(RulesTabTest, TimelineFollowsTheTreeAndTheCheckerSelectsItsRule)
{
    StartOnRulesTab();
    // With every camera checked, the timeline covers the whole system.
    EXPECT_EQ(Tab()->TimelineScope().kind, OrvTimelineScope::Kind::System);

    const int montreal = ServerId("Montréal Entrepôt");
    // With everything unchecked except Montréal's cameras, the scope becomes that one server.
    TreeModel()->SetAll(false);
    TreeModel()->SetServerCameras(montreal, true);
    OrvTimelineScope scope = Tab()->TimelineScope();
    EXPECT_EQ(scope.kind, OrvTimelineScope::Kind::Server);
    EXPECT_EQ(scope.serverId, montreal);

    Tree()->expand(TreeModel()->ServerIndex(montreal));
    // The camera current in the tree decides what the timeline opens on, and its model then has
    // one row.
    Tree()->setCurrentIndex(TreeModel()->CameraIndex(montreal, 6));
    Button("timelineButton")->click();
    QPointer<COrvTimelineDlg> timeline = Tab()->Timeline();
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_EQ(timeline->Model().rowCount(), 1);

    // A finding about a rule the search hides (every demo name has an "e").
    QTest::keyClicks(Tab()->findChild<QLineEdit *>("searchEdit"), "zzz");
    ASSERT_EQ(List()->model()->rowCount(), 0);
    Button("checkButton")->click();
    COrvRuleCheckPanel *checker = Tab()->Checker();
    ASSERT_TRUE(checker->isVisible());
    DrainEvents(); // laid out before it is clicked
    COrvRuleCheckModel &findings = checker->Model();
    int row = 0;
    // Findings with no rule id (0) are skipped to reach the first one that names a rule.
    while (row < findings.rowCount() && findings.index(row, 0).data(COrvRuleCheckModel::RuleIdRole).toInt() == 0)
        ++row;
    ASSERT_LT(row, findings.rowCount());
    const int ruleId = findings.index(row, 0).data(COrvRuleCheckModel::RuleIdRole).toInt();
    const QPoint at = checker->View().visualRect(findings.index(row, COrvRuleCheckModel::FindingColumn)).center();
    QTest::mouseClick(checker->View().viewport(), Qt::LeftButton, {}, at);
    // A double click on the finding selects its rule in the list and clears the search that hid
    // it.
    QTest::mouseDClick(checker->View().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(List()->SelectedIds(), std::vector<int>{ruleId});
    EXPECT_TRUE(Tab()->findChild<QLineEdit *>("searchEdit")->text().isEmpty());

    Tab()->CloseEditDialogs();
    // The QPointer becomes null once CloseEditDialogs has deleted the timeline.
    EXPECT_TRUE(QTest::qWaitFor([&] { return timeline.isNull(); }, 5000));
}
