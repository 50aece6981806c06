/*
 * Tests the directory of servers and cameras that alarm suspension rules are checked against. It
 * covers how ScopeText classifies a rule's camera list, how unreachable servers are shown, and
 * what assignment and copy construction carry over. It also covers how a directory is narrowed to
 * the servers that rules name, and when a rule covers every known camera. Helpers build servers
 * with named cameras and rules that hold (server, channel) keys.
 */
#include "CAmsAlarmSuspensionRules.h"
#include "sched_test_util.h"

#include <gtest/gtest.h>

namespace {

// Cameras are named "<server name>-cam<channel>". A true connectFailed marks the server
// unreachable.
std::unique_ptr<CAmsAlarmSuspensionRuleServer> Server(int id, const std::string &name, std::initializer_list<int> channels,
                                                      bool connectFailed = false)
{
    auto server = std::make_unique<CAmsAlarmSuspensionRuleServer>(id, name, connectFailed);
    for (int channel : channels)
        server->SetCamera(std::make_unique<CAmsAlarmSuspensionRuleCamera>(channel, name + "-cam" + std::to_string(channel)));
    return server;
}

// Servers 1 (cameras 1, 2) and 2 (camera 1), reachable.
void FillTwoServers(CAmsAlarmSuspensionRuleServerMap &map)
{
    map.SetServer(Server(1, "A", {1, 2}));
    map.SetServer(Server(2, "B", {1}));
}

// A rule with id 1, named "R", naming each given (server, channel) key.
CAlarmSuspensionRule RuleOn(std::initializer_list<WkCameraKey> cameras)
{
    CAlarmSuspensionRule rule(1, "R");
    for (const WkCameraKey &c : cameras)
        rule.AddCamera(c.serverId, c.channelId);
    return rule;
}

// ScopeText codes as these cases fix them. 757 means the rule names every known camera, even with
// extra channels on a known server, or both rule and directory are empty. 758 means it names only
// some. 941 means it also names a server the directory lacks, and 942 means every server it names
// is unknown.
TEST(ServerMap, ScopeText)
{
    CAmsAlarmSuspensionRuleServerMap twoServers;
    FillTwoServers(twoServers);
    CAmsAlarmSuspensionRuleServerMap empty;
    struct {
        const char *what;
        const CAmsAlarmSuspensionRuleServerMap &map;
        CAlarmSuspensionRule rule;
        int expected;
    } cases[] = {
        {"every camera", twoServers, RuleOn({{1, 1}, {1, 2}, {2, 1}}), 757},
        {"one camera missing", twoServers, RuleOn({{1, 1}, {2, 1}}), 758},
        {"one server missing", twoServers, RuleOn({{1, 1}, {1, 2}}), 758},
        {"a deleted server among known ones", twoServers, RuleOn({{1, 1}, {1, 2}, {2, 1}, {9, 1}}), 941},
        {"only deleted servers", twoServers, RuleOn({{8, 1}, {9, 1}}), 942},
        {"camera unknown to a known server", twoServers, RuleOn({{1, 1}, {1, 2}, {1, 3}, {2, 1}}), 757},
        {"no cameras, empty directory", empty, RuleOn({}), 757},
        {"no cameras, servers known", twoServers, RuleOn({}), 758},
        {"cameras, empty directory", empty, RuleOn({{1, 1}}), 942},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.map.ScopeText(c.rule), c.expected) << c.what;

    // The rule set answers through its own server map: only camera 2/1 of three known gives 758.
    CAmsAlarmSuspensionRules set;
    FillTwoServers(set.GetServerMap());
    EXPECT_EQ(set.ScopeText(RuleOn({{2, 1}})), 758);
}

// An unreachable server's display text gets " (Unreachable)" after its name.
TEST(ServerMap, UnreachableServers)
{
    CAmsAlarmSuspensionRuleServerMap map;
    map.SetServer(Server(3, "Dock", {}, true));
    EXPECT_EQ(map.FindServer(3)->DisplayText(), "Dock (Unreachable)");
    // Setting a server with an id already present replaces the entry: the count stays 1 and the
    // unreachable mark goes.
    map.SetServer(Server(3, "Dock", {1}));
    EXPECT_EQ(map.FindServer(3)->DisplayText(), "Dock");
    EXPECT_EQ(map.GetServerCount(), 1);
    EXPECT_EQ(map.FindCamera(3, 1)->GetName(), "Dock-cam1");
    // FindCamera gives null for an unknown channel and for an unknown server.
    EXPECT_EQ(map.FindCamera(3, 2), nullptr);
    EXPECT_EQ(map.FindCamera(4, 1), nullptr);
}

// Assignment replaces the whole content, so server 9 goes. It copies checked marks and the
// connect-failed flag into new objects. An unreachable server arrives with no cameras and without
// the kept-cameras flag.
TEST(ServerMap, AssignmentCopiesMarksButNotKeptCameras)
{
    CAmsAlarmSuspensionRuleServerMap source;
    FillTwoServers(source);
    // An unreachable server that still has a camera entry: its cameras are not copied.
    CAmsAlarmSuspensionRuleServer *down = source.SetServer(Server(5, "Down", {1}, true));
    down->SetKeptCameras(true);
    source.FindServer(1)->SetChecked(false);
    source.FindCamera(1, 2)->SetChecked(false);

    CAmsAlarmSuspensionRuleServerMap copy;
    copy.SetServer(Server(9, "Old", {1}));
    copy = source;
    EXPECT_EQ(copy.FindServer(9), nullptr);
    ASSERT_NE(copy.FindServer(5), nullptr);
    EXPECT_TRUE(copy.FindServer(5)->IsConnectFailed());
    EXPECT_TRUE(copy.FindServer(5)->GetCameras().empty());
    EXPECT_FALSE(copy.FindServer(5)->GetKeptCameras());
    EXPECT_FALSE(copy.FindServer(1)->IsChecked());
    EXPECT_FALSE(copy.FindCamera(1, 2)->IsChecked());
    EXPECT_TRUE(copy.FindCamera(1, 1)->IsChecked());
    EXPECT_NE(copy.FindServer(1), source.FindServer(1));

    // Copy construction takes all three servers. CheckAll on the copy leaves the source's marks as
    // they were.
    CAmsAlarmSuspensionRuleServerMap constructed(source);
    EXPECT_EQ(constructed.GetServerCount(), 3);
    constructed.CheckAll();
    EXPECT_TRUE(constructed.FindServer(1)->IsChecked());
    EXPECT_TRUE(constructed.FindCamera(1, 2)->IsChecked());
    EXPECT_FALSE(source.FindCamera(1, 2)->IsChecked());

    copy = copy; // self-assignment keeps the content
    EXPECT_EQ(copy.GetServerCount(), 3);

    // The iterator runs from First until Next returns null. Here it visits 1, 2, 5.
    std::vector<int> ids;
    CAmsAlarmSuspensionRuleServerMapIterator it(copy);
    for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
        ids.push_back(s->GetServerId());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 5}));
}

