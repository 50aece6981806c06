// The server and camera tree on directories built in code: its check images,
// what a rebuild keeps of the marks, which rules the filter lets through,
// and the selection mode the rule wizard uses (loading a rule's cameras,
// reading them back, and the clicks it refuses).
#include "rules_test_support.h"

#include <QAbstractItemModelTester>

namespace {

using Mode = CAmsServerTreeMode;
using Model = CAmsServerTreeModel;

// Server 1 "Lyon" with cameras 1 to 3; server 2 "Nice" unreachable; server 3
// "Brest" reachable without cameras.
void FillDemo(CAmsAlarmSuspensionRuleServerMap &directory)
{
    AddServer(directory, 1, "Lyon", false, {{1, "Quai"}, {2, "Hall"}, {3, "Cour"}});
    AddServer(directory, 2, "Nice", true);
    AddServer(directory, 3, "Brest", false);
}

// Each test builds the tree in the given mode, fills the demo directory and rebuilds once. The
// member order matters: the tree must exist before the tester, which watches its model. In fatal
// mode the tester stops the test the moment any later rebuild, toggle or click leaves the model
// inconsistent.
class ServerTreeTest : public ::testing::Test {
protected:
    // The comma expression runs UseFrench before the tree is built, so every caption the tree
    // makes during construction is already in French.
    explicit ServerTreeTest(Mode mode = Mode::Filter)
        : tree((UseFrench(), mode)), tester(tree.Model(), Tester::FailureReportingMode::Fatal)
    {
        FillDemo(directory);
        tree.Rebuild(directory);
    }
    using Tester = QAbstractItemModelTester;

    Model &M() { return *tree.Model(); }
    // Servers and cameras are found by directory id and channel, not by row, so the lookups stay
    // valid after a rebuild reorders or adds rows.
    QModelIndex Server(int id) { return M().ServerIndex(id); }
    QModelIndex Camera(int server, int channel) { return M().CameraIndex(server, channel); }

    CAmsAlarmSuspensionRuleServerMap directory;
    CAmsServerTree tree;
    Tester tester;
    // Answers the message boxes that clicks open; each answer must be queued with Expect before
    // the click that opens the box.
    ModalDriver driver;
};

class SelectionTreeTest : public ServerTreeTest {
protected:
    SelectionTreeTest() : ServerTreeTest(Mode::Selection) {}
};

} // namespace

// ServerImage is a pure function of its six inputs, so the rules can be checked row by row without
// a tree. The rows show how the modes differ. In filter mode an unreachable server follows its own
// mark. In selection mode an unreachable server is never checked by its mark; it reads partly
// checked only while it holds kept cameras. A reachable server with cameras follows its camera
// count whatever its own mark says.
TEST(ServerTreeImages, FollowTheMarksOfEachMode)
{
    const struct {
        Mode mode;
        bool unreachable;
        int cameras, checked;
        bool own, kept;
        int image;
    } servers[] = {
        {Mode::Filter, false, 3, 3, false, false, Model::kChecked},
        {Mode::Filter, false, 3, 1, true, false, Model::kPartlyChecked},
        {Mode::Filter, false, 3, 0, true, false, Model::kUnchecked},
        {Mode::Filter, true, 0, 0, true, false, Model::kChecked},
        {Mode::Filter, true, 0, 0, false, true, Model::kUnchecked},
        {Mode::Filter, false, 0, 0, true, false, Model::kChecked},
        {Mode::Selection, true, 0, 0, true, false, Model::kUnchecked},
        {Mode::Selection, true, 0, 0, false, true, Model::kPartlyChecked},
        {Mode::Selection, false, 0, 0, false, true, Model::kUnchecked},
        {Mode::Selection, false, 2, 2, false, false, Model::kChecked},
    };
    // The streamed fields name the failing row, since the rows share one assertion.
    for (const auto &c : servers)
        EXPECT_EQ(Model::ServerImage(c.mode, c.unreachable, c.cameras, c.checked, c.own, c.kept), c.image)
            << int(c.mode) << c.unreachable << c.cameras << c.checked << c.own << c.kept;

    // An empty root reads checked. A single partly checked server makes the root partly checked
    // even when no server is fully checked.
    const struct {
        int servers, checked, partly, image;
    } roots[] = {{0, 0, 0, Model::kChecked}, {3, 3, 0, Model::kChecked}, {3, 0, 0, Model::kUnchecked},
                 {3, 2, 0, Model::kPartlyChecked}, {3, 0, 1, Model::kPartlyChecked}};
    for (const auto &c : roots)
        EXPECT_EQ(Model::RootImage(c.servers, c.checked, c.partly), c.image) << c.servers << c.checked << c.partly;
}

