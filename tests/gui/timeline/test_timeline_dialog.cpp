// The timeline dialog alone on a hand-made rule set: bars on each camera's
// clock or another, rows per camera or per rule, the zoom, the "now" line,
// tooltips, and a scope of a thousand cameras that only costs what is shown.
#include "COrvTimelineDlg.h"
#include "COrvTimelineView.h"
#include "fake_tab_host.h"
#include "gui_test_support.h"
#include "timeline_test_support.h"

#include <QComboBox>
#include <algorithm>
#include <QScrollBar>

namespace {

constexpr int64_t H = kOrvHourMs;

class TimelineDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wk_gui_set_lang(WK_LANG_FR_FR); // the console's display language
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "America/Montreal");
        CAmsAlarmSuspensionRules &set = host.ruleSet;
        set.SetAmsTimeZone(NamedZone("Europe/Paris", -3600));
        AddServer(set, 1, "Paris", 2, NamedZone("Europe/Paris", -3600));
        AddServer(set, 2, "Tokyo", 2, NamedZone("Asia/Tokyo", -32400));
        CWKSchedule *evening = AddSchedule(set, 1, "Soir", {1, 2, 3, 4, 5}, 19, 21);
        CWKSchedule *morning = AddSchedule(set, 2, "Matin", {1, 2, 3, 4, 5}, 8, 9);
        AddScheduleRule(set, 1, "Soir caméras", evening, WK_RULE_TZ_CAMERA, {{1, 1}, {2, 1}});
        AddScheduleRule(set, 2, "Matin AMS", morning, WK_RULE_TZ_AMS, {{2, 1}});
    }
    void TearDown() override
    {
        if (m_oldTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldTz);
    }

    std::unique_ptr<COrvTimelineDlg> Open(OrvTimelineScope scope)
    {
        auto dialog = std::make_unique<COrvTimelineDlg>(host, std::move(scope), clock);
        m_tester = std::make_unique<QAbstractItemModelTester>(&dialog->Model(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        dialog->resize(1200, 500);
        dialog->show();
        return dialog;
    }

    // The row's wall pieces of the rule, as [begin, end) pairs.
    static std::vector<std::pair<int64_t, int64_t>> Pieces(COrvTimelineModel &model, int row, int ruleId)
    {
        const COrvTimelineModel::Bars &bars = model.RowBars(row);
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const OrvWallPiece &p : bars.pieces) {
            const std::vector<int> &rules = bars.rules[size_t(p.interval)];
            if (std::find(rules.begin(), rules.end(), ruleId) != rules.end())
                out.emplace_back(p.begin, p.end);
        }
        return out;
    }

    // One bar of the rule on the row from `begin`, ending at the minute `end` (its last minute included).
    static void ExpectBar(COrvTimelineModel &model, int row, int ruleId, int64_t begin, int64_t end)
    {
        const auto pieces = Pieces(model, row, ruleId);
        ASSERT_EQ(pieces.size(), 1u) << model.RowLabel(row).toStdString();
        EXPECT_EQ(pieces[0].first, begin);
        EXPECT_GE(pieces[0].second, end);
        EXPECT_LE(pieces[0].second, end + 60000);
    }

    FakeTabHost host;
    CWkFixedClock clock{TimeOfUtcMs(UtcMs(2026, 1, 12, 14))}; // a Monday, 15:00 in Paris

private:
    QByteArray m_oldTz;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(TimelineDialogTest, BarsFollowTheClockChosen)
{
    auto dialog = Open(OrvTimelineScope::OfSystem());
    dialog->SetWindow(QDate(2026, 1, 12), 1);
    COrvTimelineModel &model = dialog->Model();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.RowLabel(0), QStringLiteral("Paris / Cam 1"));
    const int64_t day = WallMs(2026, 1, 12);
    // On each camera's clock the evening rule reads 19:00 to 21:00, in Paris and in Tokyo.
    ExpectBar(model, 0, 1, day + 19 * H, day + 21 * H);
    ExpectBar(model, 2, 1, day + 19 * H, day + 21 * H);
    EXPECT_TRUE(model.RowBars(1).pieces.empty());
    // The AMS rule's 08:00 in Paris is 16:00 in Tokyo.
    ExpectBar(model, 2, 2, day + 16 * H, day + 17 * H);
    EXPECT_FALSE(model.OneZone());

    dialog->SetZone(COrvTimelineModel::Zone::Ams);
    EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("zoneChoice"))->currentIndex(), 1);
    ExpectBar(model, 2, 1, day + 11 * H, day + 13 * H); // Tokyo's 19:00 is 11:00 in Paris
    ExpectBar(model, 2, 2, day + 8 * H, day + 9 * H);
    EXPECT_TRUE(model.OneZone());

    dialog->SetZone(COrvTimelineModel::Zone::Local); // Montreal, six hours behind Paris
    ExpectBar(model, 0, 1, day + 13 * H, day + 15 * H);
    ExpectBar(model, 2, 2, day + 2 * H, day + 3 * H);
    EXPECT_EQ(model.RowZone(0).name, "America/Montreal");
}

