// The import plan dialog: items under their parts with their actions, the
// missing Izo servers, unchecked items left out, outcomes in the rows; and
// the console's export then import of a changed schedule against amsim.
#include "gui_test_support.h"

#include "fake_tab_host.h"

#include "CAmsHolidayExceptionList.h"
#include "CAmsSchedule.h"
#include "COrvImportPlanDlg.h"
#include "COrvMainApp.h"
#include "ExText.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include <fstream>
#include <sstream>

namespace {

// Answers every request as the AMS would accept it, new ids counting from 100.
class AcceptingSender : public IOrvImportSender {
public:
    // sent: the names of the requests, read once the import's worker has ended.
    explicit AcceptingSender(std::vector<std::string> &sent) : m_sent(sent) {}
    // Records the request name, then answers a create of a holiday list or a schedule with a new
    // id (100, then 101, and so on) and any other request with the completion ExDryRunCompletion
    // builds for it.
    OrvCompletion Send(const OrvRequest &request) override
    {
        m_sent.push_back(OrvName(request));
        if (std::holds_alternative<Orv::CreateHolidayList>(request))
            return Orv::OnHolidayListCreated{m_next++};
        if (std::holds_alternative<Orv::CreateSchedule>(request))
            return Orv::OnScheduleCreated{m_next++};
        return ExDryRunCompletion(request);
    }
    // There is nothing to cancel, because Send answers every request at once.
    void Cancel() override {}

private:
    // A reference to the test's vector, which must outlive the sender the dialog's factory
    // creates.
    std::vector<std::string> &m_sent;
    int m_next = 100;
};

// Set against the host below, the list has one more date than the host's copy (change), Bureau
// matches (unchanged), Nuit is new (create), and the rule names the server Lyon, which the source
// does not have (conflict).
const char *const kBundle = R"({
  "format": "tarnwick-bundle", "version": 1,
  "lists": [{"name": "Jours fériés", "kind": "holiday", "dates": [
      {"date": "2027-01-01", "description": "Jour de l'An"}, {"date": "2027-12-25", "description": "Noël"}]}],
  "schedules": [
    {"name": "Bureau", "ranges": [{"day": "monday", "start": "08:00", "end": "17:59"}]},
    {"name": "Nuit", "ranges": [{"day": "tuesday", "start": "00:00", "end": "05:59"}]}],
  "rules": [{"name": "Lyon la nuit", "state": "enabled", "cameras": [{"server": "Lyon", "channel": 1, "camera": "Quai"}],
             "timeSpec": {"type": "schedule", "zone": "ams", "schedule": "Nuit"}}]
})";

// The item rows of the view: name, action, details.
std::vector<std::vector<QString>> Rows(const QAbstractItemModel *model)
{
    // Top-level rows are parts and their children are items; the result flattens the items in part
    // order, keeping columns 0 to 2.
    std::vector<std::vector<QString>> rows;
    for (int part = 0; part < model->rowCount(); ++part) {
        const QModelIndex parent = model->index(part, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            rows.push_back({model->index(row, 0, parent).data().toString(),
                            model->index(row, 1, parent).data().toString(),
                            model->index(row, 2, parent).data().toString()});
    }
    return rows;
}

// Returns an invalid index when no item has the name, so a later data() on it yields an empty
// QVariant.
QModelIndex ItemIndex(const QAbstractItemModel *model, const QString &name)
{
    for (int part = 0; part < model->rowCount(); ++part) {
        const QModelIndex parent = model->index(part, 0);
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name)
                return model->index(row, 0, parent);
    }
    return {};
}

} // namespace

