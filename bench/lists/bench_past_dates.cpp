// OK in the holiday list edit dialog when thousands of past dates were
// added in it: the time from the press until the question about them
// (message 809) is up, with every one of them selected in the dates list.
// Next to it, on the same dialog and data, the selection as it was made
// before: each date looked up row by row and selected on its own.
//
//   bench_past_dates [benchmark options]     (QT_QPA_PLATFORM=offscreen without a display)
#include "CAmsAlarmSuspensionRules.h"
#include "COrvHolidaysExceptionsEditDlg.h"
#include "COrvRangeCalendar.h"
#include "COrvTabHost.h"
#include "COrvTextList.h"
#include "OrvListsCommon.h"
#include "wk_gui.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// A host that sends nothing: the question comes before any request.
class QuietHost : public COrvTabHost {
public:
    bool Issue(const OrvRequest &) override { return false; }
    void ShowStatus(const QString &) override {}
    bool IsLoggedOn() const override { return true; }
    bool IsBusy() const override { return false; }
    CAmsAlarmSuspensionRules &RuleSet() override { return m_ruleSet; }
    bool IsSuspensionSupported() const override { return true; }
    std::string LoggedOnUserName() const override { return "admin"; }

private:
    CAmsAlarmSuspensionRules m_ruleSet;
};

// A new list with that many consecutive past days added through the
// calendar, 60 at a time, from 2001-01-01.
std::unique_ptr<COrvHolidaysExceptionsEditDlg> DialogWithPastDates(QuietHost &host, int count)
{
    auto dialog = std::make_unique<COrvHolidaysExceptionsEditDlg>(host, true, true, nullptr);
    dialog->NameEdit()->setText(QStringLiteral("Archives"));
    QDate day(2001, 1, 1);
    for (int left = count; left > 0; left -= COrvHolidaysExceptionsEditDlg::kMaxSelectedDays) {
        const int days = std::min(left, COrvHolidaysExceptionsEditDlg::kMaxSelectedDays);
        dialog->Calendar()->SelectRange(day, day.addDays(days - 1));
        dialog->AddDateButton()->click();
        day = day.addDays(days);
    }
    return dialog;
}

void BM_PastDatesQuestion(benchmark::State &state)
{
    QuietHost host;
    auto dialog = DialogWithPastDates(host, int(state.range(0)));
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        Clock::time_point shown = start;
        // The question is answered No as soon as its own event loop runs.
        QTimer::singleShot(0, [&] {
            shown = Clock::now();
            if (QWidget *question = QApplication::activeModalWidget())
                static_cast<QDialog *>(question)->reject();
        });
        dialog->accept();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        if (dialog->DateList()->SelectedRows().size() != size_t(state.range(0)))
            state.SkipWithError("not every past date is selected");
    }
    state.counters["dates"] = double(state.range(0));
}

// The reference: each past date found by a walk over the rows and selected
// on its own, every selection told to the dialog.
void BM_PastDatesSelectedOneByOne(benchmark::State &state)
{
    QuietHost host;
    auto dialog = DialogWithPastDates(host, int(state.range(0)));
    COrvTextList *dates = dialog->DateList();
    for (auto _ : state) {
        dates->clearSelection();
        for (const CWKDate &date : dialog->AddedDates())
            dates->SetSelected(dates->RowOf(OrvDateKey(date)), true);
    }
    state.counters["dates"] = double(state.range(0));
}

} // namespace

BENCHMARK(BM_PastDatesQuestion)->Arg(3600)->Arg(5000)->Arg(7200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PastDatesSelectedOneByOne)->Arg(3600)->Arg(5000)->Arg(7200)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    wk_gui_set_lang(WK_LANG_FR_FR);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