// RestrictToRules replaces the target's content with those source servers that some rule names.
// The checked marks come back set: A-cam1 was unchecked in the source but is not reported so.
TEST(ServerMap, RestrictToRules)
{
    CAmsAlarmSuspensionRuleServerMap source;
    FillTwoServers(source);
    source.SetServer(Server(3, "C", {4}));
    source.FindCamera(1, 1)->SetChecked(false);
    CAlarmSuspensionRule r1 = RuleOn({{1, 2}, {9, 1}});
    CAlarmSuspensionRule r2 = RuleOn({{1, 2}, {1, 1}, {2, 7}});

    CAmsAlarmSuspensionRuleServerMap scope;
    scope.SetServer(Server(3, "C", {4}));
    scope.RestrictToRules(source, {&r1, &r2});
    std::vector<std::string> names;
    CAmsAlarmSuspensionRuleServerMapIterator it(scope);
    for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next()) {
        names.push_back(s->GetName());
        for (const auto &[channel, camera] : s->GetCameras())
            names.push_back(camera->GetName() + (camera->IsChecked() ? "" : " unchecked"));
    }
    // Server 2 is used (by a camera it does not have), servers 3 and 9 are not known or not used.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A-cam1", "A-cam2", "B"}));

    // Clear empties the map and RemoveServer drops one entry. Passing a null server to SetServer
    // throws status 1.
    scope.Clear();
    EXPECT_EQ(scope.GetServerCount(), 0);
    source.RemoveServer(1);
    EXPECT_EQ(source.FindServer(1), nullptr);
    EXPECT_EQ(ThrownStatus([&] { source.SetServer(nullptr); }), 1);
}

// An empty rule covers an empty directory. Once servers exist, every camera of every server must
// be named.
TEST(ServerMap, CoversAll)
{
    CAmsAlarmSuspensionRuleServerMap map;
    EXPECT_TRUE(map.CoversAll(RuleOn({})));
    FillTwoServers(map);
    EXPECT_TRUE(map.CoversAll(RuleOn({{1, 1}, {1, 2}, {2, 1}})));
    EXPECT_FALSE(map.CoversAll(RuleOn({{1, 1}, {1, 2}})));
    map.SetServer(Server(4, "Empty", {}));
    // A server without cameras is covered only when the rule names it.
    EXPECT_FALSE(map.CoversAll(RuleOn({{1, 1}, {1, 2}, {2, 1}})));
    // The key with channel 0 is what names server 4 here.
    EXPECT_TRUE(map.CoversAll(RuleOn({{1, 1}, {1, 2}, {2, 1}, {4, 0}})));
}

} // namespace