TEST_F(TimelineDialogTest, TooltipsNameTheRulesUnderThePointer)
{
    auto dialog = Open(OrvTimelineScope::OfCameras({{2, 1}, {1, 1}}));
    dialog->SetWindow(QDate(2026, 1, 12), 1);
    COrvTimelineView &view = dialog->View();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const int64_t day = WallMs(2026, 1, 12);
    ASSERT_EQ(dialog->Model().rowCount(), 2); // in key order: Paris first
    const QString evening = view.ToolTipAt(view.PointOf(1, day + 20 * H));
    EXPECT_TRUE(evening.contains(QStringLiteral("Soir caméras"))) << evening.toStdString();
    EXPECT_FALSE(evening.contains(QStringLiteral("Matin AMS")));
    EXPECT_TRUE(evening.contains(QStringLiteral("Asia/Tokyo")));
    EXPECT_TRUE(view.ToolTipAt(view.PointOf(1, day + 18 * H)).isEmpty());
    EXPECT_TRUE(view.ToolTipAt(view.PointOf(1, day + 16 * H + 30 * 60000)).contains(QStringLiteral("Matin AMS")));
    // Over the labels: the row's camera and zone.
    EXPECT_TRUE(view.ToolTipAt(QPoint(10, view.PointOf(0, day).y())).contains(QStringLiteral("Paris / Cam 1")));
}

// A rule of a time span longer than the window: the tooltip gives the
// rule's own start and end, and the interval shown as such.
TEST_F(TimelineDialogTest, TooltipsGiveATimedRulesOwnStartAndEnd)
{
    {
        CAmsAlarmSuspensionRules &set = host.ruleSet;
        CWkMutexLock lock(set.GetLock());
        auto works = std::make_unique<CAmsAlarmSuspensionRule>(3, "Travaux");
        works->SetTimeZoneSelection(WK_RULE_TZ_GMT);
        works->SetTimeRange(TimeOfUtcMs(UtcMs(2026, 1, 14, 16, 53)), TimeOfUtcMs(UtcMs(2026, 1, 28, 16, 53)));
        works->AddCamera(1, 2);
        works->SetRuleState(WK_RULE_STATE_ENABLED);
        set.AddRule(std::move(works), 3);
    }
    auto dialog = Open(OrvTimelineScope::OfCameras({{1, 2}}));
    dialog->SetWindow(QDate(2026, 1, 12), 7);
    dialog->SetZone(COrvTimelineModel::Zone::Ams);
    COrvTimelineView &view = dialog->View();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const QString own = French(WK_MSG_TL_RULE_TIMES, {wk_arg_string("rule", "Travaux"),
                                                     wk_arg_string("start", "mer. 14 janv. 16:53"),
                                                     wk_arg_string("end", "mer. 28 janv. 16:53")});
    for (COrvTimelineModel::Rows rows : {COrvTimelineModel::Rows::Cameras, COrvTimelineModel::Rows::Rules}) {
        dialog->SetRows(rows);
        ASSERT_EQ(dialog->Model().rowCount(), 1);
        const QString tip = view.ToolTipAt(view.PointOf(0, WallMs(2026, 1, 16, 12)));
        EXPECT_TRUE(tip.contains(own)) << tip.toStdString();
        // The interval shown starts at 17:53 in Paris and is labelled as the interval.
        const QString interval = French(WK_MSG_TL_INTERVAL, {wk_arg_string("span", "du mer. 14 janv. 17:53")});
        EXPECT_TRUE(tip.contains(interval)) << tip.toStdString();
    }
}