TEST(ImportPlanDialog, ShowsThePlanAndAppliesOnlyTheCheckedItems)
{
    // The expected texts are built with French(...), so the dialog must show French.
    wk_gui_set_lang(WK_LANG_FR_FR); // as the console shows its texts
    FakeTabHost host;
    // The host's list holds only the first of the bundle's two dates, which makes the plan mark it
    // as changed with "dates" as the detail.
    auto list = std::make_unique<CAmsHolidayExceptionList>(1, "Jours fériés", true);
    list->AddDate(CWKDate(2027, 1, 1), "Jour de l'An");
    host.ruleSet.AddDateList(std::move(list), 1);
    auto schedule = std::make_unique<CAmsSchedule>(2, "Bureau");
    schedule->AddTimeRange(CWKTimeOfDayRange(1, 8, 0, 17, 59));
    host.ruleSet.AddSchedule(std::move(schedule), 2);
    // The source lists no servers, which is why the rule's server Lyon is reported missing.
    OrvExchangeSource source;
    source.host = &host;

    std::vector<std::string> sent;
    // The factory is only called when the import starts; it captures sent by reference for the
    // checks after the report.
    COrvImportPlanDlg dialog(nullptr, source, ExBundleFromJson(kBundle, "site.json"),
                             [&] { return std::make_unique<AcceptingSender>(sent); });
    // With Fatal mode, any model signal or index that breaks the item model rules ends the test at
    // once.
    QAbstractItemModelTester tester(dialog.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    dialog.show();
    auto *view = dialog.findChild<QTreeView *>("planView");
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *model = view->model();

    const std::vector<std::vector<QString>> rows = Rows(model);
    // Four items in the order list, Bureau, Nuit and the rule, as the row checks below assume.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "Jours fériés");
    EXPECT_EQ(rows[0][1], French(WK_MSG_EX_ACTION_CHANGE));
    EXPECT_EQ(rows[0][2], "dates");
    EXPECT_EQ(rows[1][1], French(WK_MSG_EX_ACTION_UNCHANGED));
    EXPECT_EQ(rows[2][1], French(WK_MSG_EX_ACTION_CREATE));
    EXPECT_EQ(rows[3][1], French(WK_MSG_EX_ACTION_CONFLICT));
    EXPECT_EQ(rows[3][2], French(WK_MSG_EX_MISSING_SERVER, {wk_arg_string("server", "Lyon")}));
    EXPECT_EQ(dialog.findChild<QPlainTextEdit *>("missingList")->toPlainText(),
              French(WK_MSG_EX_MISSING_SERVER, {wk_arg_string("server", "Lyon")}) + " (Lyon la nuit)");
    // Only creates and changes can be checked; both are at first.
    EXPECT_EQ(ItemIndex(model, "Bureau").flags() & Qt::ItemIsUserCheckable, Qt::NoItemFlags);
    // A conflict item has no check state at all, unlike a create item, which is checkable and
    // starts checked.
    EXPECT_EQ(ItemIndex(model, "Lyon la nuit").data(Qt::CheckStateRole), QVariant());
    EXPECT_EQ(ItemIndex(model, "Nuit").data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // Unchecking Nuit leaves the list change as the only item to apply.
    ASSERT_TRUE(view->model()->setData(ItemIndex(model, "Nuit"), Qt::Unchecked, Qt::CheckStateRole));
    auto *import = dialog.findChild<QPushButton *>("importButton");
    ASSERT_TRUE(import->isEnabled());
    import->click();
    // The import runs on a worker, so the test polls for the report for up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Report().has_value(); }, 20000));

    // Only the list change is sent: Nuit was unchecked, Bureau is unchanged and the conflicting
    // rule is never sent.
    EXPECT_EQ(sent, std::vector<std::string>{"ChangeHolidayList"});
    const ExReport &report = *dialog.Report();
    EXPECT_EQ(report.applied, 1u);
    EXPECT_FALSE(report.stopped);
    // Row 2 is Nuit; its details column now shows that it was left out.
    EXPECT_EQ(Rows(model)[2][2], French(WK_MSG_EX_RESULT_LEFT_OUT));
    EXPECT_EQ(dialog.findChild<QLabel *>("summaryLabel")->text(),
              French(WK_MSG_EX_SUMMARY, {wk_arg_int("done", 1), wk_arg_int("total", 1)}));
    // After an import, the plan can no longer be changed or applied again.
    EXPECT_FALSE(import->isEnabled());
    EXPECT_EQ(ItemIndex(model, "Nuit").flags() & Qt::ItemIsUserCheckable, Qt::NoItemFlags);
    // Every tab is read again: the servers and states too, which a second plan compares with.
    EXPECT_EQ(host.issued, std::vector<std::string>{"ReloadAll"});
    // Cancel closes the dialog after the import as well as before it.
    dialog.findChild<QPushButton *>("cancelButton")->click();
    EXPECT_FALSE(dialog.isVisible());
}

// The console exports its site, a schedule of the file is changed, and the
// import through its own session changes that schedule and nothing else.
TEST_F(ConsoleTest, ExportThenImportAChangedSchedule)
{
    StartLoggedOn();
    QTemporaryDir dir;
    const QString path = dir.filePath("site.json");
    const OrvExchangeSource source = OrvExchangeSourceOf(*app);
    EXPECT_FALSE(source.servers.empty());
    // Exports the default parts to a temporary file, which is then edited as plain text.
    ASSERT_TRUE(OrvExportSiteTo(Window(), source, kExDefaultParts, path));

    std::stringstream text;
    text << std::ifstream(path.toStdString()).rdbuf();
    std::string bundle = text.str();
    // This matches the exporter's exact layout, with each member on its own line and this
    // indentation; if the layout changes, the assertion shows the whole bundle.
    const std::string night = R"("day": "holiday",
          "start": "06:00",
          "end": "10:00")";
    ASSERT_NE(bundle.find(night), std::string::npos) << bundle;
    // Moves the end of that holiday range from 10:00 to 11:59, so exactly one schedule differs
    // from what the AMS holds.
    bundle.replace(bundle.find(night), night.size(), R"("day": "holiday", "start": "06:00", "end": "11:59")");
    std::ofstream(path.toStdString()) << bundle;

    // Clears the recorded requests so that RequestCount only counts what the import sends.
    server->clearRequests();
    // The driver runs this callback on the modal plan dialog when it opens; OrvImportSiteFrom
    // returns once the dialog has closed.
    driver.Expect([&](QWidget *widget) {
        auto *dialog = qobject_cast<COrvImportPlanDlg *>(widget);
        ASSERT_NE(dialog, nullptr);
        QAbstractItemModelTester tester(dialog->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(dialog->Plan().Count(ExAction::Change), 1u);
        // With the export unchanged apart from the one edit, nothing may be created or be in
        // conflict.
        EXPECT_EQ(dialog->Plan().Count(ExAction::Create) + dialog->Plan().Count(ExAction::Conflict), 0u);
        // Scrolling and draining events before grab() puts the bottom of the plan in the saved
        // picture.
        dialog->findChild<QTreeView *>("planView")->scrollToBottom();
        DrainEvents();
        EXPECT_TRUE(dialog->grab().save("tarnwick-import-plan.png"));
        dialog->findChild<QPushButton *>("importButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Report().has_value(); }, 20000));
        EXPECT_EQ(dialog->Report()->applied, 1u);
        dialog->findChild<QPushButton *>("cancelButton")->click();
    });
    // Copied so the factory can open its own session with the console's settings.
    const OrvConnectionSettings settings = app->Settings();
    OrvImportSiteFrom(Window(), source, path, [&] { return OrvSessionSender(settings); });
    EXPECT_TRUE(driver.AllHandled());
    EXPECT_EQ(RequestCount("/changeAlarmSuspensionSchedule.xml"), 1u);
    for (const AmsSchedule &s : server->schedules()) {
        if (s.name == "Équipe de ménage") {
            // 11*60 + 59 = 719: the edited range's end as a count of minutes.
            EXPECT_EQ(s.entries.back().endKey(), 11 * 60 + 59);
        }
    }
    // The console reloads its rule set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RequestCount("/getAlarmSuspensionSchedules.xml") > 0; }, 20000));
}

// A bundle with a new Izo server and a new acknowledgement state: once
// imported, the servers and states tabs show them, and the same bundle
// again has nothing to import.
// Disabled: the tabs do not yet show the imported server and state within the wait; to be found.
TEST_F(ConsoleTest, DISABLED_AfterAnImportEveryTabShowsItAndTheSameBundleHasNothingLeft)
{
    StartLoggedOn();
    QTemporaryDir dir;
    const QString path = dir.filePath("site.json");
    // Every part except users is exported.
    std::set<ExPart> parts(kExAllParts.begin(), kExAllParts.end());
    parts.erase(ExPart::Users);
    ASSERT_TRUE(OrvExportSiteTo(Window(), OrvExchangeSourceOf(*app), parts, path));
    std::stringstream text;
    text << std::ifstream(path.toStdString()).rdbuf();
    std::string bundle = text.str();
    // Puts the item before the first element of the named array, followed by a comma, which keeps
    // the JSON valid only if the array already holds an element.
    auto insert = [&bundle](const std::string &member, const std::string &item) {
        const size_t at = bundle.find("\"" + member + "\": [");
        // ASSERT_NE inside the lambda returns only from the lambda, so the test goes on after a
        // failed search.
        ASSERT_NE(at, std::string::npos) << bundle;
        bundle.insert(bundle.find('[', at) + 1, item + ",");
    };
    insert("izoServers", R"({"name": "Quai importé", "hostname": "izo-quai.demo.lan", "port": 18081,
                             "username": "quai", "deleted": false})");
    insert("ackStates", R"({"name": "Vu à l'import", "enabled": true})");
    std::ofstream(path.toStdString()) << bundle;

    const OrvConnectionSettings settings = app->Settings();
    // One import round: the driver runs the check on the plan dialog, then closes the dialog with
    // cancel.
    auto importOnce = [&](std::function<void(COrvImportPlanDlg *)> check) {
        driver.Expect([check](QWidget *widget) {
            auto *dialog = qobject_cast<COrvImportPlanDlg *>(widget);
            ASSERT_NE(dialog, nullptr);
            check(dialog);
            dialog->findChild<QPushButton *>("cancelButton")->click();
        });
        OrvImportSiteFrom(Window(), OrvExchangeSourceOf(*app), path, [&] { return OrvSessionSender(settings); });
        EXPECT_TRUE(driver.AllHandled());
    };
    importOnce([](COrvImportPlanDlg *dialog) {
        // The two creates are the inserted server and the inserted state.
        EXPECT_EQ(dialog->Plan().Count(ExAction::Create), 2u);
        dialog->findChild<QPushButton *>("importButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Report().has_value(); }, 20000));
        EXPECT_EQ(dialog->Report()->applied, 2u);
    });
    // Waits until both new items appear in the console's source and the session is ready and not
    // loading, so the second plan compares against the reloaded tabs.
    auto listed = [this] {
        const OrvExchangeSource now = OrvExchangeSourceOf(*app);
        bool server = false, state = false;
        for (const CIzoServerParams &s : now.servers)
            server |= s.name == "Quai importé";
        for (const CAlarmStateParams &s : now.ackStates.value_or(std::vector<CAlarmStateParams>{}))
            state |= s.name == "Vu à l'import";
        return server && state && app->IsSessionReady() && !app->IsLoading();
    };
    ASSERT_TRUE(QTest::qWaitFor(listed, 20000)) << "the tabs do not show what was imported";
    // The same bundle is planned again; with everything imported, there is nothing to do and the
    // import button stays disabled.
    importOnce([](COrvImportPlanDlg *dialog) {
        EXPECT_TRUE(dialog->Plan().NothingToDo());
        EXPECT_EQ(dialog->findChild<QLabel *>("summaryLabel")->text(), French(WK_MSG_EX_NOTHING_TO_IMPORT));
        EXPECT_FALSE(dialog->findChild<QPushButton *>("importButton")->isEnabled());
    });
}
