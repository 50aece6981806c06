// The timeline and the checker on the console's rule set, loaded from
// amsim's demo data: the demo's evening schedule (the cleaning crew, Tuesday
// and Thursday 19:00 to 21:00) shows as bars at those hours on the clock of
// a Montreal camera, and at 01:00 to 03:00 the next day in Paris local time.
// The screenshots of the docs come from here.
#include "COrvRuleCheckPanel.h"
#include "COrvTimelineDlg.h"
#include "COrvTimelineView.h"
#include "gui_test_support.h"
#include "timeline_test_support.h"

#include <QTreeView>

namespace {

constexpr int64_t H = kOrvHourMs;

class TimelineConsoleTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "Europe/Paris");
        ConsoleTest::SetUp();
    }
    void TearDown() override
    {
        ConsoleTest::TearDown();
        if (m_oldTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldTz);
    }

    int ServerId(const std::string &name)
    {
        CAmsAlarmSuspensionRules &set = app->GetRuleSet();
        CWkMutexLock lock(set.GetLock());
        CAmsAlarmSuspensionRuleServerMapIterator it(set.GetServerMap());
        for (CAmsAlarmSuspensionRuleServer *s = it.First(); s; s = it.Next())
            if (s->GetName() == name)
                return s->GetServerId();
        ADD_FAILURE() << "no server " << name;
        return 0;
    }

    // No demo rule uses the cleaning crew's schedule: one is given it here,
    // in the console's rule set, on the camera; returns its id.
    int AddEveningRule(const WkCameraKey &camera)
    {
        CAmsAlarmSuspensionRules &set = app->GetRuleSet();
        CWkMutexLock lock(set.GetLock());
        CWKSchedule *cleaning = set.FindScheduleByName("Équipe de ménage");
        EXPECT_NE(cleaning, nullptr);
        if (!cleaning)
            return 0;
        const int id = set.GetNextRuleId();
        AddScheduleRule(set, id, "Ménage du soir", cleaning, WK_RULE_TZ_CAMERA, {camera});
        return id;
    }

    static QString ShotsDir() { return QStringLiteral(WK_TIMELINE_SHOTS_DIR); }

private:
    QByteArray m_oldTz;
};

TEST_F(TimelineConsoleTest, DemoEveningScheduleAtTheRightHours)
{
    StartLoggedOn();
    const WkCameraKey alleeB{ServerId("Montréal Entrepôt"), 6};
    const int rule = AddEveningRule(alleeB);
    CWkFixedClock clock(TimeOfUtcMs(UtcMs(2027, 1, 11, 12))); // a Monday
    COrvTimelineDlg dialog(*app, OrvTimelineScope::OfCameras({alleeB}), clock, Window());
    QAbstractItemModelTester tester(&dialog.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    dialog.SetWindow(QDate(2027, 1, 11), 7);
    dialog.resize(1100, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    COrvTimelineModel &model = dialog.Model();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.RowLabel(0), QStringLiteral("Montréal Entrepôt / Allée B"));

    struct {
        COrvTimelineModel::Zone zone;
        const char *zoneName;
        int64_t tuesday, thursday; // wall begin of each evening
    } cases[] = {
        {COrvTimelineModel::Zone::Camera, "America/Montreal", WallMs(2027, 1, 12, 19), WallMs(2027, 1, 14, 19)},
        {COrvTimelineModel::Zone::Local, "Europe/Paris", WallMs(2027, 1, 13, 1), WallMs(2027, 1, 15, 1)},
    };
    COrvTimelineView &view = dialog.View();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoneName);
        dialog.SetZone(c.zone);
        EXPECT_EQ(model.RowZone(0).name, c.zoneName);
        const COrvTimelineModel::Bars &bars = model.RowBars(0);
        ASSERT_EQ(bars.pieces.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const int64_t begin = i == 0 ? c.tuesday : c.thursday;
            EXPECT_EQ(bars.pieces[i].begin, begin);
            EXPECT_GE(bars.pieces[i].end, begin + 2 * H);
            EXPECT_LE(bars.pieces[i].end, begin + 2 * H + 60000);
            EXPECT_EQ(bars.rules[size_t(bars.pieces[i].interval)], std::vector<int>{rule});
        }
        // What the pointer finds: the rule an hour in, nothing an hour before.
        EXPECT_TRUE(view.ToolTipAt(view.PointOf(0, c.tuesday + H)).contains(QStringLiteral("Ménage du soir")));
        EXPECT_TRUE(view.ToolTipAt(view.PointOf(0, c.tuesday - H)).isEmpty());
    }
    dialog.SetZone(COrvTimelineModel::Zone::Camera);
    EXPECT_TRUE(dialog.grab().save(ShotsDir() + "/tarnwick-timeline-camera.png"));
}

TEST_F(TimelineConsoleTest, ScreenshotsOfTheSystemAndTheChecker)
{
    StartLoggedOn();
    AddEveningRule({ServerId("Montréal Entrepôt"), 6});
    COrvTimelineDlg dialog(*app, OrvTimelineScope::OfSystem(), Window());
    dialog.resize(1280, 600);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_GT(dialog.Model().rowCount(), 10);
    EXPECT_TRUE(dialog.grab().save(ShotsDir() + "/tarnwick-timeline.png"));
    dialog.SetRows(COrvTimelineModel::Rows::Rules);
    EXPECT_GT(dialog.Model().rowCount(), 3);
    EXPECT_TRUE(dialog.grab().save(ShotsDir() + "/tarnwick-timeline-rules.png"));

    COrvRuleCheckPanel panel(*app);
    panel.resize(1100, 170);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.Refresh();
    // The demo has an unreachable server with rules on it, and an unused schedule.
    EXPECT_GT(panel.Model().rowCount(), 1);
    panel.View().resizeColumnToContents(COrvRuleCheckModel::SeverityColumn);
    EXPECT_TRUE(panel.grab().save(ShotsDir() + "/tarnwick-checker.png"));
}

} // namespace