TEST_F(TimelineDialogTest, RuleRowsAndTheZoom)
{
    auto dialog = Open(OrvTimelineScope::OfServer(2));
    dialog->SetWindow(QDate(2026, 1, 12), 7);
    dialog->SetRows(COrvTimelineModel::Rows::Rules);
    COrvTimelineModel &model = dialog->Model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.RowLabel(0), QStringLiteral("Soir caméras"));
    EXPECT_EQ(model.RowRule(1), 2);
    // Weekdays only: five evenings in the week from Monday.
    EXPECT_EQ(Pieces(model, 0, 1).size(), 5u);

    dialog->SetWindow(QDate(2026, 1, 12), 45);
    EXPECT_EQ(model.Days(), COrvTimelineDlg::kMaxDays);
    EXPECT_EQ(Pieces(model, 0, 1).size(), 22u); // the weekdays of 30 days from a Monday
    dialog->SetWindow(QDate(2026, 1, 12), 0);
    EXPECT_EQ(model.Days(), COrvTimelineDlg::kMinDays);

    // A scope without rules says so instead of showing nothing.
    auto empty = Open(OrvTimelineScope::OfCameras({{1, 2}}));
    empty->SetRows(COrvTimelineModel::Rows::Rules);
    EXPECT_EQ(empty->Model().rowCount(), 0);
}

TEST_F(TimelineDialogTest, NowLineIsDrawnWhereNowIs)
{
    auto dialog = Open(OrvTimelineScope::OfCameras({{1, 1}}));
    dialog->SetWindow(QDate(2026, 1, 12), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    COrvTimelineView &view = dialog->View();
    const QImage image = view.viewport()->grab().toImage();
    // 15:00 in Paris, in the middle of the empty part of the row.
    const QPoint now = view.PointOf(0, WallMs(2026, 1, 12, 15));
    const QColor at = image.pixelColor(now);
    EXPECT_GT(at.red(), 180);
    EXPECT_LT(at.green(), 80);
    const QColor before = image.pixelColor(now - QPoint(8, 0));
    EXPECT_LT(before.red() - before.green(), 40);
}

TEST(TimelineLargeScope, OnlyTheRowsShownAreWorkedOut)
{
    FakeTabHost host;
    CAmsAlarmSuspensionRules &set = host.ruleSet;
    AddServer(set, 1, "Grand site", 1000, NamedZone("Europe/Paris", -3600));
    CWKSchedule *evening = AddSchedule(set, 1, "Soir", {1, 2, 3, 4, 5}, 19, 21);
    auto rule = std::make_unique<CAmsAlarmSuspensionRule>(1, "Soir partout");
    rule->SetSchedule(evening, nullptr);
    rule->SetTimeZoneSelection(WK_RULE_TZ_CAMERA);
    for (int channel = 1; channel <= 1000; ++channel)
        rule->AddCamera(1, channel);
    rule->SetRuleState(WK_RULE_STATE_ENABLED);
    set.AddRule(std::move(rule), 1);
    CWkFixedClock clock(TimeOfUtcMs(UtcMs(2026, 1, 12, 14)));

    COrvTimelineDlg dialog(host, OrvTimelineScope::OfServer(1), clock);
    QAbstractItemModelTester tester(&dialog.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    dialog.resize(1200, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    COrvTimelineView &view = dialog.View();
    view.viewport()->grab();
    ASSERT_EQ(dialog.Model().rowCount(), 1000);
    const auto [first, last] = view.Layout().VisibleRows(0, view.viewport()->height());
    const int shown = last - first + 1;
    EXPECT_LE(dialog.Model().ComputedRows(), shown);

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.viewport()->grab();
    EXPECT_LE(dialog.Model().ComputedRows(), 2 * shown);
    const QString last1000 = view.ToolTipAt(view.PointOf(999, WallMs(2026, 1, 12, 20)));
    EXPECT_TRUE(last1000.contains(QStringLiteral("Grand site / Cam 1000"))) << last1000.toStdString();
}

} // namespace
