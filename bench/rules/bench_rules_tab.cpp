// The rules tab with large data: logs the console on to an AMS (amsim
// --large), shows the rules tab, and times
//   fill    filling the empty filter tree and rule list from the loaded
//           rule set and directory, then painting what changed;
//   click   a mouse click on one server's check box, to the list refilled
//           and painted (the server is unchecked and checked in turn);
//   select  Ctrl+A on the rule list, every rule selected, to the buttons
//           updated and the list painted (each from one selected row);
// each next to its floor, measured in the same process on the same data:
//   fill floor   a copy of the directory and one pass over the rule set
//                that applies the filter to each rule (no GUI);
//   click floor  one pass over the directory (is it fully checked?) and one
//                over the rule set applying the filter with that server
//                unchecked (no GUI);
//   select floor one pass over the rule set reading each rule's state (no GUI).
// Each measure starts from a cold cache. Medians over the runs of the elapsed
// time and of the GUI thread's CPU time; the ratios are tab / floor.
//
//   bench_rules_tab HOST PORT USER PASSWORD [--runs N] [--memory] [--reference]
//     --memory     log on, fill the tab, print the peak resident memory, exit
//     --reference  the rules tab replaced by the summary page of before (for
//                  the memory reference)
#include "CAmsAlarmSuspensionRuleListCtrl.h"
#include "CAmsAlarmSuspensionRulesDlg.h"
#include "CAmsServerTree.h"
#include "COrvMainApp.h"
#include "COrvMainDlg.h"
#include "OrvGuiText.h"
#include "wk_mutex.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Elapsed time and the GUI thread's CPU time of one measured step: on a
// loaded machine the elapsed time includes waits for a processor, the CPU
// time only the work.
struct Span {
    double wall = 0;
    double cpu = 0;
};