// A fresh rebuild checks everything, so the root starts out checked and expanded.
TEST_F(ServerTreeTest, ShowsSystemServersInIdOrderAndCameras)
{
    ASSERT_EQ(M().rowCount(), 1);
    const QModelIndex root = M().RootIndex();
    EXPECT_EQ(root.data().toString(), French(WK_MSG_SYSTEM));
    ASSERT_EQ(M().rowCount(root), 3);
    EXPECT_EQ(M().index(0, 0, root).data().toString(), "Lyon");
    EXPECT_EQ(M().index(1, 0, root).data().toString(),
              French(WK_MSG_SERVER_UNREACHABLE_NAME, {wk_arg_string("servername", "Nice")}));
    // An unreachable server is drawn in grey under a formatted name rather than its bare name.
    EXPECT_EQ(M().index(1, 0, root).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    EXPECT_EQ(M().rowCount(Server(2)), 0);
    EXPECT_EQ(M().rowCount(Server(1)), 3);
    EXPECT_EQ(Camera(1, 2).data().toString(), "Hall");
    EXPECT_EQ(root.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(tree.isExpanded(root));
}

// A rebuild keeps the user's marks only while they filter something: a new
// camera comes in unchecked into a partly checked tree, checked into a full one.
TEST_F(ServerTreeTest, RebuildKeepsMarksOfAPartlyCheckedTree)
{
    // Lyon gets a fourth camera while the tree is still fully checked, so the rebuild checks the
    // new camera as well.
    AddServer(directory, 1, "Lyon", false, {{1, "Quai"}, {2, "Hall"}, {3, "Cour"}, {4, "Toit"}});
    tree.Rebuild(directory);
    EXPECT_EQ(M().ImageOf(Camera(1, 4)), Model::kChecked);
    EXPECT_TRUE(M().IsFullyChecked());

    // Expanding Lyon now lets the next rebuild show whether expansion survives.
    tree.expand(Server(1));
    // Unchecking one camera and Nice's mark leaves the tree partly checked, which is the case
    // where a rebuild must keep the marks.
    M().ToggleCamera(1, 1);
    M().ToggleServerMark(2);
    EXPECT_EQ(M().ImageOf(Server(1)), Model::kPartlyChecked);
    EXPECT_FALSE(M().IsFullyChecked());

    // The next rebuild adds a fifth camera to Lyon, an unreachable Metz and a reachable Caen with
    // one camera.
    AddServer(directory, 1, "Lyon", false, {{1, "Quai"}, {2, "Hall"}, {3, "Cour"}, {4, "Toit"}, {5, "Parc"}});
    AddServer(directory, 4, "Metz", true);
    AddServer(directory, 5, "Caen", false, {{1, "Gare"}});
    tree.Rebuild(directory);
    // The kept marks stay as they were: camera 1 unchecked, camera 2 checked, Nice unchecked and
    // Brest checked. Everything new comes in unchecked, so the root stays partly checked.
    const struct {
        QModelIndex index;
        int image;
    } expected[] = {
        {Camera(1, 1), Model::kUnchecked}, {Camera(1, 2), Model::kChecked}, {Camera(1, 5), Model::kUnchecked},
        {Server(2), Model::kUnchecked},    {Server(3), Model::kChecked},    {Server(4), Model::kUnchecked},
        {Camera(5, 1), Model::kUnchecked}, {M().RootIndex(), Model::kPartlyChecked},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(M().ImageOf(expected[i].index), expected[i].image) << i;
    // Lyon stays expanded across the rebuild; the new Caen stays collapsed.
    EXPECT_TRUE(tree.isExpanded(Server(1)));
    EXPECT_FALSE(tree.isExpanded(Server(5)));
}

// A rule passes once any one of its cameras is checked. Cameras the directory or the server no
// longer lists never pass, and a rule with no cameras never passes.
TEST_F(ServerTreeTest, RulePassesThroughACheckedCameraOrCheckedUnreachableServer)
{
    M().ToggleCamera(1, 1);
    M().ToggleServerMark(2);
    const struct {
        const char *what;
        std::vector<WkCameraKey> cameras;
        bool passes;
    } cases[] = {
        {"only the unchecked camera", {{1, 1}}, false},
        {"also a checked camera", {{1, 1}, {1, 2}}, true},
        {"the unchecked unreachable server", {{2, 7}}, false},
        {"a camera the server no longer lists", {{1, 9}}, false},
        {"a server the directory lacks", {{9, 1}}, false},
        {"no cameras", {}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M().RulePasses(*RuleOn(1, "R", c.cameras)), c.passes) << c.what;
    // Re-marking the unreachable server lets through a rule on any of its channels, even one the
    // tree never listed.
    M().ToggleServerMark(2);
    EXPECT_TRUE(M().RulePasses(*RuleOn(1, "R", {{2, 7}})));
}

// Clicks of the filter mode: the root and a partly checked server ask first,
// a click that hides everything warns.
TEST_F(ServerTreeTest, FilterClicksAskAndWarn)
{
    std::vector<int> changes;
    // Records the root image at each signal, so the list shows both how many times the signal
    // fired and the state it left behind.
    QObject::connect(&tree, &CAmsServerTree::checksChanged, [&] { changes.push_back(M().RootImage()); });
    // In filter mode a camera click applies at once, with no question.
    tree.ClickCheckImage(Camera(1, 1));
    EXPECT_EQ(M().ImageOf(Server(1)), Model::kPartlyChecked);

    QString question;
    // Answering No leaves the server as it was.
    driver.Expect(Answer(&question, "noButton"));
    tree.ClickCheckImage(Server(1));
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_SELECT_SERVER_CAMERAS, {wk_arg_string("serverName", "Lyon")}));
    EXPECT_EQ(M().ImageOf(Server(1)), Model::kPartlyChecked);

    driver.Expect(Answer(&question, "yesButton"));
    tree.ClickCheckImage(M().RootIndex());
    EXPECT_EQ(question, French(WK_MSG_CONFIRM_SELECT_SYSTEM));
    EXPECT_TRUE(M().IsFullyChecked());

    QString warning;
    // Clicking the fully checked root still unchecks everything; the warning comes with the
    // change, not instead of it.
    driver.Expect(Answer(&warning, "okButton"));
    tree.ClickCheckImage(M().RootIndex());
    EXPECT_EQ(warning, French(WK_MSG_ALL_RULES_HIDDEN));
    EXPECT_TRUE(M().IsNothingChecked());
    // Three signals for four clicks: the refused question emitted nothing.
    EXPECT_EQ(changes, (std::vector<int>{Model::kPartlyChecked, Model::kChecked, Model::kUnchecked}));
    EXPECT_TRUE(driver.AllHandled());

    // Without servers: message 773 and nothing changes.
    tree.Rebuild(CAmsAlarmSuspensionRuleServerMap());
    driver.Expect(Answer(&warning, "okButton"));
    tree.ClickCheckImage(M().RootIndex());
    EXPECT_EQ(warning, French(WK_MSG_NO_IZO_SERVERS));
    // The count stays at three: the warning for an empty directory changes no mark.
    EXPECT_EQ(changes.size(), 3u);
}

// Loading keeps a camera only when the tree can account for it. Channel 1/9 is dropped because
// Lyon does not list it. The cameras of the unreachable server 2 are kept unverified. Server 7,
// absent from the directory, is reported as missing. The selection is the checked cameras together
// with the kept ones.
TEST_F(SelectionTreeTest, LoadsARulesCamerasAndReadsThemBack)
{
    const WkCameraKeySet cameras = {{1, 1}, {1, 9}, {2, 4}, {2, 5}, {7, 1}};
    tree.LoadSelection(cameras);
    EXPECT_EQ(M().ImageOf(Server(1)), Model::kPartlyChecked);
    EXPECT_EQ(M().ImageOf(Server(2)), Model::kPartlyChecked);
    EXPECT_EQ(M().ImageOf(Server(3)), Model::kUnchecked);
    EXPECT_EQ(M().RootImage(), Model::kPartlyChecked);
    // A server holding a loaded camera is expanded to show it.
    EXPECT_TRUE(tree.isExpanded(Server(1)));
    EXPECT_EQ(M().CheckedCameras(), (WkCameraKeySet{{1, 1}}));
    EXPECT_EQ(M().KeptCameras(), (WkCameraKeySet{{2, 4}, {2, 5}}));
    EXPECT_EQ(M().Selection(), (WkCameraKeySet{{1, 1}, {2, 4}, {2, 5}}));
    EXPECT_EQ(M().MissingServerKeys(cameras), (WkCameraKeySet{{7, 1}}));

    // A click on the partly checked unreachable server gives its cameras up,
    // without a question; the wizard still knows which they were.
    tree.ClickCheckImage(Server(2));
    // The click drops the kept cameras from the selection, yet KeptCameras still reports both of
    // them.
    EXPECT_EQ(M().ImageOf(Server(2)), Model::kUnchecked);
    EXPECT_EQ(M().Selection(), (WkCameraKeySet{{1, 1}}));
    EXPECT_EQ(M().KeptCameras().size(), 2u);
    EXPECT_TRUE(M().HasCheckedCamera());
}

// Each refused click shows its warning and leaves the loaded selection untouched.
TEST_F(SelectionTreeTest, RefusesClicksThatCannotApply)
{
    tree.LoadSelection({{1, 2}});
    const struct {
        QModelIndex index;
        int message;
    } cases[] = {
        {M().RootIndex(), WK_MSG_SERVERS_UNREACHABLE_SYSTEM},
        {Server(2), WK_MSG_SERVER_UNREACHABLE},
        {Server(3), WK_MSG_SERVER_HAS_NO_CAMERAS},
    };
    for (const auto &c : cases) {
        // A fresh string for each case, so one case cannot pass on the text captured by the one
        // before.
        QString warning;
        driver.Expect(Answer(&warning, "okButton"));
        tree.ClickCheckImage(c.index);
        EXPECT_EQ(warning, French(c.message));
        EXPECT_EQ(M().Selection(), (WkCameraKeySet{{1, 2}}));
    }
    // A partly checked server asks, then takes all its cameras.
    QString question;
    // Yes on the partly checked Lyon adds its other two cameras to the one already loaded.
    driver.Expect(Answer(&question, "yesButton"));
    tree.ClickCheckImage(Server(1));
    EXPECT_EQ(M().Selection(), (WkCameraKeySet{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_TRUE(driver.AllHandled());
}
