// The relay's queue of Izo server deletes and restores, with its status
// texts, the notice after a restore and the failure record.
#include "gui_test_support.h"

#include "CAmsAlarmSuspensionRule.h"
#include "CAmsSchedule.h"

#include <algorithm>

namespace {

class RelayTest : public ConsoleTest {
protected:
    // Bodies of the server-manager requests that carry the operation.
    std::vector<std::string> Operations(const std::string &operation) const
    {
        // Matches by substring, so a search for "deleteIzoServer" also picks up bodies carrying
        // "undeleteIzoServer"; tests that count deletes rely on no restore having been sent in the
        // same run.
        std::vector<std::string> found;
        for (const AmsLoggedRequest &r : server->requests())
            if (r.path == "/serverManager.xml" && r.body.find(operation) != std::string::npos)
                found.push_back(r.body);
        return found;
    }
    // Returns false for an id the fake server does not list, so an unknown server reads the same
    // as one that is not deleted.
    bool Deleted(int id) const
    {
        for (const AmsIzoServer &s : server->servers())
            if (s.id == id)
                return s.deleted();
        return false;
    }
    // Keeps the server list's order; the tests index into the result, so each one first asserts
    // that it has enough entries.
    std::vector<AmsIzoServer> ActiveServers() const
    {
        std::vector<AmsIzoServer> active;
        for (const AmsIzoServer &s : server->servers())
            if (!s.deleted())
                active.push_back(s);
        return active;
    }
    // Looks only at the servers tab's busy flag, so other tabs can still be working when this
    // returns true.
    bool TabsIdle() const { return !Window()->Tab(ORV_TAB_SERVERS)->IsBusy(); }
};

} // namespace

TEST_F(RelayTest, ThreeDeletesRunOneAfterAnotherAndEndWithTheDeletedText)
{
    StartLoggedOn();
    std::vector<AmsIzoServer> active = ActiveServers();
    ASSERT_GE(active.size(), 3u);
    app->Issue(Orv::DeleteIzoServers{{active[0].id, active[1].id, active[2].id}});
    // The tab turns busy as soon as the command is issued, before any reply arrives.
    EXPECT_TRUE(Window()->Tab(ORV_TAB_SERVERS)->IsBusy());
    // Delivers the queued status update so the first progress text can be read before the three
    // deletes finish.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Window()->StatusText(0), French(WK_MSG_DELETING_SERVER));

    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SERVER_DELETED); }, 10000));
    // One request per id: three ids in the command give three deletes.
    EXPECT_EQ(Operations("deleteIzoServer").size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Deleted(active[i].id)) << active[i].id;
    EXPECT_TRUE(TabsIdle());
}

TEST_F(RelayTest, RestoringAServerThatARuleNamesAsksForAReviewOfTheRules)
{
    StartLoggedOn();
    AmsIzoServer target = ActiveServers().front();
    app->Issue(Orv::DeleteIzoServers{{target.id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SERVER_DELETED); }, 10000));

    CAmsAlarmSuspensionRules &ruleSet = app->GetRuleSet();
    auto rule = ruleSet.NewRule("Travaux");
    // The rule names camera 1 of the deleted server, which is what makes the restore raise the
    // review notice.
    rule->AddCamera(target.id, 1);
    ruleSet.AddRule(std::move(rule));

    QString notice;
    // Registered before the restore is issued, so the box is captured whenever the reply is
    // handled.
    driver.ExpectBox(&notice);
    app->Issue(Orv::RestoreIzoServers{{target.id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SERVER_RESTORED); }, 10000));
    // Waited for separately, because the status text can change before the notice box has been
    // answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 5000));

    EXPECT_FALSE(Deleted(target.id));
    EXPECT_EQ(notice, French(WK_MSG_RULES_APPLY_TO_SERVER, {wk_arg_string("serverName", target.name.c_str())}));
}

TEST_F(RelayTest, AFailedRestoreShowsTheErrorAndDropsTheRestOfTheQueue)
{
    StartLoggedOn();
    std::vector<AmsIzoServer> active = ActiveServers();
    ASSERT_GE(active.size(), 2u);
    app->Issue(Orv::DeleteIzoServers{{active[0].id, active[1].id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SERVER_DELETED); }, 10000));

    AmsFault fault;
    fault.httpStatus = 500;
    // With times set to 1, only the next server-manager request fails; a second restore would
    // succeed, so the count of one below shows it was never sent.
    fault.times = 1;
    server->setFault("/serverManager.xml", fault);
    QString shown;
    driver.ExpectBox(&shown);
    app->Issue(Orv::RestoreIzoServers{{active[0].id, active[1].id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled() && TabsIdle(); }, 10000));
    DrainEvents();
    // The failure clears the status text instead of leaving a progress or result text behind.
    EXPECT_EQ(Window()->StatusText(0), "");
    // A later request's answer: anything the failed run could still have
    // sent would have reached the server before it.
    app->Issue(Orv::SetDatabaseProperties{{1500, 10, 2}});
    // The database request is answered after anything the failed run could have sent, so counts
    // read after it are final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestCount("/setDatabaseProperties.xml") == 1 && TabsIdle(); }, 10000));

    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(Operations("undeleteIzoServer").size(), 1u); // the second was never sent
    EXPECT_TRUE(Deleted(active[0].id));
    EXPECT_TRUE(Deleted(active[1].id));
    EXPECT_NE(app->GetClient(), nullptr); // a failed change keeps the session
}