class Stopwatch {
public:
    Stopwatch() : m_wall(Clock::now()), m_cpu(ThreadCpuMs()) {}
    Span Stop() const { return Span{Ms(Clock::now() - m_wall), ThreadCpuMs() - m_cpu}; }

private:
    Clock::time_point m_wall;
    double m_cpu;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Median(const std::vector<Span> &spans, double Span::*field)
{
    std::vector<double> values;
    for (const Span &span : spans)
        values.push_back(span.*field);
    return Median(values);
}

void Report(const char *name, const std::vector<Span> &tab, const std::vector<Span> &floor)
{
    const double wall = Median(tab, &Span::wall), wallFloor = Median(floor, &Span::wall);
    const double cpu = Median(tab, &Span::cpu), cpuFloor = Median(floor, &Span::cpu);
    printf("%-6s elapsed median %7.2f ms  floor %7.2f ms  ratio %5.2f | CPU median %7.2f ms  floor %7.2f ms  "
           "ratio %5.2f  (%zu runs)\n",
           name, wall, wallFloor, wall / wallFloor, cpu, cpuFloor, cpu / cpuFloor, tab.size());
}

// The peak resident memory of this process, in kB.
long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Reads and writes a buffer twice the size of this machine's per-core cache,
// so that what is measured next starts from the same cold cache: the tab's
// pass after a paint, the floor right after the tab's pass over the same data.
void EvictCaches()
{
    static std::vector<char> buffer(8u << 20);
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = char(buffer[i] + 1);
}

// Runs the event loop until the condition holds; false after the limit.
bool WaitFor(const std::function<bool()> &condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// What the event loop does next: the views that changed are painted.
void Paint()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The floor's filter: the marks of a directory copy applied to every rule,
// as the tab's filter does, with the directory's own lookups.
int FilterPass(CAmsAlarmSuspensionRules &rules, const CAmsAlarmSuspensionRuleServerMap &marks)
{
    CWkMutexLock lock(rules.GetLock());
    bool everything = true;
    {
        CAmsAlarmSuspensionRuleServerMapIterator it(const_cast<CAmsAlarmSuspensionRuleServerMap &>(marks));
        for (const CAmsAlarmSuspensionRuleServer *server = it.First(); server && everything; server = it.Next()) {
            if (server->IsConnectFailed()) {
                everything = server->IsChecked();
                continue;
            }
            for (const auto &[channel, camera] : server->GetCameras())
                everything = everything && camera->IsChecked();
        }
    }
    std::vector<CAlarmSuspensionRule *> all;
    rules.CollectRules(all);
    int visible = 0;
    for (const CAlarmSuspensionRule *rule : all) {
        bool passes = everything;
        for (const WkCameraKey &key : rule->GetCameras()) {
            if (passes)
                break;
            const CAmsAlarmSuspensionRuleServer *server = marks.FindServer(key.serverId);
            if (!server)
                continue;
            if (server->IsConnectFailed()) {
                passes = server->IsChecked();
                continue;
            }
            const CAmsAlarmSuspensionRuleCamera *camera = server->FindCamera(key.channelId);
            passes = camera && camera->IsChecked();
        }
        visible += passes ? 1 : 0;
    }
    return visible;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: bench_rules_tab HOST PORT USER PASSWORD [--runs N] [--memory] [--reference]\n");
        return 2;
    }
    int runs = 30;
    bool memoryOnly = false;
    bool reference = false;
    for (int i = 5; i < argc; ++i) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (!strcmp(argv[i], "--memory"))
            memoryOnly = true;
        else if (!strcmp(argv[i], "--reference"))
            reference = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    COrvMainApp app;
    if (reference)
        app.SetTabFactory([&app](OrvTabKind kind, const QString &caption) -> COrvTabPage * {
            if (kind == ORV_TAB_RULES)
                return new COrvSummaryPage(kind, OrvMessage(WK_MSG_ALARM_SUSPENSION_RULES));
            return COrvMainDlg::kTabs[kind].create(app, caption);
        });
    const char *const args[] = {"bench_rules_tab", "-server", argv[1], "-port", argv[2], "-user", argv[3],
                                "-password", argv[4]};
    if (!app.InitInstance(int(std::size(args)), args))
        return 1;
    COrvMainDlg *window = app.GetMainDlg();
    window->resize(1060, 560);
    window->TabControl()->setCurrentIndex(ORV_TAB_RULES);
    auto *tab = dynamic_cast<CAmsAlarmSuspensionRulesDlg *>(window->Tab(ORV_TAB_RULES));
    const auto start = Clock::now();
    if (!WaitFor([&] { return app.IsSessionReady(); }, 300000)) {
        fprintf(stderr, "bench_rules_tab: the session did not load\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const double loadMs = Ms(Clock::now() - start);
    CAmsAlarmSuspensionRules &rules = app.GetRuleSet();
    int ruleCount = 0;
    {
        CWkMutexLock lock(rules.GetLock());
        std::vector<CAlarmSuspensionRule *> all;
        rules.CollectRules(all);
        ruleCount = int(all.size());
    }
    if (memoryOnly || reference) {
        printf("%s: loaded %d rules in %.0f ms; peak resident memory %ld kB\n",
               reference ? "reference (summary page)" : "rules tab", ruleCount, loadMs, PeakRssKb());
        return 0;
    }
    if (!tab) {
        fprintf(stderr, "bench_rules_tab: no rules tab\n");
        return 1;
    }
    CAmsServerTree *tree = tab->Tree();
    CAmsAlarmSuspensionRuleListCtrl *list = tab->List();
    printf("loaded %d rules, %d servers, list %d rows, in %.0f ms\n", ruleCount, tree->Model()->ServerCount(),
           list->model()->rowCount(), loadMs);

    // Fill: the tab's rebuild and paint, and its floor.
    std::vector<Span> fill, fillFloor;
    for (int i = 0; i < runs; ++i) {
        // Each fill starts as the first one after a load: empty views.
        tab->ClearViews(true);
        Paint();
        EvictCaches();
        const Stopwatch tabWatch;
        tab->RebuildTreeAndList();
        Paint();
        fill.push_back(tabWatch.Stop());
        EvictCaches();
        const Stopwatch floorWatch;
        int visible = 0;
        {
            CWkMutexLock lock(rules.GetLock());
            CAmsAlarmSuspensionRuleServerMap copy(rules.GetServerMap());
            visible = FilterPass(rules, copy);
        }
        fillFloor.push_back(floorWatch.Stop());
        if (visible != list->model()->rowCount()) {
            fprintf(stderr, "bench_rules_tab: the floor lets %d rules through, the tab %d\n", visible,
                    list->model()->rowCount());
            return 1;
        }
    }

    // Click: a server in the middle, its check box clicked in turn.
    const int serverRow = tree->Model()->ServerCount() / 2;
    const QModelIndex server = tree->Model()->index(serverRow, 0, tree->Model()->RootIndex());
    const int serverId = server.data(CAmsServerTreeModel::ServerIdRole).toInt();
    tree->scrollTo(server);
    QCoreApplication::processEvents();
    const QPoint at = tree->CheckImageRect(server).center();
    std::vector<Span> click, clickFloor;
    CAmsAlarmSuspensionRuleServerMap marks;
    {
        CWkMutexLock lock(rules.GetLock());
        marks = rules.GetServerMap();
    }
    for (int i = 0; i < 2 * runs; ++i) {
        const int before = list->model()->rowCount();
        EvictCaches();
        const Stopwatch tabWatch;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (!WaitFor([&] { return list->model()->rowCount() != before; }, 10000)) {
            fprintf(stderr, "bench_rules_tab: the click changed nothing\n");
            return 1;
        }
        Paint();
        click.push_back(tabWatch.Stop());

        // The floor with the same marks: that server unchecked or checked.
        const bool unchecked = list->model()->rowCount() < before;
        for (auto &[channel, camera] : marks.FindServer(serverId)->GetCameras())
            camera->SetChecked(!unchecked);
        EvictCaches();
        const Stopwatch floorWatch;
        const int visible = FilterPass(rules, marks);
        clickFloor.push_back(floorWatch.Stop());
        if (visible != list->model()->rowCount()) {
            fprintf(stderr, "bench_rules_tab: the floor lets %d rules through, the tab %d\n", visible,
                    list->model()->rowCount());
            return 1;
        }
    }

    // Select: every listed rule selected at once, from one selected row.
    std::vector<Span> select, selectFloor;
    for (int i = 0; i < runs; ++i) {
        list->setFocus();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Paint();
        EvictCaches();
        const Stopwatch tabWatch;
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        Paint();
        select.push_back(tabWatch.Stop());
        if (int(list->SelectedIds().size()) != list->model()->rowCount()) {
            fprintf(stderr, "bench_rules_tab: Ctrl+A selected %zu of %d rows\n", list->SelectedIds().size(),
                    list->model()->rowCount());
            return 1;
        }
        EvictCaches();
        const Stopwatch floorWatch;
        int enabled = 0;
        {
            CWkMutexLock lock(rules.GetLock());
            std::vector<CAlarmSuspensionRule *> all;
            rules.CollectRules(all);
            for (const CAlarmSuspensionRule *rule : all)
                enabled += rule->GetState() == WK_RULE_STATE_ENABLED;
        }
        selectFloor.push_back(floorWatch.Stop());
        if (enabled > ruleCount)
            return 1;
    }

    Report("fill", fill, fillFloor);
    Report("click", click, clickFloor);
    Report("select", select, selectFloor);
    printf("peak resident memory %ld kB\n", PeakRssKb());
    return 0;
}