// A refused delete ends its run: what was queued behind it is never sent,
// neither by a later delete nor as a restore.
TEST_F(RelayTest, AFailedDeleteDropsTheRestOfItsRun)
{
    StartLoggedOn();
    std::vector<AmsIzoServer> active = ActiveServers();
    ASSERT_GE(active.size(), 4u);
    AmsFault fault;
    fault.httpStatus = 500;
    fault.times = 1;
    // The first delete gets the 500; the two ids queued behind it would be accepted if they were
    // sent.
    server->setFault("/serverManager.xml", fault);
    driver.ExpectBox();
    // Taken as a baseline, because the failure triggers exactly one extra read of the server list.
    const size_t listReads = RequestCount("/getServerList.xml");
    app->Issue(Orv::DeleteIzoServers{{active[0].id, active[1].id, active[2].id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestCount("/getServerList.xml") == listReads + 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady() && TabsIdle(); }, 10000));

    // A new command after the failure shows whether the dropped ids come back with it.
    app->Issue(Orv::DeleteIzoServers{{active[3].id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SERVER_DELETED); }, 10000));
    std::vector<std::string> deletes = Operations("deleteIzoServer");
    ASSERT_EQ(deletes.size(), 2u); // the refused first one, then only the fourth
    // The second delete must carry only the fourth id.
    EXPECT_NE(deletes[1].find("<id>" + std::to_string(active[3].id) + "</id>"), std::string::npos) << deletes[1];
    EXPECT_TRUE(Operations("undeleteIzoServer").empty());
    EXPECT_FALSE(Deleted(active[1].id));
    EXPECT_FALSE(Deleted(active[2].id));
    EXPECT_TRUE(Deleted(active[3].id));
}

TEST_F(RelayTest, ANonFatalErrorShowsItsTextAndReloadsTheListsWithinTheSession)
{
    StartLoggedOn();
    // Baseline for the single reload that the error triggers within the session.
    const size_t listReads = RequestCount("/getServerList.xml");
    AmsFault fault;
    fault.httpStatus = 500;
    fault.times = 1;
    server->setFault("/serverManager.xml", fault);
    QString shown;
    driver.ExpectBox(&shown);
    app->Issue(Orv::DeleteIzoServers{{ActiveServers().front().id}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.AllHandled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestCount("/getServerList.xml") == listReads + 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->IsSessionReady() && TabsIdle(); }, 10000));

    EXPECT_FALSE(shown.isEmpty());
    // The client object survives the error, so the user stays logged on.
    EXPECT_NE(app->GetClient(), nullptr);
}

TEST_F(RelayTest, RuleSetChangesShowTheirProgressAndResultTexts)
{
    StartLoggedOn();
    // Counted on the fake server, so the check below proves one schedule was really stored there.
    const size_t before = server->schedules().size();
    auto schedule = CAmsSchedule::NewSchedule(app->GetRuleSet(), "Nuits de semaine");
    app->Issue(Orv::CreateSchedule{*schedule});
    QCoreApplication::sendPostedEvents();
    // Either still running or already answered: never anything else.
    QString shown = Window()->StatusText(0);
    EXPECT_TRUE(shown == French(WK_MSG_ADDING_SCHEDULE) || shown == French(WK_MSG_SCHEDULE_ADDED))
        << shown.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0) == French(WK_MSG_SCHEDULE_ADDED); }, 10000));
    EXPECT_EQ(server->schedules().size(), before + 1);

    // The same name again: the AMS refuses it, and the failure clears the text.
    auto duplicate = CAmsSchedule::NewSchedule(app->GetRuleSet(), "Nuits de semaine");
    app->Issue(Orv::CreateSchedule{*duplicate});
    // A refused create ends with an empty status text rather than the added text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->StatusText(0).isEmpty(); }, 10000));
    EXPECT_EQ(server->schedules().size(), before + 1);
    // The refusal leaves the session ready for further commands.
    EXPECT_TRUE(app->IsSessionReady());
}
